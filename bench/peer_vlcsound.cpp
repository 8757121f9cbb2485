// Bare libVLC doing the starts bench_overlaysync makes the player do, heard
// through a null sink of its own and watched through its video callbacks, as
// a plain program would: libvlc_media_player_play, set_pause, set_time, and
// stop then play at the end.
//   peer_vlcsound <clip> <rate> [starts|clicks|long|server] [seek,play,wait]
// starts (the default): the starts of bench_overlaysync, then its clicks;
// clicks: Play from the start, then only the clicks; long: played once to
// the end; server: the sound server restarted and stopped while playing
// (see bench_overlaysync). Each start runs until its pictures and
// its sound have been seen going on, not further: the peer's figures are
// where it starts and how long it takes.
// Prints per start "prun <name> asked <frame> <ms> first <frame|none> offset
// <frames|-> wait <ms|->" (the first picture of the new place presented
// against the frame asked for, the one after it when that frame was on
// screen), "sound <name> ..." (StartSound::text()) and "onset <name> offset
// <ms|- why>" (TonePhase::startOnset); per click "pclick <name> landed
// <frame|none> moved <ms|-> heard <ms|-> offset <ms|->": the first picture
// after the action that is not the old place's (libVLC's own seek lands
// where its demuxer can), when the pictures moved on from it (three frames
// on in pace), when its sound was first heard and where it began against
// the point; "fault ..." when a step did not happen. The clip carries its
// frame number as bench_overlaysync reads it (11 bits and a white block
// along the top).
#include <vlc/vlc.h>

#include "peerpictures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "pcmcapture.h"
#include "runpictures.h"
#include "tonephase.h"

namespace {

using RunPictures::Picture;

constexpr int kClickWaitMs = 1500;
constexpr int kClickRunMs = 8000;
constexpr int kHeardForMs = 350;
// Sound from this long before a start tells the old place's sound going on
// from the new; decoded at each look while a start is watched.
constexpr qint64 kContextUs = 200000;
// After its first picture and sound, a start is watched this long more.
constexpr int kWatchMs = 300;

struct Peer
{
    libvlc_media_player_t *player = nullptr;
    peer::Pictures pictures;
    std::mutex mutex;
    std::vector<Picture> shown; // at and us both on the sound's clock
    int ends = 0;
    int turns = 0; // the numbers came round (a long play)
};

void onEnd(const libvlc_event_t *, void *opaque)
{
    auto *peer = static_cast<Peer *>(opaque);
    std::lock_guard<std::mutex> guard(peer->mutex);
    ++peer->ends;
}

struct Run
{
    std::string name;
    int askedMs;
    int askedFrame;
    int onScreen;
    qint64 from;
    qint64 to = 0;
    size_t shownFrom;
    size_t shownTo = 0;
};

int tonePoint(int ms)
{
    return ms % int(TonePhase::kCycleMs);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: peer_vlcsound <clip> <rate> [starts|clicks|long|server] [seek,play,wait]\n");
        return 2;
    }
    const QList<QByteArray> fraction = QByteArray(argv[2]).split('/');
    const double fps = fraction.value(0).toDouble() / (fraction.size() > 1 ? fraction.value(1).toDouble() : 1.0);
    if (!(fps > 0)) {
        std::fprintf(stderr, "bad rate %s\n", argv[2]);
        return 2;
    }
    const QByteArray mode = argc > 3 ? QByteArray(argv[3]) : QByteArray("starts");
    if (mode != "starts" && mode != "clicks" && mode != "long" && mode != "server") {
        std::fprintf(stderr, "unknown mode %s\n", argv[3]);
        return 2;
    }
    int clickSeekMs = 12300;
    int clickPlayMs = 5700;
    int clickWaitMs = 17180;
    if (argc > 4) {
        const QList<QByteArray> points = QByteArray(argv[4]).split(',');
        if (points.size() != 3) {
            std::fprintf(stderr, "bad points %s\n", argv[4]);
            return 2;
        }
        clickSeekMs = points[0].toInt();
        clickPlayMs = points[1].toInt();
        clickWaitMs = points[2].toInt();
    }
    auto frameAt = [&](double ms) { return int(std::floor((ms + 0.5) * fps / 1000.0)); };
    const int reach = int(std::ceil(5 * fps));
    const qint64 paceUs = qint64(8e6 / fps);

