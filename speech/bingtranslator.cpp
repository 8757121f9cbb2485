#include "speech/bingtranslator.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtDebug>

#include "core/networklib.h"
#include "speech/languages.h"

namespace {

const QString kError = QStringLiteral("ERROR");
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
    request.abort = m_cancel;
    const NetworkLib::Result result = NetworkLib::send(request);
    if (result.timedOut)
        qWarning() << "初始化必应翻译会话超时";
    else if (!result.ok())
        qWarning() << "初始化必应翻译会话失败:" << result.errorText;
    else
        sessionToken = acceptToken(result.body);
}

QString BingTranslator::acceptToken(const QByteArray &body)
{
    QByteArray token = body;
    if (token.endsWith('\n'))
        token.chop(1);
    if (token.endsWith('\r'))
        token.chop(1);
    if (token.isEmpty())
        return QString();
    for (const char c : qAsConst(token)) {
        if (c < 0x20 || c > 0x7e) {
            qWarning() << "必应翻译会话令牌无效";
            return QString();
        }
    }
    return QString::fromLatin1(token);
}

ChunkResult BingTranslator::readReply(const QByteArray &body, const QStringList &keys)
{
    ChunkResult result;
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isArray()) {
        result.failure = QStringLiteral("回复中没有译文");
        return result;
    }
    const QJsonArray array = document.array();
    for (int i = 0; i < keys.size(); ++i) {
        if (i >= array.size()) {
            result.texts.insert(keys.at(i), kError);
            continue;
        }
        const QJsonArray translations = array.at(i).toObject().value(QLatin1String("translations")).toArray();
        if (translations.isEmpty()) {
            result.texts.insert(keys.at(i), kError);
            continue;
        }
        result.texts.insert(keys.at(i), translations.at(0).toObject().value(QLatin1String("text")).toString());
        ++result.translated;
    }
    if (result.translated == 0)
        result.failure = QStringLiteral("回复中没有译文");
    return result;
}

ChunkResult BingTranslator::translateChunk(const Batch &batch)
{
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
    request.abort = m_cancel;
    const NetworkLib::Result reply = NetworkLib::send(request);

    ChunkResult result;
    if (reply.timedOut) {
        for (auto it = batch.cbegin(); it != batch.cend(); ++it)
            result.texts.insert(it.key(), kTimeout);
        result.failure = QStringLiteral("请求超时");
        return result;
    }
    if (!reply.ok()) {
        result.failure = requestFailure(reply.status, reply.errorText);
        return result;
    }
    return readReply(reply.body, batch.keys());
}
