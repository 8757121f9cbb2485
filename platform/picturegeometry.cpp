#include "platform/picturegeometry.h"

#include <QtGlobal>

#include <cmath>
#include <limits>

namespace {
// DVD, broadcast and camera files stay within 1:3 and 3:1 (anamorphic 2x
// lenses); a header far beyond that would ask for pictures of absurd width.
constexpr qint64 kFarthest = 8;
} // namespace

bool PictureGeometry::stretches(const SampleAspect &aspect)
{
    if (aspect.num <= 0 || aspect.den <= 0 || aspect.num == aspect.den)
        return false;
    return qint64(aspect.num) <= kFarthest * aspect.den && qint64(aspect.den) <= kFarthest * aspect.num;
}

QSize PictureGeometry::displaySize(const QSize &stored, const SampleAspect &aspect)
{
    if (stored.isEmpty() || !stretches(aspect))
        return stored;
    const double width = std::round(double(stored.width()) * aspect.num / aspect.den);
    return QSize(int(qBound(1.0, width, double(std::numeric_limits<int>::max()))), stored.height());
}

QRect PictureGeometry::fitted(const QSize &area, const QSize &display)
{
    if (display.isEmpty())
        return QRect();
    const QSize size = display.scaled(area, Qt::KeepAspectRatio);
    return QRect(QPoint((area.width() - size.width()) / 2, (area.height() - size.height()) / 2), size);
}
