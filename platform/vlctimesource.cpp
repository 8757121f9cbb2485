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

qint64 VlcTimeSource::estimate(qint64 now) const
{
    const qint64 from = m_locked ? m_lockMs : m_anchorMs;
    const qint64 since = m_locked ? m_lockClock : m_anchorClock;
    qint64 ms = from + qint64(std::floor(double(qMax<qint64>(0, now - since)) * m_rate));
    // Pictures shown since the report show the clock ran until then: also
    // where libVLC's reports stand (it has read the whole file).
    if (!m_locked)
        ms = qMin<qint64>(ms, from + kMaxAheadMs + qMax<qint64>(0, m_lastPictureAt - since));
    if (m_length > 0)
        ms = qMin<qint64>(ms, qMax<qint64>(m_length, from));
    return ms;
}

int VlcTimeSource::handOn(qint64 ms)
{
    const int value = int(qMax<qint64>(0, ms));
    if (value == m_last)
        return -1;
    m_last = value;
    return value;
}

int VlcTimeSource::handOnForward(qint64 ms)
{
    if (ms <= m_last)
        return -1;
    return handOn(ms);
}

int VlcTimeSource::reported(int ms, qint64 at)
{
    if (ms < 0)
        return -1;
    const qint64 now = at >= 0 ? at : m_clock();
    if (m_awaitingSeek) {
        // libVLC is asked for the seek's own time: its reports from there
        // on are near it, before the lead is taken off.
        const bool near = ms >= m_seekMs - kSeekToleranceMs
                          && ms <= m_seekMs + (now - m_seekClock) + kSeekToleranceMs;
        if (!near && now - m_seekClock < kSeekWaitMs)
            return -1;
        m_awaitingSeek = false;
    }
    const qint64 shown = qint64(ms) - m_lead;
    if (!m_playing)
        return handOn(shown);
    // libVLC's time standing still, or falling behind, while its pictures
    // flow: it has read the whole file (the end of a stream container,
    // whose reports run ahead by the lead; its last one is the file's last
    // clock reference), and its pictures are the time's only guide.
    const bool flowing = m_anchored && m_lastPictureAt >= 0 && now - m_lastPictureAt <= kFlowingMs;
    const bool standing = flowing && shown <= m_reportMs && now - m_reportClock > kFlowingMs;
    const bool behind = flowing && m_reportMs >= 0
                        && double(shown - m_reportMs) < double(now - m_reportClock) * m_rate - kBehindMs;
    // The same standing time said again after a pause, behind the
    // pictures shown: it places nothing either.
    const bool saidAgain = shown == m_standingMs && shown < m_last;
    if (standing || behind || saidAgain) {
        if (standing || behind)
            m_standingMs = shown;
        return -1;
    }
    if (shown != m_reportMs) {
        m_reportMs = shown;
        m_reportClock = now;
    }
    m_anchorMs = shown;
    m_anchorClock = now;
    m_anchored = true;
    // Locked, the pictures lead; a run waits for its first picture.
    if (m_locked || waitsForPicture(now))
        return -1;
    // Behind what was handed on (also a run's first report against where
    // its start only guessed): hold until the estimate passes it again.
    return handOnForward(shown);
}

bool VlcTimeSource::waitsForPicture(qint64 now)
{
    if (!m_awaitPicture || !m_pictures)
        return false;
    if (now - m_awaitSince < m_awaitMs)
        return true;
    // libVLC's reports wander far ahead of its pictures (MPEG-PS): the time
    // waits for the run's picture (kept off the screen until the point's,
    // or still to come after a start made out of sight), a while at most
    // since the last came.
    if (m_reportsWander && !m_locked && now - m_awaitSince < kSeekWaitMs)
        return true;
    // No new picture, but libVLC's clock runs past the run's start: the
    // picture stands still (a still picture, a black stretch), and the time
    // goes on with the sound.
    if ((!m_anchored && !m_locked) || estimate(now) <= m_runFrom)
        return true;
    m_awaitPicture = false;
    return false;
}

