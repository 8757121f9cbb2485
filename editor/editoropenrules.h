#ifndef EDITOROPENRULES_H
#define EDITOROPENRULES_H

#include <QtGlobal>

// Rules of the open roads that need no widget.
namespace EditorOpenRules {
// Length of an empty timeline for subtitles without a video: two hours.
constexpr int kEmptyTimelineMs = 7200000;
// Default font pixel size of every track for a video frame height.
int defaultFontPixelSize(int frameHeight);
// The timeline's length for a probed duration: a video without a usable
// duration gets the empty timeline, never a length of 0 or below.
int timelineLength(int durationMs);
// frames x 1000 / fps, rounded; 0 for a rate or count of 0 or below.
int durationMs(qint64 frameCount, double fps);
} // namespace EditorOpenRules

#endif // EDITOROPENRULES_H
