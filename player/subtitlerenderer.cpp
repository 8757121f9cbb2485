#include "player/subtitlerenderer.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QHash>
#include <QImageReader>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRawFont>
#include <QStringList>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/displaytext.h"
#include "core/global.h"
#include "core/helpers.h"
#include "player/glyphcache.h"

namespace {

// Border pictures are read again only when their file changes; the burn-in
// asks for the same scaled picture on every frame.
class PictureCache
{
public:
    // Reads only the file's header.
    QSize size(const QString &path)
    {
        QMutexLocker lock(&m_mutex);
        if (path.isEmpty())
            return QSize();
        const qint64 stamp = stampOf(path);
        auto it = m_sizes.find(path);
        if (it == m_sizes.end() || it->stamp != stamp) {
            if (m_sizes.size() >= 64)
                m_sizes.clear();
            Sized entry;
            entry.stamp = stamp;
            if (stamp != -1) {
                QImageReader reader(path);
                entry.size = reader.size();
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
        const QString key = path + QLatin1Char('|') + QString::number(size.width()) + QLatin1Char('x')
                            + QString::number(size.height()) + QLatin1Char('|') + QString::number(stamp);
        auto it = m_scaled.constFind(key);
        if (it != m_scaled.constEnd())
            return it.value();
        QImage original = stamp == -1 ? QImage() : QImage(path);
        QImage img;
        if (!original.isNull())
            img = original.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                      .convertToFormat(QImage::Format_ARGB32_Premultiplied);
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
        return info.lastModified().toMSecsSinceEpoch() ^ (info.size() << 20);
    }

    QMutex m_mutex;
    QHash<QString, Sized> m_sizes;
    QHash<QString, QImage> m_scaled;
};

PictureCache &pictureCache()
{
    static PictureCache cache;
    return cache;
}

QPen basePen(const QColor &color)
{
    QPen pen(QBrush(QColor(255, 255, 255, 255)), 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setColor(color);
    return pen;
}

QPainterPath textPath(const QFont &font, const SubtitleTextRun &run)
{
    QPainterPath path;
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
    const qint64 wide = qint64(left.width()) * bh / left.height();
    if (wide > kMaxBorderSide)
        return steps;
    const int sw = int(wide);
    if (sw <= 0 || sw + 2 * sw >= ctx.referenceWidth)
        return steps;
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
        const int X = int((W - M) / 2 - 24 * s);
        const int BW = int(M + 48 * s);
        const int Y0 = C - B / 2 - P;
        const int BH = B + 2 * P;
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
    const QRect layerRect(0, C - B / 2, W, int(B + 30 * s));
    if (t.outlineswitch) {
        if (t.yinyingswitch) {
            addShadow(out, 1, layerRect, t.yinyingcolor, t.yinyingblurnum < 1 ? 0 : t.yinyingblurnum, m.font);
            for (int i = 0; i < n; ++i) {
                const int x = (W - widths[i]) / 2;
                const int y = std::abs(m.ascent + i * L);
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
            step.runs.append({lines[i], double((W - widths[i]) / 2),
                              double(std::abs(m.ascent + C - B / 2 + i * L))});
            out.steps.append(step);
        }
    } else {
        const QString whole = lines.join(QLatin1Char('\n'));
        if (t.yinyingswitch && !(t.yinyingblurnum == 0 && t.yinyingdistance == 0)) {
            addShadow(out, 1, layerRect, t.yinyingcolor, t.yinyingblurnum, m.font);
            SubtitlePaintStep &sh = out.steps.last();
            sh.plainShadow = true;
            sh.text = whole;
            sh.textRect = QRect(int(d.x() * s), int(d.y() * s), W, B);
        }
        SubtitlePaintStep step;
        step.kind = SubtitlePaintStep::PlainText;
        step.track = 1;
        step.font = m.font;
        step.color = t.fontcolor;
        step.text = whole;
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

    int r = C - T / 2 - m[0].gap;
    for (int k = 0; k < count; ++k) {
        out.bandTops.append(r);
        out.textTops.append(r + m[k].gap);
        r += m[k].height + 2 * m[k].gap;
    }

    const TrackStyle &t1 = st.track1;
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

// One glyph of a run with its baseline point on the canvas.
struct PlacedGlyph {
    QRawFont face;
    quint32 faceId = 0;
    quint32 index = 0;
    QPointF origin;
};

// Shaped lines of one render: a cue's shadow, outline and bounds shape
// the same lines.
struct Shaped {
    QFont font;
    QString text;
    QVector<PlacedGlyph> glyphs;
};
using ShapeMemo = QVector<Shaped>;

// The glyphs QPainterPath::addText would outline for a text, shaped the
// same way, placed from the baseline's start.
QVector<PlacedGlyph> shapedGlyphs(const QFont &font, const QString &text, ShapeMemo &memo)
{
    for (const Shaped &s : qAsConst(memo))
        if (s.text == text && s.font == font)
            return s.glyphs;
    const QString fontKey = font.key();
    QVector<PlacedGlyph> out;
    // A text path draws no glyph for a tab and moves back one pixel, where a
    // laid-out line would move on to the next tab stop: the pieces between
    // tabs are shaped apart and set as the path sets them.
    double x = 0;
    const QStringList pieces = text.split(QLatin1Char('\t'));
    for (int p = 0; p < pieces.size(); ++p) {
        if (p > 0)
            x -= 1;
        const QString &piece = pieces[p];
        if (piece.isEmpty())
            continue;
        QTextLayout layout(piece, font);
        layout.setCacheEnabled(true);
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        if (!line.isValid())
            continue;
        const double ascent = line.ascent();
        for (const QGlyphRun &glyphs : layout.glyphRuns()) {
            const QRawFont face = glyphs.rawFont();
            const quint32 faceId = GlyphCache::shared().faceId(fontKey, face);
            const QVector<quint32> indexes = glyphs.glyphIndexes();
            const QVector<QPointF> positions = glyphs.positions();
            for (int i = 0; i < indexes.size() && i < positions.size(); ++i)
                out.append({face, faceId, indexes[i], QPointF(x + positions[i].x(), positions[i].y() - ascent)});
        }
        x += line.horizontalAdvance();
    }
    memo.append({font, text, out});
    return out;
}

QVector<PlacedGlyph> placeGlyphs(const QFont &font, const SubtitleTextRun &run, ShapeMemo &memo)
{
    QVector<PlacedGlyph> glyphs = shapedGlyphs(font, run.text, memo);
    for (PlacedGlyph &g : glyphs)
        g.origin += QPointF(run.x, run.y);
    return glyphs;
}

// Glyph masks of one run joined into one coverage plane: the union of the
// glyphs, as the run's single path would cover it. Planes are taken from a
// few kept per thread, so a cue does not allocate and fault in fresh pages
// for each of them.
class Coverage
{
public:
    explicit Coverage(const QRect &rect)
        : m_rect(rect)
    {
        std::vector<std::vector<uchar>> &spare = spares();
        if (!spare.empty()) {
            m_values.swap(spare.back());
            spare.pop_back();
        }
        m_values.assign(size_t(rect.width()) * size_t(rect.height()), 0);
    }

    ~Coverage()
    {
        // Very large planes are not kept.
        std::vector<std::vector<uchar>> &spare = spares();
        if (spare.size() < 4 && m_values.capacity() <= kKeptBytes)
            spare.push_back(std::move(m_values));
    }

    Coverage(const Coverage &) = delete;
    Coverage &operator=(const Coverage &) = delete;

    const QRect &rect() const { return m_rect; }
    const uchar *values() const { return m_values.data(); }

    void add(const GlyphCache::Mask &mask, const QRect &clip)
    {
        const QRect placed = QRect(mask.offset, mask.coverage.size()) & m_rect & clip;
        const int width = placed.width();
        for (int y = placed.top(); y <= placed.bottom(); ++y) {
            const uchar *__restrict in =
                mask.coverage.constScanLine(y - mask.offset.y()) + (placed.left() - mask.offset.x());
            uchar *__restrict out =
                m_values.data() + (y - m_rect.top()) * m_rect.width() + (placed.left() - m_rect.left());
            int x = 0;
#ifdef __SSE2__
            for (; x + 16 <= width; x += 16) {
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + x));
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(out + x));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x), _mm_max_epu8(a, b));
            }
#endif
            for (; x < width; ++x)
                out[x] = out[x] > in[x] ? out[x] : in[x];
        }
    }

private:
    static constexpr size_t kKeptBytes = 8 * 1024 * 1024;

    static std::vector<std::vector<uchar>> &spares()
    {
        static thread_local std::vector<std::vector<uchar>> planes;
        return planes;
    }

    QRect m_rect;
    std::vector<uchar> m_values;
};

// The masks of the glyphs that can reach `visible`: glyphs far outside it
// (a very long line) are neither drawn nor kept.
QVector<GlyphCache::Mask> masksOf(const QVector<PlacedGlyph> &glyphs, GlyphCache::Kind kind,
                                  int penWidth, const QRect &visible, QRect *bounds)
{
    GlyphCache &cache = GlyphCache::shared();
    QVector<GlyphCache::Mask> masks;
    masks.reserve(glyphs.size());
    for (const PlacedGlyph &g : glyphs) {
        // No glyph reaches further than twice its size and the pen from its origin.
        const double reach = 2 * g.face.pixelSize() + penWidth + 4;
        if (g.origin.x() < visible.left() - reach || g.origin.x() > visible.right() + reach
            || g.origin.y() < visible.top() - reach || g.origin.y() > visible.bottom() + reach)
            continue;
        GlyphCache::Mask mask = cache.glyph(g.faceId, g.face, g.index, g.origin, kind, penWidth);
        if (mask.coverage.isNull())
            continue;
        *bounds |= QRect(mask.offset, mask.coverage.size());
        masks.append(mask);
    }
    return masks;
}

void join(Coverage &c, const QVector<GlyphCache::Mask> &masks)
{
    for (const GlyphCache::Mask &mask : masks)
        c.add(mask, c.rect());
}

// x / 255 rounded, for x up to 255 * 255.
inline uint div255(uint x)
{
    x += 128;
    return (x + (x >> 8)) >> 8;
}

// A colour of opacity a (0 to 255) filled twice is one fill of this
// denser opacity.
inline uint twice(uint a)
{
    return 255 - div255((255 - a) * (255 - a));
}

// The canvas seen through the painter's whole-pixel move.
QRect visibleRect(const QPainter &painter)
{
    const QPaintDevice *device = painter.device();
    if (!device)
        return QRect();
    const QTransform t = painter.combinedTransform();
    return QRect(0, 0, device->width(), device->height()).translated(-int(t.dx()), -int(t.dy()));
}

// Where composited pixels go: straight into the image the painter draws
// on when that is a plain whole-pixel copy, else into a transparent picture
// that QPainter draws when the sink is done.
class Sink
{
public:
    Sink(QPainter &painter, const QRect &area)
        : m_painter(painter)
        , m_area(area)
    {
        QImage *canvas = painter.device() && painter.device()->devType() == QInternal::Image
                             ? static_cast<QImage *>(painter.device())
                             : nullptr;
        const bool plain = canvas && !painter.hasClipping() && painter.opacity() == 1.0
                           && painter.compositionMode() == QPainter::CompositionMode_SourceOver
                           && (canvas->format() == QImage::Format_ARGB32
                               || canvas->format() == QImage::Format_ARGB32_Premultiplied
                               || canvas->format() == QImage::Format_RGB32);
        if (plain) {
            const QTransform t = painter.combinedTransform();
            m_target = canvas;
            m_origin = QPoint(int(t.dx()), int(t.dy()));
        } else {
            m_picture = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
            m_picture.fill(Qt::transparent);
            m_target = &m_picture;
            m_origin = -area.topLeft();
        }
        m_format = m_target->format();
        m_clipped = QRect(area.topLeft() + m_origin, area.size()) & m_target->rect();
        m_clipped.translate(-m_origin);
    }

