/*
 * Runs speech recognition on its own thread. run uploads the audio to object storage, submits an
 * asynchronous transcription task with the object's URL, polls its status within a time budget
 * with back-off, downloads each result file, cuts it into SRT blocks and writes the SRT,
 * optionally through a translation thread, and then uploads the SRT. Every step reports trouble
 * through fail, which ends polling and emits errorOccurred unless the run was aborted. m_abort,
 * set under m_mutex by the destructor, is shared with network requests and the storage manager so
 * that waits and transfers end early, and cleanup tries to delete the uploaded audio on every
 * path. The setters write fields that run reads without the mutex, so they belong before start.
 */
#include "speech/speechtranscriber.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QtDebug>

#include <exception>
#include <limits>

#include "core/helpers.h"
#include "core/wholefilewriter.h"
#include "speech/ossmanager.h"
#include "speech/recognitionreplies.h"
#include "speech/sentencesplitter.h"
#include "speech/subtitletranslationthread.h"


namespace {

// The service asks callers to come back later on 429 and 5xx; a reply lost
// on the way says nothing about the task either.
bool isPassingFailure(const NetworkLib::Result &result)
{
    // An aborted or oversized reply is final and never retried.
    if (result.ok() || result.aborted || result.tooLarge)
        return false;
    // No reply at all (status 0), 429, any 5xx, or a 2xx that result.ok() still rejected count as
    // passing: 503 gives true, 404 gives false.
    return result.status == 0 || result.status == 429 || result.status >= 500
        || (result.status >= 200 && result.status < 300);
}

// The longest pause between failing status queries: 32 poll intervals.
const int kMostBackOffSteps = 5;

} // namespace

