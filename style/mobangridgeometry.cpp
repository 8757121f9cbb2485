/*
 * Computes where the template grid's captions and thumbnails go for a scroll position, using only
 * each record's category code. layout walks the six categories in order and tracks two positions:
 * c, the content height so far, and y, the height already used in the view. A caption or thumbnail
 * is placed only when c has reached the scroll value and the view still has room. captionPosition
 * repeats the content arithmetic up to one category, giving the position to scroll to for its
 * caption.
 */
#include "style/mobangridgeometry.h"

#include <QtGlobal>

#include <algorithm>

namespace {

const int kCodes[MobanGridGeometry::kCategories] = {0, 1, 2, 3, 4, 99};

} // namespace

int MobanGridGeometry::code(int category)
{
    // category must be 0 to kCategories - 1; nothing checks the range.
    return kCodes[category];
}

QString MobanGridGeometry::caption(int category)
{
    static const QString captions[kCategories] = {
        QStringLiteral("简约"), QStringLiteral("风景"), QStringLiteral("美食"),
        QStringLiteral("交通"), QStringLiteral("其它"), QStringLiteral("自定义")};
    return captions[category];
}

int MobanGridGeometry::categoryOf(const QString &text)
{
    for (int i = 0; i < kCategories; ++i) {
        if (caption(i) == text)
            return i;
    }
    // For example, a caption that matches none of the six texts gives -1.
    return -1;
}

MobanGridGeometry::Layout MobanGridGeometry::layout(const QVector<int> &typenums, int scroll, int height) const
{
    Layout out;
    int y = 0;
    int c = 0;
    bool room = true;
    for (int category = 0; category < kCategories; ++category) {
        if (c >= scroll && room) {
            out.captions[category] = {true, y};
            y += captionHeight;
        }
        c += captionHeight;
        int n = 0;
        for (int i = 0; i < typenums.size(); ++i) {
            if (typenums.at(i) != code(category))
                continue;
            if (c >= scroll && room) {
                out.places.append({i, columnWidth * (n % 2), y});
                // Room is checked after placing, so the thumbnail that reaches the view height is
                // still placed and nothing is placed after it, while c keeps counting.
                room = y < height;
            }
            const bool odd = n % 2 == 1;
            if (c >= scroll && room && odd)
                y += rowHeight;
            if (odd)
                c += rowHeight;
            ++n;
        }
        // An odd count still takes a whole row for its last thumbnail.
        if (n % 2 == 1) {
            if (c >= scroll && y < height)
                y += rowHeight;
            c += rowHeight;
        }
    }
    out.content = c;
    out.used = y;
    // The bar hides only when all content fits into what the view used, and that fits the height.
    if (c <= y && y <= height) {
        out.scrollBarVisible = false;
        out.scrollMaximum = 0;
    } else {
        out.scrollBarVisible = true;
        // Never below 0: records may have gone since the last scroll.
        out.scrollMaximum = qMax(0, c - height);
    }
    return out;
}

int MobanGridGeometry::captionPosition(const QVector<int> &typenums, int category) const
{
    int position = 0;
    for (int before = 0; before < category; ++before) {
        const int count = int(std::count(typenums.begin(), typenums.end(), code(before)));
        // Rounds up to whole rows. Example: category 1 after three records of category 0 sits at
        // 40 + 68 * 2 = 176.
        position += captionHeight + rowHeight * ((count + 1) / 2);
    }
    return position;
}
