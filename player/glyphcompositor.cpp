#include "player/glyphcompositor.h"

#include <QGlyphRun>
#include <QPainter>
#include <QStringList>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "player/glyphcache.h"

namespace {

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
QVector<GlyphCache::Mask> masksOf(const QVector<GlyphCompositor::Glyph> &glyphs, GlyphCache::Kind kind,
                                  int penWidth, const QRect &visible, QRect *bounds)
{
    GlyphCache &cache = GlyphCache::shared();
    QVector<GlyphCache::Mask> masks;
    masks.reserve(glyphs.size());
    for (const GlyphCompositor::Glyph &g : glyphs) {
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
    Sink(QPainter &painter, const QRect &area, GlyphCompositor::Sums sums)
        : m_painter(painter)
        , m_area(area)
        , m_keepSums(sums == GlyphCompositor::Sums::Kept)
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
        if (sum.under == d && sum.over == s && m_keepSums) {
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
    bool m_keepSums = true;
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

} // namespace

GlyphCompositor::GlyphCompositor(Sums sums)
    : m_sums(sums)
{
}

QVector<GlyphCompositor::Glyph> GlyphCompositor::shaped(const QFont &font, const QString &text)
{
    for (const Shape &s : qAsConst(m_shapes))
        if (s.text == text && s.font == font)
            return s.glyphs;
    const QString fontKey = font.key();
    QVector<Glyph> out;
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
    m_shapes.append({font, text, out});
    return out;
}

QVector<GlyphCompositor::Glyph> GlyphCompositor::placedGlyphs(const QFont &font, const SubtitleTextRun &run)
{
    QVector<Glyph> glyphs = shaped(font, run.text);
    for (Glyph &g : glyphs)
        g.origin += QPointF(run.x, run.y);
    return glyphs;
}

bool GlyphCompositor::fitsPixelGrid(const QPainter &painter)
{
    const QTransform t = painter.combinedTransform();
    return t.type() <= QTransform::TxTranslate && t.dx() == std::floor(t.dx()) && t.dy() == std::floor(t.dy());
}

void GlyphCompositor::paintOutlined(QPainter &painter, const SubtitlePaintStep &step)
{
    for (const SubtitleTextRun &run : step.runs) {
        if (m_sums == Sums::Kept)
            paintOutlinedRun<true>(painter, step, run);
        else
            paintOutlinedRun<false>(painter, step, run);
    }
}

// One run: the outline pen's coverage, then the text filled twice over it,
// composited onto the canvas pixel by pixel. Built apart with and without
// kept sums, so the choice costs the pixel loop nothing.
template <bool keepSums>
void GlyphCompositor::paintOutlinedRun(QPainter &painter, const SubtitlePaintStep &step, const SubtitleTextRun &run)
{
    const QVector<Glyph> glyphs = placedGlyphs(step.font, run);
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
    Sink sink(painter, bounds, m_sums);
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
                kept = keepSums ? ringOver + p[x] : nullptr;
            } else if (p[x] == 255) {
                pixel = edge[f[x]];
                kept = keepSums ? edgeOver + f[x] : nullptr;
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

// Only the part of the layer the glyphs (and the blur) reach is made; an
// unblurred shadow goes straight onto the canvas, run after run, which is
// the layer drawn once.
void GlyphCompositor::paintShadow(QPainter &painter, const SubtitlePaintStep &step)
{
    const QRect layer(QPoint(0, 0), step.rect.size());
    QVector<QVector<GlyphCache::Mask>> runs;
    QRect bounds;
    for (const SubtitleTextRun &run : step.runs)
        runs.append(masksOf(placedGlyphs(step.font, run), GlyphCache::AliasedFill, 0, layer, &bounds));
    bounds &= layer;
    if (bounds.isEmpty())
        return;
    const QRgb colour = step.color.rgba();
    const uint filled = twice(uint(qAlpha(colour)));
    if (step.blur <= 0) {
        const QRgb pixel = qPremultiply((colour & RGB_MASK) | (filled << 24));
        if (!qAlpha(pixel))
            return;
        Sink sink(painter, bounds.translated(step.rect.topLeft()), m_sums);
        OverBase over(sink);
        QRgb kept = 0;
        QRgb *const keptSum = m_sums == Sums::Kept ? &kept : nullptr;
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
                        over.blend(out[x], pixel, keptSum);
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
    Sink sink(painter, placed, m_sums);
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

QRect GlyphCompositor::reach(const SubtitlePaintStep &step, const QRect &canvas)
{
    QRect glyphs;
    switch (step.kind) {
    case SubtitlePaintStep::Shadow: {
        // The layer is clipped to its rectangle; the shadow reaches only its
        // glyphs' pixels and the blur round them.
        const QRect layer(QPoint(0, 0), step.rect.size());
        for (const SubtitleTextRun &run : step.runs)
            masksOf(placedGlyphs(step.font, run), GlyphCache::AliasedFill, 0, layer, &glyphs);
        if (glyphs.isEmpty())
            return QRect();
        const int margin = 1 + (step.blur > 0 ? SubtitleRenderer::blurKernelSize(step.blur) : 0);
        return glyphs.adjusted(-margin, -margin, margin, margin).translated(step.rect.topLeft()) & step.rect;
    }
    case SubtitlePaintStep::OutlinedText:
        // The cached glyphs' pixels under the pen and the fill, with a pixel
        // more for paths drawn between two sub-pixel steps.
        for (const SubtitleTextRun &run : step.runs) {
            const QVector<Glyph> placed = placedGlyphs(step.font, run);
            masksOf(placed, GlyphCache::Stroke, step.outlineWidth, canvas, &glyphs);
            masksOf(placed, GlyphCache::Fill, 0, canvas, &glyphs);
        }
        return glyphs.isEmpty() ? QRect() : glyphs.adjusted(-1, -1, 1, 1);
    default:
        return QRect();
    }
}
