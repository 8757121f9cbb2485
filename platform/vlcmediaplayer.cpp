#include "platform/vlcmediaplayer.h"

#include <cstring>
#include <limits>
#include <utility>

#include <QMetaObject>
#include <QTimer>

#include <vlc/vlc.h>

#include "platform/vlcaudio.h"
#include "platform/vlcinstance.h"
#include "platform/vlcmedia.h"
#include "platform/vlcwidgetvideo.h"

namespace {
const libvlc_event_type_t kEvents[] = {
    libvlc_MediaPlayerOpening,        libvlc_MediaPlayerBuffering,
    libvlc_MediaPlayerPlaying,        libvlc_MediaPlayerPaused,
    libvlc_MediaPlayerStopped,        libvlc_MediaPlayerEndReached,
    libvlc_MediaPlayerEncounteredError, libvlc_MediaPlayerTimeChanged,
    libvlc_MediaPlayerLengthChanged,  libvlc_MediaPlayerPositionChanged,
    libvlc_MediaPlayerSeekableChanged, libvlc_MediaPlayerVout,
};
// Sound-only media (or a still picture) tick the time this often.
constexpr int kTickMs = 40;
// Pictures shown closer together than this come in a burst.
constexpr int kBurstMs = 8;
// A picture shown within this time drives the time itself.
constexpr int kPictureDrivesMs = 100;
// A picture stays on screen for its whole frame: the time handed on with it
// runs this far into the frame, so a few milliseconds of jitter in libVLC's
// reports never hold back a cue that starts on this very picture.
constexpr int kPictureLeadMs = 10;
// A start's sound waits this long at most for the picture after the
// point's.
constexpr int kSoundWaitMs = 150;
// An end reported while a start is under way is the old place's; libVLC
// standing at the end this long after is the start's own.
constexpr int kOldEndMs = 1500;
// Pictures that come this soon after libVLC was sent elsewhere are ones it
// still had.
constexpr int kStalePictureMs = 150;
// After a pause libVLC shows what pictures it had ready this long at most.
constexpr int kLateAfterPauseMs = 300;
// Later than the end of any file: its exact frame is the file's last.
constexpr int kPastTheEndMs = std::numeric_limits<int>::max() / 4;
// libVLC's reports wait this long at most for the media's clock to be read
// (a slow network folder); after that they are taken as they are.
constexpr int kClockWaitMs = 2000;
// Locked, this long between two pictures is a stall or a jump: the
// pictures are found again.
constexpr int kPictureGapMs = 400;
// Locked, this long without a picture is a stall (buffering): libVLC's
// reports lead again.
constexpr int kPictureStallMs = 1000;
} // namespace

VlcMediaPlayer::VlcMediaPlayer(VlcInstance *instance)
    : QObject(instance)
{
    m_clock.start();
    if (instance && instance->core())
        m_core = libvlc_media_player_new(instance->core());
    if (m_core) {
        // Keys and clicks over the picture go to Qt, not to libVLC.
        libvlc_video_set_key_input(m_core, 0);
        libvlc_video_set_mouse_input(m_core, 0);
        libvlc_video_set_format_callbacks(m_core, &VlcMediaPlayer::setupFrames, nullptr);
        libvlc_video_set_callbacks(m_core, &VlcMediaPlayer::lockFrame, &VlcMediaPlayer::unlockFrame,
                                   &VlcMediaPlayer::displayFrame, this);
        libvlc_event_manager_t *manager = libvlc_media_player_event_manager(m_core);
        for (libvlc_event_type_t type : kEvents)
            libvlc_event_attach(manager, type, &VlcMediaPlayer::handleEvent, this);
        const bool outputGiven = std::any_of(instance->arguments().cbegin(), instance->arguments().cend(),
                                             [](const QString &arg) { return arg.startsWith(QLatin1String("--aout")); });
        if (!outputGiven)
            m_sound = SoundOutput::connect();
        if (m_sound)
            m_sound->attach(m_core);
    }
    m_audio = new VlcAudio(this);
    m_ticker = new QTimer(this);
    m_ticker->setInterval(kTickMs);
    connect(m_ticker, &QTimer::timeout, this, [this] {
        // Out of sight nothing is heard or handed on, and nothing waits.
        if (m_hidden)
            return;
        const qint64 now = m_clock.elapsed();
        if (m_policy.tick(now))
            setSound(true);
        // No picture after the point's (a still picture, the end).
        if (m_soundWithPicture && now - m_soundOnAt > kSoundWaitMs)
            soundWithThePicture();
        const qint64 since = m_lastPictureMs < 0 ? -1 : now - m_lastPictureMs;
        if (m_time.isLocked() && since > kPictureStallMs)
            m_time.unlock();
        // Withheld pictures come, but hand nothing on.
        const qint64 sinceShown = m_lastShownMs < 0 ? -1 : now - m_lastShownMs;
        if (sinceShown < 0 || sinceShown > kPictureDrivesMs)
            tick();
    });
    m_endCheck = new QTimer(this);
    m_endCheck->setSingleShot(true);
    m_endCheck->setInterval(kOldEndMs);
    connect(m_endCheck, &QTimer::timeout, this, &VlcMediaPlayer::checkEnd);
    m_settleTimer = new QTimer(this);
    m_settleTimer->setSingleShot(true);
    connect(m_settleTimer, &QTimer::timeout, this, &VlcMediaPlayer::startSettled);
    m_exact = new ExactFrameFetcher(this);
    connect(m_exact, &ExactFrameFetcher::ready, this, &VlcMediaPlayer::exactFrameReady);
    connect(m_exact, &ExactFrameFetcher::matched, this, &VlcMediaPlayer::pictureMatched);
    connect(m_exact, &ExactFrameFetcher::probed, this, &VlcMediaPlayer::mediaClockProbed);
}

VlcMediaPlayer::~VlcMediaPlayer()
{
    if (!m_core)
        return;
    // Detaching waits for a callback in progress, so none runs afterwards;
    // stopping ends the video output, the last user of the frames.
    libvlc_event_manager_t *manager = libvlc_media_player_event_manager(m_core);
    for (libvlc_event_type_t type : kEvents)
        libvlc_event_detach(manager, type, &VlcMediaPlayer::handleEvent, this);
    libvlc_media_player_stop(m_core);
    libvlc_media_player_release(m_core);
}

unsigned VlcMediaPlayer::setupFrames(void **opaque, char *chroma, unsigned *width, unsigned *height,
                                     unsigned *pitches, unsigned *lines)
{
    // The opaque pointer given to the picture callbacks is the player.
    auto *self = static_cast<VlcMediaPlayer *>(*opaque);
    // A decoder may hand over its padded size (1088 rows for 1080, 2176 for
    // 2160), which libVLC would scale the picture to (slowly, and
    // stretched): the picture's own size is asked for. The size probed when
    // the video was opened tells it; else the video track, where the
    // container names it early (not MPEG-TS).
    // Asked of libVLC, not of m_media: this runs on libVLC's video thread.
    const QSize decoded = QSize(int(*width), int(*height));
    QSize picture = self->m_frames.pictureSizeIn(decoded);
    libvlc_media_t *media = picture == decoded ? libvlc_media_player_get_media(self->m_core) : nullptr;
    if (media) {
        libvlc_media_track_t **tracks = nullptr;
        const unsigned count = libvlc_media_tracks_get(media, &tracks);
        for (unsigned i = 0; i < count; ++i) {
            const libvlc_media_track_t *track = tracks[i];
            if (track->i_type != libvlc_track_video || !track->video)
                continue;
            const unsigned w = track->video->i_width;
            const unsigned h = track->video->i_height;
            if (w > 0 && h > 0 && w <= *width && h <= *height && *width - w < 64
                && *height - h < 64)
                picture = QSize(int(w), int(h));
            break;
        }
        libvlc_media_tracks_release(tracks, count);
        libvlc_media_release(media);
    }
    *width = unsigned(picture.width());
    *height = unsigned(picture.height());
    // libVLC hands its pictures over as decoded, 4:2:0: turning them into
    // RGB on its one video thread would leave it no time to spare at 4K.
    memcpy(chroma, "I420", 4);
    self->m_frames.setPlanarFormat(int(*width), int(*height), pitches, lines);
    return 1;
}

void *VlcMediaPlayer::lockFrame(void *opaque, void **planes)
{
    auto *self = static_cast<VlcMediaPlayer *>(opaque);
    return self->m_frames.writePlanes(planes);
}

