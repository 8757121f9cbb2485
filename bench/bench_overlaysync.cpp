// How the player window follows the pictures from each way playing starts.
//   bench_overlaysync <clip> <starts|once> <rate> [numbered-from]
// <rate> is the clip's frame rate as a fraction ("25", "30000/1001"). The
// clip runs 20 s and carries its frame number in its picture (11 bits and a
// block that is always white, as black and white blocks along the top, see
// overlaysync.sh); frames before numbered-from carry none (a dark opening),
// and a clip without any (a still picture) is given numbered-from -1.
// The player opens it as the editor does, with cues every 15 frames.
//   starts: the first play from 0 to 3.5 s; a pause of 1 s and Play; a
//           pause, a seek to 9.5 s and Play, to 11.5 s; a seek back to
//           6.02 s while playing, to 8.5 s; a seek to 15 s while playing,
//           played to the end; Play again at the end, for 3.5 s.
//           For each start ("run" lines): the first picture of the new
//           place painted against the frame asked for, pictures before the
//           frame asked for or of the old place, the wait for the first
//           picture of the new place, steps back of the play head; per cue
//           the lag from its picture's paint to the overlay's ("lag"); per
//           picture how far the play head is from it ("head"); how far the
//           play head moved 0.5 s and 3 s after the start ("moved").
//           The sound goes out through the player's own sound output into
//           a null sink of the process's own and is read back (the clip's
//           tone tells the quarter second heard): per start where it began
//           against the place asked for, what was heard from before it or
//           twice ("sound", see StartSound), the sound against the picture
//           on screen at each quarter second's edge ("avsync", median, least
//           and most, ms), the ms of tone heard while paused before the
//           pause start ("paused heard <ms> of <ms>");
//           "nosound <why>" without a
//           sound server; "capture loopback" (see SoundCapture).
//   once:   played once to the end; the distinct frames painted and the
//           process's CPU time ("once").
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QHash>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTimer>

#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "core/global.h"
#include "core/subtitleentry.h"
#include "platform/vlccommon.h"
#include "platform/vlcmediaplayer.h"
#include "player/mywidgetvideo.h"
#include "player/playerbottomform.h"
#include "player/videouiform.h"
#include "player/videtopform.h"
#include "tests/support/framenumber.h"
#include "tests/support/soundcapture.h"

namespace {

constexpr int kBits = 11;
constexpr int kCueEvery = 15;
constexpr int kCueFirst = 5;
constexpr int kCueMs = 360;
constexpr int kRunMs = 3500;
constexpr int kPauseForMs = 1000;
constexpr int kSeekPausedMs = 9500;
constexpr int kPausedSeekUntilMs = 11500;
constexpr int kSeekBackMs = 6020; // inside a frame and a group
constexpr int kSeekBackUntilMs = 8500;
constexpr int kSeekToMs = 15000;
constexpr int kClipMs = 20000;
constexpr int kUnnumbered = -1;

struct Rate
{
    qint64 num = 25;
    qint64 den = 1;
    // The frame on screen at ms; a time rounded to whole ms still names its
    // frame.
    int frameAt(double ms) const { return int(std::floor((ms + 0.5) * num / (den * 1000.0))); }
    // The first whole ms within frame f.
    int startMs(int f) const { return int((qint64(f) * den * 1000 + num - 1) / num); }
    double fps() const { return double(num) / den; }
};

// The frame number, or kUnnumbered for a picture without one.
int numberOf(const QImage &picture)
{
    const int read = frameNumber(picture, kBits + 1, picture.height() / 8);
    if (read < 0 || !(read & (1 << kBits)))
        return kUnnumbered;
    return read & ((1 << kBits) - 1);
}

// Tells unnumbered pictures apart (dark grain changes every frame).
quint32 checksum(const QImage &picture)
{
    quint32 sum = 0;
    for (int j = 0; j < 16; ++j) {
        for (int i = 0; i < 16; ++i)
            sum = sum * 31 + picture.pixel((2 * i + 1) * picture.width() / 32, (2 * j + 1) * picture.height() / 32);
    }
    return sum;
}

struct Picture
{
    int frame = kUnnumbered;
    quint32 sum = 0;
    qint64 at = 0;     // µs, when painted
    qint64 us = 0;     // the same, on the sound's clock
    int playhead = -1; // the transport bar's time then
};

struct Run
{
    QString name;
    int askedMs = 0;
    int askedFrame = 0;
    Picture onScreen;
    qint64 startAt = 0;
    qint64 startUs = 0; // monotonic, as the sound's times
    qint64 endUs = 0;
    size_t from = 0;
    size_t to = 0;
    int endPlayhead = -1;
    QHash<QString, qint64> overlayShown;
    bool landed = false;
    int lastHead = -1;
    int back = 0;
    int backMs = 0; // the largest step back
    std::vector<std::pair<qint64, int>> moved; // ms after the start, ms moved
};

void waitMs(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || clock.elapsed() > timeoutMs)
            loop.quit();
    });
    poll.start();
    loop.exec();
    return done();
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

