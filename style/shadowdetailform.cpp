/*
 * Builds the shadow section from one colour button and four sliders, and relays each of their
 * change signals as its own sendstylechange. Each child reads and writes the current track of
 * Global::m_config_StyleParam itself, so this form holds no style state, and refreshFromStyle only
 * asks every child to reload. The kinds are set in the constructor so that they are in place
 * before any refresh; a slider left at kind 0 reads no field.
 */
#include "style/shadowdetailform.h"
#include "ui_shadowdetailform.h"

#include "core/global.h"

ShadowDetailForm::ShadowDetailForm(QWidget *parent)
    : QWidget(parent), ui(new Ui::ShadowDetailForm)
{
    ui->setupUi(this);
    setFixedSize(scaled(283), scaled(175));
    ui->gridLayout->setHorizontalSpacing(scaled(6));
    ui->gridLayout->setVerticalSpacing(scaled(12));
    for (QLabel *label : {ui->label_11, ui->label_12, ui->label_13, ui->label_14, ui->label_15})
        label->setStyleSheet(QStringLiteral("color:#b2b2b2"));
    ui->label_12->setFixedWidth(scaled(60));
    ui->widget_color->setFixedHeight(scaled(24));
    for (SliderStyleForm *slider : {ui->widget_alph, ui->widget_mohu, ui->widget_juli, ui->widget_jiaodu})
        slider->setFixedHeight(scaled(24));
    // Colour type 4 and slider kinds 6 to 9 match StyleRules' numbering for the shadow colour,
    // opacity, blur, distance and angle.
    ui->widget_color->setColorType(4);
    ui->widget_alph->setKind(6);
    ui->widget_mohu->setKind(7);
    ui->widget_juli->setKind(8);
    ui->widget_jiaodu->setKind(9);
    connect(ui->widget_color, &ColorButtonForm::sendstylechange, this, &ShadowDetailForm::recvstylechange);
    connect(ui->widget_juli, &SliderStyleForm::sendstylechange, this, &ShadowDetailForm::recvstylechange);
    connect(ui->widget_alph, &SliderStyleForm::sendstylechange, this, &ShadowDetailForm::recvstylechange);
    connect(ui->widget_mohu, &SliderStyleForm::sendstylechange, this, &ShadowDetailForm::recvstylechange);
    connect(ui->widget_jiaodu, &SliderStyleForm::sendstylechange, this, &ShadowDetailForm::recvstylechange);
}

ShadowDetailForm::~ShadowDetailForm()
{
    delete ui;
}

void ShadowDetailForm::refreshFromStyle()
{
    ui->widget_color->refreshFromStyle();
    ui->widget_alph->refreshFromStyle();
    ui->widget_mohu->refreshFromStyle();
    ui->widget_juli->refreshFromStyle();
    ui->widget_jiaodu->refreshFromStyle();
}

void ShadowDetailForm::recvstylechange()
{
    emit sendstylechange();
}
