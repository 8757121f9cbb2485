#ifndef STARTSETTLE_H
#define STARTSETTLE_H

// Where libVLC's own seek lands on the point itself (MP4, Matroska: sent to
// the time asked, a flat picture having nothing to look for), it shows a
// picture or two at once (the key frame's, then the point's), then plays on
// time: the picture its burst settles on is there. A plain class on the GUI
// thread: the player hands it the pictures kept off the screen and its
// timer, and releases the pictures when it answers so.
class StartSettle
{
public:
    // What the player does.
    struct Answer
    {
        enum class Do {
            Nothing,  // the other looks go on (the hold's own steps)
            Wait,     // keep the pictures off; the timer runs `timerMs`
            Release,  // the pictures show; `pastThePoint`: the one now is
                      // the frame after the point's
        };
        Do what = Do::Nothing;
        int timerMs = -1;
        bool pastThePoint = false;
    };

    // A start: `takeFirst` where libVLC lands on the point itself; `nextMs`
    // when the frame after the point's begins (-1: not known).
    void begin(bool takeFirst, int nextMs);
    // The pictures show, or the start was given up.
    void stop();

    // A picture kept off the screen came; `passed`: the look for our
    // picture at the point found libVLC past it.
    Answer pictureKept(bool passed);
    // The timer ran out. `atThePoint`: the last picture is the point's own
    // frame; `compared`: it could be compared with the point's at all.
    Answer timerRanOut(bool atThePoint, bool compared);
    // Where the frame after the point's begins, for the time of the picture
    // released past the point; once.
    int takeNextMs();

    // libVLC's burst comes closer together than this; the first picture
    // after such a wait is on time.
    static constexpr int kSettleMs = 25;
    // After the point's own frame, the next one comes within this time
    // unless the pictures do not change.
    static constexpr int kStillMs = 150;

private:
    bool m_takeFirst = false;
    bool m_releaseWithNext = false;
    int m_nextMs = -1;
};

#endif // STARTSETTLE_H
