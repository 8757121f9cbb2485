#ifndef POINTLOOK_H
#define POINTLOOK_H

#include <atomic>
#include <mutex>

#include "platform/picturethumb.h"

// Where libVLC's pictures, kept off the screen at a start, stand against the
// start's point: the point's frame is the one like ours (our exact frame at
// the point) that is closer to it than the picture after it, and libVLC is
// past the point once a picture differs more again. Pictures that all look
// alike (a still stretch) or are too flat to compare tell nothing. libVLC's
// picture thread hands on the pictures; the GUI thread begins, ends and
// reads.
class PointLook
{
public:
    // Looks for the point's picture; an invalid thumb looks for nothing.
    void begin(PictureThumb point);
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

    // How much farther than the point's frame a picture must be to be past
    // it.
    static constexpr double kFartherThanThePoint = 0.02;

private:
    mutable std::mutex m_mutex;
    PictureThumb m_point;
    double m_last = -1;
    std::atomic<bool> m_looking{false};
    std::atomic<bool> m_passed{false};
};

#endif // POINTLOOK_H
