/*
 * Edits the background box of the current subtitle track in the shared Global style. Two buttons
 * choose whether the box fits the screen or the subtitle text. The embedded colour and slider
 * widgets edit the rest, and their changes are passed on as this form's sendstylechange. refresh()
 * reloads the children and replays the stored fit choice.
 */
#include "style/borderform.h"
#include "ui_borderform.h"

#include "core/global.h"
#include "style/stylerules.h"

BorderForm::BorderForm(QWidget *parent)
    : QWidget(parent), ui(new Ui::BorderForm)
{
    ui->setupUi(this);
    resize(scaled(329), scaled(72));
    ui->verticalLayout->setSpacing(scaled(12));
    ui->gridLayout->setHorizontalSpacing(scaled(6));
    ui->gridLayout->setVerticalSpacing(scaled(12));
    ui->pushButton_screen->setFixedSize(scaled(72), scaled(24));
    ui->pushButton_sub->setFixedSize(scaled(73), scaled(24));
    ui->label_9->setFixedWidth(scaled(60));
    ui->label_10->setFixedWidth(60);
    ui->widget_color->setFixedHeight(scaled(24));
    ui->widget_slider->setFixedHeight(scaled(24));
    // Screen fit is drawn as chosen until refresh() reads the track.
    showFit(false);
    ui->widget_color->setColorType(3);
    ui->widget_slider->setKind(5);
    // Signal to signal, so the owner hears child edits as this form's own.
    connect(ui->widget_color, &ColorButtonForm::sendstylechange, this, &BorderForm::sendstylechange);
    connect(ui->widget_slider, &SliderStyleForm::sendstylechange, this, &BorderForm::sendstylechange);
}

BorderForm::~BorderForm()
{
    delete ui;
}

void BorderForm::refresh()
{
    ui->widget_color->refreshFromStyle();
    ui->widget_slider->refreshFromStyle();
    const TrackStyle *track = StyleRules::currentTrack(Global::m_config_StyleParam, Global::m_currentSubIndex);
    // Replaying goes through the click slots, which also write the fit back and emit
    // sendstylechange. A missing track counts as screen fit.
    if (track && track->m_bordersubflag)
        on_pushButton_sub_clicked();
    else
        on_pushButton_screen_clicked();
    // The colour and opacity controls show only when frameNum is below 1.
    const bool boxControls = Global::m_config_StyleParam.frameNum < 1;
    for (QWidget *w : {static_cast<QWidget *>(ui->label_9), static_cast<QWidget *>(ui->label_10),
                       static_cast<QWidget *>(ui->widget_color), static_cast<QWidget *>(ui->widget_slider)})
        w->setVisible(boxControls);
}

void BorderForm::on_pushButton_screen_clicked()
{
    fit(false);
}

void BorderForm::on_pushButton_sub_clicked()
{
    fit(true);
}

void BorderForm::fit(bool toSubtitle)
{
    showFit(toSubtitle);
    // With no current track only the buttons change, yet the signal is still sent.
    if (TrackStyle *track = StyleRules::currentTrack(Global::m_config_StyleParam, Global::m_currentSubIndex))
        StyleRules::setBorderFit(*track, toSubtitle);
    emit sendstylechange();
}

void BorderForm::showFit(bool toSubtitle)
{
    // Each button shows its highlighted picture (left3 for screen, right1 for subtitle) while its
    // choice is active.
    ui->pushButton_screen->setStyleSheet(StyleRules::pictureButtonSheet(
        toSubtitle ? QStringLiteral("locationleft2.png") : QStringLiteral("locationleft3.png"),
        QStringLiteral("locationleft3.png"), QStringLiteral("locationleft2.png")));
    ui->pushButton_sub->setStyleSheet(StyleRules::pictureButtonSheet(
        toSubtitle ? QStringLiteral("locationright1.png") : QStringLiteral("locationright.png"),
        QStringLiteral("locationright1.png"), QStringLiteral("locationright.png")));
}
