#include "core/subtitleentry.h"

SubtitleEntry::SubtitleEntry() = default;

SubtitleEntry::SubtitleEntry(const QString &block)
{
    Q_UNUSED(block)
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
