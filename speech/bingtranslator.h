#ifndef BINGTRANSLATOR_H
#define BINGTRANSLATOR_H

#include "speech/basetranslator.h"

// One JSON request per batch of ten to the Bing translation endpoint, behind
// a session token fetched at construction.
class BingTranslator : public BaseTranslator
{
    Q_OBJECT
public:
    // Fetches the session token, blocking for up to the time-out.
    BingTranslator(int threadCount, const QString &targetLanguage, const ProgressCallback &progress,
                   const TranslatorServices &services, const std::atomic_bool *cancel = nullptr,
                   QObject *parent = nullptr);

    ChunkResult translateChunk(const Batch &batch) override;

    QString sessionToken; // empty when none could be had
};

#endif // BINGTRANSLATOR_H
