#include "player/burninpainter.h"

#include <QDebug>
#include <QTransform>

#include <algorithm>
#include <cstring>

#include <opencv2/imgproc.hpp>

#include "player/allcodecs.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

void BurnInPainter::start(int width, int height, int pixelFormat, int rotate, const SubtitleRenderContext &look)
{
    reset();
    m_width = width;
    m_height = height;
    m_format = pixelFormat;
    m_rotate = rotate;
    m_look = look;
    m_look.scale = 1.0f;
}

void BurnInPainter::reset()
{
    m_layerCue = -1;
    m_layer = SubtitleLayer();
    m_toBgra.reset();
    m_region = QImage();
    m_i420.release();
}

const SubtitleLayer &BurnInPainter::layerFor(int cue, const QString &text)
{
    if (cue == m_layerCue)
        return m_layer;
    m_layerCue = cue;
    m_layer = SubtitleLayer();
    if (text.isEmpty() || m_rotate % 90 != 0)
        return m_layer;
    // The cue is painted upright as the viewer sees the picture, then turned
    // back into the stored orientation.
    const bool sideways = m_rotate == 90 || m_rotate == 270;
    const QSize upright = sideways ? QSize(m_height, m_width) : QSize(m_width, m_height);
    SubtitleRenderContext look = m_look;
    look.referenceWidth = upright.width();
    const SubtitleLayer layer = SubtitleRenderer::renderLayer(text, upright, look);
    if (layer.image.isNull() || m_rotate == 0) {
        m_layer = layer;
        return m_layer;
    }
    QTransform turn;
    turn.rotate(m_rotate);
    const QTransform back = QImage::trueMatrix(turn, m_width, m_height).inverted();
    const QRect placed = back.mapRect(QRectF(QPointF(layer.offset), QSizeF(layer.image.size()))).toAlignedRect();
    QTransform untwist;
    untwist.rotate(-m_rotate);
    m_layer.image = layer.image.transformed(untwist, Qt::FastTransformation);
    m_layer.offset = placed.topLeft();
    return m_layer;
}

bool BurnInPainter::paint(AVFrame *frame, int cue, const QString &text)
{
    const SubtitleLayer &layer = layerFor(cue, text);
    if (layer.image.isNull())
        return true;
    const QRect painted = QRect(layer.offset, layer.image.size()) & QRect(0, 0, m_width, m_height);
    if (painted.isEmpty())
        return true;
    // The region round the painted pixels, on 2 x 2 chroma blocks and with an
    // aligned left edge for the scaler.
    const int x0 = painted.left() & ~15;
    const int y0 = painted.top() & ~1;
    const int x1 = std::min(m_width, (painted.right() + 2) & ~1);
    const int y1 = std::min(m_height, (painted.bottom() + 2) & ~1);
    const int regionWidth = x1 - x0;
    const int regionHeight = y1 - y0;
    // The scaler writes whole blocks of 16 pixels past the end of a line;
    // the picture is padded so that lands in it. The scaler's alpha is
    // opaque, so RGB32 holds the same picture and composites fastest.
    const int paddedWidth = (regionWidth + 15) & ~15;
    if (m_region.width() != paddedWidth || m_region.height() != regionHeight + 1)
        m_region = QImage(paddedWidth, regionHeight + 1, QImage::Format_RGB32);
    if (m_region.isNull())
        return false;

    const bool nv12 = m_format == AV_PIX_FMT_NV12;
    const int chromaRows = regionHeight / 2;
    const int half = regionWidth / 2;
    uint8_t *luma = frame->data[0] + y0 * frame->linesize[0] + x0;
    uint8_t *chroma[2] = {frame->data[1] + (y0 / 2) * frame->linesize[1] + (nv12 ? x0 : x0 / 2),
                          nv12 ? nullptr : frame->data[2] + (y0 / 2) * frame->linesize[2] + x0 / 2};

    // The picture is taken from planar 4:2:0, as the decoder gives it: the
    // NV12 chroma is split into two planes first.
    const uint8_t *sources[3] = {luma, chroma[0], chroma[1]};
    int sourceStrides[3] = {frame->linesize[0], frame->linesize[1], nv12 ? 0 : frame->linesize[2]};
    if (nv12) {
        // Padded like the picture: the scaler reads whole blocks.
        m_planes.create(2 * chromaRows + 1, (half + 31) & ~31, CV_8UC1);
        for (int row = 0; row < chromaRows; ++row) {
            const uint8_t *uv = chroma[0] + row * frame->linesize[1];
            uint8_t *u = m_planes.ptr(row);
            uint8_t *v = m_planes.ptr(chromaRows + row);
            for (int i = 0; i < half; ++i) {
                u[i] = uv[2 * i];
                v[i] = uv[2 * i + 1];
            }
        }
        sources[1] = m_planes.ptr(0);
        sources[2] = m_planes.ptr(chromaRows);
        sourceStrides[1] = sourceStrides[2] = int(m_planes.step);
    }
    m_toBgra.reset(sws_getCachedContext(m_toBgra.release(), regionWidth, regionHeight, AV_PIX_FMT_YUV420P,
                                        regionWidth, regionHeight, AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr,
                                        nullptr));
    if (!m_toBgra)
        return false;
    uint8_t *bgra[1] = {m_region.bits()};
    const int bgraStride[1] = {int(m_region.bytesPerLine())};
    sws_scale(m_toBgra.get(), sources, sourceStrides, 0, regionHeight, bgra, bgraStride);

    SubtitleRenderer::compositeLayer(m_region, SubtitleLayer{layer.image, layer.offset - QPoint(x0, y0)});

    try {
        const cv::Mat picture(regionHeight, regionWidth, CV_8UC4, m_region.bits(), m_region.bytesPerLine());
        cv::cvtColor(picture, m_i420, cv::COLOR_BGRA2YUV_I420);
    } catch (const cv::Exception &error) {
        qCritical() << "BurnInPainter::paint" << error.what();
        return false;
    }
    for (int row = 0; row < regionHeight; ++row)
        std::memcpy(luma + row * frame->linesize[0], m_i420.ptr(row), size_t(regionWidth));
    if (nv12) {
        m_nv12.create(m_i420.rows, m_i420.cols, CV_8UC1);
        AllCodecs::I420_To_NV12(m_i420.data, m_nv12.data, regionWidth, regionHeight);
        const uint8_t *interleaved = m_nv12.data + size_t(regionWidth) * regionHeight;
        for (int row = 0; row < chromaRows; ++row)
            std::memcpy(chroma[0] + row * frame->linesize[1], interleaved + size_t(row) * regionWidth,
                        size_t(regionWidth));
    } else {
        const uint8_t *u = m_i420.data + size_t(regionWidth) * regionHeight;
        const uint8_t *v = u + size_t(half) * chromaRows;
        for (int row = 0; row < chromaRows; ++row) {
            std::memcpy(chroma[0] + row * frame->linesize[1], u + size_t(row) * half, size_t(half));
            std::memcpy(chroma[1] + row * frame->linesize[2], v + size_t(row) * half, size_t(half));
        }
    }
    return true;
}
