/*
 * Lets the user translate a subtitle file. The chosen file is read into ASRData and shown in the
 * source pane. A SubtitleTranslationThread is started on it, and the held result is previewed in
 * the chosen layout and saved as SRT. At most one job is kept in m_job. Each new start first
 * finishes the old job through finishJob, and every job slot passes through fromCurrentJob, so
 * reports from a replaced or cancelled job are dropped. m_jobPath records the file the job reads,
 * and it becomes m_resultPath only on completion, so a later file choice cannot rename a finished
 * result.
 */
#include "speech/ffanyidialog.h"
#include "ui_ffanyidialog.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QtDebug>

#include <exception>

#include "core/global.h"
#include "core/helpers.h"
#include "core/prompts.h"
#include "core/uilook.h"
#include "core/wholefilewriter.h"
#include "core/windowdrag.h"
#include "account/logindialog.h"
#include "speech/subtitletranslationthread.h"

namespace {

const char *const kWhiteLabel = "QLabel{color:#fff}";

} // namespace

FfanyiDialog::FfanyiDialog(QWidget *parent)
    : QDialog(parent), ui(new Ui::FfanyiDialog)
{
    registerAsrDataType();
    ui->setupUi(this);
    UiLook::makeFrameless(this);
    UiLook::styleTitleRow(ui->iconButton, ui->titleLabel, ui->closeButton, nullptr);
    for (QLabel *label : {ui->titleLabel, ui->statusLabel, ui->targetLabel, ui->layoutLabel})
        label->setStyleSheet(QString::fromLatin1(kWhiteLabel));
    UiLook::styleDialogButton(ui->chooseButton, true);
    UiLook::styleDialogButton(ui->startButton, true);
    ui->cancelButton->setFixedSize(scaled(111), scaled(25));
    ui->cancelButton->setCursor(Qt::PointingHandCursor);
    ui->sourceText->setReadOnly(true);
    ui->translationText->setReadOnly(true);
    ui->languageCombo->setFixedHeight(scaled(20));
    ui->layoutCombo->setFixedHeight(scaled(20));
    resize(scaled(850), scaled(550));
    new WindowDrag(this, WindowDrag::ByPressPosition, ui->titleLabel);

    connect(ui->chooseButton, &QPushButton::clicked, this, &FfanyiDialog::selectSubtitleFile);
    connect(ui->startButton, &QPushButton::clicked, this, &FfanyiDialog::startTranslation);
    connect(ui->cancelButton, &QPushButton::clicked, this, &FfanyiDialog::cancelTranslation);
    connect(ui->saveButton, &QPushButton::clicked, this, &FfanyiDialog::saveTranslation);
    connect(ui->layoutCombo, &QComboBox::currentTextChanged, this, &FfanyiDialog::updateDisplayMode);
    connect(ui->closeButton, &QPushButton::clicked, this, &FfanyiDialog::closeTranslation);
    qDebug() << "===FfanyiDialog end======";
}

FfanyiDialog::~FfanyiDialog()
{
    // The job is stopped and deleted while ui still exists, because its queued signals reach slots
    // that write to ui.
    finishJob();
    delete ui;
}

QLineEdit *FfanyiDialog::pathField() const
{
    return ui->pathEdit;
}

QTextBrowser *FfanyiDialog::sourcePane() const
{
    return ui->sourceText;
}

QTextBrowser *FfanyiDialog::translationPane() const
{
    return ui->translationText;
}

QProgressBar *FfanyiDialog::progressBar() const
{
    return ui->progressBar;
}

QPushButton *FfanyiDialog::cancelButton() const
{
    return ui->cancelButton;
}

void FfanyiDialog::resetDialog()
{
    ui->progressBar->setValue(0);
    ui->cancelButton->setEnabled(false);
    ui->pathEdit->clear();
    ui->sourceText->clear();
    ui->translationText->clear();
}

void FfanyiDialog::setLoginDialog(LoginDialog *dialog)
{
    m_loginDialog = dialog;
}

LoginDialog *FfanyiDialog::loginDialog() const
{
    return m_loginDialog;
}

