/*
 * The transport bar under the video. The constructor sizes its buttons, labels and 0 to 300 time
 * slider through scaled() and applies the style sheets; the methods keep the two time labels and
 * the slider in step with the times the player reports. While sliderPressed is set, setCurrentTime
 * ignores incoming times, so the handle stays where the user drags it. Every seek the user makes,
 * whether by dragging, clicking the slider or using the skip buttons, is sent out as
 * sig_curtimeSliderMoved with a time in milliseconds.
 */
#include "player/playerbottomform.h"
#include "ui_playerbottomform.h"

#include <QMouseEvent>
#include <QPainter>

#include "core/global.h"
#include "player/playertime.h"

namespace {
// %1 takes the picture's name among the bottom bar's image resources.
const char *const kButtonStyle =
    "QPushButton{border-image: url(:/editor/player/bottom/image/%1.png);color:#b2b2b2;}"
    "QPushButton:focus{outline: none;}";

QString buttonStyle(const char *picture)
{
    return QString::fromLatin1(kButtonStyle).arg(QLatin1String(picture));
}

const char *const kSliderStyle =
    "QSlider::groove:horizontal {border: 1px solid #4A708B;background: #C0C0C0;height: %1px;"
    "border-radius: 1px;padding-left:-1px;padding-right:-1px;}"
    "QSlider::sub-page:horizontal {background: qlineargradient(x1:0, y1:0, x2:0, y2:1,     "
    "stop:0 #B1B1B1, stop:1 #c4c4c4);background: qlineargradient(x1: 0, y1: 0.2, x2: 1, y2: 1,    "
    "stop: 0 #5DCCFF, stop: 1 #1874CD);border: 1px solid #4A708B;height: %2px;border-radius: 2px;}"
    "QSlider::add-page:horizontal {background: #39393d;border: 0px solid #777;height: %2px;"
    "border-radius: %3px;}"
    "QSlider::handle:horizontal {    background: qradialgradient(spread:pad, cx:0.5, cy:0.5, "
    "radius:0.5, fx:0.5, fy:0.5,     stop:0.6 #45ADED, stop:0.778409 rgba(255, 255, 255, 255));"
    "    width: %4px;    margin-top: %5px;    margin-bottom: %5px;    border-radius: %1px;}"
    "QSlider::handle:horizontal:hover {    background: qradialgradient(spread:pad, cx:0.5, cy:0.5, "
    "radius:0.5, fx:0.5, fy:0.5, stop:0.6 #2A8BDA,     stop:0.778409 rgba(255, 255, 255, 255));"
    "    width: %4px;    margin-top: %5px;    margin-bottom: %5px;    border-radius: %1px;}"
    "QSlider::sub-page:horizontal:disabled {background: #00009C;border-color: #999;}"
    "QSlider::add-page:horizontal:disabled {background: #eee;border-color: #999;}"
    "QSlider::handle:horizontal:disabled {background: #eee;border: 1px solid #aaa;"
    "border-radius: %6px;}";
} // namespace

PlayerBottomForm::PlayerBottomForm(QWidget *parent)
    : QWidget(parent), ui(new Ui::PlayerBottomForm)
{
    ui->setupUi(this);

    setFixedHeight(scaled(74));
    const QSize skipSize(scaled(18), scaled(10));
    ui->pushButton_pre->setMinimumSize(skipSize);
    ui->pushButton_pre->setMaximumSize(skipSize);
    ui->pushButton_next->setMinimumSize(skipSize);
    ui->pushButton_next->setMaximumSize(skipSize);
    const QSize playSize(scaled(13), scaled(12));
    ui->m_play_btn->setMinimumSize(playSize);
    ui->m_play_btn->setMaximumSize(playSize);
    const QSize maxSize(scaled(12), scaled(12));
    ui->pushButton_showmax->setMinimumSize(maxSize);
    ui->pushButton_showmax->setMaximumSize(maxSize);
    for (QLabel *label : {ui->m_curtime_lbl, ui->m_fulltime_lbl}) {
        label->setMinimumHeight(scaled(28));
        label->setMaximumHeight(scaled(28));
    }

    // These repeat the header's initial values; totalMs is 0 before setCurrentTime(0) runs.
    totalMs = 0;
    sliderPressed = false;
    currentMs = 0;
    setMouseTracking(true);
    setCurrentTime(0);
    ui->m_fulltime_lbl->setText(PlayerTime::formatTime(0));

    ui->m_play_btn->setStyleSheet(buttonStyle("play"));
    ui->pushButton_pre->setStyleSheet(buttonStyle("preplay"));
    ui->pushButton_next->setStyleSheet(buttonStyle("nextplay"));
    ui->pushButton_showmax->setStyleSheet(buttonStyle("showmax"));
    for (QPushButton *button :
         {ui->m_play_btn, ui->pushButton_pre, ui->pushButton_next, ui->pushButton_showmax})
        button->setCursor(Qt::PointingHandCursor);

    QSlider *slider = ui->m_curtime_slider;
    slider->setOrientation(Qt::Horizontal);
    slider->setMinimumSize(100, 15);
    slider->setRange(0, 300);
    slider->setSingleStep(1);
    slider->setCursor(Qt::PointingHandCursor);
    // Each arg fills every occurrence of the lowest remaining marker, so the six calls supply %1
    // to %6 in order. The negative margin lets the handle stand out above and below the groove.
    slider->setStyleSheet(QString::fromLatin1(kSliderStyle)
                              .arg(scaled(5))
                              .arg(scaled(10))
                              .arg(scaled(2))
                              .arg(scaled(11))
                              .arg(scaled(-3))
                              .arg(scaled(4)));
    slider->installEventFilter(this);
}

