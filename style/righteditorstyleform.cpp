/*
 * The style sections of one subtitle track: preset buttons, font, outline, border, shadow and
 * position. It also holds switch boxes and reset buttons for outline, border and shadow, a track
 * selector, and an apply-to-all box. The current track is m_currentIndex, set by
 * recvCurrentSubIndex, which also writes Global::m_currentSubIndex and reloads every section. The
 * switch and reset handlers look the track up with StyleRules::currentTrack and change
 * Global::m_config_StyleParam directly. Each edit from a section, switch or reset clears the
 * apply-to-all box first, so a checked box lasts only until the next edit.
 */
#include "style/righteditorstyleform.h"
#include "ui_righteditorstyleform.h"

#include "core/global.h"
#include "widgets/tipdialog.h"
#include "style/stylerules.h"

namespace {

void fixSize(QWidget *widget, int w, int h)
{
    widget->setFixedSize(scaled(w), scaled(h));
}

QString tipButtonSheet()
{
    return QStringLiteral("QPushButton{border-image: url(:/editor/image/right/tanhao.png)  ;}");
}

} // namespace

RightEditorStyleForm::RightEditorStyleForm(QWidget *parent)
    : QWidget(parent), ui(new Ui::RightEditorStyleForm), m_tipDialog(new TipDialog)
{
    ui->setupUi(this);
    // Matches the fixed size RightEditorForm gives this widget.
    resize(scaled(380), scaled(1700));
    ui->widget_moresub->setFixedHeight(scaled(30));
    fixSize(ui->widget_buttons, 348, 489);
    fixSize(ui->widget_font, 348, 132);
    fixSize(ui->widget_outline, 348, 102);
    fixSize(ui->widget_border, 348, 108);
    fixSize(ui->widget_shadow, 348, 186);
    fixSize(ui->widget_location, 348, 109);
    ui->gridLayout->setVerticalSpacing(scaled(12));
    ui->gridLayout->setContentsMargins(scaled(12), scaled(9), scaled(12), -1);
    ui->horizontalLayout_yinying->setSpacing(scaled(8));
    ui->horizontalLayout_moreset->setSpacing(scaled(8));
    for (QHBoxLayout *row : {ui->horizontalLayout_outline, ui->horizontalLayout_border, ui->horizontalLayout_yinying})
        row->setContentsMargins(-1, -1, scaled(12), -1);
    // The six frames serve as one-pixel separator lines between the sections.
    for (QFrame *line : {ui->frame, ui->frame_2, ui->frame_3, ui->frame_4, ui->frame_5, ui->frame_6}) {
        line->setFrameShape(QFrame::NoFrame);
        line->setFixedHeight(scaled(1));
        line->setStyleSheet(QStringLiteral("background-color:#1c1c1f"));
    }
    // %1 and %2 are the indicator's width and height, both 12 scaled units.
    const QString checkSheet =
        QStringLiteral("QCheckBox{color:#b2b2b2;}QCheckBox::indicator {width: %1px;height: %2px;}"
                       "QCheckBox::indicator:unchecked {image: url(:/editor/image/right/radio.png);}"
                       "QCheckBox::indicator:checked {image: url(:/editor/image/right/radio1.png);}")
            .arg(scaled(12))
            .arg(scaled(12));
    for (QCheckBox *box : {ui->checkBox_outline, ui->checkBox_border, ui->checkBox_yinying, ui->checkBox_moreSet}) {
        // NoFocus keeps keyboard focus off the boxes, so they change only by mouse or code.
        box->setFocusPolicy(Qt::NoFocus);
        box->setStyleSheet(checkSheet);
    }
    for (QPushButton *reset : {ui->pushButton_outline_reset, ui->pushButton_border_reset, ui->pushButton_yinying_reset}) {
        fixSize(reset, 12, 12);
        reset->setStyleSheet(QStringLiteral("QPushButton{border-image: url(:/editor/image/right/refresh.png)  ;}"));
        reset->setToolTip(QStringLiteral("重置"));
        reset->setCursor(Qt::PointingHandCursor);
    }
    for (QPushButton *tip : {ui->pushButton_yinying_tip, ui->pushButton_moreset_tip}) {
        fixSize(tip, 16, 16);
        tip->setStyleSheet(tipButtonSheet());
    }
    ui->pushButton_yinying_tip->setToolTip(QStringLiteral("勾选该选项，会降低视频导出速度"));
    ui->pushButton_moreset_tip->setToolTip(QStringLiteral("勾选该选项，所有字幕会使用相同样式."));
    // The track selector and the shadow tip start hidden. showTrackControls brings back the
    // selector but not the shadow tip, which follows its box.
    ui->widget_moresub->hide();
    ui->pushButton_yinying_tip->hide();

    // Preset buttons report through recvbuttonschange and the other sections through
    // recvstylechange. Both clear apply-to-all before emitting.
    connect(ui->widget_buttons, &ButtonsstyleForm::sendstylechange, this, &RightEditorStyleForm::recvbuttonschange);
    connect(ui->widget_font, &FontForm::sendstylechange, this, &RightEditorStyleForm::recvstylechange);
    connect(ui->widget_outline, &OutlineForm::sendstylechange, this, &RightEditorStyleForm::recvstylechange);
    connect(ui->widget_border, &BorderForm::sendstylechange, this, &RightEditorStyleForm::recvstylechange);
    connect(ui->widget_shadow, &ShadowDetailForm::sendstylechange, this, &RightEditorStyleForm::recvstylechange);
    connect(ui->widget_location, &LocationForm::sendstylechange, this, &RightEditorStyleForm::recvstylechange);
    connect(ui->widget_moresub, &MoreSubForm::sendCurrentSubIndex, this, &RightEditorStyleForm::recvCurrentSubIndex);
}

