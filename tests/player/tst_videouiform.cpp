/*
 * Qt Test cases that drive VideouiForm and PlayerRules against media files generated by
 * MediaFixture. initTestCase builds the clips, sends libVLC to dummy video and audio outputs, and
 * points Global::p_videolist at m_cues. The player reads its subtitles from that list, so each
 * test appends the cues it needs and init deletes them first. The cases cover the pure rules (cue
 * lookup, duration truncation, export naming), probing and thumbnails, display aspect, and
 * playback with the subtitle overlay. They also cover standing still at the end and the guards and
 * stop paths of the exports, with every prompt recorded by ScriptedPrompts.
 */
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>

#include <limits>

#include "core/global.h"
#include "core/subtitleentry.h"
#include "platform/vlccommon.h"
#include "platform/vlcmediaplayer.h"
#include "player/mywidgetvideo.h"
#include "player/playerbottomform.h"
#include "player/playerrules.h"
#include "player/saveprocess.h"
#include "player/savevideodialog.h"
#include "player/videtopform.h"
#include "player/videouiform.h"
#include "tests/support/mediafixture.h"
#include "tests/support/scriptedprompts.h"
#include "tests/support/testsupport.h"
#include "widgets/savedialog.h"

namespace {
using TestSupport::cue;
} // namespace

// Shared state across test functions: m_cues is owned here and reached by the player only through
// Global::p_videolist, so its contents at the start of each player call decide what subtitles
// exist.
class TestVideouiForm : public QObject
{
    Q_OBJECT

private:
    // Writes generated files into folder(); a call returns an empty path on failure and
    // lastError() then holds the reason, which the QVERIFY2 checks print.
    MediaFixture m_media;
    QString m_clip;   // 3 s, 25 fps, 160 × 120, with sound
    QString m_second; // 2 s, 20 fps, 128 × 96
    QString m_notVideo;
    // Heap cues owned by the test: deleted in init before every test function and again in
    // cleanupTestCase.
    QList<SubtitleEntry *> m_cues;

    // Spins the event loop until libVLC reports the wanted state; returns false after ms
    // milliseconds so the caller's QVERIFY fails instead of hanging.
    static bool waitForState(VideouiForm &player, Vlc::State state, int ms = 5000)
    {
        return QTest::qWaitFor([&] { return player.mediaPlayer()->state() == state; }, ms);
    }

private slots:
    void initTestCase()
    {
        // Arguments are name, seconds, width, height, frames per second and whether to add sound,
        // matching the member comments: 3 s at 25 fps is 75 frames.
        m_clip = m_media.video(QStringLiteral("clip.mp4"), 3.0, 160, 120, 25, true);
        QVERIFY2(!m_clip.isEmpty(), qPrintable(m_media.lastError()));
        // The non-ASCII file name makes every later open, probe and thumbnail step handle a path
        // with Chinese characters.
        m_second = m_media.video(QStringLiteral("第二个.mp4"), 2.0, 128, 96, 20, false);
        QVERIFY2(!m_second.isEmpty(), qPrintable(m_media.lastError()));
        // A file with a video extension but 4096 bytes of 'x' as content, used wherever opening or
        // probing must fail.
        m_notVideo = m_media.folder() + QStringLiteral("/notes.mp4");
        QFile file(m_notVideo);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
        file.close();
        // Dummy outputs let libVLC decode and report states without a display or sound device; set
        // here, before any player in the tests is built.
        VlcCommon::setExtraArgs({QStringLiteral("--vout=vdummy"), QStringLiteral("--aout=adummy")});
        Global::p_videolist = &m_cues;
    }

    void cleanupTestCase()
    {
        // Cleared before the cues are deleted so the global never points at a list of freed
        // entries.
        Global::p_videolist = nullptr;
        qDeleteAll(m_cues);
    }

    void init()
    {
        // Runs before each test function, so no test sees cues left by another.
        qDeleteAll(m_cues);
        m_cues.clear();
    }

