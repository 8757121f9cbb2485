// Style panel figures, the panel, a 1920 x 1080 overlay window (frameless
// and translucent, as the player makes it) and the track (2,000 cues over 2
// hours, 1920 px of it shown at 50 pixels per second) wired as the editor
// wires them: each style change first puts the cue's text in the editor's
// text box, then the once-per-turn redraw rebuilds the overlay and the
// track. Run on the X platform, where the overlay's mask and the window
// flushes cost what they cost a user.
//   bench_stylepanel drag: a font-size drag from 40 to 96 px, one value per
//     loop turn, one 13-character CJK line, outline 6 px, shadow off; time
//     per value until the overlay picture is rebuilt and the track painted.
//     One drag, the first, so that every size draws glyphs the cache has
//     not seen.
//   bench_stylepanel switch: a two-language cue whose tracks differ in
//     every switch, size and colour; time per selector click until the
//     overlay and the track are redrawn.
// Each also times the peer, a plain QPainter drawing the same text at the
// same sizes (QPainterPath::addText, a 6 px pen stroke, a fill) onto a
// cleared 1920 x 1080 ARGB32 image, and prints
//   "<ours ms> <peer ms> <renders per step> <paints per step> <drawn pixels>"
//   bench_stylepanel template: a template chosen from the grid's list whose
//     outline width, blur, distance and angle are far beyond their sliders
//     (5000, 100000, 70000, 4000), then the two-language cue rendered on the
//     1080p overlay; beside it the same with a template holding the largest
//     in-range numbers (100, 255, 255, 360). Prints
//   "<ours ms> <peer ms> <renders per step> <ours checksum> <peer checksum> <drawn pixels>"
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTextEdit>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/global.h"
#include "core/startup.h"
#include "core/subtitleentry.h"
#include "style/mobanitem.h"
#include "style/templaterules.h"
#include "editor/form.h"
#include "player/videtopform.h"
#include "style/righteditorform.h"
#include "style/righteditorstyleform.h"
#include "style/sliderstyleform.h"
#include "style/styleredraw.h"
#include "style/stylerules.h"
#include "tests/support/paintcounter.h"

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int drawnPixels(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); y += 2) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); x += 2)
            n += qAlpha(line[x]) > 128 ? 1 : 0;
    }
    return n;
}

