#ifndef BURNINPAINTER_H
#define BURNINPAINTER_H

#include <QString>

#include <cstdint>
#include <vector>

#include "player/subtitlerenderer.h"
#include "platform/picturegeometry.h"

struct AVFrame;

// Paints cues into the burn-in's encoder frames (NV12 or YUV420P). A cue is
// rendered once into a cropped layer, which is turned once into
// premultiplied Y, U and V with their alpha; each frame it covers blends
// those into the frame's planes where the layer is not transparent.
class BurnInPainter
{
public:
    // Per job: the frame size and pixel format (an AVPixelFormat), the
    // stream's clockwise rotation, the look of the cues and the shape of the
    // stored pixels (cues are laid out at the display aspect, as the
    // preview shows them, and narrowed or widened into the stored pixels).
    void start(int width, int height, int pixelFormat, int rotate, const SubtitleRenderContext &look,
               const SampleAspect &aspect = SampleAspect());
    // Forgets the job's cue and buffers.
    void reset();
    // Paints `text` into the frame; `cue` names the text, so its layer is
    // rendered at the first frame it covers only. False, with the frame
    // untouched, when the format is neither NV12 nor YUV420P or the frame's
    // size or format is not the one given to start().
    bool paint(AVFrame *frame, int cue, const QString &text);

private:
    // A run of bytes of one plane row to blend.
    struct Span {
        int row;   // in the plane
        int left;  // in the plane row, bytes
        int count; // bytes
        int at;    // first byte in colour and keep
    };
    // The layer in one of the frame's planes: per byte, the premultiplied
    // value and the share of the frame's byte that stays (255 - alpha).
    struct Blend {
        int plane = 0;
        std::vector<uint8_t> colour;
        std::vector<uint8_t> keep;
        std::vector<Span> spans;
    };

    SubtitleLayer layerFor(const QString &text) const;
    void prepare(const SubtitleLayer &layer);
    // The runs of each row whose bytes are not all kept whole.
    static void findSpans(Blend &blend, int rows, int rowBytes, int top, int left);

    int m_width = 0;
    int m_height = 0;
    int m_format = -1;
    int m_rotate = 0;
    SampleAspect m_aspect;
    SubtitleRenderContext m_look;
    int m_layerCue = -1;
    std::vector<Blend> m_blends;
};

#endif // BURNINPAINTER_H
