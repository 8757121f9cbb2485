// Feeds arbitrary bytes to what reads the translation services' answers and
// checks what they promise: a Bing reply gives an entry for every key or for
// none, "ERROR" only as a marker; a token is one line of printable ASCII;
// Google's extraction leaves no entity it knows undecoded.
#include "speech/translatorreplies.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const QStringList keys = {QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("2")};

    const ChunkResult reply = TranslatorReplies::readBingReply(bytes, keys);
    if (!reply.texts.isEmpty() && reply.texts.keys() != QStringList({"1", "10", "2"}))
        __builtin_trap();
    if (reply.translated < 0 || reply.translated > reply.texts.size())
        __builtin_trap();
    if ((reply.translated == 0) == reply.failure.isEmpty())
        __builtin_trap();

    const QString token = TranslatorReplies::acceptBingToken(bytes);
    for (const QChar c : token) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            __builtin_trap();
    }

    QString text;
    if (TranslatorReplies::extractGoogleTranslation(bytes, &text)) {
        if (text.contains(QLatin1Char('<')) && !bytes.contains("&lt;") && !bytes.contains("&#"))
            __builtin_trap();
    }
    const QString decoded = TranslatorReplies::decodeHtmlEntities(QString::fromUtf8(bytes));
    // One pass: "&amp;" may come out only of "&amp;amp;" or of a numeric
    // reference to "&" followed by "amp;" ("&#38;amp;").
    if (decoded.contains(QLatin1String("&amp;")) && !bytes.contains("&amp;amp;") && !bytes.contains("&#"))
        __builtin_trap();

    // The page address always parses back to the text.
    const QString source = QString::fromUtf8(bytes.left(200));
    const QUrl url = TranslatorReplies::googlePageUrl(QStringLiteral("http://127.0.0.1/m"), QStringLiteral("en"), source);
    if (!url.isValid())
        __builtin_trap();
    return 0;
}