void VlcMediaPlayer::unlockFrame(void *opaque, void *picture, void *const *)
{
    static_cast<VlcMediaPlayer *>(opaque)->m_frames.planesWritten(static_cast<uchar *>(picture));
}

void VlcMediaPlayer::displayFrame(void *opaque, void *picture)
{
    // libVLC calls this when the picture is due on screen.
    auto *self = static_cast<VlcMediaPlayer *>(opaque);
    const VlcVideoFrames::Presented presented = self->m_frames.present(static_cast<const uchar *>(picture));
    // After a pause, libVLC's first picture, new or the same again (a
    // still picture), tells that its clock runs again.
    const bool resumed = self->m_resumeAwaits.exchange(false);
    if (presented == VlcVideoFrames::Presented::Again || presented == VlcVideoFrames::Presented::Same) {
        if (resumed) {
            const qint64 at = self->m_time.now();
            QMetaObject::invokeMethod(self, [self, at] { self->playingOn(at); }, Qt::QueuedConnection);
        }
        // A new picture just like the last, kept off at a start (a still
        // picture): its look tells nothing, but its moment lets libVLC's
        // time place the start.
        if (presented == VlcVideoFrames::Presented::Same && self->m_withholding && self->m_alikeByTime) {
            self->m_alikeWithheld = true;
            self->m_pictureDateUs = libvlc_clock();
            self->m_pictureDue = self->m_time.now();
            if (!self->m_withheldPosted.exchange(true))
                QMetaObject::invokeMethod(self, [self] { self->pictureWithheld(); }, Qt::QueuedConnection);
        }
        return;
    }
    // The time of the picture is the moment it is due, not the moment the
    // GUI gets to it.
    const qint64 due = self->m_time.now();
    self->m_pictureDateUs = libvlc_clock();
    const qint64 previousDue = self->m_pictureDue.exchange(due);
    // A picture of a burst (libVLC catching up after its own wait) was not
    // shown when it was due: its moment says nothing of its time.
    const bool onTime = previousDue < 0 || due - previousDue >= kBurstMs;
    if (onTime && self->m_wantThumb.exchange(false)) {
        const QSize size = self->m_frames.size();
        PictureThumb thumb = PictureThumb::fromRgb32(static_cast<const uchar *>(picture), size.width(),
                                                     size.height(), size.width() * 4);
        {
            std::lock_guard<std::mutex> lock(self->m_thumbMutex);
            self->m_thumb = std::move(thumb);
            self->m_thumbDue = due;
        }
        QMetaObject::invokeMethod(self, [self] { self->matchPicture(); }, Qt::QueuedConnection);
    }
    // Pictures that all look alike (a still stretch) tell nothing of the
    // start's point: libVLC's time places them.
    if (presented == VlcVideoFrames::Presented::Held
        && (self->m_pointLook.looking() || self->m_pointLook.knowsTheWay())) {
        const QSize size = self->m_frames.size();
        const PictureThumb thumb = PictureThumb::fromRgb32(static_cast<const uchar *>(picture), size.width(),
                                                           size.height(), size.width() * 4);
        self->m_pointLook.approaching(thumb, self->m_pictureDateUs.load());
        if (self->m_pointLook.looking())
            self->m_pointLook.picture(thumb);
    }
    if (presented == VlcVideoFrames::Presented::Held) {
        self->m_alikeWithheld = false;
        if (self->m_afterPause && !self->m_afterPausePosted.exchange(true))
            QMetaObject::invokeMethod(self, [self] { self->pictureAfterPause(); }, Qt::QueuedConnection);
        if (self->m_withholding && !self->m_withheldPosted.exchange(true))
            QMetaObject::invokeMethod(self, [self] { self->pictureWithheld(); }, Qt::QueuedConnection);
        return;
    }
    // The sound of a start comes with the picture after the first one at
    // its point, on time: libVLC's sound may run a little behind its
    // pictures, and what is before the point is never heard.
    self->soundWithThePicture();
    // One notice at a time: the GUI paints the newest picture anyway.
    if (!self->m_framePosted.exchange(true))
        QMetaObject::invokeMethod(self, [self] { self->pictureShown(); }, Qt::QueuedConnection);
}

void VlcMediaPlayer::withholdPictures(bool fromTheSecond, int untilMs, int earlierMs)
{
    if (!withholds()) {
        stopHolding();
        m_withholding = false;
        return;
    }
    m_hold.untilFound(fromTheSecond, untilMs, earlierMs);
    m_withholding = true;
    if (!fromTheSecond)
        m_frames.hold();
}

void VlcMediaPlayer::withholdUntil(int ms, const QImage &picture, int earlierMs)
{
    if (!m_media || !m_media->isLocalFile())
        return;
    // libVLC's time places its pictures once it reports from there; the
    // picture at the time, ours, tells libVLC's sooner when it comes (not a
    // flat one).
    PictureThumb thumb;
    if (!picture.isNull() && picture.format() == QImage::Format_RGB32)
        thumb = PictureThumb::fromRgb32(picture.constBits(), picture.width(), picture.height(),
                                        picture.bytesPerLine());
    // Our frame at the point, and the frames before it, tell libVLC's
    // pictures on the way.
    std::vector<PointLook::Frame> before;
    int pointFromMs = -1;
    if (m_exactKey.timeMs == ms && m_exactKey.fromMs >= 0) {
        before = m_exactBefore;
        pointFromMs = m_exactKey.fromMs;
    }
    m_pointLook.begin(std::move(thumb), std::move(before), pointFromMs);
    // A picture just like the last tells nothing by its look: where
    // libVLC's time places the pictures (MPEG-TS, M2TS), it places such a
    // start too.
    m_alikeByTime = m_mediaClock.streamClock && !withholds();
    m_alikeWithheld = false;
    // In MPEG-PS the pictures are also looked for among the file's frames.
    if (withholds())
        return;
    m_hold.untilTime(ms, earlierMs);
    m_withholding = true;
    m_frames.hold();
}

void VlcMediaPlayer::stopHolding()
{
    m_hold.stop();
    m_pointLook.end();
    m_settle.stop();
    m_settleTimer->stop();
}

void VlcMediaPlayer::startSettled()
{
    if (!m_withholding)
        return;
    settle(m_settle.timerRanOut(m_pointLook.atThePoint(), m_pointLook.lastCompared()));
}

bool VlcMediaPlayer::settle(const StartSettle::Answer &answer)
{
    switch (answer.what) {
    case StartSettle::Answer::Do::Nothing:
        return false;
    case StartSettle::Answer::Do::Wait:
        m_settleTimer->start(answer.timerMs);
        return true;
    case StartSettle::Answer::Do::Release:
        stopWithholding(answer.pastThePoint);
        return true;
    }
    return false;
}

void VlcMediaPlayer::stopWithholding(bool pastThePoint, int pictureMs)
{
    // Out of sight the pictures stay off: libVLC stands before the point,
    // or at it.
    if (m_hidden) {
        if (m_policy.overshot())
            pauseOutOfSight();
        return;
    }
    stopHolding();
    if (!m_withholding)
        return;
    m_withholding = false;
    // The picture shown now is the frame after the start's point.
    const int nextMs = m_settle.takeNextMs();
    if (pastThePoint && nextMs > 0)
        m_time.firstPictureAt(nextMs);
    m_frames.release();
    const int point = m_policy.startingFromMs();
    m_policy.released();
    // libVLC's newest picture shows, with its time.
    int shownMs = -1;
    if (m_time.playing()) {
        shownMs = m_time.pictureShown(m_pictureDue.load() + kPictureLeadMs);
        emitTime(shownMs);
        // Where libVLC's time is no guide (MPEG-PS), the picture known for
        // the frame after the point places the time from here.
        if (withholds() && pastThePoint && nextMs > 0)
            emitTime(m_time.locked(nextMs, m_pictureDue.load() + kPictureLeadMs));
    }
    // The point's picture is back: so is its sound, from the point on, cut
    // where the point lies against this picture (our output plays each
    // sample on libVLC's clock), unless it was cut already.
    // A time told by libVLC's clock is the picture's a moment after it
    // was due (kPictureLeadMs); its date is the moment it was due.
    const int timedFrom = pictureMs >= 0 ? pictureMs : shownMs;
    const int pictureFrom = pastThePoint && nextMs > 0 ? nextMs : timedFrom >= 0 ? timedFrom - kPictureLeadMs : -1;
    if (m_sound && point >= 0 && pictureFrom >= 0 && qAbs(point - pictureFrom) < kSoundWaitMs)
        soundFrom(m_pictureDateUs.load() + qint64(point - pictureFrom) * 1000);
    else
        setSound(true, true);
    m_lastPictureMs = m_clock.elapsed();
    m_lastShownMs = m_lastPictureMs;
    m_lastPictureDue = m_pictureDue.load() + kPictureLeadMs;
    emit frameReady();
}