RightEditorStyleForm::~RightEditorStyleForm()
{
    delete m_tipDialog;
    delete ui;
}

void RightEditorStyleForm::hideTrackControls()
{
    ui->widget_moresub->hide();
    ui->checkBox_moreSet->hide();
    ui->pushButton_moreset_tip->hide();
}

void RightEditorStyleForm::showTrackControls()
{
    ui->widget_moresub->show();
    ui->checkBox_moreSet->show();
    ui->pushButton_moreset_tip->show();
}

bool RightEditorStyleForm::trackControlsShown() const
{
    // isHidden looks only at each widget itself, so this stays true while the whole panel is
    // hidden, as long as neither child was hidden.
    return !ui->widget_moresub->isHidden() && !ui->checkBox_moreSet->isHidden();
}

void RightEditorStyleForm::uncheckApplyToAll()
{
    // Unchecking runs on_checkBox_moreSet_stateChanged with 0, which returns without applying
    // anything.
    if (ui->checkBox_moreSet->isChecked())
        ui->checkBox_moreSet->setChecked(false);
}

bool RightEditorStyleForm::isApplyToAllChecked() const
{
    return ui->checkBox_moreSet->isChecked();
}

void RightEditorStyleForm::resetStyle()
{
    // Resets through the preset form's own reset-button handler, then clears apply-to-all.
    ui->widget_buttons->on_pushButton_reset_clicked();
    uncheckApplyToAll();
}

void RightEditorStyleForm::setPresetIcons()
{
    ui->widget_buttons->setPresetIcons();
}

void RightEditorStyleForm::updateTrackSelector(int)
{
}

void RightEditorStyleForm::refreshFromStyle()
{
    // Every section reloads first. The switch boxes below are updated only when the current index
    // names a track.
    setPresetIcons();
    ui->widget_font->refreshFromStyle();
    ui->widget_outline->refreshFromStyle();
    ui->widget_border->refresh();
    ui->widget_shadow->refreshFromStyle();
    ui->widget_location->refreshFromStyle();
    const TrackStyle *track = StyleRules::currentTrack(Global::m_config_StyleParam, m_currentIndex);
    // Without a track, the boxes and sections keep whatever state they had.
    if (!track)
        return;
    // A box that changes state runs its handler here, which stores the
    // same switch again and announces the change.
    const bool outline = track->outlineswitch;
    ui->widget_outline->setVisible(outline);
    ui->checkBox_outline->setChecked(outline);
    ui->pushButton_outline_reset->setVisible(outline);
    const bool border = track->borderswitch;
    ui->widget_border->setVisible(border);
    ui->checkBox_border->setChecked(border);
    ui->pushButton_border_reset->setVisible(border);
    const bool shadow = track->yinyingswitch;
    ui->widget_shadow->setVisible(shadow);
    ui->checkBox_yinying->setChecked(shadow);
    ui->pushButton_yinying_reset->setVisible(shadow);
}

void RightEditorStyleForm::recvselecttrack1()
{
    ui->widget_moresub->on_pushButton_clicked();
}

void RightEditorStyleForm::recvselecttrack2()
{
    ui->widget_moresub->on_pushButton_2_clicked();
}

