#include "platform/vlcwidgetvideo.h"

#include <QEvent>

#include <vlc/vlc.h>

#include "platform/vlcmediaplayer.h"

VlcWidgetVideo::VlcWidgetVideo(QWidget *parent)
    : QFrame(parent)
{
    // libVLC draws into this window: Qt must not clear it on its own.
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
}

VlcWidgetVideo::~VlcWidgetVideo()
{
    // The window dies with the widget; libVLC must stop drawing into it.
    if (m_player && m_bound)
        m_player->setXWindow(0);
}

void VlcWidgetVideo::setMediaPlayer(VlcMediaPlayer *player)
{
    if (m_player == player)
        return;
    if (m_player)
        disconnect(m_player, &QObject::destroyed, this, nullptr);
    m_player = player;
    m_bound = 0;
    if (player) {
        connect(player, &QObject::destroyed, this, [this] {
            m_player = nullptr;
            m_bound = 0;
        });
    }
    if (player && player->videoWidget() != this)
        player->setVideoWidget(this);
    bindWindow();
}

void VlcWidgetVideo::bindWindow()
{
    if (!m_player || !m_player->core())
        return;
    const bool rebind = m_bound != 0;
    m_bound = winId();
    m_player->setXWindow(m_bound);
    libvlc_media_player_t *core = m_player->core();
    // libVLC reads the window only when it opens its video output: a running
    // output is reopened by switching the video track off and on again.
    if (rebind && m_player->currentMedia()) {
        const libvlc_state_t state = libvlc_media_player_get_state(core);
        const int track = libvlc_video_get_track(core);
        if ((state == libvlc_Playing || state == libvlc_Paused) && track >= 0) {
            libvlc_video_set_track(core, -1);
            libvlc_video_set_track(core, track);
        }
    }
}

bool VlcWidgetVideo::event(QEvent *event)
{
    if (event->type() == QEvent::WinIdChange && m_player && m_bound != 0
        && internalWinId() != m_bound && internalWinId() != 0)
        bindWindow();
    return QFrame::event(event);
}
