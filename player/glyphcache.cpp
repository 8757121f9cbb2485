#include "player/glyphcache.h"

#include <QMutexLocker>
#include <QSet>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>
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

} // namespace

uint qHash(const GlyphCache::Key &key, uint seed)
{
    return ::qHash(key.face, seed) ^ ::qHash(key.index * 8u + uint(key.phaseX), seed)
           ^ ::qHash((key.phaseX << 16) ^ (key.phaseY << 8) ^ key.kind, seed) ^ ::qHash(key.penWidth, seed);
}

GlyphCache &GlyphCache::shared()
{
    static GlyphCache cache;
    return cache;
}

GlyphCache::Mask GlyphCache::rasterise(const QPainterPath &outline, QPointF phase, Kind kind, int penWidth)
{
    Mask mask;
    QPainterPath path = outline;
    if (path.isEmpty())
        return mask;
    path.setFillRule(Qt::WindingFill);
    path.translate(phase);
    // A square cap or bevel joint reaches at most half the pen's diagonal.
    const int pad = kind == Stroke ? int(std::ceil(std::max(penWidth, 1) * 0.75)) + 2 : 2;
    const QRect area = path.controlPointRect().toAlignedRect().adjusted(-pad, -pad, pad, pad);
    QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.translate(-area.topLeft());
        painter.setRenderHint(QPainter::Antialiasing, kind != AliasedFill);
        if (kind == Stroke) {
            QPen pen(Qt::white);
            pen.setStyle(Qt::SolidLine);
            pen.setWidth(penWidth);
            painter.strokePath(path, pen);
        } else {
            painter.fillPath(path, Qt::white);
        }
    }
    // Only the alpha is kept, trimmed to the rows and columns that have any.
    int top = area.height();
    int bottom = -1;
    int left = area.width();
    int right = -1;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(row[x])) {
                top = std::min(top, y);
                bottom = y;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    if (bottom < 0)
        return mask;
    mask.coverage = QImage(right - left + 1, bottom - top + 1, QImage::Format_Alpha8);
    for (int y = top; y <= bottom; ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        uchar *out = mask.coverage.scanLine(y - top);
        for (int x = left; x <= right; ++x)
            out[x - left] = uchar(qAlpha(row[x]));
    }
    mask.offset = area.topLeft() + QPoint(left, top);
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
    const Mask made = rasterise(outline(faceId, face, index),
                                QPointF(double(key.phaseX) / kPhaseSteps, double(key.phaseY) / kPhaseSteps), kind,
                                penWidth);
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

QPainterPath GlyphCache::outline(quint32 faceId, const QRawFont &face, quint32 index)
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
    const QPainterPath path = face.pathForGlyph(index);
    QMutexLocker lock(&m_mutex);
    if (!m_entries.contains(key)) {
        Entry entry;
        entry.outline = path;
        entry.bytes = kEntryOverhead + qint64(path.elementCount()) * qint64(sizeof(QPainterPath::Element));
        entry.used = ++m_tick;
        m_bytes += entry.bytes;
        m_entries.insert(key, entry);
        if (m_bytes > m_limit)
            shrinkLocked(m_limit * 3 / 4);
    }
    return path;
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
