/*
 * Feature card that draws its stored picture over the whole widget, with the caption label placed
 * near the bottom at scaled coordinates; setting a new picture schedules a repaint.
 */
#include "home/midrform.h"
#include "ui_midrform.h"

#include <QPainter>

#include "core/global.h"

MidrForm::MidrForm(QWidget *parent)
    : QWidget(parent), ui(new Ui::MidrForm)
{
    ui->setupUi(this);
    resize(scaled(194), scaled(96));
    ui->label->setGeometry(0, scaled(74), scaled(194), scaled(12));
}

MidrForm::~MidrForm()
{
    delete ui;
}

void MidrForm::setPixmap(const QPixmap &pixmap)
{
    m_pixmap = pixmap;
    update();
}

void MidrForm::setText(const QString &text)
{
    ui->label->setText(text);
}

QString MidrForm::text() const
{
    return ui->label->text();
}

void MidrForm::paintEvent(QPaintEvent *)
{
    // With no picture set nothing is drawn.
    if (m_pixmap.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    // Drawing into rect() stretches the pixmap to the widget size without keeping its aspect
    // ratio.
    painter.drawPixmap(rect(), m_pixmap);
}
