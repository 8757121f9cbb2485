// Burns the benchmark cues into a video with the export job.
//   bench_burnin --srt <file> <fps> <seconds>   writes the cues as SRT for the peer tool;
//                                               prints the number of frames with a cue
//   bench_burnin <input> <output> <fps>         exports; prints the wall time in seconds
//   bench_burnin --caps <input> <output> <fps>  exports one cue "HHHH" over the whole clip,
//                                               without outline, to measure the text size
//   bench_burnin --none <input> <output> <fps>  exports without cues: the same job's own
//                                               decoding and encoding
//   bench_burnin --events <file> <fps>          writes the cues as "<first frame> <last frame>
//                                               <text>" lines (a line break as \N) for the
//                                               in-process peer
//   bench_burnin --paint <frames> <count> <fps> <total>
//                                               the export's per-frame subtitle work alone:
//                                               frames 0 to total - 1, each a copy of one of
//                                               the <count> decoded 1920 x 1080 NV12 pictures
//                                               in <frames> (in turn), painted by the
//                                               export's painter with the export's cue and
//                                               look; only the paint calls are timed. Prints
//                                               "<ms per frame with a cue> <frames with a cue>
//                                               <frames changed where the cue is> <frames
//                                               changed without a cue>"
//   bench_burnin --peak <input> <output> <fps>  exports with the cues; prints "<peak memory
//                                               growth of the export in kB> <seconds>"
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include "bench/procstatus.h"
#include "core/startup.h"
#include "player/allcodecs.h"
#include "player/burninpainter.h"
#include "player/burninrules.h"

