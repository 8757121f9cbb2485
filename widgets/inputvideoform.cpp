/*
 * Sets up the frameless prompt that offers to import a video. Its single blue button emits
 * sendopenvideo() and leaves the box open, while the title's close button only closes it.
 */
#include "widgets/inputvideoform.h"
#include "ui_inputvideoform.h"

#include "core/global.h"
#include "core/uilook.h"
#include "core/windowdrag.h"

InputvideoForm::InputvideoForm(QWidget *parent)
    : QWidget(parent), ui(new Ui::InputvideoForm)
{
    ui->setupUi(this);
    UiLook::makeFrameless(this);
    UiLook::styleTitleRow(ui->pushButton_tubiao_2, ui->label_2, ui->pushButton_close_2, ui->frame);
    ui->pushButton->setFixedSize(scaled(72), scaled(24));
    // The same blue main-button style that InputAutoForm uses, written inline here.
    ui->pushButton->setStyleSheet(QStringLiteral("background-color:#29abe2;color:#fff;border-radius:5px;"));
    resize(scaled(360), scaled(187));
    new WindowDrag(this, WindowDrag::ByPressPosition);
}

InputvideoForm::~InputvideoForm()
{
    delete ui;
}

void InputvideoForm::on_pushButton_close_2_clicked()
{
    close();
}

void InputvideoForm::on_pushButton_clicked()
{
    emit sendopenvideo();
}

void InputvideoForm::paintEvent(QPaintEvent *)
{
    UiLook::paintBackground(this, QStringLiteral(":/input/image/background.png"));
}
