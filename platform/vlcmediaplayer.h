#ifndef VLCMEDIAPLAYER_H
#define VLCMEDIAPLAYER_H

#include <QObject>
#include <QPointer>

#include "platform/vlcmedia.h"
#include "platform/vlcwidgetvideo.h"

struct libvlc_media_player_t;
struct libvlc_event_t;
class VlcAudio;
class VlcInstance;

namespace Vlc {
// libVLC's player states, in libVLC's order.
enum State { Idle, Opening, Buffering, Playing, Paused, Stopped, Ended, Error };
} // namespace Vlc

// A libVLC media player. libVLC reports its events on its own threads; the
// player re-emits every one of them on the thread that owns the object (the
// GUI thread), so receivers may touch widgets and call back into the player.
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

    // The surface libVLC draws into; it binds its native window at once and
    // again whenever that window is recreated.
    void setVideoWidget(VlcWidgetVideo *widget);
    VlcWidgetVideo *videoWidget() const { return m_videoWidget; }
    // The X11 window libVLC draws into (0 for none).
    void setXWindow(WId window);
    WId xWindow() const;

    // Sets the media and starts playing it.
    void open(VlcMedia *media);
    // Sets the media without playing it.
    void openOnly(VlcMedia *media);
    VlcMedia *currentMedia() const { return m_media; }

    void play();
    // Pauses an opening or playing media. While the media is still opening
    // libVLC cannot pause (asking it would stop the media), so the pause is
    // made once playback starts. From the call on state() answers Paused;
    // resume() cancels a pause not made yet.
    void pause();
    void resume();
    void stop();

    // Milliseconds; -1 when unknown (no media).
    int time() const;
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

private:
    static void handleEvent(const libvlc_event_t *event, void *data);
    void dropPictures();

    libvlc_media_player_t *m_core = nullptr;
    VlcAudio *m_audio = nullptr;
    QPointer<VlcMedia> m_media;
    QPointer<VlcWidgetVideo> m_videoWidget;
    bool m_pendingPause = false;
    bool m_dropPictures = false; // "--vout=vdummy": decode, show nothing
};

#endif // VLCMEDIAPLAYER_H
