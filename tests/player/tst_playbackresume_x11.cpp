#include <QSignalSpy>
#include <QTimer>

#include <algorithm>

#include "platform/vlccommon.h"
#include "platform/vlcmediaplayer.h"
#include "player/mywidgetvideo.h"
#include "player/videouiform.h"
#include "player/videtopform.h"
#include "tests/support/framecues.h"
#include "tests/support/mediafixture.h"
#include "tests/support/numberedclip.h"
#include "tests/support/playbackedges.h"
#include "tests/support/testsupport.h"
#include "tests/support/toneclip.h"

namespace {

constexpr int kSeconds = 6;

// Every time the overlay was painted, with the cue it showed (watch clock).
class OverlayWatch : public QObject
{
public:
    OverlayWatch(VideouiForm *player, const QElapsedTimer &clock)
        : m_surface(player->videoSurface()), m_clock(clock)
    {
        m_surface->overlayWindow()->installEventFilter(this);
    }
    ~OverlayWatch() override { m_surface->overlayWindow()->removeEventFilter(this); }

    std::vector<std::pair<qint64, QString>> drawn;

    // When the cue of `frame` was first drawn from `since` on; -1 if never.
    qint64 drawnAt(int frame, qint64 since) const
    {
        const QString text = QString::number(frame);
        for (const auto &d : drawn) {
            if (d.first >= since && d.second == text)
                return d.first;
        }
        return -1;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched == m_surface->overlayWindow()) {
            const QString text = m_surface->currentOverlayText();
            if (drawn.empty() || drawn.back().second != text)
                drawn.emplace_back(m_clock.elapsed(), text);
        }
        return false;
    }

private:
    MyWidgetVideo *m_surface;
    const QElapsedTimer &m_clock;
};

} // namespace

// Playing on after a pause, and the ruler while playing: the pictures go on
// from the one shown, and the play head stays on them.
class TestPlaybackResumeX11 : public QObject
{
    Q_OBJECT

private:
    MediaFixture m_media;

private slots:
    void initTestCase()
    {
        VlcCommon::setExtraArgs({QStringLiteral("--aout=adummy")});
    }

