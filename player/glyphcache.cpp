#include "player/glyphcache.h"

#include <QMutexLocker>
#include <QSet>
#include <QPainterPath>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

namespace {

// Sub-pixel positions are kept in 1/8 px, as libass keeps them: a glyph
// lands within 1/16 px of its outline's place, at eight shapes per glyph.
constexpr int kPhaseSteps = 8;

// What one entry costs besides its pixels.
constexpr qint64 kEntryOverhead = 160;

// The key kind of a glyph's outline, kept for all its positions and pens.
constexpr int kOutline = 3;

// Face names kept before unused ones are dropped.
constexpr int kMaxFaces = 256;

int phaseOf(double v)
{
    return int(std::lround((v - std::floor(v)) * kPhaseSteps)) % kPhaseSteps;
}

int wholeOf(double v)
{
    // A position that rounds up to the next pixel starts there with phase 0.
    return int(std::floor(v)) + (int(std::lround((v - std::floor(v)) * kPhaseSteps)) == kPhaseSteps ? 1 : 0);
}

// Glyph outlines rasterised by FreeType, which draws a cold glyph many
// times faster than a QPainter fill and stroke, with the same coverage
// rules (non-zero winding, exact area coverage). FreeType's objects are not
// shared between threads: each thread has its own.
class Rasteriser
{
public:
    static Rasteriser &forThisThread()
    {
        static thread_local Rasteriser raster;
        return raster;
    }

    Rasteriser(const Rasteriser &) = delete;
    Rasteriser &operator=(const Rasteriser &) = delete;

    ~Rasteriser()
    {
        if (m_library)
            FT_Done_FreeType(m_library);
    }

    // Antialiased coverage of the outline moved by phase, on area: rows of
    // area.width() bytes, valid until the next call on this thread; null
    // when nothing could be drawn.
    const uchar *fill(const QPainterPath &path, QPointF phase, const QRect &area)
    {
        start(phase, area);
        addPath(path);
        return render(area);
    }

    // Antialiased coverage of a pen of the given width (a cosmetic pixel
    // when 0) with bevel joints along the outline, as fill() gives it.
    const uchar *stroke(const QPainterPath &path, QPointF phase, const QRect &area, int penWidth)
    {
        const double half = std::max(penWidth, 1) / 2.0;
        // Flatter curves when the bands would not fit one outline.
        for (double tolerance = 0.05; tolerance < 64; tolerance *= 4) {
            start(phase, area);
            flatten(path, tolerance);
            if (addStroke(half))
                return render(area);
        }
        return nullptr;
    }

private:
    Rasteriser()
    {
        if (FT_Init_FreeType(&m_library) != 0)
            m_library = nullptr;
    }

    // FreeType's outline holds at most this many points.
    static constexpr size_t kMaxPoints = 32767;

    void start(QPointF phase, const QRect &area)
    {
        m_points.clear();
        m_tags.clear();
        m_contours.clear();
        m_dx = phase.x() - area.left();
        m_dy = area.top() + area.height() - phase.y();
    }

    // In FreeType's 26.6 units with the y axis turned up, area's top-left
    // at the bitmap's top-left.
    FT_Vector point(const QPointF &p) const
    {
        return FT_Vector{FT_Pos(std::lround((p.x() + m_dx) * 64)), FT_Pos(std::lround((m_dy - p.y()) * 64))};
    }

    void closeContour(size_t first)
    {
        // The closing line back to the start is implicit.
        if (m_points.size() > first + 1 && m_tags.back() == FT_CURVE_TAG_ON
            && m_points.back().x == m_points[first].x && m_points.back().y == m_points[first].y) {
            m_points.pop_back();
            m_tags.pop_back();
        }
        if (m_points.size() > first)
            m_contours.push_back(short(m_points.size() - 1));
    }

    void addPath(const QPainterPath &path)
    {
        size_t first = 0;
        for (int i = 0; i < path.elementCount(); ++i) {
            const QPainterPath::Element e = path.elementAt(i);
            char tag = FT_CURVE_TAG_ON;
            if (e.type == QPainterPath::MoveToElement) {
                closeContour(first);
                first = m_points.size();
            } else if (e.type == QPainterPath::CurveToElement
                       || (e.type == QPainterPath::CurveToDataElement
                           && path.elementAt(i - 1).type == QPainterPath::CurveToElement)) {
                tag = FT_CURVE_TAG_CUBIC;
            }
            m_points.push_back(point(e));
            m_tags.push_back(tag);
        }
        closeContour(first);
    }

