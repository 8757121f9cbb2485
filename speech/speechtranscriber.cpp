#include "speech/speechtranscriber.h"

#include "speech/ossmanager.h"
#include "speech/subtitletranslationthread.h"

SpeechTranscriber::SpeechTranscriber(QObject *parent)
    : QThread(parent),
      m_languageHints({QStringLiteral("zh"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("yue"),
                       QStringLiteral("ko"), QStringLiteral("de"), QStringLiteral("fr"), QStringLiteral("ru")})
{
    registerAsrDataType();
}

SpeechTranscriber::~SpeechTranscriber()
{
    m_abort = true;
    m_wake.wakeAll();
    wait();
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
void SpeechTranscriber::setSpeechService(const QString &baseUrl) { m_speechService = baseUrl; }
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

QString SpeechTranscriber::srtPath() const
{
    return m_appDataPath + QStringLiteral("//") + m_fileId + QStringLiteral(".srt");
}

void SpeechTranscriber::checkTaskStatus() {}
void SpeechTranscriber::onTranslationCompleted(const QString &, const ASRData &) {}
void SpeechTranscriber::onTranslationFailed(const QString &) {}
void SpeechTranscriber::onProgressUpdated(int) {}
void SpeechTranscriber::onStatusUpdated(const QString &) {}

void SpeechTranscriber::run() {}
