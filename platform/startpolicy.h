#ifndef STARTPOLICY_H
#define STARTPOLICY_H

#include <QtGlobal>

// Where and how libVLC starts playing at a point, and what the user hears
// meanwhile. A plain class on the GUI thread: the player hands it what
// happens (Play, Pause, a seek, our exact frame answered, libVLC's pictures
// back on screen, a tick) and carries out what it answers.
//
// A start at a point (Play after a seek made while paused, a seek while
// playing, Play again at the end) does not let libVLC start or stop its
// input anew (save at the start of the file, see Command::fresh): libVLC
// is sent on the input it has, to a place at or before the point from
// which it shows the point's picture, and the player keeps
// libVLC's pictures off the screen up to the point. Where that place lies
// depends on the container:
// - MP4, Matroska and the like: libVLC's own seek lands on the time asked;
// - MPEG-TS and M2TS: libVLC's seek lands at the time and its decoder then
//   waits for the next key frame, so it is sent to the key frame before the
//   point (known from our exact frame), a little before it;
// - MPEG-PS: libVLC's time seek goes by an average rate, so it is sent to
//   the key frame's place in the file.
// The sound is off from the moment a start is asked until the point's
// picture is back on screen: libVLC plays the sound from where it lands,
// before the point, and, at its own start, a stretch twice. Silence while it
// finds its place is better than sound of the wrong place. Only where libVLC
// lands on the point itself from a stand-still (MP4, Matroska: the start of
// the file, a file we do not decode) is the sound on from the start. Where
// the pictures on the way to the point look alike (a still picture in MP4
// or Matroska), none tells the point: libVLC goes to the point itself, and
// the sound comes on from where its seek lands.
//
// A start at a point asked while paused (a click on a cue or the ruler) is
// made ready while the user looks: once our exact frame tells its key frame,
// libVLC plays out of sight towards the point (its pictures and its sound
// kept back, the player still paused on our frame) and stands paused just
// before it; Play then only lets libVLC go on, and the picture moves on from
// the point at once. libVLC cannot reach a point faster than it plays from
// the key frame before it: a start asked before it stands ready goes on from
// where it is.
//
// One decoder request at a time: while the exact frame of a start (or of a
// pause) is asked, no look for libVLC's picture may take its place.
class StartPolicy
{
public:
    enum class Seeking {
        Time,     // libVLC lands on the time asked
        KeyTime,  // sent to the key frame's time (MPEG-TS, M2TS)
        KeyPlace, // sent to the key frame's place in the file (MPEG-PS)
    };
    // `decodable`: our decoder reads the file (a local file that is not
    // turned); where it cannot, libVLC is sent to the time asked.
    // `leadMs`: how far libVLC's time runs ahead of the pictures.
    void setMedia(Seeking seeking, bool decodable, int leadMs);
    // The media shows pictures: without them (sound only) nothing tells
    // when a start reached its point, and the sound stays on.
    void setPictures(bool on) { m_pictures = on; }
    // Stopped, or another media: nothing is pending, the sound is on.
    void reset();

    // The exact frame a start goes to: its time and where its key frame
    // lies (time, and place as a fraction of the file); -1 when unknown.
    struct Key
    {
        int timeMs = -1;
        int keyMs = -1;
        double keyAt = -1;
        // When the frame begins, and the next one.
        int fromMs = -1;
        int nextMs = -1;
        // The file's last frame, while libVLC stands at the end: Play there
        // starts from the top (see playFromEnd), nothing is made ready.
        bool last = false;
        // The frame's picture can be told from others (not a flat one): the
        // pictures on their way to it are known by their look, not only by
        // libVLC's time, which is not to be trusted just after its seek.
        bool told = false;
    };

    // What libVLC is told to do.
    struct Command
    {
        enum class Do {
            Nothing,
            Resume,    // play on where libVLC paused
            AskExact,  // ask our exact frame at `fromMs` first; the start follows it
            Start,     // start at `fromMs`: libVLC goes to `where`, the pictures wait for the point
            LibVlcSeek, // libVLC seeks itself to `fromMs` (a file we do not decode)
            Reveal,    // the start made ready goes on in sight (`resume`: libVLC stands paused)
            AwaitExact // Play waits for our exact frame at `fromMs`, on its way: it tells where libVLC goes
        };
        Do what = Do::Nothing;
        int fromMs = -1;
        // Where libVLC goes for a Start: its time (`byPlace` false) or a
        // place in the file, a fraction.
        bool byPlace = false;
        qint64 libVlcTimeMs = -1;
        double place = -1;
        // How far before the point libVLC lands, about: its pictures up to
        // the point take that long on top of the usual wait.
        int earlierMs = 0;
        // When the frame after the point's begins, -1 when not known.
        int nextMs = -1;
        // libVLC starts its input afresh from the start of the file instead
        // (MPEG-PS: after a seek there its decoder shows pictures it kept,
        // then drops a run of late ones; MPEG-TS and M2TS: after a seek
        // there the first moments of sound never come; at the end, its input
        // played out, its sound after a seek stays away a while).
        bool fresh = false;
        // A Start made ready out of sight: the player stays paused.
        bool hidden = false;
        // A Reveal of a start standing paused (or asked to): libVLC plays on.
        bool resume = false;
        // When the point's frame begins (a Start), -1 when not known.
        int pointFromMs = -1;
        // libVLC's seek lands on its time, but no picture on the way to the
        // point can be told from the others (a still picture): the start's
        // sound comes on from the point in the block of sound libVLC lands on.
        bool soundAtLanding = false;
    };