void VlcMediaPlayer::pictureWithheld()
{
    m_withheldPosted = false;
    if (!m_withholding || !m_time.playing())
        return;
    const qint64 due = m_pictureDue.load() + kPictureLeadMs;
    // Pictures come, only off the screen: no stall, no gap.
    m_lastPictureMs = m_clock.elapsed();
    m_policy.pictureCame(m_lastPictureMs);
    m_lastPictureDue = due;
    m_time.pictureWithheld(due);
    m_search.pictureCame();
    // The run's first picture is known by its place (the pictures that
    // come at once after libVLC's seek are ones it still had):
    // where the pictures cannot be told apart by their look (a still
    // picture, grain), they are told by their place after it.
    if (m_keyPlacing && m_clock.elapsed() - m_runSentAt >= kStalePictureMs) {
        m_keyPlacing = false;
        // Where libVLC's time places nothing (its reports wander).
        m_placedByKey = withholds() && !m_pointLook.tellsTheWayApart();
        if (m_placedByKey)
            m_pointLook.place(m_runKeyMs, m_pictureDateUs.load());
    }
    if (m_hidden) {
        approachedOutOfSight(due);
        return;
    }
    // A picture on the way told apart: the point's moment is known, a frame
    // or more ahead, and the sound is cut there.
    cutAtThePoint(m_policy.startingFromMs());
    // libVLC's picture looks like ours at the time asked, or libVLC's own
    // seek landed on the time and its burst settled.
    if (settle(m_settle.pictureKept(m_pointLook.takePassed())))
        return;
    // Told past the point by its place (the look tells nothing).
    const int told = m_placedByKey ? toldFrom() : -1;
    const int pointFrom = m_exactKey.timeMs == m_policy.startingFromMs() && m_exactKey.fromMs >= 0
                              ? m_exactKey.fromMs
                              : m_policy.startingFromMs();
    if (told >= 0 && pointFrom >= 0 && told >= pointFrom + m_frameMs / 2) {
        stopWithholding(true);
        return;
    }
    // While our picture at the point is looked for, libVLC's time (not
    // settled after its seek) does not place the pictures: the look does,
    // or the hold's time runs out; unless it places them well past the
    // point (the point's own frame never came: libVLC dropped it late).
    const int timed = m_time.pictureTime(due);
    const bool alike = m_alikeWithheld.load();
    int placed = timed;
    if (alike) {
        // The same picture again: the one whose frame reaches the point
        // is the point's (the sound is cut ahead of it).
        if (placed >= 0)
            placed += int(m_frameMs);
    } else if (m_pointLook.looking() && placed < m_hold.untilMs() + 2 * m_frameMs) {
        placed = -1;
    }
    switch (m_hold.withheld(m_clock.elapsed(), due, placed)) {
    case PictureHold::Step::Wait:
        return;
    case PictureHold::Step::Look:
        askForMatch();
        return;
    case PictureHold::Step::Release:
        // Placed, or not found in time: libVLC's reports lead until a
        // picture is found.
        stopWithholding(false, alike ? timed : -1);
        return;
    }
}

void VlcMediaPlayer::pictureAfterPause()
{
    m_afterPausePosted = false;
    if (!m_afterPause)
        return;
    if (m_time.now() - m_pauseFrameAt > kLateAfterPauseMs) {
        m_afterPause = false;
        return;
    }
    // libVLC still showed a picture it had ready: the pause stands on it,
    // and playing on goes on after it.
    const int stands = m_exactRequest != 0 ? m_exactTarget : m_exactTime;
    const int ms = m_time.pictureTime(m_pictureDue.load() + kPictureLeadMs);
    if (stands < 0 || ms < stands + m_frameMs / 2 || ms > stands + kLateAfterPauseMs)
        return;
    if (requestExactFrame(ms)) {
        m_exactTime = ms;
        emitTime(m_time.paused(ms));
    }
}

void VlcMediaPlayer::playingOn(qint64 at)
{
    if (!m_time.playing() || m_pendingPause)
        return;
    // libVLC's pictures come again: the pause before was no stall, and the
    // paused picture keeps its lock on the time until the next comes.
    m_lastPictureMs = m_clock.elapsed();
    emitTime(m_time.shownAgain(at + kPictureLeadMs));
}

void VlcMediaPlayer::pictureShown()
{
    m_framePosted = false;
    m_lastPictureMs = m_clock.elapsed();
    m_lastShownMs = m_lastPictureMs;
    m_policy.pictureCame(m_lastPictureMs);
    // A start where nothing is held back: its first picture brings the
    // sound.
    if (!m_withholding && m_policy.pictureShown())
        setSound(true, true);
    const qint64 due = m_pictureDue.load() + kPictureLeadMs;
    const qint64 previousDue = m_lastPictureDue;
    m_lastPictureDue = due;
    // The time first, so the subtitle changes with the picture it belongs to.
    if (clockReady()) {
        if (m_pendingPause) {
            // Shown after the pause was asked: the pause stands here.
            const int ms = m_time.pictureTime(due);
            if (ms >= 0 && !m_seekedWhilePausing)
                m_pausePictureMs = qMax(m_pausePictureMs, ms);
        } else if (m_time.playing()) {
            // A gap in the pictures (libVLC buffered, or went on from
            // elsewhere): they are found again before they lead the time.
            if (m_time.isLocked() && previousDue >= 0 && due - previousDue > kPictureGapMs) {
                m_time.unlock(true);
                m_search.lost();
            }
            // Where the pictures lead the time (MPEG-PS), a picture libVLC
            // shows late (its clock held back, after a pause) is the next
            // frame still: the time waits for it rather than running ahead.
            const qint64 interval = previousDue >= 0 ? due - previousDue : -1;
            // Pictures that come seldom (a still stretch) are no such delay.
            if (withholds() && m_time.isLocked() && m_frameInterval > 0 && interval > 2 * m_frameInterval
                && interval <= 4 * m_frameInterval && m_lastInterval > 0 && 2 * m_lastInterval <= 3 * m_frameInterval)
                m_time.delayLock(interval - m_frameInterval);
            m_lastInterval = interval;
            if (interval >= kBurstMs && interval < kPictureDrivesMs)
                m_frameInterval = m_frameInterval < 0 ? interval : (m_frameInterval * 7 + interval) / 8;
            m_search.pictureCame();
            // A start's first picture comes at once; the next ones wait
            // until one is found.
            if (m_withholding && m_hold.shown())
                m_frames.hold();
            emitTime(m_time.pictureShown(due));
            // Afresh from the start of the file: the picture after the first
            // is the file's second frame.
            if (m_placeSecondAt > 0) {
                if (std::exchange(m_firstSeen, true)) {
                    emitTime(m_time.locked(m_placeSecondAt, due));
                    m_placeSecondAt = -1;
                }
            }
            askForMatch();
        }
    }
    emit frameReady();
}

void VlcMediaPlayer::askForMatch()
{
    // The exact frame asked comes first: the decoder answers only its
    // newest request.
    if (m_wantThumb || !m_policy.mayLook() || !m_search.wantsLook(m_clock.elapsed()) || !m_media
        || !m_media->isLocalFile())
        return;
    m_matchRun = m_search.run();
    m_wantThumb = true;
}

void VlcMediaPlayer::matchPicture()
{
    PictureThumb thumb;
    qint64 due = -1;
    {
        std::lock_guard<std::mutex> lock(m_thumbMutex);
        thumb = std::move(m_thumb);
        m_thumb = PictureThumb();
        due = m_thumbDue;
        m_thumbDue = -1;
    }
    if (m_matchRun != m_search.run() || !m_time.playing() || !m_media)
        return;
    // No picture was taken (a new run took the slot first).
    if (due < 0) {
        m_search.dropped();
        return;
    }
    const bool locked = m_time.isLocked();
    if (!thumb.isValid()) {
        m_search.flat(m_clock.elapsed(), locked);
        return;
    }
    // Where the time puts the picture, or else where the run started.
    int around = m_time.pictureTime(due);
    if (around < 0)
        around = qMax(0, m_time.lastHandedOn());
    const PictureSearch::Window window = m_search.look(m_clock.elapsed(), around, locked);
    m_matchDue = due;
    m_matchRequest = m_exact->requestMatch(m_media->currentLocation(), m_mediaSerial.load(), thumb,
                                           window.fromMs, window.toMs);
}

