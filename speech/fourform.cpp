/*
 * Runs one speech-recognition job on a SpeechTranscriber thread that this page owns. startJob and
 * recvretry go through launch. launch defers the start while a previous run is still ending, and
 * hands settings to the job only when m_configurePending is set. The job's signals drive the row's
 * state and the SRT text pane. onThreadFinished either starts a deferred run or, if the run
 * reported nothing, marks it failed. m_startPending, m_reported and m_translationError are the
 * state shared between these handlers.
 */
#include "speech/fourform.h"
#include "ui_fourform.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QtDebug>

#include "core/appconfig.h"
#include "core/global.h"
#include "core/helpers.h"
#include "core/prompts.h"
#include "core/uilook.h"
#include "core/wholefilewriter.h"
#include "speech/foursmallform.h"
#include "speech/speechtranscriber.h"

FourForm::FourForm(QWidget *parent)
    : QWidget(parent), ui(new Ui::FourForm)
{
    ui->setupUi(this);
    ui->verticalLayout->setContentsMargins(scaled(25), scaled(20), scaled(25), scaled(25));
    ui->verticalLayout->setSpacing(scaled(10));
    ui->pushButton_copy->setMinimumSize(scaled(80), scaled(24));
    ui->pushButton_copy->setMaximumSize(scaled(80), scaled(24));
    ui->widget_four1->setFixedHeight(scaled(100));
    ui->frame_four->setFixedHeight(scaled(180));
    ui->textBrowser_sub->setFixedHeight(scaled(180));
    ui->textBrowser_sub->setReadOnly(true);

    connect(ui->widget_four1, &FoursmallForm::sendsavesrt, this, &FourForm::recvsavesrt);
    connect(ui->widget_four1, &FoursmallForm::sendeditsrt, this, &FourForm::recveditsrt);
    connect(ui->widget_four1, &FoursmallForm::sendretry, this, &FourForm::recvretry);

    m_job = new SpeechTranscriber(this);
    connect(m_job, &SpeechTranscriber::statusUpdated, this, &FourForm::updateStatus);
    connect(m_job, &SpeechTranscriber::uploadCompleted, this, &FourForm::onUploadCompleted);
    connect(m_job, &SpeechTranscriber::recognitionCompleted, this, &FourForm::onRecognitionCompleted);
    connect(m_job, &SpeechTranscriber::srtGenerated, this, &FourForm::onSrtGenerated);
    connect(m_job, &SpeechTranscriber::errorOccurred, this, &FourForm::onErrorOccurred);
    connect(m_job, &SpeechTranscriber::translationFailed, this, &FourForm::onTranslationFailed);
    connect(m_job, &QThread::finished, this, &FourForm::onThreadFinished);
}

// The job aborts and is waited for before the page goes, so quitting during
// a recognition neither crashes nor leaves the audio object behind.
FourForm::~FourForm()
{
    // The job is deleted before ui, while the widgets its slots write to still exist.
    delete m_job;
    delete ui;
}

FoursmallForm *FourForm::row() const
{
    return ui->widget_four1;
}

QString FourForm::srtPath() const
{
    // For example, appDataPath "/data" and file id "abc" give "/data//abc.srt".
    return Global::appDataPath + QStringLiteral("//") + m_fileId + QStringLiteral(".srt");
}

void FourForm::setRecognitionOptions(const QString &targetLanguageName, bool translate, bool bilingual,
                                     bool fillerFilter, const QString &sourceLanguageName)
{
    m_translate = translate;
    m_bilingual = bilingual;
    m_fillerFilter = fillerFilter;
    m_sourceLanguage = sourceLanguageName;
    // Any other name leaves m_sourceLanguageCode at its previous value.
    if (sourceLanguageName == QStringLiteral("中文"))
        m_sourceLanguageCode = QStringLiteral("zh");
    else if (sourceLanguageName == QStringLiteral("其它"))
        m_sourceLanguageCode = QStringLiteral("other");
    m_targetLanguage = targetLanguageName;
    // Handed to the job with the rest of its settings when it can take them.
    m_configurePending = true;
}

void FourForm::setJobFile(const QString &videoPath, int durationSeconds)
{
    m_rowPath = videoPath;
    m_duration = durationSeconds;
    ui->widget_four1->setFile(videoPath, durationSeconds);
    ui->widget_four1->setRunning();
    ui->textBrowser_sub->clear();
}

void FourForm::startJob(const QString &jobNumber, const QString &fileId, const QString &videoPath)
{
    ui->textBrowser_sub->clear();
    m_jobNumber = jobNumber;
    m_fileId = fileId;
    m_videoPath = videoPath;
    ui->label_ordinfo->setText(QStringLiteral("订单号:") + jobNumber);
    ui->widget_four1->setRunning();
    // A new file id must reach the job, so the settings are marked for handing over at the next
    // actual start.
    m_configurePending = true;
    launch();
    // This is emitted even when launch only deferred the start.
    Q_EMIT sendshibiestart();
}

void FourForm::configureJob()
{
    const AppConfig &config = AppConfig::current();
    m_job->setApiKey(config.speechApiKey);
    // The folder and the file name are joined with no separator, so appDataPathMp3 supplies its
    // own trailing one.
    m_job->setAudioFile(Global::appDataPathMp3 + m_fileId + QStringLiteral(".mp3"));
    m_job->setUserId(Global::m_openid);
    m_job->setFileId(m_fileId);
    m_job->setStorageConfig(Global::ossEndpoint, Global::ossAccessKeyId, Global::ossAccessKeySecret,
                            Global::ossBucketName, QString());
    m_job->setRecognitionOptions(m_targetLanguage, m_translate, m_bilingual, m_fillerFilter,
                                 m_sourceLanguageCode);
    m_job->setSpeechService(config.speechService);
    m_job->setVocabularyId(config.speechVocabularyId);
    m_job->setStorageBase(config.ossBaseUrl);
    m_job->setAppDataPath(Global::appDataPath);
}

