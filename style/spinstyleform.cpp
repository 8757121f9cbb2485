/*
 * Builds a fixed 24 by 24 arrow pair whose two 8 by 4 picture buttons sit at heights 4 and 16.
 * Their clicks are only forwarded as sendup and senddown, and each paint draws the background
 * picture over the whole widget.
 */
#include "style/spinstyleform.h"
#include "ui_spinstyleform.h"

#include <QPainter>

#include "core/global.h"

SpinStyleForm::SpinStyleForm(QWidget *parent)
    : QWidget(parent), ui(new Ui::SpinStyleForm)
{
    ui->setupUi(this);
    setFixedSize(scaled(24), scaled(24));
    ui->pushButton->setGeometry(scaled(8), scaled(4), scaled(8), scaled(4));
    ui->pushButton_2->setGeometry(scaled(8), scaled(16), scaled(8), scaled(4));
    ui->pushButton->setStyleSheet(QStringLiteral(
        "QPushButton{border-image: url(:/editor/image/right/labeljiantoutop.png);color:#b2b2b2;}"
        "QPushButton:focus{outline: none;}"));
    ui->pushButton_2->setStyleSheet(QStringLiteral(
        "QPushButton{border-image: url(:/editor/image/right/labeljiantoubottom.png);color:#b2b2b2;}"
        "QPushButton:focus{outline: none;}"));
}

SpinStyleForm::~SpinStyleForm()
{
    delete ui;
}

void SpinStyleForm::on_pushButton_clicked()
{
    emit sendup();
}

void SpinStyleForm::on_pushButton_2_clicked()
{
    emit senddown();
}

void SpinStyleForm::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The picture is scaled to rect(), so it follows the fixed size set in the constructor.
    painter.drawPixmap(rect(), QPixmap(QStringLiteral(":/editor/image/right/label2bottom.png")));
}
