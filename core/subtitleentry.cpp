#include "core/subtitleentry.h"

#include "core/srtreader.h"

#include <QStringList>

SubtitleEntry::SubtitleEntry() = default;

SubtitleEntry::SubtitleEntry(const QString &block)
{
    parseParts(block.split(QLatin1Char('\n')));
}

SubtitleEntry *SubtitleEntry::fromLines(const QStringList &lines)
{
    auto *entry = new SubtitleEntry;
    QStringList parts = lines;
    // The empty part after the block's final line break.
    parts.append(QString());
    entry->parseParts(parts);
    return entry;
}

void SubtitleEntry::parseParts(const QStringList &parts)
{
    bool timeLineSeen = false;
    for (const QString &part : parts) {
        if (!timeLineSeen) {
            bool digitsOnly = !part.isEmpty();
            for (const QChar c : part) {
                if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
                    digitsOnly = false;
                    break;
                }
            }
            if (digitsOnly) {
                index = part.toUInt();
                continue;
            }
            if (part.contains(QLatin1String("-->"))) {
                timeLineSeen = true;
                QTime from, to;
                parseTimeLine(part, &from, &to);
                // A side that does not parse stays null and its milliseconds 0.
                starttime = from;
                endtime = to;
                start = from.isValid() ? from.msecsSinceStartOfDay() : 0;
                end = to.isValid() ? to.msecsSinceStartOfDay() : 0;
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
    const int r = ms % 86400000;
    QTime t;
    t.setHMS(r / 3600000, (r % 3600000) / 60000, (r % 60000) / 1000, r % 1000);
    return t;
}

void SubtitleEntry::setStart(int ms)
{
    start = ms;
    starttime = timeOfDay(ms);
}

void SubtitleEntry::setEnd(int ms)
{
    end = ms;
    endtime = timeOfDay(ms);
}
