#include "core/srtreader.h"

#include "core/subtitleentry.h"

#include <QFile>
#include <QStringList>
#include <QTextCodec>

namespace {

bool isDigitsOnly(const QString &line)
{
    if (line.isEmpty())
        return false;
    for (const QChar c : line) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// A whole decimal number; anything else reads as 0.
int toNumber(const QString &piece)
{
    bool ok = false;
    const int value = piece.toInt(&ok, 10);
    return ok ? value : 0;
}

QTextCodec *gbkCodec()
{
    static QTextCodec *const codec = QTextCodec::codecForName("GBK");
    return codec;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no
// sequence cut short.
bool isValidUtf8(const char *data, int size)
{
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    const auto *end = p + size;
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int length;
        unsigned char low = 0x80, high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0)
                low = 0xA0;
            else if (c == 0xED)
                high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        if (end - p < length)
            return false;
        if (p[1] < low || p[1] > high)
            return false;
        for (int i = 2; i < length; ++i) {
            if (p[i] < 0x80 || p[i] > 0xBF)
                return false;
        }
        p += length;
    }
    return true;
}

} // namespace

QString decodeSubtitleLine(const QByteArray &line)
{
    if (isValidUtf8(line.constData(), line.size()))
        return QString::fromUtf8(line);
    if (QTextCodec *gbk = gbkCodec())
        return gbk->toUnicode(line);
    return QString::fromUtf8(line);
}

namespace {

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The common exact form "hh:mm:ss,zzz" (or "." or no milliseconds, one to
// three millisecond digits), read without splitting. False for anything else.
bool parseCommonTimeCode(const QString &text, QTime *time)
{
    const int n = text.size();
    if (n != 8 && (n < 10 || n > 12))
        return false;
    const QChar *c = text.constData();
    if (c[2] != QLatin1Char(':') || c[5] != QLatin1Char(':'))
        return false;
    for (int i : {0, 1, 3, 4, 6, 7}) {
        if (!isDigit(c[i]))
            return false;
    }
    int ms = 0;
    if (n > 8) {
        if (c[8] != QLatin1Char(',') && c[8] != QLatin1Char('.'))
            return false;
        for (int i = 9; i < n; ++i) {
            if (!isDigit(c[i]))
                return false;
            ms = ms * 10 + c[i].digitValue();
        }
    }
    const int h = c[0].digitValue() * 10 + c[1].digitValue();
    const int m = c[3].digitValue() * 10 + c[4].digitValue();
    const int s = c[6].digitValue() * 10 + c[7].digitValue();
    *time = QTime::isValid(h, m, s, ms) ? QTime(h, m, s, ms) : QTime();
    return true;
}

} // namespace

QTime parseTimeCode(const QString &text)
{
    QTime common;
    if (parseCommonTimeCode(text, &common))
        return common;
    QStringList pieces = text.split(QLatin1Char(':'));
    QString hours, minutes, seconds, millis;
    const QString last = pieces.last();
    const QChar separator = last.contains(QLatin1Char(','))   ? QLatin1Char(',')
                            : last.contains(QLatin1Char('.')) ? QLatin1Char('.')
                                                              : QChar();
    if (!separator.isNull()) {
        if (pieces.size() < 3)
            return QTime();
        const QStringList sub = last.split(separator);
        millis = sub.last();
        seconds = sub.first();
        pieces.removeLast();
        minutes = pieces.last();
        hours = pieces.first();
    } else {
        if (pieces.size() < 3)
            return QTime();
        hours = pieces.at(0);
        minutes = pieces.at(1);
        seconds = pieces.at(2);
        millis = QStringLiteral("0");
    }
    const int h = toNumber(hours), m = toNumber(minutes), s = toNumber(seconds), ms = toNumber(millis);
    if (!QTime::isValid(h, m, s, ms))
        return QTime();
    return QTime(h, m, s, ms);
}

bool parseTimeLine(const QString &line, QTime *start, QTime *end)
{
    const QStringList sides = line.split(QStringLiteral("-->"));
    if (sides.size() < 2)
        return false;
    const QTime from = parseTimeCode(sides.at(0).trimmed());
    const QTime to = parseTimeCode(sides.at(1).trimmed());
    if (start)
        *start = from;
    if (end)
        *end = to;
    return from.isValid() && to.isValid();
}

namespace {

// Collects the decoded lines of one block and turns finished blocks into cues.
class BlockCollector
{
public:
    explicit BlockCollector(QList<SubtitleEntry *> *list, SrtReadResult *result)
        : m_list(list), m_result(result)
    {
    }

    // hasArrow: the line holds "-->".
    void addLine(const QString &line, bool hasArrow)
    {
        if (m_timeLineSeen && hasArrow && parseTimeLine(line, nullptr, nullptr)) {
            // A complete time line inside a block starts the next cue; a
            // number line just before it belongs to that cue, and lines of
            // spaces before that only separated the two.
            QString number;
            if (!m_lines.isEmpty() && isDigitsOnly(m_lines.last()) && m_lines.size() > m_timeLineAt + 1)
                number = m_lines.takeLast();
            while (m_lines.size() > m_timeLineAt + 1 && m_lines.last().trimmed().isEmpty())
                m_lines.removeLast();
            flush();
            if (!number.isEmpty())
                m_lines.append(number);
        }
        if (!m_timeLineSeen && hasArrow) {
            m_timeLineSeen = true;
            m_timeLineAt = m_lines.size();
        }
        m_lines.append(line);
    }

    // An empty line ends a block only when the block has a time line.
    void endOfBlock()
    {
        if (m_timeLineSeen)
            flush();
    }

private:
    void flush()
    {
        SubtitleEntry *entry = SubtitleEntry::fromLines(m_lines);
        m_lines.clear();
        m_timeLineSeen = false;
        m_timeLineAt = -1;
        if (entry->timesValid()) {
            m_list->append(entry);
            ++m_result->added;
        } else {
            delete entry;
            ++m_result->skipped;
        }
    }

    QList<SubtitleEntry *> *m_list;
    SrtReadResult *m_result;
    QStringList m_lines;
    bool m_timeLineSeen = false;
    int m_timeLineAt = -1;
};

} // namespace

SrtReadResult readSrtData(const QByteArray &data, QList<SubtitleEntry *> *list)
{
    SrtReadResult result;
    result.opened = true;
    if (!list)
        return result;
    BlockCollector collector(list, &result);
    bool started = false;
    int pos = data.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    const int size = data.size();
    while (pos < size) {
        int newline = data.indexOf('\n', pos);
        const int next = newline < 0 ? size : newline + 1;
        if (newline < 0)
            newline = size;
        int lineEnd = newline;
        if (lineEnd > pos && data.at(lineEnd - 1) == '\r' && newline < size)
            --lineEnd;
        const QByteArray bytes = QByteArray::fromRawData(data.constData() + pos, lineEnd - pos);
        pos = next;
        if (bytes.isEmpty()) {
            if (started)
                collector.endOfBlock();
            continue;
        }
        // "-->" is plain ASCII, the same bytes in UTF-8 and GBK.
        const bool hasArrow = bytes.contains("-->");
        if (!started && !hasArrow)
            continue;
        started = true;
        collector.addLine(decodeSubtitleLine(bytes), hasArrow);
    }
    // The last block may lack the empty line after it.
    collector.endOfBlock();
    return result;
}

SrtReadResult readSrtFile(const QString &path, QList<SubtitleEntry *> *list)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return SrtReadResult();
    return readSrtData(file.readAll(), list);
}
