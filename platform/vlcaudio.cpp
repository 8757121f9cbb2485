#include "platform/vlcaudio.h"

#include <vlc/vlc.h>

#include "platform/vlcmediaplayer.h"

VlcAudio::VlcAudio(VlcMediaPlayer *player)
    : QObject(player), m_player(player)
{
    connect(player, &VlcMediaPlayer::playing, this, &VlcAudio::applyPending);
    connect(player, &VlcMediaPlayer::vout, this, &VlcAudio::applyPending);
}

void VlcAudio::setVolume(int volume)
{
    m_volume = qBound(0, volume, 200);
    m_pending = !m_player->core() || libvlc_audio_set_volume(m_player->core(), m_volume) != 0;
}

int VlcAudio::outputVolume() const
{
    return m_player->core() ? libvlc_audio_get_volume(m_player->core()) : -1;
}

void VlcAudio::applyPending()
{
    if (m_pending && m_player->core())
        m_pending = libvlc_audio_set_volume(m_player->core(), m_volume) != 0;
}
