/*
 * Pure player rules, with no widgets: looking up cues by time, converting a probed duration,
 * computing frame numbers and choosing an export file name. The two cue lookups scan the list in
 * order and return the first cue whose range contains the time. One compares the millisecond
 * fields; the other compares the time-of-day fields after msOfDay converts them. A null list gives
 * -1.
 */
#include "player/playerrules.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QTime>

#include <cmath>
#include <limits>

#include "core/subtitleentry.h"

namespace PlayerRules {

namespace {
int msOfDay(const QTime &time)
{
    // Milliseconds since midnight, for example 01:02:03.004 gives ((1*60+2)*60+3)*1000+4 =
    // 3723004.
    return ((time.hour() * 60 + time.minute()) * 60 + time.second()) * 1000 + time.msec();
}
} // namespace

int cueIndexAt(const QList<SubtitleEntry *> *list, int ms)
{
    if (!list)
        return -1;
    for (int i = 0; i < list->size(); ++i) {
        const SubtitleEntry *cue = list->at(i);
        // Both ends are inclusive, so at a boundary two cues share, the earlier cue in list order
        // wins.
        if (cue->start <= ms && ms <= cue->end)
            return i;
    }
    return -1;
}

int cueIndexAtTimeOfDay(const QList<SubtitleEntry *> *list, int ms)
{
    if (!list)
        return -1;
    for (int i = 0; i < list->size(); ++i) {
        const SubtitleEntry *cue = list->at(i);
        if (msOfDay(cue->starttime) <= ms && ms <= msOfDay(cue->endtime))
            return i;
    }
    return -1;
}

int durationMs(double probedMs)
{
    if (!std::isfinite(probedMs))
        return 0;
    // The value is clamped before the cast because converting an out-of-range double to int is
    // undefined; 3e9 becomes 2147483647.
    return int(qBound(double(std::numeric_limits<int>::min()), probedMs,
                      double(std::numeric_limits<int>::max())));
}

int frameAt(int ms, double fps)
{
    // int() truncates toward zero: 1001 ms at 29.97 fps gives 29.99997, so frame 29.
    return int(ms * fps / 1000.0);
}

QString exportPathFor(const QString &videoPath, QRandomGenerator &random)
{
    const QFileInfo info(videoPath);
    const QString stem = info.absolutePath() + QLatin1Char('/') + info.baseName()
                         + QStringLiteral("_export");
    const QString suffix = QStringLiteral(".mp4");
    QString path = stem + suffix;
    if (!QFileInfo::exists(path))
        return path;
    // The second try puts a number from 0 to 500 after _export; if that file exists too, the loop
    // below counts from 1 and the random number plays no further part.
    path = stem + QString::number(random.generate() % 501) + suffix;
    // Never propose a file that is there already.
    for (int n = 1; QFileInfo::exists(path); ++n)
        path = stem + QString::number(n) + suffix;
    return path;
}

} // namespace PlayerRules
