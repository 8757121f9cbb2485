/*
 * Tracks libVLC's pictures against a start's point under one mutex. begin stores the point's thumb
 * and, optionally, the frames before it. picture and distance keep the last distance to the point
 * and report the pass once a picture that was within kSameFrame is followed by a farther one.
 * approaching uses clearlyOne to match pictures against the stored frames and records the result
 * in Seen; place seeds Seen. m_looking and m_passed are atomics, so looking and takePassed read
 * them without the lock.
 */
#include "platform/pointlook.h"

void PointLook::begin(PictureThumb point, std::vector<Frame> before, int pointFromMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_looking = point.isValid();
    m_way.clear();
    // The frames are kept only with a valid point and a known start, with the point's own frame
    // appended last.
    if (m_looking && pointFromMs >= 0) {
        m_way = std::move(before);
        m_way.push_back({pointFromMs, point});
    }
    m_point = std::move(point);
    m_last = -1;
    m_passed = false;
    m_seen = Seen();
}

void PointLook::end()
{
    // No lock is taken: m_looking is atomic.
    m_looking = false;
}

bool PointLook::picture(const PictureThumb &picture)
{
    double d = -1;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // m_point is read under the lock because begin can replace it; the lock is released before
        // distance takes it again, since std::mutex is not recursive.
        d = picture.distance(m_point);
    }
    return distance(d);
}

bool PointLook::distance(double distance)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_looking)
        return false;
    const double previous = m_last;
    m_last = distance;
    // With previous 0.03 (at the point), 0.06 exceeds 0.05 and counts as passed; 0.04 does not.
    if (distance < 0 || previous < 0 || previous > ThumbMatch::kSameFrame
        || distance <= previous + kFartherThanThePoint)
        return false;
    m_looking = false;
    m_passed = true;
    return true;
}

bool PointLook::lastCompared() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_last >= 0;
}

bool PointLook::atThePoint() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_last >= 0 && m_last <= ThumbMatch::kSameFrame;
}

void PointLook::approaching(const PictureThumb &picture, int64_t dateUs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // With no frames to match against, each picture after one already placed is only counted.
    if (m_way.empty()) {
        if (m_seen.fromMs >= 0)
            ++m_seen.after;
        return;
    }
    std::vector<double> distances;
    distances.reserve(m_way.size());
    for (const Frame &frame : m_way)
        distances.push_back(picture.distance(frame.thumb));
    const int one = clearlyOne(distances);
    if (one >= 0)
        m_seen = {m_way[size_t(one)].fromMs, dateUs, 0};
    else if (m_seen.fromMs >= 0)
        ++m_seen.after;
}

PointLook::Seen PointLook::seen() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_seen;
}

bool PointLook::knowsTheWay() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_way.empty();
}

int PointLook::clearlyOne(const std::vector<double> &distances)
{
    int best = -1;
    for (int i = 0; i < int(distances.size()); ++i) {
        if (distances[size_t(i)] >= 0 && (best < 0 || distances[size_t(i)] < distances[size_t(best)]))
            best = i;
    }
    if (best < 0 || distances[size_t(best)] > ThumbMatch::kSameFrame)
        return -1;
    // Neighbouring frames of a slow picture are nearly alike: only a match
    // that stands out names its frame.
    const double closest = distances[size_t(best)];
    for (int i = 0; i < int(distances.size()); ++i) {
        // With closest 0.03, any other frame under 0.08 makes the match ambiguous.
        if (i != best && distances[size_t(i)] >= 0 && distances[size_t(i)] < 2 * closest + kFartherThanThePoint)
            return -1;
    }
    return best;
}

void PointLook::place(int fromMs, int64_t dateUs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A picture that was already placed is not replaced.
    if (m_seen.fromMs < 0)
        m_seen = {fromMs, dateUs, 0};
}

bool PointLook::tellsTheWayApart() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return apart(m_way);
}

bool PointLook::apart(const std::vector<Frame> &way)
{
    if (way.size() < 2)
        return false;
    for (size_t i = 1; i < way.size(); ++i) {
        const double distance = way[i].thumb.distance(way[i - 1].thumb);
        // A flat frame (distance -1), or neighbours within kSameFrame of each other, cannot tell
        // pictures apart.
        if (distance < 0 || distance <= ThumbMatch::kSameFrame)
            return false;
    }
    return true;
}