SpeechTranscriber::SpeechTranscriber(QObject *parent)
    : QThread(parent),
      m_languageHints({QStringLiteral("zh"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("yue"),
                       QStringLiteral("ko"), QStringLiteral("de"), QStringLiteral("fr"), QStringLiteral("ru")})
{
    registerAsrDataType();
}

// Quitting mid-run: nothing more is emitted, the request in flight and a
// translation end at once, the clean-up still removes the audio object (it
// gets kCleanupLimitMs) and the thread is waited for.
SpeechTranscriber::~SpeechTranscriber()
{
    // Our own signals check the abort flag; the thread's finished() does not.
    QObject::disconnect(this, &QThread::finished, nullptr, nullptr);
    {
        // Under the mutex, so sleepPoll cannot miss this wake between its abort check and its
        // wait, and m_translationThread cannot change meanwhile.
        QMutexLocker locker(&m_mutex);
        m_abort = true;
        if (m_translationThread)
            m_translationThread->cancel();
        m_wake.wakeAll();
    }
    // The first wait leaves cleanup kCleanupLimitMs; past that, m_cleanupAbort cuts the storage
    // delete short and the second wait has no limit.
    if (!wait(kCleanupLimitMs)) {
        m_cleanupAbort = true;
        wait();
    }
}

void SpeechTranscriber::setApiKey(const QString &apiKey) { m_apiKey = apiKey; }
void SpeechTranscriber::setAudioFile(const QString &audioFile) { m_audioFile = audioFile; }
void SpeechTranscriber::setUserId(const QString &userId) { m_userId = userId; }
void SpeechTranscriber::setStorageConfig(const QString &endpoint, const QString &accessKeyId,
                                         const QString &accessKeySecret, const QString &bucket,
                                         const QString &outputDir)
{
    m_ossEndpoint = endpoint;
    m_ossAccessKeyId = accessKeyId;
    m_ossAccessKeySecret = accessKeySecret;
    m_ossBucket = bucket;
    m_outputDir = outputDir;
}
void SpeechTranscriber::setFileId(const QString &fileId) { m_fileId = fileId; }
void SpeechTranscriber::setRecognitionOptions(const QString &targetLanguage, bool translate, bool bilingual,
                                              bool filterFillers, const QString &sourceLanguage)
{
    m_targetLanguage = targetLanguage;
    m_translate = translate;
    m_bilingual = bilingual;
    m_filterFillers = filterFillers;
    m_sourceLanguage = sourceLanguage;
}
void SpeechTranscriber::setSpeechService(const QString &baseUrl)
{
    m_speechService = baseUrl;
    // Trailing slashes are dropped so the "/api/v1/..." paths join with one slash; a base ending
    // in two slashes loses both.
    while (m_speechService.endsWith(QLatin1Char('/')))
        m_speechService.chop(1);
}
void SpeechTranscriber::setVocabularyId(const QString &vocabularyId) { m_vocabularyId = vocabularyId; }
void SpeechTranscriber::setStorageBase(const QString &baseUrl) { m_storageBase = baseUrl; }
void SpeechTranscriber::setAppDataPath(const QString &appDataPath) { m_appDataPath = appDataPath; }
void SpeechTranscriber::setTimeouts(int requestTimeoutMs, int transferStallMs)
{
    m_requestTimeoutMs = requestTimeoutMs;
    m_transferStallMs = transferStallMs;
}
void SpeechTranscriber::setPollInterval(int ms) { m_pollIntervalMs = ms; }
void SpeechTranscriber::setPollBudget(int ms) { m_pollBudgetMs = ms; }
void SpeechTranscriber::setResultBudget(int ms) { m_resultBudgetMs = ms; }
void SpeechTranscriber::setResultLimit(qint64 bytes) { m_resultMaxBytes = bytes; }

QString SpeechTranscriber::srtPath() const
{
    return m_appDataPath + QStringLiteral("//") + m_fileId + QStringLiteral(".srt");
}

void SpeechTranscriber::fail(const QString &message)
{
    // m_finished also ends pollTask's loop.
    m_failed = true;
    m_finished = true;
    qDebug() << "Recognition error:" << message;
    // An aborted run stays silent, so nothing reaches a transcriber that is being destroyed.
    if (!aborted())
        Q_EMIT errorOccurred(message);
}

void SpeechTranscriber::run()
{
    // A retry starts clean: nothing of the previous run is submitted or reported.
    m_finished = false;
    m_failed = false;
    m_taskId.clear();
    m_resultIndex = 0;
    m_audioKey.clear();
    m_audioUploadTried = false;
    m_ossUrl.clear();
    m_ossReady = false;
    m_translatedData = ASRData();
    m_translationDone = false;
    m_translationOk = false;
    m_translationError.clear();
    m_statusFailures = 0;
    m_srtBlocks.clear();
    // A new run's clean-up must not start out cancelled.
    m_cleanupAbort = false;
    if (aborted()) // destroyed before the thread got going
        return;
    // Exceptions are caught here so none leaves the thread, and cleanup still runs after them.
    try {
        Q_EMIT statusUpdated(QStringLiteral("正在初始化OSS..."));
        // Each step runs only if the one before succeeded and no abort came.
        if (setupStorage() && !aborted()) {
            Q_EMIT statusUpdated(QStringLiteral("正在上传音频到OSS..."));
            if (uploadAudio() && !aborted()) {
                Q_EMIT statusUpdated(QStringLiteral("正在进行语音识别..."));
                if (startSpeechRecognition())
                    pollTask();
            }
        }
    } catch (const std::exception &error) {
        fail(QStringLiteral("处理过程中发生异常: %1").arg(QString::fromLocal8Bit(error.what())));
    } catch (...) {
        fail(QStringLiteral("处理过程中发生未知异常"));
    }
    // Runs after success, failure and abort alike.
    cleanup();
}

bool SpeechTranscriber::setupStorage()
{
    // cleanup resets m_oss, so in practice each run builds a new manager.
    if (m_oss && m_ossReady)
        return true;
    m_oss.reset(new OssManager(m_ossEndpoint.toStdString(), m_ossAccessKeyId.toStdString(),
                               m_ossAccessKeySecret.toStdString(), m_ossBucket.toStdString()));
    m_oss->setBaseUrl(m_storageBase);
    m_oss->setLimits(m_requestTimeoutMs, m_transferStallMs);
    // The manager's transfers end once the destructor sets m_abort.
    m_oss->setAbortFlag(&m_abort);
    m_ossReady = m_oss->initialize();
    if (!m_ossReady)
        fail(QStringLiteral("OSS初始化失败: %1").arg(QString::fromStdString(m_oss->lastError())));
    return m_ossReady;
}

bool SpeechTranscriber::uploadAudio()
{
    if (!m_oss || !m_ossReady) {
        fail(QStringLiteral("OSS未初始化"));
        return false;
    }
    m_audioKey = QFileInfo(m_audioFile).fileName();
    // Set before the upload, so cleanup removes a partly uploaded object even when uploadFile
    // fails; an empty key is never deleted.
    m_audioUploadTried = !m_audioKey.isEmpty();
    if (!m_oss->uploadFile(m_audioFile, m_audioKey)) {
        fail(QStringLiteral("OSS上传失败: %1").arg(QString::fromStdString(m_oss->lastError())));
        return false;
    }
    // The service fetches the audio from there: the same encoded address as the upload.
    m_ossUrl = m_oss->objectUrl(m_audioKey);
    if (!aborted())
        Q_EMIT uploadCompleted(m_ossUrl, m_audioKey);
    return true;
}

NetworkLib::Request SpeechTranscriber::speechRequest(const QUrl &url) const
{
    NetworkLib::Request request;
    request.url = url;
    request.timeoutMs = m_requestTimeoutMs;
    request.maxBytes = kReplyMaxBytes;
    // The API key never leaves its host.
    request.redirects = NetworkLib::Redirects::SameOrigin;
    // A request in flight ends once m_abort is set.
    request.abort = &m_abort;
    // The async header makes the submission return a task id that checkTaskStatus queries.
    request.headers = {
        {"Content-Type", "application/json"},
        {"Authorization", QStringLiteral("Bearer %1").arg(m_apiKey).toUtf8()},
        {"X-DashScope-Async", "enable"},
    };
    return request;
}

bool SpeechTranscriber::startSpeechRecognition()
{
    if (m_ossUrl.isEmpty()) {
        fail(QStringLiteral("OSS URL为空，无法开始语音识别"));
        return false;
    }
    QJsonObject parameters;
    parameters.insert(QStringLiteral("channel_id"), QJsonArray{0});
    parameters.insert(QStringLiteral("language_hints"), QJsonArray::fromStringList(m_languageHints));
    // The service rejects an id it does not know: none is sent when none is set.
    if (!m_vocabularyId.isEmpty())
        parameters.insert(QStringLiteral("vocabulary_id"), m_vocabularyId);
    QJsonObject input;
    input.insert(QStringLiteral("file_urls"), QJsonArray{m_ossUrl});
    QJsonObject body;
    body.insert(QStringLiteral("model"), QStringLiteral("paraformer-v2"));
    body.insert(QStringLiteral("input"), input);
    body.insert(QStringLiteral("parameters"), parameters);

    NetworkLib::Request request =
        speechRequest(QUrl(m_speechService + QStringLiteral("/api/v1/services/audio/asr/transcription")));
    request.method = "POST";
    request.body = QJsonDocument(body).toJson(QJsonDocument::Indented);
    const NetworkLib::Result result = NetworkLib::send(request);
    // Any non-empty error, transport or reply, stops the run.
    const SubmissionReply reply = readSubmission(result.body, result.ok(), result.errorText);
    if (!reply.error.isEmpty()) {
        fail(reply.error);
        return false;
    }
    m_taskId = reply.taskId;
    qDebug() << "Task submitted:" << m_taskId;
    return true;
}

bool SpeechTranscriber::sleepPoll(int ms)
{
    QMutexLocker locker(&m_mutex);
    if (!aborted())
        m_wake.wait(&m_mutex, ulong(qMax(ms, 0)));
    // False after an abort, so callers stop.
    return !aborted();
}

qint64 SpeechTranscriber::budgetLeftMs() const
{
    // Before pollTask starts the clock, the whole budget is left.
    return m_pollClock.isValid() ? m_pollBudgetMs - m_pollClock.elapsed() : m_pollBudgetMs;
}

void SpeechTranscriber::failTimedOut()
{
    fail(QStringLiteral("语音识别超时（10分钟）"));
}

void SpeechTranscriber::pollTask()
{
    m_pollClock.start();
    m_statusFailures = 0;
    while (!m_finished) {
        if (budgetLeftMs() < 0) {
            failTimedOut();
            return;
        }
        // After failed queries the pause doubles, up to 32 intervals.
        const qint64 pause = qint64(m_pollIntervalMs) << qMin(m_statusFailures, kMostBackOffSteps);
        // The sleep never runs past the budget by more than 1 ms: with 500 ms left and a 12000 ms
        // pause it sleeps 501 ms, and the next turn times out.
        if (!sleepPoll(int(qMin(pause, qMax<qint64>(budgetLeftMs(), 0) + 1))))
            return;
        // Success or a final failure sets m_finished; waiting and passing failures leave the loop
        // running.
        checkTaskStatus();
        if (aborted())
            return;
    }
}

void SpeechTranscriber::checkTaskStatus()
{
    // Without a task id nothing is queried and nothing fails, so the loop runs until the budget is
    // spent.
    if (m_taskId.isEmpty()) {
        qDebug() << "No task id to query";
        return;
    }
    // Percent-encoded so the id stays one path segment.
    const QString id = QString::fromLatin1(QUrl::toPercentEncoding(m_taskId));
    const NetworkLib::Result result =
        NetworkLib::send(speechRequest(QUrl(m_speechService + QStringLiteral("/api/v1/tasks/") + id)));
    // The task runs on at the service: a query that failed on the way is
    // asked again, later, until the budget is spent.
    if (isPassingFailure(result) && !aborted()) {
        ++m_statusFailures;
        qDebug() << "Status query failed, asked again later:" << result.status << result.errorText;
        return;
    }
    // A real answer resets the back-off.
    m_statusFailures = 0;
    const StatusReply reply = readStatus(result.body, result.ok(), result.errorText);
    qDebug() << "Task status:" << reply.status;
    switch (reply.kind) {
    // The task is still running: asked again on the next turn.
    case StatusReply::Waiting:
        return;
    case StatusReply::Error:
        fail(reply.error);
        return;
    case StatusReply::Failed:
        // A failed task is reported twice: taskFailed here and errorOccurred through fail.
        if (!aborted())
            Q_EMIT taskFailed(reply.error);
        fail(reply.error);
        return;
    case StatusReply::Succeeded:
        // Results are downloaded and turned into an SRT before m_finished ends polling and the
        // completion signals go out.
        processResults(reply.results);
        m_finished = true;
        if (aborted())
            return;
        Q_EMIT taskCompleted(reply.results);
        Q_EMIT recognitionCompleted(reply.results);
        return;
    }
}

void SpeechTranscriber::processResults(const QJsonArray &results)
{
    m_resultIndex = 0;
    if (results.isEmpty()) {
        fail(QStringLiteral("生成字幕文件失败: %1").arg(QStringLiteral("识别结果为空")));
        return;
    }
    for (const QJsonValue &value : results) {
        // Stops at the first failure or abort.
        if (aborted() || m_failed)
            return;
        const QJsonObject entry = value.toObject();
        const ResultEntry result = readResultEntry(entry);
        if (!result.error.isEmpty()) {
            fail(QStringLiteral("生成字幕文件失败: %1").arg(result.error));
            return;
        }
        QString path;
        // Without an audio file, entries are numbered: index 0 gives
        // "./0_transcription_result.json".
        if (m_audioFile.isEmpty()) {
            path = QStringLiteral("./%1_transcription_result.json").arg(m_resultIndex);
        } else {
            const QFileInfo audio(m_audioFile);
            const QString folder = m_outputDir.isEmpty() ? audio.absolutePath() : m_outputDir;
            // Example: audio /a/b/x.mp3 with no output folder gives
            // /a/b/x_transcription_result.json, the same name for every entry.
            path = QStringLiteral("%1/%2_transcription_result.json").arg(folder, audio.baseName());
        }
        // A failed download has already called fail, so the loop ends on its next turn.
        if (downloadResult(result.url, path))
            parseResultFile(path);
        ++m_resultIndex;
    }
}

bool SpeechTranscriber::downloadResult(const QString &url, const QString &path)
{
    QByteArray body;
    if (!fetchResult(QUrl(url), &body))
        return false;
    QString error;
    if (!writeWholeFile(path, body, &error)) {
        fail(QStringLiteral("Failed to save downloaded file: %1 (%2)").arg(path, error));
        return false;
    }
    return true;
}

bool SpeechTranscriber::fetchResult(const QUrl &url, QByteArray *body)
{
    QElapsedTimer clock;
    clock.start();
    for (int failures = 0;; ++failures) {
        NetworkLib::Request request;
        request.url = url;
        const qint64 left = m_resultBudgetMs - clock.elapsed();
        // Each attempt may use only what is left of the result budget, at least 1 ms: a 60000 ms
        // budget with 45000 ms gone gives 15000 ms.
        request.timeoutMs = int(qBound<qint64>(1, left, std::numeric_limits<int>::max()));
        request.stallMs = m_transferStallMs;
        request.maxBytes = m_resultMaxBytes;
        request.abort = &m_abort;
        const NetworkLib::Result result = NetworkLib::send(request);
        if (result.ok()) {
            *body = result.body;
            return true;
        }
        // A stalled transfer has waited long enough already.
        const qint64 rest = m_resultBudgetMs - clock.elapsed();
        // Retries only passing failures that neither stalled nor timed out, while budget remains
        // and no abort came.
        if (!isPassingFailure(result) || result.stalled || result.timedOut || rest <= 0 || aborted()) {
            fail(QStringLiteral("Download failed: %1").arg(result.errorText));
            return false;
        }
        qDebug() << "Result download failed, asked again later:" << result.status << result.errorText;
        // The same doubling back-off as polling, capped at the budget left.
        const qint64 pause = qint64(m_pollIntervalMs) << qMin(failures, kMostBackOffSteps);
        if (!sleepPoll(int(qMin(pause, rest))))
            return false;
    }
}

void SpeechTranscriber::parseResultFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "Cannot read the result file" << path;
        fail(QStringLiteral("生成字幕文件失败: %1").arg(QStringLiteral("无法读取识别结果")));
        return;
    }
    // Unreadable JSON gives a document that is not an object, which the check below turns into a
    // format error.
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    const QJsonObject result = document.object();
    if (!document.isObject() || !result.value(QLatin1String("transcripts")).isArray()) {
        fail(QStringLiteral("生成字幕文件失败: %1").arg(QStringLiteral("识别结果格式不正确")));
        return;
    }
    qDebug() << "Result for" << result.value(QLatin1String("file_url")).toString();
    generateSrt(result);
}

