#ifndef SUBTITLETRANSLATIONTHREAD_H
#define SUBTITLETRANSLATIONTHREAD_H

#include <QString>
#include <QThread>

#include <atomic>

#include "speech/asrdata.h"
#include "speech/basetranslator.h"

// Translates one subtitle file on its own thread through the Bing back-end
// and hands the result to its owner; it writes no file. One object per job:
// the owner starts it, waits for it and deletes it.
class SubtitleTranslationThread : public QThread
{
    Q_OBJECT
public:
    // An empty output folder means the subtitle file's folder. The service
    // addresses are copied here, on the owner's thread.
    SubtitleTranslationThread(const QString &subtitlePath, const QString &targetLanguage,
                              const QString &outputDir, int threadCount, int batchSize,
                              bool removePunctuation, QObject *parent = nullptr);
    ~SubtitleTranslationThread() override;

    // Any thread, never blocks: requests in flight are aborted, batches not
    // yet started send nothing, and the job ends without a final signal.
    void cancel();
    bool isCancelled() const { return cancelled.load(); }

    // The code for the output name; "unknown" for a name not in the table.
    static QString languageCode(const QString &name);

    QString outputPath() const { return m_outputPath; }
    // Lines of the completed job that carry their source text for want of a
    // translation; set before translationCompleted is emitted.
    int untranslatedCount() const { return m_untranslated; }

Q_SIGNALS:
    void progressUpdated(int percent);
    void statusUpdated(const QString &status);
    void translationCompleted(const QString &outputPath, const ASRData &result);
    void translationFailed(const QString &error);
    void segmentTranslated(int index, const QString &key, const QString &translation);

protected:
    void run() override;

private:
    void onBatchDone(const BaseTranslator::Batch &batch);

    QString subtitlePath;
    QString targetLanguage;
    QString outputDir;
    int threadCount;
    int batchSize;
    bool removePunctuation;
    std::atomic_bool cancelled{false};
    int totalSegments = 0;
    std::atomic_int translatedCount{0};
    QString m_outputPath;
    TranslatorServices m_services;
    std::atomic_int m_untranslated{0};
};

#endif // SUBTITLETRANSLATIONTHREAD_H
