/*
 * Reads translation service replies without any network: Bing JSON reply arrays, Bing token
 * bodies, and Google's HTML result page. It also builds the Google page address. The Google text
 * goes through decodeHtmlEntities, which relies on numericReference for the "&#" forms. Trouble
 * shows as an empty string, false, an "ERROR" text or ChunkResult::failure; none of these
 * functions throws.
 */
#include "speech/translatorreplies.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtDebug>

namespace TranslatorReplies {

namespace {

// The marker put in for keys the reply does not cover; it is not counted in translated.
const QString kError = QStringLiteral("ERROR");

// The code point of a numeric reference's digits, or -1 when it is none.
int numericReference(const QStringRef &digits)
{
    bool ok = false;
    uint value = 0;
    // A leading x or X means hexadecimal: "x41" and "65" both give 65.
    if (digits.startsWith(QLatin1Char('x')) || digits.startsWith(QLatin1Char('X')))
        value = digits.mid(1).toUInt(&ok, 16);
    else
        value = digits.toUInt(&ok, 10);
    // Zero, values past the last Unicode code point and the surrogate range are refused. The
    // reference then stays as written.
    if (!ok || value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return -1;
    return int(value);
}

} // namespace

ChunkResult readBingReply(const QByteArray &body, const QStringList &keys)
{
    ChunkResult result;
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isArray()) {
        result.failure = QStringLiteral("回复中没有译文");
        return result;
    }
    const QJsonArray array = document.array();
    // Array position i answers key i, so the keys must be in the order the texts were sent. E.g.
    // keys "3","4","5" against a two-item array give "ERROR" for "5" and translated = 2.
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
    // A partial answer keeps failure empty; only an answer with no translation at all counts as
    // failed.
    if (result.translated == 0)
        result.failure = QStringLiteral("回复中没有译文");
    return result;
}

QString acceptBingToken(const QByteArray &body)
{
    QByteArray token = body;
    // Only one final line end is dropped: "abc\r\n" and "abc\r" become "abc".
    if (token.endsWith('\n'))
        token.chop(1);
    if (token.endsWith('\r'))
        token.chop(1);
    if (token.isEmpty())
        return QString();
    // char may be signed, so bytes of 0x80 and above are negative and fail the first test. Any
    // control byte, an inner line end among them, refuses the whole token.
    for (const char c : qAsConst(token)) {
        if (c < 0x20 || c > 0x7e) {
            qWarning() << "必应翻译会话令牌无效";
            return QString();
        }
    }
    return QString::fromLatin1(token);
}

QUrl googlePageUrl(const QString &page, const QString &code, const QString &text)
{
    // page goes in as given, so it must already be a valid encoded address. Only the code and the
    // text are percent-encoded: "a b&c" becomes "a%20b%26c".
    return QUrl::fromEncoded(page.toUtf8() + "?tl=" + QUrl::toPercentEncoding(code) + "&sl=auto&q="
                             + QUrl::toPercentEncoding(text));
}

QString decodeHtmlEntities(const QString &html)
{
    static const QRegularExpression entity(QStringLiteral("&(#[0-9]{1,8}|#[xX][0-9a-fA-F]{1,8}|[a-zA-Z]{2,6});"));
    // Without '&' there is nothing to decode and the input comes back as is.
    if (!html.contains(QLatin1Char('&')))
        return html;
    QString out;
    out.reserve(html.size());
    int from = 0;
    // from marks the end of the last replaced entity; the text between replacements is copied
    // unchanged.
    QRegularExpressionMatchIterator it = entity.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QStringRef name = match.capturedRef(1);
        QString replacement;
        // A numeric reference becomes one code point, e.g. "&#65;" gives "A".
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
        // Unknown names such as "&copy;" and refused numbers keep from where it is, so their text
        // is copied as written.
        if (replacement.isEmpty())
            continue;
        out += html.midRef(from, match.capturedStart() - from);
        out += replacement;
        from = match.capturedEnd();
    }
    out += html.midRef(from);
    return out;
}

bool extractGoogleTranslation(const QByteArray &page, QString *text)
{
    // The lazy group stops at the first '<', so a result holding inner tags is cut at the first
    // one. DotMatchesEverything lets the text cross line ends.
    static const QRegularExpression element(QStringLiteral("class=\"(?:t0|result-container)\">(.*?)<"),
                                            QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = element.match(QString::fromUtf8(page));
    if (!match.hasMatch())
        return false;
    // A null text only tests whether the element is there.
    if (text)
        *text = decodeHtmlEntities(match.captured(1));
    return true;
}

} // namespace TranslatorReplies
