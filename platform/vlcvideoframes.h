#ifndef VLCVIDEOFRAMES_H
#define VLCVIDEOFRAMES_H

#include <QImage>
#include <QMutex>

#include <memory>
#include <vector>

// The pictures libVLC decodes for the video surface, kept so the surface can
// paint the current one whenever it is exposed, also while paused. libVLC
// writes into one buffer while the surface paints another: three buffers,
// one being written, one shown, and one a painter may still hold.
// libVLC's threads call setFormat, writeBuffer and present; the GUI thread
// calls current and clear.
class VlcVideoFrames
{
public:
    // A new picture size; pictures are 32-bit RGB, rows of width × 4 bytes.
    void setFormat(int width, int height);
    // A buffer libVLC may write the next picture into: neither the one shown
    // nor one a painter holds.
    uchar *writeBuffer();
    // What became of a picture libVLC presents.
    enum class Presented {
        Same,  // the same picture again (libVLC shows a paused one again and again)
        Held,  // a new one, kept but not shown while holding
        Shown, // a new one, to paint
    };
    // The buffer holds the picture to show now.
    Presented present(const uchar *buffer);

    // The picture shown now, null before the first. Its pixels stay as they
    // are while the image (or a copy of it) lives: hold it only to paint.
    QImage current() const;
    // No picture any more (a stop, another media).
    void clear();
    // No picture, and the buffers given back: only while libVLC shows none
    // (stopped); its next video output sets a format again.
    void freeBuffers();

    // From now on the picture shown is one given by hold() or showHeld(),
    // not libVLC's: libVLC's pictures are taken but not shown (present
    // answers false) until release(). Holding starts with the picture
    // shown now.
    void hold();
    // Shows this picture while holding.
    void showHeld(const QImage &picture);
    // libVLC's newest picture is shown again.
    void release();
    // What is held stays until libVLC presents a picture of its own, which
    // then shows (a restart: libVLC's last picture belongs to the old run).
    // A release() until then keeps it too; hold() and clear() end it.
    void releaseOnNextPicture();
    // libVLC starts anew (after a stop): its next picture is new, also when
    // it looks like the one shown (the first frame again).
    void restarted();
    QSize size() const;

private:
    using Buffer = std::shared_ptr<std::vector<uchar>>;

    mutable QMutex m_mutex;
    Buffer m_buffers[3];
    int m_width = 0;
    int m_height = 0;
    int m_shown = -1;
    bool m_holding = false;
    bool m_releaseOnNext = false;
    bool m_restarted = false;
    QImage m_held;
};

#endif // VLCVIDEOFRAMES_H
