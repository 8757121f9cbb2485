#ifndef FRAMECONVERTER_H
#define FRAMECONVERTER_H

#include <QImage>

#include "platform/picturethumb.h"

struct AVFrame;
struct SwsContext;

// Turns decoded frames into what the player uses of them: the picture
// shown, and the thumb a picture is recognised by. Keeps FFmpeg's scalers
// from one frame to the next.
class FrameConverter
{
public:
    FrameConverter() = default;
    ~FrameConverter();
    FrameConverter(const FrameConverter &) = delete;
    FrameConverter &operator=(const FrameConverter &) = delete;

    // The frame in 32-bit RGB at its own size, in the colours the file
    // gives; null when FFmpeg fails.
    QImage picture(const AVFrame *frame);
    // The thumb of the whole frame; invalid when FFmpeg fails.
    PictureThumb thumb(const AVFrame *frame);

private:
    SwsContext *m_scale = nullptr;
    int m_width = 0;
    int m_height = 0;
    int m_format = -1;
    SwsContext *m_thumbScale = nullptr; // to the small picture a thumb is taken from
};

#endif // FRAMECONVERTER_H
