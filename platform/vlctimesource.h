#ifndef VLCTIMESOURCE_H
#define VLCTIMESOURCE_H

#include <QtGlobal>

#include <functional>

// The play-head time handed on to the program. libVLC reports its time only
// a few times a second; while playing, the time in between is the last
// report plus the monotonic time since, at the playback rate. What is handed
// on never runs backwards while playing: a report behind the handed-on time
// moves the estimate back but hands on nothing until it passes that time
// again. A seek, a pause and the end are exact and may go back.
//
// Every call answers the time to hand on, or -1 when there is nothing new.
class VlcTimeSource
{
public:
    // Monotonic milliseconds; a steady clock when none is given.
    using Clock = std::function<qint64()>;

    explicit VlcTimeSource(Clock clock = Clock());

    // libVLC's own time report, made at the clock time `at` (now when -1).
    int reported(int ms, qint64 at = -1);
    // The estimate at the clock time `at` (now when -1): the moment a
    // picture was shown, say. Nothing unless playing from a report.
    int tick(qint64 at = -1);
    // The clock; safe to read from any thread.
    qint64 now() const { return m_clock(); }
    // Playback started or resumed: interpolation starts at the next report,
    // the first moment libVLC's clock is known to run.
    void started();
    // libVLC paused at ms: exact, interpolation stops.
    int paused(int ms);
    // A seek to ms: exact. Reports made before the seek took effect (far
    // from ms) are dropped until one near ms arrives.
    int seeked(int ms);
    // Stopped, ended, failed or a new media: nothing runs, nothing is held.
    void stopped();
    // The playback rate (1.0 normal); the estimate goes on from where it is.
    void setRate(double rate);
    // The media length; the estimate never passes it (0 for unknown).
    void setLength(int ms);

    bool interpolating() const { return m_playing && m_anchored; }
    int lastHandedOn() const { return m_last; }

    // How far the estimate may run past the last report: libVLC reports at
    // least every half second while the picture moves, so a longer silence
    // is a stall (buffering) that the estimate must not run through.
    static constexpr int kMaxAheadMs = 1000;
    // How close to the seek target a report must be to count as made after
    // the seek, and how long such a wait lasts at most.
    static constexpr int kSeekToleranceMs = 1000;
    static constexpr int kSeekWaitMs = 3000;

private:
    int estimate(qint64 now) const;
    int handOn(int ms);

    Clock m_clock;
    bool m_playing = false;
    bool m_anchored = false;
    int m_anchorMs = 0;
    qint64 m_anchorClock = 0;
    double m_rate = 1.0;
    int m_length = 0;
    int m_last = -1;
    bool m_awaitingSeek = false;
    int m_seekMs = 0;
    qint64 m_seekClock = 0;
};

#endif // VLCTIMESOURCE_H
