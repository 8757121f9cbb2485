#include <QSignalSpy>

#include <algorithm>
#include <cmath>

#include "platform/vlcmediaplayer.h"
#include "player/videouiform.h"
#include "tests/support/mediafixture.h"
#include "tests/support/numberedclip.h"
#include "tests/support/soundcapture.h"
#include "tests/support/testsupport.h"
#include "tests/support/toneclip.h"

namespace {

constexpr int kSeconds = 12;

// A start and the playing that followed it, until the next step: its times
// on the capture's clock (µs, monotonic) and the place asked for.
struct HeardStart
{
    QString name;
    int point = 0; // ms
    bool fromTheTop = false;
    qint64 fromUs = 0;
    qint64 toUs = 0;
};

// Sound against picture at a quarter's edge: sound and picture both belong
// to one place, and lip sync is noticed from about 45 ms of sound ahead and
// 125 ms behind (ITU-R BT.1359); 120 ms leaves room for a picture's own
// frame, the paint's wait for the GUI thread and the capture's 10 ms, and
// the fault it is there for is 200 ms and more (the first quarter seconds
// heard over a picture standing still, or ahead of the pictures by the
// file's lead).
constexpr double kInStepMs = 120;
// At least this much of the first quarter second heard (of 250).
constexpr int kFirstQuarterMs = 150;
// The capture's windows lie 5 ms apart.
constexpr int kHopMs = 5;
// Sound from just before the point: a clip's sound lies a little off its
// pictures by their time stamps (this VOB's 30-50 ms behind them, as
// libVLC plays it), so the sound heard with the point's picture may begin
// that much before the point; about a frame, and well inside what is heard
// as in step (the fault is 0.2 s and more).
constexpr int kBeforeGrainMs = 50;

} // namespace

// The player's real sound, as a sound server plays it, against the pictures
// painted, whichever way playing starts, in every container.
class TestPlaybackHeardX11 : public QObject
{
    Q_OBJECT

private:
    MediaFixture m_media;

private slots:
    void heardInStepWithThePictures_data()
    {
        QTest::addColumn<QString>("kind"); // as ToneClip::mux() names it
        QTest::addColumn<QString>("rate");
        const QString pal = QStringLiteral("25");
        QTest::newRow("MP4") << "mp4" << pal;
        QTest::newRow("Matroska, 23.976 fps") << "mkv" << QStringLiteral("24000/1001");
        QTest::newRow("MPEG-TS") << "ts" << pal;
        QTest::newRow("MPEG-TS, 1.2 s lead") << "ts-1.2" << pal;
        QTest::newRow("M2TS, 0.5 s lead") << "m2ts" << pal;
        QTest::newRow("MPEG-PS") << "vob" << pal;
    }