void VlcTimeSource::pictureWithheld(qint64 at)
{
    // Pictures come, only not on screen yet: the run waits for the one
    // that places them.
    if (m_playing && m_awaitPicture) {
        m_awaitSince = qMax(m_awaitSince, at);
        m_withheldRun = true;
    }
}

int VlcTimeSource::pictureTime(qint64 at) const
{
    if (!m_locked && !m_anchored)
        return -1;
    return int(qMax<qint64>(0, estimate(at)));
}

int VlcTimeSource::pictureShown(qint64 at)
{
    m_pictures = true;
    m_lastPictureAt = qMax(m_lastPictureAt, at);
    if (!m_playing)
        return -1;
    if (m_awaitPicture) {
        // The first picture of the run: where it stands is exact, also
        // behind what was handed on before.
        m_awaitPicture = false;
        if (m_resumedRun) {
            // In stream containers libVLC plays on a moment after it was
            // asked, and its reports wander: the pictures lead from this
            // one on, as they did before the pause.
            m_resumedRun = false;
            m_locked = true;
            m_lockMs = m_runFrom;
            m_lockClock = at;
            return handOnForward(m_runFrom);
        }
        if (m_locked || m_anchored) {
            // Behind the run's start (libVLC's clock standing at the end of
            // a stream container, its reports late), the time runs on from
            // the first picture.
            // Where the reports wander (MPEG-PS), the picture kept off
            // until the point's is the point's, wherever they put it.
            const bool atTheStart = m_withheldRun && m_reportsWander && !m_locked;
            if (atTheStart || (estimate(at) < m_runFrom && (m_firstPictureOnTime || m_withheldRun))) {
                if (m_locked) {
                    m_lockMs = m_runFrom;
                    m_lockClock = at;
                } else {
                    m_anchorMs = m_runFrom;
                    m_anchorClock = at;
                }
            }
            return handOn(qMax<qint64>(estimate(at), m_runFrom));
        }
        if (m_firstPictureOnTime) {
            m_anchorMs = m_runFrom;
            m_anchorClock = at;
            m_anchored = true;
        }
        return handOn(m_runFrom);
    }
    if (!m_locked && !m_anchored)
        return -1;
    return handOnForward(estimate(at));
}

int VlcTimeSource::shownAgain(qint64 at)
{
    if (!m_playing || !m_awaitPicture || m_pausedAt < 0)
        return pictureShown(at);
    // The paused picture is on screen, and the time runs on from its own
    // place; the first new picture still stands for the frame after it. A
    // still picture (no new picture comes) goes on with the sound at once.
    const qint64 from = qMax<qint64>(m_pausedAt, m_last);
    if (m_resumedRun) {
        m_resumedRun = false;
        m_locked = true;
        m_lockMs = from;
        m_lockClock = at;
    } else {
        m_anchored = true;
        m_anchorMs = from;
        m_anchorClock = at;
    }
    m_awaitSince = at;
    m_awaitMs = kFirstPictureWaitMs;
    return -1;
}

int VlcTimeSource::tick(qint64 at)
{
    const qint64 now = at >= 0 ? at : m_clock();
    if (!interpolating() || waitsForPicture(now))
        return -1;
    return handOnForward(estimate(now));
}

void VlcTimeSource::started(int fromMs)
{
    m_reportMs = -1;
    m_standingMs = -1;
    m_lastPictureAt = -1;
    m_playing = true;
    m_anchored = false;
    m_locked = false;
    m_pausedAt = -1;
    m_awaitPicture = true;
    m_awaitSince = m_clock();
    m_withheldRun = false;
    m_runFrom = qMax(0, fromMs);
    m_seekedWhilePaused = false;
    m_resumedRun = false;
    m_awaitMs = kFirstPictureWaitMs;
}

void VlcTimeSource::firstPictureAt(int ms)
{
    if (m_awaitPicture)
        m_runFrom = qMax(m_runFrom, ms);
}

