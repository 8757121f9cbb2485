#include "core/srtreader.h"

#include "core/subtitleentry.h"

#include <QFileInfo>
#include <QStringList>
#include <QTextCodec>

#include <cstring>

namespace {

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

bool isAscii(const char *data, int size)
{
    int i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 word;
        std::memcpy(&word, data + i, 8);
        if (word & Q_UINT64_C(0x8080808080808080))
            return false;
    }
    for (; i < size; ++i) {
        if (data[i] & 0x80)
            return false;
    }
    return true;
}

} // namespace

QString decodeSubtitleLine(const QByteArray &line)
{
    if (isAscii(line.constData(), line.size()))
        return QString::fromLatin1(line);
    // One pass of Qt's UTF-8 decoder tells valid from invalid as it decodes.
    static QTextCodec *const utf8 = QTextCodec::codecForMib(106);
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    QString text = utf8->toUnicode(line.constData(), line.size(), &state);
    if (state.invalidChars == 0 && state.remainingChars == 0) {
        // As QString::fromUtf8 of the line, which drops a leading mark and
        // ends at a NUL.
        const int nul = text.indexOf(QChar(0));
        if (nul >= 0)
            text.truncate(nul);
        if (line.startsWith("\xEF\xBB\xBF"))
            text.remove(0, 1);
        return text;
    }
    if (QTextCodec *gbk = gbkCodec())
        return gbk->toUnicode(line);
    return QString::fromUtf8(line);
}

namespace {

const int kChunk = 1 << 18;

QTextCodec *wideCodec(const QByteArray &head, int *markSize)
{
    struct Mark
    {
        const char *bytes;
        int size;
        const char *codec;
    };
    // UTF-32 LE before UTF-16 LE: its mark begins with the other's.
    static const Mark marks[] = {{"\x00\x00\xFE\xFF", 4, "UTF-32BE"},
                                 {"\xFF\xFE\x00\x00", 4, "UTF-32LE"},
                                 {"\xFE\xFF", 2, "UTF-16BE"},
                                 {"\xFF\xFE", 2, "UTF-16LE"}};
    for (const Mark &mark : marks) {
        if (head.size() >= mark.size && std::memcmp(head.constData(), mark.bytes, size_t(mark.size)) == 0) {
            *markSize = mark.size;
            return QTextCodec::codecForName(mark.codec);
        }
    }
    return nullptr;
}

} // namespace

SubtitleLineReader::SubtitleLineReader(const QString &path)
    : m_file(path), m_fromFile(true)
{
    if (!m_file.open(QIODevice::ReadOnly)) {
        m_status = SubtitleFileStatus::CannotOpen;
        return;
    }
    start();
}

SubtitleLineReader::SubtitleLineReader(const QByteArray &data)
    : m_atEnd(true)
{
    m_buffer = data;
    start();
}

SubtitleLineReader::~SubtitleLineReader() = default;

// Looks at the byte-order mark. Without a wide one, NUL bytes refuse the
// content; in a file they are looked for chunk by chunk as it is read.
void SubtitleLineReader::start()
{
    const QByteArray head = m_fromFile ? m_file.peek(4) : m_buffer.left(4);
    int markSize = 0;
    if (QTextCodec *codec = wideCodec(head, &markSize)) {
        m_wide.reset(codec->makeDecoder(QTextCodec::IgnoreHeader));
        if (m_fromFile) {
            m_file.read(markSize);
        } else {
            const QByteArray raw = m_buffer;
            m_buffer.clear();
            append(raw.constData() + markSize, raw.size() - markSize);
        }
        return;
    }
    if (!m_fromFile && std::memchr(m_buffer.constData(), 0, size_t(m_buffer.size()))) {
        m_status = SubtitleFileStatus::UnknownEncoding;
        return;
    }
    if (head.startsWith("\xEF\xBB\xBF")) {
        if (m_fromFile)
            m_file.read(3);
        else
            m_pos = m_scanned = 3;
    }
}

void SubtitleLineReader::append(const char *data, int size)
{
    if (m_wide)
        m_buffer += m_wide->toUnicode(data, size).toUtf8();
    else
        m_buffer.append(data, size);
}

