// Times one two-line 1080p cue with outline, blurred shadow and a border
// picture: painted directly onto each frame, and rendered once into a layer
// that is composited onto each frame. Prints "<direct ms> <layer ms>".
#include <QElapsedTimer>
#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

#include "core/startup.h"
#include "player/subtitlerenderer.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Startup::installApplicationFont(QCoreApplication::applicationDirPath() + QStringLiteral("/font/zh-hans.ttf"));
    const QStringList args = app.arguments();
    const int saveAt = args.indexOf(QStringLiteral("--save"));

    QTemporaryDir dir;
    QImage border(1920, 300, QImage::Format_ARGB32);
    border.fill(QColor(30, 60, 120, 160));
    const QString borderPath = dir.filePath(QStringLiteral("border.png"));
    border.save(borderPath);

    SubtitleRenderContext ctx;
    ctx.oneLanguage = true;
    ctx.referenceWidth = 1920;
    ctx.style.frameNum = 1;
    ctx.style.backimgfile1 = borderPath;
    ctx.style.height = 300;
    ctx.style.subheight = 200;
    ctx.style.starty = 50;
    TrackStyle &t = ctx.style.track1;
    t.borderswitch = true;
    t.m_borderscreenflag = true;
    t.outlineswitch = true;
    t.outlinecolor = QColor(0, 0, 0);
    t.yinyingswitch = true;
    t.yinyingcolor = QColor(0, 0, 0, 205);
    t.yinyingblurnum = 85;
    const QString text = QStringLiteral("这是一条用来测量速度的双行字幕\nThe second line of the benchmark cue");

    QImage frame(1920, 1080, QImage::Format_RGB32);
    frame.fill(QColor(90, 120, 150));

    const int directRounds = 30;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < directRounds; ++i) {
        QImage canvas = frame.copy();
        SubtitleRenderer::renderSubtitleImage(canvas, text, ctx);
        if (i == 0 && saveAt >= 0 && saveAt + 1 < args.size())
            canvas.save(args.at(saveAt + 1));
    }
    const double directMs = timer.nsecsElapsed() / 1e6 / directRounds;

    // The layer is made on the first frame and reused for the cue's others.
    const int layerRounds = 500;
    SubtitleLayerCache cache;
    timer.restart();
    for (int i = 0; i < layerRounds; ++i)
        SubtitleRenderer::compositeLayer(frame, cache.layer(text, frame.size(), ctx));
    const double layerMs = timer.nsecsElapsed() / 1e6 / layerRounds;

    std::printf("%.3f %.3f\n", directMs, layerMs);
    return 0;
}
