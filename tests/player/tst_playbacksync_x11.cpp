#include <QSignalSpy>

#include <algorithm>

#include "platform/vlccommon.h"
#include "platform/vlcmediaplayer.h"
#include "player/mywidgetvideo.h"
#include "player/playerbottomform.h"
#include "player/videouiform.h"
#include "tests/support/framenumber.h"
#include "tests/support/framecues.h"
#include "tests/support/mediafixture.h"
#include "tests/support/testsupport.h"

namespace {

constexpr int kFrameMs = 40;
constexpr int kFrames = 150;
constexpr int kBits = 11;

// A 6 s clip at 25 fps whose frame number shows as 11 black and white
// blocks across its top half, with a tone; key frames every second and
// B-frames, as cameras write them.
QString numberedMp4(MediaFixture &media)
{
    const QString path = media.folder() + QStringLiteral("/numbered.mp4");
    if (QFile::exists(path))
        return path;
    return media.make(QStringLiteral("numbered.mp4"),
                      {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                       QStringLiteral("color=c=gray:s=320x240:r=25:d=6,format=gray,"
                                      "geq=lum='if(lt(Y\\,H/2)\\,255*mod(floor(N/pow(2\\,"
                                      "floor(X*11/W)))\\,2)\\,128)'"),
                       QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                       QStringLiteral("sine=frequency=440:duration=6"),
                       QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-g"),
                       QStringLiteral("25"), QStringLiteral("-bf"), QStringLiteral("2"),
                       QStringLiteral("-crf"), QStringLiteral("12"), QStringLiteral("-pix_fmt"),
                       QStringLiteral("yuv420p"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                       QStringLiteral("-shortest")});
}

// The same pictures in another container, muxed the way `arguments` say
// (the muxer's own clock offsets included).
QString numberedIn(MediaFixture &media, const QString &name, const QStringList &arguments)
{
    const QString mp4 = numberedMp4(media);
    if (mp4.isEmpty())
        return QString();
    return media.make(name, QStringList{QStringLiteral("-i"), mp4} + arguments);
}

// What one picture painted on the surface showed against what the player
// said at that moment.
struct Sample
{
    int frame = -1;    // the frame the picture is
    int playhead = -1; // the play head's time, as the transport bar shows it
    QString cue;       // the overlay's text
};

// Every picture painted while it lives.
struct Painted
{
    std::vector<Sample> samples;
    QMetaObject::Connection connection;

    Painted(VideouiForm *player)
    {
        VlcMediaPlayer *vlc = player->mediaPlayer();
        MyWidgetVideo *surface = player->videoSurface();
        PlayerBottomForm *bar = player->bottomBar();
        connection = QObject::connect(surface, &VlcWidgetVideo::picturePainted, surface, [=] {
            const QImage picture = vlc->frames()->current();
            const int frame = frameNumber(picture, kBits, picture.height() / 4);
            if (frame < 0)
                return;
            if (!samples.empty() && samples.back().frame == frame)
                return;
            samples.push_back({frame, bar->currentTime(), surface->currentOverlayText()});
        });
    }
    ~Painted() { QObject::disconnect(connection); }

    int lastFrame() const { return samples.empty() ? -1 : samples.back().frame; }
};

// libVLC's own seeks in MPEG-PS may show a few pictures it still had, or
// broken ones, before the new place's: a run counts from its last step
// back, within its first pictures.
constexpr size_t kSettling = 8;

// Empty when every picture painted after `from` was shown with the play
// head and the cue of that picture, give or take one frame (at least half
// of them exactly: a machine busy with other work shows some pictures late);
// otherwise what went wrong, picture by picture.
QString outOfStep(const std::vector<Sample> &samples, size_t from, const char *what)
{
    size_t settled = from;
    for (size_t i = from + 1; i < samples.size() && i <= from + kSettling; ++i) {
        if (samples[i].frame < samples[i - 1].frame)
            settled = i;
    }
    QStringList wrong;
    int exact = 0;
    int counted = 0;
    for (size_t i = settled; i < samples.size(); ++i) {
        const Sample &s = samples[i];
        const int playheadFrame = s.playhead / kFrameMs;
        const bool cueInStep = qAbs(s.cue.toInt() - s.frame) <= 1 && !s.cue.isEmpty();
        ++counted;
        if (playheadFrame == s.frame && s.cue == QString::number(s.frame))
            ++exact;
        if (qAbs(playheadFrame - s.frame) > 1 || !cueInStep)
            wrong << QStringLiteral("frame %1 with the play head at %2 ms and the cue \"%3\"")
                         .arg(s.frame).arg(s.playhead).arg(s.cue);
    }
    if (counted < 10)
        return QStringLiteral("%1: only %2 pictures painted").arg(what).arg(counted);
    if (!wrong.isEmpty())
        return QStringLiteral("%1: %2 of %3 pictures out of step, first: %4")
            .arg(what).arg(wrong.size()).arg(counted).arg(wrong.mid(0, 4).join(QStringLiteral("; ")));
    if (exact * 2 < counted)
        return QStringLiteral("%1: only %2 of %3 pictures exactly in step").arg(what).arg(exact).arg(counted);
    return QString();
}

// Waits until `count` new pictures have been painted since `from`.
bool paintedMore(const Painted &painted, size_t from, size_t count, int timeout = 6000)
{
    return QTest::qWaitFor([&] { return painted.samples.size() >= from + count; }, timeout);
}

} // namespace

// While a video plays, the play head, the readout and the subtitle drawn
// over the picture follow the picture on screen, in every container users
// meet, whatever clock offsets its muxer chose; and pausing keeps the
// picture that was on screen.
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
        const QStringList copy{QStringLiteral("-c"), QStringLiteral("copy")};
        QTest::newRow("MP4") << "numbered.mp4" << QStringList();
        QTest::newRow("Matroska") << "numbered.mkv" << copy;
        QTest::newRow("MPEG-TS") << "numbered.ts" << QStringList{QStringLiteral("-c:v"), QStringLiteral("copy"),
                                                               QStringLiteral("-c:a"), QStringLiteral("ac3")};
        QTest::newRow("MPEG-TS, 1.5 s mux delay, clock at 10 h")
            << "late.ts"
            << (copy + QStringList{QStringLiteral("-muxdelay"), QStringLiteral("1.5"),
                                   QStringLiteral("-output_ts_offset"), QStringLiteral("36000")});
        QTest::newRow("M2TS, 0.2 s mux delay")
            << "camera.m2ts"
            << QStringList{QStringLiteral("-c:v"), QStringLiteral("copy"), QStringLiteral("-c:a"),
                           QStringLiteral("ac3"), QStringLiteral("-f"), QStringLiteral("mpegts"),
                           QStringLiteral("-mpegts_m2ts_mode"), QStringLiteral("1"),
                           QStringLiteral("-muxdelay"), QStringLiteral("0.2")};
        QTest::newRow("MPEG-PS (MPEG-2)")
            << "dvd.vob"
            << QStringList{QStringLiteral("-c:v"), QStringLiteral("mpeg2video"), QStringLiteral("-q:v"),
                           QStringLiteral("2"), QStringLiteral("-g"), QStringLiteral("12"),
                           QStringLiteral("-bf"), QStringLiteral("2"), QStringLiteral("-c:a"),
                           QStringLiteral("mp2"), QStringLiteral("-f"), QStringLiteral("vob")};
    }

    void pictureAndPlayheadStayTogether()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, mux);
        const QString clip = mux.isEmpty() ? numberedMp4(m_media) : numberedIn(m_media, name, mux);
        QVERIFY2(!clip.isEmpty(), qPrintable(m_media.lastError()));

        const FrameCues cues(kFrames, kFrameMs);

        QWidget window;
        window.resize(640, 480);
        auto *player = new VideouiForm(&window);
        player->setGeometry(0, 0, 640, 480);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        VlcMediaPlayer *vlc = player->mediaPlayer();
        Painted painted(player);

        player->slot_openFile2(clip);
        QTRY_COMPARE_WITH_TIMEOUT(painted.lastFrame(), 0, 5000);

        // The first play, from the start.
        size_t run = painted.samples.size();
        player->slot_play();
        QVERIFY2(paintedMore(painted, run, 30), "the first play shows no pictures");
        QCOMPARE(outOfStep(painted.samples, run, "first play"), QString());

        // Paused: the picture that was on screen stays (libVLC may show one
        // more before it stops), and the play head is on it.
        QSignalSpy exact(vlc, &VlcMediaPlayer::exactFrameShown);
        const int before = painted.lastFrame();
        player->slot_play();
        QCOMPARE(vlc->state(), Vlc::Paused);
        QVERIFY(exact.wait(5000));
        QTRY_VERIFY(!exact.isEmpty());
        QTest::qWait(100);
        const int still = frameNumber(vlc->frames()->current(), kBits, vlc->frames()->current().height() / 4);
        QVERIFY2(still >= before && still <= before + 1,
                 qPrintable(QStringLiteral("frame %1 on screen when paused, frame %2 after").arg(before).arg(still)));
        QCOMPARE(vlc->time() / kFrameMs, still);
        QCOMPARE(player->bottomBar()->currentTime(), vlc->time());

        // Play after the pause.
        run = painted.samples.size();
        player->slot_play();
        QVERIFY2(paintedMore(painted, run, 25), "playing after the pause shows no pictures");
        QCOMPARE(outOfStep(painted.samples, run, "play after a pause"), QString());
        // libVLC may go on a few frames further than it paused.
        QVERIFY2(painted.samples[run].frame > still && painted.samples[run].frame <= still + 10,
                 qPrintable(QStringLiteral("frame %1 after pausing on %2").arg(painted.samples[run].frame).arg(still)));

        // Played to the end, then again from the start.
        QSignalSpy ended(vlc, &VlcMediaPlayer::end);
        player->slot_pause(5000);
        player->slot_play();
        QVERIFY(ended.wait(8000));
        QTRY_COMPARE_WITH_TIMEOUT(painted.lastFrame(), kFrames - 1, 3000);
        run = painted.samples.size();
        player->slot_play();
        QVERIFY2(paintedMore(painted, run, 30), "playing again at the end shows no pictures");
        QVERIFY2(painted.samples[run].frame < 10,
                 qPrintable(QStringLiteral("frame %1 first when playing again").arg(painted.samples[run].frame)));
        QCOMPARE(outOfStep(painted.samples, run, "play again at the end"), QString());
        player->slot_stop();
    }
};

CAPLUME_TEST_MAIN(TestPlaybackSyncX11)
#include "tst_playbacksync_x11.moc"