void FfanyiDialog::paintEvent(QPaintEvent *)
{
    UiLook::paintBackground(this, QStringLiteral(":/output/image/cc.png"));
}

// Segments are numbered from 1 in list order. For example, two segments give "1\n<time
// line>\n<text>\n\n2\n<time line>\n<text>\n\n".
QString FfanyiDialog::sourceText(const ASRData &data)
{
    QString text;
    int n = 0;
    for (const ASRDataSeg &seg : data.segments())
        text += QStringLiteral("%1\n%2\n%3\n\n").arg(++n).arg(seg.srtTimeLine(), seg.original_subtitle);
    return text;
}

QString FfanyiDialog::previewText(const ASRData &data, const QString &layout)
{
    QString text;
    int n = 0;
    for (const ASRDataSeg &seg : data.segments()) {
        const bool translated = !seg.translated_subtitle.isEmpty();
        QString shown;
        // For an untranslated segment, source-above shows the original plus an empty line,
        // translation-above shows only the original, and any other layout shows an empty text
        // line.
        if (layout == ASRData::kSourceAbove)
            shown = translated ? seg.original_subtitle + QLatin1Char('\n') + seg.translated_subtitle
                               : seg.original_subtitle + QLatin1Char('\n');
        else if (layout == ASRData::kTranslationAbove)
            shown = translated ? seg.translated_subtitle + QLatin1Char('\n') + seg.original_subtitle
                               : seg.original_subtitle;
        else
            shown = seg.translated_subtitle;
        text += QStringLiteral("%1\n%2\n%3\n\n").arg(++n).arg(seg.srtTimeLine(), shown);
    }
    return text;
}

void FfanyiDialog::selectSubtitleFile()
{
    const QString path = Prompts::getOpenFileName(this, QStringLiteral("选择字幕文件"), QString(),
                                                  QStringLiteral("字幕文件 (*.srt *.ass *.vtt *.json)"));
    if (path.isEmpty())
        return;
    ui->pathEdit->setText(path);
    // The held result belongs to the file before, and so do the status and
    // the bar of its translation; a running job keeps reporting its own.
    clearResult();
    // This runs only when no job runs, because a live job keeps writing its own status and
    // progress.
    if (!m_job || m_job->isCancelled()) {
        ui->statusLabel->setText(QStringLiteral("状态：等待"));
        ui->progressBar->setValue(0);
    }
    try {
        // If fromFile throws, the path field already shows the new path and the user only gets the
        // warning.
        ui->sourceText->setPlainText(sourceText(ASRData::fromFile(path)));
    } catch (const std::exception &error) {
        Prompts::warning(this, QStringLiteral("错误"),
                         QStringLiteral("无法读取字幕文件: %1").arg(QString::fromUtf8(error.what())));
    }
}

void FfanyiDialog::startTranslation()
{
    const QString path = ui->pathEdit->text();
    if (path.isEmpty()) {
        Prompts::warning(this, QStringLiteral("提示"), QStringLiteral("请选择字幕文件！"));
        return;
    }
    // The previous job is cancelled, waited for and its pending signals drained before the new one
    // exists. Otherwise its late progress could land on the new run.
    finishJob();
    clearResult();
    const QString target = ui->languageCombo->currentText();
    // The dialog owns this job, which is deleted only through finishJob.
    m_job = new SubtitleTranslationThread(path, target, QString(), 10, 10, true);
    // This path is remembered per job, so completion can record where its result came from even if
    // the path field has changed since.
    m_jobPath = path;
    qDebug() << "subtitlePath===" << path << target;
    connect(m_job, &SubtitleTranslationThread::progressUpdated, this, &FfanyiDialog::onProgressUpdated);
    connect(m_job, &SubtitleTranslationThread::statusUpdated, this, &FfanyiDialog::onStatusUpdated);
    connect(m_job, &SubtitleTranslationThread::translationCompleted, this, &FfanyiDialog::onTranslationCompleted);
    connect(m_job, &SubtitleTranslationThread::translationFailed, this, &FfanyiDialog::onTranslationFailed);
    ui->progressBar->setValue(0);
    ui->statusLabel->setText(QStringLiteral("状态：开始翻译..."));
    ui->startButton->setEnabled(false);
    ui->cancelButton->setEnabled(true);
    m_job->start();
}