void SpeechTranscriber::generateSrt(const QJsonObject &result)
{
    resultBlocks(result, &m_srtBlocks);
    if (m_translate) {
        translateSrt();
        return;
    }
    // The SRT is uploaded only when it was written.
    if (writeSrt(srtPath(), srtText(m_srtBlocks)))
        uploadSrt();
}

bool SpeechTranscriber::writeSrt(const QString &path, const QString &text)
{
    QString error;
    if (!writeWholeFile(path, text.toUtf8(), &error)) {
        fail(QStringLiteral("生成字幕文件失败: %1").arg(QStringLiteral("无法写入 %1（%2）").arg(displayPath(path), error)));
        return false;
    }
    return true;
}

void SpeechTranscriber::translateSrt()
{
    // A temporary file in the app-data folder, removed before and after the translation.
    const QString tempPath = m_appDataPath + QStringLiteral("//tttemp") + QStringLiteral(".srt");
    QFile::remove(tempPath);
    if (!writeSrt(tempPath, srtText(m_srtBlocks)))
        return;
    auto *job = new SubtitleTranslationThread(tempPath, m_targetLanguage, QString(), 10, 10, true);
    // Collected here, on the translation thread, while the worker waits: the
    // storage manager stays on the worker.
    connect(job, &SubtitleTranslationThread::translationCompleted, this,
            &SpeechTranscriber::onTranslationCompleted, Qt::DirectConnection);
    connect(job, &SubtitleTranslationThread::translationFailed, this, &SpeechTranscriber::onTranslationFailed,
            Qt::DirectConnection);
    connect(job, &SubtitleTranslationThread::progressUpdated, this, &SpeechTranscriber::onProgressUpdated,
            Qt::DirectConnection);
    connect(job, &SubtitleTranslationThread::statusUpdated, this, &SpeechTranscriber::onStatusUpdated,
            Qt::DirectConnection);
    m_translationDone = false;
    m_translationOk = false;
    {
        // Under the mutex: either the destructor finds the job to cancel, or the abort is seen
        // here and the job never starts.
        QMutexLocker locker(&m_mutex);
        if (aborted()) {
            delete job;
            return;
        }
        m_translationThread = job;
    }
    job->start(QThread::InheritPriority);
    // The worker blocks here; the directly connected slots run on the translation thread and set
    // the flags before wait returns.
    job->wait();
    {
        QMutexLocker locker(&m_mutex);
        m_translationThread = nullptr;
    }
    delete job;
    QFile::remove(tempPath);
    if (aborted())
        return;

    // Only a reported completion counts; a thread that ended without either signal leaves
    // m_translationDone false.
    if (m_translationDone && m_translationOk) {
        // Two languages put the source line above the translation; otherwise only the translation
        // is written.
        const QString layout = m_bilingual ? ASRData::kSourceAbove : ASRData::kTranslationOnly;
        QString error;
        if (!m_translatedData.save(srtPath(), QString(), layout, &error)) {
            fail(QStringLiteral("生成字幕文件失败: %1").arg(QStringLiteral("无法写入 %1（%2）").arg(displayPath(srtPath()), error)));
            return;
        }
    } else {
        // The recognition stands on its own: its lines are the result, one
        // language, and the owner is told why there is no translation.
        if (!writeSrt(srtPath(), srtText(m_srtBlocks)))
            return;
        // A default message covers a failure that gave none, or a thread that ended without a
        // signal.
        if (m_translationError.isEmpty())
            m_translationError = QStringLiteral("字幕翻译过程中出错");
        Q_EMIT translationFailed(m_translationError);
    }
    uploadSrt();
}