void VlcMediaPlayer::pictureMatched(int request, int ms)
{
    if (request != m_matchRequest)
        return;
    m_matchRequest = 0;
    if (m_matchRun != m_search.run() || !m_time.playing()) {
        m_search.dropped();
        return;
    }
    switch (m_search.answered(m_clock.elapsed(), ms, m_time.isLocked())) {
    case PictureSearch::Verdict::Stay:
        return;
    case PictureSearch::Verdict::Lost:
        m_time.unlock();
        return;
    case PictureSearch::Verdict::Lock:
        if (m_withholding && m_hold.beforeTheSeek(ms)) {
            // Looked for again with the next pictures.
            m_search.lost();
            return;
        }
        emitTime(m_time.locked(ms, m_matchDue));
        // Found before a start's time (libVLC started at a key frame before
        // it): its pictures up to that time stay off.
        if (!m_withholding || m_hold.found(m_time.pictureTime(m_pictureDue.load() + kPictureLeadMs)))
            stopWithholding();
        return;
    }
}

void VlcMediaPlayer::dropMatch()
{
    if (m_matchRequest == 0)
        return;
    m_matchRequest = 0;
    m_search.dropped();
}

void VlcMediaPlayer::newRun(bool fresh)
{
    m_placeSecondAt = -1;
    m_search.newRun(fresh);
    m_matchRequest = 0;
    m_lastPictureDue = -1;
    m_wantThumb = false;
}

int VlcMediaPlayer::fromLibVlc(int ms) const
{
    return ms < 0 ? ms : qMax(0, ms - m_mediaClock.leadMs);
}

void VlcMediaPlayer::mediaClockProbed(int media, const MediaClock &clock)
{
    if (media != m_probe)
        return;
    m_mediaClock = clock;
    m_clockKnown = true;
    m_search.setMedia(clock.streamClock, clock.exactLead);
    m_policy.setMedia(!clock.streamClock ? StartPolicy::Seeking::Time
                      : clock.exactLead  ? StartPolicy::Seeking::KeyTime
                                         : StartPolicy::Seeking::KeyPlace,
                      m_media && m_media->isLocalFile(), clock.leadMs);
    m_time.setLead(clock.leadMs);
    m_time.setFirstPictureOnTime(!clock.streamClock);
    m_time.setReportsWander(clock.streamClock && !clock.exactLead);
}

void VlcMediaPlayer::emitTime(int ms)
{
    if (ms >= 0 && !m_hidden)
        emit timeChanged(ms);
}

void VlcMediaPlayer::tick()
{
    emitTime(m_time.tick());
}

void VlcMediaPlayer::timeStopped()
{
    m_ticker->stop();
    m_time.stopped();
}

void VlcMediaPlayer::handleEvent(const libvlc_event_t *event, void *data)
{
    // Runs on a libVLC thread: only copy the values and post them; calling
    // back into libVLC from here could dead-lock.
    auto *self = static_cast<VlcMediaPlayer *>(data);
    auto post = [self](auto &&call) {
        QMetaObject::invokeMethod(self, std::forward<decltype(call)>(call), Qt::QueuedConnection);
    };
    // Events of a media that was replaced before the GUI got to them (an
    // end, an error, a time) say nothing about the current one.
    const int media = self->m_mediaSerial.load();
    auto postCurrent = [self, media, post](auto &&call) {
        post([self, media, call] {
            if (media == self->m_mediaSerial.load())
                call();
        });
    };
    switch (event->type) {
    case libvlc_MediaPlayerOpening:
        post([self] { emit self->opening(); emit self->stateChanged(); });
        break;
    case libvlc_MediaPlayerBuffering: {
        const float percent = event->u.media_player_buffering.new_cache;
        post([self, percent] { emit self->buffering(percent); });
        break;
    }
    case libvlc_MediaPlayerPlaying: {
        // libVLC's clock runs from the moment of the event, not of its
        // arrival on the GUI thread.
        const qint64 at = self->m_time.now();
        post([self, at] {
            // The pending pause stays until libVLC reports it done.
            if (self->m_pendingPause && self->m_core) {
                ++self->m_pausesAsked;
                libvlc_media_player_set_pause(self->m_core, 1);
            } else {
                // A pause undone before its report came: libVLC's pictures
                // again, unless they are withheld until one is found.
                self->dropExactFrame(self->m_withholding || self->m_pictureKept);
                // A start, or a pause undone: the run goes on from the play head.
                if (!self->m_time.playing()) {
                    const bool fresh = self->m_time.lastHandedOn() < 0 || self->m_time.seekedWhilePaused();
                    self->newRun(fresh);
                    self->withholdPictures(fresh);
                    self->m_time.resumed();
                }
                self->m_time.runningFrom(at);
                self->m_ticker->start();
            }
            if (self->m_hidden)
                return;
            if (std::exchange(self->m_keptShowsOnResume, false) && self->m_withholding) {
                self->m_pictureDue = self->m_time.now();
                self->stopWithholding(true);
            }
            emit self->playing();
            emit self->stateChanged();
        });
        break;
    }
    case libvlc_MediaPlayerPaused: {
        const qint64 at = self->m_time.now();
        postCurrent([self, at] {
            // libVLC stands before a start's point, out of sight.
            if (self->m_hiddenPauses > 0) {
                --self->m_hiddenPauses;
                if (self->m_hidden && self->m_policy.readiness() == StartPolicy::Ready::Pausing) {
                    self->m_policy.standing();
                    self->m_time.paused(-1, at);
                }
                return;
            }
            // libVLC played out of sight to the end: the start is made in
            // sight when Play comes.
            if (self->m_hidden) {
                self->endedOutOfSight();
                return;
            }
            // Not asked, or undone by a resume since: nothing stands still.
            const bool asked = self->m_pendingPause;
            self->m_pendingPause = false;
            // libVLC pauses by itself only at the end.
            const bool expected = self->m_pausesAsked > 0;
            self->m_pausesAsked = qMax(0, self->m_pausesAsked - 1);
            // A pause asked and undone, or one libVLC let pass, still leaves
            // its end: a pause nobody waits for at the end of the file.
            const bool atTheEnd = !asked && self->m_core && libvlc_media_player_get_position(self->m_core) >= 0.99f;
            if ((!expected || atTheEnd) && self->m_endedAt < 0) {
                if (!self->endOfAnOldRun())
                    self->reachedEnd();
                return;
            }
            if (asked) {
                self->m_ticker->stop();
                // The pause stands at the picture libVLC left on screen; our
                // frame at that time takes its place (libVLC's may be a
                // scaled or older one), so picture, time and cue agree. A
                // seek made since has its own frame and time.
                int ms = -1;
                if (!self->m_seekedWhilePausing) {
                    ms = self->m_lastPictureMs >= 0 && self->m_pausePictureMs >= 0
                             ? self->m_pausePictureMs
                             : self->time();
                }
                if (self->m_exactRequest == 0 && self->m_exactTime < 0 && ms >= 0
                    && self->requestExactFrame(ms)) {
                    self->m_exactTime = ms;
                    self->m_pauseFrameAt = self->m_time.now();
                    self->m_afterPause = true;
                }
                self->emitTime(self->m_time.paused(ms, at));
            }
            emit self->paused();
            emit self->stateChanged();
        });
        break;
    }
    case libvlc_MediaPlayerStopped:
        // Not one of a run that was restarted.
        postCurrent([self] {
            self->m_pendingPause = false;
            // libVLC reports a stop after the end too: the play head stays.
            if (self->m_endedAt < 0)
                self->timeStopped();
            emit self->stopped();
            emit self->stateChanged();
        });
        break;
    case libvlc_MediaPlayerEndReached:
        postCurrent([self] {
            if (self->m_hidden) {
                self->endedOutOfSight();
                return;
            }
            self->m_pendingPause = false;
            if (self->m_endedAt < 0 && !self->endOfAnOldRun())
                self->reachedEnd();
        });
        break;
    case libvlc_MediaPlayerEncounteredError:
        postCurrent([self] {
            self->m_pendingPause = false;
            self->timeStopped();
            emit self->error();
            emit self->stateChanged();
        });
        break;
    case libvlc_MediaPlayerTimeChanged: {
        const int ms = int(event->u.media_player_time_changed.new_time);
        // The moment of the report, not of its arrival on the GUI thread.
        const qint64 at = self->m_time.now();
        postCurrent([self, ms, at] {
            self->m_mediaPlayed = self->m_mediaPlayed || ms > 0;
            // Taken only against the media's clock; and a still picture of
            // ours (a pause, a paused seek, the end) has its own time.
            if (!self->clockReady()
                || (!self->m_time.playing()
                    && (self->m_exactRequest != 0 || self->m_exactTime >= 0 || self->m_endedAt >= 0)))
                return;
            if (self->m_core)
                self->m_time.setRate(double(libvlc_media_player_get_rate(self->m_core)));
            const int handed = self->m_time.reported(ms, at);
            if (handed >= 0 || qAbs(ms - self->m_restartFrom) <= VlcTimeSource::kSeekToleranceMs)
                self->m_restartFrom = -1;
            self->emitTime(handed);
        });
        break;
    }
    case libvlc_MediaPlayerLengthChanged: {
        const int ms = int(event->u.media_player_length_changed.new_length);
        postCurrent([self, ms] {
            self->m_mediaPlayed = self->m_mediaPlayed || ms > 0;
            self->m_time.setLength(ms);
            emit self->lengthChanged(ms);
        });
        break;
    }
    case libvlc_MediaPlayerPositionChanged: {
        const float position = event->u.media_player_position_changed.new_position;
        post([self, position] { emit self->positionChanged(position); });
        break;
    }
    case libvlc_MediaPlayerSeekableChanged: {
        const bool seekable = event->u.media_player_seekable_changed.new_seekable != 0;
        post([self, seekable] { emit self->seekableChanged(seekable); });
        break;
    }
    case libvlc_MediaPlayerVout: {
        const int count = event->u.media_player_vout.new_count;
        post([self, count] {
            self->m_mediaPlayed = self->m_mediaPlayed || count > 0;
            if (count > 0)
                self->m_policy.setPictures(true);
            emit self->vout(count);
        });
        break;
    }
    default:
        break;
    }
}

