#ifndef PLAYERRULES_H
#define PLAYERRULES_H

#include <QList>
#include <QString>

class QRandomGenerator;
class SubtitleEntry;

// Rules of the player that need no widget.
namespace PlayerRules {
// Index of the first cue (list order) with start <= ms <= end; -1 for none.
int cueIndexAt(const QList<SubtitleEntry *> *list, int ms);
// The same over the cues' time-of-day fields.
int cueIndexAtTimeOfDay(const QList<SubtitleEntry *> *list, int ms);
// The player's duration of a probed video: the probe's milliseconds
// truncated (the editor rounds them).
int durationMs(double probedMs);
// truncate(ms × fps ÷ 1000).
int frameAt(int ms, double fps);
// The burn-in's default output: folder/base_export.mp4; when taken,
// folder/base_export<n>.mp4 with n drawn from 0..500; when that is taken
// too, the first free of _export1, _export2, ...
QString exportPathFor(const QString &videoPath, QRandomGenerator &random);
} // namespace PlayerRules

#endif // PLAYERRULES_H
