#include "platform/keyframetrail.h"

#include <iterator>

void KeyFrameTrail::restart()
{
    m_fed.clear();
    m_out.clear();
}

void KeyFrameTrail::landed(int64_t place)
{
    m_lastPlace = place;
}

void KeyFrameTrail::read(int64_t pos, bool ownPlace)
{
    m_readPlace = ownPlace && pos >= 0 ? pos : m_lastPlace;
    // Whatever frame it is in ends before the next one starts.
    if (pos >= 0)
        m_lastPlace = pos;
}

int64_t KeyFrameTrail::fed(bool key)
{
    ++m_fedCount;
    if (key)
        m_fed[m_fedCount] = m_readPlace;
    return m_fedCount;
}

void KeyFrameTrail::out(int64_t number, int64_t pts)
{
    const auto fed = m_fed.find(number);
    if (fed == m_fed.end())
        return;
    m_out[pts] = fed->second;
    // Key frames come out in the order they went in: those fed earlier are
    // out by now, or never come.
    m_fed.erase(m_fed.begin(), std::next(fed));
}

std::optional<KeyFrameTrail::Key> KeyFrameTrail::keyOf(int64_t pts)
{
    auto key = m_out.upper_bound(pts);
    if (key == m_out.begin())
        return std::nullopt;
    --key;
    m_out.erase(m_out.begin(), key);
    return Key{key->first, key->second};
}