bool VlcMediaPlayer::endOfAnOldRun()
{
    // A start under way (its exact frame asked, or libVLC sent to it): the
    // end is of the place libVLC leaves, reported before the start took
    // effect. libVLC plays on from the start's place; if it still stands at
    // the end a while later, the end is the start's own.
    if (!m_policy.starting() && !m_policy.waitsForExact() && m_restartFrom < 0)
        return false;
    m_endCheck->start();
    return true;
}

void VlcMediaPlayer::checkEnd()
{
    if (!m_core || m_endedAt >= 0 || m_hidden || m_pendingPause || m_pausesAsked > 0)
        return;
    // Paused by libVLC itself: at the end.
    if (libvlc_media_player_get_state(m_core) == libvlc_Paused)
        reachedEnd();
}

void VlcMediaPlayer::reachedEnd()
{
    const int shownMs = m_time.lastHandedOn();
    timeStopped();
    // libVLC ends a file it cannot demux (not a media file at all) like a
    // played one; without a single track it is an error. A played media may
    // have given its tracks back by now: what it showed while playing counts.
    if (!m_mediaPlayed && m_media && m_media->core()) {
        libvlc_media_track_t **tracks = nullptr;
        const unsigned count = libvlc_media_tracks_get(m_media->core(), &tracks);
        libvlc_media_tracks_release(tracks, count);
        if (count == 0) {
            emit error();
            emit stateChanged();
            return;
        }
    }
    // Nothing held back stays so at the end.
    m_policy.released();
    setSound(true);
    stopHolding();
    m_withholding = false;
    ended(shownMs);
    emit end();
    emit stateChanged();
}

void VlcMediaPlayer::ended(int shownMs)
{
    // libVLC's last report may lie a few hundred milliseconds before the
    // end, and its length may be unknown or an estimate (MPEG-PS): the play
    // head goes to the end, then to the file's last frame, which is what the
    // exact frame at a time past the end is. In stream containers libVLC's
    // length falls short of the last picture's end, which the play head may
    // have passed already: it does not step back to it.
    int at = length();
    if (at <= 0 && m_core)
        at = int(libvlc_media_player_get_time(m_core));
    m_restartFrom = -1;
    if (at < 0)
        return;
    m_endedAt = at;
    m_endMs = at;
    m_exactTime = -1;
    m_endRequest = requestExactFrame(kPastTheEndMs) ? m_exactRequest : 0;
    emitTime(m_time.paused(qMax(at, shownMs)));
}

void VlcMediaPlayer::cutAtThePoint(int pointMs)
{
    const PointLook::Seen seen = m_pointLook.seen();
    if (m_soundOn || !m_sound || pointMs < 0 || seen.fromMs < 0 || seen.fromMs > pointMs)
        return;
    soundFrom(seen.dateUs + qint64(pointMs - seen.fromMs) * 1000);
}

void VlcMediaPlayer::soundFrom(qint64 dateUs)
{
    if (m_soundOn || !m_sound)
        return;
    m_soundOn = true;
    m_sound->openAt(dateUs);
}

void VlcMediaPlayer::setSound(bool on, bool withTheNextPicture)
{
    if (m_soundOn == on)
        return;
    m_soundOn = on;
    if (!m_core)
        return;
    // Our own output holds the sound, or lets it go on (the point's cut,
    // when known, comes through soundFrom).
    if (m_sound) {
        if (on)
            m_sound->openNow();
        else
            m_sound->hold();
        return;
    }
    // libVLC's own output may run a little behind its pictures: on with the
    // next one.
    if (on && withTheNextPicture) {
        m_soundOnAt = m_clock.elapsed();
        m_soundWithPicture = true;
        return;
    }
    m_soundWithPicture = false;
    libvlc_audio_set_mute(m_core, on ? 0 : 1);
}

void VlcMediaPlayer::soundWithThePicture()
{
    if (m_soundWithPicture.exchange(false))
        libvlc_audio_set_mute(m_core, 0);
}

void VlcMediaPlayer::carryOut(const StartPolicy::Command &command)
{
    m_pictureKept = false;
    using Do = StartPolicy::Command::Do;
    switch (command.what) {
    case Do::Nothing:
    case Do::Resume:
    case Do::AwaitExact:
        return;
    case Do::Reveal:
        reveal(command);
        return;
    case Do::AskExact:
        setSound(m_policy.soundOn());
        m_policy.startBegan(m_clock.elapsed());
        if (!requestExactFrame(command.fromMs)) {
            // Not ours to decode after all: libVLC's own seek.
            m_policy.exactAnswered(false, StartPolicy::Key());
            if (m_core)
                libvlc_media_player_set_time(m_core, libvlc_time_t(command.fromMs + m_mediaClock.leadMs));
        }
        return;
    case Do::LibVlcSeek:
        m_hidden = false;
        setSound(m_policy.soundOn());
        m_policy.startBegan(m_clock.elapsed());
        if (m_core)
            libvlc_media_player_set_time(m_core, libvlc_time_t(command.libVlcTimeMs));
        return;
    case Do::Start:
        startAt(command);
        return;
    }
}

