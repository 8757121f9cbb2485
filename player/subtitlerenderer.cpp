/*
 * Lays out one cue's text as a list of paint steps (fills, border pictures, shadows, and outlined
 * or plain text) from a style snapshot. It then paints those steps, measures what they cover, or
 * crops them into a layer. layout() chooses layoutSingle or layoutTwoLanguage by ctx.oneLanguage.
 * Painting goes through paintSteps, which uses the GlyphCompositor for outlined text and path
 * shadows when the painter fits the pixel grid, and painter paths otherwise. Border pictures come
 * from one function-static PictureCache guarded by a mutex and keyed by a file stamp, so a
 * replaced file is read again.
 */
#include "player/subtitlerenderer.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHash>
#include <QImageReader>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/displaytext.h"
#include "core/global.h"
#include "core/helpers.h"
#include "player/glyphcache.h"
#include "player/glyphcompositor.h"

namespace {

// Border pictures are read again only when their file changes; the burn-in
// asks for the same scaled picture on every frame.
class PictureCache
{
public:
    // Reads only the file's header.
    QSize size(const QString &path)
    {
        // The lock serialises callers from any thread, such as the export worker and the player.
        QMutexLocker lock(&m_mutex);
        if (path.isEmpty())
            return QSize();
        const qint64 stamp = stampOf(path);
        auto it = m_sizes.find(path);
        // The file is read again when the path is new or its stamp has changed; a missing file is
        // stored with stamp -1 and an invalid size.
        if (it == m_sizes.end() || it->stamp != stamp) {
            // At 64 entries the whole map is dropped rather than evicting a single entry.
            if (m_sizes.size() >= 64)
                m_sizes.clear();
            Sized entry;
            entry.stamp = stamp;
            if (stamp != -1) {
                QImageReader reader(path);
                entry.size = reader.size();
                // When the header gives no size, the whole picture is read to get one.
                if (!entry.size.isValid())
                    entry.size = reader.read().size();
            }
            it = m_sizes.insert(path, entry);
        }
        return it->size;
    }

    QImage scaled(const QString &path, QSize size)
    {
        QMutexLocker lock(&m_mutex);
        if (path.isEmpty() || size.width() <= 0 || size.height() <= 0)
            return QImage();
        const qint64 stamp = stampOf(path);
        // The key carries the target size and the stamp, so each size is cached separately and a
        // replaced file misses, e.g. "a.png|200x50|" followed by the stamp.
        const QString key = path + QLatin1Char('|') + QString::number(size.width()) + QLatin1Char('x')
                            + QString::number(size.height()) + QLatin1Char('|') + QString::number(stamp);
        auto it = m_scaled.constFind(key);
        if (it != m_scaled.constEnd())
            return it.value();
        // A missing or unreadable file caches a null image, for which paintSteps draws nothing.
        QImage original = stamp == -1 ? QImage() : QImage(path);
        QImage img;
        if (!original.isNull())
            img = original.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                      .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // Holds 32 entries and is cleared all at once when full.
        if (m_scaled.size() >= 32)
            m_scaled.clear();
        m_scaled.insert(key, img);
        return img;
    }

private:
    struct Sized {
        qint64 stamp = -1;
        QSize size;
    };

    // Changes when the file is replaced; -1 when it does not exist.
    static qint64 stampOf(const QString &path)
    {
        const QFileInfo info(path);
        if (!info.exists())
            return -1;
        // Mixes the modification time with the size shifted left by 20 bits, so a change in either
        // one normally gives a new stamp.
        return info.lastModified().toMSecsSinceEpoch() ^ (info.size() << 20);
    }

