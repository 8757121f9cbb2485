#include "editor/form.h"

#include <QMouseEvent>

#include "core/global.h"
#include "core/prompts.h"
#include "ui_form.h"

Form::Form(QWidget *parent)
    : QWidget(parent), ui(new Ui::Form)
{
    ui->setupUi(this);
    setMouseTracking(false);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    Global::p_videolist = m_model.list();

    connect(&m_model, &TrackModel::sendcurtime, this, &Form::sendcurtime);
    connect(&m_model, &TrackModel::sendsegtime, this, &Form::sendsegtime);
    connect(&m_model, &TrackModel::sendpause, this, &Form::sendpause);
    connect(&m_model, &TrackModel::sendindextext, this, &Form::sendindextext);
    connect(&m_model, &TrackModel::sendtxtchange, this, &Form::sendtxtchange);
    connect(&m_model, &TrackModel::send_adddel, this, &Form::send_adddel);
    connect(&m_model, &TrackModel::sendselecttrack1, this, &Form::sendselecttrack1);
    connect(&m_model, &TrackModel::sendselecttrack2, this, &Form::sendselecttrack2);
    connect(&m_model, &TrackModel::changed, this, QOverload<>::of(&QWidget::update));
}

Form::~Form()
{
    if (Global::p_videolist == m_model.list())
        Global::p_videolist = nullptr;
    delete ui;
}

void Form::setduration(int ms)
{
    m_model.setDuration(ms);
}

void Form::setpixelpersecond(int pixels)
{
    m_pixelPerSecond = pixels;
}

void Form::setundostack(QUndoStack *stack)
{
    m_model.setUndoStack(stack);
}

void Form::setcurtime(int ms)
{
    m_model.setCurTime(ms);
}

void Form::setscrollpos(int pos)
{
    m_scrollPos = pos;
    update();
}

void Form::setviewwidth(int width)
{
    m_viewWidth = width;
}

void Form::settrack(int track)
{
    m_model.setTrack(track);
}

int Form::getcurtime() const
{
    return m_model.curTime();
}

int Form::getduration() const
{
    return m_model.duration();
}

QString Form::getsegmenttext() const
{
    return m_model.segmentText();
}

void Form::clearsubtitle()
{
    m_model.clearSubtitle();
}

void Form::slot_delChange()
{
    if (m_model.deleteSelected() == TrackModel::DeleteResult::NoSelection)
        Prompts::information(nullptr, QStringLiteral("提示"), QStringLiteral("请选中需要删除的字幕块。"));
}

void Form::mousePressEvent(QMouseEvent *event)
{
    m_model.setWidth(width());
    m_model.press(event->pos(), event->button());
    setCursor(m_model.cursorShape());
}

void Form::mouseReleaseEvent(QMouseEvent *event)
{
    Q_UNUSED(event)
    m_model.setWidth(width());
    m_model.release();
    setCursor(m_model.cursorShape());
}

void Form::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double click neither selects nor moves the
    // play time.
    Q_UNUSED(event)
}

void Form::mouseMoveEvent(QMouseEvent *event)
{
    m_model.setWidth(width());
    m_model.move(event->pos(), event->buttons());
}
