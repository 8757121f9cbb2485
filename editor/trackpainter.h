#ifndef TRACKPAINTER_H
#define TRACKPAINTER_H

#include <QHash>
#include <QImage>
#include <QList>
#include <QMap>
#include <QRect>
#include <QString>

#include <functional>

#include "core/styleparam.h"

class QPainter;
class SubtitleEntry;

// Everything one repaint of the timeline track reads.
struct TrackPaintState
{
    int width = 0;
    int height = 0;
    int duration = 0;
    int curTime = 0;
    int selIndex = -1;
    int track = 0;
    int pixelPerSecond = 50;
    int scrollPos = 0;
    int viewWidth = 0;
    bool twoLanguage = false;
    bool allMoveMode = false;
    const QList<SubtitleEntry *> *cues = nullptr;
    // Added to every cue's times: the shift of a move-all drag under way.
    int timeShift = 0;
    // Blocks of at most one pixel on neighbouring columns are filled as
    // one span, and a column that a later block covers is not filled
    // first; false fills each block (the same picture, slower).
    bool mergeNarrow = true;
    // Waveform pictures by the start second of their stretch.
    const QMap<int, QImage> *strips = nullptr;
    bool hasMedia = false;
    double mediaSeconds = 0;
    // Whether a text does not fit the video's subtitle area; unset when the
    // overlay window does not exist (then nothing is red).
    std::function<bool(const QString &)> exceeds;
};

namespace TrackPainter {

// Ruler label "hh:mm:ss" of ms modulo one day.
QString mstorulertext(int ms);

// Index of the first cue, in a list sorted by start without overlaps, that
// ends at or after `ms` (the list's size when there is none).
int firstCueEndingFrom(const QList<SubtitleEntry *> &cues, int ms);

// Paints the track's pixels inside `exposed` (widget coordinates).
void paint(QPainter &painter, const TrackPaintState &state, const QRect &exposed);

} // namespace TrackPainter

// Remembers the overlay's verdict per text until the style, the subtitle
// file, the overlay's width or its display scale changes.
class BorderFitCache
{
public:
    // Drops the verdicts when any of these differs from the last call.
    void update(const StyleParam &style, const QString &file, int overlayWidth, float displayScale);
    bool exceeds(const QString &text, const std::function<bool(const QString &)> &ask);
    int size() const { return m_verdicts.size(); }

private:
    StyleParam m_style;
    QString m_file;
    int m_overlayWidth = -1;
    float m_displayScale = -1;
    QHash<QString, bool> m_verdicts;
};

#endif // TRACKPAINTER_H
