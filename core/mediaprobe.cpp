/*
 * Reads stream facts from a media file in two ways: OpenCV's FFmpeg capture for frame count, rate,
 * size and duration, and libavformat directly for the pixel aspect and for whether any stream is
 * playable. The libavformat functions open and close their own context in each call.
 */
#include "core/mediaprobe.h"

#include <QFile>
#include <QtDebug>

#include <cmath>

#include <opencv2/videoio.hpp>

#include <utility>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

MediaProbe probeMedia(const QString &path, cv::VideoCapture *capture)
{
    MediaProbe probe;
    if (path.isEmpty())
        return probe;
    cv::VideoCapture own;
    // The caller's capture is reused when given; otherwise a local one is released when the
    // function returns.
    cv::VideoCapture &video = capture ? *capture : own;
    try {
        // Closes whatever the capture held before, so a capture reused for another file starts
        // fresh.
        video.release();
        if (!video.open(QFile::encodeName(path).toStdString(), cv::CAP_FFMPEG) || !video.isOpened()) {
            qDebug("probeMedia [%s] - open error", qPrintable(path));
            return probe;
        }
        const double count = video.get(cv::CAP_PROP_FRAME_COUNT);
        // Non-finite or huge counts become 0, since converting them to qint64 is undefined; 9e18
        // lies just below its limit.
        probe.frameCount = std::isfinite(count) && std::fabs(count) < 9e18 ? qint64(count) : 0;
        probe.fps = video.get(cv::CAP_PROP_FPS);
        probe.width = int(video.get(cv::CAP_PROP_FRAME_WIDTH));
        probe.height = int(video.get(cv::CAP_PROP_FRAME_HEIGHT));
    } catch (const cv::Exception &error) {
        qDebug() << "probeMedia" << path << error.what();
        video.release();
        return probe;
    }
    probe.opened = true;
    // 250 frames at 25 fps gives 10000 ms; a zero, negative or NaN rate leaves 0.
    if (probe.fps > 0.0)
        probe.durationMs = double(probe.frameCount) * 1000.0 / probe.fps;
    return probe;
}

SampleAspect probeSampleAspect(const QString &path)
{
    SampleAspect aspect;
    if (path.isEmpty())
        return aspect;
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return aspect;
    // The codec's value is known once a picture header was read.
    if (avformat_find_stream_info(format, nullptr) >= 0) {
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            AVStream *stream = format->streams[i];
            if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
                continue;
            // FFmpeg gives 0/1 when the ratio is unknown; the zero numerator keeps the swap below
            // from acting.
            const AVRational sar = av_guess_sample_aspect_ratio(format, stream, nullptr);
            aspect.num = sar.num;
            aspect.den = sar.den;
            // A quarter turn puts the stored rows upright: the pixel's sides
            // trade places.
            if (const uint8_t *matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr)) {
                const double angle = av_display_rotation_get(reinterpret_cast<const int32_t *>(matrix));
                // remainder maps 90 to 90, 270 to -90 and 180 to 0, so only quarter turns, within
                // one degree, swap the terms.
                if (aspect.num > 0 && std::isfinite(angle)
                    && std::fabs(std::fabs(std::remainder(angle, 180.0)) - 90.0) < 1.0)
                    std::swap(aspect.num, aspect.den);
            }
            break;
        }
    }
    avformat_close_input(&format);
    return aspect;
}

bool hasPlayableStream(const QString &path)
{
    if (path.isEmpty())
        return false;
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return false;
    bool playable = false;
    if (avformat_find_stream_info(format, nullptr) >= 0) {
        for (unsigned i = 0; i < format->nb_streams && !playable; ++i) {
            const AVCodecParameters *codec = format->streams[i]->codecpar;
            // A stream counts only with real dimensions or a sample rate; the loop stops at the
            // first one.
            playable = (codec->codec_type == AVMEDIA_TYPE_VIDEO && codec->width > 0 && codec->height > 0)
                       || (codec->codec_type == AVMEDIA_TYPE_AUDIO && codec->sample_rate > 0);
        }
    }
    avformat_close_input(&format);
    return playable;
}