    void cueUnderPlayHead_data()
    {
        QTest::addColumn<int>("ms");
        QTest::addColumn<int>("index");
        // With the cues 500–1500, 1000–2500, 3000–4000 and 3400–3600 built below, 499 lies before
        // all of them.
        QTest::newRow("before all") << 499 << -1;
        QTest::newRow("start inclusive") << 500 << 0;
        QTest::newRow("end inclusive") << 1500 << 0;
        // 1200 lies in both the first (500–1500) and second (1000–2500) cue; the lookup returns
        // the earlier list entry.
        QTest::newRow("overlap: first in list order") << 1200 << 0;
        QTest::newRow("only the second") << 1501 << 1;
        // 2600 falls after the second cue ends at 2500 and before the third starts at 3000.
        QTest::newRow("gap") << 2600 << -1;
        // 3500 lies in the third cue (3000–4000) and the fourth (3400–3600); index 2 is expected.
        QTest::newRow("list order, not time order") << 3500 << 2;
    }
    void cueUnderPlayHead()
    {
        QFETCH(int, ms);
        QFETCH(int, index);
        m_cues << cue(500, 1500, QStringLiteral("一")) << cue(1000, 2500, QStringLiteral("二"))
               << cue(3000, 4000, QStringLiteral("三")) << cue(3400, 3600, QStringLiteral("四"));
        // Both lookups must agree on every row.
        QCOMPARE(PlayerRules::cueIndexAt(&m_cues, ms), index);
        QCOMPARE(PlayerRules::cueIndexAtTimeOfDay(&m_cues, ms), index);
    }

    void durationIsTruncated_data()
    {
        QTest::addColumn<double>("probedMs");
        QTest::addColumn<int>("ms");
        // 75 frames at 25 fps gives exactly 3000 ms.
        QTest::newRow("25 fps") << 75 * 1000.0 / 25.0 << 3000;
        // 100 × 1000 / 29.97 = 3336.67 ms; the expected 3336 shows the fraction is dropped, not
        // rounded.
        QTest::newRow("NTSC truncated") << 100 * 1000.0 / 29.97 << 3336;
        QTest::newRow("no rate") << 0.0 << 0;
        // 1e12 ms is beyond int, so the result is clamped to the largest int.
        QTest::newRow("past the int range") << 1e12 << std::numeric_limits<int>::max();
    }
    void durationIsTruncated()
    {
        QFETCH(double, probedMs);
        QFETCH(int, ms);
        QCOMPARE(PlayerRules::durationMs(probedMs), ms);
    }

    void exportNameNeverReplacesAFile()
    {
        const QString folder = m_media.folder() + QStringLiteral("/export");
        QVERIFY(QDir().mkpath(folder));
        // Several dots in the base name: the expected proposal keeps only "my", the part before
        // the first dot.
        const QString video = folder + QStringLiteral("/my.clip.v2.mp4");
        // A fixed seed makes the random suffix reproducible, so a second generator with the same
        // seed can predict it.
        QRandomGenerator random(7);
        // Cut at the first dot.
        QCOMPARE(PlayerRules::exportPathFor(video, random), folder + QStringLiteral("/my_export.mp4"));

        auto touch = [](const QString &path) {
            QFile file(path);
            return file.open(QIODevice::WriteOnly);
        };
        QVERIFY(touch(folder + QStringLiteral("/my_export.mp4")));
        // Repeats the first draw of a seed-7 generator: n is in 0..500 and is the suffix
        // exportPathFor is expected to use once the plain name is taken.
        QRandomGenerator probe(7);
        const int n = int(probe.generate() % 501);
        QRandomGenerator again(7);
        const QString randomName = PlayerRules::exportPathFor(video, again);
        QCOMPARE(randomName, folder + QStringLiteral("/my_export%1.mp4").arg(n));

        // The random name is taken too: count upward to a free one.
        QVERIFY(touch(randomName));
        QVERIFY(touch(folder + QStringLiteral("/my_export1.mp4")));
        QRandomGenerator third(7);
        const QString counted = PlayerRules::exportPathFor(video, third);
        QVERIFY(!QFileInfo::exists(counted));
        QCOMPARE(counted, folder + QStringLiteral("/my_export%1.mp4").arg(n == 2 ? 3 : 2));
    }

    void probe()
    {
        // probeVideo fills the VideoProbe fields and returns a thumbnail, using the capture object
        // passed in.
        cv::VideoCapture capture;
        VideoProbe probe;
        const QImage frame = VideouiForm::probeVideo(m_clip, &probe, &capture);
        QCOMPARE(probe.frameCount, 75);
        QCOMPARE(probe.fps, 25.0);
        QCOMPARE(probe.width, 160);
        QCOMPARE(probe.height, 120);
        QCOMPARE(probe.durationMs, 3000);
        QCOMPARE(frame.size(), QSize(160, 120));

        // The same VideoProbe is reused, so the zero checks below prove that a failed probe resets
        // every field rather than leaving the previous clip's values.
        const QImage none = VideouiForm::probeVideo(m_notVideo, &probe, &capture);
        QVERIFY(none.isNull());
        QCOMPARE(probe.frameCount, 0);
        QCOMPARE(probe.fps, 0.0);
        QCOMPARE(probe.width, 0);
        QCOMPARE(probe.height, 0);
        QCOMPARE(probe.durationMs, 0);
    }

