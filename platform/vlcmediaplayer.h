#ifndef VLCMEDIAPLAYER_H
#define VLCMEDIAPLAYER_H

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/mediaclock.h"
#include "platform/picturehold.h"
#include "platform/picturesearch.h"
#include "platform/pointlook.h"
#include "platform/soundoutput.h"
#include "platform/startsettle.h"
#include "platform/startpolicy.h"
#include "platform/exactframe.h"
#include "platform/vlcmedia.h"
#include "platform/vlctimesource.h"
#include "platform/vlcvideoframes.h"
#include "platform/vlcwidgetvideo.h"

struct libvlc_media_player_t;
struct libvlc_event_t;
class QTimer;
class VlcAudio;
class VlcInstance;

namespace Vlc {
// libVLC's player states, in libVLC's order.
enum State { Idle, Opening, Buffering, Playing, Paused, Stopped, Ended, Error };
} // namespace Vlc

// A libVLC media player. libVLC reports its events on its own threads; the
// player re-emits every one of them on the thread that owns the object (the
// GUI thread), so receivers may touch widgets and call back into the player.
//
// libVLC decodes the pictures into memory the player keeps (frames()); the
// video widget paints the current one, so a paused or stopped picture is
// there again after every expose. The time handed on by timeChanged is the
// time of the picture on screen (see VlcTimeSource), emitted with every new
// picture shown: libVLC's reports less the file's clock lead (see
// MediaClock), interpolated between them; in stream containers, once a
// picture is found among our own decoded frames, the pictures' own clock.
class VlcMediaPlayer : public QObject
{
    Q_OBJECT
public:
    explicit VlcMediaPlayer(VlcInstance *instance);
    ~VlcMediaPlayer() override;

    VlcMediaPlayer(const VlcMediaPlayer &) = delete;
    VlcMediaPlayer &operator=(const VlcMediaPlayer &) = delete;

    libvlc_media_player_t *core() const { return m_core; }
    VlcAudio *audio() const { return m_audio; }

    // The surface that shows the pictures.
    void setVideoWidget(VlcWidgetVideo *widget);
    VlcWidgetVideo *videoWidget() const { return m_videoWidget; }
    VlcVideoFrames *frames() { return &m_frames; }

    // Sets the media and starts playing it.
    void open(VlcMedia *media);
    // Sets the media without playing it.
    void openOnly(VlcMedia *media);
    VlcMedia *currentMedia() const { return m_media; }

    // Plays; an ended media plays again from the play head, or from the
    // start when the play head is still at the end.
    void play();
    // Pauses an opening or playing media. While the media is still opening
    // libVLC cannot pause (asking it would stop the media), so the pause is
    // made once playback starts. From the call on state() answers Paused;
    // resume() cancels a pause not made yet. Once paused, the picture is the
    // exact frame at the time libVLC reports (see setTime).
    void pause();
    void resume();
    void stop();
    // The picture on screen stays (none, before libVLC's first) while
    // libVLC plays on: its pictures are taken but not shown until a pause's
    // or a seek's picture, or a start, shows another (a video loading plays
    // a moment out of sight before it stands at its start).
    void holdPicture();
    // Stops and lets go of the media, its pictures and the decoder that
    // read it: what the player held is given back (the editor is put away).
    void release();

