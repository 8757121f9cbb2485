/*
 * The position section. Three picture buttons choose a position code from 1 to 3, stored through
 * StyleRules::setPosition, and a slider of kind 10 edits the stored position value. The chosen
 * button shows its hover picture as its normal one. refreshFromStyle reads the code from track1
 * and refreshes the slider, and the slider's change signal is forwarded as sendstylechange.
 */
#include "style/locationform.h"
#include "ui_locationform.h"

#include "core/global.h"
#include "style/stylerules.h"

LocationForm::LocationForm(QWidget *parent)
    : QWidget(parent), ui(new Ui::LocationForm)
{
    ui->setupUi(this);
    setFixedSize(scaled(370), scaled(109));
    ui->verticalLayout->setSpacing(scaled(12));
    ui->label->setStyleSheet(QStringLiteral("color:#b2b2b2"));
    ui->pushButton->setFixedSize(scaled(73), scaled(24));
    ui->pushButton_2->setFixedSize(scaled(72), scaled(24));
    ui->pushButton_3->setFixedSize(scaled(73), scaled(24));
    ui->widget_13->setMinimumWidth(scaled(321));
    ui->widget_13->setFixedHeight(scaled(24));
    ui->widget_13->setKind(10);
    showChosen(1);
    connect(ui->widget_13, &SliderStyleForm::sendstylechange, this, &LocationForm::sendstylechange);
}

LocationForm::~LocationForm()
{
    delete ui;
}

void LocationForm::refreshFromStyle()
{
    const int code = Global::m_config_StyleParam.track1.m_location;
    // A code outside 1 to 3 leaves the buttons showing the last choice.
    if (code >= 1 && code <= 3)
        showChosen(code);
    ui->widget_13->refreshFromStyle();
}

void LocationForm::on_pushButton_clicked()
{
    choose(1);
}

void LocationForm::on_pushButton_2_clicked()
{
    choose(2);
}

void LocationForm::on_pushButton_3_clicked()
{
    choose(3);
}

void LocationForm::choose(int code)
{
    showChosen(code);
    StyleRules::setPosition(Global::m_config_StyleParam, code);
    // The slider is refreshed after setPosition, so it shows the style as setPosition left it.
    ui->widget_13->refreshFromStyle();
    emit sendstylechange();
}

void LocationForm::showChosen(int code)
{
    const struct {
        QPushButton *button;
        const char *picture;
    } buttons[] = {{ui->pushButton, "locationleft"}, {ui->pushButton_2, "locationmid"}, {ui->pushButton_3, "locationright"}};
    for (int i = 0; i < 3; ++i) {
        const QString normal = QLatin1String(buttons[i].picture) + QStringLiteral(".png");
        const QString hover = QLatin1String(buttons[i].picture) + QStringLiteral("1.png");
        buttons[i].button->setStyleSheet(
            StyleRules::pictureButtonSheet(i + 1 == code ? hover : normal, hover, normal));
    }
}
