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

    // The translations of a reply for the batch's keys in key order: a JSON
    // array with one object per text whose "translations" array's first
    // object carries "text". Items the array does not cover, or without
    // translations, get "ERROR"; a body that is not an array gives nothing.
    static ChunkResult readReply(const QByteArray &body, const QStringList &keys);

    // A token body is taken only as one line of printable ASCII (a final
    // line end dropped): anything else would reach the request headers.
    static QString acceptToken(const QByteArray &body);

    QString sessionToken; // empty when none could be had
};

#endif // BINGTRANSLATOR_H
