#ifndef MYWIDGETVIDEO_H
#define MYWIDGETVIDEO_H

#include <QImage>
#include <QString>

#include "platform/vlcwidgetvideo.h"

class videtopform;

// The video surface of the player. It owns the subtitle overlay window and
// keeps it over the fitted picture when the surface moves, resizes or its
// window is activated; hiding the surface hides the overlay.
class MyWidgetVideo : public VlcWidgetVideo
{
    Q_OBJECT
public:
    explicit MyWidgetVideo(QWidget *parent = nullptr);
    ~MyWidgetVideo() override;

    // The stored size; the shape of its pixels is setSampleAspect's.
    void setVideoSize(int width, int height);
    void setFullScreen(bool full);
    bool isFullScreenMode() const { return fullScreen; }

    // Places the overlay over the picture fitted into the surface's own
    // size, or into width × height.
    void placeOverlay();
    void placeOverlayIn(int width, int height);

    void setPreviewImage(const QImage &image);
    void setOverlayText(const QString &text);
    QString currentOverlayText() const { return overlayText; }
    void clearOverlayImage();
    void closeOverlay();
    void hideOverlay();

    videtopform *overlayWindow() const { return overlay; }
    float currentDisplayScale() const { return displayScale; }
    QSize pictureSize() const { return QSize(pictureWidth, pictureHeight); }

signals:
    void send_hanggao_change();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    videtopform *overlay = nullptr;
    float displayScale = 1.0f;
    int videoWidth = 0;
    int videoHeight = 0;
    int pictureWidth = 100;
    int pictureHeight = 100;
    QString overlayText;
    bool fullScreen = false;
};

#endif // MYWIDGETVIDEO_H
