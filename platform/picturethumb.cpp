/*
 * Reduces a 32-bit RGB picture to a 64×36 grid of sampled brightness means, rescaled to zero mean
 * and unit spread, and compares two grids by their mean squared difference. ThumbMatch gathers one
 * such distance per candidate frame, in frame order, and names a frame only when its distance is
 * within kSameFrame and no candidate beyond its direct neighbours is nearly as close.
 */
#include "platform/picturethumb.h"

#include <cmath>

namespace {

// A spread of cell means below this (in 0-255 brightness) is a flat picture.
constexpr double kFlatSpread = 2.0;
// Samples per cell and direction at most: enough for a mean.
constexpr int kSamplesPerCell = 8;

} // namespace

PictureThumb PictureThumb::fromRgb32(const uchar *pixels, int width, int height, int stride)
{
    PictureThumb thumb;
    // Too small to fill one pixel per cell, or rows shorter than their pixels: the thumb stays
    // empty, so it is invalid.
    if (!pixels || width < kColumns || height < kRows || stride < width * 4)
        return thumb;
    std::vector<double> cells(size_t(kColumns) * kRows, 0.0);
    for (int row = 0; row < kRows; ++row) {
        const int top = row * height / kRows;
        const int bottom = (row + 1) * height / kRows;
        // Integer steps can give more than kSamplesPerCell samples: 30 rows step 3, so rows
        // 0,3,…,27 give 10.
        const int stepY = qMax(1, (bottom - top) / kSamplesPerCell);
        for (int column = 0; column < kColumns; ++column) {
            const int left = column * width / kColumns;
            const int right = (column + 1) * width / kColumns;
            const int stepX = qMax(1, (right - left) / kSamplesPerCell);
            quint64 sum = 0;
            int count = 0;
            for (int y = top; y < bottom; y += stepY) {
                const auto *line = reinterpret_cast<const quint32 *>(pixels + qint64(y) * stride);
                for (int x = left; x < right; x += stepX) {
                    const quint32 p = line[x];
                    // The weights add up to 256, so dividing by 256 below gives a 0-255
                    // brightness.
                    sum += ((p >> 16) & 0xff) * 77 + ((p >> 8) & 0xff) * 150 + (p & 0xff) * 29;
                    ++count;
                }
            }
            cells[size_t(row) * kColumns + column] = count ? double(sum) / (256.0 * count) : 0.0;
        }
    }
    double mean = 0;
    for (double c : cells)
        mean += c;
    mean /= double(cells.size());
    double spread = 0;
    for (double c : cells)
        spread += (c - mean) * (c - mean);
    spread = std::sqrt(spread / double(cells.size()));
    // A flat picture stays invalid; this also keeps the division below from using a spread near
    // zero.
    if (spread < kFlatSpread)
        return thumb;
    thumb.m_cells.reserve(cells.size());
    for (double c : cells)
        thumb.m_cells.push_back(float((c - mean) / spread));
    return thumb;
}

double PictureThumb::distance(const PictureThumb &other) const
{
    if (!isValid() || !other.isValid() || m_cells.size() != other.m_cells.size())
        return -1;
    double sum = 0;
    for (size_t i = 0; i < m_cells.size(); ++i) {
        const double d = double(m_cells[i]) - double(other.m_cells[i]);
        sum += d * d;
    }
    return sum / double(m_cells.size());
}

void ThumbMatch::add(int ms, double distance)
{
    // Only a repeat of the last one added is skipped, not an earlier duplicate.
    if (!m_candidates.empty() && m_candidates.back().ms == ms)
        return;
    m_candidates.push_back({ms, distance});
}

int ThumbMatch::match() const
{
    int best = -1;
    for (size_t i = 0; i < m_candidates.size(); ++i) {
        const double d = m_candidates[i].distance;
        // Negative distances (no thumb) take no part in choosing.
        if (d >= 0 && (best < 0 || d < m_candidates[size_t(best)].distance))
            best = int(i);
    }
    if (best < 0 || m_candidates[size_t(best)].distance > kSameFrame)
        return kNothingClose;
    const double closest = m_candidates[size_t(best)].distance;
    // Another frame as close, beyond the next ones, is a still stretch:
    // which one is on screen cannot be told.
    for (size_t i = 0; i < m_candidates.size(); ++i) {
        const double d = m_candidates[i].distance;
        if (d < 0 || qAbs(int(i) - best) <= 1)
            continue;
        // With closest 0.01, another frame at 0.025 (under 0.03) gives kSeveralAlike; the 0.005
        // margin covers a closest near zero.
        if (d < 3 * closest || d - closest < 0.005)
            return kSeveralAlike;
    }
    return m_candidates[size_t(best)].ms;
}
