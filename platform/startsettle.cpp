#include "platform/startsettle.h"

void StartSettle::begin(bool takeFirst, int nextMs)
{
    m_takeFirst = takeFirst;
    m_releaseWithNext = false;
    m_nextMs = nextMs;
}

void StartSettle::stop()
{
    m_takeFirst = false;
    m_releaseWithNext = false;
}

StartSettle::Answer StartSettle::pictureKept(bool passed)
{
    Answer answer;
    // Past our picture at the point, or the picture after the point's own:
    // there.
    if (passed || m_releaseWithNext) {
        m_releaseWithNext = false;
        m_takeFirst = false;
        answer.what = Answer::Do::Release;
        answer.pastThePoint = true;
        return answer;
    }
    // libVLC's burst: once it has settled, the picture it ends on is there.
    if (m_takeFirst) {
        answer.what = Answer::Do::Wait;
        answer.timerMs = kSettleMs;
    }
    return answer;
}

StartSettle::Answer StartSettle::timerRanOut(bool atThePoint, bool compared)
{
    Answer answer;
    // No picture after the point's own came: the pictures do not change (a
    // still picture).
    if (m_releaseWithNext) {
        m_releaseWithNext = false;
        answer.what = Answer::Do::Release;
        return answer;
    }
    if (!m_takeFirst)
        return answer;
    m_takeFirst = false;
    // The point's own frame: the picture after it moves first.
    if (atThePoint) {
        m_releaseWithNext = true;
        answer.what = Answer::Do::Wait;
        answer.timerMs = kStillMs;
        return answer;
    }
    // Unlike the point's own frame: the next one (a flat picture tells
    // nothing).
    answer.what = Answer::Do::Release;
    answer.pastThePoint = compared;
    return answer;
}

int StartSettle::takeNextMs()
{
    const int next = m_nextMs;
    m_nextMs = -1;
    return next;
}