// The peer: the text's lines at their sizes, outlined and filled.
double peerDraw(QImage &canvas, const QStringList &lines, const QList<QFont> &fonts)
{
    QElapsedTimer clock;
    clock.start();
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing, true);
    int y = canvas.height() - 60;
    for (int i = lines.size() - 1; i >= 0; --i) {
        QPainterPath path;
        const QFontMetrics metrics(fonts.at(i));
        path.addText((canvas.width() - metrics.horizontalAdvance(lines.at(i))) / 2, y, fonts.at(i), lines.at(i));
        painter.strokePath(path, QPen(Qt::black, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.fillPath(path, Qt::white);
        y -= metrics.height();
    }
    painter.end();
    return clock.nsecsElapsed() / 1e6;
}

mobanitem *templateRecord(const QString &name, int outline, int blur, int distance, int angle)
{
    auto *r = new mobanitem;
    r->name = name;
    r->fontcolorred = r->fontcolorgreen = r->fontcolorblue = 255;
    r->fontcoloralpha = 255;
    r->outlineflag = 1;
    r->outlinecoloralpha = 255;
    r->outlinewidth = outline;
    r->yinyingflag = 1;
    r->yinyingcoloralpha = 205;
    r->yinyingmuohu = blur;
    r->yinyingjuli = distance;
    r->yinyingjiaodu = angle;
    return r;
}

// A template chosen as the grid chooses it, then the overlay's render of a
// two-language cue (it renders as it takes the text); the other template is
// timed in the same rounds, alternating.
int templateFigure(QApplication &app)
{
    const QString text = QStringLiteral("这是一条用来测量速度的字幕\nThe second language line");
    Global::Ismorelanguagesub = true;
    Global::Isonelanguagesub = false;
    MobanList::replaceCatalogue({templateRecord(QStringLiteral("beyond"), 5000, 100000, 70000, 4000),
                                 templateRecord(QStringLiteral("largest"), 100, 255, 255, 360)});
    videtopform overlay;
    overlay.resize(1920, 1080);
    overlay.show();
    for (int i = 0; i < 10; ++i)
        app.processEvents();

    int extraRenders = 0;
    int steps = 0;
    quint16 sums[2] = {0, 0};
    int drawn = 0;
    auto render = [&](int index) {
        TemplateRules::chooseTemplate(index);
        const int renders = overlay.renderCount();
        QElapsedTimer clock;
        clock.start();
        overlay.setText(text);
        const double ms = clock.nsecsElapsed() / 1e6;
        app.processEvents();
        extraRenders += overlay.renderCount() - renders - 1;
        ++steps;
        const QImage &picture = overlay.image();
        sums[index] = qChecksum(reinterpret_cast<const char *>(picture.constBits()), uint(picture.sizeInBytes()));
        if (index == 0)
            drawn = drawnPixels(picture);
        return ms;
    };
    // One untimed render each first: the glyphs both draw are cached by
    // whichever goes first.
    render(0);
    render(1);
    std::vector<double> ours;
    std::vector<double> peer;
    for (int round = 0; round < 15; ++round) {
        ours.push_back(render(0));
        peer.push_back(render(1));
    }
    std::printf("%.3f %.3f %.3f %u %u %d\n", median(ours), median(peer), 1.0 + double(extraRenders) / steps,
                unsigned(sums[0]), unsigned(sums[1]), drawn);
    MobanList::clear();
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Startup::installApplicationFont(QCoreApplication::applicationDirPath() + QStringLiteral("/font/zh-hans.ttf"));
    Global::m_scale = 1.0f;
    if (argc >= 2 && QByteArray(argv[1]) == "template")
        return templateFigure(app);
    const bool drag = argc < 2 || QByteArray(argv[1]) != "switch";

    StyleParam &style = Global::m_config_StyleParam;
    StyleRules::resetToDefault(style);
    for (int n = 1; n <= 5; ++n) {
        style.track(n).outlineswitch = true;
        style.track(n).outlinecolor = QColor(0, 0, 0);
        style.track(n).fontcolor = QColor(255, 255, 255);
        style.track(n).outlinesize = 6;
    }
    const QString dragText = QStringLiteral("这是一条用来测量速度的字幕");
    const QString switchText = QStringLiteral("这是一条用来测量速度的字幕\nThe second language line");
    Global::Ismorelanguagesub = !drag;
    Global::Isonelanguagesub = drag;
    if (!drag) {
        TrackStyle &two = style.track2;
        two.outlineswitch = false;
        two.borderswitch = true;
        two.yinyingswitch = true;
        two.font.setPixelSize(64);
        two.fontcolor = QColor(255, 217, 26);
        two.bordercolor = QColor(0, 110, 255, 191);
    }

    // The overlay over a 1080p picture and the track in its scroll view.
    videtopform overlay;
    overlay.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    overlay.setAttribute(Qt::WA_TranslucentBackground);
    overlay.resize(1920, 1080);
    overlay.show();
    const int duration = 2 * 3600 * 1000;
    QScrollArea view;
    Form track;
    track.setFixedSize(duration / 20, 166);
    track.setpixelpersecond(50);
    track.setduration(duration);
    track.setviewwidth(1920);
    QList<SubtitleEntry *> cues;
    for (int i = 0; i < 2000; ++i) {
        auto *c = new SubtitleEntry;
        c->setStart(i * 3600);
        c->setEnd(i * 3600 + 3000);
        c->text = drag ? dragText : switchText;
        cues << c;
    }
    track.model()->replaceCues(cues);
    track.setcurtime(1000);
    view.setWidget(&track);
    view.resize(1920 + 2, 166 + 20);
    view.show();
    PaintCounter counter;
    track.installEventFilter(&counter);

    RightEditorForm panel;
    panel.show();
    const QString shown = drag ? dragText : switchText;
    StyleRedraw redraw([&] {
        overlay.setText(shown);
        track.update();
    });
    // The editor's text box, kept in step with the cue under the play head.
    QTextEdit box;
    box.resize(1100, 60);
    box.show();
    QObject::connect(&panel, &RightEditorForm::sendstylechange, &redraw, [&] {
        const QString text = track.getsegmenttext();
        if (text != box.toPlainText())
            box.setPlainText(text);
        redraw.schedule();
    });
    QObject::connect(&panel, &RightEditorForm::sendbuttonschange, &panel, [&] {
        panel.refreshFromStyle();
        redraw.schedule();
    });
    QObject::connect(&panel, &RightEditorForm::sendCurrentSubIndex, &track, &Form::settrack);
    panel.refreshFromStyle();
    panel.recvselecttrack1();
    for (int i = 0; i < 20; ++i)
        app.processEvents();

    // One step: what the user does, then loop turns until both are drawn.
    int extraRenders = 0;
    int extraPaints = 0;
    int steps = 0;
    auto timeStep = [&](const std::function<void()> &act) {
        const int renders = overlay.renderCount();
        counter.paints = 0;
        QElapsedTimer clock;
        clock.start();
        act();
        while (overlay.renderCount() == renders || counter.paints == 0) {
            app.processEvents();
            if (clock.elapsed() > 5000)
                break;
        }
        const double ms = clock.nsecsElapsed() / 1e6;
        app.processEvents();
        extraRenders += overlay.renderCount() - renders - 1;
        extraPaints += counter.paints - 1;
        ++steps;
        return ms;
    };

    std::vector<double> ours;
    std::vector<double> peer;
    QImage canvas(1920, 1080, QImage::Format_ARGB32);
    int peerPixels = 0;
    if (drag) {
        QSlider *slider = panel.findChild<SliderStyleForm *>(QStringLiteral("widget_fontsize"))
                              ->findChild<QSlider *>(QStringLiteral("horizontalSlider"));
        slider->setValue(40);
        for (int i = 0; i < 10; ++i)
            app.processEvents();
        // One drag: every size is new to the glyph cache, as on a user's
        // first drag (a second drag would find all its glyphs drawn).
        for (int px = 41; px <= 96; ++px)
            ours.push_back(timeStep([&] { slider->setValue(px); }));
        for (int round = 0; round < 3; ++round) {
            for (int px = 41; px <= 96; ++px) {
                QFont font = style.track1.font;
                font.setPixelSize(px);
                peer.push_back(peerDraw(canvas, {dragText}, {font}));
            }
        }
        if (style.track1.font.pixelSize() != 96)
            extraRenders += 1000;
    } else {
        auto *one = panel.findChild<QPushButton *>(QStringLiteral("pushButton"));
        auto *two = panel.findChild<QPushButton *>(QStringLiteral("pushButton_2"));
        for (int i = 0; i < 60; ++i)
            ours.push_back(timeStep([&] { (i % 2 ? one : two)->click(); }));
        const QStringList lines = switchText.split(QLatin1Char('\n'));
        for (int i = 0; i < 60; ++i)
            peer.push_back(peerDraw(canvas, lines, {style.track1.font, style.track2.font}));
        if (Global::m_currentSubIndex != 1 || track.model()->track() != 1)
            extraRenders += 1000;
    }
    peerPixels = drawnPixels(canvas);
    const int oursPixels = drawnPixels(overlay.image());
    std::printf("%.3f %.3f %.3f %.3f %d %d\n", median(ours), median(peer), 1.0 + double(extraRenders) / steps,
                1.0 + double(extraPaints) / steps, oursPixels, peerPixels);
    return 0;
}
