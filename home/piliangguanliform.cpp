/*
 * Batch bar with a delete button and a cancel button, painted as a dark panel with rounded corners
 * and sized by the program scale.
 */
#include "home/piliangguanliform.h"
#include "ui_piliangguanliform.h"

#include <QPainter>
#include <QPainterPath>

#include "core/global.h"

PiliangguanliForm::PiliangguanliForm(QWidget *parent)
    : QWidget(parent), ui(new Ui::PiliangguanliForm)
{
    ui->setupUi(this);
    resize(scaled(97), scaled(25));
    ui->horizontalLayout->setContentsMargins(0, scaled(2), 0, scaled(2));
    ui->pushButton_del->setIcon(QIcon(QStringLiteral(":/first/svg/del.png")));
    ui->pushButton_del->setIconSize(QSize(scaled(8), scaled(10)));
    ui->pushButton_del->setMaximumWidth(scaled(50));
    ui->pushButton_cancel->setMaximumWidth(scaled(37));
    // qMax keeps the divider at least one pixel wide when the scale would shrink it to zero.
    ui->frame->setFixedSize(qMax(1, scaled(1)), scaled(15));
}

PiliangguanliForm::~PiliangguanliForm()
{
    delete ui;
}

void PiliangguanliForm::on_pushButton_del_clicked()
{
    // The order matters: receivers of senddel run while batch mode is still on, and only then does
    // sendcancel leave it.
    Q_EMIT senddel();
    Q_EMIT sendcancel();
}

void PiliangguanliForm::on_pushButton_cancel_clicked()
{
    Q_EMIT sendcancel();
}

void PiliangguanliForm::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    // Clipping to a rounded rectangle before the fill gives the panel 5-pixel rounded corners; the
    // corners outside stay unpainted.
    clip.setFillRule(Qt::WindingFill);
    clip.addRoundedRect(QRectF(rect()), 5, 5);
    painter.setClipPath(clip);
    painter.setPen(Qt::NoPen);
    painter.fillRect(rect(), QColor(43, 43, 46, 255));
}