    SoundServer server;
    if (!server.isRunning()) {
        std::printf("nosound %s\n", qPrintable(server.error()));
        return 0;
    }
    PcmCapture capture;
    if (!capture.start()) {
        std::printf("nosound %s\n", qPrintable(capture.error()));
        return 0;
    }
    // The player's own arguments, with the sound going out.
    libvlc_instance_t *vlc = peer::playerVlc("--aout=pulse");
    if (!vlc) {
        std::fprintf(stderr, "libvlc_new failed\n");
        return 1;
    }
    Peer peer;
    peer.player = peer::playerOf(vlc, argv[1]);
    peer.pictures.shown = [&peer, &mode](int number) {
        std::lock_guard<std::mutex> guard(peer.mutex);
        if (mode == "long" && number >= 0) {
            for (auto it = peer.shown.rbegin(); it != peer.shown.rend(); ++it) {
                if (it->frame < 0)
                    continue;
                if (number + peer.turns * (1 << peer::kBits) < it->frame - (1 << (peer::kBits - 1)))
                    ++peer.turns;
                break;
            }
            number += peer.turns * (1 << peer::kBits);
        }
        if (peer.shown.empty() || peer.shown.back().frame != number) {
            Picture p;
            p.frame = number;
            p.at = p.us = SoundCapture::nowUs();
            peer.shown.push_back(p);
        }
    };
    peer.pictures.attach(peer.player);
    libvlc_event_attach(libvlc_media_player_event_manager(peer.player), libvlc_MediaPlayerEndReached, onEnd, &peer);

    auto ends = [&] {
        std::lock_guard<std::mutex> guard(peer.mutex);
        return peer.ends;
    };
    auto pictures = [&] {
        std::lock_guard<std::mutex> guard(peer.mutex);
        return peer.shown;
    };
    auto waitFor = [&](const std::function<bool()> &done, int timeoutMs, int pollMs = 5) {
        for (int waited = 0; waited < timeoutMs; waited += pollMs) {
            if (done())
                return true;
            QThread::msleep(pollMs);
        }
        return done();
    };
    auto time = [&] { return int(libvlc_media_player_get_time(peer.player)); };

    if (mode == "long") {
        const qint64 fromUs = SoundCapture::nowUs();
        libvlc_media_player_play(peer.player);
        QThread::msleep(1000);
        const int length = int(libvlc_media_player_get_length(peer.player));
        const bool ended = waitFor([&] { return ends() > 0; }, qMax(length, 0) + 60000, 50);
        const qint64 toUs = SoundCapture::nowUs();
        libvlc_media_player_stop(peer.player);
        const std::vector<Picture> shown = pictures();
        std::set<int> distinct;
        for (const Picture &p : shown) {
            if (p.frame >= 0)
                distinct.insert(p.frame);
        }
        std::printf("long ended %d pictures %zu of %d\n", ended ? 1 : 0, distinct.size(), frameAt(length - 1) + 1);
        qint64 firstUs = 0;
        const std::vector<qint16> pcm = capture.samples(&firstUs);
        const std::vector<SoundWindow> windows = decodeTone(pcm, firstUs);
        const TonePhase::Continuity c = TonePhase::continuity(pcm, firstUs, windows, fromUs, toUs);
        std::printf("long edges %d of %d steps %d worst %.2f holes %d %d twice %d first %s\n", c.edges, c.expected,
                    c.steps, c.worstStepMs, c.holes, c.holeMs, c.twice,
                    c.firstFault.isEmpty() ? "-" : qPrintable(QString(c.firstFault).replace(' ', '_')));
        // What was heard around it (ms from 60 ms before).
        if (c.firstFaultUs >= 0)
            std::printf("longheard %s\n",
                        qPrintable(heardText(windows, c.firstFaultUs - 60000, c.firstFaultUs + 60000)));
        const qint64 endUs = shown.empty() ? toUs : shown.back().us;
        const std::vector<double> leads =
            RunPictures::soundAgainstPicture(windows, shown, fps, endUs - 10000000, endUs);
        if (!leads.empty())
            std::printf("longsync median %.1f min %.1f max %.1f n %zu\n", leads[leads.size() / 2], leads.front(),
                        leads.back(), leads.size());
        libvlc_media_player_release(peer.player);
        libvlc_release(vlc);
        return 0;
    }

