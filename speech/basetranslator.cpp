/*
 * Runs a translation job. translate() takes segments or a file path, numbers each source text by
 * its 1-based position and cuts the texts into batches. Each batch runs through translateGuarded
 * on the global thread pool, and the answers are merged back by key. Back-ends supply
 * translateChunk, and createTranslator picks one of them. Cancelling goes through a caller-owned
 * atomic flag. The time-out default is a process-wide atomic that each new instance copies when it
 * is made.
 */
#include "speech/basetranslator.h"

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent>

#include <stdexcept>

#include "core/appconfig.h"
#include "speech/bingtranslator.h"
#include "speech/googletranslator.h"

namespace {

// Read by each constructor, so a change affects only translators made afterwards.
std::atomic_int g_defaultTimeoutMs{BaseTranslator::kDefaultTimeoutMs};

} // namespace

TranslatorServices TranslatorServices::fromConfig()
{
    const AppConfig &config = AppConfig::current();
    return {config.bingTokenHost, config.bingEndpoint, config.googlePage};
}

// timeoutMs is copied from the process-wide default here. The cancel pointer is not owned and is
// read from pool threads while a job runs.
BaseTranslator::BaseTranslator(int threadCount, int batchSize, const QString &targetLanguage,
                               const ProgressCallback &progress, const TranslatorServices &services,
                               const std::atomic_bool *cancel, QObject *parent)
    : QObject(parent),
      threadCount(threadCount),
      batchSize(batchSize),
      targetLanguage(targetLanguage),
      timeoutMs(defaultTimeoutMs()),
      progressCallback(progress),
      m_services(services),
      m_cancel(cancel)
{
}

BaseTranslator::~BaseTranslator() = default;

void BaseTranslator::setDefaultTimeoutMs(int ms)
{
    g_defaultTimeoutMs = ms;
}

int BaseTranslator::defaultTimeoutMs()
{
    return g_defaultTimeoutMs;
}

QString BaseTranslator::requestFailure(int status, const QString &errorText)
{
    // Status 0 means no HTTP status came back, so the transfer error is used. 404 gives the HTTP
    // text, while 204 or 0 gives errorText.
    if (status != 0 && (status < 200 || status >= 300))
        return QStringLiteral("服务器返回 HTTP %1").arg(status);
    return errorText;
}

QList<BaseTranslator::Batch> BaseTranslator::cutBatches(const Batch &items, int batchSize)
{
    QList<Batch> batches;
    // A batchSize of 0 or less counts as 1. Keys come in string order, so size 2 over keys 1..11
    // gives {1,10}, {11,2}, {3,4}, {5,6}, {7,8}, {9}.
    const int size = qMax(batchSize, 1);
    for (auto it = items.cbegin(); it != items.cend(); ++it) {
        if (batches.isEmpty() || batches.last().size() >= size)
            batches.append(Batch());
        batches.last().insert(it.key(), it.value());
    }
    return batches;
}

ChunkResult BaseTranslator::translateGuarded(const Batch &batch)
{
    ChunkResult result;
    // A cancelled job sends nothing more.
    if (isCancelled())
        return result;
    // retryTimes of 0 or less skips the loop and returns an empty result.
    for (int attempt = 1; attempt <= retryTimes; ++attempt) {
        try {
            result = translateChunk(batch);
            // Runs on the pool thread, once per successful batch, with that batch's texts.
            if (progressCallback)
                progressCallback(result.texts);
            return result;
        } catch (const std::exception &error) {
            // QtConcurrent would drop the text: it travels in the result.
            if (attempt == retryTimes) {
                result = ChunkResult();
                result.exception = QString::fromUtf8(error.what());
                return result;
            }
        }
    }
    return result;
}

ASRData BaseTranslator::translate(const QVariant &input)
{
    ASRData data;
    if (input.userType() == qMetaTypeId<ASRData>())
        data = input.value<ASRData>();
    else if (input.userType() == QMetaType::QString)
        data = ASRData::fromFile(input.toString());
    else
        throw std::runtime_error("不支持的字幕数据类型");

    // Reset first, so a call that throws leaves 0.
    m_untranslated = 0;
    Batch items;
    const QList<ASRDataSeg> &segments = data.segments();
    for (int i = 0; i < segments.size(); ++i)
        items.insert(QString::number(i + 1), segments.at(i).original_subtitle);

    QList<QFuture<ChunkResult>> futures;
    for (const Batch &batch : cutBatches(items, batchSize))
        futures.append(QtConcurrent::run(QThreadPool::globalInstance(),
                                         [this, batch] { return translateGuarded(batch); }));

    // Every batch ends before anything is thrown: the tasks use this object.
    for (QFuture<ChunkResult> &future : futures)
        future.waitForFinished();

    Batch results;
    int translated = 0;
    QString failure;
    QString exception;
    for (const QFuture<ChunkResult> &future : qAsConst(futures)) {
        const ChunkResult chunk = future.result();
        QMutexLocker lock(&mergeMutex);
        for (auto it = chunk.texts.cbegin(); it != chunk.texts.cend(); ++it)
            results.insert(it.key(), it.value());
        translated += chunk.translated;
        // Only the first non-empty failure and the first exception, in batch order, are kept.
        if (failure.isEmpty())
            failure = chunk.failure;
        if (exception.isEmpty())
            exception = chunk.exception;
    }
    if (!exception.isEmpty())
        throw std::runtime_error(exception.toStdString());
    // An empty input and a cancelled run both return without this error. A cancelled run returns
    // whatever arrived.
    if (!segments.isEmpty() && translated == 0 && !isCancelled())
        throw std::runtime_error((failure.isEmpty() ? QStringLiteral("没有得到任何译文") : failure).toStdString());
    // Clamped at 0 in case back-ends report more translations than there are segments.
    m_untranslated = qMax(segments.size() - translated, 0);

    QList<ASRDataSeg> out = segments;
    for (int i = 0; i < out.size(); ++i) {
        ASRDataSeg &seg = out[i];
        // A key with no answer gets the source text as its translation.
        seg.translated_subtitle = results.value(QString::number(i + 1), seg.original_subtitle);
    }
    return ASRData(out);
}

BaseTranslator *createTranslator(TranslatorType type, int threadCount, const QString &targetLanguage,
                                 const BaseTranslator::ProgressCallback &progress,
                                 const TranslatorServices &services, const std::atomic_bool *cancel)
{
    switch (type) {
    case TranslatorType::GOOGLE:
        return new GoogleTranslator(threadCount, targetLanguage, progress, services, cancel);
    case TranslatorType::BING:
        return new BingTranslator(threadCount, targetLanguage, progress, services, cancel);
    }
    // Reached only for a value outside the enum's two members.
    throw std::runtime_error("不支持的翻译器类型");
}
