/*
 * Turns two subtitle files of one video into one two-language SRT text. readCues reads each file
 * line by line through the shared reader. Time lines, recognised by parseTimeLine, open cues; the
 * text lines have their tags stripped and are joined into one line. mergeCues then pairs each
 * first-file cue with a second-file cue whose times are within kToleranceMs. It pairs in two
 * passes and removes each used second cue, so no second cue is used twice. mergeFiles and
 * readSubtitleFile report content refused for its encoding through status and the refused list.
 */
#include "core/subtitlemerge.h"

#include "core/helpers.h"
#include "core/srtreader.h"

#include <QDebug>
#include <QFileInfo>
#include <QRegularExpression>
#include <QVector>

#include <utility>

namespace SubtitleMerge {

namespace {

// Exactly "hh:mm:ss" + separator + "zzz", hours 00 to 23; null otherwise.
QTime parseTime(const QString &text, QChar separator)
{
    // The length and the separator positions are checked before any digit. "01:02:03,456" passes,
    // while "1:02:03,456" is too short and fails.
    if (text.size() != 12 || text.at(2) != QLatin1Char(':') || text.at(5) != QLatin1Char(':')
        || text.at(8) != separator)
        return QTime();
    int digits[9];
    int k = 0;
    // These nine positions skip the two colons and the millisecond separator.
    for (int i : {0, 1, 3, 4, 6, 7, 9, 10, 11}) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return QTime();
        digits[k++] = c.unicode() - '0';
    }
    const int h = digits[0] * 10 + digits[1];
    const int m = digits[2] * 10 + digits[3];
    const int s = digits[4] * 10 + digits[5];
    const int z = digits[6] * 100 + digits[7] * 10 + digits[8];
    // Hours above 23 are refused, so a time of 24 hours or more gives a null time.
    if (h > 23 || m > 59 || s > 59)
        return QTime();
    return QTime(h, m, s, z);
}

uint firstCodePoint(const QString &s)
{
    // Joins a surrogate pair so that a character outside the BMP is classified by its full code
    // point. The caller has to pass a non-empty string.
    if (s.size() > 1 && s.at(0).isHighSurrogate() && s.at(1).isLowSurrogate())
        return QChar::surrogateToUcs4(s.at(0), s.at(1));
    return s.at(0).unicode();
}

uint lastCodePoint(const QString &s)
{
    const int n = s.size();
    if (n > 1 && s.at(n - 1).isLowSurrogate() && s.at(n - 2).isHighSurrogate())
        return QChar::surrogateToUcs4(s.at(n - 2), s.at(n - 1));
    return s.at(n - 1).unicode();
}

// Scripts written without spaces between words.
bool isCjk(uint c)
{
    switch (QChar::script(c)) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Hangul:
        return true;
    default:
        break;
    }
    // These ranges cover punctuation, the prolonged sound mark and full-width forms, which the
    // script check may class as common rather than CJK.
    return (c >= 0x3000 && c <= 0x303F)    // CJK symbols and punctuation
        || (c >= 0x30A0 && c <= 0x30FF)    // katakana incl. the prolonged sound mark
        || (c >= 0xFF00 && c <= 0xFFEF);   // half- and full-width forms
}

int ms(const QTime &time)
{
    return time.msecsSinceStartOfDay();
}

bool within(const QTime &a, const QTime &b)
{
    // The bound is inclusive: 1000 ms against 2000 ms matches, while 2001 ms does not.
    return qAbs(ms(a) - ms(b)) <= kToleranceMs;
}

} // namespace

bool parseTimeLine(const QString &line, QTime *start, QTime *end)
{
    const QString trimmed = line.trimmed();
    const QString from = trimmed.mid(0, 12);
    // " --> " takes 5 characters, so with 12 characters for the start time the end time begins at
    // 17. This is why exactly that spacing is required.
    const QString to = trimmed.mid(17, 12);
    // Both times must use the same separator. "00:00:01,000 --> 00:00:02.000" fails under both
    // separators.
    for (const QChar separator : {QLatin1Char(','), QLatin1Char('.')}) {
        const QTime a = parseTime(from, separator);
        const QTime b = parseTime(to, separator);
        if (a.isValid() && b.isValid()) {
            *start = a;
            *end = b;
            return true;
        }
    }
    return false;
}

QString stripTags(QString text)
{
    static const QRegularExpression timeStamp(QStringLiteral("<\\d\\d:\\d\\d:\\d\\d.\\d\\d\\d>"));
    static const char *const tags[] = {"<a>", "</a>", "<c>", "</c>", "&nbsp;", "<i>", "</i>", "<u>", "</u>",
                                       "<v>", "</v>", "<lang>", "</lang>", "<ruby>", "</ruby>", "<rt>",
                                       "</rt>", "<lang en>", "<lang fr>", "<lang de>", "<lang zh>", "<h>",
                                       "<\r>"};
    text.remove(timeStamp);
    for (const char *tag : tags) {
        const QString literal = QLatin1String(tag);
        if (literal == QLatin1String("&nbsp;"))
            text.replace(literal, QStringLiteral(" "));
        else
            text.remove(literal);
    }
    return text;
}

