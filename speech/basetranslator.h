#ifndef BASETRANSLATOR_H
#define BASETRANSLATOR_H

#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVariant>

#include <atomic>
#include <functional>

#include "speech/asrdata.h"
#include "speech/translatorreplies.h"

// The addresses of the translation services, copied from the configuration
// on the GUI thread before a job starts.
struct TranslatorServices
{
    QString bingTokenHost;
    QString bingEndpoint;
    QString googlePage;

    static TranslatorServices fromConfig();
};

// Cuts the segments of an ASRData into numbered batches, translates them at
// the same time on the global thread pool and writes the translations back.
// The back-ends translate one batch each.
class BaseTranslator : public QObject
{
    Q_OBJECT
public:
    using Batch = QMap<QString, QString>;
    using ProgressCallback = std::function<void(const Batch &)>;

    static constexpr int kDefaultTimeoutMs = 20000;
    // The most one reply of a translation service may bring.
    static constexpr qint64 kReplyMaxBytes = 4 * 1024 * 1024;

    BaseTranslator(int threadCount, int batchSize, const QString &targetLanguage,
                   const ProgressCallback &progress, const TranslatorServices &services,
                   const std::atomic_bool *cancel, QObject *parent = nullptr);
    ~BaseTranslator() override;

    // The QVariant holds a subtitle path (QString) or an ASRData; anything
    // else throws std::runtime_error "不支持的字幕数据类型". Blocks until every
    // batch has ended. Items without an answer keep their source text. When
    // no batch gave any translation, throws std::runtime_error with the first
    // cause; an exception inside a batch is thrown again, after all batches.
    virtual ASRData translate(const QVariant &input);
    // Segments the last translate() left without a real translation: their
    // source text or a marker stands in for it.
    int untranslatedCount() const { return m_untranslated; }

    // Translates one batch on the calling thread.
    virtual ChunkResult translateChunk(const Batch &batch) = 0;

    // The batches as translate() cuts them: runs of batchSize keys in the
    // map's string order (1, 10, 11, ..., 2, 20, ...).
    static QList<Batch> cutBatches(const Batch &items, int batchSize);

    int threadCount;
    int batchSize;
    QString targetLanguage;
    int retryTimes = 1;
    int timeoutMs = kDefaultTimeoutMs; // of each HTTP request
    ProgressCallback progressCallback;

    // The time-out new translators get; tests shorten it.
    static void setDefaultTimeoutMs(int ms);
    static int defaultTimeoutMs();

protected:
    // Why a finished request gave nothing: its HTTP status when the server
    // answered with another than 2xx, else the transfer's error.
    static QString requestFailure(int status, const QString &errorText);

    bool isCancelled() const { return m_cancel && m_cancel->load(); }

    TranslatorServices m_services;
    const std::atomic_bool *m_cancel;

private:
    ChunkResult translateGuarded(const Batch &batch);

    QMutex mergeMutex;
    int m_untranslated = 0;
};

enum class TranslatorType { GOOGLE = 0, BING = 1 };

// A new translator the caller owns: Google with batches of 5, Bing with
// batches of 10. Another type throws std::runtime_error "不支持的翻译器类型".
// The cancel flag, when given, aborts requests in flight and keeps batches
// that have not started from sending anything.
BaseTranslator *createTranslator(TranslatorType type, int threadCount, const QString &targetLanguage,
                                 const BaseTranslator::ProgressCallback &progress,
                                 const TranslatorServices &services = TranslatorServices::fromConfig(),
                                 const std::atomic_bool *cancel = nullptr);

#endif // BASETRANSLATOR_H