    QMutex m_mutex;
    QHash<QString, Sized> m_sizes;
    QHash<QString, QImage> m_scaled;
};

PictureCache &pictureCache()
{
    // Function-local static, built on first use and shared by every caller.
    static PictureCache cache;
    return cache;
}

QPen basePen(const QColor &color)
{
    // Width 3 with round caps and joins; the color passed in replaces the white brush color.
    QPen pen(QBrush(QColor(255, 255, 255, 255)), 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setColor(color);
    return pen;
}

QPainterPath textPath(const QFont &font, const SubtitleTextRun &run)
{
    QPainterPath path;
    // Winding fill keeps overlapping glyph contours solid instead of cutting holes where they
    // cross.
    path.setFillRule(Qt::WindingFill);
    path.addText(QPointF(run.x, run.y), font, run.text);
    return path;
}

struct TrackMetrics {
    QFont font;
    int pixelSize = 1;
    int ascent = 0;
    int height = 0;
    int lineSpacing = 0;
    int gap = 0;
};

TrackMetrics metricsOf(const TrackStyle &t, float s)
{
    TrackMetrics m;
    m.font = SubtitleRenderer::scaledFont(t.font, s);
    m.pixelSize = m.font.pixelSize();
    const QFontMetrics fm(m.font);
    m.ascent = fm.ascent();
    m.height = fm.height();
    m.lineSpacing = fm.lineSpacing();
    // gap is 5% of the font height with integer division: a height of 40 gives 2.
    m.gap = m.height * 5 / 100;
    return m;
}

int advance(const QFont &font, const QString &text)
{
    return QFontMetrics(font).horizontalAdvance(text);
}

SubtitlePaintStep fillStep(int track, const QRect &rect, const QColor &color)
{
    SubtitlePaintStep step;
    step.kind = SubtitlePaintStep::Fill;
    step.track = track;
    step.rect = rect;
    step.color = color;
    return step;
}

SubtitlePaintStep pictureStep(const QString &path, const QRect &rect)
{
    SubtitlePaintStep step;
    step.kind = SubtitlePaintStep::Picture;
    step.path = path;
    step.rect = rect;
    return step;
}

// Border pictures larger than this on a side are not drawn; it keeps the
// rectangle arithmetic far from int's limits.
constexpr qint64 kMaxBorderSide = 1 << 24;

// The single picture's height and its offset above the block, scaled from
// the template's subtitle area to the block height in 64 bits: a template
// with a huge height or origin draws no border instead of overflowing.
bool borderRows(const StyleParam &st, int bh, int &ih, int &oy)
{
    // Scales template rows to the block: height 200 and starty 20 in a subheight of 100, with a
    // block of 60, give ih 120 and oy 12. Both callers check that subheight is nonzero first.
    const qint64 h = qint64(st.height) * bh / st.subheight;
    const qint64 y = qint64(st.starty) * bh / st.subheight;
    if (qAbs(h) > kMaxBorderSide || qAbs(y) > kMaxBorderSide)
        return false;
    ih = int(h);
    oy = int(y);
    return true;
}

// The left and right pictures of the pair mode, each scaled to the block's
// height, beside the text box.
QVector<SubtitlePaintStep> sidePictureSteps(int bh, int bw, int c, int x, const SubtitleRenderContext &ctx)
{
    QVector<SubtitlePaintStep> steps;
    const StyleParam &st = ctx.style;
    const QSize left = SubtitleRenderer::pictureSize(st.backimgfileC);
    if (!left.isValid() || left.height() <= 0 || bh <= 0)
        return steps;
    // The width keeps the left picture's aspect at the block height: a 300×100 picture at bh 60
    // gives 180.
    const qint64 wide = qint64(left.width()) * bh / left.height();
    if (wide > kMaxBorderSide)
        return steps;
    const int sw = int(wide);
    // Nothing is drawn when three times the side width reaches the reference width: at 1920, sw
    // must be below 640.
    if (sw <= 0 || sw + 2 * sw >= ctx.referenceWidth)
        return steps;
    // The left picture ends at the box's left edge x. The right picture, drawn only when
    // backimgfileD has a valid size, starts at x + bw and reuses the left picture's width.
    steps.append(pictureStep(st.backimgfileC, QRect(x - sw, c - bh / 2, sw, bh)));
    if (SubtitleRenderer::pictureSize(st.backimgfileD).isValid())
        steps.append(pictureStep(st.backimgfileD, QRect(x + bw, c - bh / 2, sw, bh)));
    return steps;
}

void addShadow(SubtitleLayout &out, int track, const QRect &layerRect, const QColor &color, int blur,
               const QFont &font)
{
    SubtitlePaintStep step;
    step.kind = SubtitlePaintStep::Shadow;
    step.track = track;
    step.rect = layerRect;
    step.color = color;
    // A negative blur becomes 0, which paints with no blur.
    step.blur = blur > 0 ? blur : 0;
    step.font = font;
    out.steps.append(step);
}

void layoutSingle(SubtitleLayout &out, const QStringList &lines, const SubtitleRenderContext &ctx)
{
    const float s = ctx.scale;
    const StyleParam &st = ctx.style;
    const TrackStyle &t = st.track1;
    const TrackMetrics m = metricsOf(t, s);
    const int W = out.width;
    const int C = out.centreY;
    const int n = lines.size();
    const int L = m.lineSpacing;
    // The padding above and below the block is a quarter of the pixel size.
    const int P = m.pixelSize / 4;
    const int B = n * L;
    out.lineCount = n;
    out.lineSpacing = L;
    out.pad = P;
    out.blockHeight = B;

    QVector<int> widths;
    int M = 0;
    for (const QString &line : lines) {
        widths.append(advance(m.font, line));
        M = std::max(M, widths.last());
    }

    if (t.borderswitch) {
        // The box spans the widest line plus 24 scaled pixels on each side: W 1920, M 800 and s 1
        // give X 536 and BW 848.
        const int X = int((W - M) / 2 - 24 * s);
        const int BW = int(M + 48 * s);
        const int Y0 = C - B / 2 - P;
        const int BH = B + 2 * P;
        // With a frame template the picture steps are used; otherwise it is a plain fill, full
        // width for the screen flag and box width for the subtitle flag.
        if (t.m_borderscreenflag) {
            if (st.frameNum != 0)
                out.steps += SubtitleRenderer::screenBorderSteps(BH, BW, C, X, ctx);
            else
                out.steps.append(fillStep(1, QRect(0, Y0, W, BH), t.bordercolor));
        }
        if (t.m_bordersubflag) {
            if (st.frameNum != 0)
                out.steps += SubtitleRenderer::subtitleBorderSteps(BH, BW, C, X, ctx);
            else
                out.steps.append(fillStep(1, QRect(X, Y0, BW, BH), t.bordercolor));
        }
    }

    const QPoint d = SubtitleRenderer::shadowOffset(t.yinyingdistance, t.yinyingangle);
    // The shadow layer covers the canvas width from the block top and is 30 scaled pixels taller
    // than the block.
    const QRect layerRect(0, C - B / 2, W, int(B + 30 * s));
    if (t.outlineswitch) {
        if (t.yinyingswitch) {
            // A blur below 1 becomes 0 here, so negative and zero blur both skip blurring.
            addShadow(out, 1, layerRect, t.yinyingcolor, t.yinyingblurnum < 1 ? 0 : t.yinyingblurnum, m.font);
            for (int i = 0; i < n; ++i) {
                const int x = (W - widths[i]) / 2;
                const int y = std::abs(m.ascent + i * L);
                // Shadow run positions are relative to the layer: y leaves out the block top, and
                // the shadow offset is scaled by s.
                out.steps.last().runs.append({lines[i], x + d.x() * s, y + d.y() * s});
            }
        }
        for (int i = 0; i < n; ++i) {
            SubtitlePaintStep step;
            step.kind = SubtitlePaintStep::OutlinedText;
            step.track = 1;
            step.font = m.font;
            step.color = t.fontcolor;
            step.outlineColor = t.outlinecolor;
            step.outlineWidth = int(t.outlinesize * s);
            // Each outlined line is its own step in canvas coordinates, with x centring that
            // line's own width.
            step.runs.append({lines[i], double((W - widths[i]) / 2),
                              double(std::abs(m.ascent + C - B / 2 + i * L))});
            out.steps.append(step);
        }
    } else {
        const QString whole = lines.join(QLatin1Char('\n'));
        // A shadow with zero blur and zero distance would sit exactly under the text, so it is not
        // added.
        if (t.yinyingswitch && !(t.yinyingblurnum == 0 && t.yinyingdistance == 0)) {
            addShadow(out, 1, layerRect, t.yinyingcolor, t.yinyingblurnum, m.font);
            SubtitlePaintStep &sh = out.steps.last();
            sh.plainShadow = true;
            sh.text = whole;
            // textRect lies inside the layer, moved by the shadow vector, and its text is drawn
            // centred like the text itself.
            sh.textRect = QRect(int(d.x() * s), int(d.y() * s), W, B);
        }
        SubtitlePaintStep step;
        step.kind = SubtitlePaintStep::PlainText;
        step.track = 1;
        step.font = m.font;
        step.color = t.fontcolor;
        step.text = whole;
        // Plain text is a single step for all lines, centred in the block by drawText.
        step.rect = QRect(0, C - B / 2, W, B);
        out.steps.append(step);
    }
}

void layoutTwoLanguage(SubtitleLayout &out, const QStringList &lines, const SubtitleRenderContext &ctx)
{
    const float s = ctx.scale;
    const StyleParam &st = ctx.style;
    const int W = out.width;
    const int C = out.centreY;
    // At most five lines are laid out, one per track; any further lines are dropped.
    const int count = std::min(int(lines.size()), 5);
    out.lineCount = count;

    TrackMetrics m[5];
    for (int k = 0; k < 5; ++k)
        m[k] = metricsOf(st.track(k + 1), s);
    int widths[5] = {0, 0, 0, 0, 0};
    int T = 0;
    int M = 0;
    for (int k = 0; k < count; ++k) {
        widths[k] = advance(m[k].font, lines[k]);
        T += m[k].height;
        M = std::max(M, widths[k]);
    }
    out.blockHeight = T;

    // Each band is a line's height plus a gap above and below, and the first band begins one gap
    // above the centred block. Heights 40 and 30 (gaps 2 and 1) around C 900 give band tops 863
    // and 907 and text tops 865 and 908.
    int r = C - T / 2 - m[0].gap;
    for (int k = 0; k < count; ++k) {
        out.bandTops.append(r);
        out.textTops.append(r + m[k].gap);
        r += m[k].height + 2 * m[k].gap;
    }

    const TrackStyle &t1 = st.track1;
    // With a frame template, a single border set from track 1's flags covers all lines and is
    // sized by textBlockHeight; the per-track fills below apply only when frameNum is 0.
    if (st.frameNum > 0) {
        const int BW = int(M + 48 * s);
        const int BH = SubtitleRenderer::textBlockHeight(lines.join(QLatin1Char('\n')), ctx);
        const int X = int((W - M) / 2 - 24 * s);
        if (t1.m_borderscreenflag)
            out.steps += SubtitleRenderer::screenBorderSteps(BH, BW, C, X, ctx);
        if (t1.m_bordersubflag)
            out.steps += SubtitleRenderer::subtitleBorderSteps(BH, BW, C, X, ctx);
    }

    for (int k = 0; k < count; ++k) {
        const TrackStyle &t = st.track(k + 1);
        const TrackMetrics &tm = m[k];
        const int R = out.bandTops[k];
        const int Y = out.textTops[k];
        const int bandH = tm.height + 2 * tm.gap;
        const int w = widths[k];
        if (t.borderswitch && st.frameNum == 0) {
            if (t.m_borderscreenflag)
                out.steps.append(fillStep(k + 1, QRect(0, R, W, k == 0 ? bandH + 1 : bandH), t.bordercolor));
            if (t.m_bordersubflag)
                out.steps.append(fillStep(k + 1, QRect(int((W - w) / 2 - 24 * s), R, int(w + 48 * s), bandH),
                                          t.bordercolor));
        }
        const QPoint d = SubtitleRenderer::shadowOffset(t.yinyingdistance, t.yinyingangle);
        const QRect layerRect(0, Y, W, int(tm.height + 30 * s));
        if (t.outlineswitch) {
            if (t.yinyingswitch) {
                addShadow(out, k + 1, layerRect, t.yinyingcolor, t.yinyingblurnum < 1 ? 0 : t.yinyingblurnum,
                          tm.font);
                out.steps.last().runs.append(
                    {lines[k], (W - w) / 2 + d.x() * s, std::abs(tm.ascent) + d.y() * s});
            }
            SubtitlePaintStep step;
            step.kind = SubtitlePaintStep::OutlinedText;
            step.track = k + 1;
            step.font = tm.font;
            step.color = t.fontcolor;
            step.outlineColor = t.outlinecolor;
            step.outlineWidth = int(t.outlinesize * s);
            step.runs.append({lines[k], double((W - w) / 2), double(std::abs(Y + tm.ascent))});
            out.steps.append(step);
        } else {
            if (t.yinyingswitch && !(t.yinyingblurnum == 0 && t.yinyingdistance == 0)) {
                addShadow(out, k + 1, layerRect, t.yinyingcolor, t.yinyingblurnum, tm.font);
                SubtitlePaintStep &sh = out.steps.last();
                sh.plainShadow = true;
                sh.text = lines[k];
                sh.textRect = QRect(int(d.x() * s), int(d.y() * s), W, tm.height);
            }
            SubtitlePaintStep step;
            step.kind = SubtitlePaintStep::PlainText;
            step.track = k + 1;
            step.font = tm.font;
            step.color = t.fontcolor;
            step.text = lines[k];
            step.rect = QRect(0, Y, W, tm.height);
            out.steps.append(step);
        }
    }
}

void paintShadow(QPainter &painter, const SubtitlePaintStep &step, bool cached, GlyphCompositor &glyphs)
{
    // An empty layer is skipped before any image is made.
    if (step.rect.width() <= 0 || step.rect.height() <= 0)
        return;
    // Path shadows go through the glyph compositor when the grid fits; plain shadows take the
    // layer road below.
    if (cached && !step.plainShadow) {
        glyphs.paintShadow(painter, step);
        return;
    }
    // The layer is drawn at the rect's top-left, so path runs and textRect use layer coordinates.
    QImage layer(step.rect.size(), QImage::Format_ARGB32);
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        if (step.plainShadow) {
            p.setPen(basePen(step.color));
            p.setFont(step.font);
            p.drawText(step.textRect, Qt::AlignCenter, step.text);
        } else {
            const QBrush brush(step.color);
            for (const SubtitleTextRun &run : step.runs) {
                const QPainterPath path = textPath(step.font, run);
                p.fillPath(path, brush);
                p.fillPath(path, brush);
            }
        }
    }
    // The blur is applied to the whole layer before it is drawn; blur 0 draws the layer unchanged.
    painter.drawImage(step.rect.topLeft(), step.blur > 0 ? SubtitleRenderer::blurred(layer, step.blur) : layer);
}

void paintSteps(QPainter &painter, const SubtitleLayout &layout, bool cached, GlyphCompositor &glyphs)
{
    for (const SubtitlePaintStep &step : layout.steps) {
        switch (step.kind) {
        case SubtitlePaintStep::Fill:
            painter.fillRect(step.rect, step.color);
            break;
        case SubtitlePaintStep::Picture: {
            // Pictures are scaled to the step's rect through the cache; a missing file draws
            // nothing.
            const QImage img = SubtitleRenderer::scaledPicture(step.path, step.rect.size());
            if (!img.isNull())
                painter.drawImage(step.rect.topLeft(), img);
            break;
        }
        case SubtitlePaintStep::Shadow:
            paintShadow(painter, step, cached, glyphs);
            break;
        case SubtitlePaintStep::OutlinedText: {
            if (cached) {
                glyphs.paintOutlined(painter, step);
                break;
            }
            // The path is stroked before it is filled, so the fill covers the stroke's inner half
            // and the outline shows outside the glyphs.
            QPen pen(step.outlineColor);
            pen.setStyle(Qt::SolidLine);
            pen.setWidth(step.outlineWidth);
            const QBrush brush(step.color);
            for (const SubtitleTextRun &run : step.runs) {
                const QPainterPath path = textPath(step.font, run);
                painter.strokePath(path, pen);
                painter.fillPath(path, brush);
                painter.fillPath(path, brush);
            }
            break;
        }
        case SubtitlePaintStep::PlainText:
            painter.setPen(basePen(step.color));
            painter.setFont(step.font);
            painter.drawText(step.rect, Qt::AlignCenter, step.text);
            break;
        }
    }
}

QRect boundsOf(const SubtitleLayout &layout, GlyphCompositor &glyphs)
{
    const QRect canvas(0, 0, layout.width, layout.height);
    // The union starts empty, so the first step sets it; a layout with no steps gives an empty
    // rect.
    QRect bounds;
    for (const SubtitlePaintStep &step : layout.steps) {
        switch (step.kind) {
        case SubtitlePaintStep::Fill:
        case SubtitlePaintStep::Picture:
            bounds |= step.rect;
            break;
        case SubtitlePaintStep::Shadow:
            // The layer is clipped to its rectangle; a path shadow reaches
            // only its glyphs' pixels and the blur round them.
            bounds |= step.plainShadow ? step.rect : glyphs.reach(step, canvas);
            break;
        case SubtitlePaintStep::OutlinedText:
            bounds |= glyphs.reach(step, canvas);
            break;
        case SubtitlePaintStep::PlainText: {
            // Centred text may spill over its rectangle.
            const QFontMetrics metrics(step.font);
            // Pads by a full line height on every side.
            const int pad = metrics.height();
            bounds |= metrics.boundingRect(step.rect, Qt::AlignCenter, step.text).united(step.rect).adjusted(
                -pad, -pad, pad, pad);
            break;
        }
        }
    }
    return bounds;
}

// The painter as for a canvas of its own.
void prepare(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(basePen(QColor(255, 255, 255, 255)));
}

} // namespace