PlayerBottomForm::~PlayerBottomForm()
{
    delete ui;
}

void PlayerBottomForm::setCurrentTime(int ms)
{
    // While the user holds the handle, player times are dropped, currentMs included, so the handle
    // and label stay where the drag put them.
    if (sliderPressed)
        return;
    ui->m_curtime_slider->setValue(
        PlayerTime::sliderValue(ms, totalMs, ui->m_curtime_slider->maximum()));
    ui->m_curtime_lbl->setText(PlayerTime::formatTime(PlayerTime::shownTime(ms, totalMs)));
    currentMs = ms;
}

void PlayerBottomForm::setTotalTime(int ms)
{
    totalMs = ms;
    ui->m_fulltime_lbl->setText(PlayerTime::formatTime(ms));
    // The length may come after the last time: the shown time follows it.
    if (!sliderPressed)
        ui->m_curtime_lbl->setText(PlayerTime::formatTime(PlayerTime::shownTime(currentMs, totalMs)));
}

void PlayerBottomForm::setPlayIcon(int kind)
{
    if (kind == 1) {
        ui->m_play_btn->setToolTip(QStringLiteral("播放"));
        ui->m_play_btn->setStyleSheet(buttonStyle("play"));
    } else {
        ui->m_play_btn->setToolTip(QStringLiteral("暂停"));
        ui->m_play_btn->setStyleSheet(buttonStyle("pause"));
    }
}

void PlayerBottomForm::setFullScreenIcon(bool fullScreen)
{
    ui->pushButton_showmax->setStyleSheet(buttonStyle(fullScreen ? "showmax1" : "showmax"));
    ui->pushButton_showmax->setCursor(Qt::PointingHandCursor);
}

void PlayerBottomForm::seekToSliderValue(int value)
{
    // With no known length, no seek is emitted and only the slider moves. currentMs is left for
    // the next setCurrentTime to update.
    if (totalMs != 0) {
        const int t = PlayerTime::timeForSlider(value, totalMs, ui->m_curtime_slider->maximum());
        ui->m_curtime_lbl->setText(PlayerTime::formatTime(t));
        emit sig_curtimeSliderMoved(t);
    }
    ui->m_curtime_slider->setValue(value);
}

void PlayerBottomForm::slot_curtimeSliderPressed()
{
    sliderPressed = true;
}

// setupUi connects slots named on_<object>_<signal> by name, so this pair runs from the slider
// itself; the slot_ versions do the same work.
void PlayerBottomForm::on_m_curtime_slider_sliderPressed()
{
    sliderPressed = true;
}

void PlayerBottomForm::slot_curtimeSliderReleased()
{
    // The flag is cleared before seeking, so the times the player reports after the jump are shown
    // again.
    sliderPressed = false;
    seekToSliderValue(ui->m_curtime_slider->value());
}

void PlayerBottomForm::on_m_curtime_slider_sliderReleased()
{
    sliderPressed = false;
    seekToSliderValue(ui->m_curtime_slider->value());
}

void PlayerBottomForm::slot_curtimeSliderMoved(int value)
{
    seekToSliderValue(value);
}

void PlayerBottomForm::on_m_curtime_slider_sliderMoved(int value)
{
    seekToSliderValue(value);
}

void PlayerBottomForm::recvvalue(int value)
{
    seekToSliderValue(value);
}

void PlayerBottomForm::on_m_play_btn_clicked()
{
    emit sig_playBtnClicked();
}

void PlayerBottomForm::on_pushButton_next_clicked()
{
    // The jump is five seconds on, capped at the length: at 3000 of 6000 ms it goes to 6000, and
    // with no length known it goes to 0. The bar is updated before the signal, so it shows the
    // target at once.
    const int t = qMin(totalMs, currentMs + 5000);
    setCurrentTime(t);
    emit sig_curtimeSliderMoved(t);
}

void PlayerBottomForm::on_pushButton_pre_clicked()
{
    // The jump is five seconds back, floored at 0: from 3000 ms it goes to 0.
    const int t = qMax(0, currentMs - 5000);
    setCurrentTime(t);
    emit sig_curtimeSliderMoved(t);
}

void PlayerBottomForm::on_pushButton_showmax_clicked()
{
    emit sig_showmax();
}

bool PlayerBottomForm::eventFilter(QObject *watched, QEvent *event)
{
    QSlider *slider = ui->m_curtime_slider;
    if (watched == slider && event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            // The press position along the slider's width becomes a slider value. A click that
            // maps to the current position seeks nothing.
            const int position = PlayerTime::clickValue(mouse->pos().x(), slider->width(),
                                                        slider->minimum(), slider->maximum());
            if (position != slider->sliderPosition()) {
                slider->setValue(position);
                seekToSliderValue(position);
            }
        }
    }
    // The event is passed on, so the slider still handles the press and can go on to a drag.
    return QWidget::eventFilter(watched, event);
}

void PlayerBottomForm::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Each paint covers the whole bar with one opaque colour, and the child widgets paint over it.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.fillRect(rect(), QColor(43, 43, 46, 255));
}
