#ifndef VLCVIDEOFRAMES_H
#define VLCVIDEOFRAMES_H

#include <QImage>
#include <QMutex>
#include <QSize>

#include <memory>
#include <vector>

struct SwsContext;

// The pictures libVLC decodes for the video surface, kept so the surface can
// paint the current one whenever it is exposed, also while paused. libVLC
// writes into one buffer while the surface paints another: three buffers,
// one being written, one shown, and one a painter may still hold.
// libVLC's threads call setFormat, writeBuffer and present (or
// setPlanarFormat, writePlanes and planesWritten); the GUI thread calls
// current and clear.
class VlcVideoFrames
{
public:
    VlcVideoFrames();
    ~VlcVideoFrames();
    VlcVideoFrames(const VlcVideoFrames &) = delete;
    VlcVideoFrames &operator=(const VlcVideoFrames &) = delete;

    // A new picture size; pictures are 32-bit RGB, rows of width × 4 bytes.
    void setFormat(int width, int height);
    // A buffer libVLC may write the next picture into: neither the one shown
    // nor one a painter holds.
    uchar *writeBuffer();

    // libVLC hands its pictures as its decoders make them, planar YUV 4:2:0
    // ("I420"), and they are turned into the same 32-bit RGB pictures here,
    // on several threads: libVLC's own conversion of a 4K picture takes most
    // of a frame's time on its one video thread, so a busy machine shows
    // pictures late. Sets the picture size as setFormat does and gives the
    // three planes' pitches and lines.
    void setPlanarFormat(int width, int height, unsigned *pitches, unsigned *lines);
    // Where libVLC writes the next picture's three planes; answers the
    // buffer that picture becomes (as writeBuffer does), null when none.
    uchar *writePlanes(void **planes);
    // libVLC wrote the planes of the picture for buffer: its pixels are
    // made, before it is presented.
    void planesWritten(uchar *buffer);
    // The video's own size as its file gives it (empty: unknown). A decoder
    // may hand its pictures padded (1088 rows for 1080, 2176 for 2160), and
    // libVLC scales them to whatever size it is asked for: slowly, and
    // stretched when that is the padded size.
    void setVideoSize(const QSize &size);
    // The size to ask of libVLC for pictures it decodes at `decoded`: the
    // video's own where it lies a little inside, otherwise `decoded`.
    QSize pictureSizeIn(const QSize &decoded) const;

    // What became of a picture libVLC presents.
    enum class Presented {
        Again, // the picture shown again (libVLC shows a paused one again and again)
        Same,  // a new one just like the one shown (a still picture)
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

    void makeBuffers();

    mutable QMutex m_mutex;
    Buffer m_buffers[3];
    // The planes libVLC writes, one picture at a time, and what converts
    // them (libVLC's video thread alone uses both).
    std::vector<uchar> m_planes;
    int m_pitches[3] = {};
    int m_lines[3] = {};
    SwsContext *m_convert = nullptr;
    // Rows longer than the picture's, to convert into, and their length in
    // bytes; 0 when the picture's own rows do.
    std::vector<uchar> m_wide;
    int m_wideStride = 0;
    int m_width = 0;
    int m_height = 0;
    QSize m_videoSize;
    int m_shown = -1;
    bool m_holding = false;
    bool m_releaseOnNext = false;
    bool m_restarted = false;
    QImage m_held;
};

#endif // VLCVIDEOFRAMES_H
