#include <QSignalSpy>
#include <QTimer>

#include "platform/vlccommon.h"
#include "platform/vlcmediaplayer.h"
#include "player/playerbottomform.h"
#include "player/videouiform.h"
#include "tests/support/framecues.h"
#include "tests/support/mediafixture.h"
#include "tests/support/numberedclip.h"
#include "tests/support/testsupport.h"

namespace {

constexpr int kSeconds = 12;
// From Play, or from a seek while playing, to the first moving picture.
constexpr int kLongestWaitMs = 1000;

// Empty when the pictures painted from `from` on show no picture before
// `target` (give or take `frames`) and the play head never goes back; `exact`: they also start on
// it (give or take one frame) and move within the longest wait after
// `askedAt` (libVLC lands there in MP4; in the stream containers it lands
// where it can, and what comes before the target is kept off the screen).
// Otherwise what was seen.
QString startsOn(const PaintedWatch &watch, size_t from, int target, qint64 askedAt, bool exact, int oldFrame = -1,
                 int frames = 1)
{
    // While playing on, libVLC may still show a picture or two of the old
    // place before the new one's.
    size_t first = from;
    while (oldFrame >= 0 && first < watch.samples.size()
           && qAbs(watch.samples[first].frame - oldFrame) <= 3 && qAbs(oldFrame - target) > 3)
        ++first;
    if (first >= watch.samples.size())
        return QStringLiteral("no picture of the new place painted");
    QStringList wrong;
    const PaintedSample &s = watch.samples[first];
    if (exact && (s.frame < target - frames || s.frame > target + frames))
        wrong << QStringLiteral("frame %1 first, asked %2").arg(s.frame).arg(target);
    for (size_t i = first; i < watch.samples.size(); ++i) {
        if (watch.samples[i].frame < target - frames) {
            wrong << QStringLiteral("frame %1 painted after frame %2 was asked").arg(watch.samples[i].frame).arg(target);
            break;
        }
    }
    // The first picture past the one asked.
    for (size_t i = first; i < watch.samples.size(); ++i) {
        if (watch.samples[i].frame > qMax(target, s.frame)) {
            const qint64 wait = watch.samples[i].at - askedAt;
            if (exact && wait > kLongestWaitMs)
                wrong << QStringLiteral("the picture moved only %1 ms after playing started").arg(wait);
            break;
        }
    }
    const QString back = watch.stepBack(askedAt);
    if (!back.isEmpty())
        wrong << back;
    if (wrong.isEmpty())
        return QString();
    QStringList seen;
    for (size_t i = from; i < watch.samples.size() && i < from + 8; ++i)
        seen << QStringLiteral("%1 at %2 ms").arg(watch.samples[i].frame).arg(watch.samples[i].at - askedAt);
    return wrong.join(QStringLiteral("; ")) + QStringLiteral(" (pictures: %1)").arg(seen.join(QStringLiteral(", ")));
}

} // namespace

// Playing starts on the frame asked, whichever way it starts (a click on a
// cue or the ruler while paused, then Play; the ruler while playing), in
// every container, and the play head never goes back; over a still picture
// the play head moves with the sound, whatever the picture does.
class TestPlaybackStartsX11 : public QObject
{
    Q_OBJECT

private:
    MediaFixture m_media;

private slots:
    void initTestCase()
    {
        VlcCommon::setExtraArgs({QStringLiteral("--aout=adummy")});
    }

