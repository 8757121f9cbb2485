#include "style/righteditorform.h"
#include "ui_righteditorform.h"

#include <QSignalBlocker>

#include "core/global.h"
#include "core/styleparam.h"
#include "core/uilook.h"

namespace {

const char *const kTrackButtonStyle = "background-color:#39393d;color:#fff;border-radius:3px;";
const char *const kTrackButtonSelectedStyle = "background-color:#29abe2;color:#fff;border-radius:3px;";

QString recentButtonStyle(const StyleParam &style)
{
    if (style.baoliutext1.isEmpty())
        return QStringLiteral("QPushButton{background-color:#1f1f21;color:#b2b2b2;}");
    return QStringLiteral("QPushButton{border-image: url(%1);color:#b2b2b2;}").arg(style.baoliutext1);
}

} // namespace

RightEditorForm::RightEditorForm(QWidget *parent)
    : QWidget(parent), ui(new Ui::RightEditorForm)
{
    ui->setupUi(this);
    ui->widget_moresub->hide();
    const int side = scaled(56);
    ui->pushButton_recent1->setFixedSize(scaled(156), side);
    ui->pushButton_recent2->setFixedSize(scaled(156), side);
    ui->pushButton->setStyleSheet(QLatin1String(kTrackButtonStyle));
    ui->pushButton_2->setStyleSheet(QLatin1String(kTrackButtonStyle));
}

RightEditorForm::~RightEditorForm()
{
    delete ui;
}

void RightEditorForm::applyDefaultLook(StyleParam &style)
{
    for (int n = 1; n <= 5; ++n)
        style.track(n) = TrackStyle(n == 1);
}

void RightEditorForm::refreshFromStyle()
{
    setPresetIcons();
    const TrackStyle &track = Global::m_config_StyleParam.track(m_currentIndex);
    const QSignalBlocker outline(ui->checkBox_outline);
    const QSignalBlocker border(ui->checkBox_border);
    const QSignalBlocker shadow(ui->checkBox_yinying);
    ui->checkBox_outline->setChecked(track.outlineswitch);
    ui->checkBox_border->setChecked(track.borderswitch);
    ui->checkBox_yinying->setChecked(track.yinyingswitch);
    ui->label_font->setText(QStringLiteral("%1 %2px").arg(track.font.family()).arg(track.font.pixelSize()));
}

void RightEditorForm::resetStyle()
{
    applyDefaultLook(Global::m_config_StyleParam);
    refreshFromStyle();
    emit sendstylechange();
    uncheckApplyToAll();
}

void RightEditorForm::setStyleEnabled(bool enabled)
{
    ui->widget_style->setEnabled(enabled);
}

bool RightEditorForm::isStyleEnabled() const
{
    return ui->widget_style->isEnabled();
}

void RightEditorForm::uncheckApplyToAll()
{
    ui->checkBox_moreSet->setChecked(false);
}

bool RightEditorForm::isApplyToAllChecked() const
{
    return ui->checkBox_moreSet->isChecked();
}

void RightEditorForm::hideTrackControls()
{
    ui->widget_moresub->hide();
    ui->checkBox_moreSet->hide();
    ui->pushButton_moreset_tip->hide();
}

void RightEditorForm::showTrackControls()
{
    ui->widget_moresub->show();
    ui->checkBox_moreSet->show();
    ui->pushButton_moreset_tip->show();
}

bool RightEditorForm::trackControlsShown() const
{
    return !ui->widget_moresub->isHidden() && !ui->checkBox_moreSet->isHidden();
}

void RightEditorForm::setPresetIcons()
{
    ui->pushButton_recent1->setStyleSheet(recentButtonStyle(Global::m_recent_StyleParam1));
    ui->pushButton_recent2->setStyleSheet(recentButtonStyle(Global::m_recent_StyleParam2));
}

void RightEditorForm::recvselecttrack1()
{
    on_pushButton_clicked();
}

void RightEditorForm::recvselecttrack2()
{
    on_pushButton_2_clicked();
}

void RightEditorForm::on_pushButton_clicked()
{
    selectTrack(1);
}

void RightEditorForm::on_pushButton_2_clicked()
{
    selectTrack(2);
}

void RightEditorForm::selectTrack(int index)
{
    m_currentIndex = index;
    Global::m_currentSubIndex = index;
    ui->pushButton->setStyleSheet(QLatin1String(index == 1 ? kTrackButtonSelectedStyle : kTrackButtonStyle));
    ui->pushButton_2->setStyleSheet(QLatin1String(index == 2 ? kTrackButtonSelectedStyle : kTrackButtonStyle));
    refreshFromStyle();
    emit sendCurrentSubIndex(index);
}

void RightEditorForm::relayChange()
{
    uncheckApplyToAll();
    emit sendstylechange();
}

void RightEditorForm::on_checkBox_outline_stateChanged(int state)
{
    Global::m_config_StyleParam.track(m_currentIndex).outlineswitch = state != 0;
    relayChange();
}

void RightEditorForm::on_checkBox_border_stateChanged(int state)
{
    Global::m_config_StyleParam.track(m_currentIndex).borderswitch = state != 0;
    relayChange();
}

void RightEditorForm::on_checkBox_yinying_stateChanged(int state)
{
    Global::m_config_StyleParam.track(m_currentIndex).yinyingswitch = state != 0;
    relayChange();
}

void RightEditorForm::on_pushButton_moban_clicked()
{
    emit sendopenmoban();
}

void RightEditorForm::paintEvent(QPaintEvent *)
{
    UiLook::paintRoundedPanel(this, QColor(43, 43, 46));
}