namespace {

struct Cue
{
    int startMs;
    int endMs;
    QString text;
};

// Twenty cues that cover most of the clip, one and two lines.
QVector<Cue> benchCues(double seconds)
{
    QVector<Cue> cues;
    const int count = 20;
    const int slot = int(seconds * 1000 / count);
    for (int i = 0; i < count; ++i) {
        QString text = QStringLiteral("第%1条字幕 Subtitle number %1").arg(i + 1);
        if (i % 2)
            text += QStringLiteral("\nSecond line of cue %1").arg(i + 1);
        cues.append({i * slot + 50, (i + 1) * slot - 100, text});
    }
    return cues;
}

QString srtTime(int ms)
{
    return QStringLiteral("%1:%2:%3,%4")
        .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
        .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

QVector<BurnInCue> frameCues(double fps)
{
    QVector<BurnInCue> cues;
    for (const Cue &cue : benchCues(30))
        cues.append({int(cue.startMs * fps / 1000.0), int(cue.endMs * fps / 1000.0), cue.text, QString()});
    return cues;
}

// The look of the peer's force_style: 40 px text with a 3 px outline round
// the glyphs (a 6 px pen, half of it outside), one language.
SubtitleRenderContext benchLook(bool outline)
{
    SubtitleRenderContext look;
    look.oneLanguage = true;
    look.style.track1.font.setFamily(QStringLiteral("Noto Sans CJK SC"));
    look.style.track1.font.setPixelSize(40);
    look.style.track1.fontcolor = QColor(255, 255, 255);
    look.style.track1.outlineswitch = outline;
    look.style.track1.outlinesize = 6;
    return look;
}

// Luma pixels that differ by more than a few levels.
int changedPixels(const AVFrame *a, const uint8_t *b)
{
    int count = 0;
    for (int y = 0; y < a->height; ++y) {
        const uint8_t *row = a->data[0] + y * a->linesize[0];
        const uint8_t *other = b + size_t(y) * size_t(a->width);
        for (int x = 0; x < a->width; ++x)
            count += std::abs(row[x] - other[x]) > 8;
    }
    return count;
}

int paintFrames(const QString &path, int count, double fps, int total)
{
    const int width = 1920;
    const int height = 1080;
    const size_t pictureBytes = size_t(width) * height * 3 / 2;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray pictures = file.readAll();
    if (size_t(pictures.size()) != pictureBytes * size_t(count)) {
        std::fprintf(stderr, "bench_burnin: %s holds %lld bytes, not %d pictures\n", qPrintable(path),
                     qint64(pictures.size()), count);
        return 1;
    }
    AVFrame *frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_NV12;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame, 0) < 0)
        return 1;
    const QVector<BurnInCue> cues = frameCues(fps);
    BurnInCueCursor cursor(cues);
    BurnInPainter painter;
    painter.start(width, height, AV_PIX_FMT_NV12, 0, benchLook(true));
    QElapsedTimer timer;
    qint64 nanoseconds = 0;
    int withCue = 0;
    int shown = 0;
    int stray = 0;
    for (int i = 0; i < total; ++i) {
        const uint8_t *source = reinterpret_cast<const uint8_t *>(pictures.constData()) + pictureBytes * size_t(i % count);
        for (int y = 0; y < height; ++y)
            std::memcpy(frame->data[0] + y * frame->linesize[0], source + size_t(y) * width, size_t(width));
        for (int y = 0; y < height / 2; ++y)
            std::memcpy(frame->data[1] + y * frame->linesize[1], source + size_t(width) * height + size_t(y) * width,
                        size_t(width));
        const int cue = cursor.cueAt(i);
        if (cue >= 0) {
            ++withCue;
            timer.start();
            if (!painter.paint(frame, cue, cues.at(cue).text)) {
                std::fprintf(stderr, "bench_burnin: the painter failed\n");
                return 1;
            }
            nanoseconds += timer.nsecsElapsed();
        }
        // A cue of 40 px text changes thousands of luma pixels.
        const int changed = changedPixels(frame, source);
        if (cue >= 0 && changed > 2000)
            ++shown;
        if (cue < 0 && changed > 0)
            ++stray;
    }
    av_frame_free(&frame);
    std::printf("%.4f %d %d %d\n", withCue ? nanoseconds / 1e6 / withCue : 0.0, withCue, shown, stray);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Startup::installApplicationFont(QCoreApplication::applicationDirPath() + QStringLiteral("/font/zh-hans.ttf"));
    const QStringList args = app.arguments();
    if (args.size() == 5 && args.at(1) == QLatin1String("--srt")) {
        QFile file(args.at(2));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 1;
        QTextStream out(&file);
        out.setCodec("UTF-8");
        int number = 1;
        const double fps = args.at(3).toDouble();
        int frames = 0;
        for (const Cue &cue : benchCues(args.at(4).toDouble())) {
            out << number++ << "\n" << srtTime(cue.startMs) << " --> " << srtTime(cue.endMs) << "\n" << cue.text << "\n\n";
            frames += int(cue.endMs * fps / 1000.0) - int(cue.startMs * fps / 1000.0) + 1;
        }
        std::printf("%d\n", frames);
        return 0;
    }
    if (args.size() == 4 && args.at(1) == QLatin1String("--events")) {
        QFile file(args.at(2));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 1;
        QTextStream out(&file);
        out.setCodec("UTF-8");
        for (const BurnInCue &cue : frameCues(args.at(3).toDouble()))
            out << cue.startframe << " " << cue.endframe << " " << QString(cue.text).replace(QLatin1Char('\n'), QLatin1String("\\N")) << "\n";
        return 0;
    }
    if (args.size() == 6 && args.at(1) == QLatin1String("--paint"))
        return paintFrames(args.at(2), args.at(3).toInt(), args.at(4).toDouble(), args.at(5).toInt());
    const bool caps = args.size() == 5 && args.at(1) == QLatin1String("--caps");
    const bool none = args.size() == 5 && args.at(1) == QLatin1String("--none");
    const bool peak = args.size() == 5 && args.at(1) == QLatin1String("--peak");
    if (args.size() != 4 && !caps && !none && !peak) {
        std::fprintf(stderr,
                     "usage: bench_burnin [--caps | --none] <input> <output> <fps> | --srt <file> <fps> <seconds>\n");
        return 2;
    }
    const QStringList jobArgs = caps || none || peak ? args.mid(2) : args.mid(1);
    const double fps = jobArgs.at(2).toDouble();
    QVector<BurnInCue> cues;
    if (caps)
        cues.append({0, 1000000, QStringLiteral("HHHH"), QString()});
    else if (!none)
        cues = frameCues(fps);
    const SubtitleRenderContext look = benchLook(!caps);

    AllCodecs job;
    job.setCodecChoice(0, AllCodecs::AV_SOFTWARE_H264);
    job.setCues(cues, look);
    // The peak is the export's own: the high-water mark starts again here.
    if (peak) {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1) {
            std::fprintf(stderr, "bench_burnin: the memory peak cannot be reset\n");
            return 1;
        }
    }
    const long before = statusKb("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    const bool ok = job.exportVideo(jobArgs.at(0), jobArgs.at(1));
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (!ok) {
        std::fprintf(stderr, "bench_burnin: export failed\n");
        return 1;
    }
    if (peak)
        std::printf("%ld %.2f\n", statusKb("VmHWM:") - before, seconds);
    else
        std::printf("%.2f\n", seconds);
    return 0;
}
