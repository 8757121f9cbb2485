#include "platform/vlcmediaplayer.h"

#include <cstring>

#include <QMetaObject>
#include <QVector>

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
// A picture sink that decodes and drops every frame. libVLC's players do not
// take "--vout" from the instance, so "--vout=vdummy" is honoured this way.
struct DroppedPictures
{
    QVector<uchar> buffer;
};

unsigned setupDropped(void **opaque, char *chroma, unsigned *width, unsigned *height,
                      unsigned *pitches, unsigned *lines)
{
    auto *sink = new DroppedPictures;
    memcpy(chroma, "RV32", 4);
    pitches[0] = *width * 4;
    lines[0] = *height;
    sink->buffer.resize(int(pitches[0] * lines[0]) + 32);
    *opaque = sink;
    return 1;
}

void cleanupDropped(void *opaque)
{
    delete static_cast<DroppedPictures *>(opaque);
}

void *lockDropped(void *opaque, void **planes)
{
    planes[0] = static_cast<DroppedPictures *>(opaque)->buffer.data();
    return nullptr;
}
} // namespace

VlcMediaPlayer::VlcMediaPlayer(VlcInstance *instance)
    : QObject(instance)
{
    if (instance && instance->core())
        m_core = libvlc_media_player_new(instance->core());
    if (m_core) {
        // Keys and clicks over the picture go to Qt, not to libVLC's window.
        libvlc_video_set_key_input(m_core, 0);
        libvlc_video_set_mouse_input(m_core, 0);
        m_dropPictures = instance->arguments().contains(QStringLiteral("--vout=vdummy"));
        if (m_dropPictures)
            dropPictures();
        libvlc_event_manager_t *manager = libvlc_media_player_event_manager(m_core);
        for (libvlc_event_type_t type : kEvents)
            libvlc_event_attach(manager, type, &VlcMediaPlayer::handleEvent, this);
    }
    m_audio = new VlcAudio(this);
}

VlcMediaPlayer::~VlcMediaPlayer()
{
    if (!m_core)
        return;
    // Detaching waits for a callback in progress, so none runs afterwards.
    libvlc_event_manager_t *manager = libvlc_media_player_event_manager(m_core);
    for (libvlc_event_type_t type : kEvents)
        libvlc_event_detach(manager, type, &VlcMediaPlayer::handleEvent, this);
    libvlc_media_player_stop(m_core);
    libvlc_media_player_release(m_core);
}

void VlcMediaPlayer::handleEvent(const libvlc_event_t *event, void *data)
{
    // Runs on a libVLC thread: only copy the values and post them; calling
    // back into libVLC from here could dead-lock.
    auto *self = static_cast<VlcMediaPlayer *>(data);
    auto post = [self](auto &&call) {
        QMetaObject::invokeMethod(self, std::forward<decltype(call)>(call), Qt::QueuedConnection);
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
    case libvlc_MediaPlayerPlaying:
        post([self] {
            // The pending pause stays until libVLC reports it done.
            if (self->m_pendingPause && self->m_core)
                libvlc_media_player_set_pause(self->m_core, 1);
            emit self->playing();
            emit self->stateChanged();
        });
        break;
    case libvlc_MediaPlayerPaused:
        post([self] {
            self->m_pendingPause = false;
            emit self->paused();
            emit self->stateChanged();
        });
        break;
    case libvlc_MediaPlayerStopped:
        post([self] {
            self->m_pendingPause = false;
            emit self->stopped();
            emit self->stateChanged();
        });
        break;
    case libvlc_MediaPlayerEndReached:
        post([self] {
            self->m_pendingPause = false;
            // libVLC ends a file it cannot demux (not a media file at all)
            // like a played one; without a single track it is an error.
            if (self->m_media && self->m_media->core()) {
                libvlc_media_track_t **tracks = nullptr;
                const unsigned count = libvlc_media_tracks_get(self->m_media->core(), &tracks);
                libvlc_media_tracks_release(tracks, count);
                if (count == 0) {
                    emit self->error();
                    emit self->stateChanged();
                    return;
                }
            }
            emit self->end();
            emit self->stateChanged();
        });
        break;
    case libvlc_MediaPlayerEncounteredError:
        post([self] {
            self->m_pendingPause = false;
            emit self->error();
            emit self->stateChanged();
        });
        break;
    case libvlc_MediaPlayerTimeChanged: {
        const int ms = int(event->u.media_player_time_changed.new_time);
        post([self, ms] { emit self->timeChanged(ms); });
        break;
    }
    case libvlc_MediaPlayerLengthChanged: {
        const int ms = int(event->u.media_player_length_changed.new_length);
        post([self, ms] { emit self->lengthChanged(ms); });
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
        post([self, count] { emit self->vout(count); });
        break;
    }
    default:
        break;
    }
}