    // The real sound, as a sound server plays it, against the pictures
    // painted: at each start every quarter second's edge heard falls on the
    // picture of its time, nothing from before the point is heard, nothing
    // twice, and a start from the top of the file is heard from its first
    // quarter second.
    void heardInStepWithThePictures()
    {
        QFETCH(QString, kind);
        QFETCH(QString, rate);
        const NumberedClip clip = ToneClip::make(m_media, kind, rate, kSeconds);
        QVERIFY2(clip.isValid(), qPrintable(m_media.lastError()));

        // Before the player: its sound output connects to the server
        // PULSE_SERVER names. Both outlive the player.
        SoundServer server;
        QVERIFY2(server.isRunning(), qPrintable(server.error()));
        SoundCapture capture;
        QVERIFY2(capture.start(), qPrintable(capture.error()));

        PlayerWindow w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        VideouiForm *player = w.player;
        VlcMediaPlayer *vlc = player->mediaPlayer();
        PaintedWatch watch(player);
        // The watch's clock against the capture's (both monotonic), in µs.
        const qint64 offset = SoundCapture::nowUs() - watch.clock.nsecsElapsed() / 1000;
        const auto paintedUs = [&](const PaintedSample &p) { return p.at * 1000 + offset; };
        player->slot_openFile2(clip.path);
        QTRY_COMPARE_WITH_TIMEOUT(watch.lastFrame(), 0, 5000);

        std::vector<HeardStart> starts;
        const auto startRun = [&](const char *name, int point, bool fromTheTop) {
            starts.push_back({QString::fromLatin1(name), point, fromTheTop, SoundCapture::nowUs(), 0});
        };
        const auto endRun = [&] { starts.back().toUs = SoundCapture::nowUs(); };

        // From the start, after opening.
        startRun("from the start", 0, true);
        player->slot_play();
        QVERIFY(QTest::qWaitFor([&] { return watch.lastFrame() >= clip.frameAt(2000); }, 6000));

        // Paused, the ruler clicked (back, inside a frame), Play.
        QSignalSpy paused(vlc, &VlcMediaPlayer::paused);
        endRun();
        player->slot_play();
        QVERIFY(paused.wait(3000));
        const int point = 1750;
        QSignalSpy shown(vlc, &VlcMediaPlayer::exactFrameShown);
        player->slot_pause(point);
        QVERIFY(shown.wait(5000));
        QTest::qWait(200);
        startRun("Play after a click while paused", point, false);
        player->slot_play();
        QVERIFY(QTest::qWaitFor([&] { return watch.lastFrame() >= clip.frameAt(point + 1250); }, 6000));

        // The ruler while playing, forward, then on to the end.
        const int ahead = 8250;
        QSignalSpy end(vlc, &VlcMediaPlayer::end);
        endRun();
        startRun("a seek while playing", ahead, false);
        player->slot_curtimeMoved(ahead);
        QVERIFY(end.wait(10000));
        endRun();

        // Play again at the end: from the start.
        QTest::qWait(300);
        startRun("Play again at the end", 0, true);
        player->slot_play();
        QVERIFY(QTest::qWaitFor([&] { return watch.lastFrame() >= 0 && watch.lastFrame() < clip.frameAt(4000)
                                             && watch.lastFrame() >= clip.frameAt(2000); }, 8000));
        endRun();
        player->slot_stop();

        const std::vector<SoundWindow> windows = capture.windows();
        // The picture on screen at `us`: the last painted before it.
        const auto onScreen = [&](qint64 us) {
            const PaintedSample *last = nullptr;
            for (const PaintedSample &p : watch.samples) {
                if (paintedUs(p) > us)
                    break;
                last = &p;
            }
            return last;
        };
        const auto painted = [&](const HeardStart &s) {
            QStringList out;
            if (const PaintedSample *before = onScreen(s.fromUs))
                out << QStringLiteral("%1 on screen").arg(before->frame);
            for (const PaintedSample &p : watch.samples) {
                if (paintedUs(p) > s.fromUs && paintedUs(p) <= s.toUs && out.size() < 16)
                    out << QStringLiteral("%1@%2").arg(p.frame).arg((paintedUs(p) - s.fromUs) / 1000);
            }
            return out.join(QLatin1Char(' '));
        };
        QStringList faults;
        for (const HeardStart &s : starts) {
            QStringList wrong;
            // In step: the picture on screen at each edge heard, as far as
            // it has run since it was painted (a picture standing still
            // shows its own frame, no later); and the pictures' own course,
            // the median of their lateness, at that moment. Only where both
            // are off the sound: a busy machine paints a picture late now
            // and then, which moves the picture on screen but not the course.
            std::vector<qint64> lateness;
            for (const PaintedSample &p : watch.samples) {
                if (paintedUs(p) > s.fromUs && paintedUs(p) <= s.toUs && p.frame >= clip.frameAt(s.point))
                    lateness.push_back(paintedUs(p) - qint64(p.frame * clip.frameMs * 1000));
            }
            if (lateness.size() < 10) {
                faults << QStringLiteral("%1: only %2 pictures painted -- %3").arg(s.name).arg(lateness.size()).arg(painted(s));
                continue;
            }
            std::nth_element(lateness.begin(), lateness.begin() + lateness.size() / 2, lateness.end());
            const qint64 course = lateness[lateness.size() / 2];
            int edges = 0;
            QStringList offStep;
            for (const QuarterEdge &e : quarterEdges(windows, s.fromUs, s.toUs)) {
                if (e.quarter - 1 < s.point / ToneCode::kQuarterMs)
                    continue; // the old place's, or from before the point
                const PaintedSample *picture = onScreen(e.at);
                if (!picture)
                    continue;
                ++edges;
                const double since = (e.at - paintedUs(*picture)) / 1000.0;
                const double pictureMs = picture->frame * clip.frameMs + std::min(since, clip.frameMs);
                const double soundMs = e.quarter * ToneCode::kQuarterMs;
                const double lead = soundMs - pictureMs;
                const double courseLead = soundMs - (e.at - course) / 1000.0;
                if (std::fabs(lead) > kInStepMs && std::fabs(courseLead) > kInStepMs && offStep.size() < 3)
                    offStep << QStringLiteral("%1 ms %2 (the pictures' course: %3 ms): quarter %4 heard at %5 ms "
                                              "over frame %6 painted at %7 ms")
                                   .arg(std::fabs(lead), 0, 'f', 0)
                                   .arg(lead > 0 ? QStringLiteral("ahead") : QStringLiteral("behind"))
                                   .arg(courseLead, 0, 'f', 0)
                                   .arg(e.quarter)
                                   .arg((e.at - s.fromUs) / 1000).arg(picture->frame)
                                   .arg((paintedUs(*picture) - s.fromUs) / 1000);
            }
            if (!offStep.isEmpty())
                wrong << QStringLiteral("the sound more than %1 ms off the picture: %2")
                             .arg(kInStepMs).arg(offStep.join(QStringLiteral("; ")));
            if (edges < 3)
                wrong << QStringLiteral("only %1 quarter edges heard").arg(edges);
            // Nothing from before the point (beyond the muxers' offset),
            // nothing twice (one window either way is the measure's grain).
            const StartSound heard = analyseStart(windows, s.fromUs, s.toUs, s.point);
            if (heard.beforeMs > kBeforeGrainMs)
                wrong << QStringLiteral("%1 ms from before the point heard").arg(heard.beforeMs);
            if (heard.twiceMs > 2 * kHopMs)
                wrong << QStringLiteral("%1 ms heard twice").arg(heard.twiceMs);
            if (s.fromTheTop) {
                const auto first = std::count_if(windows.begin(), windows.end(), [&](const SoundWindow &w) {
                    return w.at >= s.fromUs && w.at <= s.toUs && w.quarter == 0;
                });
                if (first * kHopMs < kFirstQuarterMs)
                    wrong << QStringLiteral("%1 ms of the first quarter second heard, of 250").arg(first * kHopMs);
            }
            if (!wrong.isEmpty())
                faults << QStringLiteral("%1: %2 -- heard (ms after the start): %3 -- painted: %4")
                              .arg(s.name, wrong.join(QStringLiteral("; ")),
                                   heardText(windows, s.fromUs, s.toUs), painted(s));
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n"))));
    }
};

CAPLUME_TEST_MAIN(TestPlaybackHeardX11)
#include "tst_playbackheard_x11.moc"