void VlcTimeSource::resumed(int nextMs)
{
    m_resumedRun = false;
    m_awaitMs = kFirstPictureWaitMs;
    if (m_seekedWhilePaused || m_last < 0) {
        const bool awaitingSeek = m_awaitingSeek;
        started(qMax(0, m_last));
        m_awaitingSeek = awaitingSeek;
        return;
    }
    m_playing = true;
    m_awaitPicture = true;
    m_withheldRun = false;
    m_awaitSince = m_clock();
    // libVLC's clock goes on from about where it paused, from now: its
    // reports, and a picture found again, tell where exactly (in stream
    // containers it may have moved on a few frames).
    m_locked = false;
    m_anchored = true;
    // Where libVLC's clock stood, never behind the picture it left on
    // screen (its reports wander in MPEG-PS).
    m_anchorMs = qMax<qint64>(m_pausedAt, m_last);
    // The paused picture's time: the run's first picture is not put before
    // it; the frame after it, when known.
    m_runFrom = qMax(qMax(0, m_last), nextMs);
    m_anchorClock = m_clock();
    if (m_reportsWander) {
        m_resumedRun = true;
        m_awaitMs = kResumePictureWaitMs;
    }
}

int VlcTimeSource::paused(int ms, qint64 at)
{
    // Called when the pause is asked (-1) and again when libVLC has paused:
    // a seek made in between belongs to the pause.
    if (m_playing) {
        m_pausedAt = m_locked || m_anchored ? estimate(m_clock()) : -1;
        m_awaitingSeek = false;
        m_seekedWhilePaused = false;
    }
    m_playing = false;
    if (at >= 0 && m_pausedAt >= 0)
        m_pausedAt = estimate(at);
    return ms < 0 ? -1 : handOn(ms);
}

void VlcTimeSource::runningFrom(qint64 at)
{
    if (!m_playing || !m_awaitPicture)
        return;
    // The first picture is waited for from when libVLC plays.
    m_awaitSince = qMax(m_awaitSince, at);
    // A run going on after a pause, before its first picture.
    if (m_pausedAt >= 0)
        m_anchorClock = at;
}

int VlcTimeSource::seeked(int ms)
{
    m_reportMs = -1;
    m_standingMs = -1;
    m_lastPictureAt = -1;
    ms = qMax(0, ms);
    m_anchored = false;
    m_locked = false;
    m_pausedAt = -1;
    m_awaitingSeek = true;
    m_seekMs = ms;
    m_seekClock = m_clock();
    if (m_playing) {
        m_awaitPicture = true;
        m_withheldRun = false;
        m_awaitSince = m_seekClock;
        m_runFrom = ms;
    } else {
        m_seekedWhilePaused = true;
    }
    return handOn(ms);
}

void VlcTimeSource::stopped()
{
    m_reportMs = -1;
    m_standingMs = -1;
    m_lastPictureAt = -1;
    m_playing = false;
    m_anchored = false;
    m_locked = false;
    m_pausedAt = -1;
    m_awaitPicture = false;
    m_seekedWhilePaused = false;
    m_awaitingSeek = false;
    m_last = -1;
}

void VlcTimeSource::setRate(double rate)
{
    if (rate <= 0.0 || rate == m_rate)
        return;
    const qint64 now = m_clock();
    if (m_locked) {
        m_lockMs = estimate(now);
        m_lockClock = now;
    } else if (m_anchored) {
        m_anchorMs = estimate(now);
        m_anchorClock = now;
    }
    m_rate = rate;
}

void VlcTimeSource::setLength(int ms)
{
    m_length = qMax(0, ms);
}

void VlcTimeSource::unlock(bool atPicture)
{
    m_locked = false;
    if (atPicture && m_playing) {
        m_awaitPicture = true;
        m_awaitSince = m_clock();
    }
}

int VlcTimeSource::locked(int ms, qint64 at)
{
    if (!m_playing)
        return -1;
    m_locked = true;
    m_lockMs = ms;
    m_lockClock = at;
    m_awaitPicture = false;
    // Behind what was handed on (libVLC's reports ran ahead): held until the
    // pictures pass it, never back.
    return handOnForward(estimate(m_clock()));
}
