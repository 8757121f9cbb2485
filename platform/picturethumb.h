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
    // What match() answers when no frame is clearly the picture.
    static constexpr int kNothingClose = -1; // a picture from elsewhere
    static constexpr int kSeveralAlike = -2; // a still stretch

    // Counts a candidate frame starting at `ms`, in the order of the frames;
    // the same frame counted again is passed over.
    void add(int ms, double distance);
    // The frame's time when one candidate is clearly the picture: close to
    // it and clearly closer than every other but its next neighbours (at a
    // high frame rate, or in a slow pan, they differ little); otherwise
    // kNothingClose or kSeveralAlike.
    int match() const;

    // Farther than this is not the same frame.
    static constexpr double kSameFrame = 0.08;

private:
    struct Candidate
    {
        int ms;
        double distance; // -1: no thumb (a flat picture)
    };
    std::vector<Candidate> m_candidates;
};

#endif // PICTURETHUMB_H
