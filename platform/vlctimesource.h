#ifndef VLCTIMESOURCE_H
#define VLCTIMESOURCE_H

#include <QtGlobal>

#include <functional>

// The play-head time handed on to the program: the time of the picture on
// screen. libVLC reports its time only a few times a second, and in stream
// containers its time follows the stream's clock reference, which runs
// ahead of the pictures by the file's lead (see MediaClock): reports are
// taken less the lead. While playing, the time between reports is the last
// report plus the monotonic time since, at the playback rate.
//
// Where libVLC's reports wander (MPEG-PS, whose time follows its reading
// ahead), a picture identified as a known frame locks the time to the
// pictures: from then on it is that frame's time plus the time since it was
// due, and the reports are no longer followed.
//
// A run (a start, a seek while playing, playing again after a pause) hands
// on nothing new until its first picture is shown, so the play head moves
// with the picture; but only for a short while: over a still picture no new
// picture comes, and the time goes on with the sound. What is handed on never runs backwards within a run: a
// report behind the handed-on time moves the estimate back but hands on
// nothing until it passes that time again; so does a lock. A run's start, a
// seek, a pause and the end are exact and may go back.
//
// Every call answers the time to hand on, or -1 when there is nothing new.
class VlcTimeSource
{
public:
    // Monotonic milliseconds; a steady clock when none is given.
    using Clock = std::function<qint64()>;

    explicit VlcTimeSource(Clock clock = Clock());

    // How far libVLC's time runs ahead of the pictures.
    void setLead(int ms) { m_lead = ms; }
    // The media shows pictures: a run's time waits for its first one.
    void setPictures(bool on) { m_pictures = on; }
    // libVLC shows a run's first picture on time (MP4, Matroska), so it
    // stands for the run's start; in stream containers the first picture of
    // a start is shown at once, before libVLC's clock reaches it.
    void setFirstPictureOnTime(bool on) { m_firstPictureOnTime = on; }
    // libVLC's reports wander (MPEG-PS): after a pause the pictures lead the
    // time again from libVLC's first new one.
    void setReportsWander(bool on) { m_reportsWander = on; }

    // libVLC's own time report (its own time, before the lead is taken
    // off), made at the clock time `at` (now when -1).
    int reported(int ms, qint64 at = -1);
    // A new picture of libVLC's came at `at` but is kept off the screen
    // until it is placed: the run's wait for its first picture goes on.
    void pictureWithheld(qint64 at);
    // A new picture of libVLC's was due on screen at `at`.
    int pictureShown(qint64 at);
    // libVLC showed its paused picture again at `at`, playing on: its clock
    // runs from where it paused (the next frame is still to come).
    int shownAgain(qint64 at);
    // The time of a picture due at `at`, handed on or not; -1 when unknown.
    int pictureTime(qint64 at) const;
    // The estimate at the clock time `at` (now when -1), for media whose
    // pictures do not drive the time (sound only, a still picture).
    int tick(qint64 at = -1);
    // The clock; safe to read from any thread.
    qint64 now() const { return m_clock(); }

    // A run starts at `fromMs` (a start, a restart from the play head).
    void started(int fromMs = 0);
    // The run's first picture, still to be shown, is known to stand for
    // `ms` (the frame after a start's point).
    void firstPictureAt(int ms);
    // Playback goes on after a pause: libVLC's clock runs on from where it
    // stood when it paused, from its first new picture (in stream
    // containers libVLC takes a moment to play on), which stands for
    // `nextMs` when known (the frame after the paused one). A seek made
    // while paused makes it a new run from the time last handed on.
    void resumed(int nextMs = -1);
    // libVLC paused at ms: exact, the estimate stops. -1: holds until then
    // (the pause is asked now). `at`: the moment libVLC's clock stopped,
    // which a run after the pause goes on from (the moment asked if none).
    int paused(int ms, qint64 at = -1);
    // libVLC's clock runs again from `at`: a run going on after a pause
    // counts from there.
    void runningFrom(qint64 at);
    // A seek to ms (libVLC is asked for ms too). Reports made before the
    // seek took effect (far from ms) are dropped until one near ms arrives.
    int seeked(int ms);
    // Stopped, ended, failed or a new media: nothing runs, nothing is held.
    void stopped();
    // The playback rate (1.0 normal); the estimate goes on from where it is.
    void setRate(double rate);
    // The media length; the estimate never passes it (0 for unknown).
    void setLength(int ms);