class Watcher : public QObject
{
public:
    QElapsedTimer clock;
    videtopform *overlay = nullptr;
    Run *run = nullptr;

    qint64 now() const { return clock.nsecsElapsed() / 1000; }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (run && watched == overlay && event->type() == QEvent::Paint) {
            const QString text = overlay->text();
            if (!text.isEmpty() && !run->overlayShown.contains(text))
                run->overlayShown.insert(text, now());
        }
        return false;
    }
};

QString frameText(int frame)
{
    return frame == kUnnumbered ? QStringLiteral("dark") : QString::number(frame);
}

void report(const Run &run, const std::vector<Picture> &pictures, const Rate &rate, int numberedFrom,
            const QList<SubtitleEntry *> &cues)
{
    const bool numbered = numberedFrom >= 0;
    // Where the run ended: a play head past the clip's last frame shows it.
    const int clipFrames = int((qint64(kClipMs) * rate.num + rate.den * 1000 - 1) / (rate.den * 1000));
    const int endFrame = qMin(rate.frameAt(run.endPlayhead), clipFrames - 1);
    // The place asked for is dark: its pictures carry no number.
    const bool askedDark = numbered && run.askedFrame < numberedFrom;
    QString first = QStringLiteral("none");
    QString offset = QStringLiteral("-");
    int earlier = 0;
    qint64 wait = -1;
    if (numbered) {
        // The new place: from the frame asked for on, a few seconds at most
        // (what follows an end is of the old place).
        const int window = int(std::ceil(5 * rate.fps()));
        auto newPlace = [&](const Picture &p) {
            return p.frame == kUnnumbered ? askedDark
                                          : p.frame >= run.askedFrame && p.frame <= run.askedFrame + window
                                                && p.frame != run.onScreen.frame;
        };
        bool found = false;
        for (size_t i = run.from; i < run.to; ++i) {
            const Picture &p = pictures[i];
            const bool before = p.frame == kUnnumbered ? !askedDark : p.frame < run.askedFrame;
            if (before || (!found && !newPlace(p)))
                ++earlier;
            if (found || !newPlace(p))
                continue;
            found = true;
            first = frameText(p.frame);
            wait = p.at - run.startAt;
            // With the frame asked for on screen, playing starts with the next.
            if (p.frame != kUnnumbered)
                offset = QString::number(p.frame - run.askedFrame - (run.onScreen.frame == run.askedFrame ? 1 : 0));
        }
    }

    std::vector<int> head;
    for (size_t i = run.from; i < run.to; ++i) {
        const Picture &p = pictures[i];
        if (p.frame != kUnnumbered && p.playhead >= 0)
            head.push_back(std::abs(rate.frameAt(p.playhead) - p.frame));
    }

    int measured = 0;
    int expected = 0;
    if (numbered) {
        const int lastFrame = endFrame - 3;
        for (int k = 0; k < cues.size(); ++k) {
            const int cueFrame = kCueFirst + k * kCueEvery;
            if (cueFrame < run.askedFrame + 2 || cueFrame < numberedFrom || cueFrame > lastFrame)
                continue;
            ++expected;
            qint64 pictureAt = -1;
            for (size_t i = run.from; i < run.to; ++i) {
                const Picture &p = pictures[i];
                if (p.frame != kUnnumbered && p.frame >= cueFrame) {
                    // Only a picture close to the cue's frame names its moment.
                    if (p.frame <= cueFrame + 2)
                        pictureAt = p.at;
                    break;
                }
            }
            const QString text = cues.at(k)->text;
            if (pictureAt < 0 || !run.overlayShown.contains(text))
                continue;
            std::printf("lag %s %d %.1f\n", qPrintable(run.name), k,
                        (run.overlayShown.value(text) - pictureAt) / 1000.0);
            ++measured;
        }
    }

    std::printf("run %s asked %d %d end %d onscreen %s first %s offset %s earlier %d wait %s pictures %zu cues %d of %d "
                "back %d %d\n",
                qPrintable(run.name), run.askedFrame, run.askedMs, endFrame, qPrintable(frameText(run.onScreen.frame)),
                qPrintable(first), qPrintable(offset), earlier,
                wait < 0 ? "-" : qPrintable(QString::number(wait / 1000.0, 'f', 1)), run.to - run.from, measured,
                expected, run.back, run.backMs);
    std::printf("head %s", qPrintable(run.name));
    for (int d : head)
        std::printf(" %d", d);
    std::printf("\n");
    for (const auto &m : run.moved)
        std::printf("moved %s %lld %d\n", qPrintable(run.name), static_cast<long long>(m.first), m.second);
}

} // namespace

