// The burn-in's per-frame painter: only the pixels under the cue change,
// and they hold the picture of the whole-frame road (the frame taken to BGRA
// from planar 4:2:0, the cue painted into it, back to 4:2:0 with each
// chroma sample the mean of its 2 x 2 block).
#include "tests/support/testsupport.h"

#include <opencv2/imgproc.hpp>

#include "player/burninpainter.h"
#include "player/subtitlerenderer.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace {

struct FrameFree
{
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
using Frame = std::unique_ptr<AVFrame, FrameFree>;

int half(int n)
{
    return (n + 1) / 2;
}

Frame patterned(int format, QSize size)
{
    Frame f(av_frame_alloc());
    f->format = format;
    f->width = size.width();
    f->height = size.height();
    if (av_frame_get_buffer(f.get(), 0) < 0)
        return nullptr;
    // Colours RGB can hold (the whole road clips the others) and chroma
    // without steps (its scaler smooths them).
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            f->data[0][y * f->linesize[0] + x] = uint8_t(60 + (x * 3 + y * 5) % 141);
    for (int y = 0; y < half(size.height()); ++y)
        for (int x = 0; x < half(size.width()); ++x) {
            const uint8_t u = uint8_t(108 + std::abs((x + y) % 80 - 40));
            const uint8_t v = uint8_t(108 + std::abs((x * 2 + y * 3) % 80 - 40));
            if (format == AV_PIX_FMT_NV12) {
                f->data[1][y * f->linesize[1] + 2 * x] = u;
                f->data[1][y * f->linesize[1] + 2 * x + 1] = v;
            } else {
                f->data[1][y * f->linesize[1] + x] = u;
                f->data[2][y * f->linesize[2] + x] = v;
            }
        }
    return f;
}

// The three planes of 4:2:0; a chroma plane has a sample for each 2 x 2
// block, the blocks at an odd edge cut by it.
struct Planes
{
    cv::Mat y;
    cv::Mat u;
    cv::Mat v;
};

Planes planar(const AVFrame *f)
{
    const int w = f->width;
    const int h = f->height;
    Planes out{cv::Mat(h, w, CV_8UC1), cv::Mat(half(h), half(w), CV_8UC1), cv::Mat(half(h), half(w), CV_8UC1)};
    for (int y = 0; y < h; ++y)
        std::memcpy(out.y.ptr(y), f->data[0] + y * f->linesize[0], size_t(w));
    for (int y = 0; y < half(h); ++y)
        for (int x = 0; x < half(w); ++x) {
            if (f->format == AV_PIX_FMT_NV12) {
                out.u.at<uint8_t>(y, x) = f->data[1][y * f->linesize[1] + 2 * x];
                out.v.at<uint8_t>(y, x) = f->data[1][y * f->linesize[1] + 2 * x + 1];
            } else {
                out.u.at<uint8_t>(y, x) = f->data[1][y * f->linesize[1] + x];
                out.v.at<uint8_t>(y, x) = f->data[2][y * f->linesize[2] + x];
            }
        }
    return out;
}

// A picture of the size whose rows sit in a larger buffer: swscale's SIMD
// writes whole vectors, past the last pixel of a row whose width is not a
// multiple of its step.
cv::Mat padded(int rows, int cols, int type, cv::Mat &buffer)
{
    buffer = cv::Mat::zeros(rows + 2, (cols + 64) & ~63, type);
    return buffer(cv::Rect(0, 0, cols, rows));
}

// 4:2:0 planes from a BGRA picture: Y as the encoder's frames were made,
// each chroma sample from the mean of its block's pixels inside the picture.
// An odd picture gets its last column and row repeated: a block they cut
// then holds each of its inside pixels equally often, so its mean stays.
Planes toPlanar(const cv::Mat &picture)
{
    cv::Mat bgra;
    cv::copyMakeBorder(picture, bgra, 0, picture.rows % 2, 0, picture.cols % 2, cv::BORDER_REPLICATE);
    cv::Mat i420;
    cv::cvtColor(bgra, i420, cv::COLOR_BGRA2YUV_I420);
    cv::Mat mean;
    cv::resize(bgra, mean, cv::Size(bgra.cols / 2, bgra.rows / 2), 0, 0, cv::INTER_AREA);
    cv::Mat spread;
    cv::resize(mean, spread, bgra.size(), 0, 0, cv::INTER_NEAREST);
    cv::Mat chroma;
    cv::cvtColor(spread, chroma, cv::COLOR_BGRA2YUV_I420);
    const int quarter = bgra.cols * bgra.rows / 4;
    const cv::Mat u(bgra.rows / 2, bgra.cols / 2, CV_8UC1, chroma.ptr(bgra.rows));
    const cv::Mat v(bgra.rows / 2, bgra.cols / 2, CV_8UC1, chroma.ptr(bgra.rows) + quarter);
    return Planes{i420(cv::Rect(0, 0, picture.cols, picture.rows)).clone(), u.clone(), v.clone()};
}

cv::Mat turnBack(const cv::Mat &upright, int rotate)
{
    cv::Mat stored = upright;
    if (rotate == 90)
        cv::rotate(upright, stored, cv::ROTATE_90_COUNTERCLOCKWISE);
    else if (rotate == 180)
        cv::rotate(upright, stored, cv::ROTATE_180);
    else if (rotate == 270)
        cv::rotate(upright, stored, cv::ROTATE_90_CLOCKWISE);
    return stored;
}

// Where the cue leaves the frame alone, as 4:2:0 planes: 255 where no
// pixel (of a chroma sample's block) has any of the cue.
Planes untouchedBy(const QString &text, SubtitleRenderContext look, int rotate, QSize size)
{
    const bool sideways = rotate == 90 || rotate == 270;
    QImage cue(sideways ? size.height() : size.width(), sideways ? size.width() : size.height(),
               QImage::Format_ARGB32_Premultiplied);
    cue.fill(Qt::transparent);
    look.referenceWidth = cue.width();
    SubtitleRenderer::renderSubtitleImage(cue, text, look);
    cv::Mat alpha;
    cv::extractChannel(cv::Mat(cue.height(), cue.width(), CV_8UC4, cue.bits(), cue.bytesPerLine()), alpha, 3);
    alpha = turnBack(alpha, rotate);
    Planes out{cv::Mat(), cv::Mat(half(size.height()), half(size.width()), CV_8UC1), cv::Mat()};
    cv::compare(alpha, 0, out.y, cv::CMP_EQ);
    for (int y = 0; y < out.u.rows; ++y)
        for (int x = 0; x < out.u.cols; ++x) {
            bool clear = true;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                    if (2 * y + dy < alpha.rows && 2 * x + dx < alpha.cols)
                        clear = clear && alpha.at<uint8_t>(2 * y + dy, 2 * x + dx) == 0;
            out.u.at<uint8_t>(y, x) = clear ? 255 : 0;
        }
    out.v = out.u;
    return out;
}

// The whole-frame road: BGRA, turned upright, the cue painted in, turned
// back, 4:2:0.
Planes wholeFrame(const AVFrame *f, const QString &text, SubtitleRenderContext look, int rotate)
{
    const Planes yuv = planar(f);
    cv::Mat buffer;
    cv::Mat stored = padded(f->height, f->width, CV_8UC4, buffer);
    SwsContext *toBgra = sws_getContext(f->width, f->height, AV_PIX_FMT_YUV420P, f->width, f->height,
                                        AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
    const uint8_t *planes[3] = {yuv.y.data, yuv.u.data, yuv.v.data};
    const int strides[3] = {int(yuv.y.step), int(yuv.u.step), int(yuv.v.step)};
    uint8_t *dst[1] = {stored.data};
    const int dstStride[1] = {int(stored.step)};
    sws_scale(toBgra, planes, strides, 0, f->height, dst, dstStride);
    sws_freeContext(toBgra);
    cv::Mat upright = stored.clone();
    if (rotate == 90)
        cv::rotate(stored, upright, cv::ROTATE_90_CLOCKWISE);
    else if (rotate == 180)
        cv::rotate(stored, upright, cv::ROTATE_180);
    else if (rotate == 270)
        cv::rotate(stored, upright, cv::ROTATE_90_COUNTERCLOCKWISE);
    QImage picture(upright.data, upright.cols, upright.rows, int(upright.step), QImage::Format_ARGB32);
    look.referenceWidth = upright.cols;
    SubtitleRenderer::renderSubtitleImage(picture, text, look);
    return toPlanar(turnBack(upright, rotate));
}

double worstOff(const cv::Mat &a, const cv::Mat &b, cv::Point *at)
{
    cv::Mat difference;
    cv::absdiff(a, b, difference);
    double worst = 0;
    cv::minMaxLoc(difference, nullptr, &worst, nullptr, at);
    return worst;
}

bool same(const Planes &a, const Planes &b)
{
    return cv::norm(a.y, b.y, cv::NORM_INF) == 0 && cv::norm(a.u, b.u, cv::NORM_INF) == 0
           && cv::norm(a.v, b.v, cv::NORM_INF) == 0;
}

} // namespace

class TestBurnInPainter : public QObject
{
    Q_OBJECT

private slots:
    void matchesTheWholeFrameRoad_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("look");
        QTest::addColumn<float>("height");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("rotate");
        QTest::addColumn<QSize>("size");
        const QString twoLines = QStringLiteral("烧录字幕\nBurned-in cue");
        const QString wide = QStringLiteral("A cue far wider than the picture it is burned into, cut at both sides");
        const QSize even(640, 360);
        for (const int format : {int(AV_PIX_FMT_NV12), int(AV_PIX_FMT_YUV420P)}) {
            const QByteArray name = format == AV_PIX_FMT_NV12 ? "NV12 (x264)" : "YUV420P (x265)";
            QTest::newRow(name + ", outline, shadow and box") << format << "all" << 10.0f << twoLines << 0 << even;
            QTest::newRow(name + ", outline and shadow") << format << "outline" << 10.0f << twoLines << 0 << even;
            QTest::newRow(name + ", translucent box, odd place") << format << "box" << 23.3f << QStringLiteral("Odd")
                                                                 << 0 << even;
            QTest::newRow(name + ", cut by the bottom edge") << format << "all" << 0.5f << twoLines << 0 << even;
            QTest::newRow(name + ", cut by the top edge") << format << "outline" << 99.0f << twoLines << 0 << even;
            QTest::newRow(name + ", cut at both sides") << format << "box" << 50.0f << wide << 0 << even;
            QTest::newRow(name + ", turned 90") << format << "all" << 10.0f << twoLines << 90 << even;
            QTest::newRow(name + ", turned 180") << format << "outline" << 10.0f << twoLines << 180 << even;
            QTest::newRow(name + ", turned 270") << format << "box" << 10.0f << twoLines << 270 << even;
            // Widths that are not a multiple of 8, odd widths and heights.
            QTest::newRow(name + ", 650 x 362") << format << "all" << 10.0f << twoLines << 0 << QSize(650, 362);
            QTest::newRow(name + ", 321 x 241") << format << "all" << 10.0f << twoLines << 0 << QSize(321, 241);
            QTest::newRow(name + ", 320 x 241, cut by the bottom edge")
                << format << "box" << 0.5f << twoLines << 0 << QSize(320, 241);
            QTest::newRow(name + ", 321 x 240, cut at both sides") << format << "box" << 50.0f << wide << 0
                                                                   << QSize(321, 240);
            QTest::newRow(name + ", 321 x 241 turned 90") << format << "outline" << 10.0f << twoLines << 90
                                                          << QSize(321, 241);
            QTest::newRow(name + ", 643 x 361 turned 270") << format << "all" << 10.0f << twoLines << 270
                                                           << QSize(643, 361);
        }
    }