    // The outline as closed polygons whose points stray at most about
    // tolerance pixels from the curves.
    void flatten(const QPainterPath &path, double tolerance)
    {
        m_polygons.clear();
        m_ends.clear();
        auto close = [&] {
            if (!m_polygons.empty() && (m_ends.empty() || m_ends.back() < m_polygons.size()))
                m_ends.push_back(m_polygons.size());
        };
        for (int i = 0; i < path.elementCount(); ++i) {
            const QPainterPath::Element e = path.elementAt(i);
            if (e.type == QPainterPath::MoveToElement) {
                close();
                m_polygons.push_back(e);
            } else if (e.type == QPainterPath::LineToElement) {
                m_polygons.push_back(e);
            } else if (e.type == QPainterPath::CurveToElement && i + 2 < path.elementCount()) {
                const QPointF p0 = m_polygons.empty() ? QPointF(e) : m_polygons.back();
                const QPointF c1 = e;
                const QPointF c2 = path.elementAt(i + 1);
                const QPointF p3 = path.elementAt(i + 2);
                i += 2;
                // A cubic cut into n pieces strays by at most 3/4 of its
                // largest second difference over n squared.
                const QPointF d1 = p0 - 2 * c1 + c2;
                const QPointF d2 = c1 - 2 * c2 + p3;
                const double bend = std::sqrt(std::max(QPointF::dotProduct(d1, d1), QPointF::dotProduct(d2, d2)));
                const int n = std::clamp(int(std::ceil(std::sqrt(0.75 * bend / tolerance))), 1, 64);
                for (int k = 1; k <= n; ++k) {
                    const double t = double(k) / n;
                    const double u = 1 - t;
                    m_polygons.push_back(u * u * u * p0 + 3 * u * u * t * c1 + 3 * u * t * t * c2 + t * t * t * p3);
                }
            }
        }
        close();
    }

    // Both borders of the pen along every polygon: each edge moved by half
    // the pen to one side, its ends joined straight (a bevel where the
    // outline turns away from that side). The second border runs backwards,
    // so the band between them, and every loop where a border crosses
    // itself inside the pen's reach, has a winding number other than zero.
    bool addStroke(double half)
    {
        size_t begin = 0;
        for (const size_t end : m_ends) {
            // Points equal to the one before add nothing; the last may
            // repeat the first.
            m_corners.clear();
            for (size_t k = begin; k < end; ++k)
                if (m_corners.empty() || m_polygons[k] != m_corners.back())
                    m_corners.push_back(m_polygons[k]);
            while (m_corners.size() > 1 && m_corners.back() == m_corners.front())
                m_corners.pop_back();
            begin = end;
            const size_t n = m_corners.size();
            if (n < 2)
                continue;
            if (m_points.size() + n * 4 > kMaxPoints)
                return false;
            m_normals.resize(n);
            for (size_t k = 0; k < n; ++k) {
                const QPointF d = m_corners[(k + 1) % n] - m_corners[k];
                const double length = std::sqrt(QPointF::dotProduct(d, d));
                m_normals[k] = QPointF(-d.y(), d.x()) * (half / length);
            }
            for (const int side : {1, -1}) {
                for (size_t i = 0; i < n; ++i) {
                    const size_t k = side > 0 ? i : n - 1 - i;
                    const QPointF &a = m_corners[k];
                    const QPointF &b = m_corners[(k + 1) % n];
                    const QPointF offset = m_normals[k] * side;
                    m_points.push_back(point((side > 0 ? a : b) + offset));
                    m_points.push_back(point((side > 0 ? b : a) + offset));
                    m_tags.push_back(FT_CURVE_TAG_ON);
                    m_tags.push_back(FT_CURVE_TAG_ON);
                }
                m_contours.push_back(short(m_points.size() - 1));
            }
        }
        return !m_contours.empty() && m_contours.size() < kMaxPoints;
    }

    // Into a buffer kept for the thread, so a cold glyph costs no
    // allocation of its own for the whole area.
    const uchar *render(const QRect &area)
    {
        if (!m_library || m_contours.empty() || m_points.size() > kMaxPoints || m_contours.size() > kMaxPoints
            || area.isEmpty())
            return nullptr;
        m_bitmap.assign(size_t(area.width()) * size_t(area.height()), 0);
        FT_Outline outline{};
        outline.n_points = short(m_points.size());
        outline.n_contours = short(m_contours.size());
        outline.points = m_points.data();
        outline.tags = m_tags.data();
        outline.contours = m_contours.data();
        FT_Bitmap target{};
        target.rows = uint(area.height());
        target.width = uint(area.width());
        FT_Raster_Params params{};
        params.target = &target;
        target.pitch = area.width();
        target.buffer = m_bitmap.data();
        target.pixel_mode = FT_PIXEL_MODE_GRAY;
        target.num_grays = 256;
        params.flags = FT_RASTER_FLAG_AA;
        if (FT_Outline_Render(m_library, &outline, &params) != 0)
            return nullptr;
        return m_bitmap.data();
    }

