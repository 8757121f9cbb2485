// How the player window follows the pictures and the sound from each way
// playing starts.
//   bench_overlaysync <clip> <starts|clicks|once|long|server> <rate> [numbered-from] [seek,play,wait]
// <rate> is the clip's frame rate as a fraction ("25", "30000/1001"). The
// clip carries its frame number in its picture (11 bits and a block that is
// always white, as black and white blocks along the top, see
// overlaysync.sh); frames before numbered-from carry none (a dark opening),
// and a clip without any (a still picture) is given numbered-from -1. The
// three clicks' points (ms) default to 12300, 5700 and 17180: between key
// frames and inside a frame in every clip of the script.
// The player opens it as the editor does, with cues every 15 frames.
//   starts: the first play from 0 to 2 s; a pause of 1 s and Play, for 2 s;
//           a pause, a seek to 9.5 s and Play, to 11.5 s; a seek back to
//           6.02 s while playing, to 8.5 s; a seek to 15 s while playing,
//           played to the end; Play again at the end, for 2 s; then the
//           clicks below. A still picture or a dark opening plays 3.5 s
//           where the others play 2 s (how far the play head moved 3 s on,
//           the cues after the opening).
//           For each start ("run" lines): the first picture of the new
//           place painted against the frame asked for, pictures before the
//           frame asked for or of the old place, the wait for the first
//           picture of the new place, steps back of the play head; per cue
//           the lag from its picture's paint to the overlay's ("lag"), or
//           why it was not measured ("nocue"); per picture how far the play
//           head is from it ("head"); how far the play head moved 0.5 s and
//           3 s after the start ("moved").
//   clicks: Play from the start, then only the clicks:
//           click-seek: a click on the transport bar while playing;
//           click-play: paused, a click and Play at once;
//           click-wait: paused, a click and Play 1.5 s later.
//           Each runs until the picture moved on from the point and the
//           sound was heard, at most 8 s. "click" lines: the first picture
//           of the new place, when the picture moved on (three frames on in
//           pace, past the point's own) and when the sound was first heard
//           and where it began against the point (10 ms windows), in ms
//           after the user's action (the click, or the Play of click-wait).
//   The sound goes out through the player's own sound output into a null
//   sink of the process's own and is read back (the clip's tone tells the
//   quarter second heard): per start where it began against the place asked
//   for, what was heard from before it or twice ("sound", see StartSound);
//   the first sample heard against the place asked for, from the tone's
//   phase sample by sample ("onset", see TonePhase::startOnset); the sound
//   against the picture on screen at each quarter second's edge ("avsync",
//   median, least and most, ms); the ms of tone heard while paused before
//   the pause start ("paused heard <ms> of <ms>"); "nosound <why>" without
//   a sound server.
//   server: the sound server goes away and comes back while playing: it
//           is stopped for 5 s (SIGSTOP, then SIGCONT: stall); restarted
//           (as a crash and the user starting it again), then Play after a
//           pause (restart-pause); restarted again, then a click while
//           playing (restart-seek). "server <name> instep <ms|->
//           outofstep <ms> heard <ms>": from the start (or the server
//           answering again) until the sound was in step with the picture
//           (see RunPictures::backInStep), and the tone heard before that
//           (from the stop, for the stall).
//   once:   played once to the end; the distinct frames painted and the
//           process's CPU time ("once").
//   long:   played once to the end with its sound (a long clip): the tone
//           followed sample by sample over the whole play ("long": edges
//           placed of those expected, steps of the phase, breaks, quarters
//           heard twice or skipped) and the sound against the picture at
//           each quarter's edge of the last 10 s ("longsync").
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QHash>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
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
#include "pcmcapture.h"
#include "runpictures.h"
#include "tests/support/framenumber.h"
#include "tonephase.h"