    // Milliseconds, the time of the picture on screen; -1 when unknown (no
    // media).
    int time() const;
    // Seeks; timeChanged reports the new time next in the event loop. While
    // paused or ended the picture shown is the exact frame at the new time,
    // decoded by us, and playing again starts there (see StartPolicy: libVLC
    // is sent to a place before it, its pictures and its sound kept off up
    // to the time); while playing the same start is made at once; a file we
    // cannot decode is seeked and shows libVLC's picture. At the end (libVLC
    // pauses there) the play head is on the last frame, shown exactly.
    void setTime(int ms);
    int length() const;
    Vlc::State state() const;

signals:
    void opening();
    void buffering(float percent);
    void playing();
    void paused();
    void stopped();
    void end();
    // Playback failed, or the media ended without a single track (a file
    // that is not audio or video).
    void error();
    void timeChanged(int ms);
    void lengthChanged(int ms);
    void positionChanged(float position);
    void seekableChanged(bool seekable);
    void vout(int count);
    void stateChanged();
    // A new picture is to be shown (frames()->current()).
    void frameReady();
    // The exact frame at the play head is in frames() (after frameReady and
    // the time it stands for): the picture of a pause, a paused or ended
    // seek, or the end has settled.
    void exactFrameShown(int ms);

private:
    static void handleEvent(const libvlc_event_t *event, void *data);
    static unsigned setupFrames(void **opaque, char *chroma, unsigned *width, unsigned *height,
                                unsigned *pitches, unsigned *lines);
    static void *lockFrame(void *opaque, void **planes);
    static void unlockFrame(void *opaque, void *picture, void *const *planes);
    static void displayFrame(void *opaque, void *picture);
    void pictureShown();
    // libVLC showed its picture again after a pause (a still picture).
    void playingOn(qint64 at);
    // A picture libVLC showed just after it paused, kept off the screen.
    void pictureAfterPause();
    void emitTime(int ms);
    void tick();
    void timeStopped();
    // libVLC's own time less the clock lead: the time of its picture.
    int fromLibVlc(int ms) const;
    // The media's clock is known, or was waited for long enough.
    bool clockReady();
    // libVLC is not asked to seek while paused, playing again restarts it
    // from the play head (our exact frame shows the paused seek): a local
    // file, where libVLC's own paused seek shows a picture of the old place
    // first once playing again (Matroska, MP4 on a busy machine), in MPEG-PS
    // broken ones and out of order.
    bool restartsAfterPausedSeek() const;
    // libVLC's pictures are withheld at each start until one is found
    // (MPEG-PS, whose libVLC time is no guide).
    bool withholds() const;
    // A run of libVLC's pictures starts (a start, a seek, a resume);
    // `fresh`: libVLC starts the media anew, and shows its first picture at
    // once.
    void newRun(bool fresh = false);
    // Where libVLC's time is no guide (MPEG-PS), the run's pictures are kept
    // off the screen until one is found among the file's frames (or for a
    // short while at most), so the picture and the play head change
    // together; a start shows its first picture at once.
    // `untilMs`: once found, until a picture at that time (a start there).
    void withholdPictures(bool fromTheSecond, int untilMs = -1, int earlierMs = 0);
    // A start at ms: libVLC's pictures before it are kept off the screen,
    // the play head's picture (`picture`, ours) stays until libVLC's time
    // places one at ms (MPEG-TS) or one looks like it.
    void withholdUntil(int ms, const QImage &picture = QImage(), int earlierMs = 0);
    void stopHolding();
    // libVLC's pictures after its own seek have settled.
    void startSettled();
    // Carries out what the settle answers; false when it leaves the
    // pictures to the other looks.
    bool settle(const StartSettle::Answer &answer);
    // `pastThePoint`: libVLC's picture now is the frame after a start's
    // point.
    // `pictureMs`: where the picture shown now lies when known apart from
    // the play head's time (which does not go before the start's point).
    void stopWithholding(bool pastThePoint = false, int pictureMs = -1);
    void pictureWithheld();
    void mediaClockProbed(int media, const MediaClock &clock);
    // While playing in a stream container: finds the picture now due among
    // the file's frames, so the time follows the pictures.
    void askForMatch();
    void matchPicture();
    void pictureMatched(int request, int ms);
    // The decoder is asked for something else: a look on its way is dropped.
    void dropMatch();
    // Paused: our frame at ms is to replace libVLC's picture. False for a
    // media we do not decode ourselves.
    bool requestExactFrame(int ms);
    void exactFrameReady(int request, const ExactFrame &frame);
    // libVLC's pictures are shown again (unless the picture is kept); an
    // exact frame on its way is dropped.
    void dropExactFrame(bool keepPicture = false);
    // libVLC reached the end: the play head goes to the end, not back from
    // `shownMs` (what it showed), then to the last frame.
    void ended(int shownMs);
    // Carries out what the start policy answers.
    void carryOut(const StartPolicy::Command &command);
    // Starts at the command's point on libVLC's input as it is (paused, or
    // paused at the end): libVLC goes to the command's place, its pictures
    // and its sound stay off until the point's picture comes.
    void startAt(const StartPolicy::Command &command);
    // libVLC starts its input anew, from the start of the file; its
    // pictures wait for the command's point when it lies after the start.
    void restartFresh(const StartPolicy::Command &command);
    // The pictures of a start are kept off the screen from here until the
    // point's comes (see startAt).
    void holdForTheStart(int fromMs, int earlierMs, const QImage &shown);
    // A start made ready out of sight (StartPolicy): libVLC is asked to
    // stand before the point; the start goes on in sight; it is given up.
    void pauseOutOfSight();
    void reveal(const StartPolicy::Command &command);
    void dropOutOfSight();
    // libVLC reached the end out of sight: Play starts in sight.
    void endedOutOfSight();
    // On its way out of sight: pauses libVLC before the point once a picture
    // kept off the screen is near it.
    void approachedOutOfSight(qint64 due);
    // Play asked while the exact frame was on its way goes on now.
    void playIfAsked();
    // libVLC is sent where its first picture of the run is the frame
    // starting at `keyMs` (-1: where that is not known).
    void sentToKey(int keyMs);
    // Where the picture libVLC shows now starts, told by its look or its
    // place after the key frame; -1 when not known.
    int toldFrom() const;
    // How many frames past the point's libVLC's last picture out of sight
    // lies, as far as the looks tell (0 when they cannot).
    int framesPastThePoint() const;
    // libVLC reached the end of the media (it pauses there, so that playing
    // again needs no new start of its input).
    void reachedEnd();
    // libVLC's end came while a start is under way: true when it is taken
    // for the old place's (and looked at again later, checkEnd).
    bool endOfAnOldRun();
    void checkEnd();
    // The sound heard, or not (libVLC's own mute; the volume stays the
    // user's). `withTheNextPicture`: on once libVLC shows its next picture,
    // where libVLC's own output plays.
    void setSound(bool on, bool withTheNextPicture = false);
    // Called with each new picture shown, on libVLC's thread.
    void soundWithThePicture();
    // A start's sound (our output) comes on from `dateUs` on libVLC's clock;
    // from the point `pointMs`, where a picture on the way was told apart.
    void soundFrom(qint64 dateUs);
    void cutAtThePoint(int pointMs);

