// The translation job and the segment files as the program runs them.
//   bench_translation threads
//       prints the global thread pool's size
//   bench_translation translate <in.srt> <service base address>
//       runs a translation job into English against the service; prints
//       "<ms> <segments> <translated>" (translated: items carrying the
//       service's answer rather than their source or a marker)
//   bench_translation segment-files <in.json> <in.srt> <out folder>
//       loads both files and saves the JSON's segments as SRT, TXT, JSON and
//       ASS in "原文在上"; prints "<ms> <json segments> <srt segments>"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThreadPool>

#include <cstdio>
#include <cstring>

#include "core/appconfig.h"
#include "speech/asrdata.h"
#include "speech/subtitletranslationthread.h"

namespace {

int translate(const QString &path, const QString &service)
{
    AppConfig config = AppConfig::current();
    config.bingTokenHost = service;
    config.bingEndpoint = service;
    AppConfig::set(config);

    QElapsedTimer clock;
    clock.start();
    SubtitleTranslationThread job(path, QStringLiteral("英语"), QString(), 10, 10, true);
    ASRData result;
    QString failure;
    QEventLoop loop;
    QObject::connect(&job, &SubtitleTranslationThread::translationCompleted, &loop,
                     [&](const QString &, const ASRData &data) { result = data; });
    QObject::connect(&job, &SubtitleTranslationThread::translationFailed, &loop,
                     [&](const QString &text) { failure = text; });
    QObject::connect(&job, &QThread::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    const double ms = clock.nsecsElapsed() / 1e6;
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", failure.toUtf8().constData());
        return 1;
    }
    int translated = 0;
    for (const ASRDataSeg &seg : result.segments()) {
        if (seg.translated_subtitle == QStringLiteral("en:") + seg.original_subtitle)
            ++translated;
    }
    std::printf("%.1f %d %d\n", ms, result.size(), translated);
    return 0;
}

int segmentFiles(const QString &json, const QString &srt, const QString &folder)
{
    QElapsedTimer clock;
    clock.start();
    const ASRData segments = ASRData::fromFile(json);
    const ASRData cues = ASRData::fromFile(srt);
    const QString layout = ASRData::kSourceAbove;
    for (const char *name : {"/ours.srt", "/ours.txt", "/ours.json", "/ours.ass"}) {
        if (!segments.save(folder + QLatin1String(name), QString(), layout))
            return 1;
    }
    std::printf("%.1f %d %d\n", clock.nsecsElapsed() / 1e6, segments.size(), cues.size());
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "threads") == 0) {
        std::printf("%d\n", QThreadPool::globalInstance()->maxThreadCount());
        return 0;
    }
    if (argc >= 4 && std::strcmp(argv[1], "translate") == 0)
        return translate(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (argc >= 5 && std::strcmp(argv[1], "segment-files") == 0)
        return segmentFiles(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                            QString::fromLocal8Bit(argv[4]));
    std::fprintf(stderr, "usage: bench_translation threads | translate IN.srt SERVICE | "
                         "segment-files IN.json IN.srt OUTDIR\n");
    return 2;
}
