/*
 * Unit tests for SubtitleRenderer. They pin the numbers it derives (centre line, shadow offset,
 * blur kernel, scaled font), the paint steps its layout produces for one- and two-language cues,
 * the border-picture steps and the pixels it paints. Most cases build a SubtitleRenderContext with
 * plainContext or lookContext, call layout or a step builder, and filter the result by kind with
 * stepsOf. They then compare rectangles and offsets with values recomputed from QFontMetrics.
 * Pixel cases render onto QImage canvases and judge them with hasColour, opaqueBounds or likeness,
 * the last comparing the cached glyph road against the path road. The glyph-cache cases clear the
 * shared cache first, and every case relies on initTestCase having installed the bundled font.
 */
#include "tests/support/testsupport.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTemporaryDir>

#include <QThread>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/displaytext.h"
#include "core/global.h"
#include "core/startup.h"
#include "player/glyphcache.h"
#include "player/subtitlerenderer.h"

namespace {

// Builds a context with the default style and only the language mode, display scale and reference
// width set. The geometry tests rely on the defaults their expected numbers show: location 10, pad
// 10, outline 6 and a shadow offset of (3, 3).
SubtitleRenderContext plainContext(bool oneLanguage, float scale = 1.0f, int referenceWidth = 1920)
{
    SubtitleRenderContext ctx;
    ctx.oneLanguage = oneLanguage;
    ctx.scale = scale;
    ctx.referenceWidth = referenceWidth;
    return ctx;
}

// Keeps the steps of one kind in layout order, so index 0 is the first such step painted, and
// tests can compare steps by position.
QVector<SubtitlePaintStep> stepsOf(const SubtitleLayout &l, SubtitlePaintStep::Kind kind)
{
    QVector<SubtitlePaintStep> out;
    for (const SubtitlePaintStep &s : l.steps)
        if (s.kind == kind)
            out.append(s);
    return out;
}

// Writes a solid opaque picture in (200, 30, 30) and returns its path. Later tests search canvases
// for that colour to tell whether a border picture was drawn. Saving under a name already used
// replaces the file, so the last size written wins.
QString makePicture(const QTemporaryDir &dir, const QString &name, QSize size)
{
    QImage img(size, QImage::Format_ARGB32);
    img.fill(QColor(200, 30, 30, 255));
    const QString path = dir.filePath(name);
    img.save(path);
    return path;
}

// Reports whether any pixel of the area, clipped to the image, has alpha above 200 and is within
// the tolerance of the colour on each of red, green and blue. For example (253, 255, 251) matches
// white at tolerance 5, but a half-transparent white never does.
bool hasColour(const QImage &img, const QRect &area, QColor colour, int tolerance)
{
    const QRect r = area.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.alpha() > 200 && qAbs(c.red() - colour.red()) <= tolerance
                && qAbs(c.green() - colour.green()) <= tolerance && qAbs(c.blue() - colour.blue()) <= tolerance)
                return true;
        }
    return false;
}

// The smallest rectangle holding every pixel with some opacity, and their count.
QRect opaqueBounds(const QImage &img, int *count)
{
    // Converting first lets the loop read each pixel as a plain QRgb whatever the source format
    // was.
    const QImage argb = img.convertToFormat(QImage::Format_ARGB32);
    // Starts null, and uniting a null rectangle with a one-pixel one gives that pixel. An image
    // with no pixel of any opacity therefore returns a null rectangle and a count of zero.
    QRect bounds;
    *count = 0;
    for (int y = 0; y < argb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(line[x]) == 0)
                continue;
            ++*count;
            bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

// A style for the look compared between the cached glyphs and the paths.
SubtitleRenderContext lookContext(const QString &look, bool oneLanguage, float scale)
{
    // Location 30 and reference width 960 suit the 960 x 540 canvases used with it. A look name
    // not handled below, such as shadow, gives outline plus an unblurred shadow on all five
    // tracks.
    SubtitleRenderContext ctx = plainContext(oneLanguage, scale, 960);
    ctx.style.track1.m_location_hanggao = 30.0f;
    for (int k = 1; k <= 5; ++k) {
        TrackStyle &t = ctx.style.track(k);
        // Track 2 is yellow, so a two-language cue shows two text colours.
        t.fontcolor = k == 2 ? QColor(250, 240, 20) : QColor(255, 255, 255);
        t.outlineswitch = look != QLatin1String("plain");
        t.outlinecolor = QColor(0, 0, 0);
        t.outlinesize = 6;
        // The shadow is off only for the plain and outline looks, and the blur is 85 only for the
        // blur look.
        t.yinyingswitch = look != QLatin1String("outline") && look != QLatin1String("plain");
        t.yinyingcolor = QColor(30, 0, 60, 205);
        t.yinyingblurnum = look == QLatin1String("blur") ? 85 : 0;
        t.yinyingdistance = 7;
        // Half-transparent outline and text make the comparison exercise alpha blending of
        // overlapping glyph pictures.
        if (look == QLatin1String("translucent")) {
            t.outlinecolor = QColor(200, 0, 0, 128);
            t.fontcolor = QColor(255, 255, 255, 160);
        }
        if (look == QLatin1String("box")) {
            t.borderswitch = true;
            t.m_bordersubflag = true;
            t.bordercolor = QColor(40, 90, 160, 180);
        }
        if (look == QLatin1String("italic"))
            t.font.setItalic(true);
        if (look == QLatin1String("bold"))
            t.font.setBold(true);
        if (look == QLatin1String("big")) {
            t.font.setPixelSize(150);
            t.outlinesize = 14;
        }
    }
    // The picture look adds a one-picture border on track 1 with the screen flag. Height 200 and
    // starty 30 over subheight 120 are scaled to the text block.
    if (look == QLatin1String("picture")) {
        // Static, so the directory and the picture file whose path the context keeps last for the
        // whole run instead of being removed when this function returns.
        static QTemporaryDir dir;
        ctx.style.frameNum = 1;
        ctx.style.backimgfile1 = makePicture(dir, QStringLiteral("band.png"), QSize(960, 200));
        ctx.style.height = 200;
        ctx.style.subheight = 120;
        ctx.style.starty = 30;
        ctx.style.track1.borderswitch = true;
        ctx.style.track1.m_borderscreenflag = true;
    }
    return ctx;
}

// Renders one cue through the chosen glyph road onto a fresh canvas. layout decides the steps and
// paintPrepared paints them, so two calls differing only in road share identical geometry.
QImage renderedBy(SubtitleRenderer::GlyphRoad road, const QString &text, const SubtitleRenderContext &ctx, QSize size,
                  QImage::Format format)
{
    QImage canvas(size, format);
    // The overlay's own blank, or a transparent layer.
    canvas.fill(format == QImage::Format_ARGB32 ? QColor(43, 43, 46, 1) : QColor(Qt::transparent));
    QPainter painter(&canvas);
    SubtitleRenderer::paintPrepared(painter, SubtitleRenderer::layout(text, size, ctx), road);
    // Ending the painter before returning makes sure all painting is finished on the canvas that
    // is handed back.
    painter.end();
    return canvas;
}

// How far one picture is from another, split into flat areas and edges of
// the reference.
struct Likeness {
    // Largest channel distance found at any pixel whose reference neighbourhood is flat.
    int flatWorst = 0;
    // Count of reference pixels whose neighbourhood spread exceeds 8.
    int edgePixels = 0;
    // Edge pixels whose distance to the other picture exceeds 64.
    int edgeFar = 0;
    // Mean distance over the edge pixels, or 0 when there are none.
    double edgeMean = 0;
    // Reference pixels with alpha above 128; a test requires enough of them to prove the reference
    // shows text at all.
    int textPixels = 0;

    // All three bounds must hold. The 4 % bound uses integer division, so with 149 edge pixels at
    // most 149 * 4 / 100 = 5 may be far.
    bool alike() const
    {
        return flatWorst <= 26 && edgeMean < 6.0 && edgeFar <= edgePixels * 4 / 100;
    }
    // Message printed by QVERIFY2 when the pictures are not alike.
    QString describe() const
    {
        return QStringLiteral("flat areas differ by up to %1; %2 of %3 edge pixels differ by more than 64, mean %4")
            .arg(flatWorst)
            .arg(edgeFar)
            .arg(edgePixels)
            .arg(edgeMean, 0, 'f', 2);
    }
};

// Compares premultiplied values, so colour differences under low alpha count little. Opaque white
// against white at alpha 128 differs by about 127 in every channel, while fully transparent pixels
// of any colour differ by 0.
int channelDistance(QRgb a, QRgb b)
{
    a = qPremultiply(a);
    b = qPremultiply(b);
    return std::max({qAbs(qAlpha(a) - qAlpha(b)), qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b)),
                     qAbs(qBlue(a) - qBlue(b))});
}

