/*
 * Paints a cue into YUV 4:2:0 frames without leaving YUV. start() fixes the frame size, format,
 * rotation, look and pixel shape for a job. paint() checks each frame against them and, when the
 * cue number changes, has layerFor() render the text as a QImage placed in stored-pixel
 * coordinates. prepare() then turns that image into per-plane premultiplied colour and keep bytes,
 * with the spans findSpans() picks. Every further frame of the same cue costs only blendRow() over
 * those spans.
 */
#include "player/burninpainter.h"

#include <QTransform>

#include <algorithm>

#include <opencv2/core/hal/intrin.hpp>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

namespace {

// BT.601 limited range: the matrix the frames were taken to RGB and back
// with when cues were composited in RGB, so the look stays.
struct Matrix {
    float r;
    float g;
    float b;
    float offset;
};
// Each row gives one output's weights on R, G and B plus its offset. With premultiplied input, the
// offset is scaled by alpha too. Example: opaque white (255, 255, 255, 255) gives Y = 0.859 × 255
// + 16 ≈ 235.
const Matrix kY{0.257f, 0.504f, 0.098f, 16.0f};
const Matrix kU{-0.148f, -0.291f, 0.439f, 128.0f};
const Matrix kV{0.439f, -0.368f, -0.071f, 128.0f};

// A premultiplied pixel's share of the blended value: the conversion is
// affine, so blending here equals compositing in RGB and converting.
float premultiplied(const Matrix &m, QRgb p)
{
    return m.r * qRed(p) + m.g * qGreen(p) + m.b * qBlue(p) + m.offset * qAlpha(p) / 255.0f;
}

// Rounded and held within the alpha, so a blend never passes 255: the
// matrices give at most 0.95 of the alpha.
uint8_t toByte(float v, int alpha)
{
    // Clamping to alpha rather than 255 keeps colour + dst × keep / 255 at or under 255, since
    // keep is 255 − alpha.
    return uint8_t(std::clamp(int(v + 0.5f), 0, alpha));
}

// The whole per-frame cost: dst = colour + dst * keep / 255, rounded.
void blendRow(uint8_t *dst, const uint8_t *colour, const uint8_t *keep, int count)
{
    int i = 0;
#if CV_SIMD128
    const cv::v_uint16x8 half = cv::v_setall_u16(128);
    // Sixteen bytes per step, both halves widened to 16 bits, where 255 × 255 + 128 = 65153 still
    // fits.
    for (; i + 16 <= count; i += 16) {
        cv::v_uint16x8 dstLow, dstHigh, keepLow, keepHigh;
        cv::v_expand(cv::v_load(dst + i), dstLow, dstHigh);
        cv::v_expand(cv::v_load(keep + i), keepLow, keepHigh);
        cv::v_uint16x8 low = cv::v_mul_wrap(dstLow, keepLow) + half;
        cv::v_uint16x8 high = cv::v_mul_wrap(dstHigh, keepHigh) + half;
        // (x + (x >> 8)) >> 8 divides by 255, and the 128 added above makes it round. Example: dst
        // 200 and keep 128 give 25728, then (25728 + 100) >> 8 = 100, the rounded 200 × 128 / 255
        // = 100.4.
        low = (low + (low >> 8)) >> 8;
        high = (high + (high >> 8)) >> 8;
        // v_pack saturates to bytes, but colour ≤ alpha keeps the sum within 255 anyway.
        cv::v_store(dst + i, cv::v_pack(low, high) + cv::v_load(colour + i));
    }
#endif
    // Handles the bytes left over (fewer than 16, or all of them without SIMD) with the same
    // arithmetic, so both paths give identical bytes.
    for (; i < count; ++i) {
        const uint16_t kept = uint16_t(dst[i] * keep[i] + 128);
        dst[i] = uint8_t(colour[i] + ((kept + (kept >> 8)) >> 8));
    }
}

// Transparent runs shorter than this are blended through: a span costs more
// to start than a few bytes cost to blend.
const int kGap = 16;

} // namespace

void BurnInPainter::start(int width, int height, int pixelFormat, int rotate, const SubtitleRenderContext &look,
                          const SampleAspect &aspect)
{
    // reset() drops the blends of a previous job, whose sizes and planes need not fit this frame.
    // Nothing is rendered until the first paint().
    reset();
    m_width = width;
    m_height = height;
    m_format = pixelFormat;
    m_rotate = rotate;
    m_aspect = aspect;
    m_look = look;
    m_look.scale = 1.0f;
}

void BurnInPainter::reset()
{
    m_layerCue = -1;
    m_blends.clear();
}

