// How far the subtitle over the video lags the picture it belongs to.
//   bench_overlaysync <clip> <first-again|pause>
// The clip carries its frame number in its picture (11 bits as black and
// white blocks along the top, see overlaysync.sh) and runs 20 s at 25 fps.
// The player window opens it as the editor does and plays it at normal
// speed with cues whose starts fall on known frames:
//   first-again: played from the start to the end (the first play), then
//                played again from the end (a new run from the start);
//   pause:       played 3 s, paused 1 s, played on to the end.
// For each cue of a run: the time the first picture at or after the cue's
// start is painted on the video surface, and the time the overlay window is
// painted with the cue's text. Prints one line per cue ("lag <start> <cue>
// <ms>"), then per start "start <name> pictures <painted> cues <measured>
// of <expected>".
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QHash>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <vector>

#include "core/global.h"
#include "core/subtitleentry.h"
#include "platform/vlccommon.h"
#include "platform/vlcmediaplayer.h"
#include "player/mywidgetvideo.h"
#include "player/videouiform.h"
#include "player/videtopform.h"
#include "tests/support/framenumber.h"

namespace {

constexpr int kFps = 25;
constexpr int kBits = 11;
constexpr int kCues = 16;
constexpr int kPauseAtMs = 3000;
constexpr int kPauseForMs = 1000;

int cueFrame(int k) { return 50 + k * 28; }

// What one run painted: the pictures (frame, when) and the first paint of
// each cue's text.
struct Run
{
    QString name;
    int fromFrame = 0; // cues from this frame on belong to the run
    std::vector<std::pair<int, qint64>> pictures;
    QHash<QString, qint64> overlayShown;
};

class Watcher : public QObject
{
public:
    QElapsedTimer clock;
    videtopform *overlay = nullptr;
    Run *run = nullptr;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (run && watched == overlay && event->type() == QEvent::Paint) {
            const QString text = overlay->text();
            if (!text.isEmpty() && !run->overlayShown.contains(text))
                run->overlayShown.insert(text, clock.nsecsElapsed() / 1000);
        }
        return false;
    }
};

// Prints the run's lags; answers how many cues were measured.
int report(const Run &run, const QList<SubtitleEntry *> &cues)
{
    int measured = 0;
    int expected = 0;
    for (int k = 0; k < kCues; ++k) {
        if (cueFrame(k) < run.fromFrame)
            continue;
        ++expected;
        qint64 pictureAt = -1;
        for (const auto &shown : run.pictures) {
            if (shown.first >= cueFrame(k)) {
                // Only a picture close to the cue's frame names its moment.
                if (shown.first <= cueFrame(k) + 2)
                    pictureAt = shown.second;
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
    std::printf("start %s pictures %zu cues %d of %d\n", qPrintable(run.name), run.pictures.size(), measured,
                expected);
    return measured;
}

} // namespace

int main(int argc, char *argv[])
{
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    Global::m_scale = 1.0;
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_overlaysync <clip> <first-again|pause>\n");
        return 2;
    }
    const QString clip = QString::fromLocal8Bit(argv[1]);
    const QByteArray mode(argv[2]);
    if (mode != "first-again" && mode != "pause") {
        std::fprintf(stderr, "unknown mode %s\n", argv[2]);
        return 2;
    }
    VlcCommon::setExtraArgs({QStringLiteral("--aout=adummy")});

    QList<SubtitleEntry *> cues;
    for (int k = 0; k < kCues; ++k) {
        auto *cue = new SubtitleEntry;
        cue->setStart(cueFrame(k) * 1000 / kFps);
        cue->setEnd(cue->start + 600);
        cue->text = QStringLiteral("cue %1").arg(k);
        cues.append(cue);
    }
    Global::p_videolist = &cues;

    QWidget window;
    window.resize(1000, 640);
    auto *player = new VideouiForm(&window);
    player->setGeometry(0, 0, 1000, 640);
    window.show();
    VlcMediaPlayer *vlc = player->mediaPlayer();
    MyWidgetVideo *surface = player->videoSurface();

    Watcher watcher;
    watcher.overlay = surface->overlayWindow();
    watcher.overlay->installEventFilter(&watcher);
    QObject::connect(surface, &VlcWidgetVideo::picturePainted, &watcher, [&] {
        if (!watcher.run)
            return;
        const QImage picture = vlc->frames()->current();
        const int frame = frameNumber(picture, kBits, picture.height() / 8);
        auto &pictures = watcher.run->pictures;
        if (frame >= 0 && (pictures.empty() || pictures.back().first != frame))
            pictures.emplace_back(frame, watcher.clock.nsecsElapsed() / 1000);
    });

    std::vector<Run> runs;
    runs.reserve(2);
    auto startRun = [&](const QString &name, int fromFrame) {
        runs.push_back(Run{name, fromFrame, {}, {}});
        watcher.run = &runs.back();
    };
    int ends = 0;
    QObject::connect(vlc, &VlcMediaPlayer::end, &app, [&] {
        ++ends;
        watcher.run = nullptr;
        if (mode == "first-again" && ends == 1) {
            // The last picture settles, then play again from the end.
            QTimer::singleShot(1000, &app, [&] {
                startRun(QStringLiteral("again"), 0);
                player->slot_play();
            });
            return;
        }
        app.quit();
    });

    player->slot_openFile2(clip);
    watcher.clock.start();
    if (mode == "first-again") {
        startRun(QStringLiteral("first"), 0);
        player->slot_play();
    } else {
        player->slot_play();
        QTimer::singleShot(kPauseAtMs, &app, [&] {
            player->slot_play();
            QTimer::singleShot(kPauseForMs, &app, [&] {
                // Cues from two frames after the paused one belong to the
                // run after the pause.
                startRun(QStringLiteral("pause"), vlc->time() * kFps / 1000 + 2);
                player->slot_play();
            });
        });
    }
    QTimer::singleShot(90000, &app, &QApplication::quit);
    app.exec();
    const int expectedEnds = mode == "first-again" ? 2 : 1;
    if (ends < expectedEnds) {
        std::fprintf(stderr, "the clip did not play to its end\n");
        return 1;
    }
    for (const Run &run : runs)
        report(run, cues);
    qDeleteAll(cues);
    Global::p_videolist = nullptr;
    return 0;
}
