// The subtitle painter on the roads the program takes.
//
//   bench_painter burnin
//     One two-line 1080p cue (outline, shadow blur 85, border picture)
//     painted by the burn-in's painter into the 90 NV12 encoder frames a
//     3-second cue covers at 30 fps: the cue's layer rendered and turned
//     into premultiplied Y, U and V at its first frame, then blended into
//     the frame's planes on every frame. Prints "<ms per frame>". Fails unless the frame
//     changed where the cue is.
//
//   bench_painter cues <file> <size> [times]
//     Each cue of the file (one per line, "\n" written as the two characters
//     backslash and n) shown once by the overlay window of 1920 x 1080 at
//     display scale 1 once the event loop has run (as in the player, where the
//     overlay is made at start) and the glyph cache is emptied: a new cue
//     each time, as during playback. Both tracks
//     at <size> px, outline 3 px outside the glyphs, shadow 3 px down and
//     right, no blur. Prints "<mean ms per cue> <first cue ms> <slowest cue
//     ms> <glyph cache bytes> <cues whose picture has the text's pixels>".
//
//   bench_painter xcues <file> <size> [times]
//     The same cues shown on X as the player shows them: the overlay window
//     of 1920 x 1080, frameless and translucent, cut to the text by its
//     mask when no compositor runs. Each cue is timed from setText until
//     the window system has the new picture and mask: the events that
//     follow are handled and a one-pixel read-back of the window makes a
//     round trip to the X server. Prints "<mean ms per cue> <first cue ms>
//     <slowest cue ms> <cues whose picture on the screen has the text's
//     pixels>".
//
//   With [times], both also write each cue's time to that file, one a line.
//
//   bench_painter caps <size>
//     Height in pixels of "HHHH" drawn by the overlay at <size> px, with no
//     outline and no shadow (to match a peer's text size).
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLoggingCategory>
#include <QScreen>
#include <QWindow>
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
#include "player/glyphcache.h"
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

// Rows of the luma plane that differ between the two frames.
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

int burnin()
{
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
    std::vector<double> perFrame;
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
        perFrame.push_back(timer.nsecsElapsed() / 1e6 / kFrames);
    }
    int first = 0;
    int last = 0;
    const int rows = changedRows(clean, frame, &first, &last);
    // Two lines of 40 px text with outline and shadow on a border picture.
    if (rows < 100 || first < 1080 / 2 || last >= 1080) {
        std::fprintf(stderr, "the burn-in changed %d rows (%d to %d)\n", rows, first, last);
        return 1;
    }
    std::fprintf(stderr, "burn-in: first frame of a cue %.3f ms, later frames %.3f ms\n", median(firstFrames),
                 median(laterFrames));
    std::printf("%.4f\n", median(perFrame));
    av_frame_free(&clean);
    av_frame_free(&frame);
    return 0;
}

void setOverlayStyle(int size, bool decorated)
{
    StyleParam &style = Global::m_config_StyleParam;
    style.frameNum = 0;
    for (int k = 1; k <= 5; ++k) {
        TrackStyle &t = style.track(k);
        t.font.setPixelSize(size);
        t.fontcolor = QColor(255, 255, 255);
        t.borderswitch = false;
        t.outlineswitch = decorated;
        t.outlinecolor = QColor(0, 0, 0);
        // The pen is centred on the glyphs' edge: 3 px of it lie outside.
        t.outlinesize = 6;
        t.yinyingswitch = decorated;
        t.yinyingcolor = QColor(0, 0, 0, 205);
        t.yinyingblurnum = 0;
        t.yinyingdistance = 5; // 3 px right and 3 px down at 45 degrees
        t.yinyingangle = 45;
    }
    style.track1.m_location_hanggao = 10.0f;
    Global::Isonelanguagesub = false;
}

// Pixels of the overlay's picture that the text made opaque.
int textPixels(const QImage &picture)
{
    int count = 0;
    const int width = picture.width();
    for (int y = picture.height() / 2; y < picture.height(); ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        for (int x = 0; x < width; ++x)
            count += qAlpha(row[x]) > 200;
    }
    return count;
}

// One cue per line, "\n" written as the two characters backslash and n;
// empty when the file cannot be read or holds none.
QStringList readCues(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return QStringList();
    }
    QStringList texts;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (!line.isEmpty())
            texts.append(QString::fromUtf8(line).replace(QStringLiteral("\\n"), QStringLiteral("\n")));
    if (texts.isEmpty())
        std::fprintf(stderr, "no cues in %s\n", qPrintable(path));
    return texts;
}

// Writes each cue's time, one per line, when a file is named.
bool writeTimes(const QString &path, const std::vector<double> &times)
{
    if (path.isEmpty())
        return true;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    for (double ms : times)
        file.write(QByteArray::number(ms, 'f', 4) + '\n');
    return true;
}

