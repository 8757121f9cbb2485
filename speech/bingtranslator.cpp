/*
 * Translates subtitle text through a remote Bing-style service. The constructor fetches a session
 * token once, with a blocking request. Each translateChunk call then posts one JSON array built
 * from a batch and sends the token as a bearer header whenever one was obtained. A time-out, a
 * failed request or a reply parsed by TranslatorReplies each becomes a ChunkResult.
 */
#include "speech/bingtranslator.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtDebug>

#include "core/networklib.h"
#include "speech/languages.h"

namespace {

// This is the text every key of a batch receives when its request times out, so the caller can
// tell these lines apart from real translations.
const QString kTimeout = QStringLiteral("TIMEOUT");

} // namespace

BingTranslator::BingTranslator(int threadCount, const QString &targetLanguage, const ProgressCallback &progress,
                               const TranslatorServices &services, const std::atomic_bool *cancel,
                               QObject *parent)
    : BaseTranslator(threadCount, 10, targetLanguage, progress, services, cancel, parent)
{
    NetworkLib::Request request;
    request.url = QUrl(m_services.bingTokenHost + QStringLiteral("/translate/auth"));
    request.timeoutMs = timeoutMs;
    request.maxBytes = kReplyMaxBytes;
    request.abort = m_cancel;
    // This call blocks the constructor until the reply arrives, the time-out passes or the cancel
    // flag is raised. If the request times out or fails, sessionToken stays empty, and later
    // chunks are sent without an authorization header.
    const NetworkLib::Result result = NetworkLib::send(request);
    if (result.timedOut)
        qWarning() << "初始化必应翻译会话超时";
    else if (!result.ok())
        qWarning() << "初始化必应翻译会话失败:" << result.errorText;
    else
        sessionToken = TranslatorReplies::acceptBingToken(result.body);
}

ChunkResult BingTranslator::translateChunk(const Batch &batch)
{
    // Each entry becomes one {"Text": value} object in the order the batch iterates. batch.keys()
    // walks the batch in that same order when the reply is read.
    QJsonArray texts;
    for (auto it = batch.cbegin(); it != batch.cend(); ++it)
        texts.append(QJsonObject{{QStringLiteral("Text"), it.value()}});

    NetworkLib::Request request;
    request.url = QUrl(m_services.bingEndpoint + QStringLiteral("/translate?to=")
                       + Languages::bingCode(targetLanguage) + QStringLiteral("&api-version=3.0"));
    request.method = "POST";
    request.body = QJsonDocument(texts).toJson(QJsonDocument::Indented);
    request.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    if (!sessionToken.isEmpty())
        request.headers.append({QByteArrayLiteral("authorization"), "Bearer " + sessionToken.toUtf8()});
    // The token goes to no other origin.
    request.redirects = NetworkLib::Redirects::SameOrigin;
    request.timeoutMs = timeoutMs;
    request.maxBytes = kReplyMaxBytes;
    request.abort = m_cancel;
    const NetworkLib::Result reply = NetworkLib::send(request);

    ChunkResult result;
    if (reply.timedOut) {
        // On a time-out every line in the batch is marked with kTimeout, not left out, and the
        // failure text is set as well.
        for (auto it = batch.cbegin(); it != batch.cend(); ++it)
            result.texts.insert(it.key(), kTimeout);
        result.failure = QStringLiteral("请求超时");
        return result;
    }
    if (!reply.ok()) {
        // Any other failure returns no texts, only the reason.
        result.failure = requestFailure(reply.status, reply.errorText);
        return result;
    }
    return TranslatorReplies::readBingReply(reply.body, batch.keys());
}
