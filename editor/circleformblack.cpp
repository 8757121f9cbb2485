/*
 * Paints a rounded panel in one colour and, inset by twelve scaled pixels on every side, a darker
 * plain rectangle over it.
 */
#include "editor/circleformblack.h"
#include "ui_circleformblack.h"

#include <QPainter>

#include "core/global.h"
#include "core/uilook.h"

Circleformblack::Circleformblack(QWidget *parent)
    : QWidget(parent), ui(new Ui::Circleformblack)
{
    ui->setupUi(this);
}

Circleformblack::~Circleformblack()
{
    delete ui;
}

void Circleformblack::paintEvent(QPaintEvent *)
{
    UiLook::paintRoundedPanel(this, QColor(43, 43, 46));
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(31, 31, 33));
    // Subtracting twice the inset leaves the same margin on the right and bottom as on the left
    // and top.
    painter.drawRect(scaled(12), scaled(12), width() - scaled(24), height() - scaled(24));
}
