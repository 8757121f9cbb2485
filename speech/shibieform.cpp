/*
 * Drives the subtitle wizard window. setVideoFile returns it to the settings page with the start
 * button disabled, and startAudioExtraction runs ffmpeg to write a mono 16 kHz MP3 named after a
 * fresh job id. on_Finished2 enables the start button only when ffmpeg exited normally with code 0
 * and left a non-empty file. Pressing start copies the settings page's options into the job page,
 * switches to it and starts the job. The job page's start and finish signals set m_jobFinished,
 * which the close and finish buttons check before handing the SRT path and a two-language flag to
 * the editor.
 */
#include "speech/shibieform.h"
#include "ui_shibieform.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include "core/appconfig.h"
#include "core/global.h"
#include "core/helpers.h"
#include "core/prompts.h"
#include "core/uilook.h"
#include "core/windowdrag.h"
#include "speech/fourform.h"
#include "speech/twoform.h"

namespace {

// Start button look while the audio is not ready; setVideoFile restores it for each new file.
const char *const kWaitingStyle = "background-color:#39393d;color:#fff;border-radius:3px;";
// Start button look once the MP3 exists, set by on_Finished2.
const char *const kReadyStyle = "background-color: rgb(22, 155, 213);color:#fff;border-radius:5px;";
// Kept as UTF-8 bytes; both refusing paths decode it with fromUtf8.
const char *const kBusyText = "订单正在处理中，不能取消。";

} // namespace

ShibieForm::ShibieForm(QWidget *parent)
    : QWidget(parent), ui(new Ui::ShibieForm)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("生成字幕"));
    // Every size goes through scaled, so the window and its controls follow the display scale.
    resize(scaled(867), scaled(548));
    UiLook::makeFrameless(this);
    ui->pushButton_tubiao_2->setFixedSize(scaled(24), scaled(24));
    ui->pushButton_close->setFixedSize(scaled(10), scaled(10));
    // qMax keeps the divider at least one pixel high even when scaling would round it down to
    // zero.
    ui->frame->setFixedHeight(qMax(1, scaled(1)));
    ui->pushButton_jisuan_next->setFixedSize(scaled(80), scaled(20));
    // Start stays disabled until an extraction succeeds.
    ui->pushButton_jisuan_next->setEnabled(false);
    ui->pushButton_jisuan_next->setStyleSheet(QLatin1String(kWaitingStyle));
    ui->pushButton_user->setFixedSize(scaled(55), scaled(20));
    ui->pushButton_four_finish->setFixedSize(scaled(80), scaled(20));
    ui->verticalLayout->setContentsMargins(scaled(9), scaled(9), scaled(9), scaled(9));
    ui->verticalLayout->setSpacing(scaled(10));
    ui->verticalLayout_settings->setSpacing(scaled(20));
    ui->verticalLayout_finish->setSpacing(scaled(20));
    // Page 0 is the settings page and page 1 the job page; the close button's busy check tests
    // index 1.
    ui->stackedWidget->setCurrentIndex(0);
    // Pressing and dragging on label_2 moves the frameless window.
    new WindowDrag(this, WindowDrag::ByPressPosition, ui->label_2);

    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // A normal end and a crash both reach on_Finished2, which judges success by exit status, exit
    // code and the MP3 file.
    connect(&m_process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            &ShibieForm::on_Finished2);
    // The Part's command line gave no sign when ffmpeg is missing; the user
    // gets the same box as for a failed extraction.
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // Only a failed start is reported here; a crash still ends in finished() and is reported
        // there.
        if (error == QProcess::FailedToStart)
            extractionFailed();
    });
    // The job page's edit request goes through emitEditSrt, which adds the two-language flag.
    connect(ui->widget_four, &FourForm::sendeditsrt, this, &ShibieForm::recveditsrt);
    // The job page's start and finish signals toggle m_jobFinished, which gates the close and
    // finish buttons.
    connect(ui->widget_four, &FourForm::sendshibiestart, this, &ShibieForm::recvshibiestart);
    connect(ui->widget_four, &FourForm::sendshibiefinish, this, &ShibieForm::recvshibiefinish);
}

ShibieForm::~ShibieForm()
{
    // Disconnected first, so killing ffmpeg cannot call on_Finished2 or the error lambda on a form
    // being destroyed.
    m_process.disconnect(this);
    m_process.kill();
    // Waits at most 3 s for ffmpeg to end.
    m_process.waitForFinished(3000);
    delete ui;
}

TwoForm *ShibieForm::twoForm() const
{
    return ui->widget_two;
}

FourForm *ShibieForm::fourForm() const
{
    return ui->widget_four;
}

void ShibieForm::setVideoFile(const QString &path, int seconds)
{
    showSettingsPage();
    m_videoPath = path;
    m_duration = seconds;
    ui->widget_two->setFile(path, seconds);
    ui->pushButton_jisuan_next->setEnabled(false);
    ui->pushButton_jisuan_next->setStyleSheet(QLatin1String(kWaitingStyle));
    ui->pushButton_jisuan_next->setText(QStringLiteral("计算中"));
    // A new file means no job has finished for it yet.
    m_jobFinished = false;
}

void ShibieForm::showSettingsPage()
{
    ui->stackedWidget->setCurrentIndex(0);
}

