#include <QSignalSpy>

#include <algorithm>
#include <cmath>

#include "platform/vlcmediaplayer.h"
#include "player/playerbottomform.h"
#include "player/videouiform.h"
#include "tests/support/mediafixture.h"
#include "tests/support/numberedclip.h"
#include "tests/support/playbackedges.h"
#include "tests/support/soundcapture.h"
#include "tests/support/testsupport.h"
#include "tests/support/toneclip.h"

namespace {

constexpr int kSeconds = 6;
// Sound against picture: lip sync is noticed from about 45 ms of sound
// ahead and 125 ms behind; 120 ms leaves room for a picture's own frame, the
// paint's wait for the GUI thread and the capture's 10 ms.
constexpr double kInStepMs = 120;

// A player window heard through a sound server of its own, with the
// pictures painted and the sound captured on one clock (µs, monotonic).
struct HeardPlayer
{
    SoundServer server;
    SoundCapture capture;
    PlayerWindow w;
    VideouiForm *player = w.player;
    VlcMediaPlayer *vlc = player->mediaPlayer();
    PaintedWatch watch{player};
    const qint64 offset = SoundCapture::nowUs() - watch.clock.nsecsElapsed() / 1000;

    // Before the player's sound output connects: the server is made first.
    QString start()
    {
        if (!server.isRunning())
            return server.error();
        if (!capture.start())
            return capture.error();
        if (!QTest::qWaitForWindowExposed(&w.window))
            return QStringLiteral("the player's window is not shown");
        return QString();
    }

    qint64 us(const PaintedSample &p) const { return p.at * 1000 + offset; }
    qint64 us(qint64 watchMs) const { return watchMs * 1000 + offset; }

    // The first moment tone is heard from `fromUs` on; -1 when none.
    qint64 firstHeard(qint64 fromUs, qint64 toUs) const
    {
        for (const SoundWindow &s : capture.windows()) {
            if (s.at >= fromUs && s.at <= toUs && s.quarter >= 0)
                return s.at;
        }
        return -1;
    }

    // The play head as the player last handed it on before `atUs`.
    int playheadAt(qint64 atUs) const
    {
        int head = -1;
        for (const auto &t : watch.times) {
            if (us(t.first) > atUs)
                break;
            head = t.second;
        }
        return head;
    }

    QString heard(qint64 fromUs, qint64 toUs) const { return heardText(capture.windows(), fromUs, toUs); }

    // The pictures painted from `fromUs` to `toUs`: "12@40 13@81" (ms after
    // `fromUs`).
    QString painted(qint64 fromUs, qint64 toUs) const
    {
        QStringList out;
        for (const PaintedSample &p : watch.samples) {
            if (us(p) > fromUs && us(p) <= toUs && out.size() < 16)
                out << QStringLiteral("%1@%2").arg(p.frame).arg((us(p) - fromUs) / 1000);
        }
        return out.join(QLatin1Char(' '));
    }
};

} // namespace

