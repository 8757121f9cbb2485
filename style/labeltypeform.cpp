/*
 * A grid caption: a grey label with scaled margins, whose text is set and read straight through to
 * that label.
 */
#include "style/labeltypeform.h"
#include "ui_labeltypeform.h"

#include "core/global.h"

LabelTypeForm::LabelTypeForm(QWidget *parent)
    : QWidget(parent), ui(new Ui::LabelTypeForm)
{
    ui->setupUi(this);
    ui->horizontalLayout->setContentsMargins(scaled(12), scaled(6), scaled(12), scaled(6));
    ui->label->setStyleSheet(QStringLiteral("color:#b2b2b2;"));
}

LabelTypeForm::~LabelTypeForm()
{
    delete ui;
}

void LabelTypeForm::setText(const QString &text)
{
    ui->label->setText(text);
}

QString LabelTypeForm::text() const
{
    return ui->label->text();
}
