// Bare libVLC doing the starts bench_overlaysync makes the player do, heard
// through a null sink of its own and watched through its video callbacks, as
// a plain program would: libvlc_media_player_play, set_pause, set_time, and
// stop then play at the end.
//   peer_vlcsound <clip> <rate>
// Prints per start "prun <name> asked <frame> <ms> first <frame|none> offset
// <frames|-> wait <ms|->" (the first picture of the new place presented
// against the frame asked for, the one after it when that frame was on
// screen) and "sound <name> ..." (StartSound::text()); "fault ..." when a
// step did not happen. The clip carries its frame number as bench_overlaysync
// reads it (11 bits and a white block along the top).
#include <vlc/vlc.h>

#include "peerpictures.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <cmath>
#include <functional>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/soundcapture.h"

namespace {

struct Shown
{
    int frame;
    qint64 at; // µs, monotonic
};

struct Peer
{
    libvlc_media_player_t *player = nullptr;
    peer::Pictures pictures;
    std::mutex mutex;
    std::vector<Shown> shown;
    int ends = 0;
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
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: peer_vlcsound <clip> <rate>\n");
        return 2;
    }
    const QList<QByteArray> fraction = QByteArray(argv[2]).split('/');
    const double fps = fraction.value(0).toDouble() / (fraction.size() > 1 ? fraction.value(1).toDouble() : 1.0);
    if (!(fps > 0)) {
        std::fprintf(stderr, "bad rate %s\n", argv[2]);
        return 2;
    }
    auto frameAt = [&](double ms) { return int(std::floor((ms + 0.5) * fps / 1000.0)); };

    SoundServer server;
    if (!server.isRunning()) {
        std::printf("nosound %s\n", qPrintable(server.error()));
        return 0;
    }
    SoundCapture capture;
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
    peer.pictures.shown = [&peer](int number) {
        std::lock_guard<std::mutex> guard(peer.mutex);
        if (peer.shown.empty() || peer.shown.back().frame != number)
            peer.shown.push_back({number, SoundCapture::nowUs()});
    };
    peer.pictures.attach(peer.player);
    libvlc_event_attach(libvlc_media_player_event_manager(peer.player), libvlc_MediaPlayerEndReached, onEnd, &peer);

    auto ends = [&] {
        std::lock_guard<std::mutex> guard(peer.mutex);
        return peer.ends;
    };
    auto waitFor = [&](const std::function<bool()> &done, int timeoutMs) {
        for (int waited = 0; waited < timeoutMs; waited += 5) {
            if (done())
                return true;
            QThread::msleep(5);
        }
        return done();
    };
    auto time = [&] { return int(libvlc_media_player_get_time(peer.player)); };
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
    auto endRun = [&] { runs.back().to = SoundCapture::nowUs(); };
    // Played until the clock passes ms, counted once it is near the place asked.
    auto playUntil = [&](int ms, const char *what) {
        const int endsBefore = ends();
        const int asked = runs.back().askedMs;
        bool landed = false;
        if (!waitFor([&] {
                const int t = time();
                landed = landed || std::abs(t - asked) < 1000;
                return (landed && t >= ms) || ends() > endsBefore;
            },
                     ms - asked + 15000))
            std::printf("fault %s\n", what);
        endRun();
    };
    auto pause = [&] {
        libvlc_media_player_set_pause(peer.player, 1);
        waitFor([&] { return libvlc_media_player_get_state(peer.player) == libvlc_Paused; }, 3000);
        QThread::msleep(300);
    };

    startRun("first", 0, [&] { libvlc_media_player_play(peer.player); });
    playUntil(3500, "first: did not reach 3.5 s");
    pause();
    QThread::msleep(700);
    const int pausedAt = time();
    startRun("pause", pausedAt, [&] { libvlc_media_player_set_pause(peer.player, 0); });
    playUntil(pausedAt + 3500, "pause: did not play 3.5 s");
    pause();
    libvlc_media_player_set_time(peer.player, 9500);
    QThread::msleep(600);
    startRun("paused-seek", 9500, [&] { libvlc_media_player_set_pause(peer.player, 0); });
    playUntil(11500, "paused-seek: did not reach 11.5 s");
    startRun("seek-back", 6020, [&] { libvlc_media_player_set_time(peer.player, 6020); });
    playUntil(8500, "seek-back: did not reach 8.5 s");
    startRun("seek-playing", 15000, [&] { libvlc_media_player_set_time(peer.player, 15000); });
    if (!waitFor([&] { return ends() > 0; }, 20000))
        std::printf("fault seek-playing: did not reach the end\n");
    endRun();
    QThread::msleep(1000);
    startRun("again", 0, [&] {
        libvlc_media_player_stop(peer.player);
        libvlc_media_player_play(peer.player);
    });
    playUntil(3500, "again: did not reach 3.5 s");
    QThread::msleep(300);
    libvlc_media_player_stop(peer.player);

    const std::vector<SoundWindow> windows = capture.windows();
    const int window = int(std::ceil(5 * fps));
    for (const Run &run : runs) {
        std::string first = "none";
        std::string offset = "-";
        std::string wait = "-";
        std::lock_guard<std::mutex> guard(peer.mutex);
        for (size_t i = run.shownFrom; i < peer.shown.size() && peer.shown[i].at <= run.to; ++i) {
            const Shown &s = peer.shown[i];
            if (s.frame < run.askedFrame || s.frame > run.askedFrame + window || s.frame == run.onScreen)
                continue;
            first = std::to_string(s.frame);
            offset = std::to_string(s.frame - run.askedFrame - (run.onScreen == run.askedFrame ? 1 : 0));
            wait = QString::number((s.at - run.from) / 1000.0, 'f', 1).toStdString();
            break;
        }
        std::printf("prun %s asked %d %d first %s offset %s wait %s\n", run.name.c_str(), run.askedFrame,
                    run.askedMs, first.c_str(), offset.c_str(), wait.c_str());
        std::printf("sound %s %s\n", run.name.c_str(),
                    qPrintable(analyseStart(windows, run.from, run.to, run.askedMs).text()));
    }
    libvlc_media_player_release(peer.player);
    libvlc_release(vlc);
    return 0;
}
