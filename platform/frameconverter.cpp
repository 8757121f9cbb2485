#include "platform/frameconverter.h"

#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

FrameConverter::~FrameConverter()
{
    sws_freeContext(m_thumbScale);
    sws_freeContext(m_scale);
}

// Converted on several threads straight into the picture's memory.
QImage FrameConverter::picture(const AVFrame *frame)
{
    const int width = frame->width;
    const int height = frame->height;
    const int pixelFormat = frame->format;
    if (!m_scale || width != m_width || height != m_height || pixelFormat != m_format) {
        sws_freeContext(m_scale);
        m_scale = sws_alloc_context();
        if (!m_scale)
            return QImage();
        av_opt_set_int(m_scale, "srcw", width, 0);
        av_opt_set_int(m_scale, "srch", height, 0);
        av_opt_set_int(m_scale, "src_format", pixelFormat, 0);
        av_opt_set_int(m_scale, "dstw", width, 0);
        av_opt_set_int(m_scale, "dsth", height, 0);
        av_opt_set_int(m_scale, "dst_format", AV_PIX_FMT_BGRA, 0);
        av_opt_set_int(m_scale, "sws_flags", SWS_BILINEAR, 0);
        av_opt_set_int(m_scale, "threads", 0, 0);
        if (sws_init_context(m_scale, nullptr, nullptr) < 0) {
            sws_freeContext(m_scale);
            m_scale = nullptr;
            return QImage();
        }
        m_width = width;
        m_height = height;
        m_format = pixelFormat;
    }
    // The colour matrix and range the file gives; unmarked high-definition
    // pictures take BT.709 as players do.
    int space = frame->colorspace;
    if (space == AVCOL_SPC_UNSPECIFIED || space == AVCOL_SPC_RESERVED)
        space = height > 576 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    const int fullRange = frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
    const int *coefficients = sws_getCoefficients(space);
    sws_setColorspaceDetails(m_scale, coefficients, fullRange, coefficients, 1, 0, 1 << 16, 1 << 16);

    // FFmpeg's own picture memory, padded for its vector code's writes past
    // a row's end; the picture frees it.
    AVFrame *out = av_frame_alloc();
    if (!out)
        return QImage();
    out->width = width;
    out->height = height;
    out->format = AV_PIX_FMT_BGRA;
    if (av_frame_get_buffer(out, 0) < 0 || sws_scale_frame(m_scale, out, frame) < 0) {
        av_frame_free(&out);
        return QImage();
    }
    return QImage(
        out->data[0], width, height, out->linesize[0], QImage::Format_RGB32,
        [](void *owner) {
            auto *owned = static_cast<AVFrame *>(owner);
            av_frame_free(&owned);
        },
        out);
}

// Taken from a picture FFmpeg scales down to a few pixels a cell, so the
// thumb's means are over the whole frame.
PictureThumb FrameConverter::thumb(const AVFrame *frame)
{
    constexpr int kWidth = PictureThumb::kColumns * 4;
    constexpr int kHeight = PictureThumb::kRows * 4;
    m_thumbScale = sws_getCachedContext(m_thumbScale, frame->width, frame->height, AVPixelFormat(frame->format),
                                        kWidth, kHeight, AV_PIX_FMT_BGRA, SWS_AREA, nullptr, nullptr,
                                        nullptr);
    if (!m_thumbScale)
        return PictureThumb();
    std::vector<uchar> pixels(size_t(kWidth) * kHeight * 4);
    uint8_t *planes[4] = {pixels.data(), nullptr, nullptr, nullptr};
    int strides[4] = {kWidth * 4, 0, 0, 0};
    if (sws_scale(m_thumbScale, frame->data, frame->linesize, 0, frame->height, planes, strides) != kHeight)
        return PictureThumb();
    return PictureThumb::fromRgb32(pixels.data(), kWidth, kHeight, kWidth * 4);
}