void SpeechTranscriber::uploadSrt()
{
    const QString path = srtPath();
    // The key is "upload/", the user id, and the SRT's file name.
    const QString key = QStringLiteral("upload/") + m_userId + QLatin1Char('/') + QFileInfo(path).fileName();
    if (!m_oss->uploadFile(path, key)) {
        fail(QStringLiteral("OSS上传失败: %1").arg(QString::fromStdString(m_oss->lastError())));
        return;
    }
    // An abort during the upload suppresses both signals.
    if (aborted())
        return;
    Q_EMIT srtFileGenerated(path);
    Q_EMIT srtGenerated(path);
}

void SpeechTranscriber::onTranslationCompleted(const QString &outputPath, const ASRData &result)
{
    Q_UNUSED(outputPath)
    m_translatedData = result;
    // Written on the translation thread and read by the worker only after wait() returns.
    m_translationOk = true;
    m_translationDone = true;
}

void SpeechTranscriber::onTranslationFailed(const QString &error)
{
    qDebug() << "Translation failed, the untranslated lines are kept:" << error;
    m_translationError = error;
    m_translationOk = false;
    m_translationDone = true;
}

void SpeechTranscriber::onProgressUpdated(int progress)
{
    Q_UNUSED(progress)
}

void SpeechTranscriber::onStatusUpdated(const QString &status)
{
    Q_UNUSED(status)
}

void SpeechTranscriber::cleanup()
{
    if (m_oss) {
        // Only an upload that was tried, with a non-empty key, is deleted.
        if (m_audioUploadTried && !m_audioKey.isEmpty()) {
            // Still removed when the run was aborted, within the destructor's limit.
            m_oss->setAbortFlag(&m_cleanupAbort);
            if (aborted())
                m_oss->setLimits(qMin(m_requestTimeoutMs, kCleanupLimitMs), m_transferStallMs);
            if (!m_oss->deleteObject(m_audioKey))
                qDebug() << "Audio object not removed:" << QString::fromStdString(m_oss->lastError());
        }
        // Dropped at the end of each run, so setupStorage builds a new manager next time.
        m_oss.reset();
    }
    m_ossReady = false;
}