void FourForm::launch()
{
    // QThread::start does nothing while the previous run is still ending.
    if (m_job->isRunning()) {
        // Settings stay pending as well, so nothing is changed on a thread that is still running.
        // onThreadFinished retries the launch.
        m_startPending = true;
        return;
    }
    if (m_configurePending) {
        configureJob();
        m_configurePending = false;
    }
    // These are reset per run, so a flag or error from the previous run cannot mark this one done
    // or carry over into its SRT view.
    m_reported = false;
    m_translationError.clear();
    m_job->start(QThread::InheritPriority);
}

void FourForm::updateStatus(const QString &text)
{
    qDebug() << "Status:" << text;
}

void FourForm::onUploadCompleted(const QString &, const QString &)
{
    qDebug() << "Status:" << "文件上传完成，开始语音识别...";
}

void FourForm::onRecognitionCompleted(const QJsonArray &)
{
    qDebug() << "Status:" << "语音识别完成，正在生成SRT文件...";
}

void FourForm::onSrtGenerated(const QString &path)
{
    // While a start is pending, these reports come from the old run.
    if (m_startPending)
        return;
    qDebug() << "Status:" << QStringLiteral("SRT文件生成完成: %1").arg(path);
    m_reported = true;
    ui->widget_four1->setDone();
    Q_EMIT sendshibiefinish();
    // The text comes from srtPath(), not from the path in the signal.
    QFile file(srtPath());
    if (file.open(QIODevice::ReadOnly | QIODevice::Text))
        ui->textBrowser_sub->setText(QString::fromUtf8(file.readAll()));
    // The error is shown only if translationFailed arrived before srtGenerated.
    if (m_translationError.isEmpty())
        return;
    // The lines shown are the recognition's own; the reason stands above them.
    QTextCursor cursor(ui->textBrowser_sub->document());
    cursor.movePosition(QTextCursor::Start);
    // A new empty first block is inserted, then the cursor returns to the start, so the red
    // message fills its own line above the SRT text.
    cursor.insertBlock();
    cursor.movePosition(QTextCursor::Start);
    QTextCharFormat red;
    red.setForeground(QColor(0xff, 0x22, 0x16));
    cursor.insertText(QStringLiteral("错误: %1").arg(m_translationError), red);
}

void FourForm::onTranslationFailed(const QString &message)
{
    if (m_startPending)
        return;
    qDebug() << "Status:" << QStringLiteral("错误: %1").arg(message);
    m_translationError = message;
}

void FourForm::onErrorOccurred(const QString &message)
{
    if (m_startPending)
        return;
    qDebug() << "Status:" << QStringLiteral("错误: %1").arg(message);
    // Marking the run reported keeps onThreadFinished from reporting it a second time.
    m_reported = true;
    ui->widget_four1->setFailed();
    Q_EMIT sendshibiefinish();
}

void FourForm::onThreadFinished()
{
    qDebug() << "Status:" << "处理完成";
    // The old run has now ended, so the held start goes ahead. Its emitted reports were all
    // skipped.
    if (m_startPending) {
        m_startPending = false;
        launch();
        return;
    }
    // A run that ended without a report counts as failed, so the wizard
    // never stays locked in its running state.
    if (!m_reported) {
        m_reported = true;
        ui->widget_four1->setFailed();
        Q_EMIT sendshibiefinish();
    }
}

void FourForm::recveditsrt()
{
    Q_EMIT sendeditsrt(srtPath());
}

void FourForm::recvsavesrt()
{
    // For example, video "C:/v/talk.mp4" with lastOpenPath "D:/out" proposes "D:/out/talk.srt".
    // With an empty lastOpenPath, desktopPath is joined directly to the base name without a slash.
    const QString base = baseNameOf(m_videoPath) + QStringLiteral(".srt");
    const QString proposal = Global::lastOpenPath.isEmpty() ? Global::desktopPath + base
                                                            : Global::lastOpenPath + QLatin1Char('/') + base;
    QString target = Prompts::getSaveFileName(this, QStringLiteral("保存字幕"), proposal, QStringLiteral("SRT (*.srt)"));
    if (target.isEmpty())
        return;
    // Linux file dialogs add no extension: a bare name gets the filter's.
    if (QFileInfo(target).suffix().isEmpty())
        target += QStringLiteral(".srt");
    QString error;
    // The job's SRT is copied, replacing any file already at the target.
    if (!copyFileToPath(srtPath(), target, true, &error))
        Prompts::information(this, QStringLiteral("提示"), saveFailedText(error));
}

bool FourForm::copyFileToPath(const QString &source, QString destination, bool overwrite, QString *error)
{
    return ::copyFileToPath(source, destination, overwrite, error);
}

void FourForm::recvretry()
{
    // A retry does not set m_configurePending, so it reuses the settings already handed over
    // unless options changed since.
    ui->widget_four1->setRunning();
    launch();
    Q_EMIT sendshibiestart();
}

void FourForm::on_pushButton_copy_clicked()
{
    // This copies the whole label, including its "订单号:" prefix.
    QGuiApplication::clipboard()->setText(ui->label_ordinfo->text());
}

void FourForm::paintEvent(QPaintEvent *)
{
    UiLook::paintRoundedPanel(this, QColor(43, 43, 46), 10);
}
