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
};

#endif // GOOGLETRANSLATOR_H