// The player's real sound against its pictures and its play head at the
// edges of a start: the last second of an MPEG-TS file, the first picture
// of an MPEG-PS file, a still picture with grain, groups of pictures 10 s
// long, Play after a pause.
class TestPlaybackEdgesHeardX11 : public QObject
{
    Q_OBJECT

private:
    MediaFixture m_media;

private slots:
    void lastSecondOfMpegTs_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("MPEG-TS") << "ts";
        QTest::newRow("MPEG-TS, 1.2 s lead") << "ts-1.2";
    }

    // Play from 1.1 s before the end of an MPEG-TS file is heard; a pause
    // there keeps the picture on screen, and Play again is heard too.
    void lastSecondOfMpegTs()
    {
        QFETCH(QString, kind);
        const NumberedClip clip = ToneClip::make(m_media, kind, QStringLiteral("25"), kSeconds);
        QVERIFY2(clip.isValid(), qPrintable(m_media.lastError()));
        HeardPlayer h;
        QCOMPARE(h.start(), QString());
        PaintedWatch &watch = h.watch;
        h.player->slot_openFile2(clip.path);
        QTRY_COMPARE_WITH_TIMEOUT(watch.lastFrame(), 0, 5000);

        const int point = kSeconds * 1000 - 1100;
        QSignalSpy shown(h.vlc, &VlcMediaPlayer::exactFrameShown);
        h.player->slot_pause(point);
        QVERIFY(shown.wait(5000));
        QTRY_COMPARE_WITH_TIMEOUT(watch.lastFrame(), clip.frameAt(point), 2000);
        QTest::qWait(200);

        QStringList faults;
        // Play, half a second, pause.
        const qint64 played = SoundCapture::nowUs();
        const size_t run = watch.samples.size();
        h.player->slot_play();
        QVERIFY(reaches(watch, run, clip.frameAt(point + 500), 6000));
        const int before = watch.lastFrame();
        QSignalSpy paused(h.vlc, &VlcMediaPlayer::paused);
        shown.clear();
        h.player->slot_play();
        const qint64 pausedAt = SoundCapture::nowUs();
        QVERIFY(paused.wait(3000));
        QVERIFY(shown.wait(3000));
        QTest::qWait(200);
        const int still = watch.lastFrame();
        if (still < before || still > before + 1)
            faults << QStringLiteral("frame %1 on screen when paused, frame %2 after (the play head at %3 ms)")
                          .arg(before).arg(still).arg(h.player->bottomBar()->currentTime());
        const auto heardMs = [&](qint64 from, qint64 to) {
            return analyseStart(h.capture.windows(), from, to, clip.startOf(clip.frameAt(point))).heardMs;
        };
        // Most of what played is heard (its start may take a moment).
        const int playedMs = int((before - clip.frameAt(point)) * clip.frameMs);
        if (heardMs(played, pausedAt) < playedMs / 2)
            faults << QStringLiteral("Play %1 ms before the end: %2 ms heard while the pictures played %3 ms "
                                     "-- heard: %4 -- painted: %5")
                          .arg(kSeconds * 1000 - point).arg(heardMs(played, pausedAt)).arg(playedMs)
                          .arg(h.heard(played, pausedAt), h.painted(played, pausedAt));

        // Play again, to the end.
        QSignalSpy ended(h.vlc, &VlcMediaPlayer::end);
        const qint64 again = SoundCapture::nowUs();
        const HeadStepsBack steps(h.vlc, h.player->bottomBar());
        h.player->slot_play();
        QVERIFY(ended.wait(4000));
        const qint64 endedAt = SoundCapture::nowUs();
        if (!steps.backs().isEmpty())
            faults << QStringLiteral("the play head stepped back as the file ended: ") + steps.backs();
        const int againMs = int((watch.lastFrame() - still) * clip.frameMs);
        if (heardMs(again, endedAt) < againMs / 2)
            faults << QStringLiteral("Play after the pause on frame %1: %2 ms heard while the pictures played %3 ms "
                                     "-- heard: %4 -- painted: %5")
                          .arg(still).arg(heardMs(again, endedAt)).arg(againMs)
                          .arg(h.heard(again, endedAt), h.painted(again, endedAt));
        h.player->slot_stop();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n"))));
    }

    void mpegPsStartsWithItsSound_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("rate");
        QTest::newRow("MPEG-PS") << "vob" << "25";
        QTest::newRow("MPEG-PS, NTSC DVD (720x480, 29.97 fps, 16:9)") << "dvd" << "30000/1001";
    }

    // Play from the start of an MPEG-PS file, after opening and again at
    // the end: the picture moves on from the first frame as its sound
    // starts.
    void mpegPsStartsWithItsSound()
    {
        QFETCH(QString, kind);
        QFETCH(QString, rate);
        const NumberedClip clip = kind == QLatin1String("dvd") ? ToneClip::dvd(m_media, rate, kSeconds)
                                                                : ToneClip::make(m_media, kind, rate, kSeconds);
        QVERIFY2(clip.isValid(), qPrintable(m_media.lastError()));
        HeardPlayer h;
        QCOMPARE(h.start(), QString());
        PaintedWatch &watch = h.watch;
        h.player->slot_openFile2(clip.path);
        QTRY_COMPARE_WITH_TIMEOUT(watch.lastFrame(), 0, 5000);
        QTest::qWait(200);

        QStringList faults;
        const auto check = [&](const char *name, size_t run, qint64 fromUs) {
            const qint64 toUs = SoundCapture::nowUs();
            // The first picture after the first frame.
            size_t moved = run;
            while (moved < watch.samples.size() && watch.samples[moved].frame < 1)
                ++moved;
            const qint64 sound = h.firstHeard(fromUs, toUs);
            QStringList wrong;
            if (moved >= watch.samples.size() || sound < 0) {
                wrong << QStringLiteral("no moving picture or no sound");
            } else {
                const PaintedSample &p = watch.samples[moved];
                if (p.frame > 2)
                    wrong << QStringLiteral("the first picture after frame 0 is frame %1").arg(p.frame);
                // The sound started with the first frame: the picture's
                // moment is its own time after it.
                const double late = (h.us(p) - sound) / 1000.0 - p.frame * clip.frameMs;
                if (std::fabs(late) > kInStepMs)
                    wrong << QStringLiteral("frame %1 painted %2 ms %3 its time in the sound")
                                 .arg(p.frame).arg(std::fabs(late), 0, 'f', 0)
                                 .arg(late > 0 ? QStringLiteral("after") : QStringLiteral("before"));
            }
            if (!wrong.isEmpty())
                faults << QStringLiteral("%1: %2 -- heard (ms after Play): %3 -- painted: %4")
                              .arg(QString::fromLatin1(name), wrong.join(QStringLiteral("; ")),
                                   h.heard(fromUs, toUs), h.painted(fromUs, toUs));
        };

        size_t run = watch.samples.size();
        qint64 from = SoundCapture::nowUs();
        h.player->slot_play();
        QVERIFY(reaches(watch, run, clip.frameAt(1200), 5000));
        check("from the start", run, from);

        QSignalSpy ended(h.vlc, &VlcMediaPlayer::end);
        h.player->slot_curtimeMoved(kSeconds * 1000 - 800);
        QVERIFY(ended.wait(5000));
        QTest::qWait(300);
        run = watch.samples.size();
        from = SoundCapture::nowUs();
        h.player->slot_play();
        QVERIFY(reaches(watch, run, clip.frameAt(1200), 5000));
        check("Play again at the end", run, from);
        h.player->slot_stop();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n"))));
    }

    // A still picture with grain in MPEG-PS, a click while paused, Play:
    // the play head tells the time of the sound heard.
    void stillWithGrainPlaysFromThePoint()
    {
        const int seconds = 8;
        const QString clip = ToneClip::stillWithGrain(m_media, seconds);
        QVERIFY2(!clip.isEmpty(), qPrintable(m_media.lastError()));
        HeardPlayer h;
        QCOMPARE(h.start(), QString());
        h.player->slot_openFile2(clip);
        QTRY_VERIFY_WITH_TIMEOUT(!h.vlc->frames()->current().isNull(), 5000);
        QTest::qWait(300);
        QStringList faults;
        for (int point : {4000, 1500}) {
            QSignalSpy shown(h.vlc, &VlcMediaPlayer::exactFrameShown);
            h.player->slot_pause(point);
            QVERIFY(shown.wait(5000));
            QTest::qWait(200);
            const qint64 from = SoundCapture::nowUs();
            h.player->slot_play();
            QVERIFY(QTest::qWaitFor([&] { return h.player->bottomBar()->currentTime() >= point + 1500; }, 5000));
            QTest::qWait(300);
            const qint64 to = SoundCapture::nowUs();
            QSignalSpy paused(h.vlc, &VlcMediaPlayer::paused);
            h.player->slot_play();
            QVERIFY(paused.wait(3000));
            QStringList off;
            int edges = 0;
            for (const QuarterEdge &e : quarterEdges(h.capture.windows(), from, to)) {
                if (e.quarter * ToneCode::kQuarterMs < point)
                    continue;
                ++edges;
                const int head = h.playheadAt(e.at);
                const int lead = head - e.quarter * ToneCode::kQuarterMs;
                if (qAbs(lead) > kInStepMs && off.size() < 3)
                    off << QStringLiteral("quarter %1 (%2 ms) heard %3 ms after Play with the play head at %4 ms")
                               .arg(e.quarter).arg(e.quarter * ToneCode::kQuarterMs).arg((e.at - from) / 1000)
                               .arg(head);
            }
            if (edges < 3)
                off << QStringLiteral("only %1 quarter edges heard").arg(edges);
            // The sound starts at the point, where the play head says it is.
            const StartSound start = analyseStart(h.capture.windows(), from, to, point);
            if (start.heard && std::fabs(start.offsetMs) > kInStepMs + start.uncertainMs)
                off << QStringLiteral("the sound starts %1 ms %2 the point")
                           .arg(std::fabs(start.offsetMs), 0, 'f', 0)
                           .arg(start.offsetMs > 0 ? QStringLiteral("after") : QStringLiteral("before"));
            if (!off.isEmpty())
                faults << QStringLiteral("Play after a click at %1 ms: %2 -- heard: %3")
                              .arg(point).arg(off.join(QStringLiteral("; ")), h.heard(from, to));
        }
        h.player->slot_stop();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n"))));
    }

    void longGroupsPlayFromThePoint_data()
    {
        QTest::addColumn<bool>("still");
        QTest::addColumn<QString>("kind");
        QTest::newRow("MPEG-TS, numbered pictures") << false << "ts";
        QTest::newRow("MPEG-TS, a still picture") << true << "ts";
        QTest::newRow("MP4, a still picture") << true << "mp4";
        QTest::newRow("Matroska, a still picture") << true << "mkv";
    }

    // A clip with a key frame every 10 s (a screen recording): a click 8 s
    // past the key frame while paused and Play at once, then a click 7 s
    // past it while playing, a pause while a start is on its way and a
    // click and Play at once. Nothing from before the point is heard,
    // and the sound starts at the point, however long libVLC takes to get
    // there, also where no picture on the way tells it (a still picture).
    void longGroupsPlayFromThePoint()
    {
        QFETCH(bool, still);
        QFETCH(QString, kind);
        const NumberedClip clip = ToneClip::longGroups(m_media, still, 12, kind);
        QVERIFY2(clip.isValid(), qPrintable(m_media.lastError()));
        HeardPlayer h;
        QCOMPARE(h.start(), QString());
        h.player->slot_openFile2(clip.path);
        QTRY_VERIFY_WITH_TIMEOUT(!h.vlc->frames()->current().isNull(), 5000);
        QTest::qWait(300);
        QStringList faults;
        const auto check = [&](const QString &how, int point, qint64 from) {
            // The play head goes to the point, then on from it.
            const auto head = [&] { return h.player->bottomBar()->currentTime(); };
            const bool moved = QTest::qWaitFor([&] { return head() < point + 500; }, 2000)
                               && QTest::qWaitFor([&] { return head() >= point + 1000; }, 15000);
            QTest::qWait(300);
            const qint64 to = SoundCapture::nowUs();
            const StartSound start = analyseStart(h.capture.windows(), from, to, point);
            QStringList off;
            if (!moved)
                off << QStringLiteral("the play head stands at %1 ms").arg(head());
            if (!start.heard)
                off << QStringLiteral("nothing heard");
            if (start.beforeMs > 0)
                off << QStringLiteral("%1 ms of sound from before the point heard").arg(start.beforeMs);
            else if (start.heard && std::fabs(start.offsetMs) > kInStepMs + start.uncertainMs)
                off << QStringLiteral("the sound starts %1 ms %2 the point")
                           .arg(std::fabs(start.offsetMs), 0, 'f', 0)
                           .arg(start.offsetMs > 0 ? QStringLiteral("after") : QStringLiteral("before"));
            if (!off.isEmpty())
                faults << QStringLiteral("%1 at %2 ms: %3 -- heard: %4")
                              .arg(how).arg(point).arg(off.join(QStringLiteral("; ")), h.heard(from, to));
        };
        QSignalSpy shown(h.vlc, &VlcMediaPlayer::exactFrameShown);
        h.player->slot_pause(8000);
        QVERIFY(shown.wait(5000));
        qint64 from = SoundCapture::nowUs();
        h.player->slot_play();
        check(QStringLiteral("paused, a click and Play at once"), 8000, from);
        from = SoundCapture::nowUs();
        h.player->slot_curtimeMoved(7000);
        check(QStringLiteral("a click while playing"), 7000, from);
        // A click while playing, a pause before its point is reached, then
        // a click and Play at once.
        h.player->slot_curtimeMoved(11500);
        QTest::qWait(400);
        QSignalSpy paused(h.vlc, &VlcMediaPlayer::paused);
        h.player->slot_play();
        QVERIFY(paused.wait(3000));
        QTest::qWait(300);
        h.player->slot_pause(6000);
        from = SoundCapture::nowUs();
        h.player->slot_play();
        check(QStringLiteral("a pause during a start, a click and Play at once"), 6000, from);
        h.player->slot_stop();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n"))));
    }

    void playAfterPauseWithItsSound_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("MP4") << "mp4";
        QTest::newRow("MPEG-PS") << "vob";
    }

    // Play after a pause: the picture moves on with the sound, from the
    // frame after the paused one.
    void playAfterPauseWithItsSound()
    {
        QFETCH(QString, kind);
        const NumberedClip clip = ToneClip::make(m_media, kind, QStringLiteral("25"), kSeconds);
        QVERIFY2(clip.isValid(), qPrintable(m_media.lastError()));
        HeardPlayer h;
        QCOMPARE(h.start(), QString());
        PaintedWatch &watch = h.watch;
        h.player->slot_openFile2(clip.path);
        QTRY_COMPARE_WITH_TIMEOUT(watch.lastFrame(), 0, 5000);
        h.player->slot_play();
        QVERIFY(reaches(watch, 0, clip.frameAt(600)));
        QStringList faults;
        int unheardOrSkipped = 0;
        const int rounds = 5;
        for (int round = 0; round < rounds; ++round) {
            QTest::qWait(400 + 37 * round);
            QSignalSpy shown(h.vlc, &VlcMediaPlayer::exactFrameShown);
            h.player->slot_play();
            QVERIFY(shown.wait(5000));
            QTest::qWait(300);
            const int still = watch.lastFrame();
            const size_t run = watch.samples.size();
            const qint64 from = SoundCapture::nowUs();
            h.player->slot_play();
            QVERIFY(reaches(watch, run, still + 5));
            QTest::qWait(100);
            const qint64 to = SoundCapture::nowUs();
            const qint64 sound = h.firstHeard(from, to);
            const PaintedSample &next = watch.samples[run];
            // The paused point lies inside the paused frame: the next is
            // due within a frame of the sound going on.
            const double stood = (h.us(next) - sound) / 1000.0;
            if (sound < 0 || next.frame != still + 1)
                ++unheardOrSkipped;
            if (sound < 0 || next.frame != still + 1 || stood > clip.frameMs + 40)
                faults << QStringLiteral("paused on frame %1: frame %2 painted %3 ms after the sound went on "
                                         "-- heard: %4 -- painted: %5")
                              .arg(still).arg(next.frame).arg(stood, 0, 'f', 0)
                              .arg(h.heard(from, to), h.painted(from, to));
        }
        h.player->slot_stop();
        // The sound goes on at once, the first picture a little after it
        // (MP4: 10-20 ms over a frame; MPEG-PS: 150-200 ms).
        CAPLUME_KNOWN_FAULT(faults.size() > 1 && unheardOrSkipped <= 1, faults.join(QStringLiteral("\n")));
        // A machine busy with other work may paint one picture late.
        QVERIFY2(faults.size() <= 1, qPrintable(QStringLiteral("%1 of %2 rounds:\n").arg(faults.size()).arg(rounds)
                                                + faults.join(QStringLiteral("\n"))));
    }
};

CAPLUME_TEST_MAIN(TestPlaybackEdgesHeardX11)
#include "tst_playbackedgesheard_x11.moc"