SubtitleLayer BurnInPainter::layerFor(const QString &text) const
{
    // A stored rotation that is not a multiple of 90 degrees gets no layer, so its frames are
    // painted nothing.
    if (text.isEmpty() || m_rotate % 90 != 0)
        return SubtitleLayer();
    // The cue is painted upright at the display aspect as the viewer sees
    // the picture, then fitted to the stored pixels and turned back into the
    // stored orientation.
    const bool sideways = m_rotate == 90 || m_rotate == 270;
    // upright is the stored frame turned as the viewer sees it. shown is the same with the stored
    // width replaced by the display width, and a 90 or 270 turn swaps both. Example: 1440 × 1080
    // turned 90 gives upright 1080 × 1440.
    const QSize upright = sideways ? QSize(m_height, m_width) : QSize(m_width, m_height);
    const int displayWidth = PictureGeometry::displaySize(QSize(m_width, m_height), m_aspect).width();
    const QSize shown = sideways ? QSize(m_height, displayWidth) : QSize(displayWidth, m_height);
    SubtitleRenderContext look = m_look;
    look.referenceWidth = shown.width();
    SubtitleLayer layer = SubtitleRenderer::renderLayer(text, shown, look);
    // Runs only when the display aspect differs from the stored one. The image and its offset are
    // both scaled by upright/shown per axis, and toAlignedRect rounds the placed rect outward to
    // whole pixels.
    if (!layer.image.isNull() && shown != upright) {
        const QTransform fit = QTransform::fromScale(qreal(upright.width()) / shown.width(),
                                                     qreal(upright.height()) / shown.height());
        const QRect fitted = fit.mapRect(QRectF(QPointF(layer.offset), QSizeF(layer.image.size()))).toAlignedRect();
        layer = SubtitleLayer{layer.image.scaled(fitted.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                              fitted.topLeft()};
    }
    // An unrotated stream needs no turn: the layer is already in stored coordinates.
    if (layer.image.isNull() || m_rotate == 0)
        return layer;
    QTransform turn;
    turn.rotate(m_rotate);
    // trueMatrix adds the shift that keeps a turned width × height image at the origin. Inverting
    // it maps the upright layer rect back into the stored frame, giving where the turned-back
    // image lands.
    const QTransform back = QImage::trueMatrix(turn, m_width, m_height).inverted();
    const QRect placed = back.mapRect(QRectF(QPointF(layer.offset), QSizeF(layer.image.size()))).toAlignedRect();
    QTransform untwist;
    untwist.rotate(-m_rotate);
    // Turning by −m_rotate restores the stored orientation. A multiple of 90 maps pixels exactly,
    // so FastTransformation loses nothing.
    return SubtitleLayer{layer.image.transformed(untwist, Qt::FastTransformation), placed.topLeft()};
}

// A byte with keep 255 is fully transparent and is skipped. A span starts at the next other byte
// and grows over gaps shorter than kGap. Example: keep 255, 255, 0, 0, five 255s, 10, then twenty
// 255s gives one span of count 8 from byte 2. Its 255 bytes blend back to themselves, since their
// colour is 0.
void BurnInPainter::findSpans(Blend &blend, int rows, int rowBytes, int top, int left)
{
    const std::vector<uint8_t> &keep = blend.keep;
    for (int row = 0; row < rows; ++row) {
        const uint8_t *line = keep.data() + size_t(row) * size_t(rowBytes);
        int i = 0;
        while (i < rowBytes) {
            while (i < rowBytes && line[i] == 255)
                ++i;
            if (i == rowBytes)
                break;
            const int first = i;
            int end = i;
            while (i < rowBytes && i - end < kGap) {
                if (line[i] != 255)
                    end = i + 1;
                ++i;
            }
            // row and left are plane coordinates (top and left added), while at indexes the
            // blend's own row-major buffers.
            blend.spans.push_back(Span{top + row, left + first, end - first, row * rowBytes + first});
            // Scanning resumes at end, since every byte between end and i was 255.
            i = end;
        }
    }
}

void BurnInPainter::prepare(const SubtitleLayer &layer)
{
    m_blends.clear();
    if (layer.image.isNull())
        return;
    // Only the part of the layer inside the frame is kept; a layer wholly outside gives no blends.
    const QRect painted = QRect(layer.offset, layer.image.size()) & QRect(0, 0, m_width, m_height);
    if (painted.isEmpty())
        return;
    const QImage image = layer.image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Maps frame coordinates into the layer image, which is valid only for points inside painted.
    const auto pixel = [&](int x, int y) -> QRgb {
        return reinterpret_cast<const QRgb *>(image.constScanLine(y - layer.offset.y()))[x - layer.offset.x()];
    };

    // Luma over the painted pixels.
    Blend luma;
    luma.plane = 0;
    const int width = painted.width();
    const int height = painted.height();
    luma.colour.resize(size_t(width) * size_t(height));
    luma.keep.resize(luma.colour.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const QRgb p = pixel(painted.left() + x, painted.top() + y);
            const size_t at = size_t(y) * size_t(width) + size_t(x);
            luma.colour[at] = toByte(premultiplied(kY, p), qAlpha(p));
            luma.keep[at] = uint8_t(255 - qAlpha(p));
        }
    findSpans(luma, height, width, painted.top(), painted.left());
    m_blends.push_back(std::move(luma));

    // Chroma over the 2 x 2 blocks the painted pixels touch, each the mean
    // of the block's pixels inside the frame.
    const int blockLeft = painted.left() / 2;
    const int blockTop = painted.top() / 2;
    const int blocksWide = painted.right() / 2 - blockLeft + 1;
    const int blocksHigh = painted.bottom() / 2 - blockTop + 1;
    const bool nv12 = m_format == AV_PIX_FMT_NV12;
    // NV12 keeps U and V interleaved in plane 1, so each block there takes two bytes and v stays
    // empty. YUV420P gives each its own plane.
    const int step = nv12 ? 2 : 1;
    const size_t bytes = size_t(blocksWide) * size_t(blocksHigh) * size_t(step);
    Blend u;
    u.plane = 1;
    u.colour.resize(bytes);
    u.keep.resize(bytes);
    Blend v;
    v.plane = 2;
    if (!nv12) {
        v.colour.resize(bytes);
        v.keep.resize(bytes);
    }
    for (int by = 0; by < blocksHigh; ++by)
        for (int bx = 0; bx < blocksWide; ++bx) {
            float sumU = 0;
            float sumV = 0;
            float sumAlpha = 0;
            int inside = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    const int x = 2 * (blockLeft + bx) + dx;
                    const int y = 2 * (blockTop + by) + dy;
                    // A block's top-left pixel is never past painted's right or bottom edge, so it
                    // is inside the frame. inside is therefore at least 1, and the divisions below
                    // never see zero. Pixels in the frame but outside painted still count in
                    // inside while adding nothing, so they weigh in as transparent.
                    if (x >= m_width || y >= m_height)
                        continue;
                    ++inside;
                    if (!painted.contains(x, y))
                        continue;
                    const QRgb p = pixel(x, y);
                    sumU += premultiplied(kU, p);
                    sumV += premultiplied(kV, p);
                    sumAlpha += qAlpha(p);
                }
            // The block's alpha is the rounded mean over inside pixels, capped at 255 against
            // float error.
            const int alpha = std::min(255, int(sumAlpha / inside + 0.5f));
            const uint8_t keep = uint8_t(255 - alpha);
            const size_t at = (size_t(by) * size_t(blocksWide) + size_t(bx)) * size_t(step);
            if (nv12) {
                u.colour[at] = toByte(sumU / inside, alpha);
                u.colour[at + 1] = toByte(sumV / inside, alpha);
                u.keep[at] = u.keep[at + 1] = keep;
            } else {
                u.colour[at] = toByte(sumU / inside, alpha);
                v.colour[at] = toByte(sumV / inside, alpha);
                u.keep[at] = v.keep[at] = keep;
            }
        }
    // For NV12, left is doubled into bytes, and rows are chroma rows. U and V keep bytes are
    // equal, so V reuses U's spans.
    findSpans(u, blocksHigh, blocksWide * step, blockTop, blockLeft * step);
    if (!nv12)
        v.spans = u.spans;
    m_blends.push_back(std::move(u));
    if (!nv12)
        m_blends.push_back(std::move(v));
}

bool BurnInPainter::paint(AVFrame *frame, int cue, const QString &text)
{
    if (m_format != AV_PIX_FMT_NV12 && m_format != AV_PIX_FMT_YUV420P)
        return false;
    // The spans were made for the started size and planes: another frame
    // would be written past its rows or into the wrong plane.
    if (!frame || frame->width != m_width || frame->height != m_height || frame->format != m_format)
        return false;
    // Only a change of cue number re-renders. m_layerCue starts at −1, so a first call with cue −1
    // paints nothing from the blends reset() emptied.
    if (cue != m_layerCue) {
        m_layerCue = cue;
        prepare(layerFor(text));
    }
    for (const Blend &blend : m_blends) {
        uint8_t *plane = frame->data[blend.plane];
        // Span rows are addressed with the frame's own linesize, which may exceed the plane's
        // width.
        const int stride = frame->linesize[blend.plane];
        for (const Span &span : blend.spans)
            blendRow(plane + span.row * stride + span.left, blend.colour.data() + span.at, blend.keep.data() + span.at,
                     span.count);
    }
    return true;
}