    ~Sink()
    {
        if (!m_picture.isNull())
            m_painter.drawImage(m_area.topLeft(), m_picture);
    }

    // The part of the area that lands on the image, in painter coordinates.
    QRect clipped() const { return m_clipped; }
    // Pixels of row y (painter coordinates) from clipped().left() on.
    QRgb *row(int y) { return reinterpret_cast<QRgb *>(m_target->scanLine(y + m_origin.y())) + m_clipped.left() + m_origin.x(); }

    // Source over with a premultiplied pixel that is neither transparent
    // nor opaque (callers store those themselves).
    void blend(QRgb &d, QRgb s)
    {
        // Few colours meet over few backgrounds (the edges of the text and
        // its outline, a shadow over the blank picture): sums already made
        // are kept, which spares most of them their divisions.
        Sum &sum = m_sums[((d * 0x9e3779b1u) ^ (s * 0x85ebca77u)) >> (32 - kSumBits)];
        if (sum.under == d && sum.over == s) {
            d = sum.sum;
            return;
        }
        sum.under = d;
        sum.over = s;
        const uint a = qAlpha(s);
        const uint k = 255 - a;
        if (m_format == QImage::Format_ARGB32) {
            const QRgb p = qPremultiply(d);
            d = qUnpremultiply(qRgba(int(qRed(s) + div255(qRed(p) * k)), int(qGreen(s) + div255(qGreen(p) * k)),
                                     int(qBlue(s) + div255(qBlue(p) * k)), int(a + div255(qAlpha(p) * k))));
        } else {
            d = qRgba(int(qRed(s) + div255(qRed(d) * k)), int(qGreen(s) + div255(qGreen(d) * k)),
                      int(qBlue(s) + div255(qBlue(d) * k)),
                      m_format == QImage::Format_RGB32 ? 255 : int(a + div255(qAlpha(d) * k)));
        }
        sum.sum = d;
    }

private:
    QPainter &m_painter;
    QRect m_area;
    QImage m_picture;
    QImage *m_target = nullptr;
    QPoint m_origin;
    QRect m_clipped;
    QImage::Format m_format = QImage::Format_Invalid;
    // A transparent pixel over a transparent one stays transparent, so
    // empty slots hold a true sum.
    struct Sum {
        QRgb under = 0;
        QRgb over = 0;
        QRgb sum = 0;
    };
    static constexpr int kSumBits = 9;
    std::array<Sum, 1 << kSumBits> m_sums{};
};

// Blends into a sink, keeping the sums over the first pixel it blends onto
// (the canvas's blank, where most of the text's edges land) in the caller's
// table slots, one per source pixel. A kept sum is never 0, since a source
// that is not transparent leaves no pixel transparent.
class OverBase
{
public:
    explicit OverBase(Sink &sink)
        : m_sink(sink)
    {
    }

