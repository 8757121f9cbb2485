#ifndef GOOGLETRANSLATOR_H
#define GOOGLETRANSLATOR_H

#include "speech/basetranslator.h"

// One request per item to Google's mobile translation page, five items per
// batch; the translation is cut out of the page.
class GoogleTranslator : public BaseTranslator
{
    Q_OBJECT
public:
    GoogleTranslator(int threadCount, const QString &targetLanguage, const ProgressCallback &progress,
                     const TranslatorServices &services, const std::atomic_bool *cancel = nullptr,
                     QObject *parent = nullptr);

    ChunkResult translateChunk(const Batch &batch) override;

    // The page address for one text: q is the text's UTF-8 percent-encoded
    // once, unreserved characters kept.
    static QUrl pageUrl(const QString &page, const QString &code, const QString &text);

    // The text of the first element of class "t0" or "result-container",
    // which may span lines, with HTML entities decoded; false when there is
    // none.
    static bool extractTranslation(const QByteArray &page, QString *text);

    // Named entities of the page and numeric references decoded; anything
    // else stays as written.
    static QString decodeEntities(const QString &html);
};

#endif // GOOGLETRANSLATOR_H
