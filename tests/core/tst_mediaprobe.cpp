/*
 * Generates real clips with MediaFixture once in initTestCase and checks what probeMedia and
 * probeSampleAspect read from them, including files that cannot be opened. Clips are kept by key
 * in m_clips, so the data rows name them by word. A few aspect cases build their own clips from
 * FFmpeg argument lists. Inputs that cannot be read are expected to give zeroed results and a
 * default SampleAspect.
 */
#include "tests/support/testsupport.h"

#include <opencv2/videoio.hpp>

#include "core/mediaprobe.h"
#include "tests/support/mediafixture.h"

// The one probe every caller opens a media file with: the values it reads
// from generated clips of each kind a user may open.
class TestMediaProbe : public QObject
{
    Q_OBJECT

private:
    MediaFixture m_media;
    // Maps keys to clip paths; the keys are the words used in the data rows, including a path that
    // does not exist and an empty one.
    QHash<QString, QString> m_clips;

private slots:
    void initTestCase()
    {
        QVERIFY(m_media.isValid());
        // Two seconds at 320 by 240 and 25 frames a second, so 50 frames.
        const QString normal = m_media.video(QStringLiteral("normal.mp4"), 2.0, 320, 240, 25);
        QVERIFY2(!normal.isEmpty(), qPrintable(m_media.lastError()));
        m_clips.insert(QStringLiteral("normal"), normal);
        // Built from raw arguments to get the fractional rate 30000/1001.
        const QString ntsc = m_media.make(
            QStringLiteral("ntsc.mp4"),
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("testsrc=duration=2:size=320x240:rate=30000/1001"), QStringLiteral("-pix_fmt"),
             QStringLiteral("yuv420p")});
        QVERIFY2(!ntsc.isEmpty(), qPrintable(m_media.lastError()));
        m_clips.insert(QStringLiteral("ntsc"), ntsc);
        // Stored as 240 by 320 in its own frames, unlike the rotated clip below.
        const QString portrait = m_media.video(QStringLiteral("portrait.mp4"), 2.0, 240, 320, 25, false);
        QVERIFY2(!portrait.isEmpty(), qPrintable(m_media.lastError()));
        m_clips.insert(QStringLiteral("portrait"), portrait);
        // Phone clips are stored landscape with a display matrix turning them.
        const QString rotated = m_media.make(
            QStringLiteral("rotated.mp4"),
            {QStringLiteral("-i"), normal, QStringLiteral("-c"), QStringLiteral("copy"),
             QStringLiteral("-metadata:s:v:0"), QStringLiteral("rotate=90")});
        QVERIFY2(!rotated.isEmpty(), qPrintable(m_media.lastError()));
        m_clips.insert(QStringLiteral("rotated"), rotated);
        const QString sound = m_media.audio(QStringLiteral("sound.mp3"), 2.0);
        QVERIFY2(!sound.isEmpty(), qPrintable(m_media.lastError()));
        m_clips.insert(QStringLiteral("sound"), sound);
        // Subtitle text under a video suffix, so the probe must judge by content and not by name.
        const QString text = m_media.folder() + QStringLiteral("/notes.mp4");
        TestSupport::writeBytes(text, QByteArray("1\n00:00:01,000 --> 00:00:02,000\nnot a video\n"));
        m_clips.insert(QStringLiteral("text"), text);
        // Never written, so this path does not exist.
        m_clips.insert(QStringLiteral("missing"), m_media.folder() + QStringLiteral("/gone.mp4"));
        m_clips.insert(QStringLiteral("empty name"), QString());
    }

    void probe_data()
    {
        QTest::addColumn<QString>("clip");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<qint64>("frames");
        QTest::addColumn<double>("fps");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<double>("ms");
        QTest::newRow("normal") << "normal" << true << qint64(50) << 25.0 << 320 << 240 << 2000.0;
        // The rate stays a fraction and the duration is not rounded here.
        QTest::newRow("29.97 fps") << "ntsc" << true << qint64(60) << 30000.0 / 1001.0 << 320 << 240
                                   << 60 * 1000.0 / (30000.0 / 1001.0);
        QTest::newRow("portrait") << "portrait" << true << qint64(50) << 25.0 << 240 << 320 << 2000.0;
        // The rotated clip holds landscape frames but is expected to report an upright 240 by 320
        // with the same counts.
        QTest::newRow("rotated") << "rotated" << true << qint64(50) << 25.0 << 240 << 320 << 2000.0;
        // Each failing row reports all zeros.
        QTest::newRow("sound only") << "sound" << false << qint64(0) << 0.0 << 0 << 0 << 0.0;
        QTest::newRow("not media") << "text" << false << qint64(0) << 0.0 << 0 << 0 << 0.0;
        QTest::newRow("missing") << "missing" << false << qint64(0) << 0.0 << 0 << 0 << 0.0;
        QTest::newRow("empty name") << "empty name" << false << qint64(0) << 0.0 << 0 << 0 << 0.0;
    }

    void probe()
    {
        QFETCH(QString, clip);
        const MediaProbe probe = probeMedia(m_clips.value(clip));
        QTEST(probe.opened, "opened");
        QTEST(probe.frameCount, "frames");
        QFETCH(double, fps);
        // Rates and durations are doubles, so they are compared within 1e-6 and printed with nine
        // or six decimals on failure.
        QVERIFY2(qAbs(probe.fps - fps) < 1e-6, qPrintable(QString::number(probe.fps, 'f', 9)));
        QTEST(probe.width, "width");
        QTEST(probe.height, "height");
        QFETCH(double, ms);
        QVERIFY2(qAbs(probe.durationMs - ms) < 1e-6, qPrintable(QString::number(probe.durationMs, 'f', 6)));
    }

    // The shape of the pixels, as FFmpeg reads it from the stream, the codec
    // or (MPEG-2) the sequence header's display aspect.
    void sampleAspect_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("num");
        QTest::addColumn<int>("den");
        // Each DVD row encodes MPEG-2 at a display aspect. The pixel shape is that aspect times
        // height over width, for example 16/9 × 480/720 = 32/27 and 4/3 × 576/720 = 16/15.
        const auto dvd = [](const char *size, const char *rate, const char *aspect) {
            return QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                               QStringLiteral("testsrc=duration=1:size=%1:rate=%2")
                                   .arg(QLatin1String(size), QLatin1String(rate)),
                               QStringLiteral("-c:v"), QStringLiteral("mpeg2video"), QStringLiteral("-aspect"),
                               QLatin1String(aspect), QStringLiteral("-f"), QStringLiteral("vob")};
        };
        QTest::newRow("16:9 NTSC DVD") << dvd("720x480", "30000/1001", "16:9") << 32 << 27;
        QTest::newRow("4:3 NTSC DVD") << dvd("720x480", "30000/1001", "4:3") << 8 << 9;
        QTest::newRow("4:3 PAL DVD") << dvd("720x576", "25", "4:3") << 16 << 15;
        QTest::newRow("16:9 PAL DVD") << dvd("720x576", "25", "16:9") << 64 << 45;
        // HDV sets its pixel shape directly with setsar, encoded as H.264 inside MPEG-TS.
        QTest::newRow("HDV in MPEG-TS")
            << QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("testsrc=duration=1:size=1440x1080:rate=25"), QStringLiteral("-vf"),
                           QStringLiteral("setsar=4/3"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                           QStringLiteral("-preset"), QStringLiteral("ultrafast"), QStringLiteral("-f"),
                           QStringLiteral("mpegts")}
            << 4 << 3;
        // A square file says 1:1 or nothing.
        QTest::newRow("square MP4") << QStringList() << 1 << 1;
    }
    void sampleAspect()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, num);
        QFETCH(int, den);
        // Rows with arguments build a clip named after the data tag, with spaces turned into
        // underscores; the empty list reuses the normal clip.
        const QString clip = arguments.isEmpty()
                                 ? m_clips.value(QStringLiteral("normal"))
                                 : m_media.make(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')),
                                                arguments);
        QVERIFY2(!clip.isEmpty(), qPrintable(m_media.lastError()));
        const SampleAspect aspect = probeSampleAspect(clip);
        // A square pixel may be reported as any equal pair or with num 0 for unknown.
        if (num == den)
            QVERIFY2(aspect.num == aspect.den || aspect.num == 0,
                     qPrintable(QStringLiteral("%1:%2").arg(aspect.num).arg(aspect.den)));
        else
            QCOMPARE(aspect, (SampleAspect{num, den}));
    }

    // A turned picture is given upright, as its width and height are: a
    // quarter turn swaps the pixel's sides, a half turn does not.
    void sampleAspectOfTurnedPicture_data()
    {
        QTest::addColumn<int>("turn");
        QTest::addColumn<int>("num");
        QTest::addColumn<int>("den");
        // The source is 720 by 480 at 16:9, whose pixels are 32:27, so a quarter turn gives 27:32.
        QTest::newRow("90") << 90 << 27 << 32;
        QTest::newRow("180") << 180 << 32 << 27;
        QTest::newRow("270") << 270 << 27 << 32;
    }
    void sampleAspectOfTurnedPicture()
    {
        QFETCH(int, turn);
        QFETCH(int, num);
        QFETCH(int, den);
        const QString name = QStringLiteral("turned%1.mp4").arg(turn);
        // The same wide.vob name is made again for each row and then copied with a rotation tag
        // and no re-encoding.
        const QString wide = m_media.make(
            QStringLiteral("wide.vob"),
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("testsrc=duration=1:size=720x480:rate=25"), QStringLiteral("-c:v"),
             QStringLiteral("mpeg2video"), QStringLiteral("-aspect"), QStringLiteral("16:9")});
        QVERIFY2(!wide.isEmpty(), qPrintable(m_media.lastError()));
        const QString turned = m_media.make(
            name, {QStringLiteral("-i"), wide, QStringLiteral("-c"), QStringLiteral("copy"),
                   QStringLiteral("-metadata:s:v:0"), QStringLiteral("rotate=%1").arg(turn)});
        QVERIFY2(!turned.isEmpty(), qPrintable(m_media.lastError()));
        QCOMPARE(probeSampleAspect(turned), (SampleAspect{num, den}));
    }

    void sampleAspectUnknown_data()
    {
        QTest::addColumn<QString>("clip");
        QTest::newRow("sound only") << "sound";
        QTest::newRow("not media") << "text";
        QTest::newRow("missing") << "missing";
        QTest::newRow("empty name") << "empty name";
    }
    void sampleAspectUnknown()
    {
        QFETCH(QString, clip);
        // Anything unreadable yields a default-built SampleAspect.
        QCOMPARE(probeSampleAspect(m_clips.value(clip)), SampleAspect());
    }

    // The player reads its preview frame from the capture the probe opened.
    void captureStaysOpenForTheCaller()
    {
        cv::VideoCapture capture;
        // Passing a capture makes the probe open the file into it and leave it open for reading.
        const MediaProbe probe = probeMedia(m_clips.value(QStringLiteral("normal")), &capture);
        QVERIFY(probe.opened);
        QVERIFY(capture.isOpened());
        cv::Mat frame;
        QVERIFY(capture.read(frame));
        QCOMPARE(frame.cols, 320);
        QCOMPARE(frame.rows, 240);

        // A failed probe leaves nothing of the previous file open.
        QVERIFY(!probeMedia(m_clips.value(QStringLiteral("missing")), &capture).opened);
        QVERIFY(!capture.isOpened());
    }
};

CAPLUME_TEST_MAIN(TestMediaProbe)
#include "tst_mediaprobe.moc"