    void matchesTheWholeFrameRoad()
    {
        QFETCH(int, format);
        QFETCH(QString, look);
        QFETCH(float, height);
        QFETCH(QString, text);
        QFETCH(int, rotate);
        QFETCH(QSize, size);
        SubtitleRenderContext context;
        context.oneLanguage = true;
        TrackStyle &t = context.style.track1;
        t.font.setPixelSize(30);
        t.fontcolor = QColor(250, 250, 250);
        t.m_location_hanggao = height;
        if (look != QLatin1String("box")) {
            t.outlineswitch = true;
            t.outlinecolor = QColor(200, 20, 20);
            t.yinyingswitch = true;
            t.yinyingcolor = QColor(0, 0, 0, 180);
        }
        if (look != QLatin1String("outline")) {
            t.borderswitch = true;
            t.m_bordersubflag = true;
            t.m_borderscreenflag = false;
            t.bordercolor = QColor(20, 120, 60, 150);
        }

        Frame frame = patterned(format, size);
        QVERIFY(frame);
        const Planes before = planar(frame.get());
        const Planes expected = wholeFrame(frame.get(), text, context, rotate);

        BurnInPainter painter;
        painter.start(size.width(), size.height(), format, rotate, context);
        QVERIFY(painter.paint(frame.get(), 0, text));
        const Planes got = planar(frame.get());

        // The cue changed a good part of the picture, and nothing where it
        // has no pixel keeps other than its bytes.
        cv::Mat changed;
        cv::compare(got.y, before.y, changed, cv::CMP_NE);
        const cv::Rect box = cv::boundingRect(changed);
        QVERIFY2(box.height > 20 && box.width > 40, qPrintable(QStringLiteral("%1 x %2").arg(box.width).arg(box.height)));
        const Planes untouched = untouchedBy(text, context, rotate, size);
        QCOMPARE(cv::norm(got.y, before.y, cv::NORM_INF, untouched.y), 0.0);
        QCOMPARE(cv::norm(got.u, before.u, cv::NORM_INF, untouched.u), 0.0);
        QCOMPARE(cv::norm(got.v, before.v, cv::NORM_INF, untouched.v), 0.0);

        // Everywhere the picture of the whole road, up to rounding: 3 levels
        // (the whole road paints the cue's parts one by one where the layer
        // flattens them first; its scaler also smooths the frame's chroma).
        cv::Point at;
        double worst = worstOff(got.y, expected.y, &at);
        QVERIFY2(worst <= 3, qPrintable(QStringLiteral("luma off by %1 at %2, %3").arg(worst).arg(at.x).arg(at.y)));
        worst = worstOff(got.u, expected.u, &at);
        QVERIFY2(worst <= 3, qPrintable(QStringLiteral("U off by %1 at %2, %3").arg(worst).arg(at.x).arg(at.y)));
        worst = worstOff(got.v, expected.v, &at);
        QVERIFY2(worst <= 3, qPrintable(QStringLiteral("V off by %1 at %2, %3").arg(worst).arg(at.x).arg(at.y)));

        // The same cue on the next frame comes from the same layer; an empty
        // text paints nothing.
        Frame next = patterned(format, size);
        QVERIFY(painter.paint(next.get(), 0, text));
        QVERIFY(same(planar(next.get()), got));
        Frame empty = patterned(format, size);
        QVERIFY(painter.paint(empty.get(), 1, QString()));
        QVERIFY(same(planar(empty.get()), before));
    }