void RightEditorStyleForm::recvCurrentSubIndex(int index)
{
    // The index is stored locally and globally before the refresh reads it, and the signal goes
    // out only after the panel shows the new track.
    m_currentIndex = index;
    Global::m_currentSubIndex = index;
    refreshFromStyle();
    emit sendCurrentSubIndex(index);
}

void RightEditorStyleForm::recvstylechange()
{
    // An edit to one track makes a checked apply-to-all out of date, so it is cleared before the
    // change is announced.
    uncheckApplyToAll();
    emit sendstylechange();
}

void RightEditorStyleForm::recvbuttonschange()
{
    uncheckApplyToAll();
    emit sendbuttonschange();
}

void RightEditorStyleForm::on_checkBox_outline_stateChanged(int state)
{
    // Any nonzero state counts as on, Qt::PartiallyChecked included.
    const bool on = state != 0;
    ui->widget_outline->setVisible(on);
    ui->pushButton_outline_reset->setVisible(on);
    // With no current track, the box still shows or hides the section and announces the change,
    // but stores nothing.
    if (TrackStyle *track = StyleRules::currentTrack(Global::m_config_StyleParam, m_currentIndex))
        track->outlineswitch = on;
    recvstylechange();
}

void RightEditorStyleForm::on_checkBox_border_stateChanged(int state)
{
    const bool on = state != 0;
    // A border picture in use takes the box's place: only its switch shows.
    ui->widget_border->setVisible(on && Global::m_config_StyleParam.frameNum <= 0);
    ui->pushButton_border_reset->setVisible(on);
    if (TrackStyle *track = StyleRules::currentTrack(Global::m_config_StyleParam, m_currentIndex))
        track->borderswitch = on;
    recvstylechange();
}

void RightEditorStyleForm::on_checkBox_yinying_stateChanged(int state)
{
    const bool on = state != 0;
    ui->widget_shadow->setVisible(on);
    ui->pushButton_yinying_tip->setVisible(on);
    ui->pushButton_yinying_reset->setVisible(on);
    if (TrackStyle *track = StyleRules::currentTrack(Global::m_config_StyleParam, m_currentIndex))
        track->yinyingswitch = on;
    recvstylechange();
}

void RightEditorStyleForm::on_pushButton_outline_reset_clicked()
{
    if (TrackStyle *track = StyleRules::currentTrack(Global::m_config_StyleParam, m_currentIndex))
        StyleRules::resetOutline(*track);
    // Cleared before the section reloads, so the apply-to-all box never shows the reset applied to
    // every track.
    uncheckApplyToAll();
    ui->widget_outline->refreshFromStyle();
    // The swatch does not announce its refresh: a reset that changes only
    // the colour must still reach the preview.
    emit sendstylechange();
}

void RightEditorStyleForm::on_pushButton_border_reset_clicked()
{
    if (TrackStyle *track = StyleRules::currentTrack(Global::m_config_StyleParam, m_currentIndex))
        StyleRules::resetBorder(*track);
    uncheckApplyToAll();
    ui->widget_border->refresh();
}

void RightEditorStyleForm::on_pushButton_yinying_reset_clicked()
{
    if (TrackStyle *track = StyleRules::currentTrack(Global::m_config_StyleParam, m_currentIndex))
        StyleRules::resetShadow(*track);
    uncheckApplyToAll();
    ui->widget_shadow->refreshFromStyle();
    emit sendstylechange();
}

void RightEditorStyleForm::on_checkBox_moreSet_stateChanged(int state)
{
    // Unchecking applies nothing, and styles already copied to other tracks stay.
    if (state == 0)
        return;
    // Unless the tip dialog's do-not-ask flag is set, the user must confirm. A result of 0
    // unchecks the box, which re-enters this handler with state 0 and returns.
    if (!m_tipDialog->isNoMoreTips()) {
        m_tipDialog->setText(QStringLiteral("确认要把当前配置应用到所有字幕中吗?"));
        if (m_tipDialog->exec() == 0) {
            ui->checkBox_moreSet->setChecked(false);
            return;
        }
    }
    applyToAllTracks();
    // Emitted directly rather than through recvstylechange, which would clear the box the user
    // just checked.
    emit sendstylechange();
}

void RightEditorStyleForm::applyToAllTracks()
{
    // Passes the whole style and the current track index, and StyleRules does the copying.
    StyleRules::applyToAll(Global::m_config_StyleParam, m_currentIndex);
}
