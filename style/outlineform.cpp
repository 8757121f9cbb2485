/*
 * The outline section, made of three child controls: a colour button and two sliders. Each is told
 * what it edits through setColorType or setKind. Their change signals are forwarded as this form's
 * sendstylechange, and refreshFromStyle asks each control to reload from the style.
 */
#include "style/outlineform.h"
#include "ui_outlineform.h"

#include "core/global.h"

OutlineForm::OutlineForm(QWidget *parent)
    : QWidget(parent), ui(new Ui::OutlineForm)
{
    ui->setupUi(this);
    setFixedSize(scaled(400), scaled(102));
    ui->gridLayout->setHorizontalSpacing(scaled(6));
    ui->gridLayout->setVerticalSpacing(scaled(12));
    for (QLabel *label : {ui->label_6, ui->label_7, ui->label_8})
        label->setStyleSheet(QStringLiteral("color:#b2b2b2"));
    ui->label_8->setFixedWidth(scaled(60));
    ui->widget_color->setFixedHeight(scaled(24));
    ui->widget_width->setFixedHeight(scaled(24));
    ui->widget_alph->setFixedHeight(scaled(24));
    ui->widget_color->setColorType(2);
    ui->widget_width->setKind(3);
    ui->widget_alph->setKind(4);
    // These connect signal to signal, so the form adds no work between a control and the panel.
    connect(ui->widget_color, &ColorButtonForm::sendstylechange, this, &OutlineForm::sendstylechange);
    connect(ui->widget_width, &SliderStyleForm::sendstylechange, this, &OutlineForm::sendstylechange);
    connect(ui->widget_alph, &SliderStyleForm::sendstylechange, this, &OutlineForm::sendstylechange);
}

OutlineForm::~OutlineForm()
{
    delete ui;
}

void OutlineForm::refreshFromStyle()
{
    // Only reloads the controls and emits nothing itself.
    ui->widget_color->refreshFromStyle();
    ui->widget_width->refreshFromStyle();
    ui->widget_alph->refreshFromStyle();
}
