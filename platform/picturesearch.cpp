#include "platform/picturesearch.h"

void PictureSearch::setMedia(bool streamClock, bool exactLead)
{
    m_streamClock = streamClock;
    m_exactLead = exactLead;
}

void PictureSearch::newRun(bool fresh)
{
    ++m_run;
    m_fresh = fresh;
    m_pictures = 0;
    m_looking = false;
    m_failures = 0;
    m_nextAt = 0;
}

void PictureSearch::lost()
{
    m_failures = 0;
    m_nextAt = 0;
}

bool PictureSearch::wantsLook(qint64 now) const
{
    // A fresh start's first picture is shown before libVLC's clock reaches
    // it: its due time says nothing.
    return m_streamClock && !m_looking && m_pictures >= (m_fresh ? 2 : 1) && now >= m_nextAt;
}

PictureSearch::Window PictureSearch::look(qint64 now, int aroundMs, bool locked)
{
    m_looking = true;
    m_askedAt = now;
    m_verifies = locked;
    m_around = aroundMs;
    const int window = locked ? kVerifyWindowMs : m_exactLead ? kWindowExactMs : kWindowMs;
    return {aroundMs - window, aroundMs + window};
}

qint64 PictureSearch::nextLook(qint64 now, int atLeastMs) const
{
    return now + qMax<qint64>(atLeastMs, (now - m_askedAt) * kCostFactor);
}

void PictureSearch::failed(qint64 now, bool locked)
{
    m_looking = false;
    ++m_failures;
    if (locked)
        m_nextAt = nextLook(now, kVerifyEveryMs);
    else if (m_failures >= kTries)
        m_nextAt = nextLook(now, kAgainMs);
    else
        m_nextAt = 0;
}

bool PictureSearch::answered(qint64 now, int ms, bool locked)
{
    const int trust = m_exactLead ? kTrustExactMs : kTrustMs;
    // A lock checked is taken wherever the frame is found in the window;
    // a look made while the lock was lost, or made since, answers nothing.
    if (ms < 0 || m_verifies != locked || (!m_verifies && qAbs(ms - m_around) > trust)) {
        failed(now, locked);
        return false;
    }
    m_looking = false;
    m_failures = 0;
    m_nextAt = nextLook(now, kVerifyEveryMs);
    return true;
}
