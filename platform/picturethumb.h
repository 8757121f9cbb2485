#ifndef PICTURETHUMB_H
#define PICTURETHUMB_H

#include <QtGlobal>

#include <vector>

// A picture reduced to the mean brightness of each cell of a grid, scaled
// to zero mean and unit spread: two decodes of one frame (libVLC's and ours,
// with their own colour conversions) give nearly the same thumb, two frames
// of a moving picture clearly different ones.
class PictureThumb
{
public:
    static constexpr int kColumns = 64;
    static constexpr int kRows = 36;

    PictureThumb() = default;
    // From 32-bit RGB pixels (0xffRRGGBB words), `stride` bytes a row.
    static PictureThumb fromRgb32(const uchar *pixels, int width, int height, int stride);

    // False for no picture, or one too flat to tell apart (a black frame).
    bool isValid() const { return !m_cells.empty(); }
    // The mean squared difference of the scaled cells: 0 for the same
    // picture, about 2 for unrelated ones; -1 when either is not valid.
    double distance(const PictureThumb &other) const;

private:
    std::vector<float> m_cells;
};

// Which of the candidate frames a picture is, from the distance of each.
class ThumbMatch
{
public:
    // Counts a candidate frame starting at `ms`.
    void add(int ms, double distance);
    // The frame's time when one candidate is clearly the picture: close to
    // it and clearly closer than every other; -1 otherwise (a still stretch
    // holds several such frames, and a picture from elsewhere none).
    int match() const;

    // Farther than this is not the same frame.
    static constexpr double kSameFrame = 0.08;

private:
    int m_bestMs = -1;
    double m_best = -1;
    double m_second = -1;
};

#endif // PICTURETHUMB_H
