#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/frame.h>
}

#include "platform/frameconverter.h"
#include "platform/vlcvideoframes.h"
#include "tests/support/testsupport.h"

namespace {

// A YUV 4:2:0 frame as a decoder makes one: a luma ramp, and chroma strong
// enough that another colour matrix or swapped planes change every pixel,
// smooth enough that how chroma is spread over its four pixels matters
// little.
AVFrame *decodedFrame(int width, int height, int seed = 0)
{
    AVFrame *frame = av_frame_alloc();
    frame->width = width;
    frame->height = height;
    frame->format = AV_PIX_FMT_YUV420P;
    if (av_frame_get_buffer(frame, 0) < 0) {
        av_frame_free(&frame);
        return nullptr;
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            frame->data[0][y * frame->linesize[0] + x] = uint8_t(40 + (x + 2 * y + seed) % 160);
    }
    for (int y = 0; y < (height + 1) / 2; ++y) {
        for (int x = 0; x < (width + 1) / 2; ++x) {
            frame->data[1][y * frame->linesize[1] + x] = uint8_t(std::lround(128 + 90 * std::sin(x / 40.0 + seed)));
            frame->data[2][y * frame->linesize[2] + x] = uint8_t(std::lround(128 + 90 * std::cos(y / 30.0 + x / 90.0)));
        }
    }
    return frame;
}

// The colour of a pixel of the frame by the matrix's formula (limited
// range).
QRgb expectedColour(const AVFrame *frame, int x, int y, bool bt709)
{
    const double luma = (frame->data[0][y * frame->linesize[0] + x] - 16) * 255.0 / 219.0;
    const double cb = (frame->data[1][y / 2 * frame->linesize[1] + x / 2] - 128) * 255.0 / 224.0;
    const double cr = (frame->data[2][y / 2 * frame->linesize[2] + x / 2] - 128) * 255.0 / 224.0;
    const double r = bt709 ? luma + 1.5748 * cr : luma + 1.402 * cr;
    const double g = bt709 ? luma - 0.1873 * cb - 0.4681 * cr : luma - 0.344136 * cb - 0.714136 * cr;
    const double b = bt709 ? luma + 1.8556 * cb : luma + 1.772 * cb;
    auto level = [](double v) { return int(std::lround(qBound(0.0, v, 255.0))); };
    return qRgb(level(r), level(g), level(b));
}

// libVLC's side: copies the frame's planes where it is told, as its copy
// does (the visible bytes of each row), and presents the picture.
VlcVideoFrames::Presented deliver(VlcVideoFrames &frames, const AVFrame *frame, const unsigned *pitches)
{
    void *planes[3] = {};
    uchar *picture = frames.writePlanes(planes);
    const int widths[3] = {frame->width, (frame->width + 1) / 2, (frame->width + 1) / 2};
    const int heights[3] = {frame->height, (frame->height + 1) / 2, (frame->height + 1) / 2};
    for (int i = 0; i < 3; ++i) {
        for (int y = 0; y < heights[i]; ++y)
            std::memcpy(static_cast<uchar *>(planes[i]) + size_t(y) * pitches[i],
                        frame->data[i] + y * frame->linesize[i], size_t(widths[i]));
    }
    frames.planesWritten(picture);
    return frames.present(picture);
}

// The first pixel where two pictures differ, as text; empty when they are
// the same.
QString firstDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return QStringLiteral("sizes %1x%2 and %3x%4").arg(a.width()).arg(a.height()).arg(b.width()).arg(b.height());
    int count = 0;
    QString first;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb *ra = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const QRgb *rb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (qRed(ra[x]) == qRed(rb[x]) && qGreen(ra[x]) == qGreen(rb[x]) && qBlue(ra[x]) == qBlue(rb[x]))
                continue;
            if (count++ == 0)
                first = QStringLiteral("(%1, %2): %3 against %4")
                            .arg(x)
                            .arg(y)
                            .arg(QColor(ra[x]).name(), QColor(rb[x]).name());
        }
    }
    return count ? QStringLiteral("%1 pixels differ, first at %2").arg(count).arg(first) : QString();
}

} // namespace

// What libVLC is asked for, and how what it hands becomes the surface's
// pictures: the video's own size rather than a decoder's padded one, and
// planar YUV 4:2:0 as decoders make it turned into RGB here.
class TestVlcVideoFramesFormat : public QObject
{
    Q_OBJECT

private slots:
    // libVLC scales its pictures to the size it is asked for: asked for a
    // decoder's padded size, it stretches the picture (and takes several
    // times as long); the video's own size is asked for where it lies a
    // little inside.
    void videosOwnSizeInsideThePadding_data()
    {
        QTest::addColumn<QSize>("video");
        QTest::addColumn<QSize>("decoded");
        QTest::addColumn<QSize>("asked");
        QTest::newRow("4K HEVC") << QSize(3840, 2160) << QSize(3840, 2176) << QSize(3840, 2160);
        QTest::newRow("1080p H.264") << QSize(1920, 1080) << QSize(1920, 1088) << QSize(1920, 1080);
        QTest::newRow("padded both ways") << QSize(1366, 768) << QSize(1376, 768) << QSize(1366, 768);
        QTest::newRow("not padded") << QSize(1280, 720) << QSize(1280, 720) << QSize(1280, 720);
        QTest::newRow("size unknown") << QSize() << QSize(1920, 1088) << QSize(1920, 1088);
        // The stream changed size: its pictures are taken whole.
        QTest::newRow("another video, smaller") << QSize(720, 576) << QSize(1920, 1088) << QSize(1920, 1088);
        QTest::newRow("another video, larger") << QSize(3840, 2160) << QSize(1920, 1088) << QSize(1920, 1088);
        QTest::newRow("taller only") << QSize(1920, 1100) << QSize(1920, 1088) << QSize(1920, 1088);
    }