QString joinLines(const QStringList &lines)
{
    QString joined;
    for (const QString &line : lines) {
        // Skipping empty lines prevents double spaces.
        if (line.isEmpty())
            continue;
        // "Hello" and "world" give "Hello world", and "你好" and "世界" give "你好世界". "Hi" and "世界"
        // keep a space, because only one side is CJK.
        if (!joined.isEmpty() && !(isCjk(lastCodePoint(joined)) && isCjk(firstCodePoint(line))))
            joined += QLatin1Char(' ');
        joined += line;
    }
    return joined;
}

namespace {

QList<MergeCue> readCues(SubtitleLineReader &reader)
{
    QList<MergeCue> cues;
    QList<QStringList> lines;
    // Lines before the first time line, such as a WEBVTT header, are dropped because current is
    // still false.
    bool current = false;
    QString previous;
    QByteArray bytes;
    while (reader.next(&bytes)) {
        const QString line = decodeSubtitleLine(bytes).trimmed();
        if (line.startsWith(QLatin1String("NOTE ")))
            continue;
        QTime start, stop;
        if (SubtitleMerge::parseTimeLine(line, &start, &stop)) {
            // cues and lines grow together, so index i of each describes the same cue.
            cues.append({QString(), start, stop});
            lines.append(QStringList());
            current = true;
        } else if (!line.isEmpty() && current) {
            bool number = false;
            line.toInt(&number, 10);
            // A short number just after an empty line is taken as the next block's index. It
            // closes the current cue until the next time line. A number directly after a text line
            // stays as text.
            if (number && line.size() <= 6 && previous.isEmpty())
                current = false;
            else
                lines.last().append(stripTags(line));
        }
        previous = line;
    }

    for (int i = 0; i < cues.size(); ++i)
        cues[i].text = joinLines(lines.at(i)) + QLatin1Char('\n');
    return cues;
}

} // namespace

QList<MergeCue> readSubtitleData(const QByteArray &data)
{
    SubtitleLineReader reader(data);
    return readCues(reader);
}

bool readSubtitleFile(QList<MergeCue> *list, const QString &path, SubtitleFileStatus *status)
{
    SubtitleLineReader reader(path);
    const QList<MergeCue> cues = readCues(reader);
    if (status)
        *status = reader.status();
    // On failure the list is left unchanged, but the status has already been reported.
    if (reader.status() != SubtitleFileStatus::Read)
        return false;
    list->append(cues);
    return true;
}

QString mergeCues(const QList<MergeCue> &first, QList<MergeCue> second)
{
    QList<MergeCue> merged = first;
    QVector<bool> matched(merged.size(), false);

    for (int i = 0; i < merged.size(); ++i) {
        for (int j = 0; j < second.size(); ++j) {
            // Pass one needs both times within the tolerance, and the first matching second cue in
            // list order wins. takeAt removes that cue so it cannot pair again.
            if (within(second.at(j).start, merged.at(i).start) && within(second.at(j).end, merged.at(i).end)) {
                // Both texts end in "\n", so "Hello\n" plus "你好\n" becomes the two lines
                // "Hello\n你好\n".
                merged[i].text += second.takeAt(j).text;
                matched[i] = true;
                break;
            }
        }
    }
    for (int i = 0; i < merged.size(); ++i) {
        if (matched.at(i))
            continue;
        for (int j = 0; j < second.size(); ++j) {
            // Pass two pairs on either time. For example, a first cue at 1000–3000 ms and a second
            // at 1200–5000 ms fail pass one on the ends, but match here on the starts.
            if (within(second.at(j).start, merged.at(i).start) || within(second.at(j).end, merged.at(i).end)) {
                merged[i].text += second.takeAt(j).text;
                break;
            }
        }
    }

    qDebug() << "========================================11111";
    QString text;
    // Numbering restarts at 1 in merged order, whatever the numbers in the sources were.
    int number = 1;
    for (const MergeCue &cue : merged) {
        text += QString::number(number++);
        text += QLatin1Char('\n');
        text += cue.start.toString(QStringLiteral("hh:mm:ss,zzz"));
        text += QStringLiteral(" --> ");
        text += cue.end.toString(QStringLiteral("hh:mm:ss,zzz"));
        text += QLatin1Char('\n');
        text += cue.text;
        text += QStringLiteral("\n\n");
    }
    qDebug() << "========================================end";
    return text;
}

QString mergeFiles(const QString &file1, const QString &file2, QStringList *refused)
{
    QList<MergeCue> first;
    QList<MergeCue> second;
    for (const auto &file : {std::make_pair(file1, &first), std::make_pair(file2, &second)}) {
        SubtitleFileStatus status = SubtitleFileStatus::Read;
        readSubtitleFile(file.second, file.first, &status);
        // Only a refused encoding is recorded. A file that fails to open contributes no cues and
        // is not listed.
        if (status == SubtitleFileStatus::UnknownEncoding && refused)
            refused->append(file.first);
    }
    return mergeCues(first, second);
}

QString exportFileName(const QString &file1Path)
{
    return QFileInfo(file1Path).absolutePath() + QLatin1Char('/') + baseNameOf(file1Path)
        + QStringLiteral("_merge.srt");
}

QString withSrtSuffix(const QString &path)
{
    // The check ignores case: "out.SRT" is kept, and "out.txt" becomes "out.txt.srt".
    if (path.endsWith(QLatin1String(".srt"), Qt::CaseInsensitive))
        return path;
    return path + QStringLiteral(".srt");
}

} // namespace SubtitleMerge
