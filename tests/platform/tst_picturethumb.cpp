/*
 * Tests three pieces. PictureThumb is a small signature of an RGB32 picture. ThumbMatch picks one
 * time out of per-frame distances. ExactFrameDecoder::matchFrame searches a file's frames within a
 * time window for a thumb. Clips are generated with FFmpeg through MediaFixture, and one frame of
 * each is decoded again by the FFmpeg program at another size and range, so a match must survive a
 * different decoder's scaling and colour conversion.
 */
#include <QFile>
#include <QImage>
#include <QPainter>

#include "platform/exactframe.h"
#include "platform/picturethumb.h"
#include "tests/support/mediafixture.h"
#include "tests/support/testsupport.h"

namespace {

PictureThumb thumbOf(const QImage &picture)
{
    // The line stride is passed along with the size, so the thumb reads each line from its own
    // start.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    return PictureThumb::fromRgb32(rgb.constBits(), rgb.width(), rgb.height(), rgb.bytesPerLine());
}

// A picture of random blocks, the same for the same seed.
QImage blocks(int seed, int width = 320, int height = 180)
{
    QImage picture(width, height, QImage::Format_RGB32);
    // The seeded generator makes the colours depend only on seed: blocks(1) twice gives the same
    // picture, and blocks(2) a different one.
    QRandomGenerator random{quint32(seed)};
    QPainter painter(&picture);
    for (int y = 0; y < height; y += 10)
        for (int x = 0; x < width; x += 10)
            painter.fillRect(x, y, 10, 10, QColor::fromRgb(random.bounded(256), random.bounded(256), random.bounded(256)));
    return picture;
}

// A 4 s clip whose frames all differ (the test picture moves), with B-frames
// and a key frame every second.
QStringList movingClip()
{
    // testsrc2 at 320x240, 25 frames a second for 4 s, gives 100 frames 40 ms apart. -g 25 puts a
    // key frame every 25 frames, and -bf 2 allows two B-frames.
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("testsrc2=s=320x240:r=25:d=4"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
            QStringLiteral("-g"), QStringLiteral("25"), QStringLiteral("-bf"), QStringLiteral("2"),
            QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};
}

} // namespace

// Which of a file's frames a picture is: the player finds libVLC's pictures
// among ours this way.
class TestPictureThumb : public QObject
{
    Q_OBJECT

private:
    // Creates the generated clips and PNGs in its folder; make returns the path, or an empty one
    // on failure, with lastError saying why.
    MediaFixture m_media;

    // Frame `n` of the file as another decoder and colour conversion give
    // it: FFmpeg's own program, the full range, scaled, as a PNG.
    QImage otherDecode(const QString &clip, int n, const QString &name)
    {
        // The comma in eq(n,N) is escaped so the filter parser does not take it as a separator.
        // The chosen frame is scaled by 1.5 with bicubic filtering into the full range, and only
        // that frame is written.
        const QString path = m_media.make(
            name, {QStringLiteral("-i"), clip, QStringLiteral("-vf"),
                   QStringLiteral("select=eq(n\\,%1),scale=iw*3/2:ih*3/2:flags=bicubic:out_range=pc").arg(n),
                   QStringLiteral("-frames:v"), QStringLiteral("1")});
        // A failed make gives a null image, which the callers check with isNull.
        return path.isEmpty() ? QImage() : QImage(path);
    }

private slots:
    void thumbs()
    {
        const QImage a = blocks(1);
        // The same picture: nothing between them; a flat one has no thumb.
        QCOMPARE(thumbOf(a).distance(thumbOf(a)), 0.0);
        QImage flat(320, 180, QImage::Format_RGB32);
        flat.fill(Qt::black);
        QVERIFY(!thumbOf(flat).isValid());
        QCOMPARE(thumbOf(flat).distance(thumbOf(a)), -1.0);
        QVERIFY(!thumbOf(QImage(40, 20, QImage::Format_RGB32)).isValid());

        // Brighter, of less contrast, scaled: still the same picture.
        QImage faded = a.copy();
        // Each channel becomes 30 plus three quarters of itself, so 0 maps to 30 and 255 to 221:
        // brighter, with less contrast.
        for (int y = 0; y < faded.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(faded.scanLine(y));
            for (int x = 0; x < faded.width(); ++x)
                line[x] = qRgb(30 + qRed(line[x]) * 3 / 4, 30 + qGreen(line[x]) * 3 / 4, 30 + qBlue(line[x]) * 3 / 4);
        }
        const double sameFrame = thumbOf(faded).distance(thumbOf(a));
        // Fading and scaling must each stay below a quarter of ThumbMatch::kSameFrame.
        QVERIFY2(sameFrame < ThumbMatch::kSameFrame / 4, qPrintable(QString::number(sameFrame)));
        const double scaled = thumbOf(a.scaled(1280, 720)).distance(thumbOf(a));
        QVERIFY2(scaled < ThumbMatch::kSameFrame / 4, qPrintable(QString::number(scaled)));
        // Another picture is far.
        const double other = thumbOf(blocks(2)).distance(thumbOf(a));
        QVERIFY2(other > 1.0, qPrintable(QString::number(other)));
    }

