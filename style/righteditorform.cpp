/*
 * The style column. It wraps RightEditorStyleForm (ui->widget) in a scroll area with a styled
 * vertical bar and paints a rounded panel behind it. Almost every public method forwards to the
 * inner form, so callers never reach into it; styleForm gives direct access when needed. Style and
 * button signals pass straight through, while the track index goes through recvCurrentSubIndex
 * before it is emitted again.
 */
#include "style/righteditorform.h"
#include "ui_righteditorform.h"

#include <QScrollBar>

#include "core/global.h"
#include "core/uilook.h"
#include "style/righteditorstyleform.h"

RightEditorForm::RightEditorForm(QWidget *parent)
    : QWidget(parent), ui(new Ui::RightEditorForm)
{
    ui->setupUi(this);
    setFixedWidth(scaled(383));
    // The scroll area, its viewport and its contents are all transparent so the panel painted in
    // paintEvent shows through.
    ui->scrollArea->setStyleSheet(QStringLiteral("QScrollArea {background-color:transparent;}"));
    ui->scrollArea->viewport()->setStyleSheet(QStringLiteral("background-color:transparent;"));
    ui->scrollAreaWidgetContents->setStyleSheet(
        QStringLiteral("QWidget#scrollAreaWidgetContents{background:transparent;}"));
    // The inner form is fixed at 380 by 1700 scaled units, far taller than the column, so the area
    // scrolls. 380 plus the 3-wide spacer makes the column's 383.
    ui->widget->setFixedSize(scaled(380), scaled(1700));
    ui->horizontalSpacer->changeSize(scaled(3), scaled(550), QSizePolicy::Fixed, QSizePolicy::Minimum);
    // The bar width is scaled, while the arrow sizes and paddings in the sheet stay fixed pixel
    // values.
    ui->scrollArea->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical{width:%1px;background:rgba(0,0,0,0%);margin:0px,0px,0px,0px;"
                       "padding-top:9px;padding-bottom:9px;}")
            .arg(scaled(3))
        + QStringLiteral("QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:rgba(43,43,46,100%);}"
                         "QScrollBar::handle:vertical{background:rgba(85,85,92,50%);border-radius:3px;min-height:20;}"
                         "QScrollBar::add-line:vertical{height:9px;width:7px;border-image:url(:/img2/down1.png);"
                         "subcontrol-position:bottom;}"
                         "QScrollBar::sub-line:vertical{height:9px;width:7px;border-image:url(:/img2/up1.png);"
                         "subcontrol-position:top;}"
                         "QScrollBar::add-line:vertical:hover{height:9px;width:7px;border-image:url(:/img2/down.png);"
                         "subcontrol-position:bottom;}"
                         "QScrollBar::sub-line:vertical:hover{height:9px;width:7px;border-image:url(:/img2/up.png);"
                         "subcontrol-position:top;}"));

    connect(ui->widget, &RightEditorStyleForm::sendstylechange, this, &RightEditorForm::sendstylechange);
    connect(ui->widget, &RightEditorStyleForm::sendbuttonschange, this, &RightEditorForm::sendbuttonschange);
    // The track index goes through a slot, which only emits it again.
    connect(ui->widget, &RightEditorStyleForm::sendCurrentSubIndex, this, &RightEditorForm::recvCurrentSubIndex);
}

RightEditorForm::~RightEditorForm()
{
    delete ui;
}

void RightEditorForm::hideTrackControls()
{
    ui->widget->hideTrackControls();
}

void RightEditorForm::showTrackControls()
{
    ui->widget->showTrackControls();
}

void RightEditorForm::uncheckApplyToAll()
{
    ui->widget->uncheckApplyToAll();
}

void RightEditorForm::resetStyle()
{
    ui->widget->resetStyle();
}

void RightEditorForm::setPresetIcons()
{
    ui->widget->setPresetIcons();
}

void RightEditorForm::updateTrackSelector(int index)
{
    ui->widget->updateTrackSelector(index);
}

void RightEditorForm::setStyleEnabled(bool enabled)
{
    // Disabling the inner form disables all its child controls. isStyleEnabled reads back the same
    // flag.
    ui->widget->setEnabled(enabled);
}

void RightEditorForm::refreshFromStyle()
{
    ui->widget->refreshFromStyle();
}

bool RightEditorForm::isStyleEnabled() const
{
    return ui->widget->isEnabled();
}

bool RightEditorForm::isApplyToAllChecked() const
{
    return ui->widget->isApplyToAllChecked();
}

bool RightEditorForm::trackControlsShown() const
{
    return ui->widget->trackControlsShown();
}

int RightEditorForm::currentIndex() const
{
    return ui->widget->currentIndex();
}

RightEditorStyleForm *RightEditorForm::styleForm() const
{
    return ui->widget;
}

// Runs the first track button's click handler. The same restyle, refresh and sendCurrentSubIndex
// chain follows as for a real click, and it reaches this form through recvCurrentSubIndex.
void RightEditorForm::recvselecttrack1()
{
    ui->widget->recvselecttrack1();
}

void RightEditorForm::recvselecttrack2()
{
    ui->widget->recvselecttrack2();
}

void RightEditorForm::recvCurrentSubIndex(int index)
{
    emit sendCurrentSubIndex(index);
}

void RightEditorForm::paintEvent(QPaintEvent *)
{
    // The color 43, 43, 46 is the same as the scroll bar's page background.
    UiLook::paintRoundedPanel(this, QColor(43, 43, 46));
}
