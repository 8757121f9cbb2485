#ifndef GLYPHCOMPOSITOR_H
#define GLYPHCOMPOSITOR_H

#include <QFont>
#include <QPointF>
#include <QRawFont>
#include <QRect>
#include <QString>
#include <QVector>

#include "player/subtitlerenderer.h"

class QPainter;

// Outlined text and its shadow drawn from the shared glyph cache: each
// run's glyph masks are joined into coverage planes and composited onto the
// canvas pixel by pixel, the look of QPainter stroking and filling the whole
// text paths. One compositor serves one render on one thread: it keeps the
// lines it has shaped, since a cue's shadow, outline and bounds shape the
// same lines; the glyph cache behind it is shared by every thread.
class GlyphCompositor
{
public:
    // Blends already made are kept and looked up again (the edges of the
    // text meet few colours, over a blank that is mostly one pixel value);
    // Fresh works every blend out anew, for checking that they agree.
    enum class Sums { Kept, Fresh };

    explicit GlyphCompositor(Sums sums = Sums::Kept);

    // One glyph of a line with its baseline point.
    struct Glyph {
        QRawFont face;
        quint32 faceId = 0;
        quint32 index = 0;
        QPointF origin;
    };

    // The glyphs QPainterPath::addText would outline for a text, shaped the
    // same way, placed from the baseline's start. A line is shaped once per
    // font and text; later calls are served from what was kept.
    QVector<Glyph> shaped(const QFont &font, const QString &text);
    // Lines shaped so far, not counting those served again.
    int shapedLines() const { return m_shapes.size(); }

    // Whether the painter moves by whole pixels only, so cached glyphs stay
    // on the pixel grid; any other transform needs the paths.
    static bool fitsPixelGrid(const QPainter &painter);

    // An OutlinedText step: the outline pen's coverage, then the text
    // filled twice over it.
    void paintOutlined(QPainter &painter, const SubtitlePaintStep &step);
    // A Shadow step in its path form: the runs filled twice without
    // antialiasing on a transparent layer of the step's size, blurred when
    // asked, drawn at the step's place.
    void paintShadow(QPainter &painter, const SubtitlePaintStep &step);
    // The pixels either of those steps can reach on the given canvas;
    // empty when it paints nothing.
    QRect reach(const SubtitlePaintStep &step, const QRect &canvas);

private:
    struct Shape {
        QFont font;
        QString text;
        QVector<Glyph> glyphs;
    };

    QVector<Glyph> placedGlyphs(const QFont &font, const SubtitleTextRun &run);
    template <bool keepSums>
    void paintOutlinedRun(QPainter &painter, const SubtitlePaintStep &step, const SubtitleTextRun &run);

    Sums m_sums;
    QVector<Shape> m_shapes;
};

#endif // GLYPHCOMPOSITOR_H
