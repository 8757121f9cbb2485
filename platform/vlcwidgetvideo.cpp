/*
 * Paints the player's current picture onto a black widget and repaints whenever the player signals
 * a new frame. setMediaPlayer ties widget and player together both ways, passes the stored size to
 * the player's frame store, and forgets the player when it is destroyed. Each paint reads the
 * frame store's current image and draws it fitted at its display aspect.
 */
#include "platform/vlcwidgetvideo.h"

#include <QPainter>

#include "platform/vlcmediaplayer.h"

VlcWidgetVideo::VlcWidgetVideo(QWidget *parent)
    : QFrame(parent)
{
    // Every pixel is painted here: Qt need not clear first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
}

VlcWidgetVideo::~VlcWidgetVideo() = default;

void VlcWidgetVideo::setMediaPlayer(VlcMediaPlayer *player)
{
    if (m_player == player)
        return;
    if (m_player)
        disconnect(m_player, nullptr, this, nullptr);
    m_player = player;
    if (player) {
        // Clearing the pointer here means a paint after the player is gone draws only the black.
        connect(player, &QObject::destroyed, this, [this] { m_player = nullptr; });
        connect(player, &VlcMediaPlayer::frameReady, this, QOverload<>::of(&QWidget::update));
        // Set only when it differs, so a player that already has this widget is not told again.
        if (player->videoWidget() != this)
            player->setVideoWidget(this);
        player->frames()->setVideoSize(m_storedSize);
    }
    update();
}

void VlcWidgetVideo::setStoredSize(const QSize &size)
{
    m_storedSize = size;
    if (m_player)
        m_player->frames()->setVideoSize(size);
}

void VlcWidgetVideo::setSampleAspect(const SampleAspect &aspect)
{
    if (m_aspect == aspect)
        return;
    m_aspect = aspect;
    update();
}

QRect VlcWidgetVideo::pictureRect(const QSize &picture) const
{
    return PictureGeometry::fitted(size(), PictureGeometry::displaySize(picture, m_aspect));
}

void VlcWidgetVideo::paintPicture(QPainter &painter)
{
    painter.setPen(Qt::NoPen);
    painter.fillRect(rect(), Qt::black);
    if (!m_player)
        return;
    const QImage picture = m_player->frames()->current();
    if (picture.isNull())
        return;
    const QRect target = pictureRect(picture.size());
    // Smooth filtering only when the picture is scaled; a one-to-one draw copies the pixels as
    // they are.
    if (target.size() != picture.size())
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, picture);
    emit picturePainted(picture);
}

void VlcWidgetVideo::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintPicture(painter);
}
