#include "platform/vlcvideoframes.h"

#include <cstring>

#include <QMutexLocker>

namespace {
void releaseHeld(void *info)
{
    delete static_cast<std::shared_ptr<std::vector<uchar>> *>(info);
}
} // namespace

void VlcVideoFrames::setFormat(int width, int height)
{
    QMutexLocker lock(&m_mutex);
    m_width = qMax(0, width);
    m_height = qMax(0, height);
    // New buffers: a painter may still hold an old one, which lives on
    // until it lets go.
    const size_t bytes = size_t(m_width) * size_t(m_height) * 4;
    for (Buffer &buffer : m_buffers)
        buffer = std::make_shared<std::vector<uchar>>(bytes);
    m_shown = -1;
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
        return Presented::Same;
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
