/*
 * Shows one recognition job's row: the file name and duration, a state text, and either a looping
 * loading animation, the edit and download buttons, or the retry and tip buttons. setRunning,
 * setDone and setFailed each choose one of these three states through showState, and start or stop
 * the animation timer with it. The buttons only emit signals and leave the handling to the owner.
 */
#include "speech/foursmallform.h"
#include "ui_foursmallform.h"

#include <QPixmap>

#include "core/global.h"
#include "core/uilook.h"
#include "speech/recognitionrowrules.h"

FoursmallForm::FoursmallForm(QWidget *parent)
    : QWidget(parent), ui(new Ui::FoursmallForm), m_timer(this)
{
    ui->setupUi(this);
    const int margin = scaled(25);
    ui->gridLayout->setContentsMargins(margin, margin, margin, margin);
    for (QPushButton *button : {ui->pushButton_edit_sub, ui->pushButton_down_sub, ui->pushButton_retry}) {
        button->setFixedSize(scaled(80), scaled(20));
        button->setCursor(Qt::PointingHandCursor);
    }
    ui->pushButton_tips->setFixedSize(scaled(15), scaled(15));
    ui->pushButton_tips->setCursor(Qt::PointingHandCursor);
    ui->pushButton_tips->setStyleSheet(QStringLiteral(
        "QPushButton{border-image: url(:/shibie/image/wenhao.png);color:#b2b2b2;}QPushButton:focus{outline: none;}"));
    ui->pushButton_tips->setToolTip(
        QStringLiteral("请检查网络后重试。二次识别失败，则请通过下方的用户反馈将订单号及问题反馈给客服。"));
    // Each tick advances one frame, so a full eight-frame loop takes 1.6 seconds.
    m_timer.setInterval(200);
    connect(&m_timer, &QTimer::timeout, this, &FoursmallForm::updatePixmap);
}

FoursmallForm::~FoursmallForm()
{
    delete ui;
}

void FoursmallForm::setFile(const QString &path, int seconds)
{
    m_path = path;
    m_duration = seconds;
    RecognitionRowRules::showFile(ui->label_name, ui->label_totaltime, path, seconds);
}

// Done shows the edit and download buttons, failed shows retry and the tip, and neither shows the
// animation. The three groups are never visible together.
void FoursmallForm::showState(const QString &text, bool done, bool failed)
{
    ui->label_totaltime_2->setText(text);
    ui->pushButton_edit_sub->setVisible(done);
    ui->pushButton_down_sub->setVisible(done);
    ui->pushButton_retry->setVisible(failed);
    ui->pushButton_tips->setVisible(failed);
    ui->label_xunhuan->setVisible(!done && !failed);
}

void FoursmallForm::setRunning()
{
    m_timer.start();
    showState(QStringLiteral("识别中"), false, false);
}

void FoursmallForm::setDone()
{
    // Stopping the timer freezes the last frame, but showState hides that label anyway.
    m_timer.stop();
    showState(QStringLiteral("识别完成"), true, false);
}

void FoursmallForm::setFailed()
{
    m_timer.stop();
    showState(QStringLiteral("识别失败"), false, true);
}

void FoursmallForm::updatePixmap()
{
    // Frames run from 0 to 7. After loading7 is shown m_frame is 8, so the next tick starts again
    // at loading0.
    if (m_frame > 7)
        m_frame = 0;
    const int side = scaled(16);
    // Each image is scaled to a square of the scaled 16-pixel side, ignoring its aspect ratio.
    const QPixmap picture = QPixmap(QStringLiteral(":/output/image/loading%1.png").arg(m_frame))
                                .scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    ++m_frame;
    ui->label_xunhuan->setPixmap(picture);
}

void FoursmallForm::on_pushButton_down_sub_clicked()
{
    Q_EMIT sendsavesrt();
}

void FoursmallForm::on_pushButton_edit_sub_clicked()
{
    Q_EMIT sendeditsrt();
}

void FoursmallForm::on_pushButton_retry_clicked()
{
    Q_EMIT sendretry();
}

void FoursmallForm::paintEvent(QPaintEvent *)
{
    UiLook::paintRoundedPanel(this, QColor(29, 29, 31), 10);
}
