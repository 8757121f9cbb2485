/*
 * A selector with two track buttons. A click restyles both buttons, marks the clicked one, and
 * emits its number, 1 or 2. The click slots are public, so other widgets can select a track as if
 * it were clicked.
 */
#include "style/moresubform.h"
#include "ui_moresubform.h"

#include "core/global.h"

namespace {

const char *const kUnselected =
    "QPushButton{border-radius:5px;color:rgb(128,128,128);}QPushButton:hover{background:transparent;"
    "color:rgb(255,255,255);}QPushButton:checked{background:transparent;color:rgb(128,128,128);}";
const char *const kSelected =
    "QPushButton{border-radius:5px; background-color:rgb(24,24,25);color:rgb(128,128,128);}QPushButton:hover{"
    "background:transparent;color:rgb(255,255,255);}QPushButton:checked{background:transparent;"
    "color:rgb(128,128,128);}";

} // namespace

MoreSubForm::MoreSubForm(QWidget *parent)
    : QWidget(parent), ui(new Ui::MoreSubForm)
{
    ui->setupUi(this);
    for (QPushButton *button : {ui->pushButton, ui->pushButton_2}) {
        button->setFixedSize(scaled(70), scaled(25));
        // Both buttons start unselected, so no track is marked until the first click.
        button->setStyleSheet(QLatin1String(kUnselected));
    }
}

MoreSubForm::~MoreSubForm()
{
    delete ui;
}

void MoreSubForm::on_pushButton_clicked()
{
    select(1);
}

void MoreSubForm::on_pushButton_2_clicked()
{
    select(2);
}

void MoreSubForm::select(int index)
{
    // Both buttons are reset before one is marked, so at most one button looks selected.
    ui->pushButton->setStyleSheet(QLatin1String(kUnselected));
    ui->pushButton_2->setStyleSheet(QLatin1String(kUnselected));
    (index == 1 ? ui->pushButton : ui->pushButton_2)->setStyleSheet(QLatin1String(kSelected));
    emit sendCurrentSubIndex(index);
}