    void startsOnTheFrameAsked_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("mux");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<bool>("exact");
        const QString pal = QStringLiteral("25");
        const QStringList video{QStringLiteral("-c:v"), QStringLiteral("copy"), QStringLiteral("-c:a"),
                                QStringLiteral("ac3")};
        const QStringList vob{QStringLiteral("-c:v"), QStringLiteral("mpeg2video"), QStringLiteral("-q:v"),
                              QStringLiteral("2"), QStringLiteral("-g"), QStringLiteral("12"),
                              QStringLiteral("-bf"), QStringLiteral("2"), QStringLiteral("-c:a"),
                              QStringLiteral("mp2"), QStringLiteral("-f"), QStringLiteral("vob")};
        QTest::newRow("MP4") << "starts.mp4" << QStringList() << pal << true;
        QTest::newRow("Matroska") << "starts.mkv" << QStringList{QStringLiteral("-c"), QStringLiteral("copy")} << pal
                                  << true;
        QTest::newRow("MP4, 23.976 fps") << "film.mp4" << QStringList() << QStringLiteral("24000/1001") << true;
        QTest::newRow("Matroska, 29.97 fps")
            << "ntsc.mkv" << QStringList{QStringLiteral("-c"), QStringLiteral("copy")} << QStringLiteral("30000/1001")
            << true;
        QTest::newRow("MPEG-TS") << "starts.ts" << video << pal << false;
        QTest::newRow("MPEG-TS, 1.2 s lead")
            << "late.ts" << (video + QStringList{QStringLiteral("-muxdelay"), QStringLiteral("1.2")}) << pal << false;
        QTest::newRow("M2TS, 0.7 s lead")
            << "camera.m2ts"
            << (video + QStringList{QStringLiteral("-f"), QStringLiteral("mpegts"),
                                    QStringLiteral("-mpegts_m2ts_mode"), QStringLiteral("1")})
            << pal << false;
        QTest::newRow("MPEG-PS") << "dvd.vob" << vob << pal << false;
        QTest::newRow("MPEG-PS, 29.97 fps") << "ntsc.vob" << vob << QStringLiteral("30000/1001") << false;
    }

    void startsOnTheFrameAsked()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, mux);
        QFETCH(QString, rate);
        QFETCH(bool, exact);
        const NumberedClip clip = NumberedClip::in(m_media, name, mux, rate, kSeconds);
        QVERIFY2(clip.isValid(), qPrintable(m_media.lastError()));
        const FrameCues cues(int(kSeconds * 1000 / clip.frameMs), clip.frameMs);

        PlayerWindow w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        VideouiForm *player = w.player;
        VlcMediaPlayer *vlc = player->mediaPlayer();
        PaintedWatch watch(player);
        player->slot_openFile2(clip.path);
        QTRY_COMPARE_WITH_TIMEOUT(watch.lastFrame(), 0, 5000);
        player->slot_play();
        QVERIFY(QTest::qWaitFor([&] { return watch.lastFrame() >= clip.frameAt(1500); }, 5000));

        // A click on a cue while playing: paused there, between two key
        // frames; then Play.
        // Inside a frame: libVLC's own seek drops the frame the time falls
        // in, which began before it.
        const int target = clip.startOf(clip.frameAt(4600)) + int(clip.frameMs / 2);
        QSignalSpy shown(vlc, &VlcMediaPlayer::exactFrameShown);
        player->slot_pause(target);
        QVERIFY(shown.wait(5000));
        QTRY_COMPARE_WITH_TIMEOUT(watch.lastFrame(), clip.frameAt(target), 2000);
        QCOMPARE(player->bottomBar()->currentTime(), target);
        size_t run = watch.samples.size();
        qint64 asked = watch.clock.elapsed();
        player->slot_play();
        QVERIFY2(watch.paintedMore(run, 20), "playing after a paused seek shows no pictures");
        QCOMPARE(startsOn(watch, run, clip.frameAt(target), asked, exact), QString());
        // The paused picture is the point's frame: the first moving one is
        // the frame after it.
        if (exact)
            QCOMPARE(watch.samples[run].frame, clip.frameAt(target) + 1);
        // Where libVLC's time is found from its pictures, the first few may
        // come before the time has found them.
        QCOMPARE(outOfStep(clip, watch.samples, run, "after a paused seek", exact ? 0 : kSettlingPictures), QString());

        // The ruler while playing.
        const int onTheRuler = clip.startOf(clip.frameAt(9400));
        QVERIFY(QTest::qWaitFor([&] { return watch.lastFrame() >= clip.frameAt(6000); }, 5000));
        run = watch.samples.size();
        asked = watch.clock.elapsed();
        const int old = watch.lastFrame();
        player->slot_curtimeMoved(onTheRuler);
        QVERIFY2(watch.paintedMore(run, 20), "playing after a seek shows no pictures");
        // Where libVLC lands on the time, our exact frame shows the point
        // and libVLC's pictures are found against it: none from before the
        // point. In the stream containers libVLC's own seek may let a
        // picture or two from just before through on a busy machine.
        QCOMPARE(startsOn(watch, run, clip.frameAt(onTheRuler), asked, exact, old, exact ? 0 : 5), QString());
        player->slot_stop();
    }

    void startMadeReadyWhileLooking_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("mux");
        QTest::addColumn<QString>("rate");
        const QStringList video{QStringLiteral("-c:v"), QStringLiteral("copy"), QStringLiteral("-c:a"),
                                QStringLiteral("ac3")};
        QTest::newRow("MP4") << "starts.mp4" << QStringList() << QStringLiteral("25");
        QTest::newRow("Matroska, 29.97 fps")
            << "ntsc.mkv" << QStringList{QStringLiteral("-c"), QStringLiteral("copy")} << QStringLiteral("30000/1001");
        QTest::newRow("MPEG-TS") << "starts.ts" << video << QStringLiteral("25");
        QTest::newRow("M2TS, 0.7 s lead")
            << "camera.m2ts"
            << (video + QStringList{QStringLiteral("-f"), QStringLiteral("mpegts"),
                                    QStringLiteral("-mpegts_m2ts_mode"), QStringLiteral("1")})
            << QStringLiteral("25");
    }

    // A click on a cue while paused, a look at the picture, then Play, as a
    // subtitle maker does all day: while the user looks, nothing moves, and
    // Play moves the picture on from the point at once, to the next frame.
    void startMadeReadyWhileLooking()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, mux);
        QFETCH(QString, rate);
        const NumberedClip clip = NumberedClip::in(m_media, name, mux, rate, kSeconds);
        QVERIFY2(clip.isValid(), qPrintable(m_media.lastError()));
        const FrameCues cues(int(kSeconds * 1000 / clip.frameMs), clip.frameMs);

        PlayerWindow w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        VideouiForm *player = w.player;
        VlcMediaPlayer *vlc = player->mediaPlayer();
        PaintedWatch watch(player);
        player->slot_openFile2(clip.path);
        QTRY_COMPARE_WITH_TIMEOUT(watch.lastFrame(), 0, 5000);
        player->slot_play();
        QVERIFY(QTest::qWaitFor([&] { return watch.lastFrame() >= clip.frameAt(1500); }, 5000));

        // A third of a second after a key frame (one a second), inside a
        // frame.
        const int target = clip.startOf(clip.frameAt(6330)) + int(clip.frameMs / 2);
        QSignalSpy shown(vlc, &VlcMediaPlayer::exactFrameShown);
        player->slot_pause(target);
        QVERIFY(shown.wait(5000));
        QTRY_COMPARE_WITH_TIMEOUT(watch.lastFrame(), clip.frameAt(target), 2000);
        // The user looks: the picture, the play head and the state stand.
        size_t run = watch.samples.size();
        QElapsedTimer looking;
        looking.start();
        while (looking.elapsed() < 1500) {
            QTest::qWait(20);
            QCOMPARE(player->bottomBar()->currentTime(), target);
            QCOMPARE(vlc->time(), target);
            QCOMPARE(vlc->state(), Vlc::Paused);
        }
        QCOMPARE(watch.samples.size(), run);

        const qint64 asked = watch.clock.elapsed();
        player->slot_play();
        QVERIFY2(watch.paintedMore(run, 30), "playing after a look shows no pictures");
        // The next frame first, soon: libVLC stood ready before the point
        // (a quiet machine: 0.1 s; a busy one takes longer).
        const PaintedSample &first = watch.samples[run];
        QVERIFY2(first.frame == clip.frameAt(target) + 1 && first.at - asked <= 600,
                 qPrintable(QStringLiteral("frame %1 first, %2 ms after Play (the point's frame is %3)")
                                .arg(first.frame).arg(first.at - asked).arg(clip.frameAt(target))));
        QCOMPARE(startsOn(watch, run, clip.frameAt(target), asked, true), QString());
        QCOMPARE(outOfStep(clip, watch.samples, run, "after a look", kSettlingPictures), QString());
        player->slot_stop();
    }

    void playRightAfterOpening_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("mux");
        QTest::addColumn<int>("after");
        // Negative: Play pressed while the video loads, that long before it
        // is loaded.
        for (int after : {-150, -50, 0, 100}) {
            QTest::newRow(qPrintable(QStringLiteral("MP4, %1 ms").arg(after))) << "open.mp4" << QStringList() << after;
            QTest::newRow(qPrintable(QStringLiteral("Matroska, %1 ms").arg(after)))
                << "open.mkv" << QStringList{QStringLiteral("-c"), QStringLiteral("copy")} << after;
        }
    }

    // Play pressed as soon as a video is opened, or while it loads, plays
    // it from its start: the play head and the picture only go forward.
    void playRightAfterOpening()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, mux);
        QFETCH(int, after);
        const NumberedClip clip = NumberedClip::in(m_media, name, mux, QStringLiteral("25"), kSeconds);
        QVERIFY2(clip.isValid(), qPrintable(m_media.lastError()));
        PlayerWindow w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        VideouiForm *player = w.player;
        PlayerBottomForm *bar = player->bottomBar();
        PaintedWatch watch(player);
        // The play head as the bar shows it, from the opening on.
        std::vector<int> heads;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (heads.empty() || heads.back() != bar->currentTime())
                heads.push_back(bar->currentTime());
        });
        poll.start(2);
        if (after < 0)
            QTimer::singleShot(200 + after, player, [player] { player->slot_play(); });
        player->slot_openFile2(clip.path);
        if (after >= 0) {
            QTest::qWait(after);
            player->slot_play();
        }
        QVERIFY2(QTest::qWaitFor([&] { return watch.lastFrame() >= clip.frameAt(1500); }, 5000),
                 qPrintable(QStringLiteral("not playing: frame %1, the play head at %2 ms")
                                .arg(watch.lastFrame()).arg(bar->currentTime())));
        poll.stop();
        QStringList seen;
        for (size_t i = 0; i < watch.samples.size() && i < 10; ++i)
            seen << QStringLiteral("%1@%2").arg(watch.samples[i].frame).arg(watch.samples[i].playhead);
        for (size_t i = 1; i < watch.samples.size(); ++i)
            QVERIFY2(watch.samples[i].frame > watch.samples[i - 1].frame,
                     qPrintable(QStringLiteral("the picture went back: %1").arg(seen.join(QLatin1Char(' ')))));
        for (size_t i = 1; i < heads.size(); ++i)
            QVERIFY2(heads[i] > heads[i - 1], qPrintable(QStringLiteral("the play head went back from %1 to %2 ms")
                                                              .arg(heads[i - 1]).arg(heads[i])));
        QCOMPARE(player->mediaPlayer()->state(), Vlc::Playing);
        player->slot_stop();
    }

    void stillPictureMovesWithTheSound_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("codec");
        const QStringList h264{QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-g"),
                               QStringLiteral("250"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};
        QTest::newRow("MP4") << "still.mp4" << (h264 + QStringList{QStringLiteral("-c:a"), QStringLiteral("aac")});
        QTest::newRow("MP4, lossless: every picture the same")
            << "lossless.mp4"
            << (h264 + QStringList{QStringLiteral("-qp"), QStringLiteral("0"), QStringLiteral("-c:a"),
                                   QStringLiteral("aac")});
        QTest::newRow("MPEG-TS") << "still.ts" << (h264 + QStringList{QStringLiteral("-c:a"), QStringLiteral("ac3")});
        QTest::newRow("MPEG-PS")
            << "still.vob"
            << QStringList{QStringLiteral("-c:v"), QStringLiteral("mpeg2video"), QStringLiteral("-q:v"),
                           QStringLiteral("2"), QStringLiteral("-c:a"), QStringLiteral("mp2"),
                           QStringLiteral("-f"), QStringLiteral("vob")};
    }

    void stillPictureMovesWithTheSound()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, codec);
        const QString clip = m_media.make(
            name, QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                              QStringLiteral("smptebars=s=320x240:r=25:d=%1").arg(kSeconds),
                              QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                              QStringLiteral("sine=frequency=440:duration=%1").arg(kSeconds),
                              QStringLiteral("-shortest")}
                      + codec);
        QVERIFY2(!clip.isEmpty(), qPrintable(m_media.lastError()));

        PlayerWindow w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        VideouiForm *player = w.player;
        VlcMediaPlayer *vlc = player->mediaPlayer();
        PlayerBottomForm *bar = player->bottomBar();
        player->slot_openFile2(clip);
        QTRY_VERIFY_WITH_TIMEOUT(!vlc->frames()->current().isNull(), 5000);
        QTest::qWait(300);

        // From the start: once the sound runs (in MPEG-TS libVLC's clock
        // starts the file's clock lead before its first picture), the play
        // head runs with it.
        QElapsedTimer since;
        player->slot_play();
        QVERIFY(QTest::qWaitFor([&] { return bar->currentTime() > 0; }, 5000));
        since.start();
        const int moving = bar->currentTime();
        QTest::qWait(1500);
        QVERIFY2(bar->currentTime() - moving >= 1100,
                 qPrintable(QStringLiteral("moved %1 ms in %2 ms").arg(bar->currentTime() - moving).arg(since.elapsed())));
        QVERIFY(QTest::qWaitFor([&] { return bar->currentTime() >= 3000; }, 5000));

        // Paused, then Play: the play head moves on at once, as the sound does.
        for (int round = 0; round < 2; ++round) {
            QSignalSpy paused(vlc, &VlcMediaPlayer::paused);
            player->slot_play();
            QVERIFY(paused.wait(3000));
            QTest::qWait(400);
            const int at = bar->currentTime();
            QCOMPARE(vlc->time(), at);
            player->slot_play();
            since.restart();
            QTest::qWait(500);
            const int half = bar->currentTime() - at;
            QTest::qWait(1500);
            const int two = bar->currentTime() - at;
            const qint64 played = since.elapsed();
            // libVLC itself takes a moment to play on (MPEG-PS: about 0.2 s).
            QVERIFY2(half >= 250 && two >= played - 400 && two <= played + 200,
                     qPrintable(QStringLiteral("paused at %1 ms: moved %2 ms in the first 0.5 s, %3 ms in %4 ms")
                                    .arg(at).arg(half).arg(two).arg(played)));
        }
        player->slot_stop();
    }
};

CAPLUME_TEST_MAIN(TestPlaybackStartsX11)
#include "tst_playbackstarts_x11.moc"