    // Play while paused: a start pending goes now, else libVLC plays on.
    Command playAsked();
    // Play while ended: the start at `fromMs` (the play head, or the start
    // of the file when it stands at the end); from the start of the file
    // libVLC starts afresh.
    Command playFromEnd(int fromMs);
    // A seek while paused or ended: playing on starts there; the exact
    // frame asked for it tells its key.
    void seekedWhileStill(int ms);
    // A seek while playing.
    Command seekedWhilePlaying(int ms);
    // Paused: a start that had not reached its point yet is made again
    // when playing on (the play head stands at its point).
    void pauseAsked();
    // The exact frame asked was answered (`ok` false: the file could not be
    // decoded there). A start waiting for it goes now.
    Command exactAnswered(bool ok, const Key &key);
    // libVLC's pictures are on screen again: the start reached its point.
    void released();
    // A picture of libVLC's was shown while nothing was held back: a start
    // where libVLC lands on the time itself reached its point.
    bool pictureShown();
    // A picture came at `now`, shown or held back.
    void pictureCame(qint64 now) { m_pictureAt = now; }

    // A start made ready out of sight.
    enum class Ready {
        No,       // none
        Running,  // libVLC plays towards the point
        Pausing,  // libVLC is asked to stand
        Standing, // libVLC stands paused before the point
    };
    Ready readiness() const { return m_ready; }
    // libVLC's picture on its way to the point, kept off the screen, is the
    // frame starting at `pictureFromMs`; one frame lasts `frameMs`. True when
    // libVLC is to pause now: it stands a frame or so later, before the
    // point's frame.
    bool approached(int pictureFromMs, double frameMs);
    // libVLC went past the point out of sight (the looks found a picture
    // past it): true when it is to pause now, where it is.
    bool overshot();
    // libVLC stands paused out of sight.
    void standing();
    // The start being made ready cannot be (libVLC ended, or went past the
    // point): it is pending for Play again, from its point.
    void notReady();

    // The decoder.
    void exactAsked() { m_exactPending = true; }
    void exactDropped() { m_exactPending = false; }
    bool exactPending() const { return m_exactPending; }
    // A look for libVLC's picture among the file's frames may be asked.
    bool mayLook() const { return !m_exactPending; }

    // The sound, and the moment (monotonic ms) a start began.
    bool soundOn() const { return m_soundOn; }
    // Time goes by: true when the sound comes back on now, the start
    // having waited too long for its picture (a media without pictures, or
    // libVLC showing none): kSoundWaitMs without a picture since the start
    // began, or kSoundLongestMs in all on top of the time libVLC takes to
    // play out to the point (the sound of the way there is never heard).
    bool tick(qint64 now);
    // A start began at `now` (for tick), libVLC sent `earlierMs` before the
    // point; the sound goes off.
    void startBegan(qint64 now, int earlierMs = 0);

    // Whether a start is pending for playing on, and where.
    bool startsOnResume() const { return m_pendingFrom >= 0; }
    int pendingFromMs() const { return m_pendingFrom; }
    // Whether a seek while playing waits for its exact frame.
    bool waitsForExact() const { return m_startAtExact; }
    // A start is under way (asked, its point's picture not back yet).
    bool starting() const { return m_starting; }
    int startingFromMs() const { return m_startFrom; }

    // How far before the key frame's time libVLC is sent in MPEG-TS: its
    // seek goes by the clock reference, which the key frame's packets
    // follow by up to the lead; a little more reads the key frame whole.
    static constexpr int kBeforeKeyMs = 300;
    // How far before the point libVLC is sent where its seek lands on the
    // time (more than two frames at 23.976 fps).
    static constexpr int kBeforeTimeMs = 150;
    // Where the key frame is not known, libVLC is sent this far back
    // (longer than the groups of pictures cameras and broadcasts write).
    static constexpr int kUnknownKeyBackMs = 2600;
    static constexpr int kSoundWaitMs = 2000;
    static constexpr int kSoundLongestMs = 4000;
    // libVLC pauses a frame or so after it is asked: asked this many frames
    // before the point's, it stands before it.
    static constexpr int kPauseFramesBefore = 2;

private:
    // `still`: from a stand-still (paused, or at the end), not while playing.
    Command startAt(int fromMs, const Key &key, bool still);

    Seeking m_seeking = Seeking::Time;
    bool m_decodable = false;
    int m_leadMs = 0;
    // A start for playing on, its key once the exact frame asked for it
    // came.
    int m_pendingFrom = -1;
    Key m_pendingKey;
    bool m_pendingAwaitsExact = false;
    // A seek while playing waits for its exact frame.
    bool m_startAtExact = false;
    int m_startAtExactMs = -1;
    bool m_exactPending = false;
    bool m_starting = false;
    int m_startFrom = -1;
    Key m_startKey;
    bool m_soundOn = true;
    bool m_pictures = false;
    Ready m_ready = Ready::No;
    qint64 m_startedAt = -1;
    int m_startEarlierMs = 0;
    qint64 m_pictureAt = -1;
};

#endif // STARTPOLICY_H
