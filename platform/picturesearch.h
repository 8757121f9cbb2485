#ifndef PICTURESEARCH_H
#define PICTURESEARCH_H

#include <QtGlobal>

// When and where the player looks for libVLC's picture among the file's
// frames, and whether a frame found is taken: in stream containers libVLC's
// time is no exact guide to the picture, a frame found is. Bookkeeping only:
// the player takes the picture's thumb, asks the decoder and locks its time.
// Times are the player's monotonic milliseconds.
class PictureSearch
{
public:
    // Looks only in stream containers whose libVLC time is no guide
    // (MPEG-PS, whose time wanders with its reading ahead); `exactLead`:
    // libVLC's time is off by no more than its reports' timing (MPEG-TS):
    // a look there would find what the time already says.
    void setMedia(bool streamClock, bool exactLead);

    // A run of pictures starts (a start, a seek, playing on after a pause);
    // `fresh`: libVLC started anew and showed the run's first picture at
    // once, before its clock reached it.
    void newRun(bool fresh);
    int run() const { return m_run; }
    // A picture of the run came (shown or withheld).
    void pictureCame() { ++m_pictures; }
    // The time was locked, and a gap in the pictures lost it.
    void lost();

    // Whether to take the next picture's thumb now.
    bool wantsLook(qint64 now) const;
    // The thumb was taken: the window to look in, around where the time
    // puts the picture; `locked`: the look checks a lock.
    struct Window
    {
        int fromMs;
        int toMs;
    };
    Window look(qint64 now, int aroundMs, bool locked);
    // The picture has nothing to look for (flat: a black frame, a fade):
    // no look was made. A lock no look has found yet (placed from where a
    // start went, over a dark opening) is checked at the next picture.
    void flat(qint64 now, bool locked);
    // The look was given up (the decoder was asked for something else, or
    // no picture was taken).
    void dropped() { m_looking = false; }
    // What the time does with the decoder's answer.
    enum class Verdict {
        Stay, // nothing new: the time goes on as it is
        Lock, // the picture is the frame answered
        Lost, // the lock is wrong: no frame near it is the picture
    };
    // The decoder's answer for the last look: a frame's time, or
    // ThumbMatch's kNothingClose or kSeveralAlike. A frame is taken only
    // near where the time put it (far from it, it is a picture libVLC
    // still had from before a seek).
    Verdict answered(qint64 now, int ms, bool locked);

    // Unlocked, a picture not found is looked for picture by picture this
    // many times, then once a second, less often the longer nothing is
    // found (up to kAgainMostMs); locked, the lock is checked every two
    // seconds, close by. A look is made again no sooner than this many
    // times what it took to decode (long groups of pictures), so it never
    // takes much from libVLC's own decoding.
    static constexpr int kTries = 6;
    static constexpr int kAgainMs = 1000;
    static constexpr int kAgainMostMs = 4000;
    static constexpr int kVerifyEveryMs = 2000;
    static constexpr int kCostFactor = 20;
    // How far from the estimate a picture is looked for, and how far from
    // it a frame found is taken.
    static constexpr int kWindowMs = 900;
    static constexpr int kVerifyWindowMs = 200;
    static constexpr int kTrustMs = 500;
    // Two frames found this close to the same distance from the estimate
    // agree on it.
    static constexpr int kSameOffsetMs = 60;

private:
    // The next look, no sooner than `atLeastMs` from now nor than the cost
    // of the look just answered allows.
    qint64 nextLook(qint64 now, int atLeastMs, qint64 cost) const;
    // Nothing found, or nothing to find: when to look again.
    void notFound(qint64 now, bool locked, qint64 cost);

    bool m_streamClock = false;
    bool m_exactLead = false;
    int m_run = 0;
    bool m_fresh = false;
    int m_pictures = 0;
    bool m_looking = false;
    bool m_verifies = false;
    // A look of this run found its frame: the lock is the pictures'.
    bool m_found = false;
    int m_around = 0;
    int m_failures = 0;
    // How far from the estimate the last look found its frame, when beyond
    // trust.
    static constexpr int kNoOffset = 1 << 30;
    int m_farOffset = kNoOffset;
    qint64 m_askedAt = 0;
    qint64 m_nextAt = 0;
};

#endif // PICTURESEARCH_H