SubtitleRenderContext SubtitleRenderContext::fromGlobal(float scale, int referenceWidth)
{
    SubtitleRenderContext ctx;
    ctx.style = Global::m_config_StyleParam;
    ctx.oneLanguage = Global::Isonelanguagesub;
    ctx.scale = scale;
    ctx.referenceWidth = referenceWidth;
    return ctx;
}

bool SubtitleRenderContext::operator==(const SubtitleRenderContext &o) const
{
    // logBorderFlags is compared too, so contexts that differ only in it compare unequal.
    return style == o.style && oneLanguage == o.oneLanguage && scale == o.scale
           && referenceWidth == o.referenceWidth && logBorderFlags == o.logBorderFlags;
}

QFont SubtitleRenderer::scaledFont(const QFont &font, float scale)
{
    QFont f(font);
    // A font sized in points has pixelSize -1, so the resolved size from QFontInfo is used
    // instead; the result is at least 1.
    const int base = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    f.setPixelSize(std::max(1, int(base * scale)));
    return f;
}

int SubtitleRenderer::centreLine(int canvasHeight, float percent)
{
    // percent is the distance from the bottom: height 1080 at 10 gives 1080 − 108 = 972.
    return canvasHeight - int(canvasHeight * percent) / 100;
}

QPoint SubtitleRenderer::shadowOffset(int distance, int angle)
{
    // Converts degrees to radians; 45° at distance 10 gives (7, 7) after truncation.
    const float a = angle * 3.1415927f / 180;
    return QPoint(int(distance * std::cos(a)), int(distance * std::sin(a)));
}

