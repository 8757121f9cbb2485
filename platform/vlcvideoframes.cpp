#include "platform/vlcvideoframes.h"

#include <cstring>

#include <QMutexLocker>
#include <QThread>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace {
void releaseHeld(void *info)
{
    delete static_cast<std::shared_ptr<std::vector<uchar>> *>(info);
}

// Rows start on a boundary that libVLC's copy and FFmpeg's vector code
// like, and hold a whole block of FFmpeg's pixels.
constexpr int kRowAlign = 64;
// FFmpeg's vector code may read a little past the last row of a plane.
constexpr size_t kTail = 64;
// More threads gain little on a 4K picture and take cores from the decoder.
constexpr int kMostThreads = 4;
// A decoder's picture is larger than the video by less than a block.
constexpr int kMostPadding = 64;

int alignedRow(int bytes)
{
    return (bytes + kRowAlign - 1) / kRowAlign * kRowAlign;
}

void keepBuffer(void *, uint8_t *) {}
} // namespace

VlcVideoFrames::VlcVideoFrames() = default;

VlcVideoFrames::~VlcVideoFrames()
{
    sws_freeContext(m_convert);
}

void VlcVideoFrames::makeBuffers()
{
    // New buffers: a painter may still hold an old one, which lives on
    // until it lets go.
    const size_t bytes = size_t(m_width) * size_t(m_height) * 4;
    for (Buffer &buffer : m_buffers)
        buffer = std::make_shared<std::vector<uchar>>(bytes);
    m_shown = -1;
}

void VlcVideoFrames::setFormat(int width, int height)
{
    QMutexLocker lock(&m_mutex);
    m_width = qMax(0, width);
    m_height = qMax(0, height);
    makeBuffers();
    m_planes = std::vector<uchar>();
    m_wide = std::vector<uchar>();
    m_wideStride = 0;
}

void VlcVideoFrames::setPlanarFormat(int width, int height, unsigned *pitches, unsigned *lines)
{
    width = qMax(0, width);
    height = qMax(0, height);
    {
        QMutexLocker lock(&m_mutex);
        m_width = width;
        m_height = height;
        makeBuffers();
    }
    const int chromaWidth = (width + 1) / 2;
    const int chromaHeight = (height + 1) / 2;
    const int planeWidths[3] = {width, chromaWidth, chromaWidth};
    size_t bytes = 0;
    for (int i = 0; i < 3; ++i) {
        m_pitches[i] = alignedRow(planeWidths[i]);
        m_lines[i] = i == 0 ? height : chromaHeight;
        pitches[i] = unsigned(m_pitches[i]);
        lines[i] = unsigned(m_lines[i]);
        bytes += size_t(m_pitches[i]) * size_t(m_lines[i]);
    }
    m_planes = std::vector<uchar>(bytes + kTail);
    // FFmpeg's vector code converts rows in blocks of pixels: into rows that
    // end inside a block it writes past their end, or leaves their last
    // pixels out. Such pictures are made in longer rows first.
    m_wideStride = width % 16 == 0 ? 0 : alignedRow(width * 4);
    m_wide = std::vector<uchar>(size_t(m_wideStride) * size_t(height));

    sws_freeContext(m_convert);
    m_convert = nullptr;
    if (width == 0 || height == 0)
        return;
    SwsContext *convert = sws_alloc_context();
    if (!convert)
        return;
    av_opt_set_int(convert, "srcw", width, 0);
    av_opt_set_int(convert, "srch", height, 0);
    av_opt_set_int(convert, "src_format", AV_PIX_FMT_YUV420P, 0);
    av_opt_set_int(convert, "dstw", width, 0);
    av_opt_set_int(convert, "dsth", height, 0);
    av_opt_set_int(convert, "dst_format", AV_PIX_FMT_BGRA, 0);
    av_opt_set_int(convert, "sws_flags", SWS_BILINEAR, 0);
    av_opt_set_int(convert, "threads", qBound(1, QThread::idealThreadCount(), kMostThreads), 0);
    if (sws_init_context(convert, nullptr, nullptr) < 0) {
        sws_freeContext(convert);
        return;
    }
    // libVLC tells no colour matrix: high-definition pictures take BT.709
    // as players do, and as the exact frames shown while paused.
    const int *coefficients = sws_getCoefficients(height > 576 ? SWS_CS_ITU709 : SWS_CS_ITU601);
    sws_setColorspaceDetails(convert, coefficients, 0, coefficients, 1, 0, 1 << 16, 1 << 16);
    m_convert = convert;
}

void VlcVideoFrames::setVideoSize(const QSize &size)
{
    QMutexLocker lock(&m_mutex);
    m_videoSize = size;
}

QSize VlcVideoFrames::pictureSizeIn(const QSize &decoded) const
{
    QMutexLocker lock(&m_mutex);
    // Codecs pad to blocks of 64 rows and columns at most; a video of
    // another size altogether (a stream that changed) is not cut.
    const QSize padding = decoded - m_videoSize;
    if (m_videoSize.isEmpty() || padding.width() < 0 || padding.height() < 0 || padding.width() >= kMostPadding
        || padding.height() >= kMostPadding)
        return decoded;
    return m_videoSize;
}

uchar *VlcVideoFrames::writePlanes(void **planes)
{
    uchar *plane = m_planes.data();
    for (int i = 0; i < 3; ++i) {
        planes[i] = plane;
        if (plane)
            plane += size_t(m_pitches[i]) * size_t(m_lines[i]);
    }
    return m_planes.empty() ? nullptr : writeBuffer();
}

