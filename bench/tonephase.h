#ifndef TONEPHASE_H
#define TONEPHASE_H

// The tone of the benchmark clips (ToneCode: 300 + 40·q Hz in quarter second
// q, each quarter starting at phase 0) read sample by sample from the sound
// heard: where a quarter's edge lies to a fraction of a sample, where a
// start's first sample lies on the track, and whether a long play went on
// without a step. Plain functions on 16-bit PCM at ToneCode::kRate.
#include <QString>
#include <QtGlobal>

#include <vector>

#include "tests/support/soundcapture.h"

namespace TonePhase {

constexpr double kCycleMs = ToneCode::kQuarters * double(ToneCode::kQuarterMs); // the code repeats

// The tone's value (amplitude 1) at track time ms.
double valueAt(double trackMs);
// The tone's frequency in quarter q (any q: taken round the cycle).
double hzOf(int quarter);

// Where the edge into `quarter` lies near sample `approx` (within
// ±searchMs): the upward zero crossing after which the samples follow that
// quarter's period and before which the previous quarter's (or nothing).
// -1 when no crossing fits.
double locateEdge(const std::vector<qint16> &pcm, double approx, int quarter, double searchMs = 15);

// A start's first sample heard, found back from an edge located at sample
// `edge` into `quarter` (track time edgeTrackMs): the track runs back from
// the edge sample by sample as long as the samples match it.
struct Onset
{
    bool found = false;
    double index = 0;   // the first sample of the track heard
    double trackMs = 0; // its track time
    QString why;        // why not found
};
Onset onsetBefore(const std::vector<qint16> &pcm, double edge, double edgeTrackMs, double backMs = 300);

// A start's first sample against `pointMs`: the first stretch of tone heard
// after `fromUs` (windows of the same capture), its first quarter's edge
// located in `pcm` (whose sample 0 arrived at firstUs), and the track
// followed back from there. Offsets are taken round the tone's 20 s cycle.
struct StartOnset
{
    bool found = false;
    double offsetMs = 0; // track time of the first sample heard less pointMs
    double atUs = 0;     // when it was heard
    QString why;
};
StartOnset startOnset(const std::vector<qint16> &pcm, qint64 firstUs, const std::vector<SoundWindow> &windows,
                      qint64 fromUs, qint64 toUs, int pointMs);

// A long play heard from `fromUs` to `toUs`: every quarter's edge located,
// each against the one before.
struct Continuity
{
    int edges = 0;       // edges located
    int expected = 0;    // quarters between the first edge and the last
    int steps = 0;       // edges out of place against their neighbours (a jump of the phase)
    double worstStepMs = 0;
    int holes = 0;       // breaks in the tone (silence or no tone) of 10 ms or more
    int holeMs = 0;
    int twice = 0;       // a quarter heard again, or one skipped
    QString firstFault;  // where the first fault lay, for the log
    qint64 firstFaultUs = -1;
};
Continuity continuity(const std::vector<qint16> &pcm, qint64 firstUs, const std::vector<SoundWindow> &windows,
                      qint64 fromUs, qint64 toUs);

} // namespace TonePhase

#endif // TONEPHASE_H