int SubtitleRenderer::blurKernelSize(int amount)
{
    return ::blurKernelSize(amount);
}

QImage SubtitleRenderer::blurred(const QImage &image, int amount)
{
    if (image.isNull())
        return QImage();
    return blurImageToImage(image, amount);
}

QSize SubtitleRenderer::pictureSize(const QString &path)
{
    return pictureCache().size(path);
}

QImage SubtitleRenderer::scaledPicture(const QString &path, QSize size)
{
    return pictureCache().scaled(path, size);
}

QVector<SubtitlePaintStep> SubtitleRenderer::screenBorderSteps(int bh, int bw, int c, int x,
                                                               const SubtitleRenderContext &ctx)
{
    const StyleParam &st = ctx.style;
    if (st.frameNum == 2)
        return sidePictureSteps(bh, bw, c, x, ctx);
    QVector<SubtitlePaintStep> steps;
    // Single-picture mode needs frameNum 1 and a nonzero subheight, since subheight is the divisor
    // in borderRows.
    if (st.frameNum != 1 || st.subheight == 0)
        return steps;
    const QSize size = pictureSize(st.backimgfile1);
    if (!size.isValid())
        return steps;
    const int wr = ctx.referenceWidth;
    const int w = size.width();
    // A picture 1920 wide, or at least 3840 wide, spans the reference width; any other width is
    // drawn at 80% of it and centred, so a 1600 reference gives a 1280-wide picture at x 160.
    const int iw = (w == 1920 || w >= 3840) ? wr : int(wr * 0.8);
    int ih = 0;
    int oy = 0;
    if (!borderRows(st, bh, ih, oy))
        return steps;
    if (iw > 0 && ih > 0)
        steps.append(pictureStep(st.backimgfile1, QRect((wr - iw) / 2, c - bh / 2 - oy, iw, ih)));
    return steps;
}