    FT_Library m_library = nullptr;
    double m_dx = 0;
    double m_dy = 0;
    std::vector<FT_Vector> m_points;
    std::vector<char> m_tags;
    std::vector<short> m_contours;
    std::vector<QPointF> m_polygons;
    std::vector<size_t> m_ends;
    std::vector<QPointF> m_corners;
    std::vector<QPointF> m_normals;
    std::vector<uchar> m_bitmap;
};

} // namespace

uint qHash(const GlyphCache::Key &key, uint seed)
{
    // Every field mixed in turn: the glyphs of one face differ in index,
    // position and kind only, and those must not land in the same buckets.
    quint64 h = (quint64(key.face) << 32 | key.index) * 0x9e3779b97f4a7c15ull;
    h ^= quint64(uint(key.phaseX) | uint(key.phaseY) << 4 | uint(key.kind) << 8 | uint(key.penWidth) << 12) + seed;
    h *= 0xff51afd7ed558ccdull;
    return uint(h ^ (h >> 32));
}

GlyphCache &GlyphCache::shared()
{
    static GlyphCache cache;
    return cache;
}

GlyphCache::Mask GlyphCache::rasterise(const Outline &outline, QPointF phase, Kind kind, int penWidth)
{
    Mask mask;
    if (outline.path.isEmpty())
        return mask;
    // A bevel joint reaches at most half the pen's diagonal.
    const int pad = kind == Stroke ? int(std::ceil(std::max(penWidth, 1) * 0.75)) + 2 : 2;
    const QRect area = outline.bounds.translated(phase).toAlignedRect().adjusted(-pad, -pad, pad, pad);
    Rasteriser &raster = Rasteriser::forThisThread();
    const uchar *image = kind == Stroke ? raster.stroke(outline.path, phase, area, penWidth)
                                        : raster.fill(outline.path, phase, area);
    if (!image)
        return mask;
    // Trimmed to the rows and columns that have any coverage.
    const int width = area.width();
    int top = area.height();
    int bottom = -1;
    int left = width;
    int right = -1;
    for (int y = 0; y < area.height(); ++y) {
        const uchar *row = image + y * width;
        int x = 0;
        while (x < width && !row[x])
            ++x;
        if (x == width)
            continue;
        int last = width - 1;
        while (!row[last])
            --last;
        top = std::min(top, y);
        bottom = y;
        left = std::min(left, x);
        right = std::max(right, last);
    }
    if (bottom < 0)
        return mask;
    mask.coverage = QImage(right - left + 1, bottom - top + 1, QImage::Format_Alpha8);
    if (mask.coverage.isNull())
        return Mask();
    for (int y = top; y <= bottom; ++y)
        std::memcpy(mask.coverage.scanLine(y - top), image + y * width + left, size_t(right - left + 1));
    mask.offset = area.topLeft() + QPoint(left, top);
    return mask;
}

GlyphCache::Mask GlyphCache::aliased(const Mask &fill)
{
    // The pixels the antialiased fill covers at least half, which are
    // those whose centre the outline covers but along the finest features:
    // the text's own rasterisation serves its shadow.
    Mask mask = fill;
    if (fill.coverage.isNull())
        return mask;
    mask.coverage = QImage(fill.coverage.size(), QImage::Format_Alpha8);
    for (int y = 0; y < fill.coverage.height(); ++y) {
        const uchar *in = fill.coverage.constScanLine(y);
        uchar *out = mask.coverage.scanLine(y);
        for (int x = 0; x < fill.coverage.width(); ++x)
            out[x] = in[x] >= 128 ? 255 : 0;
    }
    return mask;
}

quint32 GlyphCache::faceId(const QString &requested, const QRawFont &face)
{
    const QString name = requested + QLatin1Char('|') + face.familyName() + QLatin1Char('|') + face.styleName()
                         + QLatin1Char('|') + QString::number(face.pixelSize(), 'g', 10) + QLatin1Char('|')
                         + QString::number(face.weight()) + QLatin1Char('|') + QString::number(int(face.style()));
    QMutexLocker lock(&m_mutex);
    auto it = m_faces.constFind(name);
    if (it != m_faces.constEnd())
        return it.value();
    // Names of faces whose glyphs are all gone are forgotten now and then,
    // so many fonts and sizes do not grow the table without end.
    if (m_faces.size() >= kMaxFaces) {
        QSet<quint32> used;
        for (auto e = m_entries.cbegin(); e != m_entries.cend(); ++e)
            used.insert(e.key().face);
        for (auto f = m_faces.begin(); f != m_faces.end();)
            f = used.contains(f.value()) ? std::next(f) : m_faces.erase(f);
    }
    m_faces.insert(name, ++m_lastFace);
    return m_lastFace;
}

