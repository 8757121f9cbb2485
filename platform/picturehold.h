#ifndef PICTUREHOLD_H
#define PICTUREHOLD_H

#include <QtGlobal>

// When the player keeps libVLC's pictures off the screen at the start of a
// run, and when it shows them again. Where libVLC's time is no guide
// (MPEG-PS), a run's pictures wait until one is found among the file's
// frames, so the picture and the play head change together; where libVLC
// lands a little before the time asked (a start at a time in MPEG-TS), its
// pictures wait until one at that time comes. Neither waits long: the time
// goes on with the sound meanwhile. Bookkeeping only: the player holds the
// picture, looks for it and shows libVLC's again. Times are the player's
// monotonic milliseconds.
class PictureHold
{
public:
    // The run's pictures wait until one is found; `fromTheSecond`: the
    // run's first picture shows at once (a fresh start shows libVLC's first
    // picture before its clock runs); `untilMs`: once found, they wait on
    // until one placed at or after it comes (libVLC started at a key frame
    // before the time asked).
    // `earlierMs`: libVLC was sent this far before `untilMs` (a key frame
    // before it), which the wait for it may take on top.
    void untilFound(bool fromTheSecond, int untilMs = -1, int earlierMs = 0);
    // A picture was found among the file's frames, placed at `placedMs`:
    // true when libVLC's pictures show again now.
    bool found(int placedMs);
    // A frame found at `frameMs` while a start still looks for its first
    // picture lies past the start's time: libVLC goes from a key frame at or
    // before that time, so it is a picture libVLC still had from before its
    // seek, not one to place the run by.
    bool beforeTheSeek(int frameMs) const;
    // The run's pictures wait until one placed at or after `ms` comes;
    // `earlierMs` as for untilFound.
    void untilTime(int ms, int earlierMs = 0);
    // Shown again (found, or nothing more to wait for).
    void stop();
    // The waits count again from the next picture (libVLC stood paused).
    void restartClock();
    bool active() const { return m_active; }
    // The time a start waits for, -1 when none.
    int untilMs() const { return m_untilMs; }

    // A picture was shown: true when the pictures after it are to wait
    // (the run's first one showed at once).
    bool shown();

    enum class Step {
        Wait,    // keep waiting
        Look,    // keep waiting, and look for this picture
        Release, // show libVLC's pictures again
    };
    // A picture came while waiting, due at `due`; the time places it at
    // `placedMs` (-1 when it cannot).
    Step withheld(qint64 now, qint64 due, int placedMs);

    // How long a run waits at most for its picture to be found, counted
    // from its pictures' coming (a stall of libVLC's own, such as its wait
    // for its clock after a restart, is not the search's time); how long a
    // start at a time waits at most, from its first picture.
    static constexpr int kFoundWithinMs = 600;
    static constexpr int kStartWithinMs = 1500;
    static constexpr int kStallMs = 400;
    // How far past a start's time its first found picture may lie (libVLC
    // drops a late picture or two).
    static constexpr int kPastTheStartMs = 100;

private:
    bool m_active = false;
    bool m_searching = false;
    bool m_fromTheSecond = false;
    int m_untilMs = -1;
    int m_earlierMs = 0;
    qint64 m_since = -1;
    qint64 m_lastDue = -1;
};

#endif // PICTUREHOLD_H
