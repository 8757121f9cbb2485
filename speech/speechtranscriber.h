#ifndef SPEECHTRANSCRIBER_H
#define SPEECHTRANSCRIBER_H

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <memory>

#include "core/networklib.h"
#include "speech/asrdata.h"

class OssManager;
class SubtitleTranslationThread;

// Turns one extracted audio file into a subtitle file: uploads it to the
// object storage, has the speech service transcribe it, cuts the timed words
// into lines, writes the SRT (translated when asked), uploads it and removes
// the audio object.
//
// Threads: the setters run on the owner's thread before start(); run() reads
// only what they stored (never Global or AppConfig). Every request is made on
// the worker thread. The destructor may run at any time: it aborts the run,
// still removes the audio object and waits; an aborted run emits nothing.
class SpeechTranscriber : public QThread
{
    Q_OBJECT
public:
    static constexpr int kRequestTimeoutMs = 30000;  // submission, status, delete
    static constexpr int kTransferStallMs = 60000;   // upload and result download
    static constexpr int kPollIntervalMs = 2000;
    static constexpr int kPollBudgetMs = 600000;
    // The result download's own budget, over all its attempts.
    static constexpr int kResultBudgetMs = 600000;
    static constexpr int kCleanupLimitMs = 5000;     // deleting the audio when aborted
    static constexpr qint64 kReplyMaxBytes = 4 * 1024 * 1024; // submission and status replies
    // Hours of speech make a few megabytes of result.
    static constexpr qint64 kResultMaxBytes = 64 * 1024 * 1024;

    explicit SpeechTranscriber(QObject *parent = nullptr);
    ~SpeechTranscriber() override;

    void setApiKey(const QString &apiKey);
    void setAudioFile(const QString &audioFile);
    void setUserId(const QString &userId);
    void setStorageConfig(const QString &endpoint, const QString &accessKeyId, const QString &accessKeySecret,
                          const QString &bucket, const QString &outputDir);
    void setFileId(const QString &fileId);
    void setRecognitionOptions(const QString &targetLanguage, bool translate, bool bilingual, bool filterFillers,
                               const QString &sourceLanguage);

    // The snapshot of the program's settings the run works from.
    // Speech service address, e.g. "https://speech.example" (no trailing "/").
    void setSpeechService(const QString &baseUrl);
    void setVocabularyId(const QString &vocabularyId);
    // Storage address objects live under; empty: "https://" bucket "." endpoint.
    void setStorageBase(const QString &baseUrl);
    // Folder of the final SRT (Global::appDataPath, ending in "/").
    void setAppDataPath(const QString &appDataPath);
    // Request limits; tests shorten them.
    void setTimeouts(int requestTimeoutMs, int transferStallMs);
    void setPollInterval(int ms);
    void setPollBudget(int ms);
    void setResultBudget(int ms);
    // The most of a result file that is taken.
    void setResultLimit(qint64 bytes);

    // The final SRT's path: appDataPath + "//" + file id + ".srt".
    QString srtPath() const;

Q_SIGNALS:
    void statusUpdated(const QString &status);
    void uploadCompleted(const QString &ossUrl, const QString &objectKey);
    void taskCompleted(const QJsonArray &results);
    void recognitionCompleted(const QJsonArray &results);
    void srtFileGenerated(const QString &path);
    void srtGenerated(const QString &path);
    // Translation was asked for and gave nothing: the SRT that follows holds
    // the recognised lines only.
    void translationFailed(const QString &error);
    void taskFailed(const QString &error);
    void errorOccurred(const QString &error);

public Q_SLOTS:
    // One status query; run() calls it directly on the worker thread.
    void checkTaskStatus();
    // Connected directly to the translation job: they only keep its outcome;
    // the worker acts on it after the job ended.
    void onTranslationCompleted(const QString &outputPath, const ASRData &result);
    void onTranslationFailed(const QString &error);
    void onProgressUpdated(int progress);
    void onStatusUpdated(const QString &status);

protected:
    void run() override;

private:
    NetworkLib::Request speechRequest(const QUrl &url) const;
    bool setupStorage();
    bool uploadAudio();
    bool startSpeechRecognition();
    void pollTask();
    // What is left of the poll budget.
    qint64 budgetLeftMs() const;
    void failTimedOut();
    void processResults(const QJsonArray &results);
    bool downloadResult(const QString &url, const QString &path);
    // The result file's bytes, within its own budget: the result waits at
    // the service, so an answer that is busy (429, 5xx) or lost on the way is
    // asked again, the pause doubling as for the status queries.
    bool fetchResult(const QUrl &url, QByteArray *body);
    void parseResultFile(const QString &path);
    void generateSrt(const QJsonObject &result);
    void translateSrt();
    bool writeSrt(const QString &path, const QString &text);
    void uploadSrt();
    void cleanup();
    void fail(const QString &message);
    bool aborted() const { return m_abort.load(); }
    // Waits between status queries; false when the run was aborted.
    bool sleepPoll(int ms);

    // Settings (owner's thread, before start()).
    QString m_apiKey;
    QString m_audioFile;
    QString m_userId;
    QString m_fileId;
    QString m_sourceLanguage;
    QString m_targetLanguage;
    bool m_translate = false;
    bool m_bilingual = false;
    bool m_filterFillers = false;
    QString m_ossEndpoint;
    QString m_ossAccessKeyId;
    QString m_ossAccessKeySecret;
    QString m_ossBucket;
    QString m_outputDir;
    QString m_speechService;
    QString m_vocabularyId;
    QString m_storageBase;
    QString m_appDataPath;
    int m_requestTimeoutMs = kRequestTimeoutMs;
    int m_transferStallMs = kTransferStallMs;
    int m_pollIntervalMs = kPollIntervalMs;
    int m_pollBudgetMs = kPollBudgetMs;
    int m_resultBudgetMs = kResultBudgetMs;
    qint64 m_resultMaxBytes = kResultMaxBytes;
    const QStringList m_languageHints;

    // State of one run (worker thread).
    bool m_finished = false;
    bool m_failed = false;
    QString m_taskId;
    int m_resultIndex = 0;
    QString m_audioKey;
    bool m_audioUploadTried = false;
    QString m_ossUrl;
    std::unique_ptr<OssManager> m_oss;
    bool m_ossReady = false;
    SubtitleTranslationThread *m_translationThread = nullptr;
    ASRData m_translatedData;
    bool m_translationDone = false;
    bool m_translationOk = false;
    QString m_translationError;
    QStringList m_srtBlocks;
    QElapsedTimer m_pollClock;
    int m_statusFailures = 0; // status queries failed in a row

    // Shared with the destructor.
    std::atomic_bool m_abort{false};
    std::atomic_bool m_cleanupAbort{false};
    QMutex m_mutex; // guards the wake-up and m_translationThread
    QWaitCondition m_wake;
};

#endif // SPEECHTRANSCRIBER_H
