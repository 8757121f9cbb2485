#ifndef TIMELINEGEOMETRY_H
#define TIMELINEGEOMETRY_H

#include <QList>
#include <QString>

class SubtitleEntry;

// Arithmetic of the timeline track: time <-> pixels, hit testing of cue
// blocks and the clamps of a drag. A width or duration of 0 maps to 0.
namespace TimelineGeometry {

using CueList = QList<SubtitleEntry *>;

// Time (ms) at pixel x of a track `width` pixels wide standing for `duration` ms.
int timeAt(qint64 x, int width, int duration);
// Pixel of time `ms`.
int xOf(qint64 ms, int width, int duration);
// Half-width of an edge's grab zone in ms (5 scaled pixels).
int grabWidth(int width, int duration);

// "hh:mm:ss.zzz" of ms modulo one day.
QString mstotext(int ms);

enum class HitPart { None, Body, StartEdge, EndEdge };
struct Hit
{
    int index = -1;
    HitPart part = HitPart::None;
};

// First cue, in list order, whose body or edge lies under time t.
Hit hitTest(const CueList &list, int t, int grab);

// The part of `delta` that cue i may move by as a whole: it stays within
// 0 .. duration and touches but never overlaps its neighbours. A cue that
// already ends past the duration may only move left.
int clampBlockShift(const CueList &list, int i, int delta, int duration);
// The same for the start or the end edge of cue i alone; an edge may reach
// the other edge of its cue but not pass it.
int clampStartShift(const CueList &list, int i, int delta);
int clampEndShift(const CueList &list, int i, int delta, int duration);
// The shift of the whole list: its first cue stays at or after 0 and its
// last cue at or before duration.
int clampListShift(const CueList &list, int delta, int duration);

} // namespace TimelineGeometry

#endif // TIMELINEGEOMETRY_H
