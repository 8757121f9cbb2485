/*
 * Integer arithmetic for the timeline frame, plus one text helper. The functions keep no state,
 * read only their arguments and may be called in any order. Products that could pass the int range
 * are formed in qint64.
 */
#include "editor/timelinescale.h"

#include <QStringList>

#include "editor/timelinegeometry.h"

namespace TimelineScale {

Scale forDuration(int durationMs, int viewWidth)
{
    // Example: 60000 ms in an 800-pixel view gives 60000 >= 16000, so 50 px/s and a width of 3000,
    // which is one pixel per 20 ms.
    const qint64 d = durationMs;
    const qint64 w = viewWidth;
    if (d >= 20 * w)
        return {50, durationMs / 20};
    if (d >= 10 * w)
        return {100, durationMs / 10};
    return {200, durationMs / 5};
}

std::optional<int> followScroll(int t, int scroll, int viewWidth, int trackWidth, int duration)
{
    if (trackWidth <= 0 || duration <= 0)
        return std::nullopt;
    // Compares t with the times of the view's pixel edges exactly:
    // t > time(x) <=> t * trackWidth > x * duration.
    const qint64 at = qint64(t) * trackWidth;
    const qint64 right = qint64(scroll + viewWidth) * duration;
    const qint64 farRight = qint64(scroll + 2 * qint64(viewWidth)) * duration;
    const qint64 left = qint64(scroll) * duration;
    const int p = TimelineGeometry::xOf(t, trackWidth, duration);
    const int half = viewWidth / 2;
    // Returning p puts the cursor's pixel at the view's left edge, while the other two jumps
    // centre it. A time exactly on the left edge, on the right edge, or one view past the right
    // edge leaves the view still.
    if (right < at && at < farRight)
        return p;
    if (at > farRight)
        return p - half;
    if (at < left)
        return p - half;
    return std::nullopt;
}

int zoomScroll(int maximum, int curTime, int duration)
{
    if (duration <= 0)
        return 0;
    return int(float(maximum) * (float(curTime) / float(duration)));
}

QString swapLanguages(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('\n'));
    if (parts.size() != 2)
        return text;
    return parts.at(1) + QLatin1Char('\n') + parts.at(0);
}

} // namespace TimelineScale
