#include <QFile>
#include <QSignalSpy>
#include <QThread>

#include "platform/vlcaudio.h"
#include "platform/vlccommon.h"
#include "platform/vlcinstance.h"
#include "platform/vlcmedia.h"
#include "platform/vlcmediaplayer.h"
#include "tests/support/mediafixture.h"
#include "tests/support/processmemory.h"
#include "tests/support/testsupport.h"

// Drives the libVLC layer with libVLC's dummy video and audio outputs.
class TestVlcMediaPlayer : public QObject
{
    Q_OBJECT

private:
    MediaFixture m_media;
    QString m_clip;    // 3 s with sound, under a Chinese file name
    QString m_short;   // 1 s, to reach the end quickly
    VlcInstance *m_instance = nullptr;

    static bool waitForState(VlcMediaPlayer &player, Vlc::State state, int ms = 5000)
    {
        return QTest::qWaitFor([&] { return player.state() == state; }, ms);
    }

private slots:
    void initTestCase()
    {
        const QString made = m_media.video(QStringLiteral("clip.mp4"), 3.0, 160, 120, 25, true);
        QVERIFY2(!made.isEmpty(), qPrintable(m_media.lastError()));
        m_clip = m_media.folder() + QStringLiteral("/视频 样本.mp4");
        QVERIFY(QFile::rename(made, m_clip));
        m_short = m_media.video(QStringLiteral("short.mp4"), 1.0, 160, 120, 25, false);
        QVERIFY2(!m_short.isEmpty(), qPrintable(m_media.lastError()));

        VlcCommon::setExtraArgs({QStringLiteral("--vout=vdummy"), QStringLiteral("--aout=adummy")});
        m_instance = new VlcInstance(VlcCommon::args() << QStringLiteral("--quiet"), this);
        QVERIFY(m_instance->isValid());
    }

    void defaultArguments()
    {
        const QStringList args = VlcCommon::args();
        for (const char *arg : {"--intf=dummy", "--no-video-title-show", "--no-osd", "--no-stats",
                                "--drop-late-frames"})
            QVERIFY2(args.contains(QLatin1String(arg)), arg);
        QCOMPARE(args.mid(args.size() - 2),
                 QStringList({QStringLiteral("--vout=vdummy"), QStringLiteral("--aout=adummy")}));
        QVERIFY(!VlcInstance(QStringList{QStringLiteral("--no-such-option-at-all")}).isValid());
    }

    void playPauseSeekStopAndPlayAgain()
    {
        VlcMediaPlayer player(m_instance);
        QSignalSpy playing(&player, &VlcMediaPlayer::playing);
        QSignalSpy length(&player, &VlcMediaPlayer::lengthChanged);
        QList<int> times;
        bool offThread = false;
        connect(&player, &VlcMediaPlayer::timeChanged, this, [&](int ms) {
            times.append(ms);
            offThread = offThread || QThread::currentThread() != thread();
            // Calling back into the player from a handler must not dead-lock.
            player.time();
        });

        VlcMedia media(m_clip, true, m_instance);
        QVERIFY(media.isValid());
        player.audio()->setVolume(0);
        player.open(&media);
        QVERIFY(playing.wait(5000));
        QVERIFY(QTest::qWaitFor([&] { return times.size() >= 2; }, 5000));
        QVERIFY(!offThread);
        QVERIFY(QTest::qWaitFor([&] { return !length.isEmpty(); }, 3000));
        QVERIFY(qAbs(length.last().at(0).toInt() - 3000) < 200);
        QVERIFY(qAbs(player.length() - 3000) < 200);
        QCOMPARE(player.audio()->volume(), 0);
        QCOMPARE(player.audio()->outputVolume(), 0);

        QSignalSpy paused(&player, &VlcMediaPlayer::paused);
        player.pause();
        QVERIFY(paused.wait(3000));
        QCOMPARE(player.state(), Vlc::Paused);
        player.setTime(2000);
        QVERIFY(QTest::qWaitFor([&] { return qAbs(player.time() - 2000) < 150; }, 3000));
        QCOMPARE(player.state(), Vlc::Paused);

        player.resume();
        QVERIFY(waitForState(player, Vlc::Playing));
        QSignalSpy stopped(&player, &VlcMediaPlayer::stopped);
        player.stop();
        QVERIFY(stopped.count() > 0 || stopped.wait(3000));
        QCOMPARE(player.state(), Vlc::Stopped);

        times.clear();
        player.play();
        QVERIFY(waitForState(player, Vlc::Playing));
        QVERIFY(QTest::qWaitFor([&] { return !times.isEmpty(); }, 3000));
        QVERIFY(times.first() < 1500);
    }