void VlcMediaPlayer::dropPictures()
{
    libvlc_video_set_format_callbacks(m_core, &setupDropped, &cleanupDropped);
    libvlc_video_set_callbacks(m_core, &lockDropped, nullptr, nullptr, nullptr);
}

void VlcMediaPlayer::setXWindow(WId window)
{
    if (!m_core)
        return;
    libvlc_media_player_set_xwindow(m_core, uint32_t(window));
    // Handing over a window selects libVLC's window outputs again.
    if (m_dropPictures)
        dropPictures();
}

WId VlcMediaPlayer::xWindow() const
{
    return m_core ? WId(libvlc_media_player_get_xwindow(m_core)) : 0;
}

void VlcMediaPlayer::setVideoWidget(VlcWidgetVideo *widget)
{
    m_videoWidget = widget;
    if (widget)
        widget->setMediaPlayer(this);
}

void VlcMediaPlayer::openOnly(VlcMedia *media)
{
    m_pendingPause = false;
    m_media = media;
    if (m_core)
        libvlc_media_player_set_media(m_core, media ? media->core() : nullptr);
}

void VlcMediaPlayer::open(VlcMedia *media)
{
    openOnly(media);
    play();
}

void VlcMediaPlayer::play()
{
    m_pendingPause = false;
    if (m_core)
        libvlc_media_player_play(m_core);
}

void VlcMediaPlayer::pause()
{
    if (!m_core)
        return;
    if (m_pendingPause)
        return;
    const libvlc_state_t now = libvlc_media_player_get_state(m_core);
    const bool starting = now == libvlc_NothingSpecial && m_media;
    if (!starting && now != libvlc_Opening && now != libvlc_Buffering && now != libvlc_Playing)
        return;
    // libVLC pauses asynchronously: until it reports the pause, state()
    // answers Paused, so a quick play after pause resumes instead of pausing
    // twice.
    m_pendingPause = true;
    if (libvlc_media_player_can_pause(m_core))
        libvlc_media_player_set_pause(m_core, 1);
}

void VlcMediaPlayer::resume()
{
    m_pendingPause = false;
    if (m_core)
        libvlc_media_player_set_pause(m_core, 0);
}

void VlcMediaPlayer::stop()
{
    m_pendingPause = false;
    if (m_core)
        libvlc_media_player_stop(m_core);
}

int VlcMediaPlayer::time() const
{
    return m_core ? int(libvlc_media_player_get_time(m_core)) : -1;
}

void VlcMediaPlayer::setTime(int ms)
{
    if (m_core)
        libvlc_media_player_set_time(m_core, libvlc_time_t(ms));
}

int VlcMediaPlayer::length() const
{
    return m_core ? int(libvlc_media_player_get_length(m_core)) : -1;
}

Vlc::State VlcMediaPlayer::state() const
{
    if (!m_core)
        return Vlc::Idle;
    if (m_pendingPause)
        return Vlc::Paused;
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
