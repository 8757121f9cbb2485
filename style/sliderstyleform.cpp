/*
 * Implements the numeric control. The slider, its label and the arrow steps all meet in m_value,
 * and every path ends in write, which stores the value into the current track through
 * StyleRules::writeSlider and emits sendstylechange. Moving the slider by hand goes through the
 * valueChanged slot. The arrows first compute the next value with StyleRules::stepUp or stepDown
 * and then set the slider. setKind must come before refreshFromStyle, because the kind fixes both
 * the field that is read and the slider's range.
 */
#include "style/sliderstyleform.h"
#include "ui_sliderstyleform.h"

#include <QMouseEvent>
#include <QWheelEvent>

#include "core/global.h"
#include "style/stylerules.h"

SliderStyleForm::SliderStyleForm(QWidget *parent)
    : QWidget(parent), ui(new Ui::SliderStyleForm)
{
    ui->setupUi(this);
    resize(scaled(335), scaled(24));
    ui->horizontalSpacer->changeSize(scaled(20), scaled(20), QSizePolicy::Fixed, QSizePolicy::Minimum);
    ui->horizontalSpacer_2->changeSize(scaled(10), scaled(20), QSizePolicy::Fixed, QSizePolicy::Minimum);
    ui->label->setFixedSize(scaled(48), scaled(24));
    ui->label->setStyleSheet(
        QStringLiteral("color:#b2b2b2;background-color:#39393d;border-radius: %1px;").arg(scaled(4)));
    ui->horizontalSlider->setStyleSheet(
        QStringLiteral("QSlider::groove:horizontal {background: #C0C0C0;height: %1px;}"
                       "QSlider::sub-page:horizontal {background:#55555c;height: %1px;}"
                       "QSlider::add-page:horizontal {background: #39393d;height: %1px;}"
                       "QSlider::handle:horizontal {background:#72727a;width: %2px;    margin-top: %3px;"
                       "margin-bottom: %3px;border-radius: %4px;}margin-top: -5px;margin-bottom: -5px;")
            .arg(scaled(2))
            .arg(scaled(10))
            .arg(scaled(-4))
            .arg(scaled(5)));
    connect(ui->widget, &SpinStyleForm::sendup, this, &SliderStyleForm::slot_up);
    connect(ui->widget, &SpinStyleForm::senddown, this, &SliderStyleForm::slot_down);
}

SliderStyleForm::~SliderStyleForm()
{
    delete ui;
}

void SliderStyleForm::setKind(int kind)
{
    m_kind = kind;
    // The range follows the kind: 0 to 360 for kind 9, 0 to 100 for kinds 3 and 10, and 0 to 255
    // otherwise.
    ui->horizontalSlider->setRange(0, StyleRules::sliderMaximum(kind));
}

void SliderStyleForm::refreshFromStyle()
{
    // Without a track record, m_value is passed as the fallback, so the control keeps its last
    // value.
    m_value = StyleRules::readSlider(Global::m_config_StyleParam, Global::m_currentSubIndex, m_kind, m_value);
    // A value beyond the range comes back clamped through the change slot,
    // which stores and announces it.
    ui->horizontalSlider->setValue(m_value);
    // Needed when the value read equals the slider's current one, because setValue then emits no
    // change and the label would stay stale.
    showValue();
}

void SliderStyleForm::on_horizontalSlider_valueChanged(int value)
{
    m_value = value;
    showValue();
    write();
}

void SliderStyleForm::on_horizontalSlider_sliderPressed()
{
    ui->horizontalSlider->setEnabled(true);
}

void SliderStyleForm::slot_up()
{
    // For an opacity at 128, shown as 50%, this gives 131, the first value shown as 51%.
    m_value = StyleRules::stepUp(m_kind, m_value);
    ui->horizontalSlider->setValue(m_value);
    showValue();
    write();
}

void SliderStyleForm::slot_down()
{
    m_value = StyleRules::stepDown(m_kind, m_value);
    ui->horizontalSlider->setValue(m_value);
    showValue();
    write();
}

void SliderStyleForm::showValue()
{
    ui->label->setText(StyleRules::sliderLabel(m_kind, m_value));
}

void SliderStyleForm::write()
{
    StyleRules::writeSlider(Global::m_config_StyleParam, Global::m_currentSubIndex, m_kind, m_value);
    emit sendstylechange();
}

void SliderStyleForm::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void SliderStyleForm::wheelEvent(QWheelEvent *event)
{
    event->accept();
}

void SliderStyleForm::leaveEvent(QEvent *event)
{
    event->accept();
}
