#ifndef MEDIAPROBE_H
#define MEDIAPROBE_H

#include <QString>
#include <QtGlobal>

#include "platform/picturegeometry.h"

namespace cv {
class VideoCapture;
}

// What opening a media file with OpenCV tells about its video stream.
struct MediaProbe
{
    bool opened = false;
    qint64 frameCount = 0;
    double fps = 0.0;
    // As OpenCV reports them: a rotated clip comes out upright.
    int width = 0;
    int height = 0;
    // frameCount x 1000 / fps, unrounded: each caller rounds it its own way.
    // 0 when the rate is 0.
    double durationMs = 0.0;
};

// Opens the file with OpenCV's FFmpeg back end and reads the values above;
// all 0 when it does not open (missing, no video stream, not media). With a
// capture given, the file is opened into it and left open for the caller.
MediaProbe probeMedia(const QString &path, cv::VideoCapture *capture = nullptr);

// The shape of the first video stream's pixels as FFmpeg reads it (the
// stream's, else the codec's; MPEG-2 gives it through its display aspect),
// in the upright picture as the width and height above: a quarter turn
// swaps its terms. Unknown when the file does not open or has no video.
SampleAspect probeSampleAspect(const QString &path);

// Whether FFmpeg opens the file and finds a video or an audio stream in it:
// a song saved with a video's suffix plays, a cut or foreign file does not.
bool hasPlayableStream(const QString &path);

#endif // MEDIAPROBE_H
