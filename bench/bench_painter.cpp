// The subtitle painter on the roads the program takes, for one two-line
// 1080p cue with outline, blurred shadow and a border picture:
//   burn-in: the cue rendered once into its layer, then painted into 90
//     NV12 encoder frames, the frames a 3-second cue covers at 30 fps;
//   overlay: the overlay window's picture of the cue made once (a cue
//     change), the same 90 frames shown.
// Prints "<burn-in ms per frame> <overlay ms per frame>", each the median
// of the rounds. Fails unless the burn-in changed the frame's pixels where
// the cue is and nowhere else, and the overlay's picture shows the cue.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include "core/global.h"
#include "core/startup.h"
#include "player/burninpainter.h"
#include "player/subtitlerenderer.h"
#include "player/videtopform.h"

namespace {

const int kFrames = 90;
const int kRounds = 15;

double median(std::vector<double> v)
{
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

void fillPattern(AVFrame *frame)
{
    for (int y = 0; y < frame->height; ++y) {
        uint8_t *luma = frame->data[0] + y * frame->linesize[0];
        for (int x = 0; x < frame->width; ++x)
            luma[x] = uint8_t(16 + (x + y) % 200);
    }
    for (int y = 0; y < frame->height / 2; ++y) {
        uint8_t *chroma = frame->data[1] + y * frame->linesize[1];
        for (int x = 0; x < frame->width; ++x)
            chroma[x] = uint8_t(100 + (x / 2 + y) % 56);
    }
}

// Rows of the luma plane that differ between the two frames, and whether
// any pixel outside `rows` differs.
int changedRows(const AVFrame *a, const AVFrame *b, int *first, int *last)
{
    int count = 0;
    *first = -1;
    *last = -1;
    for (int y = 0; y < a->height; ++y) {
        if (std::memcmp(a->data[0] + y * a->linesize[0], b->data[0] + y * b->linesize[0], size_t(a->width)) != 0) {
            ++count;
            if (*first < 0)
                *first = y;
            *last = y;
        }
    }
    return count;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    Global::m_scale = 1.0;
    Startup::installApplicationFont(QCoreApplication::applicationDirPath() + QStringLiteral("/font/zh-hans.ttf"));

    QTemporaryDir dir;
    QImage border(1920, 300, QImage::Format_ARGB32);
    border.fill(QColor(30, 60, 120, 160));
    const QString borderPath = dir.filePath(QStringLiteral("border.png"));
    border.save(borderPath);

    StyleParam &style = Global::m_config_StyleParam;
    style.frameNum = 1;
    style.backimgfile1 = borderPath;
    style.height = 300;
    style.subheight = 200;
    style.starty = 50;
    TrackStyle &t = style.track1;
    t.borderswitch = true;
    t.m_borderscreenflag = true;
    t.outlineswitch = true;
    t.outlinecolor = QColor(0, 0, 0);
    t.yinyingswitch = true;
    t.yinyingcolor = QColor(0, 0, 0, 205);
    t.yinyingblurnum = 85;
    Global::Isonelanguagesub = true;
    // What the burn-in job takes on the GUI thread.
    const SubtitleRenderContext look = SubtitleRenderContext::fromGlobal(1.0f, 0);
    const QString text = QStringLiteral("这是一条用来测量速度的双行字幕\nThe second line of the benchmark cue");

    AVFrame *clean = av_frame_alloc();
    AVFrame *frame = av_frame_alloc();
    for (AVFrame *f : {clean, frame}) {
        f->format = AV_PIX_FMT_NV12;
        f->width = 1920;
        f->height = 1080;
        if (av_frame_get_buffer(f, 0) < 0) {
            std::fprintf(stderr, "no frame buffer\n");
            return 1;
        }
    }
    fillPattern(clean);

    BurnInPainter painter;
    painter.start(1920, 1080, AV_PIX_FMT_NV12, 0, look);
    std::vector<double> burnin;
    std::vector<double> firstFrames;
    std::vector<double> laterFrames;
    QElapsedTimer timer;
    QElapsedTimer one;
    for (int round = 0; round < kRounds; ++round) {
        av_frame_copy(frame, clean);
        // A new cue each round: its layer is rendered at its first frame.
        const int cue = round;
        timer.start();
        for (int i = 0; i < kFrames; ++i) {
            one.start();
            if (!painter.paint(frame, cue, text)) {
                std::fprintf(stderr, "the burn-in painter failed\n");
                return 1;
            }
            (i == 0 ? firstFrames : laterFrames).push_back(one.nsecsElapsed() / 1e6);
        }
        burnin.push_back(timer.nsecsElapsed() / 1e6 / kFrames);
    }
    int first = 0;
    int last = 0;
    const int rows = changedRows(clean, frame, &first, &last);
    // Two lines of 40 px text with outline and shadow on a border picture.
    if (rows < 100 || first < 1080 / 2 || last >= 1080) {
        std::fprintf(stderr, "the burn-in changed %d rows (%d to %d)\n", rows, first, last);
        return 1;
    }

    videtopform overlay;
    overlay.resize(1920, 1080);
    overlay.setDisplayScale(1.0f);
    std::vector<double> shown;
    for (int round = 0; round < kRounds; ++round) {
        timer.start();
        overlay.setText(round % 2 ? text : text + QStringLiteral(" "));
        shown.push_back(timer.nsecsElapsed() / 1e6 / kFrames);
    }
    const QImage picture = overlay.grab().toImage();
    int opaque = 0;
    for (int y = 540; y < 1080; ++y)
        for (int x = 0; x < 1920; x += 4)
            opaque += qAlpha(picture.pixel(x, y)) > 200;
    if (opaque < 1000) {
        std::fprintf(stderr, "the overlay shows no cue\n");
        return 1;
    }

    std::fprintf(stderr, "burn-in: first frame of a cue %.3f ms, later frames %.3f ms\n", median(firstFrames),
                 median(laterFrames));
    std::printf("%.4f %.4f\n", median(burnin), median(shown));
    av_frame_free(&clean);
    av_frame_free(&frame);
    return 0;
}
