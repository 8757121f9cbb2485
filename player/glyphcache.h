#ifndef GLYPHCACHE_H
#define GLYPHCACHE_H

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QPainterPath>
#include <QPoint>
#include <QPointF>
#include <QRawFont>
#include <QRectF>
#include <QString>

// Coverage of single glyphs, rasterised once and kept per face, size,
// weight, slant, pen width, antialiasing and sub-pixel position (their
// outlines too, read once for every position and pen), so a new cue pays
// only for the glyphs it has not shown before. Shared by every
// thread that paints subtitles; the bytes it holds stay under a limit, the
// least recently used glyphs going first.
class GlyphCache
{
public:
    // How a glyph is drawn: its outline filled (antialiased, or without
    // antialiasing: the pixels it covers at least half), or stroked with an
    // antialiased pen of the given width.
    enum Kind { Fill, AliasedFill, Stroke };

    struct Mask {
        QImage coverage; // Format_Alpha8; null when the glyph paints nothing
        QPoint offset;   // top-left of coverage from the glyph's whole-pixel origin
    };

    static constexpr qint64 kDefaultLimit = 48 * 1024 * 1024;

    static GlyphCache &shared();

    // Names a face as the cache keys it: the font the caller asked for (so
    // faces picked for missing characters stay apart per request) and the
    // face drawn, with its size, weight and slant. Names are never reused.
    quint32 faceId(const QString &requested, const QRawFont &face);

    // The glyph `index` of `face` (named by faceId) placed at `origin`, its
    // baseline point; the mask is drawn at floor(origin) + offset.
    Mask glyph(quint32 faceId, const QRawFont &face, quint32 index, QPointF origin, Kind kind, int penWidth = 0);

    qint64 bytes() const;
    qint64 limit() const;
    int count() const;
    void setLimit(qint64 bytes);
    void clear();

private:
    struct Key {
        quint32 face = 0;
        quint32 index = 0;
        int phaseX = 0;
        int phaseY = 0;
        int kind = 0;
        int penWidth = 0;
        bool operator==(const Key &o) const
        {
            return index == o.index && phaseX == o.phaseX && phaseY == o.phaseY && kind == o.kind
                   && penWidth == o.penWidth && face == o.face;
        }
    };
    friend uint qHash(const Key &key, uint seed);

    // A glyph's outline at the origin with its control points' bounds.
    struct Outline {
        QPainterPath path;
        QRectF bounds;
    };

    struct Entry {
        Mask mask;
        Outline outline;
        qint64 bytes = 0;
        quint64 used = 0;
    };

    // The glyph's outline at the origin, read from the face once.
    Outline outline(quint32 faceId, const QRawFont &face, quint32 index);
    static Mask rasterise(const Outline &outline, QPointF phase, Kind kind, int penWidth);
    static Mask aliased(const Mask &fill);
    void shrinkLocked(qint64 target);

    mutable QMutex m_mutex;
    QHash<Key, Entry> m_entries;
    QHash<QString, quint32> m_faces;
    quint32 m_lastFace = 0;
    qint64 m_bytes = 0;
    qint64 m_limit = kDefaultLimit;
    quint64 m_tick = 0;
};

#endif // GLYPHCACHE_H