    auto pause = [&] {
        libvlc_media_player_set_pause(peer.player, 1);
        waitFor([&] { return libvlc_media_player_get_state(peer.player) == libvlc_Paused; }, 3000);
        QThread::msleep(300);
    };

    if (mode == "server") {
#ifdef BENCH_SERVER_CALLS
        struct Event
        {
            const char *name;
            qint64 heardFromUs = 0;
            qint64 eventUs = 0;
            qint64 toUs = 0;
            PcmCapture *capture = nullptr;
        };
        std::vector<std::unique_ptr<PcmCapture>> captures;
        std::vector<Event> events;
        auto restart = [&](const char *name) {
            // The capture's own stream ends with the server.
            (captures.empty() ? capture : *captures.back()).stop();
            if (!server.restart())
                std::printf("server %s restart failed: %s\n", name, qPrintable(server.error()));
            captures.push_back(std::make_unique<PcmCapture>());
            if (!captures.back()->start())
                std::printf("server %s no capture after the restart: %s\n", name, qPrintable(captures.back()->error()));
            QThread::msleep(1000);
        };
        auto event = [&](const char *name, qint64 heardFromUs, const std::function<void()> &what) {
            Event e;
            e.name = name;
            e.heardFromUs = heardFromUs;
            e.capture = captures.empty() ? &capture : captures.back().get();
            e.eventUs = SoundCapture::nowUs();
            what();
            QThread::msleep(2500);
            e.toUs = SoundCapture::nowUs();
            events.push_back(e);
        };
        libvlc_media_player_play(peer.player);
        waitFor([&] { return time() >= 2000; }, 10000);
        // The sink's last 100 ms before the stop are no stale sound.
        const qint64 stopped = SoundCapture::nowUs() + 100000;
        server.freeze(true);
        QThread::msleep(5000);
        event("stall", stopped, [&] { server.freeze(false); });
        restart("restart-pause");
        pause();
        QThread::msleep(200);
        event("restart-pause", SoundCapture::nowUs(), [&] { libvlc_media_player_set_pause(peer.player, 0); });
        restart("restart-seek");
        event("restart-seek", SoundCapture::nowUs(), [&] { libvlc_media_player_set_time(peer.player, 4000); });
        libvlc_media_player_stop(peer.player);
        const std::vector<Picture> shown = pictures();
        for (const Event &e : events) {
            qint64 firstUs = 0;
            const std::vector<qint16> pcm = e.capture->samples(&firstUs);
            const std::vector<SoundWindow> windows = decodeTone(pcm, firstUs);
            const std::vector<RunPictures::EdgeLead> leads =
                RunPictures::edgeLeads(windows, shown, fps, e.heardFromUs, e.toUs);
            const RunPictures::BackInStep back =
                RunPictures::backInStep(windows, leads, e.heardFromUs, e.eventUs, e.toUs);
            std::printf("server %s instep %s outofstep %d heard %d\n", e.name,
                        back.inStepUs < 0 ? "-"
                                          : qPrintable(QString::number((back.inStepUs - e.eventUs) / 1000.0, 'f', 1)),
                        back.outOfStepMs, back.heardMs);
        }
#else
        std::printf("noserver the test support cannot restart or stop its sound server\n");
#endif
        libvlc_media_player_release(peer.player);
        libvlc_release(vlc);
        return 0;
    }

