/*
 * Builds the timeline panel, sizes its parts in scaled pixels, styles the horizontal scroll bar
 * and wires the toolbar (ui->widget), the header (ui->widget_4) and the track (ui->widget_2, a
 * Form) to each other and to this panel's own signals. Most public methods forward straight to the
 * track. The ones with logic of their own size the track for a duration, keep the play cursor in
 * view, zoom, and swap the two languages. Every change of the scroll bar value reaches the track
 * as its scroll position through slot_ScroolWidget.
 */
#include "editor/timelineform.h"
#include "ui_timelineform.h"

#include <QDebug>
#include <QScrollBar>
#include <QUndoStack>
#include <QWheelEvent>

#include "core/global.h"
#include "core/subtitleentry.h"
#include "core/uilook.h"
#include "editor/form.h"
#include "editor/timelinescale.h"
#include "editor/timlinebuttonsform.h"
#include "editor/titlebarform.h"

TimelineForm::TimelineForm(QWidget *parent)
    : QWidget(parent), ui(new Ui::TimelineForm)
{
    ui->setupUi(this);
    ui->verticalLayout->setContentsMargins(scaled(12), scaled(12), scaled(12), scaled(12));
    ui->widget->setFixedHeight(scaled(32));
    ui->widget_4->setFixedSize(scaled(60), scaled(166));
    ui->scrollArea->setFixedHeight(scaled(166));
    // The fixed 222 matches 12 + 32 + 166 + 12: the two margins, the 32-high toolbar and the
    // 166-high header and scroll area.
    setFixedHeight(scaled(222));

    // The arrow areas are styled empty, so no arrow is drawn in them.
    scrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:horizontal{background:rgba(0,0,0,0%);height:%1px;padding-left:0px;padding-right:0px;}")
            .arg(scaled(3))
        + QStringLiteral("QScrollBar::handle:horizontal{background:rgba(85,85,92,50%);border-radius:3px;min-width:200px;}")
        + QStringLiteral("QScrollBar::handle:horizontal:hover{background:#55555c;}"
                         "QScrollBar::add-line:horizontal{background:none;}"
                         "QScrollBar::sub-line:horizontal{background:none;}")
        + QStringLiteral("QScrollBar::add-page:horizontal{background:#242426;}")
        + QStringLiteral("QScrollBar::sub-page:horizontal{background:#242426;}"));

    Form *form = ui->widget_2;
    TimlineButtonsForm *bar = ui->widget;
    TitlebarForm *header = ui->widget_4;
    // Add and delete from the toolbar go straight to the track; the track's answer returns through
    // slot_adddel as sendadddelsubtitle.
    connect(bar, &TimlineButtonsForm::sendAdd, form, &Form::slot_addsegment);
    connect(bar, &TimlineButtonsForm::sendDel, form, &Form::slot_delChange);
    connect(form, &Form::send_adddel, this, &TimelineForm::slot_adddel);
    // Split, previous, next, undo and redo are only relayed outward as this panel's signals; the
    // track is reached for them through the slot_split family instead.
    connect(bar, &TimlineButtonsForm::sendsplit, this, &TimelineForm::sendsplit);
    connect(bar, &TimlineButtonsForm::sendpre, this, &TimelineForm::sendpre);
    connect(bar, &TimlineButtonsForm::sendnext, this, &TimelineForm::sendnext);
    connect(bar, &TimlineButtonsForm::sendrepaint, this, &TimelineForm::recvrepaint);
    connect(bar, &TimlineButtonsForm::sendundo, this, &TimelineForm::sendundo);
    connect(bar, &TimlineButtonsForm::sendredo, this, &TimelineForm::sendredo);
    connect(bar, &TimlineButtonsForm::sendscale, this, &TimelineForm::slot_scale);
    connect(form, &Form::sendcurtime, bar, &TimlineButtonsForm::recvslottime);
    connect(form, &Form::sendsegtime, bar, &TimlineButtonsForm::recvsegtime);
    connect(form, &Form::sendpause, this, &TimelineForm::slot_pause);
    connect(form, &Form::sendindextext, this, &TimelineForm::slot_indextext);
    connect(form, &Form::sendautosave, this, &TimelineForm::sendautosave);
    connect(form, &Form::sendtxtchange, this, &TimelineForm::sendtxtchange);
    // A track selection is sent both to the header, to mark it, and out of the panel.
    connect(form, &Form::sendselecttrack1, header, &TitlebarForm::recvselecttrack1);
    connect(form, &Form::sendselecttrack2, header, &TitlebarForm::recvselecttrack2);
    connect(form, &Form::sendselecttrack1, this, &TimelineForm::sendselecttrack1);
    connect(form, &Form::sendselecttrack2, this, &TimelineForm::sendselecttrack2);
    connect(form, &Form::sendspeech, this, &TimelineForm::sendspeech);
    connect(header, &TitlebarForm::sendswitchsubinfo, this, &TimelineForm::recvswitchsubinfo);
    connect(scrollBar(), &QScrollBar::valueChanged, this, &TimelineForm::slot_ScroolWidget);
}

