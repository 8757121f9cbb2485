#include "platform/picturesearch.h"

#include "platform/picturethumb.h"

void PictureSearch::setMedia(bool streamClock, bool exactLead)
{
    m_streamClock = streamClock;
    m_exactLead = exactLead;
}

void PictureSearch::newRun(bool fresh)
{
    m_farOffset = kNoOffset;
    ++m_run;
    m_fresh = fresh;
    m_pictures = 0;
    m_looking = false;
    m_failures = 0;
    m_nextAt = 0;
    m_found = false;
}

void PictureSearch::lost()
{
    m_failures = 0;
    m_nextAt = 0;
    m_found = false;
}

bool PictureSearch::wantsLook(qint64 now) const
{
    // A fresh start's first picture is shown before libVLC's clock reaches
    // it: its due time says nothing.
    return m_streamClock && !m_exactLead && !m_looking && m_pictures >= (m_fresh ? 2 : 1) && now >= m_nextAt;
}

PictureSearch::Window PictureSearch::look(qint64 now, int aroundMs, bool locked)
{
    m_looking = true;
    m_askedAt = now;
    m_verifies = locked;
    m_around = aroundMs;
    const int window = locked ? kVerifyWindowMs : kWindowMs;
    return {aroundMs - window, aroundMs + window};
}

qint64 PictureSearch::nextLook(qint64 now, int atLeastMs, qint64 cost) const
{
    return now + qMax<qint64>(atLeastMs, qMax<qint64>(0, cost) * kCostFactor);
}

void PictureSearch::notFound(qint64 now, bool locked, qint64 cost)
{
    m_looking = false;
    ++m_failures;
    if (locked) {
        m_nextAt = nextLook(now, kVerifyEveryMs, cost);
    } else if (m_failures >= kTries) {
        // Content that never matches (noise, another film's frames) is
        // looked at less and less often.
        const int doublings = qMin(m_failures - kTries, 3);
        m_nextAt = nextLook(now, qMin(kAgainMs << doublings, kAgainMostMs), cost);
    } else {
        m_nextAt = 0;
    }
}

void PictureSearch::flat(qint64 now, bool locked)
{
    // Nothing was decoded, and a flat picture (a fade, a dark opening) says
    // nothing of the pictures after it: the next one is looked at, a lock
    // checked as often as ever once a look has found it; a lock placed
    // without one (a start's guess, one frame off when libVLC dropped a
    // picture) is checked as soon as a picture shows something.
    m_looking = false;
    m_nextAt = locked && m_found ? now + kVerifyEveryMs : 0;
}

PictureSearch::Verdict PictureSearch::answered(qint64 now, int ms, bool locked)
{
    const qint64 cost = now - m_askedAt;
    // A look made while the lock was lost, or made since, answers nothing.
    if (m_verifies != locked) {
        notFound(now, locked, cost);
        return Verdict::Stay;
    }
    if (ms < 0) {
        notFound(now, locked, cost);
        // A lock checked where no frame near it is the picture is wrong; a
        // still stretch cannot tell.
        return locked && ms == ThumbMatch::kNothingClose ? Verdict::Lost : Verdict::Stay;
    }
    // A lock checked is taken wherever the frame is found in the window.
    // Far from the estimate, a frame is taken when the look before found
    // one as far (the estimate itself is off: a lead read wrong over a
    // dark opening), not a picture libVLC still had from before a seek.
    if (!m_verifies && qAbs(ms - m_around) > kTrustMs) {
        const int offset = ms - m_around;
        const bool again = m_farOffset != kNoOffset && qAbs(offset - m_farOffset) <= kSameOffsetMs;
        m_farOffset = offset;
        if (!again) {
            notFound(now, locked, cost);
            return Verdict::Stay;
        }
    }
    m_farOffset = kNoOffset;
    m_looking = false;
    m_failures = 0;
    m_found = true;
    m_nextAt = nextLook(now, kVerifyEveryMs, cost);
    return Verdict::Lock;
}