    libvlc_media_player_t *m_core = nullptr;
    VlcAudio *m_audio = nullptr;
    // Our own sound output; libVLC's when there is no sound server, or
    // when libVLC was given one.
    std::unique_ptr<SoundOutput> m_sound;
    QPointer<VlcMedia> m_media;
    QPointer<VlcWidgetVideo> m_videoWidget;
    bool m_pendingPause = false;
    // The picture on screen stays while libVLC plays (holdPicture).
    bool m_pictureKept = false;
    // Pauses asked of libVLC whose report has not come: a report beyond
    // them is libVLC's own pause at the end.
    int m_pausesAsked = 0;
    bool m_mediaPlayed = false; // had a length, a time or a picture
    std::atomic<int> m_mediaSerial{0};
    VlcVideoFrames m_frames;
    std::atomic<bool> m_framePosted{false};
    std::atomic<qint64> m_pictureDue{-1};
    // When the last new picture came, on libVLC's clock (µs).
    std::atomic<qint64> m_pictureDateUs{-1};
    VlcTimeSource m_time;
    // Ticks while playing for media whose pictures do not drive the time
    // (sound only, or pictures that do not change).
    QTimer *m_ticker = nullptr;
    QElapsedTimer m_clock;
    // When the last picture came (shown or withheld), and was shown.
    qint64 m_lastPictureMs = -1;
    // How far apart libVLC's pictures come while playing, smoothed.
    qint64 m_frameInterval = -1;
    qint64 m_lastInterval = -1;
    qint64 m_lastShownMs = -1;
    ExactFrameFetcher *m_exact = nullptr;
    int m_exactRequest = 0; // the request the surface waits for, 0 when none
    int m_exactTarget = -1;
    int m_exactTime = -1;   // the time of the exact frame shown, -1 when none
    StartPolicy::Key m_exactKey; // its key frame
    // The frames before it, that tell libVLC's pictures on the way to it.
    std::vector<PointLook::Frame> m_exactBefore;
    // While libVLC has ended: the play head (-1 otherwise), the end's own
    // position and the request that finds it.
    int m_endedAt = -1;
    int m_endMs = -1;
    int m_endRequest = 0;
    // After a restart, the play head until libVLC reports from there.
    int m_restartFrom = -1;
    // The current media's clock, once read; the number of the last asked.
    MediaClock m_mediaClock;
    int m_probe = 0;
    bool m_clockKnown = false;
    qint64 m_clockAskedAt = 0;
    // Where the time was while a pause was asked: the picture last shown.
    int m_pausePictureMs = -1;
    // When a pause's own frame was asked (libVLC's pictures kept off the
    // screen from then), -1 when none.
    qint64 m_pauseFrameAt = -1;
    // libVLC may still show pictures it had ready once paused: the pause
    // follows them for a moment.
    std::atomic<bool> m_afterPause{false};
    std::atomic<bool> m_afterPausePosted{false};
    // A seek was made while pausing: the pause keeps the seek's time.
    bool m_seekedWhilePausing = false;
    // Where and how playing starts, and the sound meanwhile.
    StartPolicy m_policy;
    // A start is made ready out of sight: the player answers paused at
    // `m_hiddenFrom` while libVLC plays towards it or stands before it.
    bool m_hidden = false;
    int m_hiddenFrom = -1;
    StartPolicy::Command m_hiddenStart;
    // Pauses asked of libVLC out of sight whose report has not come.
    int m_hiddenPauses = 0;
    // The picture libVLC showed out of sight past the point shows once
    // libVLC plays on.
    bool m_keptShowsOnResume = false;
    // How long one frame lasts, as our decoder last told (ms).
    double m_frameMs = 40.0;
    bool m_soundOn = true;
    std::atomic<bool> m_soundWithPicture{false};
    qint64 m_soundOnAt = -1;
    // Where libVLC's own seek lands on the point, when its burst settled.
    StartSettle m_settle;
    QTimer *m_settleTimer = nullptr;
    QTimer *m_endCheck = nullptr;
    // Looking for libVLC's pictures among the file's frames: a picture's
    // thumb, taken on libVLC's thread when asked, with the time it was due;
    // the look asked for it, and the run it belongs to.
    PictureSearch m_search;
    std::atomic<bool> m_wantThumb{false};
    std::mutex m_thumbMutex;
    PictureThumb m_thumb;
    qint64 m_thumbDue = -1;
    int m_matchRequest = 0;
    int m_matchRun = 0;
    qint64 m_matchDue = -1;
    qint64 m_lastPictureDue = -1;
    // When libVLC's pictures are kept off the screen at a run's start;
    // whether they are, for libVLC's thread.
    PictureHold m_hold;
    std::atomic<bool> m_withholding{false};
    // Whether libVLC's pictures kept off the screen at a start have passed
    // its point.
    PointLook m_pointLook;
    std::atomic<bool> m_withheldPosted{false};
    // Afresh from the start of an MPEG-PS file: the picture after the first
    // places the time at this frame's start (-1 when not so); whether the
    // first came.
    int m_placeSecondAt = -1;
    // The last picture kept off at a start was just like the one before
    // (told only where libVLC's time places a start).
    std::atomic<bool> m_alikeWithheld{false};
    std::atomic<bool> m_alikeByTime{false};
    // Play was asked while the exact frame of a click was on its way.
    bool m_playOnExact = false;
    // The run's first picture, once it comes, is the key frame at
    // m_runKeyMs, libVLC being sent there at m_runSentAt.
    bool m_keyPlacing = false;
    // The pictures looking alike, the run's were told by their place.
    bool m_placedByKey = false;
    int m_runKeyMs = -1;
    qint64 m_runSentAt = -1;
    bool m_firstSeen = false;
    // Playing on after a pause: libVLC's first picture is awaited.
    std::atomic<bool> m_resumeAwaits{false};
};

#endif // VLCMEDIAPLAYER_H
