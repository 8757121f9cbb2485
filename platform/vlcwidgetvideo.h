#ifndef VLCWIDGETVIDEO_H
#define VLCWIDGETVIDEO_H

#include <QFrame>

class VlcMediaPlayer;

// The surface libVLC draws the picture into. It hands its native window to
// the player and hands it again whenever Qt recreates that window (a change
// of the top-level window's flags, as full screen does), so the picture
// never goes black.
class VlcWidgetVideo : public QFrame
{
    Q_OBJECT
public:
    explicit VlcWidgetVideo(QWidget *parent = nullptr);
    ~VlcWidgetVideo() override;

    void setMediaPlayer(VlcMediaPlayer *player);
    VlcMediaPlayer *mediaPlayer() const { return m_player; }

    // The window last handed to libVLC; 0 before any.
    WId boundWindow() const { return m_bound; }

protected:
    bool event(QEvent *event) override;

private:
    void bindWindow();

    VlcMediaPlayer *m_player = nullptr; // cleared when the player goes
    WId m_bound = 0;
};

#endif // VLCWIDGETVIDEO_H