void VlcMediaPlayer::startAt(const StartPolicy::Command &command)
{
    if (!m_core)
        return;
    const int from = command.fromMs;
    setSound(m_policy.soundOn());
    m_policy.startBegan(m_clock.elapsed(), command.earlierMs);
    // The play head's picture, ours, stays until libVLC's is placed: libVLC
    // lands where it can, before the point.
    if (command.fresh) {
        restartFresh(command);
        return;
    }
    const QImage shown = m_frames.current();
    StartPolicy::Command start = command;
    // Where libVLC's seek lands on the time, it is sent before the point so
    // that the point's own frame is found by its look; a flat picture (a
    // fade, a black frame) has none: libVLC goes to the point itself, and
    // the picture its seek settles on is there.
    if (!m_mediaClock.streamClock && !command.byPlace && command.earlierMs > 0
        && !(shown.format() == QImage::Format_RGB32
             && PictureThumb::fromRgb32(shown.constBits(), shown.width(), shown.height(), shown.bytesPerLine())
                    .isValid())) {
        start.libVlcTimeMs = from + m_mediaClock.leadMs;
        start.earlierMs = 0;
    }
    m_frames.hold();
    m_frames.restarted();
    dropExactFrame(true);
    m_endedAt = -1;
    timeStopped();
    newRun(true);
    // Made ready out of sight, the player stays paused at the point.
    m_hidden = start.hidden;
    m_hiddenFrom = from;
    m_hiddenStart = start;
    // The play head moves with the run's first picture at the point.
    m_time.started(from);
    // No picture will tell when the point comes: the sound does, from where
    // libVLC's seek lands.
    if (start.soundAtLanding && m_sound && !m_soundOn) {
        m_sound->openAtLanding(qint64(from) * 1000);
        start.libVlcTimeMs = SoundOutput::landingSeekMs(from, m_sound->blockUs()) + m_mediaClock.leadMs;
    }
    if (start.byPlace)
        libvlc_media_player_set_position(m_core, float(start.place));
    else
        libvlc_media_player_set_time(m_core, libvlc_time_t(start.libVlcTimeMs));
    // Sent to a key frame's place, libVLC decodes the key frame but shows
    // first the picture after it.
    sentToKey(start.byPlace && m_exactKey.timeMs == from ? m_exactKey.keyMs + m_frameMs : -1);
    holdForTheStart(from, start.earlierMs, shown);
    m_settle.begin(m_hold.active() && !start.byPlace && start.earlierMs == 0 && !m_mediaClock.streamClock,
                   start.nextMs);
    // libVLC's own time answers the old place until its seek has taken
    // effect.
    m_restartFrom = from;
    // libVLC's reports from before the seek took effect are not handed on.
    m_time.seeked(from);
    switch (libvlc_media_player_get_state(m_core)) {
    case libvlc_Playing:
        // A seek while playing (or a pause not made yet, which this
        // undoes): libVLC's clock runs on from here.
        m_time.runningFrom(m_time.now());
        m_ticker->start();
        libvlc_media_player_set_pause(m_core, 0);
        break;
    case libvlc_Paused:
        libvlc_media_player_set_pause(m_core, 0);
        break;
    default:
        libvlc_media_player_play(m_core);
        break;
    }
}

void VlcMediaPlayer::holdForTheStart(int fromMs, int earlierMs, const QImage &shown)
{
    withholdPictures(false, fromMs, earlierMs);
    withholdUntil(fromMs, shown, earlierMs);
}

void VlcMediaPlayer::pauseOutOfSight()
{
    if (!m_core)
        return;
    ++m_hiddenPauses;
    libvlc_media_player_set_pause(m_core, 1);
}

void VlcMediaPlayer::sentToKey(int keyMs)
{
    m_keyPlacing = keyMs >= 0;
    m_placedByKey = false;
    m_runKeyMs = keyMs;
    m_runSentAt = m_clock.elapsed();
}

int VlcMediaPlayer::toldFrom() const
{
    const PointLook::Seen seen = m_pointLook.seen();
    if (seen.fromMs < 0)
        return -1;
    // libVLC shows each picture when due or drops it: the time since one
    // told apart says where the one shown now lies.
    return seen.fromMs + int(qMax<qint64>(0, m_pictureDateUs.load() - seen.dateUs) / 1000);
}

void VlcMediaPlayer::approachedOutOfSight(qint64 due)
{
    if (m_policy.readiness() != StartPolicy::Ready::Running)
        return;
    Q_UNUSED(due);
    // The picture just told apart, or one told apart before it and the time
    // gone by since. libVLC's time is no guide: just after its seek it may
    // still show a picture or two of the old place.
    const int from = toldFrom();
    if (from < 0)
        return;
    if (m_policy.approached(from, m_frameMs))
        pauseOutOfSight();
}

int VlcMediaPlayer::framesPastThePoint() const
{
    const PointLook::Seen seen = m_pointLook.seen();
    if (seen.fromMs < 0 || m_frameMs <= 0)
        return 0;
    const int pointFrom = m_hiddenStart.pointFromMs >= 0 ? m_hiddenStart.pointFromMs : m_hiddenFrom;
    return qRound((seen.fromMs + seen.after * m_frameMs - pointFrom) / m_frameMs);
}

void VlcMediaPlayer::reveal(const StartPolicy::Command &command)
{
    // How many frames past the point's libVLC's last picture out of sight
    // lies: it shows one more after it is asked to pause, now and then more.
    const int past = command.resume ? framesPastThePoint() : 0;
    if (past >= 2) {
        // Gone too far to show the frame after the point next: the start is
        // made in sight from before the point after all.
        StartPolicy::Command start = m_hiddenStart;
        start.hidden = false;
        m_hidden = false;
        m_pendingPause = false;
        m_exactTime = -1;
        startAt(start);
        return;
    }
    m_hidden = false;
    m_pendingPause = false;
    m_pictureKept = false;
    const int from = m_hiddenFrom;
    m_exactTime = -1;
    // libVLC goes on from before the point: a run of its own from the
    // point, its pictures kept off until the point's (the hold's waits
    // count from now), the play head placed by libVLC's reports from now.
    newRun(true);
    m_time.started(from);
    m_time.seeked(from);
    m_restartFrom = from;
    // The looks go on from where libVLC stands; their waits count from now.
    // libVLC showed one picture more after it was asked to pause: one past
    // the point (it could not stand before it) shows as libVLC plays on, in
    // its place before the next.
    m_pointLook.takePassed();
    m_keptShowsOnResume = past == 1;
    m_hold.restartClock();
    m_settle.begin(false, m_hiddenStart.nextMs);
    m_withholding = true;
    m_frames.hold();
    // Still on its way, libVLC has the rest of the way to play out.
    m_policy.startBegan(m_clock.elapsed(), command.resume ? 0 : m_hiddenStart.earlierMs);
    m_ticker->start();
    // The point's moment, told before libVLC stood: the sound is cut there
    // (its date moves on with libVLC's pause).
    cutAtThePoint(from);
    if (command.resume && m_core)
        libvlc_media_player_set_pause(m_core, 0);
    emit stateChanged();
}

void VlcMediaPlayer::endedOutOfSight()
{
    m_policy.notReady();
    stopHolding();
    m_withholding = false;
    m_time.paused(-1);
}

void VlcMediaPlayer::dropOutOfSight()
{
    if (!m_hidden)
        return;
    // libVLC stops where it is, out of sight: the next start moves it.
    if (m_policy.readiness() == StartPolicy::Ready::Running)
        pauseOutOfSight();
    stopHolding();
    m_withholding = false;
    m_time.paused(-1);
}

void VlcMediaPlayer::restartFresh(const StartPolicy::Command &command)
{
    const int from = qMax(0, command.fromMs);
    const QImage shown = m_frames.current();
    dropExactFrame(true);
    m_endedAt = -1;
    // What the stop reports belongs to the old run, and so does a picture
    // libVLC still shows while it stops: the picture on screen stays until
    // the new run has one.
    libvlc_media_player_stop(m_core);
    m_frames.hold();
    m_frames.restarted();
    ++m_mediaSerial;
    m_pausesAsked = 0;
    timeStopped();
    newRun(true);
    m_hidden = command.hidden;
    m_hiddenFrom = from;
    m_hiddenStart = command;
    m_time.started(from);
    if (from == 0) {
        // libVLC shows its first picture at once, before its clock runs.
        m_frames.releaseOnNextPicture();
        if (withholds()) {
            // From the start of the file its pictures are the file's frames
            // in order, none kept from elsewhere: they show as they come,
            // the one after the first placing the time.
            stopHolding();
            m_withholding = false;
            m_placeSecondAt = m_exactKey.timeMs == 0 && m_exactKey.nextMs > 0 ? m_exactKey.nextMs
                                                                               : qRound(m_frameMs);
            m_firstSeen = false;
        } else {
            withholdPictures(true);
        }
    } else {
        // A point in the file's first group of pictures: its pictures wait
        // for the point, as from a seek.
        holdForTheStart(from, from, shown);
        sentToKey(0);
        m_settle.begin(false, command.nextMs);
        m_restartFrom = from;
        m_time.seeked(from);
    }
    libvlc_media_player_play(m_core);
}

void VlcMediaPlayer::setVideoWidget(VlcWidgetVideo *widget)
{
    if (m_videoWidget == widget)
        return;
    m_videoWidget = widget;
    if (widget)
        widget->setMediaPlayer(this);
}

