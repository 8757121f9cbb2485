#include "platform/vlcaudio.h"

#include <vlc/vlc.h>

#include <cmath>

#include "platform/soundoutput.h"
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
    // libVLC tells our output no volume it can keep: each new output of
    // its own (after every stop) starts at 100.
    if (SoundOutput *output = m_player->core() ? SoundOutput::attachedTo(m_player->core()) : nullptr)
        output->setVolume(float(m_volume) / 100.0f);
    m_pending = !m_player->core() || libvlc_audio_set_volume(m_player->core(), m_volume) != 0;
}

int VlcAudio::outputVolume() const
{
    if (!m_player->core())
        return -1;
    // libVLC does not know the volume of an output of ours.
    if (const SoundOutput *output = SoundOutput::attachedTo(m_player->core()))
        return int(std::lround(output->volume() * 100.0f));
    return libvlc_audio_get_volume(m_player->core());
}

void VlcAudio::applyPending()
{
    if (m_pending && m_player->core())
        m_pending = libvlc_audio_set_volume(m_player->core(), m_volume) != 0;
}
