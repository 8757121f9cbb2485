#ifndef EDITOROPENRULES_H
#define EDITOROPENRULES_H

// Rules of the open roads that need no widget.
namespace EditorOpenRules {
// Length of an empty timeline for subtitles without a video: two hours.
constexpr int kEmptyTimelineMs = 7200000;
// Default font pixel size of every track for a video frame height.
int defaultFontPixelSize(int frameHeight);
// The timeline's length for a probed duration: a video without a usable
// duration gets the empty timeline, never a length of 0 or below.
int timelineLength(int durationMs);
// The editor's duration of a probed video: the probe's milliseconds rounded;
// 0 for 0 or below.
int durationMs(double probedMs);
} // namespace EditorOpenRules

#endif // EDITOROPENRULES_H