void VlcMediaPlayer::openOnly(VlcMedia *media)
{
    m_playOnExact = false;
    m_placeSecondAt = -1;
    m_endCheck->stop();
    m_afterPause = false;
    m_hidden = false;
    m_hiddenPauses = 0;
    m_pendingPause = false;
    m_pictureKept = false;
    m_pausesAsked = 0;
    m_frameInterval = -1;
    m_lastInterval = -1;
    m_policy.reset();
    m_policy.setMedia(StartPolicy::Seeking::Time, media && media->isLocalFile(), 0);
    m_policy.setPictures(false);
    setSound(true);
    stopHolding();
    m_withholding = false;
    m_media = media;
    m_mediaPlayed = false;
    m_endedAt = -1;
    m_restartFrom = -1;
    timeStopped();
    dropExactFrame();
    newRun();
    // Until the file is read, libVLC's time is not taken: it may run ahead
    // of the pictures.
    m_mediaClock = MediaClock();
    m_search.setMedia(false, false);
    m_clockKnown = !media || !media->isLocalFile();
    m_clockAskedAt = m_clock.elapsed();
    m_time.setLead(0);
    m_time.setPictures(false);
    m_time.setFirstPictureOnTime(true);
    m_time.setReportsWander(false);
    // Nothing of the previous media stays on the surface.
    m_frames.clear();
    m_lastPictureMs = -1;
    m_lastShownMs = -1;
    emit frameReady();
    // libVLC pauses at the end instead of ending: playing again goes on
    // with the input it has, the sound and the picture as they were set.
    if (media && media->core()) {
        libvlc_media_add_option(media->core(), ":play-and-pause");
        // A seek by place in MPEG-TS reads from that byte (not from the
        // time its place would have at an even rate): a start goes to its
        // key frame's own packets.
        libvlc_media_add_option(media->core(), ":ts-seek-percent");
    }
    if (m_core)
        libvlc_media_player_set_media(m_core, media ? media->core() : nullptr);
    // After the old media is gone: whatever it still reported carries the
    // old number.
    ++m_mediaSerial;
    if (media && media->isLocalFile())
        m_exact->probe(media->currentLocation(), ++m_probe);
}

bool VlcMediaPlayer::clockReady()
{
    // A file that takes too long to read plays by libVLC's time as it is.
    if (!m_clockKnown && m_clock.elapsed() - m_clockAskedAt > kClockWaitMs)
        m_clockKnown = true;
    return m_clockKnown;
}

void VlcMediaPlayer::open(VlcMedia *media)
{
    openOnly(media);
    play();
}

void VlcMediaPlayer::play()
{
    if (m_endedAt < 0 && state() == Vlc::Paused) {
        resume();
        return;
    }
    m_pendingPause = false;
    m_pictureKept = false;
    const int endedAt = m_endedAt;
    if (endedAt < 0) {
        dropExactFrame();
        if (m_core)
            libvlc_media_player_play(m_core);
        return;
    }
    // libVLC stands paused at the end: it goes to the play head, or to the
    // start while the play head is still at the end.
    carryOut(m_policy.playFromEnd(endedAt >= m_endMs ? 0 : endedAt));
}

void VlcMediaPlayer::pause()
{
    if (!m_core)
        return;
    // Play was waiting for the exact frame: it stays paused.
    if (std::exchange(m_playOnExact, false))
        return;
    if (m_pendingPause || m_hidden)
        return;
    const libvlc_state_t now = libvlc_media_player_get_state(m_core);
    const bool starting = now == libvlc_NothingSpecial && m_media;
    if (!starting && now != libvlc_Opening && now != libvlc_Buffering && now != libvlc_Playing)
        return;
    // libVLC pauses asynchronously: until it reports the pause, state()
    // answers Paused, so a quick play after pause resumes instead of pausing
    // twice. The time holds from here; the pause reports the exact one.
    m_pendingPause = true;
    // A start that had not reached its point yet: the pause stands at the
    // point, and playing on starts there again.
    const bool midStart = m_policy.starting() || m_policy.waitsForExact();
    const int startFrom = m_policy.waitsForExact() ? m_exactTarget : m_policy.startingFromMs();
    m_policy.pauseAsked();
    stopHolding();
    m_withholding = false;
    m_ticker->stop();
    m_pausePictureMs = m_time.lastHandedOn();
    m_pauseFrameAt = -1;
    m_seekedWhilePausing = false;
    m_time.paused(-1);
    if (midStart && startFrom >= 0) {
        m_seekedWhilePausing = true;
        if (m_exactRequest == 0 || m_exactTarget != startFrom)
            requestExactFrame(startFrom);
        m_time.seeked(startFrom);
    }
    if (libvlc_media_player_can_pause(m_core)) {
        ++m_pausesAsked;
        libvlc_media_player_set_pause(m_core, 1);
        if (m_sound)
            m_sound->playerPaused();
    }
}

bool VlcMediaPlayer::restartsAfterPausedSeek() const
{
    return m_media && m_media->isLocalFile();
}

bool VlcMediaPlayer::withholds() const
{
    return m_media && m_media->isLocalFile() && m_mediaClock.streamClock && !m_mediaClock.exactLead;
}

void VlcMediaPlayer::resume()
{
    m_pendingPause = false;
    m_pictureKept = false;
    const StartPolicy::Command command = m_policy.playAsked();
    if (command.what == StartPolicy::Command::Do::AwaitExact) {
        // Plays once the exact frame is here.
        m_playOnExact = true;
        return;
    }
    if (command.what == StartPolicy::Command::Do::Reveal) {
        reveal(command);
        return;
    }
    // Out of sight but not on its way (its exact frame not come yet):
    // libVLC stands where it was stopped, and the start goes from there.
    m_hidden = false;
    if (command.what == StartPolicy::Command::Do::Start) {
        carryOut(command);
        return;
    }
    // libVLC plays on from the picture it paused on: its pictures show as
    // they come, in order; after a seek libVLC made itself (a file we do
    // not decode) they wait until one is found.
    const bool fresh = m_time.seekedWhilePaused();
    const int nextMs = m_exactTime >= 0 && m_exactKey.timeMs == m_exactTime ? m_exactKey.nextMs : -1;
    m_afterPause = false;
    dropExactFrame(fresh && withholds());
    if (!m_core)
        return;
    // libVLC plays on from where it stood: no key frame places its pictures.
    sentToKey(-1);
    newRun(fresh);
    if (fresh) {
        withholdPictures(true);
    } else {
        stopHolding();
        m_withholding = false;
    }
    if (m_time.lastHandedOn() >= 0)
        m_time.resumed(nextMs);
    m_resumeAwaits = true;
    libvlc_media_player_set_pause(m_core, 0);
}

void VlcMediaPlayer::stop()
{
    m_playOnExact = false;
    m_placeSecondAt = -1;
    m_endCheck->stop();
    m_afterPause = false;
    m_hidden = false;
    m_hiddenPauses = 0;
    m_pendingPause = false;
    m_pictureKept = false;
    m_pausesAsked = 0;
    m_policy.reset();
    setSound(true);
    stopHolding();
    m_withholding = false;
    m_endedAt = -1;
    m_restartFrom = -1;
    timeStopped();
    dropExactFrame();
    newRun();
    if (m_core)
        libvlc_media_player_stop(m_core);
    m_frames.clear();
    m_lastPictureMs = -1;
    m_lastShownMs = -1;
    emit frameReady();
}

void VlcMediaPlayer::holdPicture()
{
    m_frames.hold();
    m_pictureKept = true;
}

void VlcMediaPlayer::release()
{
    stop();
    m_media = nullptr;
    // libVLC is stopped: no picture is written any more.
    if (m_core)
        libvlc_media_player_set_media(m_core, nullptr);
    ++m_mediaSerial;
    ++m_probe;
    m_frames.freeBuffers();
    m_exact->closeDecoder();
    emit frameReady();
}

int VlcMediaPlayer::time() const
{
    if (m_exactTime >= 0)
        return m_exactTime;
    if (m_endedAt >= 0)
        return m_endedAt;
    // A still picture of ours on its way (libVLC may not even have been
    // asked to seek there).
    if (m_exactRequest != 0)
        return m_exactTarget;
    if (m_hidden)
        return m_hiddenFrom;
    if (m_restartFrom >= 0)
        return m_restartFrom;
    if (!m_core)
        return -1;
    // While playing, the time of the picture on screen.
    if (m_time.playing() && m_time.lastHandedOn() >= 0)
        return m_time.lastHandedOn();
    return fromLibVlc(int(libvlc_media_player_get_time(m_core)));
}

