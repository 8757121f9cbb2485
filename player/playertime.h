#ifndef PLAYERTIME_H
#define PLAYERTIME_H

#include <QString>

// Time arithmetic of the transport bar, free of widgets.
namespace PlayerTime {
// "hh:mm:ss", remainders dropped.
QString formatTime(int ms);
// The time the bar shows for the play head: never past a known length
// (0: none yet), so the end never reads a second more than the length.
int shownTime(int ms, int totalMs);
// Slider value for a time: maximum × ms ÷ total in 64 bits; 0 when total is 0.
int sliderValue(int ms, int totalMs, int sliderMaximum);
// Time for a slider value: truncate(total × (value ÷ maximum)); 0 when
// total or maximum is 0.
int timeForSlider(int value, int totalMs, int sliderMaximum);
// Slider value under a click at x of a slider width pixels wide.
int clickValue(int x, int width, int minimum, int maximum);
} // namespace PlayerTime

#endif // PLAYERTIME_H
