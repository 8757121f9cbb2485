/*
 * Builds the recognition settings page. It fills the target-language list from
 * Languages::displayNames, sizes widgets through scaled() and links the bilingual box to the
 * translate box. setFile puts every choice back to its default, and the accessors read the widgets
 * as they are now. on_checkBox_clicked keeps the target language and the bilingual box usable only
 * while translation is ticked.
 */
#include "speech/twoform.h"
#include "ui_twoform.h"

#include "core/global.h"
#include "core/uilook.h"
#include "speech/languages.h"

TwoForm::TwoForm(QWidget *parent)
    : QWidget(parent), ui(new Ui::TwoForm)
{
    ui->setupUi(this);
    ui->comboBox_2->addItems(Languages::displayNames());
    ui->widget_videoinfo->setFixedHeight(scaled(100));
    ui->gridLayout->setHorizontalSpacing(scaled(15));
    ui->gridLayout->setVerticalSpacing(scaled(15));
    for (QComboBox *combo : {ui->comboBox, ui->comboBox_2, ui->comboBox_3})
        combo->setFixedHeight(scaled(20));
    // A fixed 130 px, not passed through scaled() like the other sizes.
    ui->comboBox->setMinimumWidth(130);
    for (QPushButton *tip : {ui->pushButton_wenhao, ui->pushButton_wenhao_2, ui->pushButton_wenhao_3,
                             ui->pushButton_wenhao_4})
        tip->setFixedSize(scaled(15), scaled(15));
    // The translate and filler boxes always look active. The bilingual box starts greyed because
    // it starts unusable.
    ui->checkBox->setStyleSheet(checkBoxStyle(true));
    ui->checkBox_2->setStyleSheet(checkBoxStyle(true));
    ui->checkBox_3->setStyleSheet(checkBoxStyle(false));
    // The filler filter is on by default; setFile sets it again.
    ui->checkBox_2->setChecked(true);
    const int margin = scaled(25);
    ui->verticalLayout->setContentsMargins(margin, margin, margin, margin);
    ui->verticalLayout->setSpacing(margin);
    ui->horizontalLayout->setSpacing(margin);
}

TwoForm::~TwoForm()
{
    delete ui;
}

QString TwoForm::checkBoxStyle(bool active)
{
    const int side = scaled(12);
    return QStringLiteral("QCheckBox{color:#b2b2b2;}QCheckBox::indicator {width: %1px;height: %2px;}"
                          "QCheckBox::indicator:unchecked {image: url(%3);}"
                          "QCheckBox::indicator:checked {image: url(:/editor/image/right/radio1.png);}")
        .arg(side)
        .arg(side)
        .arg(active ? QStringLiteral(":/editor/image/right/radio.png")
                    : QStringLiteral(":/editor/image/right/radio2.png"));
}

void TwoForm::setFile(const QString &videoPath, int durationSeconds)
{
    m_videoPath = videoPath;
    m_duration = durationSeconds;
    ui->widget_videoinfo->setFile(videoPath, durationSeconds);
    // Index 0 of each list is the default choice.
    ui->comboBox->setCurrentIndex(0);
    ui->comboBox_2->setCurrentIndex(0);
    ui->comboBox_3->setCurrentIndex(0);
    // This matches the state on_checkBox_clicked leaves for an unticked translate box.
    ui->comboBox_2->setEnabled(false);
    ui->checkBox_3->setEnabled(false);
    ui->checkBox_2->setChecked(true);
    ui->checkBox_3->setChecked(false);
    ui->checkBox->setChecked(false);
    // Restyled because an earlier click may have drawn the bilingual box as active.
    ui->checkBox_3->setStyleSheet(checkBoxStyle(false));
}

QString TwoForm::sourceLanguage() const
{
    // The shown name comes back, not a language code.
    return ui->comboBox->currentText();
}

QString TwoForm::targetLanguage() const
{
    return ui->comboBox_2->currentText();
}

bool TwoForm::isTranslateChecked() const
{
    return ui->checkBox->isChecked();
}

bool TwoForm::isBilingualChecked() const
{
    return ui->checkBox_3->isChecked();
}

bool TwoForm::isFillerFilterChecked() const
{
    return ui->checkBox_2->isChecked();
}

void TwoForm::on_checkBox_clicked(bool checked)
{
    ui->comboBox_2->setEnabled(checked);
    // Clearing translation also clears bilingual, so the page cannot ask for two languages without
    // translation.
    if (!checked)
        ui->checkBox_3->setChecked(false);
    ui->checkBox_3->setEnabled(checked);
    ui->checkBox_3->setStyleSheet(checkBoxStyle(checked));
}

void TwoForm::on_checkBox_3_clicked(bool)
{
}

void TwoForm::paintEvent(QPaintEvent *)
{
    // Drawn by hand as a dark rounded panel with a scaled radius of 10.
    UiLook::paintRoundedPanel(this, QColor(43, 43, 46), scaled(10));
}