// For each reference pixel the spread is its largest distance to any reference pixel in the 5 x 5
// window around it, clipped at the border. A spread up to 8 marks a flat pixel, whose distance to
// the other picture feeds flatWorst; otherwise it is an edge pixel and feeds the sum and far
// count. The other picture is read at the reference's coordinates, so both are expected to have
// one size.
Likeness likeness(const QImage &reference, const QImage &other)
{
    Likeness l;
    double edgeSum = 0;
    for (int y = 0; y < reference.height(); ++y) {
        for (int x = 0; x < reference.width(); ++x) {
            const QRgb r = reference.pixel(x, y);
            // Counted for every reference pixel, flat or edge, before the neighbourhood is
            // examined.
            if (qAlpha(r) > 128)
                ++l.textPixels;
            int spread = 0;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    if (reference.valid(x + dx, y + dy))
                        spread = std::max(spread, channelDistance(r, reference.pixel(x + dx, y + dy)));
            const int d = channelDistance(r, other.pixel(x, y));
            if (spread <= 8) {
                l.flatWorst = std::max(l.flatWorst, d);
            } else {
                ++l.edgePixels;
                edgeSum += d;
                l.edgeFar += d > 64;
            }
        }
    }
    // With no edge pixels the mean stays 0 instead of dividing by zero.
    l.edgeMean = l.edgePixels ? edgeSum / l.edgePixels : 0;
    return l;
}

} // namespace

// Each private slot is one QtTest case. A slot ending in _data feeds rows to the slot of the same
// name, which reads them with QFETCH or QTEST.
class TestSubtitleRenderer : public QObject
{
    Q_OBJECT

private:
    // Holds the pictures written by the border tests. It is removed with the test object.
    QTemporaryDir m_dir;

private slots:
    // Runs before every case. It installs the font shipped in font/zh-hans.ttf beside the
    // executable, which the CJK texts and metrics below depend on. It fails the run if installing
    // returns an empty result or the temporary directory could not be made.
    void initTestCase()
    {
        QVERIFY(!Startup::installApplicationFont(QCoreApplication::applicationDirPath()
                                                  + QStringLiteral("/font/zh-hans.ttf"))
                     .isEmpty());
        QVERIFY(m_dir.isValid());
    }

