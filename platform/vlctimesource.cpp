#include "platform/vlctimesource.h"

#include <QElapsedTimer>

#include <cmath>
#include <memory>

VlcTimeSource::VlcTimeSource(Clock clock)
    : m_clock(std::move(clock))
{
    if (!m_clock) {
        auto steady = std::make_shared<QElapsedTimer>();
        steady->start();
        m_clock = [steady] { return steady->elapsed(); };
    }
}

int VlcTimeSource::estimate(qint64 now) const
{
    const qint64 elapsed = qMax<qint64>(0, now - m_anchorClock);
    qint64 ms = m_anchorMs + qint64(std::floor(double(elapsed) * m_rate));
    ms = qMin<qint64>(ms, qint64(m_anchorMs) + kMaxAheadMs);
    if (m_length > 0)
        ms = qMin<qint64>(ms, qMax(m_length, m_anchorMs));
    return int(ms);
}

int VlcTimeSource::handOn(int ms)
{
    if (ms == m_last)
        return -1;
    m_last = ms;
    return ms;
}

int VlcTimeSource::reported(int ms, qint64 at)
{
    if (ms < 0)
        return -1;
    const qint64 now = at >= 0 ? at : m_clock();
    if (m_awaitingSeek) {
        const bool near = ms >= m_seekMs - kSeekToleranceMs
                          && ms <= m_seekMs + (now - m_seekClock) + kSeekToleranceMs;
        if (!near && now - m_seekClock < kSeekWaitMs)
            return -1;
        m_awaitingSeek = false;
    }
    if (!m_playing)
        return handOn(ms);
    m_anchorMs = ms;
    m_anchorClock = now;
    m_anchored = true;
    // Behind what was handed on: hold until the estimate passes it again.
    if (ms < m_last)
        return -1;
    return handOn(ms);
}

int VlcTimeSource::tick(qint64 at)
{
    if (!interpolating())
        return -1;
    const int ms = estimate(at >= 0 ? at : m_clock());
    if (ms <= m_last)
        return -1;
    return handOn(ms);
}

void VlcTimeSource::started()
{
    m_playing = true;
    m_anchored = false;
}

int VlcTimeSource::paused(int ms)
{
    m_playing = false;
    m_anchored = false;
    m_awaitingSeek = false;
    return ms < 0 ? -1 : handOn(ms);
}

int VlcTimeSource::seeked(int ms)
{
    ms = qMax(0, ms);
    m_anchored = false;
    m_awaitingSeek = true;
    m_seekMs = ms;
    m_seekClock = m_clock();
    return handOn(ms);
}

void VlcTimeSource::stopped()
{
    m_playing = false;
    m_anchored = false;
    m_awaitingSeek = false;
    m_last = -1;
}

void VlcTimeSource::setRate(double rate)
{
    if (rate <= 0.0 || rate == m_rate)
        return;
    if (m_anchored) {
        const qint64 now = m_clock();
        m_anchorMs = estimate(now);
        m_anchorClock = now;
    }
    m_rate = rate;
}

void VlcTimeSource::setLength(int ms)
{
    m_length = qMax(0, ms);
}
