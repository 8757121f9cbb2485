/*
 * Pure rules for opening media: a font pixel size stepped by frame height, a fallback timeline
 * length for an unusable duration, and a probe's milliseconds rounded and clamped into an int.
 */
#include "editor/editoropenrules.h"

#include <cmath>
#include <limits>

namespace EditorOpenRules {

int defaultFontPixelSize(int frameHeight)
{
    // Each threshold is inclusive. Example: 1080 gives 48, 1079 gives 32, and anything under 480
    // gives 16.
    if (frameHeight >= 2160)
        return 96;
    if (frameHeight >= 1440)
        return 64;
    if (frameHeight >= 1080)
        return 48;
    if (frameHeight >= 720)
        return 32;
    if (frameHeight >= 480)
        return 21;
    return 16;
}

int timelineLength(int durationMs)
{
    return durationMs > 0 ? durationMs : kEmptyTimelineMs;
}

int durationMs(double probedMs)
{
    // A NaN fails this test too, so it gives 0 rather than reaching the cast.
    if (!(probedMs > 0.0))
        return 0;
    const double ms = std::round(probedMs);
    return ms >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(ms);
}

} // namespace EditorOpenRules