void VlcMediaPlayer::setTime(int ms)
{
    if (!m_core)
        return;
    dropOutOfSight();
    m_afterPause = false;
    if (m_hidden)
        m_hiddenFrom = qMax(0, ms);
    m_exactTime = -1;
    m_restartFrom = -1;
    if (m_pendingPause)
        m_seekedWhilePausing = true;
    const bool playing = m_time.playing();
    if (playing)
        newRun(true);
    // An ended libVLC (paused at the end) is not asked to seek: the play
    // head moves, and playing starts there. Neither is a paused one: once
    // playing again, libVLC shows pictures it had from before the seek first
    // (in MPEG-PS out of order, and broken ones), while its reports already
    // stand at the new place; playing starts from the play head instead.
    bool exact = false;
    bool libVlcSeeks = false;
    if (m_endedAt >= 0) {
        m_endedAt = qMax(0, ms);
        m_policy.seekedWhileStill(m_endedAt);
        exact = requestExactFrame(ms);
    } else if (restartsAfterPausedSeek() && (m_pendingPause || state() == Vlc::Paused)) {
        m_policy.seekedWhileStill(ms);
        exact = requestExactFrame(ms);
    } else if (state() == Vlc::Paused) {
        libvlc_media_player_set_time(m_core, libvlc_time_t(ms + m_mediaClock.leadMs));
    } else {
        const StartPolicy::Command command = m_policy.seekedWhilePlaying(ms);
        libVlcSeeks = command.what == StartPolicy::Command::Do::LibVlcSeek;
        carryOut(command);
        exact = m_exactRequest != 0;
        // Started there: its pictures wait for the point.
        if (command.what == StartPolicy::Command::Do::Start)
            exact = true;
    }
    if (!exact)
        dropExactFrame();
    if (playing && (libVlcSeeks || m_exactRequest != 0)) {
        withholdPictures(false);
        // libVLC's own seek lands on the frame asked in MP4 and Matroska.
        if (m_mediaClock.streamClock && libVlcSeeks)
            withholdUntil(ms);
    }
    if (!m_media)
        return;
    // Reported from the event loop, as libVLC's own reports are: the caller
    // (a press on the timeline, say) finishes first.
    const int handed = m_time.seeked(ms);
    if (handed < 0)
        return;
    QMetaObject::invokeMethod(this, [this, handed] {
        if (m_time.lastHandedOn() == handed)
            emit timeChanged(handed);
    }, Qt::QueuedConnection);
}

bool VlcMediaPlayer::requestExactFrame(int ms)
{
    m_pictureKept = false;
    if (!m_media || !m_media->isLocalFile())
        return false;
    // What is shown now stays until the exact frame comes. The fetcher
    // answers only its newest request: a match asked before is dropped.
    m_frames.hold();
    dropMatch();
    m_exactTarget = ms;
    m_exactRequest = m_exact->request(m_media->currentLocation(), m_mediaSerial.load(), ms);
    m_policy.exactAsked();
    return true;
}

void VlcMediaPlayer::exactFrameReady(int request, const ExactFrame &frame)
{
    if (request != m_exactRequest)
        return;
    m_exactRequest = 0;
    // The end's own request, or a seek to the end or past it made before
    // that one was answered: the frame is the last. So is a frame before
    // the time asked (libVLC's length, an estimate in MPEG-PS, may lie past
    // the last frame).
    const bool endFound = request == m_endRequest
                          || (m_endedAt >= 0
                              && (m_exactTarget >= m_endMs || (frame.ok && frame.timeMs < m_exactTarget)));
    m_endRequest = 0;
    if (!frame.ok) {
        // A file we cannot decode (a turned picture): libVLC's own seek
        // shows the new place after all.
        const StartPolicy::Command command = m_policy.exactAnswered(false, StartPolicy::Key());
        dropExactFrame();
        carryOut(command);
        emit frameReady();
        playIfAsked();
        return;
    }
    m_frames.showHeld(frame.picture);
    m_exactTime = frame.timeMs;
    m_exactKey = StartPolicy::Key();
    m_exactKey.timeMs = frame.timeMs;
    m_exactKey.keyMs = frame.keyMs;
    m_exactKey.fromMs = frame.fromMs;
    m_exactKey.nextMs = frame.untilMs;
    m_exactKey.last = endFound;
    m_exactKey.told = frame.picture.format() == QImage::Format_RGB32
                      && PictureThumb::fromRgb32(frame.picture.constBits(), frame.picture.width(),
                                                 frame.picture.height(), frame.picture.bytesPerLine())
                             .isValid();
    m_exactBefore.clear();
    for (const ExactFrame::Before &before : frame.before)
        m_exactBefore.push_back({before.fromMs, before.thumb});
    // Frames that look alike up to the point (a still picture) leave only
    // libVLC's time to tell the way by, which in MP4 and Matroska lags its
    // seek: nothing is made ready out of sight, libVLC goes to the point.
    if (m_exactKey.told && !m_mediaClock.streamClock) {
        std::vector<PointLook::Frame> way = m_exactBefore;
        way.push_back({frame.fromMs, PictureThumb::fromRgb32(frame.picture.constBits(), frame.picture.width(),
                                                             frame.picture.height(), frame.picture.bytesPerLine())});
        m_exactKey.told = PointLook::apart(way);
    }
    if (frame.untilMs > frame.fromMs && frame.fromMs >= 0)
        m_frameMs = frame.untilMs - frame.fromMs;
    // A little before the key frame, so that it is read whole (libVLC's
    // position is a float, and it reads on from the next pack).
    if (frame.keyBytes >= 0 && frame.fileBytes > 0) {
        const double before = 4096.0 + double(frame.fileBytes) / double(1 << 22);
        m_exactKey.keyAt = qMax(0.0, double(frame.keyBytes) - before) / double(frame.fileBytes);
    }
    const StartPolicy::Command command = m_policy.exactAnswered(true, m_exactKey);
    if (command.hidden) {
        // Made ready out of sight: the player stands paused on this frame.
        if (endFound)
            m_endMs = frame.timeMs;
        carryOut(command);
        m_exactTime = frame.timeMs;
    } else if (command.what != StartPolicy::Command::Do::Nothing) {
        // A seek while playing: the new place's picture shows until
        // libVLC's is found there.
        carryOut(command);
        emit frameReady();
        playIfAsked();
        return;
    }
    if (m_endedAt >= 0)
        m_endedAt = frame.timeMs;
    if (endFound)
        m_endMs = frame.timeMs;
    // Outside the file's frames the time moves to the picture shown.
    if (frame.timeMs != m_exactTarget) {
        m_time.seeked(frame.timeMs);
        emit timeChanged(frame.timeMs);
    }
    emit frameReady();
    emit exactFrameShown(frame.timeMs);
    playIfAsked();
}

void VlcMediaPlayer::playIfAsked()
{
    if (std::exchange(m_playOnExact, false))
        resume();
}

void VlcMediaPlayer::dropExactFrame(bool keepPicture)
{
    m_exact->cancel();
    m_exactRequest = 0;
    m_policy.exactDropped();
    dropMatch();
    m_exactTime = -1;
    if (!keepPicture)
        m_frames.release();
}

int VlcMediaPlayer::length() const
{
    return m_core ? int(libvlc_media_player_get_length(m_core)) : -1;
}

Vlc::State VlcMediaPlayer::state() const
{
    if (!m_core)
        return Vlc::Idle;
    if (m_pendingPause || m_hidden)
        return Vlc::Paused;
    // libVLC stands paused at the end.
    if (m_endedAt >= 0)
        return Vlc::Ended;
    switch (libvlc_media_player_get_state(m_core)) {
    case libvlc_NothingSpecial: return Vlc::Idle;
    case libvlc_Opening: return Vlc::Opening;
    case libvlc_Buffering: return Vlc::Buffering;
    case libvlc_Playing: return Vlc::Playing;
    case libvlc_Paused: return Vlc::Paused;
    case libvlc_Stopped: return Vlc::Stopped;
    case libvlc_Ended: return Vlc::Ended;
    case libvlc_Error: return Vlc::Error;
    }
    return Vlc::Idle;
}
