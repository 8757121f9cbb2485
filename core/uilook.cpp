/*
 * Helpers that give the small dialogs and panels one look: style sheet strings with sizes passed
 * through scaled(), frameless translucent window flags, and paint routines. The paint routines
 * open a QPainter on the widget, so they belong in a paintEvent. menuStyleSheet fills a caller's
 * item rule for a scale and, when asked, appends subMenuArrowRule for the same scale.
 */
#include "core/uilook.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>
#include <QPushButton>
#include <QWidget>

#include "core/global.h"

namespace UiLook {

const char *const kMainButtonStyle = "background-color:#29abe2;color:#fff;border-radius:3px;";
const char *const kSecondaryButtonStyle = "background-color:#39393d;color:#fff;border-radius:3px;";

void styleTitleRow(QPushButton *icon, QLabel *title, QPushButton *close, QFrame *line)
{
    // Every pointer may be null, and the matching part is then left alone, so a dialog without an
    // icon or a line can still use the rest.
    if (icon) {
        icon->setStyleSheet(QStringLiteral(
            "QPushButton{border-image: url(:/about/image/tubiao.png);color:#b2b2b2;}QPushButton:focus{outline: none;}"));
        icon->setFixedSize(scaled(24), scaled(24));
    }
    if (title)
        title->setStyleSheet(QStringLiteral("color:#fff;"));
    if (close) {
        close->setStyleSheet(QStringLiteral(
            "QPushButton{border-image: url(:/about/image/close.png);color:#b2b2b2;}QPushButton:focus{outline: none;}"));
        close->setFixedSize(scaled(10), scaled(10));
        close->setCursor(Qt::PointingHandCursor);
        close->setFocusPolicy(Qt::NoFocus);
    }
    if (line) {
        line->setStyleSheet(QStringLiteral("background-color:#000;"));
        // qMax keeps the line at least one pixel tall when scaling would round it down to zero.
        line->setFixedHeight(qMax(1, scaled(1)));
    }
}

void styleDialogButton(QPushButton *button, bool mainAction)
{
    // Unlike styleTitleRow, this one does not accept a null button.
    button->setStyleSheet(QString::fromLatin1(mainAction ? kMainButtonStyle : kSecondaryButtonStyle));
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(scaled(111), scaled(25));
}

void makeFrameless(QWidget *window)
{
    // The window's current flags are OR-ed in, so flags already set on it survive.
    window->setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint
                           | Qt::WindowMinimizeButtonHint | window->windowFlags());
    window->setAttribute(Qt::WA_TranslucentBackground);
}

void paintBackground(QWidget *widget, const QString &picture)
{
    QPixmap pixmap;
    // Pixmaps are cached by their path, so a picture is read from disk only when QPixmapCache no
    // longer holds it; drawing into widget->rect() stretches it without keeping the aspect ratio.
    if (!QPixmapCache::find(picture, &pixmap)) {
        pixmap.load(picture);
        QPixmapCache::insert(picture, pixmap);
    }
    QPainter painter(widget);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.drawPixmap(widget->rect(), pixmap);
}

void paintRoundedPanel(QWidget *widget, const QColor &color, qreal radius)
{
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // A full-screen window gets a plain rectangle, with no rounded corners that would let the
    // background show through.
    if (widget->window()->isFullScreen()) {
        painter.drawRect(widget->rect());
        return;
    }
    QPainterPath path;
    path.addRoundedRect(QRectF(widget->rect()), radius, radius);
    painter.setClipPath(path);
    painter.drawPath(path);
}

QString subMenuArrowRule(float scale)
{
    // The arrow pictures exist for the usual Windows scale steps only.
    QString arrow = QStringLiteral("rightarrow.png");
    // Compared as percentages with a small tolerance: 1.25 gives 125 and "rightarrow125.png",
    // while 1.1 gives 110, matches no step and keeps "rightarrow.png".
    const double percent = double(scale) * 100.0;
    for (int step : {100, 125, 150, 175}) {
        if (qAbs(percent - step) < 1e-3)
            arrow = QStringLiteral("rightarrow%1.png").arg(step);
    }
    return QStringLiteral("QMenu::right-arrow{image: url(:/editor/subtitle/img/%1);}").arg(arrow);
}

QString menuStyleSheet(float scale, const QString &itemRule, bool subMenuArrow)
{
    // t truncates after scaling: at scale 1.5, t(24) is "36", t(124) is "186" and t(3) is "4".
    const auto t = [scale](int n) { return QString::number(int(n * scale)); };
    QString item = itemRule;
    // Replaced as plain text rather than with QString::arg, so every occurrence of each
    // placeholder is filled and a rule may use them in any order.
    item.replace(QLatin1String("%1"), t(24)).replace(QLatin1String("%2"), t(124)).replace(QLatin1String("%3"), t(3));
    QString sheet = QStringLiteral("QMenu {background-color:rgb(57,57,61);border: 1px solid rgb(71, 71, 77);"
                                   "border-radius:3px;color:#b2b2b2;padding:%1 %1 %1 %1;}")
                        .arg(t(6))
        + item + QStringLiteral("QMenu::item:selected {background-color:#29abe2;color:#fff; }");
    if (subMenuArrow)
        sheet += subMenuArrowRule(scale);
    return sheet;
}

} // namespace UiLook