    void blend(QRgb &d, QRgb s, QRgb *kept)
    {
        if (!m_haveBase) {
            m_base = d;
            m_haveBase = true;
        }
        if (!kept || d != m_base) {
            m_sink.blend(d, s);
            return;
        }
        if (!*kept) {
            *kept = m_base;
            m_sink.blend(*kept, s);
        }
        d = *kept;
    }

private:
    Sink &m_sink;
    QRgb m_base = 0;
    bool m_haveBase = false;
};

// True when none of the eight bytes at p is set.
inline bool emptyEight(const uchar *p)
{
    quint64 v;
    std::memcpy(&v, p, sizeof v);
    return v == 0;
}

// An outlined run from cached glyphs: the outline pen's coverage, then the
// text filled twice over it, composited onto the canvas pixel by pixel.
void paintOutlinedRun(QPainter &painter, const SubtitlePaintStep &step, const SubtitleTextRun &run,
                      ShapeMemo &memo)
{
    const QVector<PlacedGlyph> glyphs = placeGlyphs(step.font, run, memo);
    QRect bounds;
    const QRect visible = visibleRect(painter);
    const QVector<GlyphCache::Mask> strokes =
        masksOf(glyphs, GlyphCache::Stroke, step.outlineWidth, visible, &bounds);
    const QVector<GlyphCache::Mask> fills = masksOf(glyphs, GlyphCache::Fill, 0, visible, &bounds);
    bounds &= visible;
    if (bounds.isEmpty())
        return;
    // Planes padded to whole blocks of eight, so empty stretches are
    // skipped eight pixels at a time.
    const QRect padded(bounds.topLeft(), QSize((bounds.width() + 7) & ~7, bounds.height()));
    Coverage pen(padded);
    join(pen, strokes);
    Coverage fill(padded);
    join(fill, fills);
    const QRgb outline = step.outlineColor.rgba();
    const QRgb text = step.color.rgba();
    const uint oa = qAlpha(outline);
    const uint ta = qAlpha(text);
    // Where the text covers the pixel opaquely the outline under it is hidden.
    const bool opaqueText = twice(ta) == 255;
    const QRgb full = text | 0xff000000u;
    // The pixel at pen coverage p and text coverage f: the opacities of the
    // outline and the twice-filled text, the text over the outline, in
    // premultiplied colour.
    const auto mix = [&](uint p, uint f) -> QRgb {
        if (f == 255 && opaqueText)
            return full;
        const uint po = div255(p * oa);
        if (!f)
            return qRgba(int(div255(qRed(outline) * po)), int(div255(qGreen(outline) * po)),
                         int(div255(qBlue(outline) * po)), int(po));
        const uint ft = twice(div255(f * ta));
        const uint keep = div255(po * (255 - ft));
        const uint alpha = ft + keep;
        const uint r = div255(qRed(text) * ft) + div255(qRed(outline) * keep);
        const uint g = div255(qGreen(text) * ft) + div255(qGreen(outline) * keep);
        const uint b = div255(qBlue(text) * ft) + div255(qBlue(outline) * keep);
        return qRgba(int(std::min(r, alpha)), int(std::min(g, alpha)), int(std::min(b, alpha)), int(alpha));
    };
    // Most pixels are the outline alone, or the text's edge inside the
    // pen's full coverage: those are looked up.
    QRgb ring[256];
    QRgb edge[256];
    for (uint c = 0; c < 256; ++c) {
        ring[c] = mix(c, 0);
        edge[c] = mix(255, c);
    }
    Sink sink(painter, bounds);
    OverBase over(sink);
    QRgb ringOver[256] = {};
    QRgb edgeOver[256] = {};
    const QRect area = sink.clipped();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        QRgb *out = sink.row(y) - area.left();
        const int offset = (y - padded.top()) * padded.width() - padded.left();
        const uchar *p = pen.values() + offset;
        const uchar *f = fill.values() + offset;
        for (int x = area.left(); x <= area.right(); ++x) {
            if (((x - padded.left()) & 7) == 0 && emptyEight(p + x) && emptyEight(f + x)) {
                x += 7;
                continue;
            }
            QRgb pixel;
            QRgb *kept = nullptr;
            if (!f[x]) {
                pixel = ring[p[x]];
                kept = ringOver + p[x];
            } else if (p[x] == 255) {
                pixel = edge[f[x]];
                kept = edgeOver + f[x];
            } else {
                pixel = mix(p[x], f[x]);
            }
            if (qAlpha(pixel) == 255)
                out[x] = pixel;
            else if (qAlpha(pixel))
                over.blend(out[x], pixel, kept);
        }
    }
}

// A shadow from cached glyphs: the runs filled twice without antialiasing
// on a transparent layer, blurred when asked, drawn at the step's place.
// Only the part of the layer the glyphs (and the blur) reach is made; an
// unblurred shadow goes straight onto the canvas, run after run, which is
// the layer drawn once.
void paintCachedShadow(QPainter &painter, const SubtitlePaintStep &step, ShapeMemo &memo)
{
    const QRect layer(QPoint(0, 0), step.rect.size());
    QVector<QVector<GlyphCache::Mask>> runs;
    QRect bounds;
    for (const SubtitleTextRun &run : step.runs)
        runs.append(masksOf(placeGlyphs(step.font, run, memo), GlyphCache::AliasedFill, 0, layer, &bounds));
    bounds &= layer;
    if (bounds.isEmpty())
        return;
    const QRgb colour = step.color.rgba();
    const uint filled = twice(uint(qAlpha(colour)));
    if (step.blur <= 0) {
        const QRgb pixel = qPremultiply((colour & RGB_MASK) | (filled << 24));
        if (!qAlpha(pixel))
            return;
        Sink sink(painter, bounds.translated(step.rect.topLeft()));
        OverBase over(sink);
        QRgb kept = 0;
        const QRect area = sink.clipped().translated(-step.rect.topLeft());
        for (const QVector<GlyphCache::Mask> &masks : runs) {
            Coverage c(bounds);
            join(c, masks);
            for (int y = area.top(); y <= area.bottom(); ++y) {
                QRgb *out = sink.row(y + step.rect.top()) - area.left();
                const uchar *v = c.values() + (y - bounds.top()) * bounds.width() - bounds.left();
                for (int x = area.left(); x <= area.right(); ++x) {
                    if (v[x] < 128)
                        continue;
                    if (qAlpha(pixel) == 255)
                        out[x] = pixel;
                    else
                        over.blend(out[x], pixel, &kept);
                }
            }
        }
        return;
    }
    // Transparent pixels round the glyphs blur to nothing, as on the whole
    // layer; at the layer's own edges it is cut as it would be. The layer
    // is blurred in straight colour, as the whole layer would be.
    const int margin = SubtitleRenderer::blurKernelSize(step.blur);
    bounds = bounds.adjusted(-margin, -margin, margin, margin) & layer;
    QImage picture(bounds.size(), QImage::Format_ARGB32);
    if (picture.isNull())
        return;
    picture.fill(Qt::transparent);
    // Every run is filled twice with the one colour; where the runs meet
    // the second goes over the first.
    for (const QVector<GlyphCache::Mask> &masks : runs) {
        Coverage c(bounds);
        join(c, masks);
        for (int y = 0; y < bounds.height(); ++y) {
            QRgb *row = reinterpret_cast<QRgb *>(picture.scanLine(y));
            const uchar *v = c.values() + y * bounds.width();
            for (int x = 0; x < bounds.width(); ++x) {
                if (v[x] < 128)
                    continue;
                const uint under = qAlpha(row[x]);
                row[x] = (colour & RGB_MASK) | ((filled + div255(under * (255 - filled))) << 24);
            }
        }
    }
    const QImage shown =
        SubtitleRenderer::blurred(picture, step.blur).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (shown.size() != picture.size())
        return;
    const QRect placed = bounds.translated(step.rect.topLeft());
    Sink sink(painter, placed);
    const QRect area = sink.clipped();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        QRgb *out = sink.row(y);
        const QRgb *in = reinterpret_cast<const QRgb *>(shown.constScanLine(y - placed.top())) + (area.left() - placed.left());
        for (int x = 0; x < area.width(); ++x) {
            if (qAlpha(in[x]) == 255)
                out[x] = in[x];
            else if (qAlpha(in[x]))
                sink.blend(out[x], in[x]);
        }
    }
}