int main(int argc, char *argv[])
{
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    Global::m_scale = 1.0;
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_overlaysync <clip> <starts|once> <rate> [numbered-from]\n");
        return 2;
    }
    const QString clip = QString::fromLocal8Bit(argv[1]);
    const QByteArray mode(argv[2]);
    if (mode != "starts" && mode != "once") {
        std::fprintf(stderr, "unknown mode %s\n", argv[2]);
        return 2;
    }
    Rate rate;
    const QList<QByteArray> fraction = QByteArray(argv[3]).split('/');
    rate.num = fraction.value(0).toLongLong();
    rate.den = fraction.size() > 1 ? fraction.value(1).toLongLong() : 1;
    if (rate.num <= 0 || rate.den <= 0) {
        std::fprintf(stderr, "bad rate %s\n", argv[3]);
        return 2;
    }
    const int numberedFrom = argc > 4 ? std::atoi(argv[4]) : 0;
    // The starts are heard; the CPU figure plays without sound, as its peer.
    std::unique_ptr<SoundServer> server;
    std::unique_ptr<SoundCapture> capture;
    QString noSound = QStringLiteral("not asked");
    if (mode == "starts") {
        server = std::make_unique<SoundServer>();
        capture = std::make_unique<SoundCapture>();
        noSound = !server->isRunning() ? server->error() : !capture->start() ? capture->error() : QString();
        if (!noSound.isEmpty())
            std::printf("nosound %s\n", qPrintable(noSound));
        else if (capture->measureLatency())
            std::printf("capture loopback %.1f ms\n", capture->latencyUs() / 1000.0);
        else
            std::printf("capture loopback - (%s)\n", qPrintable(capture->error()));
    }
    // With a sound server, the player's own sound output, as the program has.
    if (!noSound.isEmpty())
        VlcCommon::setExtraArgs({QStringLiteral("--aout=adummy")});


    // Cues start within their frame, never in the last instant of the one
    // before.
    QList<SubtitleEntry *> cues;
    for (int k = 0; kCueFirst + k * kCueEvery < rate.fps() * 25; ++k) {
        auto *cue = new SubtitleEntry;
        cue->setStart(rate.startMs(kCueFirst + k * kCueEvery));
        cue->setEnd(cue->start + kCueMs);
        cue->text = QStringLiteral("cue %1").arg(k);
        cues.append(cue);
    }
    Global::p_videolist = &cues;

    auto window = std::make_unique<QWidget>();
    window->resize(1000, 640);
    auto *player = new VideouiForm(window.get());
    player->setGeometry(0, 0, 1000, 640);
    window->show();
    VlcMediaPlayer *vlc = player->mediaPlayer();
    MyWidgetVideo *surface = player->videoSurface();
    PlayerBottomForm *bar = player->bottomBar();

    Watcher watcher;
    watcher.clock.start();
    watcher.overlay = surface->overlayWindow();
    watcher.overlay->installEventFilter(&watcher);

    std::vector<Picture> pictures;
    std::set<int> painted;
    QObject::connect(surface, &VlcWidgetVideo::picturePainted, &watcher, [&] {
        const QImage picture = vlc->frames()->current();
        if (picture.isNull())
            return;
        Picture p;
        p.frame = numberOf(picture);
        if (p.frame == kUnnumbered)
            p.sum = checksum(picture);
        if (!pictures.empty() && pictures.back().frame == p.frame && pictures.back().sum == p.sum)
            return;
        p.at = watcher.now();
        p.us = SoundCapture::nowUs();
        p.playhead = bar->currentTime();
        pictures.push_back(p);
        if (p.frame != kUnnumbered)
            painted.insert(p.frame);
    });
    // After the player's own receiver: the bar shows the new time.
    QObject::connect(vlc, &VlcMediaPlayer::timeChanged, &watcher, [&] {
        Run *run = watcher.run;
        if (!run)
            return;
        const int head = bar->currentTime();
        if (!run->landed) {
            if (std::abs(head - run->askedMs) >= 1000)
                return;
            run->landed = true;
        } else if (head < run->lastHead) {
            ++run->back;
            run->backMs = qMax(run->backMs, run->lastHead - head);
        }
        run->lastHead = head;
    });
    int exactShown = 0;
    QObject::connect(vlc, &VlcMediaPlayer::exactFrameShown, &watcher, [&] { ++exactShown; });
    int ends = 0;
    QObject::connect(vlc, &VlcMediaPlayer::end, &watcher, [&] { ++ends; });

    auto lastPicture = [&] { return pictures.empty() ? Picture() : pictures.back(); };
    auto fault = [&](const char *what) { std::printf("fault %s\n", what); };

    player->slot_openFile2(clip);
    if (!waitUntil([&] { return exactShown > 0; }, 10000))
        fault("open: no picture at 0");
    waitMs(300);

    if (mode == "once") {
        const qint64 startedAt = watcher.now();
        player->slot_play();
        const bool ended = waitUntil([&] { return ends > 0; }, 120000);
        const double wall = (watcher.now() - startedAt) / 1e6;
        // The process's whole CPU time, libVLC's threads included: once
        // they are joined.
        window.reset();
        std::printf("once pictures %zu ended %d wall %.2f cpu %.3f\n", painted.size(), ended ? 1 : 0, wall,
                    cpuSeconds());
        qDeleteAll(cues);
        Global::p_videolist = nullptr;
        return 0;
    }

    std::vector<std::unique_ptr<Run>> runs;
    auto startRun = [&](const QString &name, int askedMs, const std::function<void()> &start) {
        auto run = std::make_unique<Run>();
        run->name = name;
        run->askedMs = askedMs;
        run->askedFrame = rate.frameAt(askedMs);
        run->onScreen = lastPicture();
        run->from = pictures.size();
        watcher.run = run.get();
        for (int after : {500, 3000}) {
            Run *r = run.get();
            QTimer::singleShot(after, Qt::PreciseTimer, &watcher, [&, r] {
                if (watcher.run == r)
                    r->moved.emplace_back((watcher.now() - r->startAt) / 1000, bar->currentTime() - r->askedMs);
            });
        }
        run->startAt = watcher.now();
        run->startUs = SoundCapture::nowUs();
        start();
        runs.push_back(std::move(run));
    };
    auto endRun = [&] {
        Run *run = watcher.run;
        if (!run)
            return;
        run->to = pictures.size();
        run->endUs = SoundCapture::nowUs();
        run->endPlayhead = bar->currentTime();
        watcher.run = nullptr;
    };
    auto playUntil = [&](int ms, const char *what) {
        // Counted from the place the run landed on: at the end the bar
        // still shows the end before playing again.
        const int endsBefore = ends;
        Run *run = watcher.run;
        if (!waitUntil([&] { return (run->landed && bar->currentTime() >= ms) || ends > endsBefore; }, ms + 15000))
            fault(what);
        endRun();
    };
    // Pauses (Play toggles) and waits until the paused picture has settled.
    auto pause = [&](const char *what) {
        const int before = exactShown;
        player->slot_play();
        if (!waitUntil([&] { return exactShown > before; }, 5000))
            fault(what);
    };
    const bool numbered = numberedFrom >= 0;
    auto frameOnScreen = [&](int frame) { return !numbered || lastPicture().frame == frame; };

    // The first play.
    if (!waitUntil([&] { return frameOnScreen(numberedFrom > 0 ? kUnnumbered : 0); }, 3000))
        fault("first: frame 0 not on screen");
    startRun(QStringLiteral("first"), 0, [&] { player->slot_play(); });
    playUntil(kRunMs, "first: did not reach 3.5 s");

    // Play after a pause.
    QElapsedTimer paused;
    paused.start();
    const qint64 pausedUs = SoundCapture::nowUs();
    pause("pause: the paused picture did not settle");
    waitMs(int(qMax<qint64>(0, kPauseForMs - paused.elapsed())));
    const int pausedAt = bar->currentTime();
    const qint64 playedUs = SoundCapture::nowUs();
    startRun(QStringLiteral("pause"), pausedAt, [&] { player->slot_play(); });
    playUntil(pausedAt + kRunMs, "pause: did not play 3.5 s");

    // Play after a paused seek, between key frames.
    pause("paused-seek: the paused picture did not settle");
    {
        const int before = exactShown;
        emit bar->sig_curtimeSliderMoved(kSeekPausedMs);
        if (!waitUntil([&] { return exactShown > before && frameOnScreen(rate.frameAt(kSeekPausedMs)); }, 5000))
            fault("paused-seek: the frame asked for was not shown");
        waitMs(300);
    }
    startRun(QStringLiteral("paused-seek"), kSeekPausedMs, [&] { player->slot_play(); });
    playUntil(kPausedSeekUntilMs, "paused-seek: did not reach 11.5 s");

    // A seek back while playing.
    startRun(QStringLiteral("seek-back"), kSeekBackMs, [&] { emit bar->sig_curtimeSliderMoved(kSeekBackMs); });
    playUntil(kSeekBackUntilMs, "seek-back: did not reach 8.5 s");

    // A seek forward while playing, then on to the end.
    startRun(QStringLiteral("seek-playing"), kSeekToMs, [&] { emit bar->sig_curtimeSliderMoved(kSeekToMs); });
    if (!waitUntil([&] { return ends > 0; }, 20000))
        fault("seek-playing: did not reach the end");
    endRun();

    // Play again at the end, once the last picture has settled.
    waitMs(1000);
    startRun(QStringLiteral("again"), 0, [&] { player->slot_play(); });
    playUntil(kRunMs, "again: did not reach 3.5 s");

    for (const auto &run : runs)
        report(*run, pictures, rate, numberedFrom, cues);
    if (noSound.isEmpty()) {
        const std::vector<SoundWindow> windows = capture->windows();
        for (const auto &run : runs)
            std::printf("sound %s %s\n", qPrintable(run->name),
                        qPrintable(analyseStart(windows, run->startUs, run->endUs, run->askedMs).text()));
        // Sound against picture while playing: at each quarter's edge heard,
        // the track time of the sound less the picture's then (its frame's
        // start and the time since it was painted; below 0 the sound is late).
        for (const auto &run : runs) {
            std::vector<double> leads;
            int last = ToneCode::kSilence;
            for (const SoundWindow &w : windows) {
                if (w.at < run->startUs || w.at > run->endUs) {
                    last = ToneCode::kSilence;
                    continue;
                }
                if (w.quarter >= 0 && last >= 0 && w.quarter == last + 1) {
                    const Picture *shown = nullptr;
                    for (const Picture &picture : pictures) {
                        if (picture.us <= w.at && picture.us >= run->startUs && picture.frame != kUnnumbered)
                            shown = &picture;
                    }
                    if (shown)
                        leads.push_back(w.quarter * double(ToneCode::kQuarterMs)
                                        - (rate.startMs(shown->frame) + (w.at - shown->us) / 1000.0));
                }
                if (w.quarter != ToneCode::kUnclear)
                    last = w.quarter;
            }
            std::sort(leads.begin(), leads.end());
            if (!leads.empty())
                std::printf("avsync %s median %.0f min %.0f max %.0f n %zu\n", qPrintable(run->name),
                            leads[leads.size() / 2], leads.front(), leads.back(), leads.size());
        }
        // The tone heard during the pause, past the 100 ms the sound already
        // on its way may take, and short of the 15 ms by which the sink's
        // lead may place Play's own sound before it.
        int pausedHeard = 0;
        for (const SoundWindow &w : windows) {
            if (w.at >= pausedUs + 100000 && w.at < playedUs - 15000 && w.quarter >= 0)
                pausedHeard += 5;
        }
        std::printf("paused heard %d of %lld\n", pausedHeard, static_cast<long long>((playedUs - pausedUs) / 1000 - 100));
    }
    window.reset();
    qDeleteAll(cues);
    Global::p_videolist = nullptr;
    return 0;
}