void VlcVideoFrames::planesWritten(uchar *buffer)
{
    if (!buffer || !m_convert)
        return;
    int width = 0;
    int height = 0;
    {
        QMutexLocker lock(&m_mutex);
        width = m_width;
        height = m_height;
    }
    AVFrame *source = av_frame_alloc();
    AVFrame *target = av_frame_alloc();
    if (source && target) {
        source->width = width;
        source->height = height;
        source->format = AV_PIX_FMT_YUV420P;
        // Buffers of their own: FFmpeg would copy the planes, or allocate
        // another picture.
        source->buf[0] = av_buffer_create(m_planes.data(), m_planes.size(), &keepBuffer, nullptr, 0);
        uchar *plane = m_planes.data();
        for (int i = 0; i < 3; ++i) {
            source->data[i] = plane;
            source->linesize[i] = m_pitches[i];
            plane += size_t(m_pitches[i]) * size_t(m_lines[i]);
        }
        uchar *rows = m_wideStride ? m_wide.data() : buffer;
        const int stride = m_wideStride ? m_wideStride : width * 4;
        target->width = width;
        target->height = height;
        target->format = AV_PIX_FMT_BGRA;
        target->data[0] = rows;
        target->linesize[0] = stride;
        target->buf[0] = av_buffer_create(rows, size_t(stride) * size_t(height), &keepBuffer, nullptr, 0);
        if (source->buf[0] && target->buf[0] && sws_scale_frame(m_convert, target, source) >= 0 && m_wideStride) {
            for (int y = 0; y < height; ++y)
                std::memcpy(buffer + size_t(y) * width * 4, rows + size_t(y) * stride, size_t(width) * 4);
        }
    }
    av_frame_free(&source);
    av_frame_free(&target);
}

uchar *VlcVideoFrames::writeBuffer()
{
    QMutexLocker lock(&m_mutex);
    int fallback = -1;
    for (int i = 0; i < 3; ++i) {
        if (i == m_shown || !m_buffers[i])
            continue;
        // Only this object's own reference: no painter holds it.
        if (m_buffers[i].use_count() == 1)
            return m_buffers[i]->data();
        fallback = i;
    }
    // Only when images are kept beyond painting; a torn picture beats none.
    return fallback >= 0 ? m_buffers[fallback]->data() : nullptr;
}

VlcVideoFrames::Presented VlcVideoFrames::present(const uchar *buffer)
{
    QMutexLocker lock(&m_mutex);
    int index = -1;
    for (int i = 0; i < 3; ++i) {
        if (m_buffers[i] && m_buffers[i]->data() == buffer)
            index = i;
    }
    // The buffer shown was never handed out for writing: libVLC shows its
    // last picture again (a vout kept over a restart does).
    if (index < 0 || index == m_shown)
        return Presented::Again;
    const bool restarted = m_restarted;
    m_restarted = false;
    if (m_shown >= 0 && !restarted
        && std::memcmp(m_buffers[index]->data(), m_buffers[m_shown]->data(),
                       m_buffers[index]->size())
               == 0)
        return Presented::Same;
    m_shown = index;
    if (m_releaseOnNext) {
        m_releaseOnNext = false;
        m_holding = false;
        m_held = QImage();
    }
    return m_holding ? Presented::Held : Presented::Shown;
}

QImage VlcVideoFrames::current() const
{
    QMutexLocker lock(&m_mutex);
    if (m_holding)
        return m_held;
    if (m_shown < 0 || m_width == 0 || m_height == 0)
        return QImage();
    auto *held = new Buffer(m_buffers[m_shown]);
    return QImage((*held)->data(), m_width, m_height, m_width * 4, QImage::Format_RGB32,
                  &releaseHeld, held);
}

void VlcVideoFrames::clear()
{
    QMutexLocker lock(&m_mutex);
    m_shown = -1;
    m_holding = false;
    m_releaseOnNext = false;
    m_held = QImage();
}

void VlcVideoFrames::freeBuffers()
{
    QMutexLocker lock(&m_mutex);
    for (Buffer &buffer : m_buffers)
        buffer.reset();
    m_planes = std::vector<uchar>();
    m_wide = std::vector<uchar>();
    sws_freeContext(m_convert);
    m_convert = nullptr;
    m_width = 0;
    m_height = 0;
    m_shown = -1;
    m_holding = false;
    m_releaseOnNext = false;
    m_held = QImage();
}

void VlcVideoFrames::hold()
{
    QMutexLocker lock(&m_mutex);
    m_releaseOnNext = false;
    if (m_holding)
        return;
    // A copy: libVLC goes on writing into its buffers.
    if (m_shown >= 0 && m_width > 0 && m_height > 0)
        m_held = QImage(m_buffers[m_shown]->data(), m_width, m_height, m_width * 4,
                        QImage::Format_RGB32)
                     .copy();
    else
        m_held = QImage();
    m_holding = true;
}

void VlcVideoFrames::showHeld(const QImage &picture)
{
    QMutexLocker lock(&m_mutex);
    if (m_holding)
        m_held = picture;
}

void VlcVideoFrames::release()
{
    QMutexLocker lock(&m_mutex);
    if (m_releaseOnNext)
        return;
    m_holding = false;
    m_held = QImage();
}

void VlcVideoFrames::releaseOnNextPicture()
{
    QMutexLocker lock(&m_mutex);
    m_releaseOnNext = m_holding;
}

void VlcVideoFrames::restarted()
{
    QMutexLocker lock(&m_mutex);
    m_restarted = true;
}

QSize VlcVideoFrames::size() const
{
    QMutexLocker lock(&m_mutex);
    return QSize(m_width, m_height);
}
