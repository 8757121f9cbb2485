/*
 * Builds subtitle cues from SRT blocks, either from a whole block string or from lines the caller
 * has already split. Both paths pass the time line to setTimes, which parses it with parseTimeLine
 * and sets the millisecond fields and the QTime fields together. setStart and setEnd keep the same
 * pairing when the times are given in milliseconds, going through timeOfDay.
 */
#include "core/subtitleentry.h"

#include "core/srtreader.h"

#include <QStringList>
#include <QVarLengthArray>

#include <algorithm>

SubtitleEntry::SubtitleEntry() = default;

SubtitleEntry::SubtitleEntry(const QString &block)
{
    parseParts(block.split(QLatin1Char('\n')));
}

SubtitleEntry *SubtitleEntry::fromLines(const QVector<QString> &lines, int timeLine)
{
    // Returns a new heap object that the caller owns.
    auto *entry = new SubtitleEntry;
    const int count = lines.size();
    if (timeLine < 0) {
        // When no line holds "-->", timeLine equals count, so no line is used as the time line and
        // a number line anywhere sets the index. For example, {"1", "Hello"} gives index 1 and
        // text "Hello".
        timeLine = count;
        for (int i = 0; i < count; ++i) {
            if (lines.at(i).contains(QLatin1String("-->"))) {
                timeLine = i;
                break;
            }
        }
    }
    // Before the time line a number line gives the index; every other line
    // is text, each but the last followed by "\n".
    QVarLengthArray<int, 8> textLines;
    int length = 0;
    for (int i = 0; i < count; ++i) {
        const QString &line = lines.at(i);
        // A number line after the time line counts as text. When there are several number lines
        // before it, the last one sets the index.
        if (i < timeLine && isNumberLine(line)) {
            entry->index = line.trimmed().toUInt();
        } else if (i == timeLine) {
            entry->setTimes(line);
        } else {
            // Adds one separator for every line after the first. For example, "ab" and "cde" give
            // 2 + (3 + 1) = 6.
            length += line.size() + (textLines.isEmpty() ? 0 : 1);
            textLines.append(i);
        }
    }
    // Built to its exact size: a long file holds many of these.
    if (length > 0) {
        entry->text = QString(length, Qt::Uninitialized);
        QChar *out = entry->text.data();
        for (int k = 0; k < textLines.size(); ++k) {
            if (k > 0)
                *out++ = QLatin1Char('\n');
            const QString &line = lines.at(textLines.at(k));
            std::copy(line.constData(), line.constData() + line.size(), out);
            out += line.size();
        }
    }
    return entry;
}

void SubtitleEntry::setTimes(const QString &timeLine)
{
    QTime from, to;
    parseTimeLine(timeLine, &from, &to);
    // A side that does not parse stays null and its milliseconds 0.
    starttime = from;
    endtime = to;
    // A side that does not parse gives a null QTime and 0 ms, so timesValid then reports false.
    start = from.isValid() ? from.msecsSinceStartOfDay() : 0;
    end = to.isValid() ? to.msecsSinceStartOfDay() : 0;
}

void SubtitleEntry::parseParts(const QStringList &parts)
{
    bool timeLineSeen = false;
    for (const QString &part : parts) {
        // Number lines and the time line are recognised only until the first "-->" line. After it,
        // every part goes to the text.
        if (!timeLineSeen) {
            if (isNumberLine(part)) {
                index = part.trimmed().toUInt();
                continue;
            }
            if (part.contains(QLatin1String("-->"))) {
                timeLineSeen = true;
                setTimes(part);
                continue;
            }
        }
        text += part;
        text += QLatin1Char('\n');
    }
    text.chop(2);
}

QTime SubtitleEntry::timeOfDay(int ms)
{
    if (ms < 0)
        return QTime();
    // Wraps at one day: 90000000 ms leaves r = 3600000, which is 01:00:00.000.
    const int r = ms % 86400000;
    QTime t;
    // For example, r = 3723456 splits into 1 h, 2 min, 3 s and 456 ms.
    t.setHMS(r / 3600000, (r % 3600000) / 60000, (r % 60000) / 1000, r % 1000);
    return t;
}

void SubtitleEntry::setStart(int ms)
{
    // A negative ms is stored as it is, while starttime becomes null.
    start = ms;
    starttime = timeOfDay(ms);
}

void SubtitleEntry::setEnd(int ms)
{
    end = ms;
    endtime = timeOfDay(ms);
}
