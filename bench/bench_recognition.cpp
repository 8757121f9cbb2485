// The recognition job's cutting and its storage upload, as the program runs
// them.
//   bench_recognition cues <result.json> <out.srt>
//       reads the result file, cuts its sentences and writes the SRT text as
//       the job does; prints "<ms> <cues>"
//   bench_recognition upload <file> <storage base> <bucket> <key id> <secret>
//       uploads the file through the storage client; prints
//       "<ok> <ms> <peak resident growth in KiB>"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

#include <cstdio>

#include "bench/procstatus.h"
#include "speech/ossmanager.h"
#include "speech/sentencesplitter.h"

namespace {

int cues(const QString &in, const QString &out)
{
    QElapsedTimer clock;
    clock.start();
    QFile file(in);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QJsonObject result = QJsonDocument::fromJson(file.readAll()).object();
    QStringList blocks;
    if (!resultBlocks(result, &blocks))
        return 1;
    QSaveFile srt(out);
    const QByteArray bytes = srtText(blocks).toUtf8();
    if (!srt.open(QIODevice::WriteOnly) || srt.write(bytes) != bytes.size() || !srt.commit())
        return 1;
    std::printf("%.1f %d\n", clock.nsecsElapsed() / 1e6, int(blocks.size()));
    return 0;
}

int upload(const QString &path, const QString &base, const QString &bucket, const QString &keyId,
           const QString &secret)
{
    OssManager oss("bench.invalid", keyId.toStdString(), secret.toStdString(), bucket.toStdString());
    oss.setBaseUrl(base);
    if (!oss.initialize())
        return 1;
    // Peak resident size from here on ("5" resets the high-water mark).
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    clear.close();
    const long before = statusKb("VmRSS:");
    QElapsedTimer clock;
    clock.start();
    const bool ok = oss.uploadFile(path, QString());
    const double ms = clock.nsecsElapsed() / 1e6;
    const long peak = statusKb("VmHWM:");
    if (!ok)
        std::fprintf(stderr, "%s\n", oss.lastError().c_str());
    std::printf("%d %.1f %ld\n", ok ? 1 : 0, ms, peak - before);
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args.at(1) == QLatin1String("cues"))
        return cues(args.at(2), args.at(3));
    if (args.size() == 7 && args.at(1) == QLatin1String("upload"))
        return upload(args.at(2), args.at(3), args.at(4), args.at(5), args.at(6));
    std::fprintf(stderr, "usage: bench_recognition cues <result.json> <out.srt> | upload <file> <base> <bucket> "
                         "<key id> <secret>\n");
    return 2;
}
