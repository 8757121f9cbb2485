/*
 * Converts between play-head milliseconds, the hh:mm:ss label and slider positions for the
 * transport bar, using stateless integer and double arithmetic.
 */
#include "player/playertime.h"

namespace PlayerTime {

QString formatTime(int ms)
{
    const int hours = ms / 3600000;
    const int minutes = (ms - hours * 3600000) / 60000;
    // 3725999 ms gives 1 hour, 2 minutes and 5 seconds; the 999 ms remainder is dropped.
    const int seconds = (ms - (hours * 60 + minutes) * 60000) / 1000;
    return QString::asprintf("%02d:%02d:%02d", hours, minutes, seconds);
}

int shownTime(int ms, int totalMs)
{
    return totalMs > 0 ? qMin(ms, totalMs) : ms;
}

int sliderValue(int ms, int totalMs, int sliderMaximum)
{
    if (totalMs == 0)
        return 0;
    // Widened to 64 bits because maximum × ms overflows int for long videos, e.g. 1000 × 3600000.
    return int(qint64(sliderMaximum) * ms / totalMs);
}

int timeForSlider(int value, int totalMs, int sliderMaximum)
{
    if (totalMs == 0 || sliderMaximum == 0)
        return 0;
    return int(totalMs * (double(value) / sliderMaximum));
}

int clickValue(int x, int width, int minimum, int maximum)
{
    if (width <= 0)
        return minimum;
    // x = 50 on a 200-pixel slider from 0 to 1000 gives 250.
    return int(minimum + (double(x) / width) * (maximum - minimum));
}

} // namespace PlayerTime