TimelineForm::~TimelineForm()
{
    delete ui;
}

Form *TimelineForm::track() const
{
    return ui->widget_2;
}

TimlineButtonsForm *TimelineForm::toolbar() const
{
    return ui->widget;
}

TitlebarForm *TimelineForm::titlebar() const
{
    return ui->widget_4;
}

QScrollBar *TimelineForm::scrollBar() const
{
    return ui->scrollArea->horizontalScrollBar();
}

void TimelineForm::syncScrollRange()
{
    // The scroll area otherwise takes the new width only when the posted
    // layout request arrives, and a value set before that would be clamped
    // to the old range.
    ui->verticalLayout_2->activate();
    // sendEvent delivers the layout request synchronously, so the range update described above
    // happens before this method returns.
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(ui->scrollArea, &request);
}

void TimelineForm::setvideofile(const QString &path)
{
    ui->widget_2->setvideofile(path);
}

void TimelineForm::setcurtime(int ms)
{
    // The scroll value and view width are read before the track takes the new time.
    const int value = scrollBar()->value();
    const int view = ui->scrollArea->width();
    Form *form = ui->widget_2;
    form->setcurtime(ms);
    const std::optional<int> target =
        TimelineScale::followScroll(ms, value, view, form->width(), form->getduration());
    // With no target from followScroll the view stays where it is.
    if (!target)
        return;
    scrollBar()->setValue(*target);
    // The value the bar really took is passed on, because setValue clamps to the bar's range.
    // valueChanged also does this, but that signal is not emitted when the value stays the same.
    form->setscrollpos(scrollBar()->value());
}

void TimelineForm::settimeline(int ms)
{
    const int view = ui->scrollArea->width();
    qDebug() << "settimeline================" << view << ms / 20;
    // forDuration gives both the pixels per second and the track width. The range sync comes last,
    // after the width is fixed.
    const TimelineScale::Scale scale = TimelineScale::forDuration(ms, view);
    Form *form = ui->widget_2;
    form->setpixelpersecond(scale.pixelPerSecond);
    form->setFixedWidth(scale.width);
    form->setduration(ms);
    form->update();
    syncScrollRange();
}

void TimelineForm::setstopflag(bool stop)
{
    ui->widget_2->setstopflag(stop);
}

void TimelineForm::setsegmenttext(const QString &text)
{
    ui->widget_2->setsegmenttext(text);
}

QString TimelineForm::getsegmenttext() const
{
    return ui->widget_2->getsegmenttext();
}

void TimelineForm::repaintform()
{
    ui->widget_2->update();
}

void TimelineForm::savesrt()
{
    ui->widget_2->save_srt_file();
}

void TimelineForm::savetxt()
{
    ui->widget_2->save_txt_file();
}

void TimelineForm::autosavesrtfile()
{
    ui->widget_2->autosavesrtfile();
}

void TimelineForm::clearsubtitle()
{
    // Resetting first also sets the track's scroll position to 0 through valueChanged.
    scrollBar()->setValue(0);
    ui->widget_2->clearsubtitle();
}

void TimelineForm::cleartimelinedir()
{
    ui->widget_2->cleartimelinedir();
}

void TimelineForm::resetallmove()
{
    ui->widget->resetallmove();
}

