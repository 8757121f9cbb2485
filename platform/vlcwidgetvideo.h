#ifndef VLCWIDGETVIDEO_H
#define VLCWIDGETVIDEO_H

#include <QFrame>

class VlcMediaPlayer;

// The surface that shows the player's pictures: black, with the current
// picture fitted in the middle. It paints the picture itself from the frames
// the player keeps, so any expose (a menu or a dialog closing over it, a
// resize, full screen) shows the current picture again, also while paused;
// nothing polls while the picture stands still.
class VlcWidgetVideo : public QFrame
{
    Q_OBJECT
public:
    explicit VlcWidgetVideo(QWidget *parent = nullptr);
    ~VlcWidgetVideo() override;

    void setMediaPlayer(VlcMediaPlayer *player);
    VlcMediaPlayer *mediaPlayer() const { return m_player; }

    // Where a picture of the given size is drawn: fitted into the widget,
    // aspect kept, centred.
    QRect pictureRect(const QSize &picture) const;

signals:
    // After a paint that drew a picture (not only the black): the picture
    // drawn (libVLC may have a newer one by the time this is heard).
    void picturePainted(const QImage &picture);

protected:
    void paintEvent(QPaintEvent *event) override;
    // Black, then the current picture.
    void paintPicture(QPainter &painter);

private:
    VlcMediaPlayer *m_player = nullptr; // cleared when the player goes
};

#endif // VLCWIDGETVIDEO_H
