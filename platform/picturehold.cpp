/*
 * Keeps the state of one hold on libVLC's pictures: untilFound or untilTime arms it, found and
 * withheld move it from searching to waiting on a time and then release it, and stop clears it.
 * m_since and m_lastDue time the waits from the first withheld picture, and restartClock makes the
 * next picture start them over.
 */
#include "platform/picturehold.h"

void PictureHold::untilFound(bool fromTheSecond, int untilMs, int earlierMs)
{
    m_active = true;
    m_searching = true;
    m_fromTheSecond = fromTheSecond;
    m_untilMs = untilMs;
    m_earlierMs = qMax(0, earlierMs);
    m_since = -1;
    m_lastDue = -1;
}

bool PictureHold::found(int placedMs)
{
    if (!m_active)
        return true;
    // Not searching, no time to wait for, or already placed at or past it: the hold ends here.
    if (!m_searching || m_untilMs < 0 || placedMs >= m_untilMs) {
        stop();
        return true;
    }
    // Placed, but before the time asked: the pictures up to it stay off.
    m_searching = false;
    m_since = -1;
    return false;
}

bool PictureHold::beforeTheSeek(int frameMs) const
{
    return m_active && m_searching && m_untilMs >= 0 && frameMs > m_untilMs + kPastTheStartMs;
}

void PictureHold::untilTime(int ms, int earlierMs)
{
    m_active = true;
    m_searching = false;
    m_fromTheSecond = false;
    m_untilMs = ms;
    m_earlierMs = qMax(0, earlierMs);
    m_since = -1;
    m_lastDue = -1;
}

void PictureHold::stop()
{
    m_active = false;
    m_searching = false;
    m_fromTheSecond = false;
    m_untilMs = -1;
    m_earlierMs = 0;
}

void PictureHold::restartClock()
{
    m_since = -1;
    m_lastDue = -1;
}

bool PictureHold::shown()
{
    if (!m_active || !m_fromTheSecond)
        return false;
    m_fromTheSecond = false;
    return true;
}

PictureHold::Step PictureHold::withheld(qint64 now, qint64 due, int placedMs)
{
    if (!m_active)
        return Step::Release;
    if (!m_searching) {
        if (m_since < 0)
            m_since = now;
        if (placedMs >= m_untilMs || now - m_since > kStartWithinMs + m_earlierMs) {
            stop();
            return Step::Release;
        }
        return Step::Wait;
    }
    // Due times more than kStallMs apart, such as 1000 then 1500, restart the search's clock, so
    // libVLC's own stall is not counted.
    const bool stalled = m_lastDue >= 0 && due - m_lastDue > kStallMs;
    m_lastDue = due;
    if (m_since < 0 || stalled)
        m_since = now;
    if (now - m_since > kFoundWithinMs) {
        stop();
        return Step::Release;
    }
    return Step::Look;
}