    std::vector<Run> runs;
    auto startRun = [&](const char *name, int askedMs, const std::function<void()> &start) {
        Run run;
        run.name = name;
        run.askedMs = askedMs;
        run.askedFrame = frameAt(askedMs);
        {
            std::lock_guard<std::mutex> guard(peer.mutex);
            run.onScreen = peer.shown.empty() ? -1 : peer.shown.back().frame;
            run.shownFrom = peer.shown.size();
        }
        run.from = SoundCapture::nowUs();
        start();
        runs.push_back(run);
    };
    auto endRun = [&] {
        runs.back().to = SoundCapture::nowUs();
        std::lock_guard<std::mutex> guard(peer.mutex);
        runs.back().shownTo = peer.shown.size();
    };
    // The first picture after the action that does not go on from the
    // picture on screen then: where libVLC landed.
    auto landing = [&](const Run &run, const std::vector<Picture> &shown, size_t to) -> long {
        for (size_t i = run.shownFrom; i < to && i < shown.size(); ++i) {
            const int f = shown[i].frame;
            if (f < 0)
                continue;
            const double since = (shown[i].us - run.from) / 1e6;
            if (run.onScreen >= 0 && f >= run.onScreen && f <= run.onScreen + 2 + since * fps)
                continue;
            return long(i);
        }
        return -1;
    };
    // Where libVLC landed and the first picture past it that goes on in
    // pace, or -1; after a paused click (click-wait) on the picture on
    // screen at Play, where it showed one near the point while paused.
    struct Landing
    {
        int frame = -1;
        long moved = -1;
    };
    auto landed = [&](const Run &run, const std::vector<Picture> &shown, size_t to) {
        Landing out;
        size_t from = run.shownFrom;
        if (run.name == "click-wait" && run.onScreen >= 0 && std::abs(run.onScreen - run.askedFrame) <= reach) {
            out.frame = run.onScreen;
        } else {
            const long at = landing(run, shown, to);
            if (at < 0)
                return out;
            out.frame = shown[size_t(at)].frame;
            from = size_t(at);
        }
        if (out.frame >= 0)
            out.moved = RunPictures::movesOn(shown, from, to, out.frame, reach, paceUs);
        return out;
    };
    // Until the pictures went on from where libVLC landed and the sound was
    // heard long enough to place its start, then a moment more; at most
    // `timeoutMs`.
    auto watch = [&](int timeoutMs, const char *what, bool resumes = false) {
        const Run &run = runs.back();
        const bool seen = waitFor(
            [&] {
                const std::vector<Picture> shown = pictures();
                // A click: the pictures went on from where it landed; any
                // other start: a picture of the new place came (playing on
                // after a pause goes on from the picture on screen). A clip
                // without numbers is a still picture: watched by its sound.
                const bool numbered = std::any_of(shown.begin(), shown.end(), [](const Picture &p) {
                    return p.frame >= 0;
                });
                bool moved = !numbered;
                if (numbered && run.name.rfind("click", 0) == 0)
                    moved = landed(run, shown, shown.size()).moved >= 0;
                else if (numbered)
                    moved = resumes ? shown.size() > run.shownFrom : landing(run, shown, shown.size()) >= 0;
                if (!moved)
                    return false;
                const qint64 now = SoundCapture::nowUs();
                const StartSound s = analyseStart(capture.windows(run.from - kContextUs), run.from, now,
                                                  tonePoint(run.askedMs));
                return s.heard && now - run.from - qint64(s.gapMs * 1000) > kHeardForMs * 1000;
            },
            timeoutMs, 20);
        if (!seen)
            std::printf("fault %s\n", what);
        else
            QThread::msleep(kWatchMs);
        endRun();
    };

