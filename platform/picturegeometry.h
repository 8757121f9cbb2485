#ifndef PICTUREGEOMETRY_H
#define PICTUREGEOMETRY_H

#include <QRect>
#include <QSize>

// The shape of a stored pixel (FFmpeg's sample aspect ratio): num wide to
// den high. 0:1, the default, is unknown, which is taken as square.
struct SampleAspect
{
    int num = 0;
    int den = 1;

    bool operator==(const SampleAspect &o) const { return num == o.num && den == o.den; }
    bool operator!=(const SampleAspect &o) const { return !(*this == o); }
};

// Where a decoded picture goes on screen: pictures come at their stored
// size, a player shows them at their display aspect.
class PictureGeometry
{
public:
    // Whether the aspect changes the picture's shape: known, not square, and
    // not so far from square that it can only be a broken header.
    static bool stretches(const SampleAspect &aspect);
    // The stored width times the sample aspect (rounded) by the stored
    // height: the height stays, so sizes counted in stored rows (subtitle
    // fonts) keep their share of the picture. The stored size itself for
    // square or unknown pixels.
    static QSize displaySize(const QSize &stored, const SampleAspect &aspect);
    // The picture of that display size fitted into area, aspect kept,
    // centred; empty for an empty picture.
    static QRect fitted(const QSize &area, const QSize &display);
};

#endif // PICTUREGEOMETRY_H