// What the player has done long before its first cue: the loop has run
// (the overlay sets up its fonts and rasteriser then). The glyph cache is
// emptied, so that every cue's glyphs are new to it as in a fresh program.
void startUp()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    GlyphCache::shared().clear();
}

// The cues' times as "<mean ms> <first ms> <slowest ms>".
void printTimes(const std::vector<double> &times)
{
    double total = 0;
    for (double ms : times)
        total += ms;
    std::printf("%.4f %.4f %.4f", total / double(times.size()), times.front(),
                *std::max_element(times.begin(), times.end()));
}

int cues(const QString &path, int size, const QString &timesPath)
{
    const QStringList texts = readCues(path);
    if (texts.isEmpty())
        return 1;
    setOverlayStyle(size, true);
    videtopform overlay;
    overlay.resize(1920, 1080);
    overlay.setDisplayScale(1.0f);
    startUp();
    QElapsedTimer timer;
    int shown = 0;
    std::vector<double> times;
    for (int i = 0; i < texts.size(); ++i) {
        timer.start();
        overlay.setText(texts[i]);
        times.push_back(timer.nsecsElapsed() / 1e6);
        // Two lines of text: at least a few hundred glyph pixels.
        shown += textPixels(overlay.image()) > 20 * size;
    }
    printTimes(times);
    std::printf(" %lld %d\n", static_cast<long long>(SubtitleRenderer::glyphCacheBytes()), shown);
    return writeTimes(timesPath, times) ? 0 : 1;
}

int xcues(const QString &path, int size, const QString &timesPath)
{
    const QStringList texts = readCues(path);
    if (texts.isEmpty())
        return 1;
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::fprintf(stderr, "xcues needs an X display\n");
        return 1;
    }
    setOverlayStyle(size, true);
    // The player's overlay: a frameless translucent window over the video.
    videtopform overlay;
    overlay.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    overlay.setAttribute(Qt::WA_TranslucentBackground);
    overlay.setFixedSize(1920, 1080);
    overlay.setDisplayScale(1.0f);
    overlay.show();
    QElapsedTimer waited;
    waited.start();
    while (!(overlay.windowHandle() && overlay.windowHandle()->isExposed()) && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!overlay.windowHandle()->isExposed()) {
        std::fprintf(stderr, "the overlay was not shown\n");
        return 1;
    }
    startUp();
    QScreen *screen = overlay.screen();
    QElapsedTimer timer;
    int shown = 0;
    std::vector<double> times;
    for (int i = 0; i < texts.size(); ++i) {
        timer.start();
        overlay.setText(texts[i]);
        QCoreApplication::processEvents();
        screen->grabWindow(overlay.winId(), 0, 0, 1, 1);
        times.push_back(timer.nsecsElapsed() / 1e6);
        // What the screen shows of the lower half: the text's pixels, cut
        // out by the mask (the rest of the window shows the root's black).
        const QImage seen = screen->grabWindow(0, 0, 540, 1920, 540).toImage().convertToFormat(QImage::Format_RGB32);
        int bright = 0;
        for (int y = 0; y < seen.height(); ++y) {
            const QRgb *row = reinterpret_cast<const QRgb *>(seen.constScanLine(y));
            for (int x = 0; x < seen.width(); ++x)
                bright += qGray(row[x]) > 200;
        }
        shown += bright > 20 * size && !overlay.shape().isEmpty();
    }
    printTimes(times);
    std::printf(" %d\n", shown);
    return writeTimes(timesPath, times) ? 0 : 1;
}

int caps(int size)
{
    setOverlayStyle(size, false);
    videtopform overlay;
    overlay.resize(1920, 1080);
    overlay.setDisplayScale(1.0f);
    overlay.setText(QStringLiteral("HHHH"));
    const QImage &picture = overlay.image();
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < picture.height(); ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            if (qAlpha(row[x]) > 128 && qGray(row[x]) > 128) {
                if (top < 0)
                    top = y;
                bottom = y;
                break;
            }
        }
    }
    if (top < 0) {
        std::fprintf(stderr, "no text drawn\n");
        return 1;
    }
    std::printf("%d\n", bottom - top + 1);
    return 0;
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

    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    if (mode == QLatin1String("burnin"))
        return burnin();
    if (mode == QLatin1String("cues") && (args.size() == 4 || args.size() == 5))
        return cues(args[2], args[3].toInt(), args.value(4));
    if (mode == QLatin1String("xcues") && (args.size() == 4 || args.size() == 5))
        return xcues(args[2], args[3].toInt(), args.value(4));
    if (mode == QLatin1String("caps") && args.size() == 3)
        return caps(args[2].toInt());
    std::fprintf(stderr,
                 "usage: bench_painter burnin | cues <file> <size> [times] | xcues <file> <size> [times] | caps <size>\n");
    return 2;
}