QVector<SubtitlePaintStep> SubtitleRenderer::subtitleBorderSteps(int bh, int bw, int c, int x,
                                                                 const SubtitleRenderContext &ctx)
{
    const StyleParam &st = ctx.style;
    if (st.frameNum == 2)
        return sidePictureSteps(bh, bw, c, x, ctx);
    QVector<SubtitlePaintStep> steps;
    if (st.frameNum != 1 || st.subheight == 0 || !pictureSize(st.backimgfile1).isValid())
        return steps;
    int ih = 0;
    int oy = 0;
    if (!borderRows(st, bh, ih, oy))
        return steps;
    if (bw > 0 && ih > 0)
        steps.append(pictureStep(st.backimgfile1, QRect(x, c - bh / 2 - oy, bw, ih)));
    return steps;
}

void SubtitleRenderer::drawScreenBorder(QPainter &painter, int blockHeight, int boxWidth, int centreY, int boxX,
                                        const SubtitleRenderContext &ctx)
{
    SubtitleLayout l;
    l.steps = screenBorderSteps(blockHeight, boxWidth, centreY, boxX, ctx);
    paint(painter, l);
}

void SubtitleRenderer::drawSubtitleBorder(QPainter &painter, int blockHeight, int boxWidth, int centreY, int boxX,
                                          const SubtitleRenderContext &ctx)
{
    SubtitleLayout l;
    l.steps = subtitleBorderSteps(blockHeight, boxWidth, centreY, boxX, ctx);
    paint(painter, l);
}