    // On pixels that are not square the cue is laid out at the display
    // aspect and fitted to the stored pixels: stretched as a player shows
    // them, it is the cue of a square picture of the display size, also in
    // a turned picture (the pixels are stretched along the stored rows).
    void stretchedPixels_data()
    {
        QTest::addColumn<int>("rotate");
        for (int rotate : {0, 90, 180, 270})
            QTest::newRow(qPrintable(QStringLiteral("turned %1").arg(rotate))) << rotate;
    }
    void stretchedPixels()
    {
        QFETCH(int, rotate);
        SubtitleRenderContext context;
        context.oneLanguage = true;
        context.style.track1.font.setPixelSize(30);
        context.style.track1.fontcolor = QColor(250, 250, 250);
        context.style.track1.m_location_hanggao = 20.0f;
        const QString text = QStringLiteral("Stretched cue 字幕");
        // Where the cue changed the luma, in stored pixels.
        const auto painted = [&](QSize size, const SampleAspect &aspect) {
            BurnInPainter painter;
            painter.start(size.width(), size.height(), AV_PIX_FMT_NV12, rotate, context, aspect);
            Frame frame = patterned(AV_PIX_FMT_NV12, size);
            const Planes before = planar(frame.get());
            if (!painter.paint(frame.get(), 0, text))
                return cv::Rect();
            cv::Mat changed;
            cv::compare(planar(frame.get()).y, before.y, changed, cv::CMP_NE);
            return cv::boundingRect(changed);
        };
        const cv::Rect stretched = painted(QSize(480, 360), SampleAspect{4, 3});
        const cv::Rect square = painted(QSize(640, 360), SampleAspect{1, 1});
        QVERIFY(!stretched.empty() && !square.empty());
        const auto describe = [](const cv::Rect &r) {
            return QStringLiteral("%1 x %2 at %3, %4").arg(r.width).arg(r.height).arg(r.x).arg(r.y);
        };
        const QString both = describe(stretched) + QStringLiteral(" on 4:3 pixels, ") + describe(square)
                             + QStringLiteral(" on square ones");
        QVERIFY2(qAbs(stretched.width * 4.0 / 3.0 - square.width) <= 3, qPrintable(both));
        QVERIFY2(qAbs(stretched.x * 4.0 / 3.0 - square.x) <= 3, qPrintable(both));
        QVERIFY2(qAbs(stretched.height - square.height) <= 2 && qAbs(stretched.y - square.y) <= 2, qPrintable(both));
    }

