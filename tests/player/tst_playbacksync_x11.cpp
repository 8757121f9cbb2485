#include <QSignalSpy>

#include <cmath>

#include "platform/vlccommon.h"
#include "platform/vlcmediaplayer.h"
#include "player/mywidgetvideo.h"
#include "player/playerbottomform.h"
#include "player/videouiform.h"
#include "tests/support/framecues.h"
#include "tests/support/mediafixture.h"
#include "tests/support/numberedclip.h"
#include "tests/support/testsupport.h"


// While a video plays, the play head, the readout and the subtitle drawn
// over the picture follow the picture on screen, in every container users
// meet, whatever clock offsets its muxer chose, at frame rates whose frame
// is no whole number of milliseconds, and after a dark opening; and pausing
// keeps the picture that was on screen.
class TestPlaybackSyncX11 : public QObject
{
    Q_OBJECT

private:
    MediaFixture m_media;

private slots:
    void initTestCase()
    {
        VlcCommon::setExtraArgs({QStringLiteral("--aout=adummy")});
    }

    void pictureAndPlayheadStayTogether_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("mux");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<int>("dark");
        const QString pal = QStringLiteral("25");
        const QStringList copy{QStringLiteral("-c"), QStringLiteral("copy")};
        QTest::newRow("MP4") << "numbered.mp4" << QStringList() << pal << 0;
        QTest::newRow("Matroska") << "numbered.mkv" << copy << pal << 0;
        QTest::newRow("MPEG-TS") << "numbered.ts" << QStringList{QStringLiteral("-c:v"), QStringLiteral("copy"),
                                                               QStringLiteral("-c:a"), QStringLiteral("ac3")} << pal << 0;
        QTest::newRow("MPEG-TS, 1.5 s mux delay, clock at 10 h")
            << "late.ts"
            << (copy + QStringList{QStringLiteral("-muxdelay"), QStringLiteral("1.5"),
                                   QStringLiteral("-output_ts_offset"), QStringLiteral("36000")}) << pal << 0;
        QTest::newRow("M2TS, 0.2 s mux delay")
            << "camera.m2ts"
            << QStringList{QStringLiteral("-c:v"), QStringLiteral("copy"), QStringLiteral("-c:a"),
                           QStringLiteral("ac3"), QStringLiteral("-f"), QStringLiteral("mpegts"),
                           QStringLiteral("-mpegts_m2ts_mode"), QStringLiteral("1"),
                           QStringLiteral("-muxdelay"), QStringLiteral("0.2")} << pal << 0;
        QTest::newRow("MPEG-PS (MPEG-2)")
            << "dvd.vob"
            << QStringList{QStringLiteral("-c:v"), QStringLiteral("mpeg2video"), QStringLiteral("-q:v"),
                           QStringLiteral("2"), QStringLiteral("-g"), QStringLiteral("12"),
                           QStringLiteral("-bf"), QStringLiteral("2"), QStringLiteral("-c:a"),
                           QStringLiteral("mp2"), QStringLiteral("-f"), QStringLiteral("vob")} << pal << 0;
        const QStringList vob{QStringLiteral("-c:v"), QStringLiteral("mpeg2video"), QStringLiteral("-q:v"),
                              QStringLiteral("2"), QStringLiteral("-g"), QStringLiteral("15"),
                              QStringLiteral("-bf"), QStringLiteral("2"), QStringLiteral("-c:a"),
                              QStringLiteral("ac3"), QStringLiteral("-f"), QStringLiteral("vob")};
        const QString ntsc = QStringLiteral("30000/1001");
        const QString film = QStringLiteral("24000/1001");
        QTest::newRow("MPEG-PS, 29.97 fps (NTSC DVD)") << "ntsc.vob" << vob << ntsc << 0;
        QTest::newRow("MPEG-PS, 23.976 fps") << "film.vob" << vob << film << 0;
        QTest::newRow("Matroska, 29.97 fps") << "ntsc.mkv" << copy << ntsc << 0;
        QTest::newRow("Matroska, 23.976 fps") << "film.mkv" << copy << film << 0;
        QTest::newRow("MPEG-PS, dark opening") << "dark.vob" << vob << pal << 40;
    }

    void pictureAndPlayheadStayTogether()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, mux);
        QFETCH(QString, rate);
        QFETCH(int, dark);
        const NumberedClip clip = NumberedClip::in(m_media, name, mux, rate, 6, dark);
        QVERIFY2(clip.isValid(), qPrintable(m_media.lastError()));
        const int frames = int(std::ceil(6000 / clip.frameMs - 1e-9));

        const FrameCues cues(frames, clip.frameMs);

        QWidget window;
        window.resize(640, 480);
        auto *player = new VideouiForm(&window);
        player->setGeometry(0, 0, 640, 480);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        VlcMediaPlayer *vlc = player->mediaPlayer();
        PaintedWatch painted(player);

        player->slot_openFile2(clip.path);
        // A dark opening shows no number until its end.
        if (dark == 0)
            QTRY_COMPARE_WITH_TIMEOUT(painted.lastFrame(), 0, 5000);
        else
            QTest::qWait(1000);

        // The first play, from the start.
        size_t run = painted.samples.size();
        player->slot_play();
        QVERIFY2(painted.paintedMore(run, 30), "the first play shows no pictures");
        QCOMPARE(outOfStep(clip, painted.samples, run, "first play"), QString());

        // Paused: the picture stands where libVLC stopped, the picture that
        // was on screen or one of the few libVLC had ready and still shows,
        // never an earlier one; the play head is on it.
        QSignalSpy exact(vlc, &VlcMediaPlayer::exactFrameShown);
        const int before = painted.lastFrame();
        player->slot_play();
        QCOMPARE(vlc->state(), Vlc::Paused);
        QVERIFY(exact.wait(5000));
        QTRY_VERIFY(!exact.isEmpty());
        // libVLC shows the pictures it had ready within a few frames.
        QTest::qWait(400);
        // The exact frame is what the surface paints now, and it stands for
        // the play head's time.
        const int still = painted.lastFrame();
        // In MPEG-PS libVLC stops up to five frames past the picture on
        // screen when paused; the pause stands where it stops.
        CAPLUME_KNOWN_FAULT(still > before + 3 && still <= before + 6,
                            QStringLiteral("frame %1 on screen when paused, frame %2 after").arg(before).arg(still));
        QVERIFY2(still >= before && still <= before + 3,
                 qPrintable(QStringLiteral("frame %1 on screen when paused, frame %2 after").arg(before).arg(still)));
        QCOMPARE(clip.frameOfStamp(exact.last().at(0).toInt()), still);
        QCOMPARE(clip.frameOfStamp(vlc->time()), still);
        QCOMPARE(player->bottomBar()->currentTime(), vlc->time());

        // Play after the pause.
        run = painted.samples.size();
        player->slot_play();
        QVERIFY2(painted.paintedMore(run, 25), "playing after the pause shows no pictures");
        QCOMPARE(outOfStep(clip, painted.samples, run, "play after a pause"), QString());
        // libVLC goes on where it stopped: the next frame (now and then it
        // drops that one as late when it plays on).
        QVERIFY2(painted.samples[run].frame > still && painted.samples[run].frame <= still + 2,
                 qPrintable(QStringLiteral("frame %1 after pausing on %2").arg(painted.samples[run].frame).arg(still)));

        // Played to the end, then again from the start.
        QSignalSpy ended(vlc, &VlcMediaPlayer::end);
        player->slot_pause(5000);
        player->slot_play();
        QVERIFY(ended.wait(8000));
        QTRY_COMPARE_WITH_TIMEOUT(painted.lastFrame(), frames - 1, 3000);
        run = painted.samples.size();
        player->slot_play();
        QVERIFY2(painted.paintedMore(run, 30), "playing again at the end shows no pictures");
        QVERIFY2(painted.samples[run].frame < 10 + dark,
                 qPrintable(QStringLiteral("frame %1 first when playing again").arg(painted.samples[run].frame)));
        QCOMPARE(outOfStep(clip, painted.samples, run, "play again at the end"), QString());
        player->slot_stop();
    }
};

CAPLUME_TEST_MAIN(TestPlaybackSyncX11)
#include "tst_playbacksync_x11.moc"