    // The picture due at `at` is the frame that starts at `ms`.
    int locked(int ms, qint64 at);
    // Locked: libVLC's pictures came `ms` later than their clock said.
    void delayLock(qint64 ms)
    {
        if (m_locked)
            m_lockClock += ms;
    }
    // The pictures stopped coming (libVLC buffers): the reports lead again.
    // `atPicture`: a picture came after a gap, and stands where the reports
    // put it, also behind what was handed on.
    void unlock(bool atPicture = false);
    bool isLocked() const { return m_locked; }

    bool playing() const { return m_playing; }
    bool seekedWhilePaused() const { return m_seekedWhilePaused; }
    bool interpolating() const { return m_playing && (m_anchored || m_locked); }
    int lastHandedOn() const { return m_last; }

    // How far the estimate may run past the last report: libVLC reports at
    // least every half second while the picture moves, so a longer silence
    // is a stall (buffering) that the estimate must not run through.
    static constexpr int kMaxAheadMs = 1000;
    // Pictures this close together come in a flow: the clock runs. A report
    // this far behind the flow is not followed.
    static constexpr int kFlowingMs = 100;
    static constexpr int kBehindMs = 80;
    // How close to the seek target a report must be to count as made after
    // the seek, and how long such a wait lasts at most.
    static constexpr int kSeekToleranceMs = 1000;
    static constexpr int kSeekWaitMs = 3000;
    // A run waits this long at most for its first new picture: over a still
    // picture none comes (libVLC's pictures are all the same), and the time
    // goes on with the sound.
    static constexpr int kFirstPictureWaitMs = 60;
    // After a pause libVLC plays on in stream containers only a moment
    // after it was asked (longer on a busy machine): the run waits for its
    // first picture, new or the same again, this long at most.
    static constexpr int kResumePictureWaitMs = 1000;

private:
    // The estimate at `now`; may be below 0 while libVLC's clock has not
    // reached the first picture.
    qint64 estimate(qint64 now) const;
    int handOn(qint64 ms);
    // The run still waits for its first picture at `now`; a wait that has
    // lasted long enough ends here.
    bool waitsForPicture(qint64 now);
    // Hands on only forward of what was handed on.
    int handOnForward(qint64 ms);

    Clock m_clock;
    int m_lead = 0;
    bool m_pictures = false;
    bool m_firstPictureOnTime = true;
    bool m_reportsWander = false;
    bool m_playing = false;
    double m_rate = 1.0;
    int m_length = 0;
    int m_last = -1;
    // The last report, taken less the lead; or a run's start
    // at its first picture until a report comes.
    bool m_anchored = false;
    qint64 m_anchorMs = 0;
    qint64 m_anchorClock = 0;
    // Locked to the pictures.
    bool m_locked = false;
    qint64 m_lockMs = 0;
    qint64 m_lockClock = 0;
    // The run waits for its first picture, which stands for `m_runFrom`.
    bool m_awaitPicture = false;
    qint64 m_awaitSince = 0;
    int m_awaitMs = kFirstPictureWaitMs;
    // The run goes on after a pause: its first picture anchors the time.
    bool m_resumedRun = false;
    int m_runFrom = 0;
    // When the last picture was shown, -1 before the first.
    qint64 m_lastPictureAt = -1;
    // libVLC's last report (less the lead) and when it last changed.
    qint64 m_reportMs = -1;
    qint64 m_reportClock = 0;
    // The last report taken for libVLC's time standing while its pictures
    // flowed.
    qint64 m_standingMs = -1;
    // The run's pictures were kept off the screen until one at its start:
    // that one is shown when due.
    bool m_withheldRun = false;
    // Where the estimate stood when libVLC paused, -1 when nowhere.
    qint64 m_pausedAt = -1;
    bool m_seekedWhilePaused = false;
    bool m_awaitingSeek = false;
    int m_seekMs = 0;
    qint64 m_seekClock = 0;
};

#endif // VLCTIMESOURCE_H
