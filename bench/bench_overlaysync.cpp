// How far the subtitle over the video lags the picture it belongs to.
//   bench_overlaysync <clip> <ours|before>
// The clip carries its frame number in its picture (11 bits as black and
// white blocks along the top, see overlaysync.sh). The player window plays it
// at normal speed with 50 cues whose starts fall on known frames. For each
// cue: the time the first picture at or after the cue's start is painted on
// the video surface, and the time the overlay window is painted with the
// cue's text. "before" plays the same with the time as libVLC reports it, as
// the program did before it interpolated between libVLC's reports.
// Prints one line per cue ("lag <cue> <ms>") and a last line
// "cues <seen> median <ms> max <ms>" over the absolute lags.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QHash>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/framenumber.h"
#include "core/global.h"
#include "core/subtitleentry.h"
#include "platform/vlccommon.h"
#include "platform/vlcmediaplayer.h"
#include "player/mywidgetvideo.h"
#include "player/videouiform.h"
#include "player/videtopform.h"

namespace {

constexpr int kFps = 25;
constexpr int kBits = 11;
constexpr int kCues = 50;

int cueFrame(int k) { return 50 + k * 28; }

class Watcher : public QObject
{
public:
    QElapsedTimer clock;
    QHash<QString, qint64> overlayShown; // text -> first paint
    std::vector<std::pair<int, qint64>> pictures; // frame, paint time
    videtopform *overlay = nullptr;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == overlay && event->type() == QEvent::Paint) {
            const QString text = overlay->text();
            if (!text.isEmpty() && !overlayShown.contains(text))
                overlayShown.insert(text, clock.nsecsElapsed() / 1000);
        }
        return false;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    Global::m_scale = 1.0;
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_overlaysync <clip> <ours|before>\n");
        return 2;
    }
    const QString clip = QString::fromLocal8Bit(argv[1]);
    const bool ours = QByteArray(argv[2]) == "ours";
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
    vlc->setTimeInterpolation(ours);
    MyWidgetVideo *surface = player->videoSurface();

    Watcher watcher;
    watcher.overlay = surface->overlayWindow();
    watcher.overlay->installEventFilter(&watcher);
    // How far the time handed on is behind the picture painted with it.
    int handedOn = -1;
    std::vector<int> behind;
    QObject::connect(vlc, &VlcMediaPlayer::timeChanged, &watcher, [&](int ms) { handedOn = ms; });
    QObject::connect(surface, &VlcWidgetVideo::picturePainted, &watcher, [&] {
        const QImage picture = vlc->frames()->current();
        const int frame = frameNumber(picture, kBits, picture.height() / 8);
        if (frame >= 0 && (watcher.pictures.empty() || watcher.pictures.back().first != frame)) {
            watcher.pictures.emplace_back(frame, watcher.clock.nsecsElapsed() / 1000);
            if (handedOn >= 0)
                behind.push_back(frame * 1000 / kFps - handedOn);
        }
    });

    player->slot_openFile2(clip);
    watcher.clock.start();
    player->slot_play();
    bool ended = false;
    QObject::connect(vlc, &VlcMediaPlayer::end, &app, [&] { ended = true; app.quit(); });
    QTimer::singleShot(90000, &app, &QApplication::quit);
    app.exec();
    if (!ended) {
        std::fprintf(stderr, "the clip did not play to its end\n");
        return 1;
    }

    std::vector<double> lags;
    for (int k = 0; k < kCues; ++k) {
        const QString text = cues.at(k)->text;
        qint64 pictureAt = -1;
        for (const auto &shown : watcher.pictures) {
            if (shown.first >= cueFrame(k)) {
                // Only a picture close to the cue's frame names its moment.
                if (shown.first <= cueFrame(k) + 2)
                    pictureAt = shown.second;
                break;
            }
        }
        if (pictureAt < 0 || !watcher.overlayShown.contains(text))
            continue;
        const double lag = (watcher.overlayShown.value(text) - pictureAt) / 1000.0;
        std::printf("lag %d %.1f\n", k, lag);
        lags.push_back(std::fabs(lag));
    }
    std::sort(behind.begin(), behind.end());
    if (!behind.empty())
        std::printf("time behind picture: min %d p10 %d median %d p90 %d max %d ms\n",
                    behind.front(), behind[behind.size() / 10], behind[behind.size() / 2],
                    behind[behind.size() * 9 / 10], behind.back());
    std::sort(lags.begin(), lags.end());
    const double median = lags.empty() ? 0 : lags[lags.size() / 2];
    const double worst = lags.empty() ? 0 : lags.back();
    std::printf("pictures %zu cues %zu median %.1f max %.1f\n", watcher.pictures.size(), lags.size(),
                median, worst);
    qDeleteAll(cues);
    Global::p_videolist = nullptr;
    return 0;
}