// Reads the next chunk behind what is left of the buffer; false at the end
// of the file.
bool SubtitleLineReader::fill()
{
    if (m_atEnd)
        return false;
    m_buffer.remove(0, m_pos);
    m_scanned -= m_pos;
    m_pos = 0;
    m_lf = -1;
    const int old = m_buffer.size();
    m_buffer.resize(old + kChunk);
    const qint64 got = m_file.read(m_buffer.data() + old, kChunk);
    m_buffer.resize(old + int(qMax<qint64>(got, 0)));
    if (!m_wide && got > 0 && std::memchr(m_buffer.constData() + old, 0, size_t(got))) {
        m_status = SubtitleFileStatus::UnknownEncoding;
        m_atEnd = true;
        return false;
    }
    if (m_wide && got > 0) {
        const QByteArray raw = m_buffer.mid(old);
        m_buffer.truncate(old);
        append(raw.constData(), raw.size());
    }
    if (got <= 0) {
        m_atEnd = true;
        if (m_wide)
            m_wide.reset();
    }
    return true;
}

bool SubtitleLineReader::next(QByteArray *line, bool *hasBreak)
{
    for (;;) {
        if (m_status != SubtitleFileStatus::Read)
            return false;
        const char *data = m_buffer.constData();
        const int size = m_buffer.size();
        // The next LF, kept until it is passed (a file of lone CRs has none),
        // then a CR before it, looked for over one line only.
        if (m_lf < m_scanned) {
            const void *lf = std::memchr(data + m_scanned, '\n', size_t(size - m_scanned));
            m_lf = lf ? int(static_cast<const char *>(lf) - data) : size;
        }
        const int limit = m_lf;
        const void *cr = std::memchr(data + m_scanned, '\r', size_t(limit - m_scanned));
        const int at = cr ? int(static_cast<const char *>(cr) - data) : limit;
        m_scanned = at;
        if (at == size) {
            if (fill())
                continue;
            if (m_pos >= size)
                return false;
            *line = QByteArray::fromRawData(data + m_pos, size - m_pos);
            m_pos = m_scanned = size;
            if (hasBreak)
                *hasBreak = false;
            return true;
        }
        int next = at + 1;
        if (data[at] == '\r') {
            // CR LF or CR CR LF; a lone CR (also at the end) ends the line by
            // itself. Look far enough ahead before deciding.
            if (size - at < 3 && !m_atEnd) {
                fill();
                continue;
            }
            if (next < size && data[next] == '\n')
                next += 1;
            else if (next + 1 < size && data[next] == '\r' && data[next + 1] == '\n')
                next += 2;
        }
        *line = QByteArray::fromRawData(data + m_pos, at - m_pos);
        m_pos = m_scanned = next;
        if (hasBreak)
            *hasBreak = true;
        return true;
    }
}

namespace {

QString joinLines(SubtitleLineReader &reader, SubtitleFileStatus *status)
{
    QString text;
    QByteArray line;
    bool hasBreak = false;
    while (reader.next(&line, &hasBreak)) {
        text += decodeSubtitleLine(line);
        if (hasBreak)
            text += QLatin1Char('\n');
    }
    if (status)
        *status = reader.status();
    return reader.status() == SubtitleFileStatus::Read ? text : QString();
}

} // namespace

QString readSubtitleText(const QString &path, SubtitleFileStatus *status)
{
    SubtitleLineReader reader(path);
    return joinLines(reader, status);
}

QString subtitleText(const QByteArray &data, SubtitleFileStatus *status)
{
    SubtitleLineReader reader(data);
    return joinLines(reader, status);
}

QString unknownEncodingMessage(const QString &path)
{
    return QStringLiteral("无法识别字幕文件的编码。") + QLatin1Char('\n') + QFileInfo(path).fileName();
}

namespace {

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// The common exact form "hh:mm:ss,zzz" (or "." or no milliseconds, one to
// three millisecond digits), read without splitting. False for anything else.
bool parseCommonTimeCode(QStringView text, QTime *time)
{
    const int n = int(text.size());
    if (n != 8 && (n < 10 || n > 12))
        return false;
    const QChar *c = text.data();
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
            ms = ms * 10 + (c[i].unicode() - '0');
        }
    }
    const auto two = [c](int i) { return (c[i].unicode() - '0') * 10 + (c[i + 1].unicode() - '0'); };
    const int h = two(0), m = two(3), s = two(6);
    *time = QTime::isValid(h, m, s, ms) ? QTime(h, m, s, ms) : QTime();
    return true;
}

