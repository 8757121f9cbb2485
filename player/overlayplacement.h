#ifndef OVERLAYPLACEMENT_H
#define OVERLAYPLACEMENT_H

#include <QFont>
#include <QHash>
#include <QPoint>
#include <QSize>

class QString;
class StyleParam;

// Where the overlay sits over the video surface.
struct OverlayPlacement {
    QSize pictureSize;        // the overlay's fixed size
    float displayScale = 1.0f; // picture width / video's display width
    QPoint offset;            // top-left of the overlay inside the surface
};

// Fits the video's display size (stored width x sample aspect by stored
// height) into a surface of surfaceSize. While the video size is unknown
// (either side 0) the previous picture size and scale stay (100 x 100 and
// 1.0 before any video).
OverlayPlacement placeOverlayPicture(QSize surfaceSize, QSize displaySize,
                                     QSize previousPicture = QSize(100, 100),
                                     float previousScale = 1.0f);

// The vertical position (percent of the overlay height from the bottom to the
// block's centre) after dragging by deltaY pixels from a press made at
// pressPercent; the block of blockHeight stays inside the overlay.
float overlayDragPercent(int overlayHeight, float pressPercent, int deltaY, int blockHeight);

// True when the text is wider than the room a single border picture leaves
// on an overlay of overlayWidth, or has more than one line.
bool overlayTextExceedsBorder(const QString &text, int overlayWidth, const StyleParam &style,
                              float displayScale);

// The same verdict as overlayTextExceedsBorder for many texts under one
// style, overlay width and display scale. A text's width is summed from
// advances of its characters and of its character pairs (kerning), each
// shaped once; a text that comes near the border's room, or holds
// characters whose shaping looks beyond neighbours, is shaped whole.
class OverlayBorderFit
{
public:
    // Reads the border picture's size and the font; keeps the advances
    // learnt while the scaled font stays the same.
    void prepare(const StyleParam &style, int overlayWidth, float displayScale);
    bool exceeds(const QString &text);

private:
    bool widthExceeds(int textWidth) const;
    qreal advance(QChar c);
    qreal pairAdvance(QChar a, QChar b);

    int m_overlayWidth = 0;
    int m_available = 0;
    bool m_measures = false;
    QFont m_font;
    qreal m_em = 0;
    QHash<ushort, qreal> m_advances;
    QHash<quint32, qreal> m_kerning;
};

#endif // OVERLAYPLACEMENT_H
