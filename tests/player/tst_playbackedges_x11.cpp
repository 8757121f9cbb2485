#include <QSignalSpy>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "platform/vlccommon.h"
#include "platform/vlcmediaplayer.h"
#include "player/playerbottomform.h"
#include "player/videouiform.h"
#include "tests/support/framecues.h"
#include "tests/support/mediafixture.h"
#include "tests/support/numberedclip.h"
#include "tests/support/playbackedges.h"
#include "tests/support/testsupport.h"
#include "tests/support/toneclip.h"

namespace {

constexpr int kSeconds = 6;
// From the user's action to the first picture past the point's.
constexpr int kLongestWaitMs = 1000;

QStringList vobMux(const QString &gop = QStringLiteral("12"))
{
    return {QStringLiteral("-c:v"), QStringLiteral("mpeg2video"), QStringLiteral("-q:v"), QStringLiteral("2"),
            QStringLiteral("-g"), gop, QStringLiteral("-bf"), QStringLiteral("2"), QStringLiteral("-c:a"),
            QStringLiteral("mp2"), QStringLiteral("-f"), QStringLiteral("vob")};
}

} // namespace

// Playing at the edges of a file: the ruler clicked as it ends, a start in
// the first half second of MPEG-PS, a start inside a dark opening; the
// pictures go on from the point, and the play head stays on them.
class TestPlaybackEdgesX11 : public QObject
{
    Q_OBJECT

private:
    MediaFixture m_media;

private slots:
    void initTestCase()
    {
        VlcCommon::setExtraArgs({QStringLiteral("--aout=adummy")});
    }

