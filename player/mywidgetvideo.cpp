#include "player/mywidgetvideo.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>

#include "player/overlayplacement.h"
#include "player/videtopform.h"

MyWidgetVideo::MyWidgetVideo(QWidget *parent)
    : VlcWidgetVideo(parent)
{
    overlay = new videtopform(this);
    connect(overlay, &videtopform::send_hanggao_change, this, &MyWidgetVideo::send_hanggao_change);
    overlay->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    overlay->setAttribute(Qt::WA_TranslucentBackground);
    overlay->setWindowTitle(QStringLiteral("字幕背景"));
    overlay->hide();
    overlayText = QString();
}

MyWidgetVideo::~MyWidgetVideo() = default;

void MyWidgetVideo::setVideoSize(int width, int height)
{
    videoWidth = width;
    videoHeight = height;
    setStoredSize(QSize(width, height));
}

void MyWidgetVideo::setFullScreen(bool full)
{
    fullScreen = full;
}

void MyWidgetVideo::placeOverlay()
{
    placeOverlayIn(width(), height());
}

void MyWidgetVideo::placeOverlayIn(int width, int height)
{
    overlay->show();
    // Over the picture as drawn: at its display aspect. The scale is then
    // the picture's height over the stored height, so a subtitle keeps its
    // share of the picture's height as in the exports.
    const QSize display =
        PictureGeometry::displaySize(QSize(videoWidth, videoHeight), sampleAspect());
    const OverlayPlacement placement =
        placeOverlayPicture(QSize(width, height), display, QSize(pictureWidth, pictureHeight),
                            displayScale);
    pictureWidth = placement.pictureSize.width();
    pictureHeight = placement.pictureSize.height();
    overlay->setFixedSize(placement.pictureSize);
    displayScale = placement.displayScale;
    overlay->setDisplayScale(displayScale);
    overlay->move(mapToGlobal(QPoint(0, 0)) + placement.offset);
    overlay->update();
    if (fullScreen)
        overlay->raise();
}

void MyWidgetVideo::setPreviewImage(const QImage &image)
{
    overlay->setPreviewImage(image);
}

void MyWidgetVideo::setOverlayText(const QString &text)
{
    overlayText = text;
    overlay->setText(text);
}

void MyWidgetVideo::clearOverlayImage()
{
    overlay->clearImage();
}

void MyWidgetVideo::closeOverlay()
{
    overlay->close();
}

void MyWidgetVideo::hideOverlay()
{
    overlay->hide();
}

bool MyWidgetVideo::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowActivate:
        overlay->show();
        // Twice: the first placement can change the overlay's size, which
        // the window system applies before the position settles.
        placeOverlay();
        placeOverlay();
        break;
    case QEvent::Hide:
        overlay->hide();
        break;
    default:
        break;
    }
    return VlcWidgetVideo::event(event);
}

void MyWidgetVideo::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && (windowState() & Qt::WindowFullScreen)) {
        setWindowFlags(Qt::SubWindow);
        showNormal();
        return;
    }
    VlcWidgetVideo::keyPressEvent(event);
}

void MyWidgetVideo::paintEvent(QPaintEvent *)
{
    // Opaque black with the current picture over it: the picture is kept,
    // so an expose while paused shows it again.
    QPainter painter(this);
    paintPicture(painter);
}
