#ifndef BURNINPAINTER_H
#define BURNINPAINTER_H

#include <QImage>
#include <QString>

#include <opencv2/core.hpp>

#include "player/codecholders.h"
#include "player/subtitlerenderer.h"

struct AVFrame;

// Paints cues into the burn-in's encoder frames (NV12 or YUV420P). A cue is
// rendered once into a cropped layer; each frame it covers converts only
// the rows round the layer to BGRA, composites the layer and converts them
// back.
class BurnInPainter
{
public:
    // Per job: the frame size and pixel format (an AVPixelFormat), the
    // stream's clockwise rotation and the look of the cues.
    void start(int width, int height, int pixelFormat, int rotate, const SubtitleRenderContext &look);
    // Forgets the job's cue and buffers.
    void reset();
    // Paints `text` into the frame; `cue` names the text, so its layer is
    // rendered at the first frame it covers only. False when a conversion
    // failed.
    bool paint(AVFrame *frame, int cue, const QString &text);

private:
    const SubtitleLayer &layerFor(int cue, const QString &text);

    int m_width = 0;
    int m_height = 0;
    int m_format = -1;
    int m_rotate = 0;
    SubtitleRenderContext m_look;
    int m_layerCue = -1;
    SubtitleLayer m_layer;
    SwsPtr m_toBgra;
    QImage m_region;
    cv::Mat m_planes;
    cv::Mat m_i420;
    cv::Mat m_nv12;
};

#endif // BURNINPAINTER_H