void TimelineForm::opensubtitlepath(const QString &path)
{
    ui->widget_2->opensubtitle(path);
}

bool TimelineForm::opendraftsubtitle(const QString &path)
{
    return ui->widget_2->opendraftsubtitle(path);
}

bool TimelineForm::setsubtitlefile(const QString &path)
{
    return ui->widget_2->importsubtitlefile(path);
}

void TimelineForm::settrack(int track)
{
    ui->widget_2->settrack(track);
    // Only tracks 1 and 2 mark the header; any other value goes to the track alone.
    if (track == 1)
        ui->widget_4->recvselecttrack1();
    else if (track == 2)
        ui->widget_4->recvselecttrack2();
}

void TimelineForm::setdoublelanguage(bool twoLanguages)
{
    ui->widget_4->setdoublelanguage(twoLanguages);
}

void TimelineForm::setundostack(QUndoStack *stack)
{
    ui->widget_2->setundostack(stack);
}

void TimelineForm::slot_scale(int zoom)
{
    // The track becomes zoom times the visible width, e.g. zoom 3 in an 800-pixel scroll area
    // gives 2400 pixels.
    ui->widget_2->setFixedWidth(ui->scrollArea->width() * zoom);
    slot_yanshi();
}

void TimelineForm::slot_yanshi()
{
    // Without the sync the maximum would still be the old width's, and the new value would be
    // clamped to it.
    syncScrollRange();
    const Form *form = ui->widget_2;
    scrollBar()->setValue(
        TimelineScale::zoomScroll(scrollBar()->maximum(), form->getcurtime(), form->getduration()));
}

void TimelineForm::slot_pause(int ms)
{
    emit sendpause(ms);
}

void TimelineForm::slot_indextext(int index, const QString &text)
{
    emit sendindextext(index, text);
}

void TimelineForm::slot_ScroolWidget(int value)
{
    ui->widget_2->setscrollpos(value);
}

void TimelineForm::slot_split()
{
    ui->widget_2->slot_split();
}

void TimelineForm::slot_pre()
{
    ui->widget_2->slot_pre();
}

void TimelineForm::slot_next()
{
    ui->widget_2->slot_next();
}

void TimelineForm::slot_split_care(int position)
{
    ui->widget_2->slot_split_care(position);
}

void TimelineForm::slot_pre_care(int position)
{
    ui->widget_2->slot_pre_care(position);
}

void TimelineForm::slot_next_care(int position)
{
    ui->widget_2->slot_next_care(position);
}

void TimelineForm::slot_adddel(bool hasCues)
{
    emit sendadddelsubtitle(hasCues);
}

void TimelineForm::recvswitchsubinfo()
{
    qDebug() << "Global::Ismorelanguagesub===" << Global::Ismorelanguagesub;
    Form *form = ui->widget_2;
    // The model's languages and the style's tracks 1 and 2 are swapped together, so each style
    // stays with its text. Without two languages nothing is swapped, but the track and text
    // signals below are still sent.
    if (Global::Ismorelanguagesub) {
        form->model()->swapLanguages();
        Global::m_config_StyleParam.swapTracks12();
    }
    const int row = form->model()->track();
    if (row == 1)
        emit sendselecttrack1();
    else if (row == 2)
        emit sendselecttrack2();
    emit sendtxtchange();
    // repaint draws at once rather than waiting for a queued update.
    form->repaint();
}

void TimelineForm::recvrepaint()
{
    ui->widget_2->repaint();
}

void TimelineForm::wheelEvent(QWheelEvent *event)
{
    // The vertical wheel scrolls sideways one pixel per delta unit, so one 120-unit notch up moves
    // the view 120 pixels left.
    scrollBar()->setValue(scrollBar()->value() - event->angleDelta().y());
    event->accept();
}

void TimelineForm::paintEvent(QPaintEvent *)
{
    UiLook::paintRoundedPanel(this, QColor(43, 43, 46));
}

void TimelineForm::resizeEvent(QResizeEvent *event)
{
    // The track gets the scroll area's width, not the panel's.
    ui->widget_2->setviewwidth(ui->scrollArea->width());
    QWidget::resizeEvent(event);
}