int SubtitleRenderer::textBlockHeight(const QString &text, const SubtitleRenderContext &ctx)
{
    const QStringList lines = displayText(text).split(QLatin1Char('\n'));
    if (ctx.oneLanguage) {
        const TrackMetrics m = metricsOf(ctx.style.track1, ctx.scale);
        // Equals layoutSingle's block plus its padding above and below.
        return int(lines.size()) * m.lineSpacing + 2 * (m.pixelSize / 4);
    }
    int total = 0;
    const int count = std::min(int(lines.size()), 5);
    for (int k = 0; k < count; ++k) {
        const TrackMetrics m = metricsOf(ctx.style.track(k + 1), ctx.scale);
        // The same band sum as in layoutTwoLanguage, with gaps included.
        total += m.height + 2 * m.gap;
    }
    return total;
}

SubtitleLayout SubtitleRenderer::layout(const QString &text, QSize canvas, const SubtitleRenderContext &ctx)
{
    SubtitleLayout out;
    out.width = canvas.width();
    out.height = canvas.height();
    // Both layouts take the centre line from track 1's location.
    out.centreY = centreLine(out.height, ctx.style.track1.m_location_hanggao);
    const QStringList lines = displayText(text).split(QLatin1Char('\n'));
    if (ctx.oneLanguage)
        layoutSingle(out, lines, ctx);
    else
        layoutTwoLanguage(out, lines, ctx);
    return out;
}

