#ifndef FRAMENUMBER_H
#define FRAMENUMBER_H

#include <QImage>

// The frame number a generated clip carries in its picture: `bits` black and
// white blocks side by side across the width, bit 0 on the left, read on row
// y. -1 when a block is neither black nor white (no such picture).
inline int frameNumber(const QImage &picture, int bits, int y)
{
    if (picture.isNull() || bits <= 0 || y < 0 || y >= picture.height())
        return -1;
    int number = 0;
    for (int bit = 0; bit < bits; ++bit) {
        const int x = int((bit + 0.5) * picture.width() / bits);
        const int level = qGray(picture.pixel(x, y));
        if (level > 96 && level < 160)
            return -1;
        if (level >= 160)
            number |= 1 << bit;
    }
    return number;
}

#endif // FRAMENUMBER_H
