/*
 * Loads a subtitle file into ASRData on a worker thread, has a Bing translator from
 * createTranslator translate it in batches, and hands the result and an output path to the owner
 * through translationCompleted. It writes no file. Progress goes 5, 10 and 15 while loading; batch
 * callbacks then move it toward 95 in step with the segments done, and it reaches 100 just before
 * the result. The cancelled flag reaches the translator by pointer, so cancel() from any thread
 * stops the run. After that, run() returns without a final signal.
 */
#include "speech/subtitletranslationthread.h"

#include <QDir>
#include <QFileInfo>
#include <QtDebug>

#include <memory>

#include "speech/languages.h"

SubtitleTranslationThread::SubtitleTranslationThread(const QString &subtitlePath, const QString &targetLanguage,
                                                     const QString &outputDir, int threadCount, int batchSize,
                                                     bool removePunctuation, QObject *parent)
    : QThread(parent),
      subtitlePath(subtitlePath),
      targetLanguage(targetLanguage),
      outputDir(outputDir),
      threadCount(threadCount),
      batchSize(batchSize),
      removePunctuation(removePunctuation),
      m_services(TranslatorServices::fromConfig())
{
    registerAsrDataType();
    const QFileInfo info(subtitlePath);
    if (this->outputDir.isEmpty())
        this->outputDir = info.absolutePath();
    // The folder is created here on the owner's thread, although only the path is built from it.
    QDir().mkpath(this->outputDir);
    // E.g. "/tmp/a.b.srt" gives "/tmp/a.b_<code>.srt", because completeBaseName keeps everything
    // before the last dot. A target name missing from the table gives "/tmp/a.b_unknown.srt".
    m_outputPath = this->outputDir + QLatin1Char('/') + info.completeBaseName() + QLatin1Char('_')
        + languageCode(targetLanguage) + QStringLiteral(".srt");
}

SubtitleTranslationThread::~SubtitleTranslationThread()
{
    // Cancelling first lets a running translation stop rather than hold the destructor for the
    // whole job.
    cancel();
    wait();
}

void SubtitleTranslationThread::cancel()
{
    cancelled = true;
}

QString SubtitleTranslationThread::languageCode(const QString &name)
{
    return Languages::outputCode(name);
}

void SubtitleTranslationThread::onBatchDone(const BaseTranslator::Batch &batch)
{
    // Once cancelled, batches that still finish send neither progress nor segment signals.
    if (cancelled)
        return;
    // fetch_add returns the count before this batch, so n is the total after it, even when batches
    // end on several threads at once. E.g. 200 segments, 40 done and a batch of 10: n = 50 and
    // progress = 15 + 50*80/200 = 35. The cap is 95 and qMax keeps the divisor at least 1.
    const int n = translatedCount.fetch_add(batch.size()) + batch.size();
    Q_EMIT progressUpdated(qMin(15 + int(n * 80.0 / qMax(totalSegments, 1)), 95));
    // Indices follow the order in which batches finish: this batch covers 40 to 49 in the example
    // above, and the keys go with them.
    int index = n - batch.size();
    for (auto it = batch.cbegin(); it != batch.cend(); ++it)
        Q_EMIT segmentTranslated(index++, it.key(), it.value());
}

void SubtitleTranslationThread::run()
{
    registerAsrDataType();
    // A job cancelled before it started emits nothing at all.
    if (cancelled)
        return;
    try {
        Q_EMIT statusUpdated(QStringLiteral("正在加载字幕文件..."));
        Q_EMIT progressUpdated(5);
        if (!QFileInfo::exists(subtitlePath)) {
            Q_EMIT translationFailed(QStringLiteral("字幕文件不存在"));
            return;
        }
        ASRData data;
        // Load errors get their own message here instead of the generic one of the outer catch.
        try {
            data = ASRData::fromFile(subtitlePath);
        } catch (const std::exception &error) {
            Q_EMIT translationFailed(QStringLiteral("加载字幕文件失败: %1").arg(QString::fromUtf8(error.what())));
            return;
        }
        totalSegments = data.size();
        if (totalSegments == 0) {
            Q_EMIT translationFailed(QStringLiteral("字幕文件为空或格式不正确"));
            return;
        }
        Q_EMIT progressUpdated(10);
        Q_EMIT statusUpdated(QStringLiteral("已加载字幕文件，共%1个片段").arg(totalSegments));
        if (cancelled)
            return;

        Q_EMIT statusUpdated(QStringLiteral("正在翻译字幕..."));
        Q_EMIT progressUpdated(15);
        // Reset so that the progress of this run counts from zero.
        translatedCount = 0;
        ASRData result;
        {
            // The translator lives only in this block, so it and the callback into this object are
            // gone before the result is handed out.
            std::unique_ptr<BaseTranslator> translator(createTranslator(
                TranslatorType::BING, threadCount, targetLanguage,
                [this](const BaseTranslator::Batch &batch) { onBatchDone(batch); }, m_services, &cancelled));
            qDebug() << "====create TranslatorType::BING======";
            result = translator->translate(QVariant::fromValue(data));
            // Read while the translator still exists, and so before translationCompleted is
            // emitted.
            m_untranslated = translator->untranslatedCount();
        }
        // A cancellation during translation throws the result away.
        if (cancelled)
            return;
        if (removePunctuation) {
            Q_EMIT statusUpdated(QStringLiteral("正在处理标点符号..."));
            result = result.withoutTrailingPunctuation();
        }
        Q_EMIT statusUpdated(QStringLiteral("正在保存翻译后的字幕文件..."));
        Q_EMIT progressUpdated(100);
        Q_EMIT translationCompleted(m_outputPath, result);
    } catch (const std::exception &error) {
        // A cancelled job ends without a final signal.
        if (!cancelled)
            Q_EMIT translationFailed(QStringLiteral("字幕翻译过程中出错: %1").arg(QString::fromUtf8(error.what())));
    }
}
