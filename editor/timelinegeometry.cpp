/*
 * Converts between milliseconds and track pixels with 64-bit products, finds the cue and the part
 * of it under a time, and cuts drag deltas to what the neighbours and the track allow. Each clamp
 * applies its limits in sequence, and a later limit overrides an earlier one.
 */
#include "editor/timelinegeometry.h"

#include "core/global.h"
#include "core/subtitleentry.h"

namespace TimelineGeometry {

namespace {

// The track's end stops a move to the right at the duration. A cue that
// already ends past it (subtitles longer than the video) is not pulled
// back by the move: it stays, or goes left with the pointer.
int limitRight(int end, int delta, int duration)
{
    // E.g. end 9000, duration 10000: delta 1500 becomes 1000. With end 10500, delta 200 becomes
    // max(0, -500) = 0.
    if (end + delta <= duration)
        return delta;
    return delta > 0 ? qMax(0, duration - end) : delta;
}

} // namespace

int timeAt(qint64 x, int width, int duration)
{
    if (width <= 0)
        return 0;
    // The product is taken in 64 bits before dividing: duration 3,600,000, width 2000 and x 500
    // give 900,000.
    return int(qint64(duration) * x / width);
}

int xOf(qint64 ms, int width, int duration)
{
    if (duration <= 0)
        return 0;
    return int(ms * width / duration);
}

int grabWidth(int width, int duration)
{
    // E.g. width 1000 and duration 60,000 give 300 ms for 5 pixels.
    return timeAt(scaled(5), width, duration);
}

QString mstotext(int ms)
{
    // E.g. 3,723,004 ms gives "01:02:03.004".
    const int r = ms % 86400000;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(r / 3600000, 2, 10, QLatin1Char('0'))
        .arg((r % 3600000) / 60000, 2, 10, QLatin1Char('0'))
        .arg((r % 60000) / 1000, 2, 10, QLatin1Char('0'))
        .arg(r % 1000, 3, 10, QLatin1Char('0'));
}

Hit hitTest(const CueList &list, int t, int grab)
{
    for (int i = 0; i < list.size(); ++i) {
        const SubtitleEntry *c = list.at(i);
        // The body test comes first. A cue shorter than twice the grab has no body, and where its
        // two zones overlap the start edge wins.
        if (c->start + grab < t && t < c->end - grab)
            return {i, HitPart::Body};
        if (c->start <= t && t <= c->start + grab)
            return {i, HitPart::StartEdge};
        if (c->end - grab <= t && t <= c->end)
            return {i, HitPart::EndEdge};
    }
    return {};
}

int clampBlockShift(const CueList &list, int i, int delta, int duration)
{
    const SubtitleEntry *c = list.at(i);
    delta = limitRight(c->end, delta, duration);
    if (c->start + delta < 0)
        delta = -c->start;
    // E.g. cue 1000-2000 whose previous cue ends at 800: delta -500 becomes -200.
    if (i > 0 && c->start + delta < list.at(i - 1)->end)
        delta = list.at(i - 1)->end - c->start;
    if (i + 1 < list.size() && c->end + delta > list.at(i + 1)->start)
        delta = list.at(i + 1)->start - c->end;
    return delta;
}

int clampStartShift(const CueList &list, int i, int delta)
{
    const SubtitleEntry *c = list.at(i);
    if (c->start + delta < 0)
        delta = -c->start;
    // The start may come to equal the end, leaving a cue of zero length.
    if (c->start + delta >= c->end)
        delta = c->end - c->start;
    if (i > 0 && c->start + delta < list.at(i - 1)->end)
        delta = list.at(i - 1)->end - c->start;
    return delta;
}

int clampEndShift(const CueList &list, int i, int delta, int duration)
{
    const SubtitleEntry *c = list.at(i);
    delta = limitRight(c->end, delta, duration);
    if (c->end + delta <= c->start)
        delta = c->start - c->end;
    if (i + 1 < list.size() && c->end + delta > list.at(i + 1)->start)
        delta = list.at(i + 1)->start - c->end;
    return delta;
}

int clampListShift(const CueList &list, int delta, int duration)
{
    if (list.isEmpty())
        return 0;
    // Only the first cue's start and the last cue's end are checked.
    delta = limitRight(list.last()->end, delta, duration);
    if (list.first()->start + delta < 0)
        delta = -list.first()->start;
    return delta;
}

} // namespace TimelineGeometry