    // Expected centre is the height minus the truncated percentage offset: 1080 - 108 = 972, 500 -
    // 50 = 450 and 1080 - 0 = 1080. For 720 at 33.3 the offset is int(239.76) = 239, giving 481,
    // where truncating the result instead would give 480.
    void derivedValues_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<float>("percent");
        QTest::addColumn<int>("centre");
        QTest::newRow("1080 at 10") << 1080 << 10.0f << 972;
        QTest::newRow("overlay 500 at 10") << 500 << 10.0f << 450;
        QTest::newRow("bottom edge") << 1080 << 0.0f << 1080;
        QTest::newRow("fraction truncated") << 720 << 33.3f << 481;
    }
    void derivedValues()
    {
        QFETCH(int, height);
        QFETCH(float, percent);
        QFETCH(int, centre);
        QCOMPARE(SubtitleRenderer::centreLine(height, percent), centre);
    }

    // Offsets match distance times the cosine and sine of the angle in degrees, truncated toward
    // zero. 5 at 45 gives 3.54 each, so (3, 3); 10 at 180 gives -10 and a sine residue that
    // truncates to 0; distance 0 gives no offset. Kernel sizes are pinned at four blur values,
    // with 0 and 19 both at 3.
    void shadowOffsetAndBlurKernel()
    {
        QCOMPARE(SubtitleRenderer::shadowOffset(5, 45), QPoint(3, 3));
        QCOMPARE(SubtitleRenderer::shadowOffset(10, 180), QPoint(-10, 0));
        QCOMPARE(SubtitleRenderer::shadowOffset(0, 45), QPoint(0, 0));
        QCOMPARE(SubtitleRenderer::blurKernelSize(0), 3);
        QCOMPARE(SubtitleRenderer::blurKernelSize(19), 3);
        QCOMPARE(SubtitleRenderer::blurKernelSize(85), 13);
        QCOMPARE(SubtitleRenderer::blurKernelSize(255), 40);
    }

    // Expected sizes follow 40 times the scale: 0.5 gives 20, while 0.01 (0.4 px) and 0 are both
    // held at 1 px.
    void fontPixelSizeNeverBelowOne()
    {
        QFont f(QStringLiteral("微软雅黑"));
        f.setPixelSize(40);
        QCOMPARE(SubtitleRenderer::scaledFont(f, 0.5f).pixelSize(), 20);
        QCOMPARE(SubtitleRenderer::scaledFont(f, 0.01f).pixelSize(), 1);
        QCOMPARE(SubtitleRenderer::scaledFont(f, 0.0f).pixelSize(), 1);
    }

    // 1920 x 1080 at 40 px, position 10: centre 972, pad 10, band and box
    // around the block, outlined text whose shadow is offset by (3, 3).
    // A huge cue lays out only its beginning, in either language mode.
    void hugeTextIsLaidOutCut_data()
    {
        QTest::addColumn<bool>("oneLanguage");
        QTest::newRow("one language") << true;
        QTest::newRow("two languages") << false;
    }

    // Sums the characters held by every step's text and runs. The sum must be positive yet at most
    // twice kDisplayTextChars, so the 3,000,000-character line never reaches the steps whole, and
    // textBlockHeight must still give a height.
    void hugeTextIsLaidOutCut()
    {
        QFETCH(bool, oneLanguage);
        const QString text = QString(3000000, QLatin1Char('w')) + QStringLiteral("\nsecond\nthird");
        SubtitleRenderContext ctx = plainContext(oneLanguage);
        ctx.style.track1.outlineswitch = true;
        const SubtitleLayout l = SubtitleRenderer::layout(text, QSize(1920, 1080), ctx);
        int laidOut = 0;
        for (const SubtitlePaintStep &step : l.steps) {
            laidOut += step.text.size();
            for (const SubtitleTextRun &run : step.runs)
                laidOut += run.text.size();
        }
        QVERIFY(laidOut > 0);
        QVERIFY2(laidOut <= 2 * kDisplayTextChars, qPrintable(QString::number(laidOut)));
        QVERIFY(SubtitleRenderer::textBlockHeight(text, ctx) > 0);
    }

    void singleLanguageGeometry()
    {
        // Every switch is on for track 1 of a one-language cue. The expected rectangles are
        // rebuilt from the scaled font's line spacing L and the widest line's advance M.
        SubtitleRenderContext ctx = plainContext(true);
        TrackStyle &t = ctx.style.track1;
        t.borderswitch = true;
        t.m_borderscreenflag = true;
        t.m_bordersubflag = true;
        t.outlineswitch = true;
        t.yinyingswitch = true;
        const QString text = QStringLiteral("第一行\nsecond line");
        const SubtitleLayout l = SubtitleRenderer::layout(text, QSize(1920, 1080), ctx);

        const QFont font = SubtitleRenderer::scaledFont(t.font, 1.0f);
        const QFontMetrics fm(font);
        const int L = fm.lineSpacing();
        const int M = qMax(fm.horizontalAdvance(QStringLiteral("第一行")),
                           fm.horizontalAdvance(QStringLiteral("second line")));
        // Centre 1080 - 108 and pad 10. The block is two line spacings, and textBlockHeight adds
        // the pad above and below.
        QCOMPARE(l.centreY, 972);
        QCOMPARE(l.pad, 10);
        QCOMPARE(l.blockHeight, 2 * L);
        QCOMPARE(SubtitleRenderer::textBlockHeight(text, ctx), 2 * L + 20);

        const auto fills = stepsOf(l, SubtitlePaintStep::Fill);
        QCOMPARE(fills.size(), 2);
        // The screen band spans the full width from the block top minus the pad. The box is
        // centred on the widest line with 24 px on each side.
        QCOMPARE(fills[0].rect, QRect(0, 972 - L - 10, 1920, 2 * L + 20));
        QCOMPARE(fills[1].rect, QRect((1920 - M) / 2 - 24, 972 - L - 10, M + 48, 2 * L + 20));

        const auto shadows = stepsOf(l, SubtitlePaintStep::Shadow);
        QCOMPARE(shadows.size(), 1);
        // The shadow layer starts at the block top without the pad and is 30 px taller than the
        // block. Its runs are in layer coordinates, so their y leaves out the block top 972 - L
        // but adds the (3, 3) offset. The default blur 85 is carried on the step.
        QCOMPARE(shadows[0].rect, QRect(0, 972 - L, 1920, 2 * L + 30));
        QCOMPARE(shadows[0].blur, 85);
        const auto texts = stepsOf(l, SubtitlePaintStep::OutlinedText);
        QCOMPARE(texts.size(), 2);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(shadows[0].runs[i].x, texts[i].runs[0].x + 3);
            QCOMPARE(shadows[0].runs[i].y, double(fm.ascent() + i * L + 3));
            // Text baselines are absolute: ascent plus block top plus one line spacing per line,
            // and each line gets an outlined step with the default outline 6.
            QCOMPARE(texts[i].runs[0].y, double(fm.ascent() + 972 - L + i * L));
            QCOMPARE(texts[i].outlineWidth, 6);
        }
        // Painting order: bands and boxes, shadow, text.
        QCOMPARE(l.steps.first().kind, SubtitlePaintStep::Fill);
        // Index 2 follows the band and the box, so the shadow is painted after both fills and
        // before the text.
        QCOMPARE(l.steps.at(2).kind, SubtitlePaintStep::Shadow);
    }

    // Preview at display scale 0.5: sizes, margins, outline and offsets
    // halve; the centre follows the canvas.
    void displayScaleHalvesSizes()
    {
        // At scale 0.5 the centre offset is 10 % of the 540 canvas, 54. Pad 10, box margin 24,
        // shadow extra 30, offset (10, 0) and outline 6 become 5, 12, 15, 5 and 3.
        SubtitleRenderContext ctx = plainContext(true, 0.5f, 960);
        TrackStyle &t = ctx.style.track1;
        t.borderswitch = true;
        t.m_bordersubflag = true;
        t.outlineswitch = true;
        t.yinyingswitch = true;
        t.yinyingdistance = 10;
        t.yinyingangle = 0;
        const SubtitleLayout l = SubtitleRenderer::layout(QStringLiteral("字幕"), QSize(960, 540), ctx);
        const QFont font = SubtitleRenderer::scaledFont(t.font, 0.5f);
        QCOMPARE(font.pixelSize(), 20);
        const QFontMetrics fm(font);
        const int M = fm.horizontalAdvance(QStringLiteral("字幕"));
        const int L = fm.lineSpacing();
        QCOMPARE(l.centreY, 540 - 54);
        QCOMPARE(l.pad, 5);
        const auto fills = stepsOf(l, SubtitlePaintStep::Fill);
        QCOMPARE(fills.size(), 1);
        // One line: the box top is the centre minus half the line spacing minus the pad, 486 - L /
        // 2 - 5, and the box is L + 10 tall.
        QCOMPARE(fills[0].rect, QRect((960 - M) / 2 - 12, 486 - L / 2 - 5, M + 24, L + 10));
        const auto shadow = stepsOf(l, SubtitlePaintStep::Shadow).value(0);
        QCOMPARE(shadow.rect.height(), L + 15);
        const auto text = stepsOf(l, SubtitlePaintStep::OutlinedText).value(0);
        // Distance 10 at angle 0 gives (10, 0), halved to 5 between the shadow run and the text
        // run.
        QCOMPARE(shadow.runs[0].x - text.runs[0].x, 5.0);
        QCOMPARE(text.outlineWidth, 3);
    }

    // Three lines in three sizes: bands chain without gaps, line 1's band is
    // one pixel taller, the block height is the sum of the bands.
    void twoLanguageBands()
    {
        SubtitleRenderContext ctx = plainContext(false);
        const int sizes[3] = {40, 30, 20};
        int expectedBlock = 0;
        int heights[3];
        int gaps[3];
        // Each track gets its own pixel size and a screen band. The gap is 5 % of that line's font
        // height, truncated, added above and below its text; a height of 47, for instance, gives
        // 47 * 5 / 100 = 2.
        for (int k = 0; k < 3; ++k) {
            TrackStyle &t = ctx.style.track(k + 1);
            t.font.setPixelSize(sizes[k]);
            t.borderswitch = true;
            t.m_borderscreenflag = true;
            heights[k] = QFontMetrics(SubtitleRenderer::scaledFont(t.font, 1.0f)).height();
            gaps[k] = heights[k] * 5 / 100;
            expectedBlock += heights[k] + 2 * gaps[k];
        }
        const QString text = QStringLiteral("one\n二\nthree");
        // textBlockHeight includes the gaps, while layout's blockHeight is the sum of the text
        // heights only.
        QCOMPARE(SubtitleRenderer::textBlockHeight(text, ctx), expectedBlock);
        const SubtitleLayout l = SubtitleRenderer::layout(text, QSize(1920, 1080), ctx);
        const int T = heights[0] + heights[1] + heights[2];
        QCOMPARE(l.blockHeight, T);
        // The first band starts half the text heights above the centre, less its own gap. Each
        // later band begins where the previous one ends, and each text top is its band top plus
        // its gap.
        QCOMPARE(l.bandTops.value(0), 972 - T / 2 - gaps[0]);
        for (int k = 1; k < 3; ++k)
            QCOMPARE(l.bandTops[k], l.bandTops[k - 1] + heights[k - 1] + 2 * gaps[k - 1]);
        for (int k = 0; k < 3; ++k)
            QCOMPARE(l.textTops[k], l.bandTops[k] + gaps[k]);
        const auto fills = stepsOf(l, SubtitlePaintStep::Fill);
        QCOMPARE(fills.size(), 3);
        // Only the first band carries the extra pixel; the second is exactly its height plus two
        // gaps.
        QCOMPARE(fills[0].rect, QRect(0, l.bandTops[0], 1920, heights[0] + 2 * gaps[0] + 1));
        QCOMPARE(fills[1].rect, QRect(0, l.bandTops[1], 1920, heights[1] + 2 * gaps[1]));
        // Per line: band, then its text, then the next band.
        QCOMPARE(l.steps[1].kind, SubtitlePaintStep::PlainText);
        QCOMPARE(l.steps[2].kind, SubtitlePaintStep::Fill);
    }

    // A single language lays out every line. In two-language mode only five lines are drawn from
    // tracks 1 to 5, and the sixth is dropped.
    void sixLines_data()
    {
        QTest::addColumn<bool>("oneLanguage");
        QTest::addColumn<int>("drawn");
        QTest::newRow("single language draws all") << true << 6;
        QTest::newRow("two languages draw five") << false << 5;
    }
    void sixLines()
    {
        QFETCH(bool, oneLanguage);
        QFETCH(int, drawn);
        SubtitleRenderContext ctx = plainContext(oneLanguage);
        for (int k = 1; k <= 5; ++k)
            ctx.style.track(k).outlineswitch = true;
        const QString text = QStringLiteral("1\n2\n3\n4\n5\nsixth line is very very long");
        const SubtitleLayout l = SubtitleRenderer::layout(text, QSize(1920, 1080), ctx);
        QCOMPARE(l.lineCount, drawn);
        const auto texts = stepsOf(l, SubtitlePaintStep::OutlinedText);
        QCOMPARE(texts.size(), drawn);
        // The two-language block height is the sum of the five drawn lines' font heights, with no
        // gaps and nothing for the sixth line.
        if (!oneLanguage) {
            int sum = 0;
            for (int k = 1; k <= 5; ++k)
                sum += QFontMetrics(SubtitleRenderer::scaledFont(ctx.style.track(k).font, 1.0f)).height();
            QCOMPARE(l.blockHeight, sum);
        }
    }

    // Without outline, a shadow step exists only when blur or distance is non-zero, and a negative
    // blur still makes one but is applied as 0. With outline a shadow step is made even when blur
    // and distance are both 0, and the blur is passed on as set.
    void shadowSkipRules_data()
    {
        QTest::addColumn<bool>("outline");
        QTest::addColumn<int>("blur");
        QTest::addColumn<int>("distance");
        QTest::addColumn<bool>("present");
        QTest::addColumn<int>("appliedBlur");
        QTest::newRow("plain, no blur no distance") << false << 0 << 0 << false << 0;
        QTest::newRow("plain, distance only") << false << 0 << 5 << true << 0;
        QTest::newRow("plain, negative blur") << false << -3 << 0 << true << 0;
        QTest::newRow("plain, blurred") << false << 85 << 0 << true << 85;
        QTest::newRow("outline, no blur no distance") << true << 0 << 0 << true << 0;
        QTest::newRow("outline, blurred") << true << 1 << 5 << true << 1;
    }
    void shadowSkipRules()
    {
        QFETCH(bool, outline);
        QFETCH(int, blur);
        QFETCH(int, distance);
        QFETCH(bool, present);
        QFETCH(int, appliedBlur);
        // Each row is checked in both language modes.
        for (bool one : {true, false}) {
            SubtitleRenderContext ctx = plainContext(one);
            TrackStyle &t = ctx.style.track1;
            t.outlineswitch = outline;
            t.yinyingswitch = true;
            t.yinyingblurnum = blur;
            t.yinyingdistance = distance;
            const auto shadows = stepsOf(SubtitleRenderer::layout(QStringLiteral("字幕"), QSize(640, 360), ctx),
                                         SubtitlePaintStep::Shadow);
            QCOMPARE(shadows.size(), present ? 1 : 0);
            if (present)
                QCOMPARE(shadows[0].blur, appliedBlur);
        }
    }

    // Shadow layers without outline: the layer sits at the block (or line)
    // top, the text inside it is offset by the scaled shadow offset.
    void plainShadowRectangles_data()
    {
        QTest::addColumn<bool>("oneLanguage");
        QTest::addColumn<float>("scale");
        QTest::newRow("single language") << true << 1.0f;
        QTest::newRow("single language at half") << true << 0.5f;
        QTest::newRow("two languages") << false << 1.0f;
        QTest::newRow("two languages at half") << false << 0.5f;
    }
    void plainShadowRectangles()
    {
        QFETCH(bool, oneLanguage);
        QFETCH(float, scale);
        SubtitleRenderContext ctx = plainContext(oneLanguage, scale, 1280);
        for (int k = 1; k <= 2; ++k) {
            TrackStyle &t = ctx.style.track(k);
            t.outlineswitch = false;
            t.yinyingswitch = true;
            t.yinyingblurnum = 0;
            t.yinyingdistance = 9;
            t.yinyingangle = 60;
        }
        // Distance 9 at 60 degrees: 4.5 and 7.79 truncate to (4, 7).
        const QPoint d = SubtitleRenderer::shadowOffset(9, 60);
        QCOMPARE(d, QPoint(4, 7));
        const QString text = QStringLiteral("上行\n下行");
        const SubtitleLayout l = SubtitleRenderer::layout(text, QSize(1280, 720), ctx);
        const auto shadows = stepsOf(l, SubtitlePaintStep::Shadow);
        const auto texts = stepsOf(l, SubtitlePaintStep::PlainText);
        // There is one shadow for the single-language block and one per line for two languages,
        // each paired with a plain text step.
        QCOMPARE(shadows.size(), oneLanguage ? 1 : 2);
        QCOMPARE(texts.size(), shadows.size());
        // The offset inside the layer is the unscaled offset times the scale, truncated: (4, 7) at
        // 0.5 gives (2, 3).
        const QPoint inner(int(d.x() * scale), int(d.y() * scale));
        for (int i = 0; i < shadows.size(); ++i) {
            const int top = oneLanguage ? l.centreY - l.blockHeight / 2 : l.textTops[i];
            const int h = oneLanguage ? l.blockHeight
                                      : QFontMetrics(SubtitleRenderer::scaledFont(ctx.style.track(i + 1).font, scale))
                                            .height();
            QVERIFY(shadows[i].plainShadow);
            // Each layer is full canvas width and 30 px (scaled) taller than its text, so the
            // offset shadow fits inside it.
            QCOMPARE(shadows[i].rect, QRect(0, top, 1280, int(h + 30 * scale)));
            QCOMPARE(shadows[i].textRect, QRect(inner, QSize(1280, h)));
            QCOMPARE(texts[i].rect, QRect(0, top, 1280, h));
        }
        // The single-language plain step carries the whole cue text, newline included.
        if (oneLanguage)
            QCOMPARE(texts[0].text, text);
    }

    // A block placed above the canvas: outlined baselines (and the shadow
    // runs) are the absolute values, so the lines land inside the picture.
    void baselineAboveTheTopIsMirrored_data()
    {
        QTest::addColumn<bool>("oneLanguage");
        QTest::newRow("single language") << true;
        QTest::newRow("two languages") << false;
    }
    void baselineAboveTheTopIsMirrored()
    {
        QFETCH(bool, oneLanguage);
        SubtitleRenderContext ctx = plainContext(oneLanguage, 1.0f, 640);
        // Location 200 puts the centre at 360 - 720 = -360, above the canvas.
        ctx.style.track1.m_location_hanggao = 200.0f;
        for (int k = 1; k <= 2; ++k) {
            TrackStyle &t = ctx.style.track(k);
            t.outlineswitch = true;
            t.yinyingswitch = true;
            t.yinyingblurnum = 0;
            t.fontcolor = QColor(255, 255, 255);
        }
        const QString text = QStringLiteral("上行\n下行");
        const SubtitleLayout l = SubtitleRenderer::layout(text, QSize(640, 360), ctx);
        QCOMPARE(l.centreY, -360);
        const auto texts = stepsOf(l, SubtitlePaintStep::OutlinedText);
        QCOMPARE(texts.size(), 2);
        for (int i = 0; i < 2; ++i) {
            const QFontMetrics fm(texts[i].font);
            // raw is where the baseline would fall from the centre or text top. The test needs it
            // negative and the run's y to be its absolute value.
            const int raw = oneLanguage ? fm.ascent() + l.centreY - l.blockHeight / 2 + i * l.lineSpacing
                                        : l.textTops[i] + fm.ascent();
            QVERIFY(raw < 0);
            QCOMPARE(texts[i].runs[0].y, double(-raw));
        }

        // A real render must put white pixels somewhere between the canvas top and the second
        // line's mirrored baseline, so the lines are visible.
        QImage canvas(640, 360, QImage::Format_ARGB32);
        canvas.fill(Qt::transparent);
        SubtitleRenderer::renderSubtitleImage(canvas, text, ctx);
        const int lastBaseline = int(texts[1].runs[0].y);
        QVERIFY(hasColour(canvas, QRect(0, 0, 640, lastBaseline + 1), QColor(255, 255, 255), 5));
    }

    // Two languages: per-line boxes fit each line in its own track's style;
    // with border pictures the block gets one picture set by track 1's flags
    // (even with track 1's box off) and no line gets a band or box.
    void twoLanguageBoxesAndPictures()
    {
        SubtitleRenderContext ctx = plainContext(false, 1.0f, 1920);
        ctx.style.track1.font.setPixelSize(40);
        ctx.style.track2.font.setPixelSize(24);
        TrackStyle &t2 = ctx.style.track2;
        t2.borderswitch = true;
        t2.m_bordersubflag = true;
        t2.m_borderscreenflag = false;
        t2.bordercolor = QColor(10, 20, 30);
        const QString text = QStringLiteral("中文字幕\nEnglish subtitle line");

        // Track 1 has no box, so the only fill is track 2's. It is centred on the English line
        // with 24 px each side, starts at that line's band top, and is its font height plus two 5
        // % gaps tall.
        SubtitleLayout l = SubtitleRenderer::layout(text, QSize(1920, 1080), ctx);
        auto fills = stepsOf(l, SubtitlePaintStep::Fill);
        QCOMPARE(fills.size(), 1);
        const QFontMetrics fm2(SubtitleRenderer::scaledFont(t2.font, 1.0f));
        const int w2 = fm2.horizontalAdvance(QStringLiteral("English subtitle line"));
        const int h2 = fm2.height();
        QCOMPARE(fills[0].track, 2);
        QCOMPARE(fills[0].color, QColor(10, 20, 30));
        QCOMPARE(fills[0].rect, QRect((1920 - w2) / 2 - 24, l.bandTops[1], w2 + 48, h2 + 2 * (h2 * 5 / 100)));

        // Now a one-picture border is added. Subheight 100 maps the style's height 200 and starty
        // 20 onto the text block height BH.
        ctx.style.frameNum = 1;
        ctx.style.backimgfile1 = makePicture(m_dir, QStringLiteral("block.png"), QSize(1920, 40));
        ctx.style.height = 200;
        ctx.style.subheight = 100;
        ctx.style.starty = 20;
        ctx.style.track1.borderswitch = false;
        ctx.style.track1.m_borderscreenflag = true;
        ctx.style.track1.m_bordersubflag = false;
        l = SubtitleRenderer::layout(text, QSize(1920, 1080), ctx);
        QVERIFY(stepsOf(l, SubtitlePaintStep::Fill).isEmpty());
        const auto pictures = stepsOf(l, SubtitlePaintStep::Picture);
        QCOMPARE(pictures.size(), 1);
        QCOMPARE(l.steps.first().kind, SubtitlePaintStep::Picture);
        const int BH = SubtitleRenderer::textBlockHeight(text, ctx);
        // The picture top is 20 * BH / 100 above the block top and its height is 200 * BH / 100,
        // across the full reference width. It is also the first step painted.
        QCOMPARE(pictures[0].rect, QRect(0, l.centreY - BH / 2 - 20 * BH / 100, 1920, 200 * BH / 100));
    }

    // The one-picture border spans the reference width for pictures exactly
    // 1920 or 3840 wide or wider than 3840, else 80 % of it, centred.
    void screenBorderWidths_data()
    {
        QTest::addColumn<int>("pictureWidth");
        QTest::addColumn<int>("drawnWidth");
        QTest::newRow("1920") << 1920 << 1920;
        // 2560 and 1280 fall in the 80 % case: 1920 * 80 / 100 = 1536, centred at x = 192.
        QTest::newRow("2560") << 2560 << 1536;
        QTest::newRow("3840") << 3840 << 1920;
        QTest::newRow("4000") << 4000 << 1920;
        QTest::newRow("1280") << 1280 << 1536;
    }
    void screenBorderWidths()
    {
        QFETCH(int, pictureWidth);
        QFETCH(int, drawnWidth);
        SubtitleRenderContext ctx = plainContext(true);
        ctx.style.frameNum = 1;
        ctx.style.backimgfile1 = makePicture(m_dir, QStringLiteral("border%1.png").arg(pictureWidth),
                                             QSize(pictureWidth, 30));
        ctx.style.height = 300;
        ctx.style.subheight = 100;
        ctx.style.starty = 50;
        // The arguments, as the expected rectangles show, are block height 80, text width 500,
        // centre 972 and text left 700. Height 300 and starty 50 over subheight 100 scale to 240
        // and 40, so the top is 972 - 40 (half the block) - 40.
        const auto steps = SubtitleRenderer::screenBorderSteps(80, 500, 972, 700, ctx);
        QCOMPARE(steps.size(), 1);
        QCOMPARE(steps[0].rect, QRect((1920 - drawnWidth) / 2, 972 - 40 - 40, drawnWidth, 240));
        const auto boxed = SubtitleRenderer::subtitleBorderSteps(80, 500, 972, 700, ctx);
        QCOMPARE(boxed.size(), 1);
        // The subtitle border uses the text's own left and width instead of the reference width,
        // with the same vertical scaling.
        QCOMPARE(boxed[0].rect, QRect(700, 972 - 40 - 40, 500, 240));
    }

    // Borders that cannot be placed draw nothing and never divide by zero.
    void unusableBordersDrawNothing()
    {
        SubtitleRenderContext ctx = plainContext(true);
        ctx.style.frameNum = 1;
        ctx.style.backimgfile1 = makePicture(m_dir, QStringLiteral("b.png"), QSize(1920, 30));
        ctx.style.height = 300;
        // Subheight is the divisor of the picture scaling; at 0 both step builders give nothing.
        ctx.style.subheight = 0;
        QVERIFY(SubtitleRenderer::screenBorderSteps(80, 500, 972, 700, ctx).isEmpty());
        QVERIFY(SubtitleRenderer::subtitleBorderSteps(80, 500, 972, 700, ctx).isEmpty());
        ctx.style.subheight = 100;
        // A single picture that does not exist gives no step.
        ctx.style.backimgfile1 = m_dir.filePath(QStringLiteral("missing.png"));
        QVERIFY(SubtitleRenderer::screenBorderSteps(80, 500, 972, 700, ctx).isEmpty());
        // Side pictures need the left one: with it missing no step is made, even though the right
        // picture exists.
        ctx.style.frameNum = 2;
        ctx.style.backimgfileC = m_dir.filePath(QStringLiteral("missing-left.png"));
        ctx.style.backimgfileD = makePicture(m_dir, QStringLiteral("r.png"), QSize(40, 80));
        QVERIFY(SubtitleRenderer::screenBorderSteps(80, 500, 972, 700, ctx).isEmpty());
        // frameNum 7 matches neither the one-picture nor the side-picture mode and gives nothing.
        ctx.style.frameNum = 7;
        QVERIFY(SubtitleRenderer::subtitleBorderSteps(80, 500, 972, 700, ctx).isEmpty());

        // A whole render with subheight 0 through both layouts.
        ctx.style.frameNum = 1;
        ctx.style.subheight = 0;
        ctx.style.track1.borderswitch = true;
        ctx.style.track1.m_borderscreenflag = true;
        ctx.style.track1.m_bordersubflag = true;
        // In both language modes, with every border flag on, the picture's red must appear nowhere
        // on the canvas.
        for (bool one : {true, false}) {
            ctx.oneLanguage = one;
            QImage canvas(640, 360, QImage::Format_ARGB32);
            canvas.fill(Qt::transparent);
            SubtitleRenderer::renderSubtitleImage(canvas, QStringLiteral("字幕"), ctx);
            QVERIFY(!hasColour(canvas, canvas.rect(), QColor(200, 30, 30), 10));
        }
    }

    // The two border painters draw their pictures where their steps say and
    // nothing else: the screen one across the reference width, the subtitle
    // one over the text box; side pictures left and right of the box.
    void borderPaintersDraw_data()
    {
        QTest::addColumn<bool>("screen");
        QTest::addColumn<int>("frameNum");
        QTest::addColumn<QRect>("bounds");
        QTest::addColumn<int>("pixels");
        // In the side rows the 100 x 200 left picture, scaled to block height 80, is 40 wide. It
        // sits from 700 - 40 = 660, and the right picture from 1200 to 1240, both over rows 932 to
        // 1011, so the bounds are 580 wide and two 40 x 80 pictures are filled.
        QTest::newRow("screen, one picture") << true << 1 << QRect(0, 892, 1920, 240) << 1920 * 240;
        QTest::newRow("subtitle, one picture") << false << 1 << QRect(700, 892, 500, 240) << 500 * 240;
        QTest::newRow("screen, side pictures") << true << 2 << QRect(660, 932, 580, 80) << 2 * 40 * 80;
        QTest::newRow("subtitle, side pictures") << false << 2 << QRect(660, 932, 580, 80) << 2 * 40 * 80;
    }
    void borderPaintersDraw()
    {
        QFETCH(bool, screen);
        QFETCH(int, frameNum);
        SubtitleRenderContext ctx = plainContext(true);
        ctx.style.frameNum = frameNum;
        ctx.style.backimgfile1 = makePicture(m_dir, QStringLiteral("drawn-one.png"), QSize(1920, 30));
        ctx.style.backimgfileC = makePicture(m_dir, QStringLiteral("drawn-left.png"), QSize(100, 200));
        ctx.style.backimgfileD = makePicture(m_dir, QStringLiteral("drawn-right.png"), QSize(60, 90));
        ctx.style.height = 300;
        ctx.style.subheight = 100;
        ctx.style.starty = 50;
        QImage canvas(1920, 1200, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        {
            QPainter painter(&canvas);
            if (screen)
                SubtitleRenderer::drawScreenBorder(painter, 80, 500, 972, 700, ctx);
            else
                SubtitleRenderer::drawSubtitleBorder(painter, 80, 500, 972, 700, ctx);
        }
        int pixels = 0;
        // QTEST compares with the row's column of that name. bounds is fetched afterwards to probe
        // its corners, which must be the picture's own colour.
        QTEST(opaqueBounds(canvas, &pixels), "bounds");
        QTEST(pixels, "pixels");
        QFETCH(QRect, bounds);
        QCOMPARE(canvas.pixelColor(bounds.topLeft()), QColor(200, 30, 30));
        QCOMPARE(canvas.pixelColor(bounds.bottomRight()), QColor(200, 30, 30));
    }

    void sidePictures_data()
    {
        QTest::addColumn<int>("blockHeight");
        QTest::addColumn<bool>("rightExists");
        QTest::addColumn<int>("expected");
        QTest::newRow("both beside the box") << 100 << true << 2;
        QTest::newRow("right missing") << 100 << false << 1;
        // At block height 1280 the expected side width is 640, and the test expects no side
        // picture at all.
        QTest::newRow("too tall for the width") << 1280 << true << 0;
    }
    void sidePictures()
    {
        QFETCH(int, blockHeight);
        QFETCH(bool, rightExists);
        QFETCH(int, expected);
        SubtitleRenderContext ctx = plainContext(true);
        ctx.style.frameNum = 2;
        ctx.style.backimgfileC = makePicture(m_dir, QStringLiteral("left.png"), QSize(100, 200));
        ctx.style.backimgfileD = rightExists ? makePicture(m_dir, QStringLiteral("right.png"), QSize(60, 90))
                                             : m_dir.filePath(QStringLiteral("nothing.png"));
        // The side width follows the left picture's aspect at block height: 100 * 100 / 200 = 50.
        // The right picture takes the same width regardless of its own size.
        const int sw = 100 * blockHeight / 200;
        // The screen and subtitle step builders must agree on side pictures.
        for (int screen = 0; screen < 2; ++screen) {
            const auto steps = screen ? SubtitleRenderer::screenBorderSteps(blockHeight, 400, 900, 700, ctx)
                                      : SubtitleRenderer::subtitleBorderSteps(blockHeight, 400, 900, 700, ctx);
            QCOMPARE(steps.size(), expected);
            // The left picture ends at the text left 700 and the right starts at 700 + 400 = 1100.
            // Both are block-tall and centred on 900.
            if (expected >= 1)
                QCOMPARE(steps[0].rect, QRect(700 - sw, 900 - blockHeight / 2, sw, blockHeight));
            if (expected == 2)
                QCOMPARE(steps[1].rect, QRect(1100, 900 - blockHeight / 2, sw, blockHeight));
        }
    }

    // Pixels: the band's colour on the centre line, nothing above it; a
    // shadow colour only when the shadow is on.
    void pixelProbes()
    {
        for (bool shadowOn : {false, true}) {
            SubtitleRenderContext ctx = plainContext(true);
            TrackStyle &t = ctx.style.track1;
            t.borderswitch = true;
            t.m_borderscreenflag = true;
            t.bordercolor = QColor(0, 200, 0);
            t.fontcolor = QColor(255, 255, 255);
            t.outlineswitch = false;
            t.yinyingswitch = shadowOn;
            t.yinyingcolor = QColor(0, 0, 255);
            t.yinyingblurnum = 0;
            t.yinyingdistance = 8;
            QImage canvas(1920, 1080, QImage::Format_ARGB32);
            canvas.fill(Qt::transparent);
            SubtitleRenderer::renderSubtitleImage(canvas, QStringLiteral("字幕测试"), ctx);
            const SubtitleLayout l = SubtitleRenderer::layout(QStringLiteral("字幕测试"), canvas.size(), ctx);
            // The band's first row is the block top minus the pad.
            const int top = l.centreY - l.blockHeight / 2 - l.pad;
            QCOMPARE(canvas.pixelColor(5, l.centreY), QColor(0, 200, 0));
            QCOMPARE(canvas.pixelColor(5, top), QColor(0, 200, 0));
            // The row just above the band stays transparent, and so does the canvas top.
            QCOMPARE(canvas.pixelColor(5, top - 1).alpha(), 0);
            QCOMPARE(canvas.pixelColor(5, 0).alpha(), 0);
            const QRect textArea(0, top, 1920, l.blockHeight + 2 * l.pad);
            QVERIFY(hasColour(canvas, textArea, QColor(255, 255, 255), 5));
            // Blue appears in the text area exactly when the shadow is on.
            QCOMPARE(hasColour(canvas, textArea, QColor(0, 0, 255), 5), shadowOn);
        }
    }

    // The cached layer composited onto a frame gives the direct result.
    void layerMatchesDirectRender()
    {
        SubtitleRenderContext ctx = plainContext(false, 1.0f, 1280);
        for (int k = 1; k <= 2; ++k) {
            TrackStyle &t = ctx.style.track(k);
            t.outlineswitch = true;
            t.yinyingswitch = true;
            t.yinyingcolor = QColor(20, 20, 20, 200);
            t.borderswitch = k == 2;
            t.m_bordersubflag = true;
            t.bordercolor = QColor(40, 90, 160, 180);
        }
        const QString text = QStringLiteral("双语字幕\nTwo languages");
        // An RGB32 frame, so the comparison looks only at red, green and blue.
        QImage frame(1280, 720, QImage::Format_RGB32);
        frame.fill(QColor(120, 60, 30));
        QImage direct = frame.copy();
        SubtitleRenderer::renderSubtitleImage(direct, text, ctx);

        const SubtitleLayer layer = SubtitleRenderer::renderLayer(text, frame.size(), ctx);
        QVERIFY(!layer.image.isNull());
        // The layer covers only part of the frame, being narrower or shorter.
        QVERIFY(layer.image.width() < 1280 || layer.image.height() < 720);
        SubtitleRenderer::compositeLayer(frame, layer);
        int worst = 0;
        for (int y = 0; y < 720; ++y)
            for (int x = 0; x < 1280; ++x) {
                const QRgb a = frame.pixel(x, y);
                const QRgb b = direct.pixel(x, y);
                worst = qMax(worst, qMax(qAbs(qRed(a) - qRed(b)),
                                         qMax(qAbs(qGreen(a) - qGreen(b)), qAbs(qBlue(a) - qBlue(b)))));
            }
        // A difference up to 3 per channel is accepted between compositing the layer and painting
        // straight onto the frame.
        QVERIFY2(worst <= 3, qPrintable(QString::number(worst)));
        // An empty cue on an empty size gives a null layer image.
        QVERIFY(SubtitleRenderer::renderLayer(QString(), QSize(0, 0), ctx).image.isNull());
    }

    // The layer is painted on the rows the cue reaches only: it must hold
    // exactly the pixels the whole transparent canvas gets.
    void layerIsTheCanvasPicture_data()
    {
        QTest::addColumn<bool>("oneLanguage");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("look");
        QTest::addColumn<float>("location");
        // look 0 has outline, a blurred shadow, a screen band and a border picture. look 1 is
        // plain text with an unblurred shadow, and look 2 has outline, a blurred shadow and
        // per-line boxes. look 3 is 120 px text at location 1, whose lines reach past the bottom
        // edge.
        QTest::newRow("outline, blurred shadow, border picture")
            << true << QStringLiteral("两行字幕的第一行\nand its second line") << 0 << 10.0f;
        QTest::newRow("plain text with a shadow, top") << true << QStringLiteral("顶部字幕 gjpqy") << 1 << 90.0f;
        QTest::newRow("two languages with boxes") << false << QStringLiteral("双语字幕\nTwo languages") << 2 << 50.0f;
        QTest::newRow("big text past the bottom edge") << true << QStringLiteral("大字幕\n第二行\n第三行") << 3 << 1.0f;
    }

    void layerIsTheCanvasPicture()
    {
        QFETCH(bool, oneLanguage);
        QFETCH(QString, text);
        QFETCH(int, look);
        QFETCH(float, location);
        SubtitleRenderContext ctx = plainContext(oneLanguage, 1.0f, 960);
        ctx.style.track1.m_location_hanggao = location;
        for (int k = 1; k <= 5; ++k) {
            TrackStyle &t = ctx.style.track(k);
            t.fontcolor = QColor(250, 240, 20);
            t.yinyingswitch = true;
            t.yinyingcolor = QColor(10, 10, 80, 200);
            t.yinyingblurnum = look == 1 ? 0 : 85;
            t.yinyingdistance = 9;
            t.outlineswitch = look != 1;
            t.outlinesize = 10;
            t.borderswitch = look == 0 || look == 2;
            t.m_bordersubflag = look == 2;
            t.m_borderscreenflag = look == 0;
            t.bordercolor = QColor(40, 90, 160, 180);
            if (look == 3)
                t.font.setPixelSize(120);
        }
        if (look == 0) {
            ctx.style.frameNum = 1;
            ctx.style.backimgfile1 = makePicture(m_dir, QStringLiteral("band.png"), QSize(960, 200));
            ctx.style.height = 200;
            ctx.style.subheight = 120;
            ctx.style.starty = 30;
        }
        const QSize size(960, 540);
        QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        SubtitleRenderer::renderSubtitleImage(canvas, text, ctx);
        const SubtitleLayer layer = SubtitleRenderer::renderLayer(text, size, ctx);
        QVERIFY(!layer.image.isNull());
        QCOMPARE(layer.image.format(), QImage::Format_ARGB32_Premultiplied);
        // Pixels outside the layer's placed rectangle are expected to be fully transparent (0).
        // Inside it, every premultiplied value must match the canvas exactly.
        const QRect placed(layer.offset, layer.image.size());
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const QRgb expected = canvas.pixel(x, y);
                const QRgb got = placed.contains(x, y) ? layer.image.pixel(x - placed.x(), y - placed.y()) : 0;
                // Stops at the first mismatch and reports its coordinates and both values in
                // hexadecimal.
                if (expected != got)
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2: %3 against %4")
                                         .arg(x).arg(y).arg(got, 8, 16).arg(expected, 8, 16)));
            }
    }

    // Outlined text and its shadow come from cached glyph pictures; they
    // must look as the whole text paths stroked and filled by QPainter.
    // Pixels are compared premultiplied. Where the reference is flat for two
    // pixels round, no channel may differ by more than 26 (a tenth; the
    // blurred shadow spreads an edge pixel's change over its kernel). On
    // edges, where cached glyphs sit up to 1/16 px from the path's place and
    // neighbouring glyphs' antialiased edges add up differently, the mean
    // difference stays under 6 and at most 4 % of the edge pixels differ by
    // more than 64. Text moved by one pixel, or drawn without its outline,
    // is far outside these bounds.
    void cachedGlyphsLookLikePaths_data()
    {
        QTest::addColumn<bool>("oneLanguage");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("look");
        QTest::addColumn<float>("scale");
        QTest::addColumn<int>("format");
        const QString cjkLatin = QStringLiteral("中文字幕 Latin text");
        const QString twoLines = QStringLiteral("双语字幕，第一行\nThe second language, gjpqy");
        // ARGB32 rows paint over the overlay blank of alpha 1, and premultiplied rows onto a
        // transparent layer, as renderedBy chooses by format.
        const int over = int(QImage::Format_ARGB32);
        const int layer = int(QImage::Format_ARGB32_Premultiplied);
        QTest::newRow("plain") << true << cjkLatin << "plain" << 1.0f << over;
        QTest::newRow("outline") << true << cjkLatin << "outline" << 1.0f << over;
        QTest::newRow("outline, shadow") << true << cjkLatin << "shadow" << 1.0f << over;
        QTest::newRow("outline, blurred shadow") << true << twoLines << "blur" << 1.0f << layer;
        QTest::newRow("translucent outline and text") << true << cjkLatin << "translucent" << 1.0f << over;
        QTest::newRow("box") << true << twoLines << "box" << 1.0f << over;
        QTest::newRow("border picture") << true << twoLines << "picture" << 1.0f << layer;
        QTest::newRow("two languages") << false << twoLines << "shadow" << 1.0f << over;
        QTest::newRow("two languages, half scale") << false << twoLines << "shadow" << 0.5f << over;
        QTest::newRow("italic") << true << cjkLatin << "italic" << 1.0f << over;
        QTest::newRow("bold") << false << twoLines << "bold" << 1.0f << layer;
        QTest::newRow("big text") << true << QStringLiteral("大字 Big") << "big" << 1.0f << over;
        QTest::newRow("tabs") << true << QStringLiteral("制表\t符 Tab\tstop\t") << "shadow" << 1.0f << over;
        QTest::newRow("tabs, two languages")
            << false << QStringLiteral("\t双语\t制表符\nTabs\tin the\tsecond line") << "shadow" << 1.0f << layer;
    }

    void cachedGlyphsLookLikePaths()
    {
        QFETCH(bool, oneLanguage);
        QFETCH(QString, text);
        QFETCH(QString, look);
        QFETCH(float, scale);
        QFETCH(int, format);
        const SubtitleRenderContext ctx = lookContext(look, oneLanguage, scale);
        const QSize size(960, 540);
        // The same context and layout are painted once by whole paths and once by cached glyphs.
        const QImage paths = renderedBy(SubtitleRenderer::GlyphRoad::Paths, text, ctx, size, QImage::Format(format));
        const QImage cached = renderedBy(SubtitleRenderer::GlyphRoad::Cached, text, ctx, size, QImage::Format(format));
        const Likeness same = likeness(paths, cached);
        // More than 500 text pixels make sure the comparison is not between two nearly empty
        // pictures.
        QVERIFY2(same.textPixels > 500, "the reference shows no text");
        QVERIFY2(same.alike(), qPrintable(same.describe()));

        // The measure sees a real fault: the text one pixel off, or drawn
        // without its outline.
        SubtitleRenderContext bare = ctx;
        for (int k = 1; k <= 5; ++k)
            bare.style.track(k).outlinesize = 0;
        QImage moved(size, QImage::Format(format));
        moved.fill(Qt::transparent);
        {
            QPainter painter(&moved);
            // Translating the painter one pixel right moves every step, giving the shifted control
            // through the path road.
            painter.translate(1, 0);
            SubtitleRenderer::paintPrepared(painter, SubtitleRenderer::layout(text, size, ctx),
                                            SubtitleRenderer::GlyphRoad::Paths);
        }
        QVERIFY(!likeness(paths, moved).alike());
        // The plain look has no outline to remove, so its thin control is skipped.
        if (look != QLatin1String("plain")) {
            const QImage thin = renderedBy(SubtitleRenderer::GlyphRoad::Cached, text, bare, size,
                                           QImage::Format(format));
            QVERIFY(!likeness(paths, thin).alike());
        }
    }

    // A line far wider than the canvas: only the glyphs that can reach the
    // canvas are drawn and kept, not the thousands beside it.
    void longLineKeepsOnlyVisibleGlyphs()
    {
        QString text;
        // 20000 distinct CJK code points from U+4E00, so no glyph repeats and the cache count
        // reflects distinct glyphs drawn.
        for (int i = 0; i < 20000; ++i)
            text += QChar(0x4E00 + i);
        const SubtitleRenderContext ctx = lookContext(QStringLiteral("shadow"), true, 1.0f);
        // Clearing first makes the count reflect only this render.
        GlyphCache::shared().clear();
        const QImage picture =
            renderedBy(SubtitleRenderer::GlyphRoad::Cached, text, ctx, QSize(960, 540), QImage::Format_ARGB32);
        // About 24 glyphs of 40 px cross 960 px; each has a pen, a fill and
        // a shadow picture.
        QVERIFY2(GlyphCache::shared().count() < 300, qPrintable(QString::number(GlyphCache::shared().count())));
        int opaque = 0;
        for (int x = 0; x < 960; ++x)
            for (int y = 0; y < 540; ++y)
                opaque += qAlpha(picture.pixel(x, y)) > 200;
        // More than 2000 nearly opaque pixels show the visible glyphs were actually drawn.
        QVERIFY(opaque > 2000);
    }

    // Many fonts and sizes do not grow the cache past its limit; glyphs
    // drawn again after being dropped look as before.
    void glyphCacheStaysBounded()
    {
        GlyphCache &cache = GlyphCache::shared();
        // The previous limit is kept to restore at the end, since the cache is shared by later
        // tests.
        const qint64 limit = cache.limit();
        cache.clear();
        // With a 256 KiB limit the loop renders 19 sizes (12 to 120 px by 6) in four bold and
        // italic variants with outline 2 to 5, 76 renders in all.
        cache.setLimit(256 * 1024);
        SubtitleRenderContext ctx = lookContext(QStringLiteral("shadow"), true, 1.0f);
        const QString text = QStringLiteral("缓存上限 Cache limit");
        const QSize size(960, 540);
        const QImage first = renderedBy(SubtitleRenderer::GlyphRoad::Cached, text, ctx, size, QImage::Format_ARGB32);
        qint64 most = 0;
        for (int px = 12; px <= 120; px += 6) {
            for (int variant = 0; variant < 4; ++variant) {
                SubtitleRenderContext other = ctx;
                QFont &font = other.style.track1.font;
                font.setPixelSize(px);
                font.setBold(variant & 1);
                font.setItalic(variant & 2);
                other.style.track1.outlinesize = 2 + variant;
                renderedBy(SubtitleRenderer::GlyphRoad::Cached, text, other, size, QImage::Format_ARGB32);
                most = std::max(most, cache.bytes());
                // After each render the byte total must be within the limit.
                QVERIFY2(cache.bytes() <= cache.limit(), qPrintable(QString::number(cache.bytes())));
            }
        }
        // A peak above half the limit shows the loop really filled the cache.
        QVERIFY(most > 128 * 1024);
        QVERIFY(cache.count() > 0);
        // Re-rendering the first text after its glyphs may have been dropped must give an
        // identical image.
        QCOMPARE(renderedBy(SubtitleRenderer::GlyphRoad::Cached, text, ctx, size, QImage::Format_ARGB32), first);
        cache.setLimit(limit);
        QCOMPARE(cache.limit(), limit);
    }

    // The overlay, the PNG export and the burn-in share the cache from
    // their own threads: each gets the picture a lone render gets.
    void glyphCacheSharedByThreads()
    {
        const SubtitleRenderContext ctx = lookContext(QStringLiteral("blur"), false, 1.0f);
        const QSize size(640, 360);
        QStringList texts;
        // Eight texts whose numbers differ (0, 37, ... 259), so each has digits of its own.
        for (int i = 0; i < 8; ++i)
            texts << QStringLiteral("线程%1号字幕\nThread number %1").arg(i * 37);
        QVector<QImage> alone;
        GlyphCache::shared().clear();
        // Single-thread reference pictures rendered from a cleared cache.
        for (const QString &text : qAsConst(texts))
            alone << renderedBy(SubtitleRenderer::GlyphRoad::Cached, text, ctx, size, QImage::Format_ARGB32);
        GlyphCache::shared().clear();
        // Pre-sized, so each thread writes only its own slots t * 8 + i and the vector never
        // reallocates while threads run.
        QVector<QImage> together(texts.size() * 4);
        std::vector<std::unique_ptr<QThread>> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back(QThread::create([&, t] {
                for (int i = 0; i < texts.size(); ++i)
                    together[t * texts.size() + i] = renderedBy(SubtitleRenderer::GlyphRoad::Cached, texts[i], ctx,
                                                                size, QImage::Format_ARGB32);
            }));
            threads.back()->start();
        }
        for (const auto &thread : threads)
            QVERIFY(thread->wait(60000));
        for (int i = 0; i < together.size(); ++i)
            QVERIFY2(together[i] == alone[i % texts.size()], qPrintable(QString::number(i)));
    }

    void saveReportsFailure()
    {
        const SubtitleRenderContext ctx = plainContext(true);
        QImage canvas(320, 180, QImage::Format_ARGB32);
        canvas.fill(Qt::transparent);
        const QString good = m_dir.filePath(QStringLiteral("cue"));
        // With a path and the last argument true, the render is saved as the path plus .png at
        // canvas size and the call returns true.
        QVERIFY(SubtitleRenderer::renderSubtitleImage(canvas, QStringLiteral("字幕"), ctx, good, true));
        QCOMPARE(QImage(good + QStringLiteral(".png")).size(), QSize(320, 180));
        const QString bad = m_dir.filePath(QStringLiteral("no/such/folder/cue"));
        // A path inside missing folders makes the saving call return false. With the last argument
        // false, the same path still returns true.
        QVERIFY(!SubtitleRenderer::renderSubtitleImage(canvas, QStringLiteral("字幕"), ctx, bad, true));
        QVERIFY(SubtitleRenderer::renderSubtitleImage(canvas, QStringLiteral("字幕"), ctx, bad, false));
    }

    void contextFromGlobal()
    {
        // fromGlobal is called between setting and resetting the global location, so ctx keeping
        // 42 shows it holds its own copy of the style. Scale and reference width come from the
        // arguments, and the language mode from Global::Isonelanguagesub.
        Global::m_config_StyleParam.track1.m_location_hanggao = 42.0f;
        Global::Isonelanguagesub = true;
        const SubtitleRenderContext ctx = SubtitleRenderContext::fromGlobal(0.5f, 777);
        Global::m_config_StyleParam.track1.m_location_hanggao = 10.0f;
        QCOMPARE(ctx.style.track1.m_location_hanggao, 42.0f);
        QVERIFY(ctx.oneLanguage);
        QCOMPARE(ctx.scale, 0.5f);
        QCOMPARE(ctx.referenceWidth, 777);
    }
};

CAPLUME_TEST_MAIN(TestSubtitleRenderer)
#include "tst_subtitlerenderer.moc"