GlyphCache::Mask GlyphCache::glyph(quint32 faceId, const QRawFont &face, quint32 index, QPointF origin,
                                   Kind kind, int penWidth)
{
    Key key;
    key.face = faceId;
    key.index = index;
    key.phaseX = phaseOf(origin.x());
    key.phaseY = phaseOf(origin.y());
    key.kind = kind;
    key.penWidth = kind == Stroke ? penWidth : 0;
    const QPoint whole(wholeOf(origin.x()), wholeOf(origin.y()));
    {
        QMutexLocker lock(&m_mutex);
        auto it = m_entries.find(key);
        if (it != m_entries.end()) {
            it->used = ++m_tick;
            Mask mask = it->mask;
            mask.offset += whole;
            return mask;
        }
    }
    // Rasterised outside the lock: other threads keep drawing meanwhile.
    const QPointF phase(double(key.phaseX) / kPhaseSteps, double(key.phaseY) / kPhaseSteps);
    const Mask made = kind == AliasedFill ? aliased(glyph(faceId, face, index, phase, Fill))
                                          : rasterise(outline(faceId, face, index), phase, kind, penWidth);
    {
        QMutexLocker lock(&m_mutex);
        if (!m_entries.contains(key)) {
            Entry entry;
            entry.mask = made;
            entry.bytes = kEntryOverhead + (made.coverage.isNull() ? 0 : made.coverage.sizeInBytes());
            entry.used = ++m_tick;
            m_bytes += entry.bytes;
            m_entries.insert(key, entry);
            if (m_bytes > m_limit)
                shrinkLocked(m_limit * 3 / 4);
        }
    }
    Mask mask = made;
    mask.offset += whole;
    return mask;
}

GlyphCache::Outline GlyphCache::outline(quint32 faceId, const QRawFont &face, quint32 index)
{
    Key key;
    key.face = faceId;
    key.index = index;
    key.kind = kOutline;
    {
        QMutexLocker lock(&m_mutex);
        auto it = m_entries.find(key);
        if (it != m_entries.end()) {
            it->used = ++m_tick;
            return it->outline;
        }
    }
    // The bounds are taken before the path is shared: QPainterPath works
    // them out on first use, unguarded, and a thread asking while another
    // works them out reads an empty rectangle.
    Outline made;
    made.path = face.pathForGlyph(index);
    made.bounds = made.path.controlPointRect();
    QMutexLocker lock(&m_mutex);
    if (!m_entries.contains(key)) {
        Entry entry;
        entry.outline = made;
        entry.bytes = kEntryOverhead + qint64(made.path.elementCount()) * qint64(sizeof(QPainterPath::Element));
        entry.used = ++m_tick;
        m_bytes += entry.bytes;
        m_entries.insert(key, entry);
        if (m_bytes > m_limit)
            shrinkLocked(m_limit * 3 / 4);
    }
    return made;
}

void GlyphCache::shrinkLocked(qint64 target)
{
    std::vector<std::pair<quint64, qint64>> ages;
    ages.reserve(size_t(m_entries.size()));
    for (const Entry &e : qAsConst(m_entries))
        ages.emplace_back(e.used, e.bytes);
    std::sort(ages.begin(), ages.end());
    // The oldest entries go until the rest fit under the target.
    qint64 left = m_bytes;
    quint64 oldest = 0;
    bool any = false;
    for (const auto &age : ages) {
        if (left <= target)
            break;
        left -= age.second;
        oldest = age.first;
        any = true;
    }
    if (!any)
        return;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->used <= oldest) {
            m_bytes -= it->bytes;
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
}

qint64 GlyphCache::bytes() const
{
    QMutexLocker lock(&m_mutex);
    return m_bytes;
}

qint64 GlyphCache::limit() const
{
    QMutexLocker lock(&m_mutex);
    return m_limit;
}

int GlyphCache::count() const
{
    QMutexLocker lock(&m_mutex);
    return m_entries.size();
}

void GlyphCache::setLimit(qint64 bytes)
{
    QMutexLocker lock(&m_mutex);
    m_limit = std::max<qint64>(bytes, 0);
    if (m_bytes > m_limit)
        shrinkLocked(m_limit * 3 / 4);
}

void GlyphCache::clear()
{
    QMutexLocker lock(&m_mutex);
    m_entries.clear();
    m_faces.clear();
    m_bytes = 0;
}
