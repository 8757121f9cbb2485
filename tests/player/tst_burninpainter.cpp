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

const int kWidth = 640;
const int kHeight = 360;

struct FrameFree
{
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
using Frame = std::unique_ptr<AVFrame, FrameFree>;

Frame patterned(int format)
{
    Frame f(av_frame_alloc());
    f->format = format;
    f->width = kWidth;
    f->height = kHeight;
    if (av_frame_get_buffer(f.get(), 0) < 0)
        return nullptr;
    // Colours RGB can hold (the whole road clips the others) and chroma
    // without steps (its scaler smooths them).
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            f->data[0][y * f->linesize[0] + x] = uint8_t(60 + (x * 3 + y * 5) % 141);
    for (int y = 0; y < kHeight / 2; ++y)
        for (int x = 0; x < kWidth / 2; ++x) {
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

// The frame as three planes Y, U, V of 4:2:0.
cv::Mat planar(const AVFrame *f)
{
    cv::Mat out(kHeight * 3 / 2, kWidth, CV_8UC1);
    for (int y = 0; y < kHeight; ++y)
        std::memcpy(out.ptr(y), f->data[0] + y * f->linesize[0], kWidth);
    uint8_t *u = out.ptr(kHeight);
    uint8_t *v = u + kWidth * kHeight / 4;
    for (int y = 0; y < kHeight / 2; ++y)
        for (int x = 0; x < kWidth / 2; ++x) {
            const int i = y * kWidth / 2 + x;
            if (f->format == AV_PIX_FMT_NV12) {
                u[i] = f->data[1][y * f->linesize[1] + 2 * x];
                v[i] = f->data[1][y * f->linesize[1] + 2 * x + 1];
            } else {
                u[i] = f->data[1][y * f->linesize[1] + x];
                v[i] = f->data[2][y * f->linesize[2] + x];
            }
        }
    return out;
}

// Y, U and V planes of 4:2:0 from a BGRA picture: Y as the encoder's
// frames were made, each chroma sample from the mean of its 2 x 2 block.
cv::Mat toPlanar(const cv::Mat &bgra)
{
    cv::Mat i420;
    cv::cvtColor(bgra, i420, cv::COLOR_BGRA2YUV_I420);
    cv::Mat mean;
    cv::resize(bgra, mean, cv::Size(bgra.cols / 2, bgra.rows / 2), 0, 0, cv::INTER_AREA);
    cv::Mat spread;
    cv::resize(mean, spread, bgra.size(), 0, 0, cv::INTER_NEAREST);
    cv::Mat chroma;
    cv::cvtColor(spread, chroma, cv::COLOR_BGRA2YUV_I420);
    chroma.rowRange(bgra.rows, chroma.rows).copyTo(i420.rowRange(bgra.rows, i420.rows));
    return i420;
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
cv::Mat untouchedBy(const QString &text, SubtitleRenderContext look, int rotate)
{
    const bool sideways = rotate == 90 || rotate == 270;
    QImage cue(sideways ? kHeight : kWidth, sideways ? kWidth : kHeight, QImage::Format_ARGB32_Premultiplied);
    cue.fill(Qt::transparent);
    look.referenceWidth = cue.width();
    SubtitleRenderer::renderSubtitleImage(cue, text, look);
    cv::Mat alpha;
    cv::extractChannel(cv::Mat(cue.height(), cue.width(), CV_8UC4, cue.bits(), cue.bytesPerLine()), alpha, 3);
    alpha = turnBack(alpha, rotate);
    cv::Mat out(kHeight * 3 / 2, kWidth, CV_8UC1);
    cv::compare(alpha, 0, out.rowRange(0, kHeight), cv::CMP_EQ);
    uint8_t *u = out.ptr(kHeight);
    uint8_t *v = u + kWidth * kHeight / 4;
    for (int y = 0; y < kHeight / 2; ++y)
        for (int x = 0; x < kWidth / 2; ++x) {
            const bool clear = alpha.at<uint8_t>(2 * y, 2 * x) == 0 && alpha.at<uint8_t>(2 * y, 2 * x + 1) == 0 &&
                               alpha.at<uint8_t>(2 * y + 1, 2 * x) == 0 && alpha.at<uint8_t>(2 * y + 1, 2 * x + 1) == 0;
            u[y * kWidth / 2 + x] = v[y * kWidth / 2 + x] = clear ? 255 : 0;
        }
    return out;
}

// The whole-frame road: BGRA, turned upright, the cue painted in, turned
// back, 4:2:0.
cv::Mat wholeFrame(const AVFrame *f, const QString &text, SubtitleRenderContext look, int rotate)
{
    const cv::Mat yuv = planar(f);
    cv::Mat stored(kHeight, kWidth, CV_8UC4);
    SwsContext *toBgra = sws_getContext(kWidth, kHeight, AV_PIX_FMT_YUV420P, kWidth, kHeight, AV_PIX_FMT_BGRA,
                                        SWS_BICUBIC, nullptr, nullptr, nullptr);
    const uint8_t *planes[3] = {yuv.data, yuv.data + kWidth * kHeight, yuv.data + kWidth * kHeight * 5 / 4};
    const int strides[3] = {kWidth, kWidth / 2, kWidth / 2};
    uint8_t *dst[1] = {stored.data};
    const int dstStride[1] = {int(stored.step)};
    sws_scale(toBgra, planes, strides, 0, kHeight, dst, dstStride);
    sws_freeContext(toBgra);
    cv::Mat upright = stored;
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
        const QString twoLines = QStringLiteral("烧录字幕\nBurned-in cue");
        const QString wide = QStringLiteral("A cue far wider than the picture it is burned into, cut at both sides");
        for (const int format : {int(AV_PIX_FMT_NV12), int(AV_PIX_FMT_YUV420P)}) {
            const QByteArray name = format == AV_PIX_FMT_NV12 ? "NV12 (x264)" : "YUV420P (x265)";
            QTest::newRow(name + ", outline, shadow and box") << format << "all" << 10.0f << twoLines << 0;
            QTest::newRow(name + ", outline and shadow") << format << "outline" << 10.0f << twoLines << 0;
            QTest::newRow(name + ", translucent box, odd place") << format << "box" << 23.3f << QStringLiteral("Odd")
                                                                 << 0;
            QTest::newRow(name + ", cut by the bottom edge") << format << "all" << 0.5f << twoLines << 0;
            QTest::newRow(name + ", cut by the top edge") << format << "outline" << 99.0f << twoLines << 0;
            QTest::newRow(name + ", cut at both sides") << format << "box" << 50.0f << wide << 0;
            QTest::newRow(name + ", turned 90") << format << "all" << 10.0f << twoLines << 90;
            QTest::newRow(name + ", turned 180") << format << "outline" << 10.0f << twoLines << 180;
            QTest::newRow(name + ", turned 270") << format << "box" << 10.0f << twoLines << 270;
        }
    }

    void matchesTheWholeFrameRoad()
    {
        QFETCH(int, format);
        QFETCH(QString, look);
        QFETCH(float, height);
        QFETCH(QString, text);
        QFETCH(int, rotate);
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

        Frame frame = patterned(format);
        QVERIFY(frame);
        const cv::Mat before = planar(frame.get());
        const cv::Mat expected = wholeFrame(frame.get(), text, context, rotate);

        BurnInPainter painter;
        painter.start(kWidth, kHeight, format, rotate, context);
        QVERIFY(painter.paint(frame.get(), 0, text));
        const cv::Mat got = planar(frame.get());

        // The cue changed a good part of the picture, and nothing where it
        // has no pixel keeps other than its bytes.
        cv::Mat changed;
        cv::compare(got.rowRange(0, kHeight), before.rowRange(0, kHeight), changed, cv::CMP_NE);
        const cv::Rect box = cv::boundingRect(changed);
        QVERIFY2(box.height > 20 && box.width > 40, qPrintable(QStringLiteral("%1 x %2").arg(box.width).arg(box.height)));
        QCOMPARE(cv::norm(got, before, cv::NORM_INF, untouchedBy(text, context, rotate)), 0.0);

        // Everywhere the picture of the whole road, up to rounding: 3 levels
        // (the whole road paints the cue's parts one by one where the layer
        // flattens them first; its scaler also smooths the frame's chroma).
        cv::Mat difference;
        cv::absdiff(got, expected, difference);
        double worst = 0;
        cv::Point at;
        cv::minMaxLoc(difference.rowRange(0, kHeight), nullptr, &worst, nullptr, &at);
        QVERIFY2(worst <= 3, qPrintable(QStringLiteral("luma off by %1 at %2, %3").arg(worst).arg(at.x).arg(at.y)));
        cv::minMaxLoc(difference.rowRange(kHeight, difference.rows), nullptr, &worst, nullptr, &at);
        QVERIFY2(worst <= 3, qPrintable(QStringLiteral("chroma off by %1 at %2, %3").arg(worst).arg(at.x).arg(at.y)));

        // The same cue on the next frame comes from the same layer; an empty
        // text paints nothing.
        Frame next = patterned(format);
        QVERIFY(painter.paint(next.get(), 0, text));
        QVERIFY(cv::norm(planar(next.get()), got, cv::NORM_INF) == 0);
        Frame untouched = patterned(format);
        QVERIFY(painter.paint(untouched.get(), 1, QString()));
        QVERIFY(cv::norm(planar(untouched.get()), before, cv::NORM_INF) == 0);
    }

    // Formats the painter cannot blend into are refused, not written to.
    void refusesOtherFormats()
    {
        SubtitleRenderContext context;
        context.oneLanguage = true;
        BurnInPainter painter;
        painter.start(kWidth, kHeight, AV_PIX_FMT_YUV444P, 0, context);
        Frame frame(av_frame_alloc());
        QVERIFY(!painter.paint(frame.get(), 0, QStringLiteral("cue")));
    }
};

CAPLUME_TEST_MAIN(TestBurnInPainter)
#include "tst_burninpainter.moc"