    void videosOwnSizeInsideThePadding()
    {
        QFETCH(QSize, video);
        QFETCH(QSize, decoded);
        QFETCH(QSize, asked);
        VlcVideoFrames frames;
        frames.setVideoSize(video);
        QCOMPARE(frames.pictureSizeIn(decoded), asked);
    }

    // Every pixel of the picture in the colours of the file: BT.709 in high
    // definition, BT.601 below (libVLC tells no matrix), the planes in their
    // order, every row whole whatever the width.
    void planesBecomeTheirColours_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("bt709");
        QTest::newRow("4K") << 3840 << 2160 << true;
        QTest::newRow("1080p") << 1920 << 1080 << true;
        QTest::newRow("PAL DVD") << 720 << 576 << false;
        // FFmpeg's vector code converts rows in blocks of pixels: these end
        // inside one.
        QTest::newRow("1366x768") << 1366 << 768 << true;
        QTest::newRow("854x480") << 854 << 480 << false;
        QTest::newRow("1918x1080") << 1918 << 1080 << true;
        QTest::newRow("odd width and height") << 101 << 75 << false;
    }

    void planesBecomeTheirColours()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, bt709);
        AVFrame *frame = decodedFrame(width, height);
        QVERIFY(frame);
        VlcVideoFrames frames;
        unsigned pitches[3] = {};
        unsigned lines[3] = {};
        frames.setPlanarFormat(width, height, pitches, lines);
        QCOMPARE(frames.size(), QSize(width, height));
        QVERIFY(pitches[0] >= unsigned(width) && pitches[1] >= unsigned(width + 1) / 2 && pitches[2] == pitches[1]);
        QVERIFY(lines[0] >= unsigned(height) && lines[1] >= unsigned(height + 1) / 2 && lines[2] == lines[1]);
        QCOMPARE(deliver(frames, frame, pitches), VlcVideoFrames::Presented::Shown);

        const QImage picture = frames.current();
        QCOMPARE(picture.size(), QSize(width, height));
        // FFmpeg's fast conversion rounds a little.
        constexpr int kTolerance = 4;
        int wrong = 0;
        QString first;
        for (int y = 0; y < height; ++y) {
            const QRgb *row = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
            for (int x = 0; x < width; ++x) {
                const QRgb expected = expectedColour(frame, x, y, bt709);
                if (std::abs(qRed(row[x]) - qRed(expected)) <= kTolerance
                    && std::abs(qGreen(row[x]) - qGreen(expected)) <= kTolerance
                    && std::abs(qBlue(row[x]) - qBlue(expected)) <= kTolerance)
                    continue;
                if (wrong++ == 0)
                    first = QStringLiteral("(%1, %2): %3, expected %4")
                                .arg(x)
                                .arg(y)
                                .arg(QColor(row[x]).name(), QColor(expected).name());
            }
        }
        QVERIFY2(wrong == 0, qPrintable(QStringLiteral("%1 pixels wrong, the first at %2").arg(wrong).arg(first)));
        av_frame_free(&frame);
    }

    // Paused, the picture is our own decoder's exact frame: playing, it has
    // the same colours, so pausing changes nothing on screen.
    void likeThePausedFrame_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("4K") << 3840 << 2160;
        QTest::newRow("PAL DVD") << 720 << 576;
    }

    void likeThePausedFrame()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        AVFrame *frame = decodedFrame(width, height);
        QVERIFY(frame);
        FrameConverter converter;
        const QImage paused = converter.picture(frame);
        QVERIFY(!paused.isNull());
        VlcVideoFrames frames;
        unsigned pitches[3] = {};
        unsigned lines[3] = {};
        frames.setPlanarFormat(width, height, pitches, lines);
        QCOMPARE(deliver(frames, frame, pitches), VlcVideoFrames::Presented::Shown);
        const QString difference = firstDifference(frames.current(), paused);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        av_frame_free(&frame);
    }

    // libVLC shows a paused picture again and again: the same planes are
    // the same picture, a new one is shown, and a picture a painter holds
    // is never written over.
    void samePlanesAreTheSamePicture()
    {
        const int width = 1918; // rows FFmpeg writes past
        const int height = 1080;
        AVFrame *first = decodedFrame(width, height, 0);
        AVFrame *second = decodedFrame(width, height, 1);
        QVERIFY(first && second);
        VlcVideoFrames frames;
        unsigned pitches[3] = {};
        unsigned lines[3] = {};
        frames.setPlanarFormat(width, height, pitches, lines);

        QCOMPARE(deliver(frames, first, pitches), VlcVideoFrames::Presented::Shown);
        const QImage painting = frames.current();
        const QImage kept = painting.copy();
        QCOMPARE(deliver(frames, first, pitches), VlcVideoFrames::Presented::Same);
        QCOMPARE(deliver(frames, second, pitches), VlcVideoFrames::Presented::Shown);
        QCOMPARE(deliver(frames, first, pitches), VlcVideoFrames::Presented::Shown);
        QCOMPARE(deliver(frames, second, pitches), VlcVideoFrames::Presented::Shown);
        QVERIFY2(firstDifference(painting, kept).isEmpty(), "a picture being painted was written over");
        QVERIFY(firstDifference(frames.current(), kept).size() > 0);
        av_frame_free(&first);
        av_frame_free(&second);
    }
};

CAPLUME_TEST_MAIN(TestVlcVideoFramesFormat)
#include "tst_vlcvideoframesformat.moc"
