/*
 * Sizes the column that names the track rows and switches it between one and two rows. frame_2 and
 * frame_3 are the row backgrounds, and recvselecttrack1 and recvselecttrack2 mark one of them by
 * style sheet while resetting the other. setdoublelanguage shows the second label and the switch
 * button for two languages. The button only logs and emits sendswitchsubinfo.
 */
#include "editor/titlebarform.h"
#include "ui_titlebarform.h"

#include <QDebug>
#include <QPainter>

#include "core/global.h"

namespace {

// The lighter grey marks the selected row; the darker one equals the colour paintEvent fills, so a
// plain row blends in.
const QString kMarkedRow = QStringLiteral("QFrame{background-color:rgb(48,48,51)}");
const QString kPlainRow = QStringLiteral("QFrame{background-color:rgb(31,31,33)}");

} // namespace

TitlebarForm::TitlebarForm(QWidget *parent)
    : QWidget(parent), ui(new Ui::TitlebarForm)
{
    ui->setupUi(this);
    ui->verticalLayout->setContentsMargins(0, scaled(24), 0, 0);
    ui->label_titlebar->setFixedHeight(scaled(40));
    ui->pushButton_titlebar->setFixedSize(scaled(20), scaled(20));
    ui->frame->setFixedHeight(scaled(1));
    ui->titlebar_horizontalLayout_2->setContentsMargins(0, 0, scaled(20), 0);
    ui->label_titlebar_1->setFixedHeight(scaled(40));
    // The second label and the switch stay hidden until setdoublelanguage(true).
    ui->pushButton_titlebar->hide();
    ui->label_titlebar_1->hide();
}

TitlebarForm::~TitlebarForm()
{
    delete ui;
}

void TitlebarForm::setdoublelanguage(bool twoLanguages)
{
    // The two-language branch leaves the row marks as they are; only the single-row branch resets
    // both frames to plain.
    if (twoLanguages) {
        ui->label_titlebar->setText(QStringLiteral("轨道1"));
        ui->label_titlebar_1->setText(QStringLiteral("轨道2"));
        ui->label_titlebar_1->show();
        ui->pushButton_titlebar->show();
        return;
    }
    ui->label_titlebar->setText(QStringLiteral("字幕轨道"));
    ui->label_titlebar_1->hide();
    ui->pushButton_titlebar->hide();
    ui->frame_2->setStyleSheet(kPlainRow);
    ui->frame_3->setStyleSheet(kPlainRow);
}

void TitlebarForm::recvselecttrack1()
{
    ui->frame_2->setStyleSheet(kMarkedRow);
    ui->frame_3->setStyleSheet(kPlainRow);
}

void TitlebarForm::recvselecttrack2()
{
    ui->frame_2->setStyleSheet(kPlainRow);
    ui->frame_3->setStyleSheet(kMarkedRow);
}

void TitlebarForm::on_pushButton_titlebar_clicked()
{
    qDebug() << "===========on_pushButton_titlebar_clicked";
    emit sendswitchsubinfo();
}

void TitlebarForm::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.setPen(QColor(31, 31, 33));
    painter.setBrush(QColor(31, 31, 33));
    painter.drawRect(rect());
}
