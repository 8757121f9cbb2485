#include "core/subtitlewriter.h"

#include "core/subtitleentry.h"
#include "core/wholefilewriter.h"

#include <QTextCodec>

namespace {

const QString kLineEnd = QStringLiteral("\r\n");

QTextCodec *codecFor(const QByteArray &codecName)
{
    QTextCodec *codec = QTextCodec::codecForName(codecName);
    return codec ? codec : QTextCodec::codecForName("UTF-8");
}

// The codec's own byte-order mark: EF BB BF for UTF-8, FF FE or FE FF for
// UTF-16, nothing for codecs without one.
QByteArray byteOrderMark(QTextCodec *codec)
{
    QTextCodec::ConverterState state;
    const QByteArray withMark = codec->fromUnicode(QStringLiteral("x").constData(), 1, &state);
    QTextCodec::ConverterState plainState(QTextCodec::IgnoreHeader);
    const QByteArray plain = codec->fromUnicode(QStringLiteral("x").constData(), 1, &plainState);
    return withMark.left(withMark.size() - plain.size());
}

// Appends a cue text with each of its line breaks as CR LF.
void appendText(QString &out, const QString &text)
{
    int from = 0;
    for (int at = text.indexOf(QLatin1Char('\n')); at >= 0; at = text.indexOf(QLatin1Char('\n'), from)) {
        out.append(text.constData() + from, at - from);
        out += kLineEnd;
        from = at + 1;
    }
    out.append(text.constData() + from, text.size() - from);
}

// Appends a cue text to an SRT block. An empty line would end the block
// there and hand the rest of the text to the next cue when the file is read
// again, so an empty line of a text that has others is written as one space
// (a two-language cue keeps its second line on the second line).
void appendSrtText(QString &out, const QString &text)
{
    if (text.isEmpty())
        return;
    int from = 0;
    for (;;) {
        const int at = text.indexOf(QLatin1Char('\n'), from);
        const int end = at < 0 ? text.size() : at;
        if (end == from)
            out += QLatin1Char(' ');
        else
            out.append(text.constData() + from, end - from);
        if (at < 0)
            return;
        out += kLineEnd;
        from = at + 1;
    }
}

// Text (line ends already CR LF) encoded piece by piece into the whole-file
// writer, so that a failed write leaves the previous file untouched and a
// long list never needs its whole text and its whole encoding in memory.
class EncodedFile
{
public:
    EncodedFile(const QString &path, const QByteArray &codecName, bool withMark)
        : m_file(path), m_codec(codecFor(codecName)), m_state(QTextCodec::IgnoreHeader)
    {
        m_file.open();
        if (withMark)
            put(byteOrderMark(m_codec));
    }

    void write(const QString &text)
    {
        // Qt's own UTF-8 encoder gives the same bytes at a fraction of the cost.
        put(m_codec->mibEnum() == 106 ? text.toUtf8()
                                      : m_codec->fromUnicode(text.constData(), text.size(), &m_state));
    }

    bool commit(QString *error)
    {
        const bool ok = m_file.commit();
        if (!ok && error)
            *error = m_file.errorString();
        return ok;
    }

private:
    void put(const QByteArray &bytes) { m_file.write(bytes); }

    WholeFileWriter m_file;
    QTextCodec *m_codec;
    QTextCodec::ConverterState m_state;
};

bool writeEncoded(const QString &path, const QString &text, const QByteArray &codecName, bool withMark,
                  QString *error)
{
    EncodedFile file(path, codecName, withMark);
    file.write(text);
    return file.commit(error);
}

// Cues are encoded and written in pieces of about this many characters.
const int kPiece = 1 << 18;

void appendNumber(QString &out, int n)
{
    QChar digits[12];
    int at = 12;
    do {
        digits[--at] = QLatin1Char(char('0' + n % 10));
        n /= 10;
    } while (n > 0);
    out.append(digits + at, 12 - at);
}

// "hh:mm:ss,zzz"; nothing for a null time.
void appendTime(QString &out, const QTime &time)
{
    if (!time.isValid())
        return;
    const int ms = time.msecsSinceStartOfDay();
    const int fields[] = {ms / 3600000, ms / 60000 % 60, ms / 1000 % 60};
    QChar buffer[12];
    for (int i = 0; i < 3; ++i) {
        buffer[i * 3] = QLatin1Char(char('0' + fields[i] / 10));
        buffer[i * 3 + 1] = QLatin1Char(char('0' + fields[i] % 10));
        buffer[i * 3 + 2] = QLatin1Char(i < 2 ? ':' : ',');
    }
    buffer[9] = QLatin1Char(char('0' + ms % 1000 / 100));
    buffer[10] = QLatin1Char(char('0' + ms % 100 / 10));
    buffer[11] = QLatin1Char(char('0' + ms % 10));
    out.append(buffer, 12);
}

} // namespace

bool writeTextFile(const QString &path, const QString &text, const QByteArray &codecName, bool withMark,
                   LineEnds lineEnds, QString *error)
{
    if (lineEnds == LineEnds::Lf)
        return writeEncoded(path, text, codecName, withMark, error);
    QString out;
    out.reserve(text.size() + text.size() / 16);
    appendText(out, text);
    return writeEncoded(path, out, codecName, withMark, error);
}

bool writeSrtFile(const QString &path, QList<SubtitleEntry *> list, const QByteArray &codecName, QString *error)
{
    EncodedFile file(path, codecName, true);
    QString text;
    text.reserve(kPiece + kPiece / 4);
    int number = 0;
    for (const SubtitleEntry *entry : qAsConst(list)) {
        if (text.size() >= kPiece) {
            file.write(text);
            text.resize(0);
        }
        appendNumber(text, number++);
        text += kLineEnd;
        appendTime(text, entry->starttime);
        text += QLatin1String(" --> ");
        appendTime(text, entry->endtime);
        text += kLineEnd;
        appendSrtText(text, entry->text);
        text += kLineEnd;
        text += kLineEnd;
    }
    file.write(text);
    return file.commit(error);
}

bool writeTxtFile(const QString &path, QList<SubtitleEntry *> list, const QByteArray &codecName, QString *error)
{
    QString text;
    for (const SubtitleEntry *entry : qAsConst(list)) {
        appendText(text, entry->text);
        text += kLineEnd;
        text += kLineEnd;
    }
    return writeEncoded(path, text, codecName, false, error);
}