    // The thumbnail is frame 10 as ffmpeg itself decodes it, whole, also
    // where a jump to it lands without the frames it refers to.
    void thumbnailIsWholeFrame_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("codec");
        // An open GOP HEVC stream in a transport stream: a jump near frame 10 can land on pictures
        // that refer to frames before the jump point.
        QTest::newRow("HEVC in MPEG-TS, open GOP")
            << QStringLiteral("hevc.ts")
            << QStringList{QStringLiteral("-c:v"), QStringLiteral("libx265"), QStringLiteral("-x265-params"),
                           QStringLiteral("log-level=error")};
        QTest::newRow("H.264 in MPEG-TS")
            << QStringLiteral("avc.ts") << QStringList{QStringLiteral("-c:v"), QStringLiteral("libx264")};
        // MPEG-2 with a 12-frame GOP, two B-frames and high quality, so reordered frames come
        // before frame 10.
        QTest::newRow("MPEG-2 in MPEG-PS")
            << QStringLiteral("mpeg2.mpg")
            << QStringList{QStringLiteral("-c:v"), QStringLiteral("mpeg2video"), QStringLiteral("-g"),
                           QStringLiteral("12"), QStringLiteral("-bf"), QStringLiteral("2"),
                           QStringLiteral("-q:v"), QStringLiteral("2")};
        QTest::newRow("H.264 in MP4")
            << QStringLiteral("avc.mp4") << QStringList{QStringLiteral("-c:v"), QStringLiteral("libx264")};
    }
    void thumbnailIsWholeFrame()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, codec);
        // The source is ffmpeg's lavfi test pattern, 3 s of 640×360 at 25 fps, with the row's
        // codec arguments appended.
        const QString clip = m_media.make(
            name, QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                              QStringLiteral("testsrc=duration=3:size=640x360:rate=25"),
                              QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")}
                      + codec);
        QVERIFY2(!clip.isEmpty(), qPrintable(m_media.lastError()));
        // The reference picture is made by ffmpeg's select filter, which keeps the frame whose
        // index n (counted from 0) is 10; the comma is escaped for the filter parser.
        const QString expectedPath = m_media.make(
            name + QStringLiteral(".frame10.png"),
            {QStringLiteral("-i"), clip, QStringLiteral("-vf"), QStringLiteral("select=eq(n\\,10)"),
             QStringLiteral("-frames:v"), QStringLiteral("1")});
        QVERIFY2(!expectedPath.isEmpty(), qPrintable(m_media.lastError()));
        // Both images are turned into RGB32 so each scanline can be read as QRgb values.
        const QImage expected = QImage(expectedPath).convertToFormat(QImage::Format_RGB32);

        cv::VideoCapture capture;
        VideoProbe probe;
        const QImage thumbnail =
            VideouiForm::probeVideo(clip, &probe, &capture).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(thumbnail.size(), expected.size());
        qint64 difference = 0;
        // Sums the absolute red, green and blue differences over every pixel.
        for (int y = 0; y < expected.height(); ++y) {
            const QRgb *a = reinterpret_cast<const QRgb *>(thumbnail.constScanLine(y));
            const QRgb *b = reinterpret_cast<const QRgb *>(expected.constScanLine(y));
            for (int x = 0; x < expected.width(); ++x)
                difference += qAbs(qRed(a[x]) - qRed(b[x])) + qAbs(qGreen(a[x]) - qGreen(b[x]))
                              + qAbs(qBlue(a[x]) - qBlue(b[x]));
        }
        // The mean per channel sample; for 640×360 the divisor is 691200, and a limit of 2 out of
        // 255 allows decoder rounding but not a damaged or wrong frame.
        const double mean = double(difference) / (3.0 * expected.width() * expected.height());
        QVERIFY2(mean < 2.0, qPrintable(QStringLiteral("mean difference %1 from ffmpeg's frame 10").arg(mean)));
    }

    // A file whose pixels are not square (DVDs, HDV camera files) is shown
    // at its display aspect, stored width x sample aspect : height: the
    // thumbnail, the picture on the surface and the overlay over it. The
    // subtitle keeps its size relative to the picture's height. Square
    // pixels are left as they are.
    void displayAspect_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<QSize>("display");
        // Builds lavfi test-pattern input arguments for a 2 s clip of the given size and frame
        // rate.
        const auto source = [](const char *size, const char *rate) {
            return QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                               QStringLiteral("testsrc=duration=2:size=%1:rate=%2")
                                   .arg(QLatin1String(size), QLatin1String(rate))};
        };
        // MPEG-2 in a VOB container; each DVD row adds -aspect to set the display aspect, from
        // which ffmpeg stores the sample aspect.
        const QStringList dvd{QStringLiteral("-c:v"), QStringLiteral("mpeg2video"), QStringLiteral("-f"),
                              QStringLiteral("vob")};
        // Display width is 720 × 32 / 27 = 853.3, so 853 × 480.
        QTest::newRow("16:9 NTSC DVD (SAR 32:27)")
            << QStringLiteral("ntsc169.vob")
            << source("720x480", "30000/1001") + dvd + QStringList{QStringLiteral("-aspect"), QStringLiteral("16:9")}
            << QSize(720, 480) << QSize(853, 480);
        // 720 × 8 / 9 = 640, giving 640 × 480.
        QTest::newRow("4:3 NTSC DVD (SAR 8:9)")
            << QStringLiteral("ntsc43.vob")
            << source("720x480", "30000/1001") + dvd + QStringList{QStringLiteral("-aspect"), QStringLiteral("4:3")}
            << QSize(720, 480) << QSize(640, 480);
        // 720 × 16 / 15 = 768, giving 768 × 576.
        QTest::newRow("4:3 PAL MPEG-PS (SAR 16:15)")
            << QStringLiteral("pal43.mpg")
            << source("720x576", "25") + dvd + QStringList{QStringLiteral("-aspect"), QStringLiteral("4:3")}
            << QSize(720, 576) << QSize(768, 576);
        // setsar=4/3 on 480×360 gives a display width of 480 × 4 / 3 = 640.
        QTest::newRow("HDV-like H.264 in MP4 (SAR 4:3)")
            << QStringLiteral("hdv.mp4")
            << source("480x360", "25") + QStringList{QStringLiteral("-vf"), QStringLiteral("setsar=4/3"),
                                                     QStringLiteral("-c:v"), QStringLiteral("libx264"),
                                                     QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")}
            << QSize(480, 360) << QSize(640, 360);
        // libVLC and OpenCV turn the picture upright; the pixels turn too.
        const QString hdv = m_media.make(
            QStringLiteral("hdvbase.mp4"),
            source("480x360", "25") + QStringList{QStringLiteral("-vf"), QStringLiteral("setsar=4/3"),
                                                  QStringLiteral("-c:v"), QStringLiteral("libx264"),
                                                  QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
        // The stream is copied with rotate metadata only; upright it is stored as 360 × 480, and
        // the turned sample aspect gives 360 × 3 / 4 = 270 columns.
        QTest::newRow("HDV-like H.264 turned a quarter")
            << QStringLiteral("hdvturned.mp4")
            << QStringList{QStringLiteral("-i"), hdv, QStringLiteral("-c"), QStringLiteral("copy"),
                           QStringLiteral("-metadata:s:v:0"), QStringLiteral("rotate=90")}
            << QSize(360, 480) << QSize(270, 480);
        QTest::newRow("square MP4")
            << QStringLiteral("square.mp4")
            << source("320x240", "25") + QStringList{QStringLiteral("-c:v"), QStringLiteral("libx264"),
                                                     QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")}
            << QSize(320, 240) << QSize(320, 240);
    }
    void displayAspect()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, arguments);
        QFETCH(QSize, stored);
        QFETCH(QSize, display);
        const QString clip = m_media.make(name, arguments);
        QVERIFY2(!clip.isEmpty(), qPrintable(m_media.lastError()));
        // Within a pixel or so of the display shape.
        const auto shapeOff = [&](const QSize &size) {
            // Compares the aspect ratios by cross-multiplying instead of dividing; the tolerance
            // is twice the longer display side. For 853 × 480, a picture of 854 × 480 differs by
            // 480, under 1706, and passes.
            return qAbs(qint64(size.width()) * display.height() - qint64(size.height()) * display.width())
                   > 2 * qMax(display.width(), display.height());
        };

        cv::VideoCapture capture;
        VideoProbe probe;
        const QImage frame = VideouiForm::probeVideo(clip, &probe, &capture);
        // The exports work on the stored pictures.
        QCOMPARE(QSize(probe.width, probe.height), stored);
        // The thumbnail, unlike the probe's numbers, is at the display shape.
        QCOMPARE(frame.size(), display);

        // slot_openFile2 writes its thumbnail to Global::m_currentimgfile, which is read back
        // below.
        Global::m_currentimgfile = m_media.folder() + QLatin1Char('/') + name + QStringLiteral(".png");
        VideouiForm player;
        player.resize(900, 600);
        player.show();
        player.slot_openFile2(clip);
        QCOMPARE(QImage(Global::m_currentimgfile).size(), display);

        MyWidgetVideo *surface = player.videoSurface();
        // pictureRect fits the stored size into the surface; one pair of edges must touch the
        // surface's edges, checked next.
        const QRect picture = surface->pictureRect(stored);
        QVERIFY2(!shapeOff(picture.size()), qPrintable(QStringLiteral("the picture is drawn %1 x %2")
                                                           .arg(picture.width()).arg(picture.height())));
        QVERIFY(picture.width() == surface->width() || picture.height() == surface->height());

        player.placeOverlay();
        videtopform *overlay = surface->overlayWindow();
        QVERIFY2(!shapeOff(overlay->size()), qPrintable(QStringLiteral("the overlay is %1 x %2")
                                                            .arg(overlay->width()).arg(overlay->height())));
        // The overlay's position is compared in screen coordinates with the picture's top-left
        // corner mapped from the surface.
        const QPoint offset = overlay->pos() - surface->mapToGlobal(picture.topLeft());
        QVERIFY2(offset.manhattanLength() <= 2,
                 qPrintable(QStringLiteral("the overlay is %1, %2 off the picture").arg(offset.x()).arg(offset.y())));
        // Font sizes are in stored rows: the picture's height sets the scale.
        const float byHeight = float(overlay->height()) / float(stored.height());
        QVERIFY2(qAbs(surface->currentDisplayScale() - byHeight) < 0.01f,
                 qPrintable(QStringLiteral("display scale %1 for a picture %2 rows high")
                                .arg(double(surface->currentDisplayScale())).arg(overlay->height())));
        // The preview handed to the overlay fills it.
        QVERIFY(!shapeOff(overlay->image().size()));

        // The PNG export's square pictures are of the size a player shows.
        m_cues << cue(0, 500, QStringLiteral("字幕"));
        ScriptedPrompts prompts;
        // The folder answer handed to the export's folder prompt.
        prompts.files << m_media.folder();
        auto *worker = player.findChild<SaveProcess *>();
        QTimer close;
        close.setInterval(10);
        // exportPngSequence shows a modal box; once the worker thread has finished, this timer
        // closes it so the call returns and the results can be checked.
        connect(&close, &QTimer::timeout, &player, [&] {
            if (worker->isFinished() && QApplication::activeModalWidget()) {
                close.stop();
                QApplication::activeModalWidget()->close();
            }
        });
        close.start();
        player.exportPngSequence();
        // Output goes into a folder named after the clip's base name inside the chosen folder.
        const QString folder = m_media.folder() + QLatin1Char('/') + QFileInfo(clip).baseName();
        QCOMPARE(QImage(folder + QStringLiteral("/1.png")).size(), display);
        QFile list(folder + QStringLiteral("/video.xml"));
        QVERIFY(list.open(QIODevice::ReadOnly));
        // The XML list must record the display width, not the stored one.
        QVERIFY(list.readAll().contains(QStringLiteral("<width>%1</width>").arg(display.width()).toUtf8()));
    }

    void playbackWithSubtitles()
    {
        // Built before the player so every prompt during the test is recorded, including libVLC's
        // error box at the end.
        ScriptedPrompts prompts;
        Global::m_currentimgfile = m_media.folder() + QStringLiteral("/thumb.png");
        // Two cues with a gap at 900–1000, so the overlay text tells which cue is under the play
        // head.
        m_cues << cue(0, 900, QStringLiteral("第一句")) << cue(1000, 3000, QStringLiteral("第二句"));

        VideouiForm player;
        player.show();
        QSignalSpy fileChanged(&player, &VideouiForm::fileChanged);
        QSignalSpy subIndex(&player, &VideouiForm::sendsubindex);
        QList<int> frames;
        bool offThread = false;
        connect(&player, &VideouiForm::frameChanged, this, [&](int ms) {
            frames << ms;
            offThread = offThread || QThread::currentThread() != thread();
        });
        MyWidgetVideo *surface = player.videoSurface();

        player.slot_openFile2(m_clip);
        // fileChanged is checked at once, so slot_openFile2 emits it before returning.
        QCOMPARE(fileChanged.count(), 1);
        QCOMPARE(fileChanged.at(0).at(0).toString(), m_clip);
        QCOMPARE(player.probe().frameCount, 75);
        QCOMPARE(QImage(Global::m_currentimgfile).size(), QSize(160, 120));
        QVERIFY(surface->overlayWindow()->isVisible());
        // Loading leaves the player paused at 0 with the button offering play,
        // also when libVLC's "playing" comes after the pause (a slow open).
        QVERIFY(waitForState(player, Vlc::Paused));
        QPushButton *playButton =
            player.bottomBar()->findChild<QPushButton *>(QStringLiteral("m_play_btn"));
        QCOMPARE(playButton->toolTip(), QStringLiteral("播放"));
        // Calling slot_playing by hand stands in for a late "playing" event; the button must keep
        // offering play.
        player.slot_playing();
        QCOMPARE(playButton->toolTip(), QStringLiteral("播放"));

        player.slot_play();
        QVERIFY(waitForState(player, Vlc::Playing));
        QCOMPARE(playButton->toolTip(), QStringLiteral("暂停"));
        // The 3000 ms clip must report most of its length once playing.
        QVERIFY(QTest::qWaitFor([&] { return player.bottomBar()->totalTime() > 2800; }, 3000));
        QVERIFY(QTest::qWaitFor([&] { return !subIndex.isEmpty(); }, 3000));
        QVERIFY(!offThread);
        QVERIFY(!frames.isEmpty());
        QVERIFY(!surface->currentOverlayText().isEmpty());

        // A click on the timeline: pause and seek into the second cue.
        player.slot_pause(1500);
        QVERIFY(waitForState(player, Vlc::Paused));
        // Seeks land near the asked time; 150 ms leaves room for frame steps of 40 ms at 25 fps.
        QVERIFY(QTest::qWaitFor([&] { return qAbs(player.mediaPlayer()->time() - 1500) < 150; }, 3000));
        player.refreshOverlayAtCurrentTime();
        QCOMPARE(surface->currentOverlayText(), QStringLiteral("第二句"));
        // The cue moves away: the overlay must not keep its text.
        m_cues[1]->setStart(2500);
        player.refreshOverlayAtCurrentTime();
        QCOMPARE(surface->currentOverlayText(), QString());
        // Restored so the later replay still sees both cues.
        m_cues[1]->setStart(1000);
        // On a paused player a timeline click only seeks.
        player.slot_pause(500);
        QVERIFY(QTest::qWaitFor([&] { return qAbs(player.mediaPlayer()->time() - 500) < 150; }, 3000));
        QCOMPARE(player.mediaPlayer()->state(), Vlc::Paused);
        // The bar shows the asked time exactly, not the time libVLC lands on.
        QCOMPARE(player.bottomBar()->currentTime(), 500);

        // Stop clears the overlay and the total time.
        player.slot_stop();
        QVERIFY(waitForState(player, Vlc::Stopped));
        QCOMPARE(surface->currentOverlayText(), QString());
        QCOMPARE(player.bottomBar()->totalTime(), 0);

        // Playing again reopens from 0 and shows subtitles again.
        frames.clear();
        subIndex.clear();
        player.slot_play();
        QVERIFY(waitForState(player, Vlc::Playing));
        QVERIFY(QTest::qWaitFor([&] { return !subIndex.isEmpty(); }, 3000));
        // The first frame after a replay is from the first second, so playback restarted near 0
        // rather than resuming at 500.
        QVERIFY(frames.first() < 1000);
        // Either cue may be on screen, depending on when the first subtitle index arrives.
        QVERIFY(QStringList({QStringLiteral("第一句"), QStringLiteral("第二句")})
                    .contains(surface->currentOverlayText()));

        // A second file replaces the first.
        player.slot_openFile2(m_second);
        QCOMPARE(fileChanged.count(), 2);
        QCOMPARE(fileChanged.last().at(0).toString(), m_second);
        QCOMPARE(player.probe().width, 128);
        QCOMPARE(player.probe().fps, 20.0);
        QCOMPARE(QImage(Global::m_currentimgfile).size(), QSize(128, 96));
        QVERIFY(waitForState(player, Vlc::Paused));
        // Switching files must not raise any prompt.
        QVERIFY(prompts.asked.isEmpty());

        // A file that is not a video: probe reset, libVLC's error box.
        player.slot_openFile2(m_notVideo);
        QVERIFY(QTest::qWaitFor([&] { return !prompts.asked.isEmpty(); }, 5000));
        QCOMPARE(prompts.asked.first().title, QStringLiteral("播放异常"));
        QCOMPARE(prompts.asked.first().text, QStringLiteral("请更换视频源后重试"));
        const VideoProbe reset = player.probe();
        QCOMPARE(reset.frameCount, 0);
        QCOMPARE(reset.width, 0);
        QCOMPARE(reset.durationMs, 0);
        // No preview: the draft keeps its thumbnail.
        QCOMPARE(QImage(Global::m_currentimgfile).size(), QSize(128, 96));
    }

    // Played to the end, the player stands still there as after a pause:
    // the bar and the timeline keep the end and the cue there, an edit of
    // that cue shows, and a seek moves them all.
    void endStandsStill()
    {
        ScriptedPrompts prompts;
        // The cue spans the clip's end at 3000 ms, so it is still under the play head on the last
        // frame.
        m_cues << cue(2500, 3100, QStringLiteral("最后一句"));
        VideouiForm player;
        player.show();
        QList<int> times;
        connect(&player, &VideouiForm::frameChanged, this, [&](int ms) { times << ms; });
        MyWidgetVideo *surface = player.videoSurface();
        VlcMediaPlayer *vlc = player.mediaPlayer();
        player.slot_openFile2(m_clip);
        QVERIFY(waitForState(player, Vlc::Paused));
        // Spy made after loading, so only the end reached by the playback below counts.
        QSignalSpy end(vlc, &VlcMediaPlayer::end);
        // On a paused player this only seeks; the play that follows then runs the last half
        // second.
        player.slot_pause(2500);
        player.slot_play();
        QVERIFY(end.wait(5000));
        // On the last frame, 2960 to 2999 ms, once its picture is decoded.
        QTRY_COMPARE(vlc->time(), 2999);
        QTRY_COMPARE(times.last(), 2999);
        QCOMPARE(player.bottomBar()->currentTime(), 2999);
        QCOMPARE(surface->currentOverlayText(), QStringLiteral("最后一句"));
        QCOMPARE(player.bottomBar()->findChild<QPushButton *>(QStringLiteral("m_play_btn"))->toolTip(),
                 QStringLiteral("播放"));

        // The cue is changed in place; a refresh must redraw from the list instead of keeping the
        // old text.
        m_cues[0]->text = QStringLiteral("改过的");
        player.refreshOverlayAtCurrentTime();
        QCOMPARE(surface->currentOverlayText(), QStringLiteral("改过的"));

        // A timeline move after the end seeks without restarting: the state stays Ended while the
        // time, bar and overlay follow to 1000, where no cue lies.
        player.slot_curtimeMoved(1000);
        QCOMPARE(vlc->state(), Vlc::Ended);
        QCOMPARE(vlc->time(), 1000);
        QTRY_COMPARE(times.last(), 1000);
        QCOMPARE(player.bottomBar()->currentTime(), 1000);
        QCOMPARE(surface->currentOverlayText(), QString());
        QVERIFY(prompts.asked.isEmpty());
    }

    // With no video loaded, play asks for a file through the "open" prompt; prompts.files is left
    // empty and videoPath stays empty.
    void playWithoutFileAsksForOne()
    {
        ScriptedPrompts prompts;
        VideouiForm player;
        player.slot_play();
        QCOMPARE(prompts.asked.size(), 1);
        QCOMPARE(prompts.asked.first().what, QStringLiteral("open"));
        QCOMPARE(prompts.asked.first().title, QStringLiteral("打开视频文件"));
        QVERIFY(player.videoPath.isEmpty());
    }

    // Both exports, with no video loaded, each produce one "提示" prompt, and the export dialog is
    // never shown.
    void exportsNeedAVideo()
    {
        ScriptedPrompts prompts;
        VideouiForm player;
        player.showExportVideoDialog();
        player.exportPngSequence();
        QCOMPARE(prompts.asked.size(), 2);
        for (const ScriptedPrompts::Asked &asked : prompts.asked)
            QCOMPARE(asked.title, QStringLiteral("提示"));
        QVERIFY(player.exportDialog()->isHidden());
    }

    // The XML+PNG export at a large cue count: a second export started
    // while it runs is refused at once (never a wait on the window's
    // thread), and closing its box stops it and removes what it wrote.
    void pngExportStopsWhenItsBoxCloses()
    {
        // 20000 cues one second apart make the export long enough to still be running when the
        // poll below acts.
        for (int i = 0; i < 20000; ++i)
            m_cues << cue(i * 1000, i * 1000 + 500, QStringLiteral("第%1句").arg(i));
        QTemporaryDir out;
        // The export folder is named after the clip's base name, as in displayAspect.
        const QString folder = out.path() + QStringLiteral("/clip");
        ScriptedPrompts prompts;
        // One folder answer for each of the two export calls.
        prompts.files << out.path() << out.path();
        VideouiForm player;
        player.slot_openFile2(m_clip);
        auto *worker = player.findChild<SaveProcess *>();

        qint64 secondMs = -1;
        QElapsedTimer sinceClose;
        QTimer poll;
        poll.setInterval(5);
        // Waits until the third picture exists, so the export is under way, then times the second
        // export call and clicks the box's close button.
        connect(&poll, &QTimer::timeout, &player, [&] {
            if (!QFileInfo::exists(folder + QStringLiteral("/3.png")))
                return;
            poll.stop();
            QElapsedTimer second;
            second.start();
            player.exportPngSequence();
            // A refusal must return quickly; a wait for the running export would make this exceed
            // the 2000 ms limit checked below.
            secondMs = second.elapsed();
            sinceClose.start();
            TestSupport::child<QPushButton>(QApplication::activeModalWidget(), "pushButton_close_2")->click();
        });
        poll.start();
        // The first export returns once its box has been closed; the poll fires inside its event
        // loop.
        player.exportPngSequence();

        // Waits for the worker thread; stopMs is the time from the close click to the worker's
        // end.
        QVERIFY(worker->wait(10000));
        const qint64 stopMs = sinceClose.elapsed();
        QVERIFY2(secondMs >= 0 && secondMs < 2000, qPrintable(QString::number(secondMs)));
        QVERIFY2(stopMs < 2000, qPrintable(QString::number(stopMs)));
        QVERIFY(prompts.messages().contains(QStringLiteral("正在导出，请稍后再试。")));
        // Closing the box removes the folder the stopped export wrote.
        QVERIFY(!QFileInfo::exists(folder));
    }

    void exportDialogProposalAndFrames()
    {
        m_cues << cue(1000, 2000, QStringLiteral("a"));
        VideouiForm player;
        player.slot_openFile2(m_clip);
        // Queued with no delay, the reject runs as soon as the modal dialog's event loop starts,
        // so showExportVideoDialog returns.
        QTimer::singleShot(0, player.exportDialog(), &QDialog::reject);
        player.showExportVideoDialog();
        // The proposal is the clip's name with "_export" in the clip's own folder.
        QCOMPARE(player.currentExportPath(), m_media.folder() + QStringLiteral("/clip_export.mp4"));
        QCOMPARE(player.exportDialog()->path(), player.currentExportPath());
        // Frames come from the cue times at 25 fps: 1000 ms × 25 / 1000 = 25 and 2000 ms gives 50.
        QCOMPARE(m_cues.first()->startframe, 25);
        QCOMPARE(m_cues.first()->endframe, 50);
    }

    void stoppedExportKeepsTheUsersFile()
    {
        const QString existing = m_media.folder() + QStringLiteral("/mine.mp4");
        QFile file(existing);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep");
        file.close();
        VideouiForm player;
        // The export path names a file the user already has.
        player.exportPath = existing;
        // A stop followed by a finish must leave that existing file in place.
        player.recvstopcommand();
        player.recvfinishcommand();
        QVERIFY(QFileInfo::exists(existing));
    }
};

// The trailing moc include supplies the meta-object code for the Q_OBJECT class defined in this
// .cpp file.
CAPLUME_TEST_MAIN(TestVideouiForm)
#include "tst_videouiform.moc"
