/*
 * Tests for the glyph compositor and the shared glyph cache, driven through the subtitle
 * renderer's layouts. `initTestCase` installs the bundled font before any other slot shapes text.
 * The tests check four things: a line shaped once is served again while any change of text or font
 * is shaped anew; painting with kept sums gives exactly the pixels of fresh sums and nothing
 * outside the reported reach; threads that ask for undrawn glyphs at once get the masks a lone
 * thread gets; and only whole-pixel painter moves fit the pixel grid. `glyphsDiffer`,
 * `backgroundOf` and `paintGlyphSteps` are the shared helpers; `paintGlyphSteps` plays a layout's
 * steps through one compositor as a render would.
 */
#include "tests/support/testsupport.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QThread>

#include <atomic>
#include <memory>
#include <vector>

#include "core/startup.h"
#include "player/glyphcache.h"
#include "player/glyphcompositor.h"
#include "player/subtitlerenderer.h"

namespace {

using Glyphs = QVector<GlyphCompositor::Glyph>;

// Equal when every glyph has the same face, index and place.
QString glyphsDiffer(const Glyphs &a, const Glyphs &b)
{
    // The sizes are checked first so the loop below indexes both runs only within range.
    if (a.size() != b.size())
        return QStringLiteral("%1 glyphs against %2").arg(a.size()).arg(b.size());
    for (int i = 0; i < a.size(); ++i) {
        // Only face id, index and origin are compared, and the first glyph that differs ends the
        // check with a message naming both sides.
        if (a[i].faceId != b[i].faceId || a[i].index != b[i].index || a[i].origin != b[i].origin)
            return QStringLiteral("glyph %1: face %2 index %3 at %4,%5 against face %6 index %7 at %8,%9")
                .arg(i)
                .arg(a[i].faceId)
                .arg(a[i].index)
                .arg(a[i].origin.x())
                .arg(a[i].origin.y())
                .arg(b[i].faceId)
                .arg(b[i].index)
                .arg(b[i].origin.x())
                .arg(b[i].origin.y());
    }
    // An empty string means equal: callers test `isEmpty()` and print the text itself as the
    // failure message.
    return QString();
}

// Every shaping test starts from this font; the data rows of `otherLinesAreShapedAnew` change one
// property of it at a time, e.g. 40 to 41 px or 40 to 20 px.
QFont subtitleFont()
{
    QFont font(QStringLiteral("微软雅黑"));
    font.setPixelSize(40);
    return font;
}

enum Background { Clear, Blank, Frame, Ramp };

// The canvas before the text: a transparent layer, the overlay's nearly
// transparent blank, an opaque video frame, or a picture whose every pixel
// differs from its neighbours (no pixel is the blank the sums are kept over).
QImage backgroundOf(Background background, QSize size, QImage::Format format)
{
    // Built in straight-alpha ARGB32 and converted at the end, so each background has the same
    // colours whichever canvas format the row asks for.
    QImage argb(size, QImage::Format_ARGB32);
    switch (background) {
    case Clear:
        argb.fill(Qt::transparent);
        break;
    case Blank:
        argb.fill(QColor(43, 43, 46, 1));
        break;
    case Frame:
        argb.fill(QColor(120, 60, 30));
        break;
    case Ramp:
        for (int y = 0; y < size.height(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(argb.scanLine(y));
            for (int x = 0; x < size.width(); ++x)
                row[x] = qRgba(x * 7 % 256, y * 5 % 256, (x + y) % 256, 40 + (x * 3 + y) % 216);
        }
        break;
    }
    return argb.convertToFormat(format);
}

// Paints a cue's outlined text and path shadows through one compositor, as
// one render does; returns the pixels the compositor said they could reach.
QRect paintGlyphSteps(QImage &canvas, const SubtitleLayout &layout, GlyphCompositor::Sums sums, qreal opacity)
{
    // A new compositor per call keeps its kept state across the steps of one cue only, so the kept
    // and fresh paints share nothing.
    GlyphCompositor compositor(sums);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The opacity applies to every step; the 0.6 row tests blending through it.
    painter.setOpacity(opacity);
    QRect reach;
    for (const SubtitlePaintStep &step : layout.steps) {
        // Only non-plain shadows and outlined text go through the compositor; other step kinds are
        // neither painted nor added to the reach.
        if (step.kind == SubtitlePaintStep::Shadow && !step.plainShadow)
            compositor.paintShadow(painter, step);
        else if (step.kind == SubtitlePaintStep::OutlinedText)
            compositor.paintOutlined(painter, step);
        else
            continue;
        // The reach is united over the painted steps, so the caller can check every changed pixel
        // against one rectangle.
        reach |= compositor.reach(step, canvas.rect());
    }
    return reach;
}

} // namespace

// QTest runs these slots in declaration order, with `initTestCase` first.
class TestGlyphCompositor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // An empty result is treated as failure; the later slots shape CJK text and depend on this
        // font.
        QVERIFY(!Startup::installApplicationFont(QCoreApplication::applicationDirPath()
                                                  + QStringLiteral("/font/zh-hans.ttf"))
                     .isEmpty());
    }

    // A cue's shadow, its outline and its bounds shape the same lines: each
    // line is shaped once and served again for the same font and text.
    void lineShapedOnceIsServedAgain()
    {
        // A new compositor, so `shapedLines()` counts only what this test shapes.
        GlyphCompositor compositor;
        const QString text = QStringLiteral("字幕 Subtitle");
        const Glyphs first = compositor.shaped(subtitleFont(), text);
        // The text has 11 characters; at least 10 glyphs rules out an empty or cut run.
        QVERIFY(first.size() >= 10);
        QCOMPARE(compositor.shapedLines(), 1);
        // Asking again with equal font and text must leave the count at 1 and give identical
        // glyphs.
        const Glyphs again = compositor.shaped(subtitleFont(), QStringLiteral("字幕 Subtitle"));
        QCOMPARE(compositor.shapedLines(), 1);
        QVERIFY2(glyphsDiffer(first, again).isEmpty(), qPrintable(glyphsDiffer(first, again)));

        SubtitleRenderContext ctx;
        ctx.oneLanguage = true;
        ctx.style.track1.outlineswitch = true;
        ctx.style.track1.yinyingswitch = true;
        ctx.style.track1.yinyingblurnum = 20;
        const SubtitleLayout layout =
            SubtitleRenderer::layout(QStringLiteral("第一行字幕\nThe second line"), QSize(640, 360), ctx);
        QImage canvas(640, 360, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        // A separate compositor, so its count reflects only the steps of this layout.
        GlyphCompositor cue;
        QPainter painter(&canvas);
        QString kinds;
        for (const SubtitlePaintStep &step : layout.steps) {
            if (step.kind == SubtitlePaintStep::Shadow) {
                cue.paintShadow(painter, step);
                kinds += QLatin1Char('s');
            } else if (step.kind == SubtitlePaintStep::OutlinedText) {
                cue.paintOutlined(painter, step);
                kinds += QLatin1Char('o');
            } else {
                continue;
            }
            // Each step the compositor paints must report a non-empty reach on the canvas.
            QVERIFY(!cue.reach(step, canvas.rect()).isEmpty());
        }
        // Both lines are shaped by the shadow, its reach, each outline and
        // its reach.
        QCOMPARE(kinds, QStringLiteral("soo"));
        // The shadow, each outline and each reach all ask for the lines, yet only two shapings
        // happen: one per line.
        QCOMPARE(cue.shapedLines(), 2);
    }

    // A line that differs in its text or in anything of its font is shaped
    // anew, never served the shape of another.
    void otherLinesAreShapedAnew_data()
    {
        QTest::addColumn<QFont>("font");
        QTest::addColumn<QString>("text");
        const QString text = QStringLiteral("字幕 Subtitle");
        // Each row below changes one thing from this base; `font` is reset to it before every
        // change.
        const QFont base = subtitleFont();
        QFont font = base;
        QTest::newRow("other text") << base << QStringLiteral("字幕 Subtitles");
        QTest::newRow("one character less") << base << QStringLiteral("字幕 Subtitl");
        QTest::newRow("tab for the space") << base << QStringLiteral("字幕\tSubtitle");
        font.setPixelSize(41);
        QTest::newRow("one pixel larger") << font << text;
        font = base;
        font.setPixelSize(20);
        QTest::newRow("half the size") << font << text;
        font = base;
        font.setBold(true);
        QTest::newRow("bold") << font << text;
        font = base;
        font.setItalic(true);
        QTest::newRow("italic") << font << text;
        font = base;
        font.setFamily(QStringLiteral("Noto Serif CJK SC"));
        QTest::newRow("other family") << font << text;
        font = base;
        font.setLetterSpacing(QFont::AbsoluteSpacing, 4);
        QTest::newRow("letter spacing") << font << text;
    }

    void otherLinesAreShapedAnew()
    {
        QFETCH(QFont, font);
        QFETCH(QString, text);
        // Each run comes from a new compositor with nothing kept, giving the row's true shape and
        // the base's true shape.
        const Glyphs alone = GlyphCompositor().shaped(font, text);
        const Glyphs base = GlyphCompositor().shaped(subtitleFont(), QStringLiteral("字幕 Subtitle"));
        // This guards the test: if the row shaped like the base, a wrongly served cached shape
        // could not be told from a correct one.
        QVERIFY2(!glyphsDiffer(alone, base).isEmpty(), "the row shapes like the first line");

        GlyphCompositor compositor;
        // The base line is shaped first. The row's line must then raise the count to 2 and match
        // its lone shape, so it was not served the base's glyphs.
        compositor.shaped(subtitleFont(), QStringLiteral("字幕 Subtitle"));
        const Glyphs got = compositor.shaped(font, text);
        QCOMPARE(compositor.shapedLines(), 2);
        QVERIFY2(glyphsDiffer(got, alone).isEmpty(), qPrintable(glyphsDiffer(got, alone)));
    }

    // Kept sums are a way of working blends out, never a change of what
    // they give: with them the compositor paints the pixels it paints when
    // it works every blend out anew, over any canvas, and nothing outside
    // the pixels it said it could reach.
    void keptSumsChangeNoPixel_data()
    {
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("outline");
        QTest::addColumn<int>("width");
        QTest::addColumn<QColor>("shadow");
        QTest::addColumn<int>("blur");
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("background");
        QTest::addColumn<qreal>("opacity");
        // Three canvases: straight alpha, a premultiplied layer, and an opaque frame.
        const int argb = int(QImage::Format_ARGB32);
        const int layer = int(QImage::Format_ARGB32_Premultiplied);
        const int frame = int(QImage::Format_RGB32);
        const QColor white(255, 255, 255);
        const QColor black(0, 0, 0);
        QTest::newRow("opaque text and outline, shadow, overlay blank")
            << white << black << 6 << QColor(30, 0, 60, 205) << 0 << argb << int(Blank) << 1.0;
        QTest::newRow("translucent text and outline, transparent layer")
            << QColor(255, 255, 255, 160) << QColor(200, 0, 0, 128) << 6 << QColor(30, 0, 60, 205) << 0 << layer
            << int(Clear) << 1.0;
        QTest::newRow("translucent text, blurred shadow, overlay blank")
            << QColor(250, 240, 20, 120) << black << 4 << QColor(10, 10, 80, 200) << 40 << argb << int(Blank)
            << 1.0;
        QTest::newRow("faint text, thick outline, transparent layer")
            << QColor(255, 0, 0, 8) << QColor(0, 90, 200, 250) << 14 << QColor(0, 0, 0, 60) << 0 << layer
            << int(Clear) << 1.0;
        QTest::newRow("translucent outline on a video frame")
            << white << QColor(0, 0, 0, 100) << 6 << QColor(20, 20, 20, 200) << 12 << frame << int(Frame) << 1.0;
        QTest::newRow("no outline, translucent shadow, overlay blank")
            << QColor(0, 255, 0, 200) << black << 0 << QColor(90, 0, 0, 90) << 0 << argb << int(Blank) << 1.0;
        QTest::newRow("invisible outline, translucent text")
            << QColor(40, 200, 250, 140) << QColor(0, 0, 0, 0) << 8 << QColor(0, 0, 0, 0) << 0 << layer
            << int(Clear) << 1.0;
        QTest::newRow("opaque shadow under translucent outline")
            << white << QColor(255, 128, 0, 90) << 6 << QColor(0, 0, 255) << 0 << argb << int(Blank) << 1.0;
        QTest::newRow("translucent colours over a picture with no blank, layer")
            << QColor(255, 255, 255, 160) << QColor(200, 0, 0, 128) << 6 << QColor(30, 0, 60, 205) << 0 << layer
            << int(Ramp) << 1.0;
        QTest::newRow("translucent colours over a picture with no blank, straight alpha")
            << QColor(250, 240, 20, 200) << QColor(0, 0, 0, 150) << 6 << QColor(30, 0, 60, 120) << 30 << argb
            << int(Ramp) << 1.0;
        QTest::newRow("painter with opacity, drawn through a picture")
            << QColor(255, 255, 255, 160) << QColor(200, 0, 0, 128) << 6 << QColor(30, 0, 60, 205) << 0 << argb
            << int(Blank) << 0.6;
    }

    void keptSumsChangeNoPixel()
    {
        QFETCH(QColor, text);
        QFETCH(QColor, outline);
        QFETCH(int, width);
        QFETCH(QColor, shadow);
        QFETCH(int, blur);
        QFETCH(int, format);
        QFETCH(int, background);
        QFETCH(qreal, opacity);
        SubtitleRenderContext ctx;
        ctx.oneLanguage = true;
        TrackStyle &t = ctx.style.track1;
        t.fontcolor = text;
        t.outlineswitch = true;
        t.outlinecolor = outline;
        t.outlinesize = width;
        t.yinyingswitch = true;
        t.yinyingcolor = shadow;
        t.yinyingblurnum = blur;
        // A shadow offset of 4 px together with two close lines lets one line's shadow fall on the
        // other.
        t.yinyingdistance = 4;
        const QSize size(640, 360);
        // Two lines close enough for the shadow of one to meet the other.
        const SubtitleLayout layout =
            SubtitleRenderer::layout(QStringLiteral("合成字幕，第一行\nKept sums, gjpqy WM"), size, ctx);
        // Built once and copied for both paints, so the kept and fresh canvases start byte for
        // byte equal.
        const QImage before = backgroundOf(Background(background), size, QImage::Format(format));

        QImage kept = before.copy();
        const QRect reach = paintGlyphSteps(kept, layout, GlyphCompositor::Sums::Kept, opacity);
        QImage fresh = before.copy();
        paintGlyphSteps(fresh, layout, GlyphCompositor::Sums::Fresh, opacity);

        int changed = 0;
        for (int y = 0; y < size.height(); ++y) {
            const auto *k = reinterpret_cast<const QRgb *>(kept.constScanLine(y));
            const auto *f = reinterpret_cast<const QRgb *>(fresh.constScanLine(y));
            const auto *b = reinterpret_cast<const QRgb *>(before.constScanLine(y));
            for (int x = 0; x < size.width(); ++x) {
                // Any pixel that differs between kept and fresh sums fails at once, with both
                // values in 8-digit hex.
                if (k[x] != f[x])
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2: %3 with kept sums, %4 without")
                                         .arg(x).arg(y).arg(k[x], 8, 16, QLatin1Char('0'))
                                         .arg(f[x], 8, 16, QLatin1Char('0'))));
                // Unchanged pixels are not checked against the reach; only changed ones must lie
                // inside it.
                if (k[x] == b[x])
                    continue;
                ++changed;
                if (!reach.contains(x, y))
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2 painted outside %3,%4 %5x%6")
                                         .arg(x).arg(y).arg(reach.x()).arg(reach.y())
                                         .arg(reach.width()).arg(reach.height())));
            }
        }
        // More than 2000 changed pixels ensures the cue really painted, so the two checks above
        // are not passed by drawing nothing.
        QVERIFY2(changed > 2000, qPrintable(QString::number(changed)));
    }

    // Threads that meet at glyphs nobody has drawn yet share each glyph's
    // outline, read once: every thread still gets the masks a lone thread
    // gets, at its own sub-pixel position and pen. Each round starts with
    // an empty cache and lets the threads go a few microseconds apart, so
    // that some arrive just as another has read an outline.
    void threadsMeetingAtFreshGlyphs()
    {
        // Thread t moves each glyph by t/8 px, so the 8 threads ask for 8 different sub-pixel
        // positions of the same glyphs.
        constexpr int kThreads = 8;
        QString text;
        for (int i = 0; i < 24; ++i)
            text += QChar(0x9F40 + i);
        GlyphCache &cache = GlyphCache::shared();
        // What thread t asks for: each glyph moved by t/8 px, filled and
        // stroked.
        const auto masksFor = [&](int t, const Glyphs &glyphs) {
            // Masks alternate fill then stroke for each glyph, so mask i belongs to glyph i / 2
            // and is stroked when i is odd, as the failure message reports.
            QVector<GlyphCache::Mask> masks;
            for (const GlyphCompositor::Glyph &g : glyphs) {
                const QPointF origin = g.origin + QPointF(t / 8.0, 0);
                masks << cache.glyph(g.faceId, g.face, g.index, origin, GlyphCache::Fill)
                      << cache.glyph(g.faceId, g.face, g.index, origin, GlyphCache::Stroke, 6);
            }
            return masks;
        };
        QVector<QVector<GlyphCache::Mask>> alone;
        for (int t = 0; t < kThreads; ++t) {
            // The cache is cleared before each lone pass, so every reference mask is drawn from an
            // empty cache with no other thread present.
            cache.clear();
            alone << masksFor(t, GlyphCompositor().shaped(subtitleFont(), text));
        }
        QCOMPARE(alone[0].size(), 48);
        for (int round = 0; round < 200; ++round) {
            cache.clear();
            QVector<QVector<GlyphCache::Mask>> together(kThreads);
            // Each thread shapes first, then spins until all 8 have shaped, so the mask requests
            // start together instead of being spread out by shaping time.
            std::atomic<int> ready{0};
            std::vector<std::unique_ptr<QThread>> threads;
            for (int t = 0; t < kThreads; ++t) {
                threads.emplace_back(QThread::create([&, t] {
                    const Glyphs glyphs = GlyphCompositor().shaped(subtitleFont(), text);
                    ++ready;
                    while (ready.load() < kThreads)
                        QThread::yieldCurrentThread();
                    QElapsedTimer wait;
                    wait.start();
                    // Thread t waits t * (round % 20) * 500 ns. For example, round 3 gives thread
                    // 5 a wait of 7500 ns, while every 20th round gives no gap at all.
                    while (wait.nsecsElapsed() < qint64(t) * (round % 20) * 500)
                        ;
                    // Each thread writes only its own slot, and `together` was sized before any
                    // thread started.
                    together[t] = masksFor(t, glyphs);
                }));
                threads.back()->start();
            }
            for (const auto &thread : threads)
                QVERIFY(thread->wait(60000));
            for (int t = 0; t < kThreads; ++t)
                for (int i = 0; i < alone[t].size(); ++i) {
                    const GlyphCache::Mask &got = together[t][i];
                    const GlyphCache::Mask &expected = alone[t][i];
                    // Both the mask's place and its coverage bytes must equal what the lone pass
                    // got for the same thread and glyph.
                    if (got.offset != expected.offset || got.coverage != expected.coverage)
                        QFAIL(qPrintable(QStringLiteral("round %1, thread %2, glyph %3 %4: %5x%6 at %7,%8 "
                                                        "against %9x%10 at %11,%12")
                                             .arg(round).arg(t).arg(i / 2)
                                             .arg(i % 2 ? QStringLiteral("stroked") : QStringLiteral("filled"))
                                             .arg(got.coverage.width()).arg(got.coverage.height())
                                             .arg(got.offset.x()).arg(got.offset.y())
                                             .arg(expected.coverage.width()).arg(expected.coverage.height())
                                             .arg(expected.offset.x()).arg(expected.offset.y())));
                }
        }
    }

    // Cached glyphs sit on the pixel grid: only a painter moved by whole
    // pixels may take them.
    void pixelGrid_data()
    {
        QTest::addColumn<QTransform>("transform");
        QTest::addColumn<bool>("fits");
        // Only the identity and whole-pixel translations should fit; any fraction, scale, mirror
        // or turn should not.
        QTest::newRow("none") << QTransform() << true;
        QTest::newRow("whole pixels") << QTransform::fromTranslate(5, -3) << true;
        QTest::newRow("half a pixel across") << QTransform::fromTranslate(0.5, 0) << false;
        QTest::newRow("a quarter pixel up") << QTransform::fromTranslate(4, -0.25) << false;
        QTest::newRow("scaled") << QTransform::fromScale(2, 2) << false;
        QTest::newRow("mirrored") << QTransform::fromScale(-1, 1) << false;
        QTest::newRow("turned") << QTransform().rotate(90) << false;
    }

    void pixelGrid()
    {
        QFETCH(QTransform, transform);
        QFETCH(bool, fits);
        // The canvas is never painted; only the painter's transform is read.
        QImage canvas(64, 64, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&canvas);
        painter.setTransform(transform);
        QCOMPARE(GlyphCompositor::fitsPixelGrid(painter), fits);
    }
};

CAPLUME_TEST_MAIN(TestGlyphCompositor)
#include "tst_glyphcompositor.moc"
