#include "speech/googletranslator.h"

#include <QRegularExpression>
#include <QUrl>

#include "core/networklib.h"
#include "speech/languages.h"

namespace {

const QByteArray kUserAgent =
    "Mozilla/4.0 (compatible;MSIE 6.0;Windows NT 5.1;SV1;.NET CLR 1.1.4322;.NET CLR 2.0.50727;.NET CLR 3.0.04506.30)";

// The code point of a numeric reference's digits, or -1 when it is none.
int numericReference(const QStringRef &digits)
{
    bool ok = false;
    uint value = 0;
    if (digits.startsWith(QLatin1Char('x')) || digits.startsWith(QLatin1Char('X')))
        value = digits.mid(1).toUInt(&ok, 16);
    else
        value = digits.toUInt(&ok, 10);
    if (!ok || value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return -1;
    return int(value);
}

} // namespace

GoogleTranslator::GoogleTranslator(int threadCount, const QString &targetLanguage,
                                   const ProgressCallback &progress, const TranslatorServices &services,
                                   const std::atomic_bool *cancel, QObject *parent)
    : BaseTranslator(threadCount, 5, targetLanguage, progress, services, cancel, parent)
{
}

QUrl GoogleTranslator::pageUrl(const QString &page, const QString &code, const QString &text)
{
    return QUrl::fromEncoded(page.toUtf8() + "?tl=" + QUrl::toPercentEncoding(code) + "&sl=auto&q="
                             + QUrl::toPercentEncoding(text));
}

QString GoogleTranslator::decodeEntities(const QString &html)
{
    static const QRegularExpression entity(QStringLiteral("&(#[0-9]{1,8}|#[xX][0-9a-fA-F]{1,8}|[a-zA-Z]{2,6});"));
    if (!html.contains(QLatin1Char('&')))
        return html;
    QString out;
    out.reserve(html.size());
    int from = 0;
    QRegularExpressionMatchIterator it = entity.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QStringRef name = match.capturedRef(1);
        QString replacement;
        if (name.startsWith(QLatin1Char('#'))) {
            const int code = numericReference(name.mid(1));
            if (code >= 0)
                replacement = QString::fromUcs4(reinterpret_cast<const uint *>(&code), 1);
        } else if (name == QLatin1String("amp")) {
            replacement = QStringLiteral("&");
        } else if (name == QLatin1String("lt")) {
            replacement = QStringLiteral("<");
        } else if (name == QLatin1String("gt")) {
            replacement = QStringLiteral(">");
        } else if (name == QLatin1String("quot")) {
            replacement = QStringLiteral("\"");
        } else if (name == QLatin1String("apos")) {
            replacement = QStringLiteral("'");
        } else if (name == QLatin1String("nbsp")) {
            replacement = QString(QChar(0x00A0));
        }
        if (replacement.isEmpty())
            continue;
        out += html.midRef(from, match.capturedStart() - from);
        out += replacement;
        from = match.capturedEnd();
    }
    out += html.midRef(from);
    return out;
}

bool GoogleTranslator::extractTranslation(const QByteArray &page, QString *text)
{
    static const QRegularExpression element(QStringLiteral("class=\"(?:t0|result-container)\">(.*?)<"),
                                            QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = element.match(QString::fromUtf8(page));
    if (!match.hasMatch())
        return false;
    if (text)
        *text = decodeEntities(match.captured(1));
    return true;
}

ChunkResult GoogleTranslator::translateChunk(const Batch &batch)
{
    const QString code = Languages::googleCode(targetLanguage);
    ChunkResult result;
    for (auto it = batch.cbegin(); it != batch.cend(); ++it) {
        if (isCancelled())
            break;
        NetworkLib::Request request;
        request.url = pageUrl(m_services.googlePage, code, it.value());
        request.headers.append({QByteArrayLiteral("User-Agent"), kUserAgent});
        request.timeoutMs = timeoutMs;
        request.abort = m_cancel;
        const NetworkLib::Result reply = NetworkLib::send(request);
        QString text;
        if (reply.timedOut) {
            text = QStringLiteral("TIMEOUT");
            if (result.failure.isEmpty())
                result.failure = QStringLiteral("请求超时");
        } else if (!reply.ok()) {
            text = QStringLiteral("ERROR");
            if (result.failure.isEmpty())
                result.failure = requestFailure(reply.status, reply.errorText);
        } else if (extractTranslation(reply.body, &text)) {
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
