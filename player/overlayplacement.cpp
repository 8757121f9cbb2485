/*
 * Geometry and width checks for the subtitle overlay: fitting the video's display size into the
 * surface, turning a vertical drag into a position percent, and judging whether a subtitle line
 * overruns the room a single border picture leaves. OverlayBorderFit gives the same verdict as
 * overlayTextExceedsBorder but keeps character and pair advances between calls. prepare must run
 * before exceeds, and again whenever the style, width or scale changes; its caches are emptied
 * only when the scaled font differs.
 */
#include "player/overlayplacement.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QStringList>

#include <cmath>

#include "core/styleparam.h"
#include "player/subtitlerenderer.h"

OverlayPlacement placeOverlayPicture(QSize surfaceSize, QSize displaySize, QSize previousPicture,
                                     float previousScale)
{
    OverlayPlacement p;
    p.pictureSize = previousPicture;
    p.displayScale = previousScale;
    const int W = surfaceSize.width();
    const int H = surfaceSize.height();
    const int vw = displaySize.width();
    const int vh = displaySize.height();
    if (vw > 0 && vh > 0) {
        // The products are taken in 64 bits so large sizes cannot overflow int. The test holds
        // when the video is no wider than the surface, and then the picture takes the full height.
        // For example, a surface of 1000 x 600 and a display of 1920 x 1080 give 1152000 >
        // 1080000, so the width is filled instead: the picture is 1000 x int(562.5 + 1) = 563, the
        // scale is 1000/1920 and the offset is (0, 18).
        if (qint64(vw) * H <= qint64(vh) * W)
            p.pictureSize = QSize(int(float(vw) / float(vh) * H + 1.0f), H);
        else
            p.pictureSize = QSize(W, int(float(vh) / float(vw) * W + 1.0f));
        p.displayScale = float(p.pictureSize.width()) / float(vw);
    }
    p.offset = QPoint((W - p.pictureSize.width()) / 2, (H - p.pictureSize.height()) / 2);
    return p;
}

float overlayDragPercent(int overlayHeight, float pressPercent, int deltaY, int blockHeight)
{
    const int H = overlayHeight;
    if (H <= 0)
        return pressPercent;
    // y is the block's centre measured from the top. For example, H = 500, a press at 20 % and
    // deltaY = -30 give y = 500 - 100 - 30 = 370, which returns 26 %. When the block is taller
    // than the overlay, the second clamp wins and y becomes half.
    int y = H - int(H * pressPercent) / 100 + deltaY;
    const int half = blockHeight / 2;
    if (y + half >= H)
        y = H - half;
    if (y - half < 1)
        y = half;
    return float((H - y) * 100) / float(H);
}

bool overlayTextExceedsBorder(const QString &text, int overlayWidth, const StyleParam &style,
                              float displayScale)
{
    if (text.split(QLatin1Char('\n')).size() > 1)
        return true;
    if (style.frameNum != 1)
        return false;
    const int w = SubtitleRenderer::pictureSize(style.backimgfile1).width();
    // The whole width is usable for a border picture that is 1920 wide or at least 3840 wide;
    // otherwise only 80 % is. The compared halves are margins, so an overlay 1000 wide with 800
    // available counts as exceeded from a text width of 801.
    const int available = (w == 1920 || w >= 3840) ? overlayWidth : int(overlayWidth * 0.8);
    const QFont font = SubtitleRenderer::scaledFont(style.track1.font, displayScale);
    const int textWidth = QFontMetrics(font).horizontalAdvance(text);
    return (overlayWidth - available) / 2 > (overlayWidth - textWidth) / 2;
}

namespace {

// Characters whose shaped width is their advance plus the kerning with
// their neighbours: no marks, controls or joiners, and scripts that do not
// rearrange or join glyphs.
bool summable(QChar c)
{
    // Half of a surrogate pair cannot be measured on its own, so any text holding one is shaped
    // whole.
    if (c.isSurrogate())
        return false;
    switch (c.category()) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
        return false;
    default:
        break;
    }
    switch (c.script()) {
    case QChar::Script_Common:
    case QChar::Script_Latin:
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Hangul:
        return true;
    default:
        return false;
    }
}

} // namespace

void OverlayBorderFit::prepare(const StyleParam &style, int overlayWidth, float displayScale)
{
    m_overlayWidth = overlayWidth;
    m_measures = style.frameNum == 1;
    if (!m_measures)
        return;
    const int w = SubtitleRenderer::pictureSize(style.backimgfile1).width();
    m_available = (w == 1920 || w >= 3840) ? overlayWidth : int(overlayWidth * 0.8);
    const QFont font = SubtitleRenderer::scaledFont(style.track1.font, displayScale);
    // The m_em check makes the first call measure even when the scaled font equals the
    // default-constructed m_font.
    if (font == m_font && m_em > 0)
        return;
    m_font = font;
    m_em = qMax(1, QFontMetrics(font).height());
    m_advances.clear();
    m_kerning.clear();
}

bool OverlayBorderFit::widthExceeds(int textWidth) const
{
    return (m_overlayWidth - m_available) / 2 > (m_overlayWidth - textWidth) / 2;
}

qreal OverlayBorderFit::advance(QChar c)
{
    auto it = m_advances.constFind(c.unicode());
    if (it == m_advances.constEnd())
        it = m_advances.insert(c.unicode(), QFontMetricsF(m_font).horizontalAdvance(QString(c)));
    return it.value();
}

qreal OverlayBorderFit::pairAdvance(QChar a, QChar b)
{
    // Both 16-bit units are packed into one key. The stored value is the pair's width minus both
    // single advances, so it can be negative.
    const quint32 key = quint32(a.unicode()) << 16 | b.unicode();
    auto it = m_kerning.constFind(key);
    if (it == m_kerning.constEnd()) {
        const qreal both = QFontMetricsF(m_font).horizontalAdvance(QString(a) + b);
        it = m_kerning.insert(key, both - advance(a) - advance(b));
    }
    return it.value();
}

bool OverlayBorderFit::exceeds(const QString &text)
{
    if (text.contains(QLatin1Char('\n')))
        return true;
    if (!m_measures)
        return false;
    bool summed = true;
    qreal width = 0;
    // The walk stops at the first character that cannot be summed, which leaves summed false, so
    // the whole text is shaped below.
    for (int i = 0; i < text.size() && summed; ++i) {
        summed = summable(text.at(i));
        if (summed)
            width += advance(text.at(i)) + (i > 0 ? pairAdvance(text.at(i - 1), text.at(i)) : 0);
    }
    if (summed) {
        // Ligatures of three or more letters differ from the pair sums by
        // a few pixels; the allowance is far wider.
        const qreal allowance = m_em * (1 + text.size() / 16.0);
        // A verdict is returned only when it holds across the whole band of width ± allowance. For
        // example, an em of 20 and 32 characters give an allowance of 60 pixels, and a sum within
        // 60 of the border's room falls through to shaping.
        const bool below = !widthExceeds(int(std::ceil(width + allowance)));
        const bool above = widthExceeds(int(std::floor(width - allowance)));
        if (below || above)
            return above;
    }
    return widthExceeds(QFontMetrics(m_font).horizontalAdvance(text));
}
