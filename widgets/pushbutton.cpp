/*
 * Keeps one pre-rendered round copy of a picture and paints it over the whole button, falling back
 * to the style's widget background while none is set. The two setters differ only in the side and
 * rounding they pass to setScaledRound(). The download helpers are static and return a picture
 * only after the transfer ends, for the caller to hand to a setter.
 */
#include "widgets/pushbutton.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>

#include "core/global.h"
#include "core/networklib.h"

PushButton::PushButton(QWidget *parent)
    : QPushButton(parent)
{
}

void PushButton::setScaledRound(const QPixmap &picture, int side, int round)
{
    if (picture.isNull()) {
        m_roundPixmap = QPixmap();
    } else {
        // The picture is stretched to a side x side square, ignoring its aspect ratio.
        const QPixmap sized = picture.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // The circle's size is round, not side: with side 40 and round 20 the result is a 20 x 20
        // circle, which paintEvent then stretches to the button's rect.
        m_roundPixmap = roundPixmap(sized, round);
    }
    update();
}

void PushButton::setRoundPixmap(const QPixmap &picture)
{
    setScaledRound(picture, scaled(40), scaled(20));
}

void PushButton::setRoundPixmapLarge(const QPixmap &picture)
{
    setScaledRound(picture, scaled(56), scaled(28));
}

QPixmap PushButton::roundPixmap(const QPixmap &picture, int size)
{
    // A non-positive size returns null, the same as a null input.
    if (picture.isNull() || size <= 0)
        return QPixmap();
    QPixmap out(size, size);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(0, 0, size, size);
    // Everything outside the inscribed circle stays transparent, and antialiasing softens its
    // edge.
    painter.setClipPath(circle);
    painter.drawPixmap(0, 0, size, size, picture);
    return out;
}

void PushButton::clearPixmap()
{
    m_roundPixmap = QPixmap();
    update();
}

QPixmap PushButton::downloadPhoto(const QString &url, int timeoutMs)
{
    QPixmap photo;
    if (url.isEmpty())
        return photo;
    const NetworkLib::Result reply = NetworkLib::get(QUrl(url), timeoutMs, kPhotoMaxBytes);
    if (reply.ok() && !reply.body.isEmpty())
        photo.loadFromData(reply.body);
    return photo;
}

QPixmap PushButton::downloadUserPhoto(int timeoutMs)
{
    // The login is copied before the wait, so a change during the transfer can be detected
    // afterwards.
    const QString openid = Global::m_openid;
    const QString url = Global::m_userphoto;
    const QPixmap photo = downloadPhoto(url, timeoutMs);
    if (Global::m_openid != openid || Global::m_userphoto != url)
        return QPixmap();
    return photo;
}

void PushButton::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // With no photo, the style draws the widget's style-sheet background, which is the picture
    // shown by default.
    if (m_roundPixmap.isNull()) {
        QStyleOption option;
        option.initFrom(this);
        style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    } else {
        painter.drawPixmap(rect(), m_roundPixmap);
    }
    // The painter is ended before the base call, so two painters are never active on the widget at
    // once.
    painter.end();
    QWidget::paintEvent(event);
}

void PushButton::enterEvent(QEvent *event)
{
    Q_EMIT sendentersig();
    QPushButton::enterEvent(event);
}

void PushButton::leaveEvent(QEvent *event)
{
    Q_EMIT sendleavesig();
    QPushButton::leaveEvent(event);
}
