#ifndef PEERNUMBER_H
#define PEERNUMBER_H

// The frame number a numbered clip's picture carries (see
// tests/support/numberedclip.h), read from libVLC's 32-bit pictures by the
// bare-libVLC peers.
namespace peer {

constexpr int kBits = 11;

// The gray level of a pixel, weighted as Qt's qGray.
inline int grayAt(const unsigned char *picture, unsigned width, unsigned x, unsigned y)
{
    const unsigned char *p = picture + (size_t(y) * width + x) * 4; // B, G, R, A
    return (p[2] * 11 + p[1] * 16 + p[0] * 5) / 32;
}

// -1 for a picture that carries no number.
inline int numberOf(const unsigned char *picture, unsigned width, unsigned height)
{
    const unsigned y = height / 8;
    int number = 0;
    for (int bit = 0; bit <= kBits; ++bit) {
        const int level = grayAt(picture, width, unsigned((bit + 0.5) * width / (kBits + 1)), y);
        if (level > 96 && level < 160)
            return -1;
        if (level >= 160)
            number |= 1 << bit;
    }
    if (!(number & (1 << kBits)))
        return -1;
    return number & ((1 << kBits) - 1);
}

} // namespace peer

#endif // PEERNUMBER_H
