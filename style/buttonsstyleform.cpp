#include "style/buttonsstyleform.h"
#include "ui_buttonsstyleform.h"

#include <QtDebug>

#include "core/global.h"
#include "style/stylerules.h"

ButtonsstyleForm::ButtonsstyleForm(QWidget *parent)
    : QWidget(parent), ui(new Ui::ButtonsstyleForm)
{
    ui->setupUi(this);
    resize(scaled(339), scaled(201));
    ui->label->setGeometry(0, 0, scaled(48), scaled(16));
    ui->label->setStyleSheet(QStringLiteral("color:#b2b2b2"));
    for (int i = 0; i < 12; ++i) {
        auto *button = findChild<QPushButton *>(QStringLiteral("pushButton_style%1").arg(i + 1));
        button->setGeometry(scaled(60 * (i % 6)), scaled(i < 6 ? 24 : 84), scaled(48), scaled(48));
        button->setFixedSize(scaled(48), scaled(48));
    }
    ui->label_2->setGeometry(0, scaled(150), scaled(111), scaled(22));
    ui->label_2->setStyleSheet(QStringLiteral("color:#b2b2b2"));
    ui->comboBox->setGeometry(scaled(180), scaled(150), scaled(121), scaled(25));
    ui->widget_list->setGeometry(0, scaled(185), scaled(348), scaled(320));
}

ButtonsstyleForm::~ButtonsstyleForm()
{
    delete ui;
}

void ButtonsstyleForm::setPresetIcons()
{
}

void ButtonsstyleForm::on_pushButton_reset_clicked()
{
    StyleRules::resetToDefault(Global::m_config_StyleParam);
    qDebug() << "===============on_pushButton_reset_clicked";
    emit sendstylechange();
}

void ButtonsstyleForm::recvindex(int index)
{
    if (index < 0 || index >= Global::m_listinfo.size())
        return;
}

void ButtonsstyleForm::on_comboBox_activated(const QString &)
{
}

void ButtonsstyleForm::applyPreset(int)
{
}

void ButtonsstyleForm::on_pushButton_style1_clicked() { applyPreset(1); }
void ButtonsstyleForm::on_pushButton_style2_clicked() { applyPreset(2); }
void ButtonsstyleForm::on_pushButton_style3_clicked() { applyPreset(3); }
void ButtonsstyleForm::on_pushButton_style4_clicked() { applyPreset(4); }
void ButtonsstyleForm::on_pushButton_style5_clicked() { applyPreset(5); }
void ButtonsstyleForm::on_pushButton_style6_clicked() { applyPreset(6); }
void ButtonsstyleForm::on_pushButton_style7_clicked() { applyPreset(7); }
void ButtonsstyleForm::on_pushButton_style8_clicked() { applyPreset(8); }
void ButtonsstyleForm::on_pushButton_style9_clicked() { applyPreset(9); }
void ButtonsstyleForm::on_pushButton_style10_clicked() { applyPreset(10); }
void ButtonsstyleForm::on_pushButton_style11_clicked() { applyPreset(11); }
void ButtonsstyleForm::on_pushButton_style12_clicked() { applyPreset(12); }