    void seekAsTheFileEnds_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("MPEG-TS") << "ts";
        QTest::newRow("MP4") << "mp4";
    }

    // The ruler clicked while playing, in the last moments before the file
    // ends: playing goes on from the point clicked, and the end of the old
    // run says nothing.
    void seekAsTheFileEnds()
    {
        QFETCH(QString, kind);
        const NumberedClip clip = ToneClip::make(m_media, kind, QStringLiteral("25"), kSeconds);
        QVERIFY2(clip.isValid(), qPrintable(m_media.lastError()));
        PlayerWindow w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        VideouiForm *player = w.player;
        VlcMediaPlayer *vlc = player->mediaPlayer();
        PlayerBottomForm *bar = player->bottomBar();
        PaintedWatch watch(player);
        player->slot_openFile2(clip.path);
        QTRY_COMPARE_WITH_TIMEOUT(watch.lastFrame(), 0, 5000);
        const int frames = int(std::ceil(kSeconds * 1000 / clip.frameMs - 1e-9));
        // The clicks are timed from the picture of this frame, some way
        // before the end.
        const int mark = frames - 10;
        qint64 markedAt = -1;
        const auto nearTheEnd = [&] {
            const size_t run = watch.samples.size();
            player->slot_curtimeMoved(clip.startOf(mark - 12));
            if (!reaches(watch, run, mark, 5000))
                return false;
            for (size_t i = run; i < watch.samples.size(); ++i) {
                if (watch.samples[i].frame >= mark) {
                    markedAt = watch.samples[i].at + qint64((mark - watch.samples[i].frame) * clip.frameMs);
                    break;
                }
            }
            return true;
        };

        // How long from the mark the file plays to its end.
        player->slot_play();
        QVERIFY(reaches(watch, 0, clip.frameAt(500)));
        QSignalSpy ended(vlc, &VlcMediaPlayer::end);
        QVERIFY(nearTheEnd());
        // Played on to the end, the play head never steps back, the end's
        // own time included.
        {
            const HeadStepsBack steps(vlc, bar);
            QVERIFY(ended.wait(5000));
            QVERIFY2(steps.backs().isEmpty(),
                     qPrintable(QStringLiteral("the play head stepped back as the file ended: ") + steps.backs()));
        }
        const qint64 toTheEnd = watch.clock.elapsed() - markedAt;
        QVERIFY2(toTheEnd > 200, qPrintable(QStringLiteral("the end %1 ms after frame %2").arg(toTheEnd).arg(mark)));
        // Half a second of playing after each Play, before the next click.
        size_t again = watch.samples.size();
        player->slot_play();
        QVERIFY(watch.paintedMore(again, 12));

        const int point = 1000;
        const int target = clip.frameAt(point);
        QStringList faults;
        int whilePlaying = 0;
        // How long before the end the ruler is clicked: each round closer
        // to the moment the old run's end is on its way, found by halving
        // between a click while playing and one that came once ended.
        int before = 40;
        int step = 16;
        for (int round = 0; round < 6; ++round) {
            QVERIFY2(nearTheEnd(),
                     qPrintable(QStringLiteral("the ruler while playing at %1 ms was lost: the last pictures %2")
                                    .arg(clip.startOf(mark - 12))
                                    .arg(picturesFrom(watch, watch.samples.size() - qMin<size_t>(watch.samples.size(), 20),
                                                      watch.clock.elapsed(), 20))));
            QTimer click;
            click.setSingleShot(true);
            click.setTimerType(Qt::PreciseTimer);
            int frameThen = -1;
            int headThen = -1;
            Vlc::State stateThen = Vlc::Idle;
            size_t run = 0;
            qint64 asked = 0;
            QSignalSpy endedAfter(vlc, &VlcMediaPlayer::end);
            QObject::connect(&click, &QTimer::timeout, player, [&] {
                frameThen = watch.lastFrame();
                headThen = bar->currentTime();
                stateThen = vlc->state();
                endedAfter.clear();
                run = watch.samples.size();
                asked = watch.clock.elapsed();
                player->slot_curtimeMoved(point);
            });
            click.start(int(qMax<qint64>(0, markedAt + toTheEnd - before - watch.clock.elapsed())));
            QVERIFY(QTest::qWaitFor([&] { return asked > 0; }, 3000));
            // Half a second of playing from the point.
            const bool played = reaches(watch, run, target + 12, 4000);
            const int clickedBefore = before;
            // Clicked once ended: a paused seek, not what is tried here.
            if (stateThen != Vlc::Playing) {
                before += step;
                step = qMax(2, step / 2);
                again = watch.samples.size();
                player->slot_play();
                QVERIFY(watch.paintedMore(again, 12));
                continue;
            }
            before = qMax(0, before - step);
            ++whilePlaying;
            QStringList wrong;
            if (!played)
                wrong << QStringLiteral("no half second played from the point");
            // The old place's last pictures may still come.
            size_t first = run;
            while (first < watch.samples.size() && watch.samples[first].frame >= frameThen - 1)
                ++first;
            for (size_t i = first; i < watch.samples.size(); ++i) {
                if (watch.samples[i].frame < target - 1) {
                    wrong << QStringLiteral("frame %1 painted after the click").arg(watch.samples[i].frame);
                    break;
                }
            }
            if (!endedAfter.isEmpty())
                wrong << QStringLiteral("the end was told after the click");
            if (vlc->state() != Vlc::Playing)
                wrong << QStringLiteral("the player %1").arg(vlc->state() == Vlc::Ended ? QStringLiteral("ended")
                                                                                       : QString::number(vlc->state()));
            if (played && qAbs(clip.frameAt(bar->currentTime()) - watch.lastFrame()) > 3)
                wrong << QStringLiteral("the play head at %1 ms over frame %2").arg(bar->currentTime())
                             .arg(watch.lastFrame());
            if (!wrong.isEmpty())
                faults << QStringLiteral("clicked %1 ms before the end (frame %2 on screen, the play head at %3 ms): "
                                         "%4 (pictures after the click: %5; the play head now at %6 ms)")
                              .arg(clickedBefore).arg(frameThen).arg(headThen).arg(wrong.join(QStringLiteral(", ")))
                              .arg(picturesFrom(watch, run, asked)).arg(bar->currentTime());
            // Playing again, whatever happened.
            if (vlc->state() != Vlc::Playing) {
                again = watch.samples.size();
                player->slot_play();
                QVERIFY(watch.paintedMore(again, 12));
            }
        }
        player->slot_stop();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n"))));
        QVERIFY2(whilePlaying >= 3, qPrintable(QStringLiteral("clicked while playing only %1 times").arg(whilePlaying)));
    }

    void firstHalfSecondOfMpegPs_data()
    {
        QTest::addColumn<QString>("rate");
        QTest::newRow("25 fps") << "25";
        QTest::newRow("29.97 fps") << "30000/1001";
    }

    // In an MPEG-PS file, a start within the first half second (the ruler
    // while playing; a click while paused, then Play) plays on from the
    // point's frame at once, one frame after the other.
    void firstHalfSecondOfMpegPs()
    {
        QFETCH(QString, rate);
        const NumberedClip clip = ToneClip::make(m_media, QStringLiteral("vob"), rate, kSeconds);
        QVERIFY2(clip.isValid(), qPrintable(m_media.lastError()));
        PlayerWindow w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        VideouiForm *player = w.player;
        VlcMediaPlayer *vlc = player->mediaPlayer();
        PaintedWatch watch(player);
        player->slot_openFile2(clip.path);
        QTRY_COMPARE_WITH_TIMEOUT(watch.lastFrame(), 0, 5000);
        player->slot_play();
        QVERIFY(reaches(watch, 0, clip.frameAt(1500)));
        QStringList faults;
        struct Step
        {
            int point;
            bool whilePlaying;
        };
        // Both ways at each rate, each point at one of them.
        const bool pal = rate == QLatin1String("25");
        for (const Step step : {Step{pal ? 40 : 200, true}, Step{pal ? 200 : 40, false}}) {
            // Each from a second or so further on, where the last left off.
            const int target = clip.frameAt(step.point);
            int old = -1;
            if (!step.whilePlaying) {
                QSignalSpy paused(vlc, &VlcMediaPlayer::paused);
                player->slot_play();
                QVERIFY(paused.wait(3000));
                QSignalSpy shown(vlc, &VlcMediaPlayer::exactFrameShown);
                player->slot_pause(step.point);
                QVERIFY(shown.wait(5000));
                QTRY_COMPARE_WITH_TIMEOUT(watch.lastFrame(), target, 2000);
            } else {
                old = watch.lastFrame();
            }
            const size_t run = watch.samples.size();
            const qint64 asked = watch.clock.elapsed();
            if (step.whilePlaying)
                player->slot_curtimeMoved(step.point);
            else
                player->slot_play();
            const bool moved = reaches(watch, run, target + 30, 5000);
            // The old place's last pictures may still come before the point's.
            size_t first = run;
            while (old >= 0 && first < watch.samples.size() && watch.samples[first].frame >= old - 1)
                ++first;
            QStringList wrong;
            if (!moved)
                wrong << QStringLiteral("not a second played in 5 s");
            if (first >= watch.samples.size()) {
                wrong << QStringLiteral("no picture of the point");
            } else {
                const PaintedSample &s = watch.samples[first];
                if (s.frame < target - 1 || s.frame > target + 2)
                    wrong << QStringLiteral("frame %1 first, asked %2").arg(s.frame).arg(target);
                for (size_t i = first; i < watch.samples.size(); ++i) {
                    if (watch.samples[i].frame > target + 1) {
                        if (watch.samples[i].at - asked > kLongestWaitMs)
                            wrong << QStringLiteral("the picture moved on only %1 ms after the start")
                                         .arg(watch.samples[i].at - asked);
                        break;
                    }
                }
                // Never back; forward, a busy machine may paint a few
                // pictures late, never a second's worth.
                for (size_t i = first + 1; i < watch.samples.size() && watch.samples[i].at - asked < 2500; ++i) {
                    const int stepped = watch.samples[i].frame - watch.samples[i - 1].frame;
                    if (stepped < 0 || stepped > 6) {
                        wrong << QStringLiteral("the picture stepped from %1 to %2")
                                     .arg(watch.samples[i - 1].frame).arg(watch.samples[i].frame);
                        break;
                    }
                }
            }
            if (!wrong.isEmpty())
                faults << QStringLiteral("%1 %2 ms: %3 (pictures: %4)")
                              .arg(step.whilePlaying ? QStringLiteral("the ruler while playing at")
                                                     : QStringLiteral("Play after a click while paused at"))
                              .arg(step.point).arg(wrong.join(QStringLiteral("; ")))
                              .arg(picturesFrom(watch, run, asked, 14));
            if (vlc->state() != Vlc::Playing)
                player->slot_play();
        }
        player->slot_stop();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n"))));
    }

    // A paused seek into a dark opening of grain in MPEG-PS, then Play: the
    // numbered pictures after the grain come with the play head on them.
    void playFromInsideADarkOpening()
    {
        const NumberedClip clip = NumberedClip::in(m_media, QStringLiteral("edges-dark.vob"), vobMux(QStringLiteral("15")),
                                                   QStringLiteral("25"), kSeconds, 40);
        QVERIFY2(clip.isValid(), qPrintable(m_media.lastError()));
        const FrameCues cues(int(kSeconds * 1000 / clip.frameMs), clip.frameMs);
        PlayerWindow w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        VideouiForm *player = w.player;
        VlcMediaPlayer *vlc = player->mediaPlayer();
        PaintedWatch watch(player);
        player->slot_openFile2(clip.path);
        QTest::qWait(500);
        for (int point : {1000, 1240}) {
            QSignalSpy shown(vlc, &VlcMediaPlayer::exactFrameShown);
            player->slot_pause(point);
            QVERIFY(shown.wait(5000));
            QTest::qWait(200);
            const size_t run = watch.samples.size();
            player->slot_play();
            QVERIFY2(watch.paintedMore(run, 20), "no numbered pictures after the dark opening");
            // The start lies in the grain: the first numbered pictures
            // already play on, with the play head and the cue on them.
            QCOMPARE(outOfStep(clip, watch.samples, run,
                               qPrintable(QStringLiteral("after a paused seek to %1 ms").arg(point)), 0),
                     QString());
            QSignalSpy paused(vlc, &VlcMediaPlayer::paused);
            player->slot_play();
            QVERIFY(paused.wait(3000));
        }
        player->slot_stop();
    }

    // Past a dark opening of an MPEG-PS, where libVLC's time runs far ahead
    // of its pictures, a pause of more than a second (no stall) and Play:
    // the play head and the cue go on with the pictures.
    void pauseAfterADarkOpening()
    {
        // Full HD: libVLC reads further ahead of its pictures.
        const NumberedClip clip = NumberedClip::in(
            m_media, QStringLiteral("edges-dark-1080.vob"),
            QStringList{QStringLiteral("-vf"), QStringLiteral("scale=1920:1080:flags=neighbor")} + vobMux(),
            QStringLiteral("25"), kSeconds, 40);
        QVERIFY2(clip.isValid(), qPrintable(m_media.lastError()));
        const FrameCues cues(int(kSeconds * 1000 / clip.frameMs), clip.frameMs);
        PlayerWindow w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        VideouiForm *player = w.player;
        VlcMediaPlayer *vlc = player->mediaPlayer();
        PaintedWatch watch(player);
        player->slot_openFile2(clip.path);
        QTest::qWait(500);
        player->slot_play();
        QVERIFY(reaches(watch, 0, 80, 8000));
        QSignalSpy shown(vlc, &VlcMediaPlayer::exactFrameShown);
        player->slot_play();
        QVERIFY(shown.wait(5000));
        QTest::qWait(1500);
        const size_t run = watch.samples.size();
        player->slot_play();
        QVERIFY2(watch.paintedMore(run, 20), "no pictures after the pause");
        QCOMPARE(outOfStep(clip, watch.samples, run, "after a pause of 1.5 s", 0), QString());
        player->slot_stop();
    }
};

CAPLUME_TEST_MAIN(TestPlaybackEdgesX11)
#include "tst_playbackedges_x11.moc"