QTime parseTimeCodeView(QStringView view)
{
    QTime common;
    if (parseCommonTimeCode(view, &common))
        return common;
    // A sign makes no time: "-00:00:05,000" is not five seconds.
    if (view.contains(QLatin1Char('-')))
        return QTime();
    const QString text = view.toString();
    QStringList pieces = text.split(QLatin1Char(':'));
    QString hours, minutes, seconds, millis;
    const QString last = pieces.last();
    const QChar separator = last.contains(QLatin1Char(','))   ? QLatin1Char(',')
                            : last.contains(QLatin1Char('.')) ? QLatin1Char('.')
                                                              : QChar();
    if (pieces.size() < 3)
        return QTime();
    if (!separator.isNull()) {
        const QStringList sub = last.split(separator);
        millis = sub.last();
        seconds = sub.first();
        pieces.removeLast();
        minutes = pieces.last();
        hours = pieces.first();
    } else {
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

} // namespace

QTime parseTimeCode(const QString &text)
{
    return parseTimeCodeView(QStringView(text));
}

bool parseTimeLine(const QString &line, QTime *start, QTime *end)
{
    const QLatin1String arrow("-->");
    const int at = line.indexOf(arrow);
    if (at < 0)
        return false;
    const QStringView whole(line);
    QStringView right = whole.mid(at + 3);
    const int further = int(right.indexOf(arrow));
    if (further >= 0)
        right = right.left(further);
    right = right.trimmed();
    // The end time is the characters that form it; what follows (cue
    // settings, coordinates) is not part of it.
    for (int i = 0; i < right.size(); ++i) {
        if (right.at(i).isSpace()) {
            right = right.left(i);
            break;
        }
    }
    const QTime from = parseTimeCodeView(whole.left(at).trimmed());
    const QTime to = parseTimeCodeView(right);
    if (start)
        *start = from;
    if (end)
        *end = to;
    return from.isValid() && to.isValid();
}

bool isNumberLine(const QString &line)
{
    const QChar *c = line.constData();
    int from = 0, to = line.size();
    while (from < to && isBlank(c[from]))
        ++from;
    while (to > from && isBlank(c[to - 1]))
        --to;
    if (from == to)
        return false;
    for (int i = from; i < to; ++i) {
        if (!isDigit(c[i]))
            return false;
    }
    return true;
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
            if (!m_lines.isEmpty() && isNumberLine(m_lines.last()) && m_lines.size() > m_timeLineAt + 1)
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
        SubtitleEntry *entry = SubtitleEntry::fromLines(m_lines, m_timeLineAt);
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
    QVector<QString> m_lines;
    bool m_timeLineSeen = false;
    int m_timeLineAt = -1;
};

SrtReadResult readSrtLines(SubtitleLineReader &reader, QList<SubtitleEntry *> *list)
{
    SrtReadResult result;
    result.opened = reader.status() != SubtitleFileStatus::CannotOpen;
    result.unknownEncoding = reader.status() == SubtitleFileStatus::UnknownEncoding;
    if (!list || reader.status() != SubtitleFileStatus::Read)
        return result;
    BlockCollector collector(list, &result);
    bool started = false;
    QByteArray bytes;
    while (reader.next(&bytes)) {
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
    if (reader.status() != SubtitleFileStatus::Read) {
        // Refused part way through: none of its cues stays.
        while (result.added > 0) {
            delete list->takeLast();
            --result.added;
        }
        result.skipped = 0;
        result.unknownEncoding = true;
        return result;
    }
    // The last block may lack the empty line after it.
    collector.endOfBlock();
    return result;
}

} // namespace

SrtReadResult readSrtData(const QByteArray &data, QList<SubtitleEntry *> *list)
{
    SubtitleLineReader reader(data);
    return readSrtLines(reader, list);
}

SrtReadResult readSrtFile(const QString &path, QList<SubtitleEntry *> *list)
{
    SubtitleLineReader reader(path);
    return readSrtLines(reader, list);
}