    void pauseWhileOpeningTakesEffect()
    {
        VlcMediaPlayer player(m_instance);
        VlcMedia media(m_clip, true, m_instance);
        QSignalSpy paused(&player, &VlcMediaPlayer::paused);
        QSignalSpy stopped(&player, &VlcMediaPlayer::stopped);
        player.open(&media);
        // Asked at once, before the media could be paused: libVLC would stop.
        player.pause();
        QCOMPARE(player.state(), Vlc::Paused);
        QVERIFY(paused.wait(5000));
        QTest::qWait(300);
        QCOMPARE(player.state(), Vlc::Paused);
        QCOMPARE(stopped.count(), 0);
        // A play right after the pause resumes.
        player.resume();
        QVERIFY(waitForState(player, Vlc::Playing));
    }

    void secondMediaAndEnd()
    {
        VlcMediaPlayer player(m_instance);
        VlcMedia first(m_clip, true, m_instance);
        player.open(&first);
        QVERIFY(waitForState(player, Vlc::Playing));

        QSignalSpy end(&player, &VlcMediaPlayer::end);
        VlcMedia second(m_short, true, m_instance);
        player.open(&second);
        QCOMPARE(player.currentMedia(), &second);
        QVERIFY(end.wait(5000));
        QCOMPARE(player.state(), Vlc::Ended);
    }

    // Played to the end: the play head stands on the last frame, shown
    // exactly; a seek from there shows the exact frame at its time; play goes
    // on from the play head, or from the start while it is at the end.
    void endSeekAndPlayAgain_data()
    {
        QTest::addColumn<int>("seek");   // -1: none
        QTest::addColumn<int>("frame");  // shown after it
        QTest::addColumn<bool>("fromStart");
        QTest::newRow("at the end") << -1 << 24 << true;
        QTest::newRow("back to the start") << 0 << 0 << false;
        QTest::newRow("into the middle") << 500 << 12 << false;
        QTest::newRow("to the end again") << 1000 << 24 << true;
        QTest::newRow("past the end") << 5000 << 24 << true;
    }

