#ifndef VLCWIDGETVIDEO_H
#define VLCWIDGETVIDEO_H

#include <QFrame>

#include "platform/picturegeometry.h"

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

    // The shape of the media's pixels: pictures arrive at their stored size
    // and are drawn at their display aspect.
    void setSampleAspect(const SampleAspect &aspect);
    SampleAspect sampleAspect() const { return m_aspect; }

    // The media's stored size as its file gives it: libVLC is asked for
    // pictures of that size, not of its decoder's padded one.
    void setStoredSize(const QSize &size);

    // Where a picture of the given stored size is drawn: at its display
    // aspect, fitted into the widget, centred.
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
    SampleAspect m_aspect;
    QSize m_storedSize;
};

#endif // VLCWIDGETVIDEO_H
