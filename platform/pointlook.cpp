#include "platform/pointlook.h"

void PointLook::begin(PictureThumb point)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_looking = point.isValid();
    m_point = std::move(point);
    m_last = -1;
    m_passed = false;
}

void PointLook::end()
{
    m_looking = false;
}

bool PointLook::picture(const PictureThumb &picture)
{
    double d = -1;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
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