    void pauseAndPlayOn_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("rate");
        QTest::newRow("MP4") << "mp4" << "25";
        QTest::newRow("MPEG-TS") << "ts" << "25";
        QTest::newRow("MPEG-PS") << "vob" << "25";
        QTest::newRow("MPEG-PS, NTSC DVD (720x480, 29.97 fps, 16:9)") << "dvd" << "30000/1001";
    }

    // A pause stands on the picture last shown while playing, or on one of
    // the few libVLC still shows (never one before it), and Play goes on
    // with the frame after it.
    void pauseAndPlayOn()
    {
        QFETCH(QString, kind);
        QFETCH(QString, rate);
        const NumberedClip clip = kind == QLatin1String("dvd") ? ToneClip::dvd(m_media, rate, kSeconds)
                                                                : ToneClip::make(m_media, kind, rate, kSeconds);
        QVERIFY2(clip.isValid(), qPrintable(m_media.lastError()));
        PlayerWindow w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        VideouiForm *player = w.player;
        VlcMediaPlayer *vlc = player->mediaPlayer();
        PaintedWatch watch(player);
        player->slot_openFile2(clip.path);
        QTRY_COMPARE_WITH_TIMEOUT(watch.lastFrame(), 0, 5000);
        player->slot_play();
        QVERIFY(QTest::qWaitFor([&] { return watch.lastFrame() >= clip.frameAt(600); }, 5000));
        QStringList backs;
        int stepsBack = 0;
        QStringList skips;
        const int rounds = 6;
        for (int round = 0; round < rounds; ++round) {
            // Paused at different places within a frame: some way after a
            // picture was painted.
            QTest::qWait(300);
            int before = -1;
            QTimer pause;
            pause.setSingleShot(true);
            pause.setTimerType(Qt::PreciseTimer);
            QObject::connect(&pause, &QTimer::timeout, player, [&] {
                before = watch.lastFrame();
                player->slot_play();
            });
            const QMetaObject::Connection painted = QObject::connect(
                player->videoSurface(), &VlcWidgetVideo::picturePainted, &pause,
                [&] {
                    if (!pause.isActive() && before < 0)
                        pause.start(int(round * clip.frameMs / rounds));
                },
                Qt::QueuedConnection);
            QSignalSpy shown(vlc, &VlcMediaPlayer::exactFrameShown);
            QVERIFY(QTest::qWaitFor([&] { return before >= 0; }, 3000));
            QObject::disconnect(painted);
            QCOMPARE(vlc->state(), Vlc::Paused);
            QVERIFY(shown.wait(5000));
            // libVLC still shows the few pictures it had ready: the pause
            // stands where libVLC stopped, never before the picture that was
            // on screen.
            QTest::qWait(400);
            const int still = watch.lastFrame();
            if (still < before || still > before + 3)
                backs << QStringLiteral("frame %1 on screen when paused, frame %2 after").arg(before).arg(still);
            if (still < before)
                ++stepsBack;
            const size_t run = watch.samples.size();
            const qint64 asked = watch.clock.elapsed();
            player->slot_play();
            QVERIFY2(watch.paintedMore(run, 3), "playing after the pause shows no pictures");
            if (watch.samples[run].frame != still + 1)
                skips << QStringLiteral("paused on %1: %2").arg(still).arg(picturesFrom(watch, run, asked, 4));
        }
        player->slot_stop();
        // libVLC stops in MPEG-PS up to five frames past the picture on
        // screen, and in MP4 drops now and then the frame after the paused
        // one as late when it plays on.
        CAPLUME_KNOWN_FAULT(stepsBack == 0 && (!backs.isEmpty() || skips.size() > 1),
                            backs.join(QStringLiteral("; ")) + QStringLiteral("; skipped: ") + skips.join(QStringLiteral("; ")));
        QVERIFY2(backs.isEmpty(), qPrintable(QStringLiteral("%1 of %2 pauses showed another picture: %3")
                                                 .arg(backs.size()).arg(rounds).arg(backs.join(QStringLiteral("; ")))));
        // A machine busy with other work may paint a picture late, which
        // skips one now and then.
        QVERIFY2(skips.size() <= 1,
                 qPrintable(QStringLiteral("%1 of %2 times Play after a pause did not show the next frame first: %3")
                                .arg(skips.size()).arg(rounds).arg(skips.join(QStringLiteral("; ")))));
    }

    void seekWhilePlayingInMp4_data()
    {
        QTest::addColumn<QString>("rate");
        QTest::newRow("25 fps") << "25";
        QTest::newRow("23.976 fps") << "24000/1001";
        QTest::newRow("29.97 fps") << "30000/1001";
    }

    // The ruler while playing, in MP4: once the point's picture is shown
    // no picture of the old place comes, and the play head stands on the
    // picture shown from the first pictures on.
    void seekWhilePlayingInMp4()
    {
        QFETCH(QString, rate);
        const NumberedClip clip = ToneClip::make(m_media, QStringLiteral("mp4"), rate, kSeconds);
        QVERIFY2(clip.isValid(), qPrintable(m_media.lastError()));
        PlayerWindow w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        VideouiForm *player = w.player;
        PaintedWatch watch(player);
        player->slot_openFile2(clip.path);
        QTRY_COMPARE_WITH_TIMEOUT(watch.lastFrame(), 0, 5000);
        player->slot_play();
        QVERIFY(QTest::qWaitFor([&] { return watch.lastFrame() >= clip.frameAt(1500); }, 5000));
        QStringList old;
        std::vector<double> leads;
        QStringList leadSeen;
        // Back to the start, forward inside a frame, back, to the start again.
        for (int point : {0, 3020, 1500, 0, 4210, 0}) {
            const int target = clip.frameAt(point);
            const int before = watch.lastFrame();
            const size_t run = watch.samples.size();
            const qint64 asked = watch.clock.elapsed();
            player->slot_curtimeMoved(point);
            QVERIFY(reaches(watch, run, target + clip.frameAt(1000)));
            // The first picture of the point (the old place's last may come before it).
            size_t first = run;
            while (first < watch.samples.size()
                   && (watch.samples[first].frame < target || watch.samples[first].frame > target + 3))
                ++first;
            // After it, every picture is of the new place: none before the
            // point, none further on than the time since allows.
            for (size_t i = first + 1; i < watch.samples.size(); ++i) {
                const qint64 since = watch.samples[i].at - watch.samples[first].at;
                if (watch.samples[i].frame < target
                    || watch.samples[i].frame > target + 5 + int(since / clip.frameMs)) {
                    old << QStringLiteral("the ruler at %1 ms with frame %2 on screen: %3")
                               .arg(point).arg(before).arg(picturesFrom(watch, run, asked));
                    break;
                }
            }
            QStringList heads;
            for (size_t i = first; i < watch.samples.size() && watch.samples[i].at - watch.samples[first].at < 1000; ++i) {
                const double lead = watch.samples[i].playhead - watch.samples[i].frame * clip.frameMs;
                leads.push_back(lead);
                if (heads.size() < 6)
                    heads << QStringLiteral("%1@%2").arg(watch.samples[i].frame).arg(watch.samples[i].playhead);
            }
            leadSeen << QStringLiteral("%1 ms: %2").arg(point).arg(heads.join(QLatin1Char(' ')));
            QTest::qWait(300);
        }
        player->slot_stop();
        QVERIFY2(old.isEmpty(), qPrintable(old.join(QStringLiteral("\n"))));
        QVERIFY(leads.size() >= 60);
        std::sort(leads.begin(), leads.end());
        const double p90 = leads[leads.size() * 9 / 10];
        // The play head stands on the picture shown: between its start and
        // the next picture's. The time comes with each picture, so a busy
        // machine paints some late but with their own time.
        // At 29.97 libVLC shows the point's picture, then the next one a
        // frame late: the play head leads it.
        CAPLUME_KNOWN_FAULT(p90 >= clip.frameMs + 5 && leads.front() >= -clip.frameMs,
                            QStringLiteral("the play head %1 ms ahead of the picture's start (p90)").arg(p90));
        QVERIFY2(p90 < clip.frameMs + 5 && leads.front() >= -clip.frameMs,
                 qPrintable(QStringLiteral("the play head %1 ms ahead of the picture's start (p90 of the first "
                                           "second after each seek; least %2 ms): %3")
                                .arg(p90, 0, 'f', 0).arg(leads.front(), 0, 'f', 0).arg(leadSeen.join(QStringLiteral("; ")))));
    }

    void cueWithItsPicture_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("MPEG-TS, 1.2 s lead") << "ts-1.2";
        QTest::newRow("MPEG-TS") << "ts";
        QTest::newRow("MPEG-PS") << "vob";
    }

    // The first play: the cue of each picture is drawn with it.
    void cueWithItsPicture()
    {
        QFETCH(QString, kind);
        const NumberedClip clip = ToneClip::make(m_media, kind, QStringLiteral("25"), kSeconds);
        QVERIFY2(clip.isValid(), qPrintable(m_media.lastError()));
        const FrameCues cues(int(kSeconds * 1000 / clip.frameMs), clip.frameMs);
        PlayerWindow w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        VideouiForm *player = w.player;
        PaintedWatch watch(player);
        OverlayWatch overlay(player, watch.clock);
        player->slot_openFile2(clip.path);
        QTRY_COMPARE_WITH_TIMEOUT(watch.lastFrame(), 0, 5000);
        const size_t run = watch.samples.size();
        const qint64 asked = watch.clock.elapsed();
        player->slot_play();
        QVERIFY(QTest::qWaitFor([&] { return watch.lastFrame() >= clip.frameAt(3000); }, 6000));
        player->slot_stop();
        QStringList late;
        int drawnCues = 0;
        for (size_t i = run; i < watch.samples.size(); ++i) {
            const PaintedSample &s = watch.samples[i];
            const qint64 at = overlay.drawnAt(s.frame, asked);
            if (at < 0)
                continue;
            ++drawnCues;
            // The cue comes with the picture's time, in the same turn of
            // the event loop: a frame either way is room for a busy machine.
            if (qAbs(at - s.at) > qint64(clip.frameMs + 20) && late.size() < 5)
                late << QStringLiteral("cue %1 drawn %2 ms %3 its picture")
                            .arg(s.frame).arg(qAbs(at - s.at))
                            .arg(at > s.at ? QStringLiteral("after") : QStringLiteral("before"));
        }
        QVERIFY2(drawnCues >= 40, qPrintable(QStringLiteral("only %1 cues drawn").arg(drawnCues)));
        QVERIFY2(late.isEmpty(), qPrintable(late.join(QStringLiteral("; "))
                                            + QStringLiteral(" (pictures: %1)").arg(picturesFrom(watch, run, asked, 16))));
    }
};

CAPLUME_TEST_MAIN(TestPlaybackResumeX11)
#include "tst_playbackresume_x11.moc"
