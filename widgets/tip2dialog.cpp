/*
 * Builds the one-button message box: the title row and lower frame get the shared look, an info
 * icon sits before the message label, and the window is dragged by its title label. The button
 * accepts and the title's close button rejects, so exec() tells which one ended the box.
 */
#include "widgets/tip2dialog.h"
#include "ui_tip2dialog.h"

#include "core/global.h"
#include "core/uilook.h"
#include "core/windowdrag.h"

Tip2Dialog::Tip2Dialog(QWidget *parent)
    : QDialog(parent), ui(new Ui::Tip2Dialog)
{
    ui->setupUi(this);
    UiLook::makeFrameless(this);
    UiLook::styleTitleRow(ui->pushButton_tubiao_3, ui->label_3, ui->pushButton_close_3, ui->frame);
    UiLook::styleTitleRow(nullptr, nullptr, nullptr, ui->frame_2);
    UiLook::styleDialogButton(ui->pushButton_ok_2, true);
    // The icon is a push button that shows the tip picture; the outline rule stops it from drawing
    // a focus box.
    ui->pushButton_4->setStyleSheet(QStringLiteral(
        "QPushButton{border-image: url(:/input/image/tip.png);color:#b2b2b2;}QPushButton:focus{outline: none;}"));
    ui->pushButton_4->setFixedSize(scaled(35), scaled(35));
    ui->label_info_2->setStyleSheet(QStringLiteral("color:#b2b2b2;"));
    // A value of -1 keeps the layout's default for the other three margins; only the left indent
    // is set.
    ui->horizontalLayout_info->setContentsMargins(scaled(30), -1, -1, -1);
    ui->horizontalLayout_info->setSpacing(scaled(6));
    resize(scaled(360), scaled(187));
    new WindowDrag(this, WindowDrag::ByStartPositions, ui->label_3);
}

Tip2Dialog::~Tip2Dialog()
{
    delete ui;
}

void Tip2Dialog::setText(const QString &text)
{
    ui->label_info_2->setText(text);
}

QString Tip2Dialog::text() const
{
    return ui->label_info_2->text();
}

void Tip2Dialog::setButtonText(const QString &text)
{
    ui->pushButton_ok_2->setText(text);
}

void Tip2Dialog::on_pushButton_ok_2_clicked()
{
    accept();
}

void Tip2Dialog::on_pushButton_close_3_clicked()
{
    reject();
}

void Tip2Dialog::paintEvent(QPaintEvent *)
{
    UiLook::paintBackground(this, QStringLiteral(":/input/image/background.png"));
}
