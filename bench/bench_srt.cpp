// Loads an SRT file and writes it back, or only loads it and reports the
// memory the load took.
//   bench_srt load-write <in.srt> <out.srt>   prints the milliseconds taken
//   bench_srt load-memory <in.srt>            prints the peak resident growth in MB
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>

#include "core/srtreader.h"
#include "core/subtitleentry.h"
#include "core/subtitlewriter.h"

namespace {

long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_srt load-write IN OUT | load-memory IN\n");
        return 2;
    }
    const QString in = QString::fromLocal8Bit(argv[2]);
    QList<SubtitleEntry *> cues;
    if (std::strcmp(argv[1], "load-memory") == 0) {
        const long before = peakKilobytes();
        const SrtReadResult result = readSrtFile(in, &cues);
        const long after = peakKilobytes();
        if (!result.opened || cues.isEmpty())
            return 1;
        std::printf("%.1f\n", (after - before) / 1024.0);
    } else if (std::strcmp(argv[1], "load-write") == 0 && argc >= 4) {
        QElapsedTimer clock;
        clock.start();
        const SrtReadResult result = readSrtFile(in, &cues);
        if (!result.opened || cues.isEmpty())
            return 1;
        if (!writeSrtFile(QString::fromLocal8Bit(argv[3]), cues, QByteArrayLiteral("UTF-8")))
            return 1;
        std::printf("%.1f\n", clock.nsecsElapsed() / 1e6);
    } else {
        return 2;
    }
    qDeleteAll(cues);
    return 0;
}
