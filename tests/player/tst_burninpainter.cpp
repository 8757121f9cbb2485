// The burn-in's per-frame painter: only the rows round the cue change, and
// they hold the picture of the whole-frame road (the frame taken to BGRA
// from planar 4:2:0, the cue painted into it, back to 4:2:0).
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
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            f->data[0][y * f->linesize[0] + x] = uint8_t(16 + (x * 3 + y * 5) % 219);
    for (int y = 0; y < kHeight / 2; ++y)
        for (int x = 0; x < kWidth / 2; ++x) {
            const uint8_t u = uint8_t(40 + (x * 7 + y) % 170);
            const uint8_t v = uint8_t(60 + (x + y * 3) % 150);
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

// The whole-frame road: BGRA, the cue painted in, I420.
cv::Mat wholeFrame(const AVFrame *f, const QString &text, const SubtitleRenderContext &look)
{
    const cv::Mat yuv = planar(f);
    QImage picture(kWidth, kHeight, QImage::Format_ARGB32);
    SwsContext *toBgra = sws_getContext(kWidth, kHeight, AV_PIX_FMT_YUV420P, kWidth, kHeight, AV_PIX_FMT_BGRA,
                                        SWS_BICUBIC, nullptr, nullptr, nullptr);
    const uint8_t *planes[3] = {yuv.data, yuv.data + kWidth * kHeight, yuv.data + kWidth * kHeight * 5 / 4};
    const int strides[3] = {kWidth, kWidth / 2, kWidth / 2};
    uint8_t *dst[1] = {picture.bits()};
    const int dstStride[1] = {int(picture.bytesPerLine())};
    sws_scale(toBgra, planes, strides, 0, kHeight, dst, dstStride);
    sws_freeContext(toBgra);
    SubtitleRenderer::renderSubtitleImage(picture, text, look);
    cv::Mat i420;
    cv::cvtColor(cv::Mat(kHeight, kWidth, CV_8UC4, picture.bits(), picture.bytesPerLine()), i420,
                 cv::COLOR_BGRA2YUV_I420);
    return i420;
}

} // namespace

class TestBurnInPainter : public QObject
{
    Q_OBJECT

private slots:
    void matchesTheWholeFrameRoad_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("NV12 (x264)") << int(AV_PIX_FMT_NV12);
        QTest::newRow("YUV420P (x265)") << int(AV_PIX_FMT_YUV420P);
    }

    void matchesTheWholeFrameRoad()
    {
        QFETCH(int, format);
        SubtitleRenderContext look;
        look.oneLanguage = true;
        look.referenceWidth = kWidth;
        TrackStyle &t = look.style.track1;
        t.font.setPixelSize(30);
        t.fontcolor = QColor(250, 250, 250);
        t.outlineswitch = true;
        t.outlinecolor = QColor(200, 20, 20);
        t.yinyingswitch = true;
        t.yinyingcolor = QColor(0, 0, 0, 180);
        t.borderswitch = true;
        t.m_bordersubflag = true;
        t.m_borderscreenflag = false;
        t.bordercolor = QColor(20, 120, 60, 150);
        const QString text = QStringLiteral("烧录字幕\nBurned-in cue");

        Frame frame = patterned(format);
        QVERIFY(frame);
        const cv::Mat before = planar(frame.get());
        const cv::Mat expected = wholeFrame(frame.get(), text, look);

        BurnInPainter painter;
        painter.start(kWidth, kHeight, format, 0, look);
        QVERIFY(painter.paint(frame.get(), 0, text));
        const cv::Mat got = planar(frame.get());

        // Rows far from the cue keep their bytes; the rows it changed hold
        // what the whole road gives there (the layer is composited where the
        // whole road paints directly, so the rounding may differ a little).
        cv::Mat changed;
        cv::compare(got.rowRange(0, kHeight), before.rowRange(0, kHeight), changed, cv::CMP_NE);
        const cv::Rect box = cv::boundingRect(changed);
        const int first = box.y;
        const int last = box.y + box.height - 1;
        QVERIFY2(first > kHeight / 2 && box.height > 40 && box.width > 100,
                 qPrintable(QStringLiteral("%1 %2 %3").arg(first).arg(last).arg(box.width)));
        QVERIFY(cv::norm(got(box), expected(box), cv::NORM_INF) <= 3);
        for (int plane = 0; plane < 2; ++plane) {
            // A quarter plane holds two rows of kWidth / 2 in each Mat row.
            const int base = kHeight + plane * kHeight / 4;
            for (int y = first / 2 + 1; y < last / 2; ++y) {
                const int row = base + y / 2;
                const int offset = (y % 2) * kWidth / 2;
                const cv::Rect part(offset + box.x / 2 + 1, row, box.width / 2 - 2, 1);
                QVERIFY(cv::norm(got(part), expected(part), cv::NORM_INF) <= 3);
            }
        }
        const cv::Rect above(0, 0, kWidth, first);
        QVERIFY(cv::norm(got(above), before(above), cv::NORM_INF) == 0);

        // The same cue on the next frame comes from the same layer; an empty
        // text paints nothing.
        Frame next = patterned(format);
        QVERIFY(painter.paint(next.get(), 0, text));
        QVERIFY(cv::norm(planar(next.get()), got, cv::NORM_INF) == 0);
        Frame untouched = patterned(format);
        QVERIFY(painter.paint(untouched.get(), 1, QString()));
        QVERIFY(cv::norm(planar(untouched.get()), before, cv::NORM_INF) == 0);
    }
};

CAPLUME_TEST_MAIN(TestBurnInPainter)
#include "tst_burninpainter.moc"