// Whole-pixel moves keep the cached glyphs on the pixel grid; any other
// transform draws the outlines as paths.
bool wholePixelTransform(const QPainter &painter)
{
    const QTransform t = painter.combinedTransform();
    return t.type() <= QTransform::TxTranslate && t.dx() == std::floor(t.dx()) && t.dy() == std::floor(t.dy());
}

void paintShadow(QPainter &painter, const SubtitlePaintStep &step, bool cached, ShapeMemo &memo)
{
    if (step.rect.width() <= 0 || step.rect.height() <= 0)
        return;
    if (cached && !step.plainShadow) {
        paintCachedShadow(painter, step, memo);
        return;
    }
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
    painter.drawImage(step.rect.topLeft(), step.blur > 0 ? SubtitleRenderer::blurred(layer, step.blur) : layer);
}

void paintSteps(QPainter &painter, const SubtitleLayout &layout, bool cached, ShapeMemo &memo)
{
    for (const SubtitlePaintStep &step : layout.steps) {
        switch (step.kind) {
        case SubtitlePaintStep::Fill:
            painter.fillRect(step.rect, step.color);
            break;
        case SubtitlePaintStep::Picture: {
            const QImage img = SubtitleRenderer::scaledPicture(step.path, step.rect.size());
            if (!img.isNull())
                painter.drawImage(step.rect.topLeft(), img);
            break;
        }
        case SubtitlePaintStep::Shadow:
            paintShadow(painter, step, cached, memo);
            break;
        case SubtitlePaintStep::OutlinedText: {
            if (cached) {
                for (const SubtitleTextRun &run : step.runs)
                    paintOutlinedRun(painter, step, run, memo);
                break;
            }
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

QRect boundsOf(const SubtitleLayout &layout, ShapeMemo &memo)
{
    const QRect canvas(0, 0, layout.width, layout.height);
    QRect bounds;
    for (const SubtitlePaintStep &step : layout.steps) {
        switch (step.kind) {
        case SubtitlePaintStep::Fill:
        case SubtitlePaintStep::Picture:
            bounds |= step.rect;
            break;
        case SubtitlePaintStep::Shadow: {
            // The layer is clipped to its rectangle; a path shadow reaches
            // only its glyphs' pixels and the blur round them.
            if (step.plainShadow) {
                bounds |= step.rect;
                break;
            }
            QRect glyphs;
            const QRect layer(QPoint(0, 0), step.rect.size());
            for (const SubtitleTextRun &run : step.runs)
                masksOf(placeGlyphs(step.font, run, memo), GlyphCache::AliasedFill, 0, layer, &glyphs);
            if (glyphs.isEmpty())
                break;
            const int margin = 1 + (step.blur > 0 ? SubtitleRenderer::blurKernelSize(step.blur) : 0);
            bounds |= glyphs.adjusted(-margin, -margin, margin, margin).translated(step.rect.topLeft()) & step.rect;
            break;
        }
        case SubtitlePaintStep::OutlinedText: {
            // The cached glyphs' pixels under the pen and the fill, with a
            // pixel more for paths drawn between two sub-pixel steps.
            QRect glyphs;
            for (const SubtitleTextRun &run : step.runs) {
                const QVector<PlacedGlyph> placed = placeGlyphs(step.font, run, memo);
                masksOf(placed, GlyphCache::Stroke, step.outlineWidth, canvas, &glyphs);
                masksOf(placed, GlyphCache::Fill, 0, canvas, &glyphs);
            }
            if (!glyphs.isEmpty())
                bounds |= glyphs.adjusted(-1, -1, 1, 1);
            break;
        }
        case SubtitlePaintStep::PlainText: {
            // Centred text may spill over its rectangle.
            const QFontMetrics metrics(step.font);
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
    return style == o.style && oneLanguage == o.oneLanguage && scale == o.scale
           && referenceWidth == o.referenceWidth && logBorderFlags == o.logBorderFlags;
}

QFont SubtitleRenderer::scaledFont(const QFont &font, float scale)
{
    QFont f(font);
    const int base = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    f.setPixelSize(std::max(1, int(base * scale)));
    return f;
}

int SubtitleRenderer::centreLine(int canvasHeight, float percent)
{
    return canvasHeight - int(canvasHeight * percent) / 100;
}

QPoint SubtitleRenderer::shadowOffset(int distance, int angle)
{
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
    if (st.frameNum != 1 || st.subheight == 0)
        return steps;
    const QSize size = pictureSize(st.backimgfile1);
    if (!size.isValid())
        return steps;
    const int wr = ctx.referenceWidth;
    const int w = size.width();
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
        return int(lines.size()) * m.lineSpacing + 2 * (m.pixelSize / 4);
    }
    int total = 0;
    const int count = std::min(int(lines.size()), 5);
    for (int k = 0; k < count; ++k) {
        const TrackMetrics m = metricsOf(ctx.style.track(k + 1), ctx.scale);
        total += m.height + 2 * m.gap;
    }
    return total;
}

SubtitleLayout SubtitleRenderer::layout(const QString &text, QSize canvas, const SubtitleRenderContext &ctx)
{
    SubtitleLayout out;
    out.width = canvas.width();
    out.height = canvas.height();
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
    ShapeMemo memo;
    paintSteps(painter, layout, road == GlyphRoad::Cached && wholePixelTransform(painter), memo);
}

QRect SubtitleRenderer::renderSubtitleImage(QImage &canvas, const QString &text, const SubtitleRenderContext &ctx)
{
    if (canvas.isNull())
        return QRect();
    if (!ctx.oneLanguage && ctx.style.frameNum > 0 && ctx.logBorderFlags) {
        qDebug().nospace().noquote() << "Global::m_config_StyleParam.m_borderscreenflag="
                                     << ctx.style.track1.m_borderscreenflag;
        qDebug().nospace().noquote() << "Global::m_config_StyleParam.m_bordersubflag="
                                     << ctx.style.track1.m_bordersubflag;
    }
    const SubtitleLayout steps = layout(text, canvas.size(), ctx);
    QPainter painter(&canvas);
    ShapeMemo memo;
    prepare(painter);
    paintSteps(painter, steps, wholePixelTransform(painter), memo);
    return boundsOf(steps, memo);
}

bool SubtitleRenderer::renderSubtitleImage(QImage &canvas, const QString &text, const SubtitleRenderContext &ctx,
                                           const QString &path, bool save, QString *error)
{
    renderSubtitleImage(canvas, text, ctx);
    if (!save)
        return true;
    return saveImageAtomically(canvas, path + QStringLiteral(".png"), "png", error);
}

QRect SubtitleRenderer::paintedBounds(const SubtitleLayout &layout)
{
    ShapeMemo memo;
    return boundsOf(layout, memo);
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
    const QRect band = QRect(0, reach.top(), canvas.width(), reach.height()) & QRect(QPoint(0, 0), canvas);
    if (band.isEmpty())
        return result;
    QImage full(band.size(), QImage::Format_ARGB32_Premultiplied);
    full.fill(Qt::transparent);
    {
        QPainter painter(&full);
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
            if (row[x]) {
                first = x;
                break;
            }
        }
        if (first < 0)
            continue;
        int last = first;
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
    if (top < 0)
        return result;
    result.offset = QPoint(left, top + band.top());
    result.image = full.copy(QRect(QPoint(left, top), QPoint(right, bottom)));
    return result;
}

void SubtitleRenderer::compositeLayer(QImage &frame, const SubtitleLayer &layer)
{
    if (layer.image.isNull() || frame.isNull())
        return;
    QPainter painter(&frame);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(layer.offset, layer.image);
}

qint64 SubtitleRenderer::glyphCacheBytes()
{
    return GlyphCache::shared().bytes();
}
