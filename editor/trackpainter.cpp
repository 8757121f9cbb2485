/*
 * Paints the timeline from a TrackPaintState: the background and ruler, the row backgrounds in
 * two-language mode, each row's cue blocks through CueLayer, the media picture strips, the row
 * dividers and last the play cursor, so later layers lie over earlier ones. All drawing is clipped
 * to the exposed rectangle, and CueLayer visits only cues whose times reach into both the exposed
 * area and the viewport, found by a binary search over cue ends. Blocks one pixel wide or less are
 * gathered into filled spans. BorderFitCache keeps the answer to whether a text exceeds the border
 * until the style, file, width or scale changes.
 */
#include "editor/trackpainter.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "core/displaytext.h"
#include "core/global.h"
#include "core/subtitleentry.h"
#include "editor/timelinegeometry.h"

using TimelineGeometry::timeAt;
using TimelineGeometry::xOf;

namespace {

// Used for the ruler labels, the cue text and the empty-list prompt.
const QColor TextColor(178, 178, 178);
const QColor OutlineColor(38, 38, 41);

struct BlockColors
{
    QColor fill;
    QColor outline;
};

// Fill and outline for each row; RedColors is used instead whenever isRed flags a cue.
const BlockColors Row1Colors{QColor("#253f4c"), QColor("#26556a")};
const BlockColors Row2Colors{QColor("#2F544F"), QColor("#2E6C61")};
const BlockColors RedColors{QColor("#66191b"), QColor("#920f10")};

QPen outlinePen(const QColor &color)
{
    // The width scales with the display, unlike textPen's fixed 1.0.
    return QPen(QBrush(color), scaled(1), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

QPen textPen()
{
    return QPen(QBrush(TextColor), 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void drawBlock(QPainter &p, const QRect &r, const QColor &fill, const QColor &outline)
{
    QPainterPath path;
    // The corner radius is in absolute pixels, scaled like the rest of the geometry.
    path.addRoundedRect(r, scaled(3), scaled(3), Qt::AbsoluteSize);
    p.setPen(outlinePen(outline));
    p.setBrush(fill);
    p.drawPath(path);
}

void drawCueText(QPainter &p, const QRect &r, const QString &text)
{
    // A block with no width or no text gets no text.
    if (r.width() <= 0 || text.isEmpty())
        return;
    p.setPen(textPen());
    p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, text);
}

// Where and how one cue of one row is drawn.
class CueLayer
{
public:
    CueLayer(QPainter &p, const TrackPaintState &s) : m_p(p), m_s(s) {}

    void draw(int row, const QRect &exposed)
    {
        // The search and the cut-off at t1 assume cues sorted by start with ends that never fall,
        // as tidyLoadedCues leaves them.
        const QList<SubtitleEntry *> &cues = *m_s.cues;
        // Cues in view: the part of the track the viewport shows, within
        // what has to be repainted.
        bool selectedDrawn = false;
        const int left = qMax(exposed.left(), m_s.scrollPos);
        const int right = qMin(exposed.right(), m_s.scrollPos + m_s.viewWidth);
        if (left <= right) {
            // timeShift is subtracted so the search runs in the cues' own times while they are
            // drawn shifted; right + 1 reaches the end of the last pixel column.
            const int t0 = timeAt(left, m_s.width, m_s.duration) - m_s.timeShift;
            const int t1 = timeAt(qint64(right) + 1, m_s.width, m_s.duration) - m_s.timeShift;
            const int first = TrackPainter::firstCueEndingFrom(cues, t0);
            int last = first;
            while (last < cues.size() && cues.at(last)->start <= t1)
                ++last;
            for (int i = first; i < last; ++i) {
                // In move-all mode every cue in view is drawn as selected.
                if (m_s.allMoveMode) {
                    drawSelected(row, i);
                    continue;
                }
                const QRect r = blockRect(row, i);
                if (m_s.mergeNarrow && isNarrow(r) && i != m_s.selIndex) {
                    // The next narrow block on this column covers it all.
                    if (i + 1 < last && i + 1 != m_s.selIndex) {
                        const QRect next = blockRect(row, i + 1);
                        if (isNarrow(next) && next.x() == r.x())
                            continue;
                    }
                    // Joined with neighbouring narrow columns of the same colour into one filled
                    // span.
                    addToSpan(r, colorsOf(row, i).outline);
                    continue;
                }
                // A wide block first closes any open span, so spans keep their place in the
                // left-to-right drawing order.
                flushSpan();
                drawNormal(row, i, r);
                if (i == m_s.selIndex) {
                    drawSelected(row, i);
                    selectedDrawn = true;
                }
            }
            flushSpan();
        }
        // The selected cue shows even when it lies outside the view.
        if (!m_s.allMoveMode && !selectedDrawn && m_s.selIndex >= 0 && m_s.selIndex < cues.size())
            drawSelected(row, m_s.selIndex);
    }

private:
    struct Span
    {
        QRect rect;
        QColor color;
    };

    // The shift is added in 64 bits before the time is mapped to pixels.
    int x(int ms) const { return xOf(qint64(ms) + m_s.timeShift, m_s.width, m_s.duration); }
    // The row tops sit just inside the row backgrounds that start at 24 and 65 (scaled).
    int rowTop(int row) const { return row == 2 ? scaled(67) : scaled(26); }

    // A block of at most one pixel has no room for its corners or text:
    // it is one opaque column in its outline colour.
    static bool isNarrow(const QRect &r) { return r.width() <= 1; }
    static QRect narrowColumn(const QRect &r) { return QRect(r.x(), r.y(), 1, r.height()); }

    // Narrow blocks of one colour on neighbouring columns fill as one
    // rectangle: opaque columns give the same picture however grouped.
    void addToSpan(const QRect &r, const QColor &color)
    {
        const QRect column = narrowColumn(r);
        // Joins when the column lies inside the span or right next to it: a span covering x 10..12
        // takes a column at 13 but not one at 14.
        if (m_span.rect.isValid() && m_span.color == color && column.left() >= m_span.rect.left()
            && column.left() <= m_span.rect.right() + 1) {
            m_span.rect |= column;
            return;
        }
        flushSpan();
        m_span = {column, color};
    }

    void flushSpan()
    {
        // A default Span has an invalid rect, so this returns when no span is open.
        if (!m_span.rect.isValid())
            return;
        m_p.fillRect(m_span.rect, m_span.color);
        m_span = Span();
    }

    QRect blockRect(int row, int i) const
    {
        const SubtitleEntry *c = m_s.cues->at(i);
        int bx = x(c->start);
        int bw = x(c->end) - bx;
        // Touching blocks keep a one-pixel seam.
        if (i > 0 && c->start - m_s.cues->at(i - 1)->end < 20) {
            bx += scaled(1);
            bw -= scaled(1);
        }
        return QRect(bx, rowTop(row), bw, scaled(36));
    }

    QString rowText(int row, const SubtitleEntry *c) const
    {
        // In two-language mode row 1 shows the first line and row 2 the second; a missing line
        // gives an empty text.
        if (!m_s.twoLanguage)
            return displayText(c->text);
        const QStringList parts = displayText(c->text).split(QLatin1Char('\n'));
        return row == 2 ? parts.value(1) : parts.value(0);
    }

    bool isRed(int row, const SubtitleEntry *c) const
    {
        // With no exceeds callback nothing is red. In two-language mode a text of three or more
        // lines is red without asking.
        if (!m_s.exceeds)
            return false;
        if (m_s.twoLanguage && c->text.count(QLatin1Char('\n')) >= 2)
            return true;
        return m_s.exceeds(rowText(row, c));
    }

    const BlockColors &colorsOf(int row, int i) const
    {
        return isRed(row, m_s.cues->at(i)) ? RedColors : (row == 2 ? Row2Colors : Row1Colors);
    }

    void drawNormal(int row, int i, const QRect &r)
    {
        const BlockColors &colors = colorsOf(row, i);
        if (isNarrow(r)) {
            m_p.fillRect(narrowColumn(r), colors.outline);
            return;
        }
        drawBlock(m_p, r, colors.fill, colors.outline);
        drawCueText(m_p, r, rowText(row, m_s.cues->at(i)));
    }

    void drawSelected(int row, int i)
    {
        const SubtitleEntry *c = m_s.cues->at(i);
        // A white (or dimmed) block at full size, then an inner block inset 5 scaled pixels on
        // each side, then for row 1 two grip lines near the edges.
        const QRect r = blockRect(row, i);
        QColor frame(Qt::white);
        // The frame of the row that is not chosen is dimmed.
        if (m_s.twoLanguage && ((row == 1 && m_s.track == 2) || (row == 2 && m_s.track == 1)))
            frame.setAlpha(150);
        drawBlock(m_p, r, frame, frame);

        const QRect inner(x(c->start) + scaled(5), row == 2 ? scaled(68) : scaled(27),
                          x(c->end) - x(c->start) - scaled(10), scaled(34));
        // Row 1's inner block uses its fill colour for the outline as well.
        BlockColors colors = row == 2 ? Row2Colors : BlockColors{Row1Colors.fill, Row1Colors.fill};
        if (isRed(row, c))
            colors = RedColors;
        drawBlock(m_p, inner, colors.fill, colors.outline);
        drawCueText(m_p, inner, rowText(row, c));

        if (row == 1) {
            m_p.setPen(QColor(31, 31, 33));
            const int gx1 = r.x() + r.width() - scaled(2);
            const int gx2 = r.x() + scaled(2);
            m_p.drawLine(gx1, scaled(38), gx1, scaled(50));
            m_p.drawLine(gx2, scaled(38), gx2, scaled(50));
        }
    }

    QPainter &m_p;
    const TrackPaintState &m_s;
    Span m_span;
};

void paintRuler(QPainter &p, const TrackPaintState &s, const QRect &exposed)
{
    // A tick every pixelPerSecond pixels; each fifth tick is long and labelled, and at k = 0 only
    // the label is drawn.
    if (s.pixelPerSecond <= 0)
        return;
    p.setPen(TextColor);
    // A label reaches right of its tick: start a little before the area.
    const int from = qMax(0, exposed.left() - scaled(100)) / s.pixelPerSecond;
    for (qint64 k = from;; ++k) {
        const qint64 x = k * s.pixelPerSecond;
        if (x >= s.width || x > exposed.right())
            break;
        if (k % 5 == 0) {
            if (x != 0)
                p.drawLine(int(x), 1, int(x), scaled(10));
            const int ms = timeAt(x, s.width, s.duration);
            p.drawText(QPoint(int(x), scaled(20)), TrackPainter::mstorulertext(ms));
        } else {
            p.drawLine(int(x), 1, int(x), scaled(5));
        }
    }
}

void paintStrips(QPainter &p, const TrackPaintState &s, const QRect &exposed)
{
    // Each strip's key is a start second; its image covers up to 60 seconds after it, cut at the
    // media length.
    if (!s.hasMedia || s.mediaSeconds <= 0 || !s.strips)
        return;
    const int stripHeight = s.twoLanguage ? scaled(56) : scaled(96);
    const int lineY = s.twoLanguage ? scaled(134) : scaled(114);
    for (auto it = s.strips->cbegin(); it != s.strips->cend(); ++it) {
        // Each picture covers the seconds of its stretch.
        const double endSecond = qMin(double(it.key() + 60), s.mediaSeconds);
        const int x0 = xOf(qint64(it.key()) * 1000, s.width, s.duration);
        const int x1 = xOf(qint64(endSecond * 1000), s.width, s.duration);
        // Strips with no width, or entirely outside the exposed area, are skipped.
        if (x1 <= x0 || x1 < exposed.left() || x0 > exposed.right())
            continue;
        p.drawImage(QRect(x0, s.height - stripHeight, x1 - x0, stripHeight), it.value());
        p.setPen(QColor(21, 107, 76));
        p.drawLine(x0, lineY, x1, lineY);
    }
}

void paintRowBackgrounds(QPainter &p, const TrackPaintState &s)
{
    // The chosen row is drawn lighter; a track other than 1 or 2 draws neither row.
    if (s.track != 1 && s.track != 2)
        return;
    const QColor chosen(48, 48, 51);
    const QColor other(38, 38, 41);
    p.setPen(OutlineColor);
    p.setBrush(s.track == 1 ? chosen : other);
    p.drawRect(0, scaled(24), s.width, scaled(40));
    p.setBrush(s.track == 1 ? other : chosen);
    p.drawRect(0, scaled(65), s.width, scaled(40));
}

} // namespace

namespace TrackPainter {

QString mstorulertext(int ms)
{
    // Wraps at 24 hours. For ms 3723000 the minutes are 2, the seconds 3 and the hours 1, giving
    // "01:02:03".
    const int r = ms % 86400000;
    return QStringLiteral("%3:%1:%2")
        .arg((r % 3600000) / 60000, 2, 10, QLatin1Char('0'))
        .arg((r % 60000) / 1000, 2, 10, QLatin1Char('0'))
        .arg(r / 3600000, 2, 10, QLatin1Char('0'));
}

int firstCueEndingFrom(const QList<SubtitleEntry *> &cues, int ms)
{
    // Index of the first cue whose end is at or after ms, or cues.size() when there is none; the
    // binary search holds only when the ends rise with the index.
    const auto it = std::partition_point(cues.cbegin(), cues.cend(),
                                         [ms](const SubtitleEntry *c) { return c->end < ms; });
    return int(it - cues.cbegin());
}

void paint(QPainter &p, const TrackPaintState &s, const QRect &exposed)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    // Every later draw call is limited to the exposed rectangle.
    p.setClipRect(exposed);

    p.setPen(OutlineColor);
    p.setBrush(QColor(36, 36, 38));
    p.drawRect(0, 0, s.width, s.height);
    p.setBrush(QColor(31, 31, 33));
    p.drawRect(0, 0, s.width, scaled(24));

    paintRuler(p, s, exposed);

    if (s.twoLanguage)
        paintRowBackgrounds(p, s);
    // An empty list shows a centred prompt in the visible part instead of cues; a null list draws
    // neither.
    if (s.cues && s.cues->isEmpty()) {
        // The pen is set here only outside two-language mode or with no row chosen; otherwise the
        // pen left by paintRowBackgrounds stays.
        if (!s.twoLanguage || s.track == 0)
            p.setPen(TextColor);
        p.drawText(QRect(s.scrollPos, scaled(36), s.viewWidth, scaled(26)), Qt::AlignCenter,
                   QStringLiteral("请导入字幕文件"));
    } else if (s.cues && s.duration > 0) {
        CueLayer layer(p, s);
        layer.draw(1, exposed);
        if (s.twoLanguage)
            layer.draw(2, exposed);
    }

    paintStrips(p, s, exposed);

    p.setPen(QColor(28, 28, 31));
    p.drawLine(0, scaled(65), s.width, scaled(65));
    if (s.twoLanguage)
        p.drawLine(0, scaled(107), s.width, scaled(107));

    const QColor cursor(41, 171, 226);
    // The handle, an 11-pixel box down to 8 with a triangle tapering to 14, matches the hit box
    // that TrackModel::press tests.
    const int cx = xOf(s.curTime, s.width, s.duration);
    p.setPen(cursor);
    p.setBrush(cursor);
    p.drawLine(cx, 0, cx, s.height);
    p.drawRect(cx - scaled(5), 0, scaled(11), scaled(8));
    QPainterPath handle;
    handle.moveTo(cx - scaled(5), scaled(8));
    handle.lineTo(cx - scaled(5) + scaled(11), scaled(8));
    handle.lineTo(cx - scaled(5) + scaled(5), scaled(14));
    handle.closeSubpath();
    p.drawPath(handle);
}

} // namespace TrackPainter

void BorderFitCache::update(const StyleParam &style, const QString &file, int overlayWidth,
                            float displayScale)
{
    // Equal inputs keep every cached verdict; any change of style, file, width or scale drops them
    // all.
    if (overlayWidth == m_overlayWidth && displayScale == m_displayScale && file == m_file
        && style == m_style)
        return;
    m_style = style;
    m_file = file;
    m_overlayWidth = overlayWidth;
    m_displayScale = displayScale;
    m_verdicts.clear();
}

bool BorderFitCache::exceeds(const QString &text, const std::function<bool(const QString &)> &ask)
{
    // ask runs only for a text not seen since the last reset, and its answer, true or false, is
    // stored.
    auto it = m_verdicts.constFind(text);
    if (it != m_verdicts.constEnd())
        return it.value();
    const bool verdict = ask(text);
    m_verdicts.insert(text, verdict);
    return verdict;
}