    if (mode == "starts") {
        startRun("first", 0, [&] { libvlc_media_player_play(peer.player); });
        watch(5000, "first: did not start");
        pause();
        QThread::msleep(700);
        const int pausedAt = time();
        startRun("pause", pausedAt, [&] { libvlc_media_player_set_pause(peer.player, 0); });
        watch(5000, "pause: did not play on", true);
        pause();
        libvlc_media_player_set_time(peer.player, 9500);
        QThread::msleep(600);
        startRun("paused-seek", 9500, [&] { libvlc_media_player_set_pause(peer.player, 0); });
        watch(5000, "paused-seek: did not play on", true);
        startRun("seek-back", 6020, [&] { libvlc_media_player_set_time(peer.player, 6020); });
        watch(5000, "seek-back: did not play on");
        startRun("seek-playing", 15000, [&] { libvlc_media_player_set_time(peer.player, 15000); });
        watch(5000, "seek-playing: did not play on");
        // On to the end, the rest of the way unwatched.
        libvlc_media_player_set_time(peer.player, 19000);
        if (!waitFor([&] { return ends() > 0; }, 20000))
            std::printf("fault seek-playing: did not reach the end\n");
        QThread::msleep(500);
        startRun("again", 0, [&] {
            libvlc_media_player_stop(peer.player);
            libvlc_media_player_play(peer.player);
        });
        watch(5000, "again: did not start");
    } else {
        startRun("first", 0, [&] { libvlc_media_player_play(peer.player); });
        watch(5000, "first: did not start");
    }
    startRun("click-seek", clickSeekMs, [&] { libvlc_media_player_set_time(peer.player, clickSeekMs); });
    watch(kClickRunMs, "click-seek: did not play on");
    pause();
    startRun("click-play", clickPlayMs, [&] {
        libvlc_media_player_set_time(peer.player, clickPlayMs);
        libvlc_media_player_set_pause(peer.player, 0);
    });
    watch(kClickRunMs, "click-play: did not play on");
    pause();
    {
        QElapsedTimer clicked;
        clicked.start();
        libvlc_media_player_set_time(peer.player, clickWaitMs);
        QThread::msleep(qMax<qint64>(0, kClickWaitMs - clicked.elapsed()));
    }
    startRun("click-wait", clickWaitMs, [&] { libvlc_media_player_set_pause(peer.player, 0); });
    watch(kClickRunMs, "click-wait: did not play on");
    libvlc_media_player_stop(peer.player);

    qint64 firstUs = 0;
    const std::vector<qint16> pcm = capture.samples(&firstUs);
    const std::vector<SoundWindow> windows = decodeTone(pcm, firstUs);
    const std::vector<Picture> shown = pictures();
    const int window = int(std::ceil(5 * fps));
    for (const Run &run : runs) {
        std::string first = "none";
        std::string offset = "-";
        std::string wait = "-";
        for (size_t i = run.shownFrom; i < run.shownTo; ++i) {
            const Picture &s = shown[i];
            if (s.frame < run.askedFrame || s.frame > run.askedFrame + window || s.frame == run.onScreen)
                continue;
            first = std::to_string(s.frame);
            offset = std::to_string(s.frame - run.askedFrame - (run.onScreen == run.askedFrame ? 1 : 0));
            wait = QString::number((s.us - run.from) / 1000.0, 'f', 1).toStdString();
            break;
        }
        std::printf("prun %s asked %d %d first %s offset %s wait %s\n", run.name.c_str(), run.askedFrame,
                    run.askedMs, first.c_str(), offset.c_str(), wait.c_str());
        const StartSound s = analyseStart(windows, run.from, run.to, tonePoint(run.askedMs));
        std::printf("sound %s %s\n", run.name.c_str(), qPrintable(s.text()));
        const TonePhase::StartOnset onset = TonePhase::startOnset(pcm, firstUs, windows, run.from, run.to,
                                                                  tonePoint(run.askedMs));
        if (onset.found)
            std::printf("onset %s offset %.2f\n", run.name.c_str(), onset.offsetMs);
        else
            std::printf("onset %s offset - %s\n", run.name.c_str(), qPrintable(onset.why));
        if (run.name.rfind("click", 0) != 0)
            continue;
        const Landing land = landed(run, shown, run.shownTo);
        std::printf("pclick %s landed %s moved %s heard %s offset %s\n", run.name.c_str(),
                    land.frame < 0 ? "none" : std::to_string(land.frame).c_str(),
                    land.moved < 0 ? "-"
                                   : qPrintable(
                                       QString::number((shown[size_t(land.moved)].us - run.from) / 1000.0, 'f', 1)),
                    s.heard ? qPrintable(QString::number(s.gapMs, 'f', 1)) : "-",
                    s.heard ? qPrintable(QString::number(s.offsetMs, 'f', 1)) : "-");
    }
    libvlc_media_player_release(peer.player);
    libvlc_release(vlc);
    return 0;
}