    void match_data()
    {
        // The distance at index i belongs to the frame at i × 40 ms, as match() adds them.
        QTest::addColumn<QList<double>>("distances"); // of the frames at 0, 40, 80...
        QTest::addColumn<int>("ms");
        QTest::newRow("one clearly") << QList<double>{1.9, 0.01, 1.2} << 40;
        QTest::newRow("the only one") << QList<double>{0.02} << 0;
        // 0.3 is the smallest distance but not close enough to count.
        QTest::newRow("none close") << QList<double>{1.9, 0.3, 1.2} << int(ThumbMatch::kNothingClose);
        QTest::newRow("a still stretch")
            << QList<double>{0.01, 0.012, 0.011, 1.5} << int(ThumbMatch::kSeveralAlike);
        // Close frames at 0 and 80, with a far one between them, still count as several alike.
        QTest::newRow("alike again further on") << QList<double>{0.01, 1.4, 0.012} << int(ThumbMatch::kSeveralAlike);
        // 0.001 is far below 0.05, so 40 wins instead of both counting as alike.
        QTest::newRow("two close, one closer") << QList<double>{0.05, 0.001, 1.5} << 40;
        // Three neighbouring close frames give the closest one, 0.0005 at 80, rather than several
        // alike.
        QTest::newRow("next frames alike (a high frame rate, a slow pan)")
            << QList<double>{1.5, 0.004, 0.0005, 0.003, 1.4} << 80;
        // Distances of -1 (no thumb) are never a match, and with nothing added the answer is
        // kNothingClose too.
        QTest::newRow("no thumbs") << QList<double>{-1, -1} << int(ThumbMatch::kNothingClose);
        QTest::newRow("nothing") << QList<double>{} << int(ThumbMatch::kNothingClose);
    }

    void match()
    {
        QFETCH(QList<double>, distances);
        QFETCH(int, ms);
        ThumbMatch match;
        for (int i = 0; i < distances.size(); ++i)
            match.add(i * 40, distances.at(i));
        QCOMPARE(match.match(), ms);
    }

    // A frame decoded elsewhere is found among ours, in the containers
    // whose clock needs it, also across key frames and with a window
    // around it as wide as the player asks.
    void matchFrame_data()
    {
        QTest::addColumn<QString>("container");
        QTest::addColumn<int>("frame");
        // In the mp4, ts and m2ts clips, key frames come every 25 frames, so frame 30 follows one
        // and frame 49 precedes one; 0 and 99 are the clip's ends.
        for (const char *container : {"mp4", "ts", "m2ts", "vob"}) {
            QTest::addRow("%s: after a key frame", container) << container << 30;
            QTest::addRow("%s: before a key frame", container) << container << 49;
            QTest::addRow("%s: the first frame", container) << container << 0;
            QTest::addRow("%s: the last frame", container) << container << 99;
        }
    }

