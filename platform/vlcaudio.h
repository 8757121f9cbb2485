#ifndef VLCAUDIO_H
#define VLCAUDIO_H

#include <QObject>

class VlcMediaPlayer;

// Volume of a media player, 0 to 200 (100 is unchanged).
class VlcAudio : public QObject
{
    Q_OBJECT
public:
    explicit VlcAudio(VlcMediaPlayer *player);

    // libVLC accepts a volume only once the audio output exists; a volume
    // set before that is kept and applied when playback starts. Our own
    // sound output takes it at once and keeps it.
    void setVolume(int volume);
    // The volume last asked for; -1 before any.
    int volume() const { return m_volume; }
    // The volume the sound plays at: our sound output's, or libVLC's own
    // output's (-1 without one).
    int outputVolume() const;

private:
    void applyPending();

    VlcMediaPlayer *m_player;
    int m_volume = -1;
    bool m_pending = false;
};

#endif // VLCAUDIO_H