int ShibieForm::currentPage() const
{
    return ui->stackedWidget->currentIndex();
}

QString ShibieForm::mp3Path() const
{
    // The same file ffmpeg writes and on_Finished2 checks, so both must use the current m_jobId.
    return Global::appDataPathMp3 + m_jobId + QStringLiteral(".mp3");
}

QString ShibieForm::srtPath() const
{
    return Global::appDataPath + QStringLiteral("//") + m_jobId + QStringLiteral(".srt");
}

void ShibieForm::startAudioExtraction()
{
    const QDateTime now = QDateTime::currentDateTime();
    // The job id is the date, the time to the millisecond and a random number below 10000 padded
    // to four digits (42 becomes 0042).
    m_jobId = now.toString(QStringLiteral("yyyyMMdd")) + now.toString(QStringLiteral("hhmmsszzz"))
        + QStringLiteral("%1").arg(QRandomGenerator::global()->bounded(10000), 4, 10, QLatin1Char('0'));

    // An earlier extraction still running (the user closed during it) is
    // stopped without a report: its finished() would check the new job's MP3.
    if (m_process.state() != QProcess::NotRunning) {
        // The blocker keeps the kill from reaching on_Finished2 and the error lambda until it goes
        // out of scope.
        const QSignalBlocker quiet(&m_process);
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    // Empty when ffmpeg is not on the search path, which is reported like a failed extraction.
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty() || !QDir().mkpath(Global::appDataPathMp3)) {
        extractionFailed();
        return;
    }
    // Program and arguments: quotes or spaces in a name cannot break the
    // command or slip options in.
    m_process.start(ffmpeg, {QStringLiteral("-i"), m_videoPath, QStringLiteral("-ac"), QStringLiteral("1"),
                             QStringLiteral("-ar"), QStringLiteral("16000"), QStringLiteral("-y"), mp3Path()});
}

void ShibieForm::on_Finished2(int exitCode, QProcess::ExitStatus status)
{
    const QFileInfo mp3(mp3Path());
    // A crash, a nonzero exit code, or a missing or empty MP3 all count as failure.
    if (status != QProcess::NormalExit || exitCode != 0 || !mp3.exists() || mp3.size() == 0) {
        extractionFailed();
        return;
    }
    ui->pushButton_jisuan_next->setEnabled(true);
    ui->pushButton_jisuan_next->setText(QStringLiteral("开始"));
    ui->pushButton_jisuan_next->setStyleSheet(QLatin1String(kReadyStyle));
    Q_EMIT extractionFinished(true);
}

void ShibieForm::extractionFailed()
{
    // Listeners hear of the failure before the message box appears.
    Q_EMIT extractionFinished(false);
    Prompts::information(this, QStringLiteral("提示"), QStringLiteral("分析文件出错，请联系客服."));
}

void ShibieForm::on_pushButton_jisuan_next_clicked()
{
    TwoForm *two = ui->widget_two;
    FourForm *four = ui->widget_four;
    // Options are read when start is pressed, so changes made after the extraction still count.
    four->setRecognitionOptions(two->targetLanguage(), two->isTranslateChecked(), two->isBilingualChecked(),
                                two->isFillerFilterChecked(), two->sourceLanguage());
    four->setJobFile(m_videoPath, m_duration);
    // Stays false until the job page sends sendshibiefinish.
    m_jobFinished = false;
    ui->stackedWidget->setCurrentIndex(1);
    four->startJob(m_jobId, m_jobId, m_videoPath);
}

void ShibieForm::emitEditSrt(const QString &path)
{
    // A translation that failed left a one-language SRT.
    const bool twoLanguages = ui->widget_two->isBilingualChecked() && ui->widget_four->translationError().isEmpty();
    Q_EMIT sendeditsrt(path, twoLanguages ? 1 : 0);
}

void ShibieForm::on_pushButton_close_clicked()
{
    // On the settings page closing always goes through and still hands over srtPath.
    if (!m_jobFinished && ui->stackedWidget->currentIndex() == 1) {
        Prompts::information(this, QStringLiteral("提示"), QString::fromUtf8(kBusyText));
        return;
    }
    emitEditSrt(srtPath());
}

void ShibieForm::on_pushButton_four_finish_clicked()
{
    // Unlike close, finish is refused on any page until recvshibiefinish has run.
    if (!m_jobFinished) {
        Prompts::information(this, QStringLiteral("提示"), QString::fromUtf8(kBusyText));
        return;
    }
    emitEditSrt(srtPath());
}

void ShibieForm::on_pushButton_user_clicked()
{
    openUrl(AppConfig::current().makerSite + QStringLiteral("/kelo/feedback.html"));
}

void ShibieForm::recvshibiestart()
{
    ui->pushButton_four_finish->setText(QStringLiteral("识别中"));
    // A restarted job blocks closing again.
    m_jobFinished = false;
}

void ShibieForm::recvshibiefinish()
{
    ui->pushButton_four_finish->setText(QStringLiteral("完成"));
    m_jobFinished = true;
}

void ShibieForm::recveditsrt(QString path)
{
    // The job page's path is forwarded with the two-language flag worked out now.
    emitEditSrt(path);
}

void ShibieForm::paintEvent(QPaintEvent *)
{
    UiLook::paintBackground(this, QStringLiteral(":/first/svg/firstbottome.png"));
}