namespace {

using RunPictures::kUnnumbered;
using RunPictures::Picture;

constexpr int kBits = 11;
constexpr int kCueEvery = 15;
constexpr int kCueFirst = 5;
constexpr int kCueMs = 360;
constexpr int kRunMs = 2000;
constexpr int kLongRunMs = 3500;
constexpr int kPauseForMs = 1000;
constexpr int kSeekPausedMs = 9500;
constexpr int kPausedSeekUntilMs = 11500;
constexpr int kSeekBackMs = 6020; // inside a frame and a group
constexpr int kSeekBackUntilMs = 8500;
constexpr int kSeekToMs = 15000;
constexpr int kClickWaitMs = 1500;
// Long enough for a start 9 s past a key frame (10 s groups), which libVLC
// plays out in real time.
constexpr int kClickRunMs = 12000;
// Heard this long, a start's sound holds its first quarter's edge.
constexpr int kHeardForMs = 350;
// Sound from this long before a start tells the old place's sound going on
// from the new; decoded at each look while a start is watched.
constexpr qint64 kContextUs = 200000;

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

bool waitUntil(const std::function<bool()> &done, int timeoutMs, int pollMs = 5)
{
    if (done())
        return true;
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    poll.setInterval(pollMs);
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

// The tone's code repeats every 20 s: a point past it is heard as its turn.
int tonePoint(int ms)
{
    return ms % int(TonePhase::kCycleMs);
}

RunPictures::Place placeOf(const Run &run, const Rate &rate, int numberedFrom)
{
    RunPictures::Place place;
    place.askedFrame = run.askedFrame;
    place.onScreenFrame = run.onScreen.frame;
    place.reach = int(std::ceil(5 * rate.fps()));
    place.askedDark = numberedFrom >= 0 && run.askedFrame < numberedFrom;
    return place;
}

void report(const Run &run, const std::vector<Picture> &pictures, const Rate &rate, int numberedFrom,
            const QList<SubtitleEntry *> &cues, qint64 clipMs)
{
    const bool numbered = numberedFrom >= 0;
    // Where the run ended: a play head past the clip's last frame shows it.
    const int clipFrames = int((clipMs * rate.num + rate.den * 1000 - 1) / (rate.den * 1000));
    const int endFrame = qMin(rate.frameAt(run.endPlayhead), clipFrames - 1);
    const RunPictures::Place place = placeOf(run, rate, numberedFrom);
    QString first = QStringLiteral("none");
    QString offset = QStringLiteral("-");
    int earlier = 0;
    qint64 wait = -1;
    if (numbered) {
        const long found = RunPictures::firstOfPlace(pictures, run.from, run.to, place);
        for (size_t i = run.from; i < run.to; ++i) {
            const Picture &p = pictures[i];
            if (place.isBefore(p) || (long(i) < found && !place.isNew(p)) || found < 0)
                ++earlier;
        }
        if (found >= 0) {
            const Picture &p = pictures[size_t(found)];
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
            const RunPictures::CueMoment moment = RunPictures::cueMoment(pictures, run.from, run.to, place, cueFrame,
                                                                         endFrame);
            const QString text = cues.at(k)->text;
            if (moment.at < 0) {
                std::printf("nocue %s %d %s\n", qPrintable(run.name), k, qPrintable(moment.miss));
                continue;
            }
            if (!run.overlayShown.contains(text)) {
                std::printf("nocue %s %d the overlay never showed it\n", qPrintable(run.name), k);
                continue;
            }
            std::printf("lag %s %d %.1f\n", qPrintable(run.name), k,
                        (run.overlayShown.value(text) - moment.at) / 1000.0);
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

// The sound server restarted and stopped while the player plays (see the
// header), the sound heard through a capture of its own after each restart.
void serverRuns(VideouiForm &player, PlayerBottomForm &bar, SoundServer *server, std::unique_ptr<PcmCapture> first,
                const QString &noSound, const std::vector<Picture> &pictures, double fps, const int &exactShown)
{
    if (!noSound.isEmpty())
        return;
#ifdef BENCH_SERVER_CALLS
    struct Event
    {
        const char *name;
        qint64 heardFromUs = 0;
        qint64 eventUs = 0;
        qint64 toUs = 0;
        size_t capture = 0;
    };
    std::vector<std::unique_ptr<PcmCapture>> captures;
    captures.push_back(std::move(first));
    std::vector<Event> events;
    auto restart = [&](const char *name) {
        // The capture's own stream ends with the server.
        captures.back()->stop();
        if (!server->restart())
            std::printf("server %s restart failed: %s\n", name, qPrintable(server->error()));
        captures.push_back(std::make_unique<PcmCapture>());
        if (!captures.back()->start())
            std::printf("server %s no capture after the restart: %s\n", name, qPrintable(captures.back()->error()));
        waitMs(1000);
    };
    auto event = [&](const char *name, qint64 heardFromUs, const std::function<void()> &what) {
        Event e;
        e.name = name;
        e.heardFromUs = heardFromUs;
        e.capture = captures.size() - 1;
        e.eventUs = SoundCapture::nowUs();
        what();
        waitMs(2500);
        e.toUs = SoundCapture::nowUs();
        events.push_back(e);
    };
    auto pause = [&] {
        const int before = exactShown;
        player.slot_play();
        waitUntil([&] { return exactShown > before; }, 5000);
    };

    player.slot_play();
    waitUntil([&] { return bar.currentTime() >= 2000; }, 10000);
    // The sink's last 100 ms before the stop are no stale sound.
    const qint64 stopped = SoundCapture::nowUs() + 100000;
    server->freeze(true);
    waitMs(5000);
    event("stall", stopped, [&] { server->freeze(false); });
    restart("restart-pause");
    pause();
    waitMs(500);
    event("restart-pause", SoundCapture::nowUs(), [&] { player.slot_play(); });
    restart("restart-seek");
    event("restart-seek", SoundCapture::nowUs(), [&] { emit bar.sig_curtimeSliderMoved(4000); });

    for (const Event &e : events) {
        qint64 firstUs = 0;
        const std::vector<qint16> pcm = captures[e.capture]->samples(&firstUs);
        const std::vector<SoundWindow> windows = decodeTone(pcm, firstUs);
        const std::vector<RunPictures::EdgeLead> leads = RunPictures::edgeLeads(windows, pictures, fps, e.heardFromUs,
                                                                               e.toUs);
        const RunPictures::BackInStep back = RunPictures::backInStep(windows, leads, e.heardFromUs, e.eventUs, e.toUs);
        std::printf("server %s instep %s outofstep %d heard %d\n", e.name,
                    back.inStepUs < 0 ? "-" : qPrintable(QString::number((back.inStepUs - e.eventUs) / 1000.0, 'f', 1)),
                    back.outOfStepMs, back.heardMs);
    }
#else
    Q_UNUSED(player);
    Q_UNUSED(bar);
    Q_UNUSED(server);
    Q_UNUSED(first);
    Q_UNUSED(pictures);
    Q_UNUSED(fps);
    Q_UNUSED(exactShown);
    std::printf("noserver the test support cannot restart or stop its sound server\n");
#endif
}

} // namespace

int main(int argc, char *argv[])
{
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    Global::m_scale = 1.0;
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_overlaysync <clip> <starts|clicks|once|long|server> <rate> [numbered-from] "
                             "[seek,play,wait]\n");
        return 2;
    }
    const QString clip = QString::fromLocal8Bit(argv[1]);
    const QByteArray mode(argv[2]);
    if (mode != "starts" && mode != "clicks" && mode != "once" && mode != "long" && mode != "server") {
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
    int clickSeekMs = 12300;
    int clickPlayMs = 5700;
    int clickWaitMs = 17180;
    if (argc > 5) {
        const QList<QByteArray> points = QByteArray(argv[5]).split(',');
        if (points.size() != 3) {
            std::fprintf(stderr, "bad points %s\n", argv[5]);
            return 2;
        }
        clickSeekMs = points[0].toInt();
        clickPlayMs = points[1].toInt();
        clickWaitMs = points[2].toInt();
    }
    // The starts are heard; the CPU figure plays without sound, as its peer.
    std::unique_ptr<SoundServer> server;
    std::unique_ptr<PcmCapture> capture;
    QString noSound = QStringLiteral("not asked");
    if (mode != "once") {
        server = std::make_unique<SoundServer>();
        capture = std::make_unique<PcmCapture>();
        noSound = !server->isRunning() ? server->error() : !capture->start() ? capture->error() : QString();
        if (!noSound.isEmpty())
            std::printf("nosound %s\n", qPrintable(noSound));
    }
    // With a sound server, the player's own sound output, as the program has.
    if (!noSound.isEmpty())
        VlcCommon::setExtraArgs({QStringLiteral("--aout=adummy")});

    // Cues start within their frame, never in the last instant of the one
    // before; past the clip's end once its length is known.
    QList<SubtitleEntry *> cues;
    auto addCues = [&](qint64 untilMs) {
        for (int k = cues.size(); rate.startMs(kCueFirst + k * kCueEvery) < untilMs; ++k) {
            auto *cue = new SubtitleEntry;
            cue->setStart(rate.startMs(kCueFirst + k * kCueEvery));
            cue->setEnd(cue->start + kCueMs);
            cue->text = QStringLiteral("cue %1").arg(k);
            cues.append(cue);
        }
    };
    addCues(25000);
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
    // The long play's numbers come round every 2048 frames: counted on.
    int turns = 0;
    QObject::connect(surface, &VlcWidgetVideo::picturePainted, &watcher, [&] {
        const QImage picture = vlc->frames()->current();
        if (picture.isNull())
            return;
        Picture p;
        p.frame = numberOf(picture);
        if (p.frame == kUnnumbered)
            p.sum = checksum(picture);
        if (mode == "long" && p.frame != kUnnumbered) {
            for (auto it = pictures.rbegin(); it != pictures.rend(); ++it) {
                if (it->frame == kUnnumbered)
                    continue;
                if (p.frame + turns * (1 << kBits) < it->frame - (1 << (kBits - 1)))
                    ++turns;
                break;
            }
            p.frame += turns * (1 << kBits);
        }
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
    auto cleanUp = [&] {
        window.reset();
        qDeleteAll(cues);
        Global::p_videolist = nullptr;
    };

    player->slot_openFile2(clip);
    if (!waitUntil([&] { return exactShown > 0; }, 10000))
        fault("open: no picture at 0");
    // The clip's own length, from its frames (libVLC's includes a stream
    // container's lead).
    const VideoProbe probe = player->probe();
    const qint64 clipMs = probe.frameCount > 0 ? qint64(std::ceil(probe.frameCount * 1000.0 / rate.fps())) : 20000;
    addCues(clipMs + 5000);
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
        cleanUp();
        return 0;
    }

    if (mode == "long") {
        const qint64 fromUs = SoundCapture::nowUs();
        player->slot_play();
        const bool ended = waitUntil([&] { return ends > 0; }, int(clipMs) + 60000, 50);
        const qint64 toUs = SoundCapture::nowUs();
        std::printf("long ended %d pictures %zu of %d\n", ended ? 1 : 0, painted.size(),
                    rate.frameAt(double(clipMs) - 1) + 1);
        if (noSound.isEmpty()) {
            qint64 firstUs = 0;
            const std::vector<qint16> pcm = capture->samples(&firstUs);
            const std::vector<SoundWindow> windows = decodeTone(pcm, firstUs);
            // From the first quarter heard whole to the end's last.
            const TonePhase::Continuity c = TonePhase::continuity(pcm, firstUs, windows, fromUs, toUs);
            std::printf("long edges %d of %d steps %d worst %.2f holes %d %d twice %d first %s\n", c.edges, c.expected,
                        c.steps, c.worstStepMs, c.holes, c.holeMs, c.twice,
                        c.firstFault.isEmpty() ? "-" : qPrintable(QString(c.firstFault).replace(' ', '_')));
            // What was heard around it (ms from 60 ms before).
            if (c.firstFaultUs >= 0)
                std::printf("longheard %s\n",
                            qPrintable(heardText(windows, c.firstFaultUs - 60000, c.firstFaultUs + 60000)));
            const qint64 endUs = pictures.empty() ? toUs : pictures.back().us;
            const std::vector<double> leads =
                RunPictures::soundAgainstPicture(windows, pictures, rate.fps(), endUs - 10000000, endUs);
            if (!leads.empty())
                std::printf("longsync median %.1f min %.1f max %.1f n %zu\n", leads[leads.size() / 2], leads.front(),
                            leads.back(), leads.size());
        }
        cleanUp();
        return 0;
    }

    if (mode == "server") {
        serverRuns(*player, *bar, server.get(), std::move(capture), noSound, pictures, rate.fps(), exactShown);
        cleanUp();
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
    const bool numbered = numberedFrom >= 0;
    // Played until the pictures of the new place reach `ms` (the play head,
    // for a clip without numbers), or the end. The play head alone may still
    // show the old place for a moment after a start.
    auto playUntil = [&](int ms, const char *what) {
        const int endsBefore = ends;
        Run *run = watcher.run;
        const RunPictures::Place place = placeOf(*run, rate, numberedFrom);
        const int untilFrame = rate.frameAt(ms);
        auto reached = [&] {
            if (!numbered)
                return run->landed && bar->currentTime() >= ms;
            for (size_t i = pictures.size(); i-- > run->from;) {
                if (place.isNew(pictures[i]) && pictures[i].frame >= untilFrame)
                    return true;
                if (pictures[i].frame != kUnnumbered)
                    break;
            }
            return false;
        };
        if (!waitUntil([&] { return reached() || ends > endsBefore; }, ms - run->askedMs + 15000))
            fault(what);
        endRun();
    };
    // Until the picture moved on from the point and the sound was heard long
    // enough to place its start.
    auto playUntilMovedOn = [&](const char *what) {
        Run *run = watcher.run;
        const qint64 paceUs = qint64(8e6 / rate.fps());
        const int reach = int(std::ceil(5 * rate.fps()));
        const bool moved = waitUntil(
            [&] {
                if (numbered
                    && RunPictures::movesOn(pictures, run->from, pictures.size(), run->askedFrame, reach, paceUs) < 0)
                    return false;
                if (!noSound.isEmpty())
                    return true;
                const qint64 now = SoundCapture::nowUs();
                const StartSound s = analyseStart(capture->windows(run->startUs - kContextUs), run->startUs, now,
                                                  tonePoint(run->askedMs));
                return s.heard && now - run->startUs - qint64(s.gapMs * 1000) > kHeardForMs * 1000;
            },
            kClickRunMs, 20);
        if (!moved)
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
    auto frameOnScreen = [&](int frame) { return !numbered || lastPicture().frame == frame; };
    auto click = [&](int ms) { emit bar->sig_curtimeSliderMoved(ms); };

    QElapsedTimer paused;
    qint64 pausedUs = 0;
    qint64 playedUs = 0;
    const int runMs = numberedFrom == 0 ? kRunMs : kLongRunMs;
    if (mode == "starts") {
        // The first play.
        if (!waitUntil([&] { return frameOnScreen(numberedFrom > 0 ? kUnnumbered : 0); }, 3000))
            fault("first: frame 0 not on screen");
        startRun(QStringLiteral("first"), 0, [&] { player->slot_play(); });
        playUntil(runMs, "first: did not reach its end");

        // Play after a pause.
        paused.start();
        pausedUs = SoundCapture::nowUs();
        pause("pause: the paused picture did not settle");
        waitMs(int(qMax<qint64>(0, kPauseForMs - paused.elapsed())));
        const int pausedAt = bar->currentTime();
        playedUs = SoundCapture::nowUs();
        startRun(QStringLiteral("pause"), pausedAt, [&] { player->slot_play(); });
        playUntil(pausedAt + runMs, "pause: did not play on");

        // Play after a paused seek, between key frames.
        pause("paused-seek: the paused picture did not settle");
        {
            const int before = exactShown;
            click(kSeekPausedMs);
            if (!waitUntil([&] { return exactShown > before && frameOnScreen(rate.frameAt(kSeekPausedMs)); }, 5000))
                fault("paused-seek: the frame asked for was not shown");
            waitMs(300);
        }
        startRun(QStringLiteral("paused-seek"), kSeekPausedMs, [&] { player->slot_play(); });
        playUntil(kPausedSeekUntilMs, "paused-seek: did not reach 11.5 s");

        // A seek back while playing.
        startRun(QStringLiteral("seek-back"), kSeekBackMs, [&] { click(kSeekBackMs); });
        playUntil(kSeekBackUntilMs, "seek-back: did not reach 8.5 s");

        // A seek forward while playing, then on to the end.
        startRun(QStringLiteral("seek-playing"), kSeekToMs, [&] { click(kSeekToMs); });
        if (!waitUntil([&] { return ends > 0; }, 20000))
            fault("seek-playing: did not reach the end");
        endRun();

        // Play again at the end, once the last picture has settled.
        {
            const int before = exactShown;
            waitUntil([&] { return exactShown > before; }, 1000);
            waitMs(200);
        }
        startRun(QStringLiteral("again"), 0, [&] { player->slot_play(); });
        playUntil(runMs, "again: did not reach its end");
    } else {
        // Playing, for the click while playing.
        startRun(QStringLiteral("first"), 0, [&] { player->slot_play(); });
        playUntil(1500, "first: did not reach 1.5 s");
    }

    // The clicks: the wait until the picture moves on from the point with
    // its sound.
    startRun(QStringLiteral("click-seek"), clickSeekMs, [&] { click(clickSeekMs); });
    playUntilMovedOn("click-seek: the picture did not move on with its sound");
    pause("click-play: the paused picture did not settle");
    startRun(QStringLiteral("click-play"), clickPlayMs, [&] {
        click(clickPlayMs);
        player->slot_play();
    });
    playUntilMovedOn("click-play: the picture did not move on with its sound");
    pause("click-wait: the paused picture did not settle");
    {
        QElapsedTimer clicked;
        clicked.start();
        click(clickWaitMs);
        waitMs(int(qMax<qint64>(0, kClickWaitMs - clicked.elapsed())));
    }
    startRun(QStringLiteral("click-wait"), clickWaitMs, [&] { player->slot_play(); });
    playUntilMovedOn("click-wait: the picture did not move on with its sound");

    const qint64 paceUs = qint64(8e6 / rate.fps());
    const int reach = int(std::ceil(5 * rate.fps()));
    for (const auto &run : runs) {
        if (mode == "starts" || run->name.startsWith(QLatin1String("click")))
            report(*run, pictures, rate, numberedFrom, cues, clipMs);
    }
    qint64 firstUs = 0;
    const std::vector<qint16> pcm = noSound.isEmpty() ? capture->samples(&firstUs) : std::vector<qint16>();
    const std::vector<SoundWindow> windows = decodeTone(pcm, firstUs);
    for (const auto &run : runs) {
        if (!run->name.startsWith(QLatin1String("click")))
            continue;
        const long moved = numbered ? RunPictures::movesOn(pictures, run->from, run->to, run->askedFrame, reach, paceUs)
                                    : -1;
        const StartSound s = noSound.isEmpty()
                                 ? analyseStart(windows, run->startUs, run->endUs, tonePoint(run->askedMs))
                                 : StartSound();
        std::printf("click %s moved %s heard %s offset %s\n", qPrintable(run->name),
                    moved < 0 ? "-"
                              : qPrintable(QString::number((pictures[size_t(moved)].at - run->startAt) / 1000.0, 'f', 1)),
                    s.heard ? qPrintable(QString::number(s.gapMs, 'f', 1)) : "-",
                    s.heard ? qPrintable(QString::number(s.offsetMs, 'f', 1)) : "-");
    }
    if (noSound.isEmpty()) {
        for (const auto &run : runs) {
            std::printf("sound %s %s\n", qPrintable(run->name),
                        qPrintable(analyseStart(windows, run->startUs, run->endUs, tonePoint(run->askedMs)).text()));
            const TonePhase::StartOnset onset = TonePhase::startOnset(pcm, firstUs, windows, run->startUs, run->endUs,
                                                                      tonePoint(run->askedMs));
            if (onset.found)
                std::printf("onset %s offset %.2f\n", qPrintable(run->name), onset.offsetMs);
            else
                std::printf("onset %s offset - %s\n", qPrintable(run->name), qPrintable(onset.why));
        }
        // Sound against picture while playing on after each start.
        for (const auto &run : runs) {
            std::vector<Picture> shown(pictures.begin() + long(run->from), pictures.begin() + long(run->to));
            const std::vector<double> leads =
                RunPictures::soundAgainstPicture(windows, shown, rate.fps(), run->startUs, run->endUs);
            if (!leads.empty())
                std::printf("avsync %s median %.0f min %.0f max %.0f n %zu\n", qPrintable(run->name),
                            leads[leads.size() / 2], leads.front(), leads.back(), leads.size());
        }
        if (mode == "starts") {
            // The tone heard during the pause, past the 100 ms the sound
            // already on its way may take, and short of the 15 ms by which
            // the sink's lead may place Play's own sound before it.
            int pausedHeard = 0;
            for (const SoundWindow &w : windows) {
                if (w.at >= pausedUs + 100000 && w.at < playedUs - 15000 && w.quarter >= 0)
                    pausedHeard += 5;
            }
            std::printf("paused heard %d of %lld\n", pausedHeard,
                        static_cast<long long>((playedUs - pausedUs) / 1000 - 100));
        }
    }
    cleanUp();
    return 0;
}