void SubtitleRenderer::paint(QPainter &painter, const SubtitleLayout &layout, GlyphRoad road)
{
    GlyphCompositor glyphs;
    // The compositor road is used only when it is requested and the painter fits the pixel grid;
    // otherwise paths are painted directly.
    paintSteps(painter, layout, road == GlyphRoad::Cached && GlyphCompositor::fitsPixelGrid(painter), glyphs);
}

QRect SubtitleRenderer::renderSubtitleImage(QImage &canvas, const QString &text, const SubtitleRenderContext &ctx)
{
    if (canvas.isNull())
        return QRect();
    // Logs track 1's border flags only for two-language text with a frame template, and only when
    // the context asks for it.
    if (!ctx.oneLanguage && ctx.style.frameNum > 0 && ctx.logBorderFlags) {
        qDebug().nospace().noquote() << "Global::m_config_StyleParam.m_borderscreenflag="
                                     << ctx.style.track1.m_borderscreenflag;
        qDebug().nospace().noquote() << "Global::m_config_StyleParam.m_bordersubflag="
                                     << ctx.style.track1.m_bordersubflag;
    }
    const SubtitleLayout steps = layout(text, canvas.size(), ctx);
    QPainter painter(&canvas);
    GlyphCompositor glyphs;
    prepare(painter);
    // Unlike paint(), the road here is chosen by the painter alone, and the same compositor then
    // measures the bounds.
    paintSteps(painter, steps, GlyphCompositor::fitsPixelGrid(painter), glyphs);
    return boundsOf(steps, glyphs);
}