    void endSeekAndPlayAgain()
    {
        QFETCH(int, seek);
        QFETCH(int, frame);
        QFETCH(bool, fromStart);
        // 25 frames, frame n at grey level 16 + 8n.
        const QString clip = m_media.make(
            QStringLiteral("grey.mp4"),
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("color=c=black:s=64x48:r=25:d=1,geq=lum='16+8*N':cb=128:cr=128"),
             QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-g"),
             QStringLiteral("10"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
        QVERIFY2(!clip.isEmpty(), qPrintable(m_media.lastError()));
        const auto frameShown = [](VlcMediaPlayer &player) {
            const QImage picture = player.frames()->current();
            if (picture.isNull())
                return -1;
            const int grey = qGray(picture.pixel(picture.width() / 2, picture.height() / 2));
            return qRound((grey * 219.0 / 255.0) / 8.0);
        };

        VlcMediaPlayer player(m_instance);
        QList<int> times;
        connect(&player, &VlcMediaPlayer::timeChanged, this, [&](int ms) { times << ms; });
        QSignalSpy exact(&player, &VlcMediaPlayer::exactFrameShown);
        QSignalSpy end(&player, &VlcMediaPlayer::end);
        VlcMedia media(clip, true, m_instance);
        player.open(&media);
        QVERIFY(end.wait(5000));
        QCOMPARE(player.state(), Vlc::Ended);
        QVERIFY(exact.wait(3000));
        // The last frame, from 960 to 999 ms; libVLC's stop after the end
        // leaves it there.
        QTest::qWait(200);
        QCOMPARE(frameShown(player), 24);
        QCOMPARE(player.time(), 999);
        QCOMPARE(times.last(), 999);
        QCOMPARE(exact.last().at(0).toInt(), 999);

        if (seek >= 0) {
            exact.clear();
            player.setTime(seek);
            QCOMPARE(player.state(), Vlc::Ended);
            QVERIFY(exact.wait(3000));
            QCOMPARE(frameShown(player), frame);
            QCOMPARE(player.time(), qMin(seek, 999));
            QCOMPARE(times.last(), qMin(seek, 999));
        }

        times.clear();
        player.play();
        QVERIFY(waitForState(player, Vlc::Playing));
        QVERIFY(QTest::qWaitFor([&] { return !times.isEmpty(); }, 3000));
        const int first = times.first();
        if (fromStart)
            QVERIFY2(first < 500, qPrintable(QString::number(first)));
        else
            QVERIFY2(first >= seek && first < seek + 500, qPrintable(QString::number(first)));
        QVERIFY(end.wait(5000));
    }

    // libVLC's length may lie past the last frame (an estimate in MPEG-PS;
    // here the sound goes on after the pictures). A seek made at the end
    // before the end's own frame is found, to a time past the last frame,
    // finds the last frame: that is the end, and play starts from the start.
    void seekPastTheLastFrameAtTheEnd()
    {
        const QString clip = m_media.make(
            QStringLiteral("longer-sound.mp4"),
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("color=c=black:s=64x48:r=25:d=1,geq=lum='16+8*N':cb=128:cr=128"),
             QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("sine=duration=2"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
             QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:a"), QStringLiteral("aac")});
        QVERIFY2(!clip.isEmpty(), qPrintable(m_media.lastError()));
        VlcMediaPlayer player(m_instance);
        QList<int> times;
        connect(&player, &VlcMediaPlayer::timeChanged, this, [&](int ms) { times << ms; });
        QSignalSpy exact(&player, &VlcMediaPlayer::exactFrameShown);
        QSignalSpy end(&player, &VlcMediaPlayer::end);
        // At once, in the same turn as the end: the end's own frame is not
        // answered yet.
        connect(&player, &VlcMediaPlayer::end, this, [&] {
            QVERIFY(player.length() > 1500);
            player.setTime(1500);
        });
        VlcMedia media(clip, true, m_instance);
        player.open(&media);
        QVERIFY(end.wait(6000));
        QVERIFY(exact.wait(3000));
        QCOMPARE(exact.last().at(0).toInt(), 999);
        QCOMPARE(player.time(), 999);

        times.clear();
        player.play();
        QVERIFY(waitForState(player, Vlc::Playing));
        QVERIFY(QTest::qWaitFor([&] { return !times.isEmpty(); }, 3000));
        QVERIFY2(times.first() < 500, qPrintable(QString::number(times.first())));
        QVERIFY(end.wait(6000));
    }

    // Put away, the player keeps no picture and no media; another media
    // plays afterwards as the first did.
    // Put away, the player holds nothing of the media: no file open (our
    // decoder closed), and the heap back where it was before the open. At
    // 720p the decoder holds some 40 MB and the three pictures 11 MB;
    // libVLC and the decoder give back all but a few hundred kB.
    void releaseGivesBackWhatItHeld()
    {
        const QString clip = m_media.video(QStringLiteral("release.mp4"), 2.0, 1280, 720);
        QVERIFY2(!clip.isEmpty(), qPrintable(m_media.lastError()));
        VlcMediaPlayer player(m_instance);
        const qint64 before = heapInUse();
        {
            VlcMedia media(clip, true, m_instance);
            QSignalSpy exact(&player, &VlcMediaPlayer::exactFrameShown);
            player.open(&media);
            QTRY_VERIFY_WITH_TIMEOUT(!player.frames()->current().isNull(), 5000);
            player.pause();
            QVERIFY(exact.wait(5000));
            QVERIFY(openDescriptors(clip) > 0);

            player.release();
        }
        QCOMPARE(player.currentMedia(), nullptr);
        QVERIFY(player.frames()->current().isNull());
        QCOMPARE(player.frames()->size(), QSize(0, 0));
        QCOMPARE(player.state(), Vlc::Idle);
        // The decoder closes on its own thread.
        QTRY_COMPARE_WITH_TIMEOUT(openDescriptors(clip), 0, 3000);
        const qint64 kept = 2 * 1024 * 1024;
        QTRY_VERIFY2_WITH_TIMEOUT(heapInUse() - before < kept,
                                  qPrintable(QStringLiteral("%1 kB kept")
                                                 .arg((heapInUse() - before) / 1024)),
                                  3000);

        VlcMedia again(clip, true, m_instance);
        player.open(&again);
        QTRY_VERIFY_WITH_TIMEOUT(!player.frames()->current().isNull(), 5000);
        QCOMPARE(player.frames()->size(), QSize(1280, 720));
        player.stop();
    }

    // Sound only: no picture to decode, but the play head still stays at the
    // end, moves with a seek and is where playing starts.
    void soundOnlyEnd()
    {
        const QString tone = m_media.audio(QStringLiteral("tone.wav"), 3.0);
        QVERIFY2(!tone.isEmpty(), qPrintable(m_media.lastError()));
        VlcMediaPlayer player(m_instance);
        QList<int> times;
        connect(&player, &VlcMediaPlayer::timeChanged, this, [&](int ms) { times << ms; });
        QSignalSpy end(&player, &VlcMediaPlayer::end);
        VlcMedia media(tone, true, m_instance);
        player.open(&media);
        QVERIFY(end.wait(5000));
        QTest::qWait(300);
        QVERIFY2(qAbs(player.time() - 3000) < 50, qPrintable(QString::number(player.time())));
        QCOMPARE(times.last(), player.time());
        QVERIFY(player.frames()->current().isNull());

        player.setTime(1000);
        QTRY_COMPARE(times.last(), 1000);
        QCOMPARE(player.time(), 1000);
        times.clear();
        player.play();
        QVERIFY(waitForState(player, Vlc::Playing));
        QVERIFY(QTest::qWaitFor([&] { return !times.isEmpty(); }, 3000));
        QVERIFY2(times.first() >= 1000 && times.first() < 2000, qPrintable(QString::number(times.first())));
    }

    void notAVideoGivesError_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::newRow("text file named .mp4") << true;
        QTest::newRow("missing file") << false;
    }
    void notAVideoGivesError()
    {
        QFETCH(bool, exists);
        const QString path = m_media.folder() + QStringLiteral("/不是视频 %1.mp4").arg(exists);
        if (exists) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(4096, 'x'));
        }

        VlcMediaPlayer player(m_instance);
        QSignalSpy error(&player, &VlcMediaPlayer::error);
        QSignalSpy end(&player, &VlcMediaPlayer::end);
        VlcMedia media(path, true, m_instance);
        player.open(&media);
        QVERIFY(error.wait(5000));
        // One failed open, one error: the player shows a box for each.
        QTest::qWait(500);
        QCOMPARE(error.count(), 1);
        QCOMPARE(end.count(), 0);
    }

    void deletingWhilePlayingIsSafe()
    {
        auto *player = new VlcMediaPlayer(m_instance);
        VlcMedia media(m_clip, true, m_instance);
        int received = 0;
        connect(player, &VlcMediaPlayer::timeChanged, this, [&] { ++received; });
        player->open(&media);
        QVERIFY(QTest::qWaitFor([&] { return received > 0; }, 5000));
        delete player;
        // Events libVLC posted before the player went are dropped with it.
        QTest::qWait(100);
    }
};

CAPLUME_TEST_MAIN(TestVlcMediaPlayer)
#include "tst_vlcmediaplayer.moc"
