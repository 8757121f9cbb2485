/*
 * Builds the template panel: twelve preset buttons placed by hand in two rows, a category list,
 * and the ListMobanForm template grid below them. Preset buttons, reset and grid picks all change
 * Global::m_config_StyleParam through TemplateRules or StyleRules. They then emit sendstylechange
 * so the editor can redraw. The category list only filters the grid.
 */
#include "style/buttonsstyleform.h"
#include "ui_buttonsstyleform.h"

#include <QListView>
#include <QtDebug>

#include "core/global.h"
#include "style/listmobanform.h"
#include "style/stylerules.h"
#include "style/templaterules.h"

ButtonsstyleForm::ButtonsstyleForm(QWidget *parent)
    : QWidget(parent), ui(new Ui::ButtonsstyleForm)
{
    ui->setupUi(this);
    resize(scaled(339), scaled(201));
    ui->label->setGeometry(0, 0, scaled(48), scaled(16));
    ui->label->setStyleSheet(QStringLiteral("color:#b2b2b2"));
    // Column i % 6 at 60-unit steps and rows at 24 and 84. E.g. i = 7 is pushButton_style8 at x
    // scaled(60), y scaled(84), with preset picture 8.
    for (int i = 0; i < 12; ++i) {
        // The form must hold every name from pushButton_style1 to pushButton_style12, as the
        // result is used without a check.
        auto *button = findChild<QPushButton *>(QStringLiteral("pushButton_style%1").arg(i + 1));
        button->setGeometry(scaled(60 * (i % 6)), scaled(i < 6 ? 24 : 84), scaled(48), scaled(48));
        button->setFixedSize(scaled(48), scaled(48));
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QPushButton{border-image: url(:/editor/image/right/")
                              + TemplateRules::presetPicture(i + 1)
                              + QStringLiteral(");color:#b2b2b2;}QPushButton:focus{outline: none;}"));
    }
    ui->label_2->setGeometry(0, scaled(150), scaled(111), scaled(22));
    ui->label_2->setStyleSheet(QStringLiteral("color:#b2b2b2"));
    // Placed at fixed scaled positions rather than by a layout.
    ui->comboBox->setGeometry(scaled(180), scaled(150), scaled(121), scaled(25));
    ui->comboBox->setCursor(Qt::PointingHandCursor);
    ui->widget_list->setGeometry(0, scaled(185), scaled(348), scaled(320));

    // A plain view, so that the item rules of the style sheet apply.
    ui->comboBox->setView(new QListView(ui->comboBox));
    // The spaces pad the shown text; on_comboBox_activated trims them off before the grid sees the
    // name.
    ui->comboBox->addItems({QStringLiteral("          简约"), QStringLiteral("          风景"),
                            QStringLiteral("          美食"), QStringLiteral("          交通"),
                            QStringLiteral("          其它"), QStringLiteral("         自定义")});
    // The arrow picture depends on whether the scale factor reaches 1.5.
    const QString arrow = Global::m_scale >= 1.5f ? QStringLiteral("jiantou2.png") : QStringLiteral("jiantou3.png");
    // arg fills the lowest-numbered marker first, so scaled(12) goes to %1 (font size) and
    // scaled(3) to %2 (radius). In the arrow rule scaled(8) becomes the margin and arrow the
    // picture.
    ui->comboBox->setStyleSheet(
        QStringLiteral("QComboBox {height: 30px;border-radius: %2px;background:rgb(57,57,61);color:#b2b2b2;"
                       "font-size: %1px;}")
            .arg(scaled(12))
            .arg(scaled(3))
        + QStringLiteral("QComboBox:enabled {color: rgb(178,178,178);}"
                         "QComboBox:!enabled {color: rgb(178,178,178);}"
                         "QComboBox:enabled:hover, QComboBox:enabled:focus {color: rgb(178,178,178);}"
                         "QComboBox::drop-down {width: 30px;border: none;}"
                         "QComboBox::drop-down:hover {background: rgba(57,57,61,30);}")
        + QStringLiteral("QComboBox::down-arrow {image: url(:/editor/image/right/%2);margin-right:%1px;}")
              .arg(scaled(8))
              .arg(arrow)
        + QStringLiteral("QComboBox QAbstractItemView {background: rgb(57,57,61);outline: none;font-size: %1px;}")
              .arg(scaled(12))
        + QStringLiteral("QComboBox QAbstractItemView::item {min-height: %1px;color: rgb(178,178,178);}")
              .arg(scaled(25))
        + QStringLiteral("QComboBox QAbstractItemView::item:selected {background: rgb(0, 120, 215);"
                         "color: rgb(250, 250, 250);}"));
    qDebug() << "ui->comboBox========" << ui->comboBox->width() << ui->comboBox->height();

    // A template picked in the grid comes back as an index to recvindex.
    connect(ui->widget_list, &ListMobanForm::sendindex, this, &ButtonsstyleForm::recvindex);
}

ButtonsstyleForm::~ButtonsstyleForm()
{
    delete ui;
}

// Gives the owner direct access to the template grid.
ListMobanForm *ButtonsstyleForm::grid() const
{
    return ui->widget_list;
}

void ButtonsstyleForm::setPresetIcons()
{
    ui->widget_list->showAllTypes(0);
}

void ButtonsstyleForm::on_pushButton_reset_clicked()
{
    // Resets the shared style and always reports a change.
    StyleRules::resetToDefault(Global::m_config_StyleParam);
    qDebug() << "===============on_pushButton_reset_clicked";
    emit sendstylechange();
}

void ButtonsstyleForm::recvindex(int index)
{
    // A change is reported only when chooseTemplate says it took the template.
    if (TemplateRules::chooseTemplate(index))
        emit sendstylechange();
}

void ButtonsstyleForm::on_comboBox_activated(const QString &text)
{
    // The trimmed name, without the padding the list items carry.
    ui->widget_list->showType(text.trimmed());
}

void ButtonsstyleForm::applyPreset(int number)
{
    if (number == 1)
        qDebug() << "===============on_pushButton_style1_clicked";
    // Applies to the current subtitle track. number is 1-based, the same number as the button's
    // picture.
    TemplateRules::applyPreset(Global::m_config_StyleParam, Global::m_currentSubIndex, number);
    emit sendstylechange();
}

// Each button slot passes its own 1-based number to applyPreset.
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