    void matchFrame()
    {
        QFETCH(QString, container);
        QFETCH(int, frame);
        const QString mp4 = m_media.folder() + QStringLiteral("/moving.mp4");
        // moving.mp4 is made once, then reused by later rows and as the source of the other
        // containers.
        if (!QFile::exists(mp4))
            QVERIFY2(!m_media.make(QStringLiteral("moving.mp4"), movingClip()).isEmpty(), qPrintable(m_media.lastError()));
        QString clip = mp4;
        if (container != QLatin1String("mp4")) {
            clip = m_media.folder() + QStringLiteral("/moving.") + container;
            // -c copy rewraps the same H.264 stream without decoding it.
            QStringList arguments{QStringLiteral("-i"), mp4, QStringLiteral("-c"), QStringLiteral("copy")};
            // The VOB is encoded again as MPEG-2 video, with a key frame every 12 frames and two
            // B-frames.
            if (container == QLatin1String("vob"))
                arguments = QStringList{QStringLiteral("-i"), mp4, QStringLiteral("-c:v"), QStringLiteral("mpeg2video"),
                                        QStringLiteral("-q:v"), QStringLiteral("3"), QStringLiteral("-g"),
                                        QStringLiteral("12"), QStringLiteral("-bf"), QStringLiteral("2"),
                                        QStringLiteral("-f"), QStringLiteral("vob")};
            if (container == QLatin1String("m2ts"))
                arguments << QStringLiteral("-mpegts_m2ts_mode") << QStringLiteral("1");
            if (!QFile::exists(clip))
                QVERIFY2(!m_media.make(QFileInfo(clip).fileName(), arguments).isEmpty(), qPrintable(m_media.lastError()));
        }
        const QImage elsewhere = otherDecode(clip, frame, QStringLiteral("%1-%2.png").arg(container).arg(frame));
        QVERIFY2(!elsewhere.isNull(), qPrintable(m_media.lastError()));

        ExactFrameDecoder decoder;
        QVERIFY(decoder.open(clip));
        const PictureThumb thumb = thumbOf(elsewhere);
        QVERIFY(thumb.isValid());
        // At 25 frames a second, frame n shows at n × 40 ms. The first window is the ±900 ms the
        // player asks when unlocked: frame 30 is searched in 300..2100 around 1200.
        QCOMPARE(decoder.matchFrame(thumb, frame * 40 - 900, frame * 40 + 900), frame * 40);
        // A narrow window, a window on one side, a window without it.
        QCOMPARE(decoder.matchFrame(thumb, frame * 40 - 40, frame * 40 + 40), frame * 40);
        QCOMPARE(decoder.matchFrame(thumb, frame * 40, frame * 40 + 400), frame * 40);
        // This window ends 400 ms before the frame and holds frames only from frame 20 on; frame
        // 30 gives 0..800, with the frame at 1200.
        if (frame >= 20)
            QCOMPARE(decoder.matchFrame(thumb, 0, frame * 40 - 400), int(ThumbMatch::kNothingClose));
        // A picture of another film is none of the frames.
        QCOMPARE(decoder.matchFrame(thumbOf(blocks(7)), 0, 4000), int(ThumbMatch::kNothingClose));
    }

    // Rates whose frame lasts no whole number of milliseconds, and high
    // rates whose next frames differ little, find their frame as well.
    void matchFrameAtEveryRate_data()
    {
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("container");
        QTest::newRow("23.976 fps, Matroska") << "24000/1001" << "mkv";
        QTest::newRow("29.97 fps, MPEG-PS") << "30000/1001" << "vob";
        QTest::newRow("29.97 fps, MPEG-TS") << "30000/1001" << "ts";
        QTest::newRow("50 fps, M2TS") << "50" << "m2ts";
        QTest::newRow("59.94 fps, MP4") << "60000/1001" << "mp4";
    }

