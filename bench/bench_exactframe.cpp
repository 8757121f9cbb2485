// A paused seek's picture, decoded by the road the player takes.
//   bench_exactframe <clip> <ms> <bits>
// The fetcher first answers a request at 0 ms (the paused start after
// opening, so the file is open and its decoder running, as in the player);
// then the time from the request at <ms> to its picture is taken. The clip
// carries its frame number in its picture: <bits> black and white blocks
// across a strip at the top (see exactframe.sh).
// Prints "ms <elapsed> frame <number> time <ms of the answer>".
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>

#include "tests/support/framenumber.h"
#include "platform/exactframe.h"

namespace {

// The answer to one request, or a not-ok frame after a minute.
ExactFrame fetch(ExactFrameFetcher &fetcher, const QString &clip, int ms)
{
    ExactFrame answer;
    QEventLoop loop;
    int wanted = 0;
    const auto connection = QObject::connect(&fetcher, &ExactFrameFetcher::ready, &loop,
                                             [&](int request, const ExactFrame &frame) {
                                                 if (request != wanted)
                                                     return;
                                                 answer = frame;
                                                 loop.quit();
                                             });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    wanted = fetcher.request(clip, 1, ms);
    loop.exec();
    QObject::disconnect(connection);
    return answer;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_exactframe <clip> <ms> <bits>\n");
        return 2;
    }
    const QString clip = QString::fromLocal8Bit(argv[1]);
    const int ms = QByteArray(argv[2]).toInt();
    const int bits = QByteArray(argv[3]).toInt();

    ExactFrameFetcher fetcher;
    if (!fetch(fetcher, clip, 0).ok) {
        std::fprintf(stderr, "no picture at 0 ms\n");
        return 1;
    }
    QElapsedTimer clock;
    clock.start();
    const ExactFrame frame = fetch(fetcher, clip, ms);
    const qint64 elapsed = clock.elapsed();
    if (!frame.ok) {
        std::fprintf(stderr, "no picture at %d ms\n", ms);
        return 1;
    }
    std::printf("ms %lld frame %d time %d\n", static_cast<long long>(elapsed),
                frameNumber(frame.picture, bits, frame.picture.height() / 36), frame.timeMs);
    return 0;
}
