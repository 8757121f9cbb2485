#ifndef TIMELINESCALE_H
#define TIMELINESCALE_H

#include <QString>

#include <optional>

// Arithmetic of the timeline frame: how wide the track is for a medium, how
// the view follows the play cursor, and the language swap of a cue text.
namespace TimelineScale {

struct Scale
{
    int pixelPerSecond = 50;
    int width = 0;
};

// 50 pixels per second when the medium fills at least one view at 20 ms per
// pixel, else 100 when it fills one at 10 ms per pixel, else 200.
Scale forDuration(int durationMs, int viewWidth);

// The scroll value that keeps the play time `t` in a view `viewWidth` wide
// at scroll value `scroll`, on a track `trackWidth` pixels wide standing for
// `duration` ms; nothing when the view stays. The value may lie outside
// the scroll range: the scroll bar clamps it. The cursor's position is the
// track's own time-to-pixel mapping, so every scale follows alike.
std::optional<int> followScroll(int t, int scroll, int viewWidth, int trackWidth, int duration);

// The scroll value that shows the play time after a zoom: `maximum` scaled
// by the play time's share of the duration; 0 without a duration.
int zoomScroll(int maximum, int curTime, int duration);

// "A\nB" becomes "B\nA"; texts of one, three or more lines stay.
QString swapLanguages(const QString &text);

} // namespace TimelineScale

#endif // TIMELINESCALE_H