    void matchFrameAtEveryRate()
    {
        QFETCH(QString, rate);
        QFETCH(QString, container);
        // The slash in a rate like 24000/1001 becomes an underscore because the name is a file
        // name; QString(rate) is a copy, so rate itself stays intact.
        const QString name = QStringLiteral("rate-%1.%2").arg(QString(rate).replace(QLatin1Char('/'), QLatin1Char('_')), container);
        QStringList arguments{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                              QStringLiteral("testsrc2=s=320x240:r=%1:d=3").arg(rate)};
        // The VOB gets MPEG-2 video with a key frame every 15 frames; the other containers get
        // H.264 with two B-frames.
        if (container == QLatin1String("vob"))
            arguments << QStringLiteral("-c:v") << QStringLiteral("mpeg2video") << QStringLiteral("-q:v")
                      << QStringLiteral("3") << QStringLiteral("-g") << QStringLiteral("15") << QStringLiteral("-f")
                      << QStringLiteral("vob");
        else
            arguments << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-bf")
                      << QStringLiteral("2") << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
        if (container == QLatin1String("m2ts"))
            arguments << QStringLiteral("-f") << QStringLiteral("mpegts") << QStringLiteral("-mpegts_m2ts_mode")
                      << QStringLiteral("1");
        const QString clip = m_media.make(name, arguments);
        QVERIFY2(!clip.isEmpty(), qPrintable(m_media.lastError()));
        const QStringList parts = rate.split(QLatin1Char('/'));
        // frameMs is the length of one frame: 24000/1001 gives 1000 × 1001 / 24000 = 41.71 ms, and
        // 50 gives 20 ms.
        const double frameMs = 1000.0 * (parts.size() > 1 ? parts.at(1).toDouble() : 1.0) / parts.at(0).toDouble();
        ExactFrameDecoder decoder;
        QVERIFY(decoder.open(clip));
        // Frames 31, 47 and 62 exist at every rate listed; the lowest rate gives about 72 frames
        // in 3 s.
        for (int frame : {31, 47, 62}) {
            const QImage elsewhere = otherDecode(clip, frame, QStringLiteral("%1-%2.png").arg(name).arg(frame));
            QVERIFY2(!elsewhere.isNull(), qPrintable(m_media.lastError()));
            // The window is centred on the frame time cut to whole milliseconds: frame 31 at 29.97
            // fps is 1034.37 ms, so at is 1034.
            const int at = int(frame * frameMs);
            const int found = decoder.matchFrame(thumbOf(elsewhere), at - 900, at + 900);
            // A tolerance of 1.5 ms allows for a frame time that is not a whole number of
            // milliseconds.
            QVERIFY2(qAbs(found - frame * frameMs) <= 1.5,
                     qPrintable(QStringLiteral("frame %1 (%2 ms) found at %3").arg(frame).arg(frame * frameMs).arg(found)));
        }
    }

    // Frames that do not change cannot be told apart: no answer.
    void stillStretch()
    {
        // trim keeps the first test frame, and loop repeats it 49 more times: 50 identical frames,
        // 2 s at 25 fps.
        const QString clip = m_media.make(
            QStringLiteral("still.ts"), {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                         QStringLiteral("testsrc=s=320x240:r=25:d=2,trim=end_frame=1,loop=49:1"),
                                         QStringLiteral("-c:v"), QStringLiteral("libx264")});
        QVERIFY2(!clip.isEmpty(), qPrintable(m_media.lastError()));
        const QImage picture = otherDecode(clip, 10, QStringLiteral("still-10.png"));
        QVERIFY(!picture.isNull());
        ExactFrameDecoder decoder;
        QVERIFY(decoder.open(clip));
        // Frame 10 looks like every frame in 0..1000, so the answer is kSeveralAlike rather than a
        // time.
        QCOMPARE(decoder.matchFrame(thumbOf(picture), 0, 1000), int(ThumbMatch::kSeveralAlike));
    }
};

CAPLUME_TEST_MAIN(TestPictureThumb)
#include "tst_picturethumb.moc"
