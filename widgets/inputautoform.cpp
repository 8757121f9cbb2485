/*
 * Sets up the frameless choice box. The first button is styled as the main choice and the other
 * two as secondary ones. Each button only emits its signal and leaves the box open; only the
 * title's close button closes it here.
 */
#include "widgets/inputautoform.h"
#include "ui_inputautoform.h"

#include "core/global.h"
#include "core/uilook.h"
#include "core/windowdrag.h"

namespace {
// Blue marks the main choice, which emits sendautosub(); grey marks the two import choices.
const char *const kMain = "background-color:#29abe2;color:#fff;border-radius:5px;";
const char *const kSecondary = "background-color:#39393d;color:#fff;border-radius:5px;";
} // namespace

InputAutoForm::InputAutoForm(QWidget *parent)
    : QWidget(parent), ui(new Ui::InputAutoForm)
{
    ui->setupUi(this);
    UiLook::makeFrameless(this);
    UiLook::styleTitleRow(ui->pushButton_tubiao_2, ui->label_2, ui->pushButton_close_2, ui->frame);
    ui->pushButton->setFixedSize(scaled(72), scaled(24));
    ui->pushButton->setStyleSheet(QLatin1String(kMain));
    ui->pushButton_2->setFixedSize(scaled(90), scaled(24));
    ui->pushButton_2->setStyleSheet(QLatin1String(kSecondary));
    ui->pushButton_3->setFixedSize(scaled(90), scaled(24));
    ui->pushButton_3->setStyleSheet(QLatin1String(kSecondary));
    resize(scaled(360), scaled(187));
    new WindowDrag(this, WindowDrag::ByPressPosition);
}

InputAutoForm::~InputAutoForm()
{
    delete ui;
}

void InputAutoForm::on_pushButton_close_2_clicked()
{
    close();
}

void InputAutoForm::on_pushButton_clicked()
{
    // The box stays open after emitting; the receiver decides whether it goes away.
    emit sendautosub();
}

void InputAutoForm::on_pushButton_2_clicked()
{
    emit sendopensub();
}

void InputAutoForm::on_pushButton_3_clicked()
{
    emit senddoubleopensub();
}

void InputAutoForm::paintEvent(QPaintEvent *)
{
    UiLook::paintBackground(this, QStringLiteral(":/input/image/background.png"));
}
