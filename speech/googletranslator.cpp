/*
 * Translates one batch item by item, sending one request per value to the page address built from
 * the configured Google page and the target's Google code, and cutting the translation out of the
 * reply. Each item that gets processed is entered under its own key, holding either the
 * translation or a TIMEOUT or ERROR marker. Only clean extractions count as translated, and only
 * the first failure's text is kept.
 */
#include "speech/googletranslator.h"

#include <QUrl>

#include "core/networklib.h"
#include "speech/languages.h"

namespace {

const QByteArray kUserAgent =
    "Mozilla/4.0 (compatible;MSIE 6.0;Windows NT 5.1;SV1;.NET CLR 1.1.4322;.NET CLR 2.0.50727;.NET CLR 3.0.04506.30)";

} // namespace

GoogleTranslator::GoogleTranslator(int threadCount, const QString &targetLanguage,
                                   const ProgressCallback &progress, const TranslatorServices &services,
                                   const std::atomic_bool *cancel, QObject *parent)
    : BaseTranslator(threadCount, 5, targetLanguage, progress, services, cancel, parent)
{
}

ChunkResult GoogleTranslator::translateChunk(const Batch &batch)
{
    const QString code = Languages::googleCode(targetLanguage);
    ChunkResult result;
    for (auto it = batch.cbegin(); it != batch.cend(); ++it) {
        // Checked before each request, so a cancel leaves the remaining keys out of the result.
        if (isCancelled())
            break;
        NetworkLib::Request request;
        request.url = TranslatorReplies::googlePageUrl(m_services.googlePage, code, it.value());
        request.headers.append({QByteArrayLiteral("User-Agent"), kUserAgent});
        request.timeoutMs = timeoutMs;
        request.maxBytes = kReplyMaxBytes;
        request.abort = m_cancel;
        const NetworkLib::Result reply = NetworkLib::send(request);
        QString text;
        // The timeout case is tested before the general failure so that it gets its own marker and
        // failure text.
        if (reply.timedOut) {
            text = QStringLiteral("TIMEOUT");
            if (result.failure.isEmpty())
                result.failure = QStringLiteral("请求超时");
        } else if (!reply.ok()) {
            text = QStringLiteral("ERROR");
            if (result.failure.isEmpty())
                result.failure = requestFailure(reply.status, reply.errorText);
        } else if (TranslatorReplies::extractGoogleTranslation(reply.body, &text)) {
            ++result.translated;
        } else {
            text = QStringLiteral("ERROR");
            if (result.failure.isEmpty())
                result.failure = QStringLiteral("页面中没有译文");
        }
        result.texts.insert(it.key(), text);
    }
    return result;
}