void FfanyiDialog::cancelTranslation()
{
    if (!m_job)
        return;
    // m_job is kept after the cancel. fromCurrentJob then rejects its remaining signals through
    // isCancelled, and the object is freed at the next start or at destruction.
    m_job->cancel();
    ui->statusLabel->setText(QStringLiteral("状态：已取消"));
    showIdleButtons();
}

void FfanyiDialog::saveTranslation()
{
    if (m_result.isEmpty()) {
        Prompts::information(this, QStringLiteral("提示"), QStringLiteral("请先完成翻译，再保存字幕。"));
        return;
    }
    // Named after the file the result was translated from.
    const QString suggested = displayPath(QFileInfo(m_resultPath).path() + QStringLiteral("//")
                                          + baseNameOf(m_resultPath) + QStringLiteral("_trans") + QStringLiteral(".srt"));
    QString name = Prompts::getSaveFileName(this, tr("文件另存为"), suggested, tr("Srt (*.srt)"));
    if (name.isEmpty())
        return;
    // Linux file dialogs add no suffix: a bare name is saved as SRT.
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".srt");
    QString error;
    // The file is written in the layout currently chosen, the same one the preview uses.
    if (!m_result.save(name, QString(), ui->layoutCombo->currentText(), &error))
        Prompts::information(this, QStringLiteral("提示"), saveFailedText(error));
}

void FfanyiDialog::updateDisplayMode()
{
    // With no result held, a layout change leaves the empty preview alone.
    if (m_result.isEmpty())
        return;
    ui->translationText->setPlainText(previewText(m_result, ui->layoutCombo->currentText()));
}

void FfanyiDialog::closeTranslation()
{
    close();
}

bool FfanyiDialog::fromCurrentJob() const
{
    // A cancelled job's signals still queued behind the cancel are stale too.
    return m_job && sender() == m_job && !m_job->isCancelled();
}

void FfanyiDialog::onProgressUpdated(int value)
{
    if (fromCurrentJob())
        ui->progressBar->setValue(value);
}

void FfanyiDialog::onStatusUpdated(const QString &status)
{
    if (fromCurrentJob())
        ui->statusLabel->setText(QStringLiteral("状态：") + status);
}

void FfanyiDialog::onTranslationCompleted(const QString &, const ASRData &result)
{
    if (!fromCurrentJob())
        return;
    m_result = result;
    m_resultPath = m_jobPath;
    updateDisplayMode();
    // Lines a failed batch left keep their source text; the user is told how many.
    const int untranslated = m_job->untranslatedCount();
    ui->statusLabel->setText(untranslated > 0 ? QStringLiteral("状态：翻译完成（%1行未翻译）").arg(untranslated)
                                              : QStringLiteral("状态：翻译完成"));
    ui->progressBar->setValue(100);
    showIdleButtons();
    finishJob();
}

void FfanyiDialog::onTranslationFailed(const QString &error)
{
    if (!fromCurrentJob())
        return;
    ui->statusLabel->setText(QStringLiteral("状态：失败 - ") + error);
    // A failed run keeps no result, so save still refuses until a run completes.
    ui->progressBar->setValue(0);
    showIdleButtons();
    finishJob();
}

void FfanyiDialog::clearResult()
{
    m_result = ASRData();
    m_resultPath.clear();
    ui->translationText->clear();
}

void FfanyiDialog::showIdleButtons()
{
    ui->startButton->setEnabled(true);
    ui->cancelButton->setEnabled(false);
}

void FfanyiDialog::finishJob()
{
    if (!m_job)
        return;
    SubtitleTranslationThread *job = m_job;
    // m_job is cleared before the drain, so every signal delivered during it fails fromCurrentJob.
    m_job = nullptr;
    job->cancel();
    // wait blocks until the thread returns, so the delete below never removes a running thread.
    job->wait();
    // Its queued signals now find no current job and are dropped, before
    // a new job could take the same address.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    delete job;
}