bool SubtitleRenderer::renderSubtitleImage(QImage &canvas, const QString &text, const SubtitleRenderContext &ctx,
                                           const QString &path, bool save, QString *error)
{
    // The painted bounds are discarded; with save false the call returns true without writing
    // anything.
    renderSubtitleImage(canvas, text, ctx);
    if (!save)
        return true;
    // The .png suffix is added here, and a failure returns with its reason in error.
    return saveImageAtomically(canvas, path + QStringLiteral(".png"), "png", error);
}

QRect SubtitleRenderer::paintedBounds(const SubtitleLayout &layout)
{
    GlyphCompositor glyphs;
    return boundsOf(layout, glyphs);
}

void SubtitleRenderer::paintPrepared(QPainter &painter, const SubtitleLayout &layout, GlyphRoad road)
{
    prepare(painter);
    paint(painter, layout, road);
}

SubtitleLayer SubtitleRenderer::renderLayer(const QString &text, QSize canvas, const SubtitleRenderContext &ctx)
{
    SubtitleLayer result;
    if (canvas.isEmpty())
        return result;
    // Only the rows the cue can reach are painted, moved up by a whole
    // number of pixels: the same pixels as on the whole canvas.
    const SubtitleLayout l = layout(text, canvas, ctx);
    const QRect reach = paintedBounds(l);
    // A full-width band over the rows the steps can reach, clipped to the canvas.
    const QRect band = QRect(0, reach.top(), canvas.width(), reach.height()) & QRect(QPoint(0, 0), canvas);
    if (band.isEmpty())
        return result;
    QImage full(band.size(), QImage::Format_ARGB32_Premultiplied);
    full.fill(Qt::transparent);
    {
        QPainter painter(&full);
        // Translating by the band top lets the layout keep its canvas coordinates.
        painter.translate(0, -band.top());
        paintPrepared(painter, l);
    }

    int top = -1;
    int bottom = -1;
    int left = full.width();
    int right = -1;
    for (int y = 0; y < full.height(); ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(full.constScanLine(y));
        int first = -1;
        for (int x = 0; x < full.width(); ++x) {
            // In premultiplied ARGB a transparent pixel is zero, so any nonzero value counts as
            // painted.
            if (row[x]) {
                first = x;
                break;
            }
        }
        if (first < 0)
            continue;
        int last = first;
        // Scans from the right only down to first, so a row with a single painted pixel gives last
        // = first.
        for (int x = full.width() - 1; x > first; --x) {
            if (row[x]) {
                last = x;
                break;
            }
        }
        if (top < 0)
            top = y;
        bottom = y;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    // When nothing was painted, the result is an empty layer with a null image, which
    // compositeLayer ignores.
    if (top < 0)
        return result;
    // The offset is back in canvas coordinates: the band top plus the first painted row.
    result.offset = QPoint(left, top + band.top());
    // A QRect built from two corners includes both, so the right and bottom pixels are kept.
    result.image = full.copy(QRect(QPoint(left, top), QPoint(right, bottom)));
    return result;
}

void SubtitleRenderer::compositeLayer(QImage &frame, const SubtitleLayer &layer)
{
    if (layer.image.isNull() || frame.isNull())
        return;
    QPainter painter(&frame);
    // SourceOver blends the premultiplied layer over the frame.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(layer.offset, layer.image);
}

qint64 SubtitleRenderer::glyphCacheBytes()
{
    return GlyphCache::shared().bytes();
}
