#include "core/mediaprobe.h"

#include <QFile>
#include <QtDebug>

#include <cmath>

#include <opencv2/videoio.hpp>

MediaProbe probeMedia(const QString &path, cv::VideoCapture *capture)
{
    MediaProbe probe;
    if (path.isEmpty())
        return probe;
    cv::VideoCapture own;
    cv::VideoCapture &video = capture ? *capture : own;
    try {
        video.release();
        if (!video.open(QFile::encodeName(path).toStdString(), cv::CAP_FFMPEG) || !video.isOpened()) {
            qDebug("probeMedia [%s] - open error", qPrintable(path));
            return probe;
        }
        const double count = video.get(cv::CAP_PROP_FRAME_COUNT);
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
    if (probe.fps > 0.0)
        probe.durationMs = double(probe.frameCount) * 1000.0 / probe.fps;
    return probe;
}
