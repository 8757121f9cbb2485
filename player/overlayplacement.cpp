#include "player/overlayplacement.h"

#include <QFontMetrics>
#include <QStringList>

#include "core/styleparam.h"
#include "player/subtitlerenderer.h"

OverlayPlacement placeOverlayPicture(QSize surfaceSize, QSize videoSize, QSize previousPicture,
                                     float previousScale)
{
    OverlayPlacement p;
    p.pictureSize = previousPicture;
    p.displayScale = previousScale;
    const int W = surfaceSize.width();
    const int H = surfaceSize.height();
    const int vw = videoSize.width();
    const int vh = videoSize.height();
    if (vw > 0 && vh > 0) {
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
    const int available = (w == 1920 || w >= 3840) ? overlayWidth : int(overlayWidth * 0.8);
    const QFont font = SubtitleRenderer::scaledFont(style.track1.font, displayScale);
    const int textWidth = QFontMetrics(font).horizontalAdvance(text);
    return (overlayWidth - available) / 2 > (overlayWidth - textWidth) / 2;
}
