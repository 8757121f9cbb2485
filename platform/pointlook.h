#ifndef POINTLOOK_H
#define POINTLOOK_H

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/picturethumb.h"

// Where libVLC's pictures, kept off the screen at a start, stand against the
// start's point: the point's frame is the one like ours (our exact frame at
// the point) that is closer to it than the picture after it, and libVLC is
// past the point once a picture differs more again. Pictures that all look
// alike (a still stretch) or are too flat to compare tell nothing. libVLC's
// picture thread hands on the pictures; the GUI thread begins, ends and
// reads.
//
// The frames just before the point's, when known, tell the pictures on the
// way to it apart: which one libVLC shows and when, so that the moment of
// the point itself is known a frame or more ahead.
class PointLook
{
public:
    // A frame the pictures are told by: when it starts, and its thumb.
    struct Frame
    {
        int fromMs = -1;
        PictureThumb thumb;
    };
    // Looks for the point's picture; an invalid thumb looks for nothing.
    // `before`: the frames just before the point's, the latest last, and
    // `pointFromMs` when the point's own frame starts.
    void begin(PictureThumb point, std::vector<Frame> before = {}, int pointFromMs = -1);
    void end();
    bool looking() const { return m_looking; }
    // A picture kept off the screen: true when it is the first past the
    // point (the looking ends there).
    bool picture(const PictureThumb &picture);
    // The same, from the picture's distance to the point's (-1: the two
    // cannot be compared).
    bool distance(double distance);
    // The last picture could be compared with the point's.
    bool lastCompared() const;
    // The last picture is the point's own frame.
    bool atThePoint() const;
    // The point was passed since the last call.
    bool takePassed() { return m_passed.exchange(false); }

    // A picture libVLC showed at `dateUs` (libVLC's clock), on its way to
    // the point: which of the known frames it is, if one clearly.
    void approaching(const PictureThumb &picture, int64_t dateUs);
    // The latest picture told apart: the start of its frame and when it was
    // shown, and how many pictures came after it; fromMs -1 when none was.
    struct Seen
    {
        int fromMs = -1;
        int64_t dateUs = -1;
        int after = 0;
    };
    Seen seen() const;
    // The picture shown at `dateUs` is known by other means to be the frame
    // starting at `fromMs` (the key frame libVLC went to): it counts as told
    // apart unless one was already.
    void place(int fromMs, int64_t dateUs);
    // Whether the frames before the point differ from their neighbours
    // enough to tell libVLC's pictures by (not grain, not a still).
    bool tellsTheWayApart() const;
    // Whether each frame of `way`, in order, differs enough from the one
    // before it to tell pictures by.
    static bool apart(const std::vector<Frame> &way);
    // Whether the point's frame (and those before it) are known to tell
    // pictures by.
    bool knowsTheWay() const;
    // Which of the frames the distances (one per frame, -1 where a picture
    // cannot be compared) clearly name: one close to the picture and
    // clearly closer than every other; -1 when none.
    static int clearlyOne(const std::vector<double> &distances);

    // How much farther than the point's frame a picture must be to be past
    // it.
    static constexpr double kFartherThanThePoint = 0.02;

private:
    mutable std::mutex m_mutex;
    PictureThumb m_point;
    // The frames before the point's and the point's own, in order.
    std::vector<Frame> m_way;
    Seen m_seen;
    double m_last = -1;
    std::atomic<bool> m_looking{false};
    std::atomic<bool> m_passed{false};
};

#endif // POINTLOOK_H