    // A frame the painter was not started for is refused and left as it
    // is: its planes need not hold what the painter would write.
    void refusesOtherFrames_data()
    {
        QTest::addColumn<int>("startFormat");
        QTest::addColumn<int>("frameFormat");
        QTest::addColumn<QSize>("frameSize");
        QTest::addColumn<bool>("painted");
        const int nv12 = AV_PIX_FMT_NV12;
        const int yuv420p = AV_PIX_FMT_YUV420P;
        QTest::newRow("the frame it was started for") << nv12 << nv12 << QSize(640, 360) << true;
        QTest::newRow("wider frame") << nv12 << nv12 << QSize(1280, 360) << false;
        QTest::newRow("taller frame") << yuv420p << yuv420p << QSize(640, 720) << false;
        QTest::newRow("narrower frame") << nv12 << nv12 << QSize(320, 360) << false;
        QTest::newRow("shorter frame") << yuv420p << yuv420p << QSize(640, 100) << false;
        QTest::newRow("one column less") << nv12 << nv12 << QSize(639, 360) << false;
        QTest::newRow("NV12 frame, YUV420P start") << yuv420p << nv12 << QSize(640, 360) << false;
        QTest::newRow("YUV420P frame, NV12 start") << nv12 << yuv420p << QSize(640, 360) << false;
        QTest::newRow("format it cannot blend into") << int(AV_PIX_FMT_YUV444P) << int(AV_PIX_FMT_YUV444P)
                                                     << QSize(640, 360) << false;
    }

    void refusesOtherFrames()
    {
        QFETCH(int, startFormat);
        QFETCH(int, frameFormat);
        QFETCH(QSize, frameSize);
        QFETCH(bool, painted);
        SubtitleRenderContext context;
        context.oneLanguage = true;
        context.style.track1.font.setPixelSize(30);
        context.style.track1.m_location_hanggao = 10.0f;
        BurnInPainter painter;
        painter.start(640, 360, startFormat, 0, context);
        Frame frame = patterned(frameFormat, frameSize);
        QVERIFY(frame);
        Frame before = patterned(frameFormat, frameSize);
        QCOMPARE(painter.paint(frame.get(), 0, QStringLiteral("烧录字幕 cue")), painted);
        if (frameFormat != AV_PIX_FMT_YUV444P)
            QCOMPARE(!same(planar(frame.get()), planar(before.get())), painted);
    }
};

CAPLUME_TEST_MAIN(TestBurnInPainter)
#include "tst_burninpainter.moc"
