/*
 * Shows a video's name and total duration on a small rounded panel. setFile keeps the path and
 * seconds and leaves filling the labels to RecognitionRowRules::showFile.
 */
#include "speech/twosmallform.h"
#include "ui_twosmallform.h"

#include "core/global.h"
#include "core/uilook.h"
#include "speech/recognitionrowrules.h"

TwosmallForm::TwosmallForm(QWidget *parent)
    : QWidget(parent), ui(new Ui::TwosmallForm)
{
    ui->setupUi(this);
    const int margin = scaled(25);
    ui->gridLayout->setContentsMargins(margin, margin, margin, margin);
}

TwosmallForm::~TwosmallForm()
{
    delete ui;
}

void TwosmallForm::setFile(const QString &videoPath, int durationSeconds)
{
    m_videoPath = videoPath;
    m_duration = durationSeconds;
    RecognitionRowRules::showFile(ui->label_name, ui->label_totaltime, videoPath, durationSeconds);
}

void TwosmallForm::paintEvent(QPaintEvent *)
{
    // The radius here is a plain 10, not scaled.
    UiLook::paintRoundedPanel(this, QColor(29, 29, 31), 10);
}
