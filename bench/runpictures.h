#ifndef RUNPICTURES_H
#define RUNPICTURES_H

// What the pictures painted after a start show: where the new place begins,
// which picture names each cue's moment, and when the picture moves on from
// the point. Plain functions over the numbered pictures the player window
// painted (bench_overlaysync) or bare libVLC presented (peer_vlcsound).
#include <QString>
#include <QtGlobal>

#include <vector>

#include "tests/support/soundcapture.h"

namespace RunPictures {

constexpr int kUnnumbered = -1;

struct Picture
{
    int frame = kUnnumbered;
    quint32 sum = 0;   // tells unnumbered pictures apart
    qint64 at = 0;     // µs, when painted
    qint64 us = 0;     // the same, on the sound's clock
    int playhead = -1; // the transport bar's time then
};

// The place a start goes to: the frame asked for, the one on screen at the
// start, how far the new place reaches (frames), and whether the frame
// asked for is dark (its pictures carry no number).
struct Place
{
    int askedFrame = 0;
    int onScreenFrame = kUnnumbered;
    int reach = 125;
    bool askedDark = false;

    bool isNew(const Picture &p) const;
    // Before the frame asked for, or dark where the new place is not.
    bool isBefore(const Picture &p) const;
};

// The first picture of the new place in [from, to), or -1.
long firstOfPlace(const std::vector<Picture> &pictures, size_t from, size_t to, const Place &place);

// A cue's moment: the first picture at or after its frame among the new
// place's, from the new place's first picture on (a picture of the old place
// painted before it, or one before the frame asked for, names no cue).
struct CueMoment
{
    qint64 at = -1;     // when its picture was painted; -1 when not measured
    int frame = kUnnumbered; // the picture that came first at or after it
    QString miss;       // why not measured
};
// `lastFrame`: the last frame the run reached.
CueMoment cueMoment(const std::vector<Picture> &pictures, size_t from, size_t to, const Place &place,
                    int cueFrame, int lastFrame);

// When the picture moves on from the point: the first picture of the new
// place past `pointFrame` from which the pictures go on (three frames
// further within `paceUs` each), so that one picture that then stands does
// not count. -1 when it did not.
long movesOn(const std::vector<Picture> &pictures, size_t from, size_t to, int pointFrame, int reach, qint64 paceUs);

// One quarter second's edge heard against the picture on screen then.
struct EdgeLead
{
    qint64 at = 0;   // µs, when heard
    double lead = 0; // ms, the sound's track time less the picture's
};
std::vector<EdgeLead> edgeLeads(const std::vector<SoundWindow> &windows, const std::vector<Picture> &pictures,
                                double fps, qint64 fromUs, qint64 toUs);

// How the sound came back after `eventUs` (a start, or the sound server
// answering again): from when it was in step with the picture (within
// `stepMs` at its first edge and at every edge for a second after) and
// how much tone was heard out of step since `heardFromUs`.
struct BackInStep
{
    qint64 inStepUs = -1; // the start of the unbroken stretch of tone holding that edge, eventUs at the earliest
    int heardMs = 0;      // tone heard from heardFromUs on
    int outOfStepMs = 0;  // of it, before inStepUs
};
BackInStep backInStep(const std::vector<SoundWindow> &windows, const std::vector<EdgeLead> &leads,
                      qint64 heardFromUs, qint64 eventUs, qint64 toUs, double stepMs = 40);

// The sound against the picture on screen at each quarter second's edge
// heard in [fromUs, toUs]: the track time of the sound less the picture's
// (its frame's start and the time since it was painted, on the sound's
// clock); below 0 the sound is late. Sorted.
std::vector<double> soundAgainstPicture(const std::vector<SoundWindow> &windows, const std::vector<Picture> &pictures,
                                        double fps, qint64 fromUs, qint64 toUs);

} // namespace RunPictures

#endif // RUNPICTURES_H
