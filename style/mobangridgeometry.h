#ifndef MOBANGRIDGEOMETRY_H
#define MOBANGRIDGEOMETRY_H

#include <QList>
#include <QString>
#include <QVector>

// Where the template grid puts its captions and thumbnails for a scroll
// position: two thumbnails a row under six category captions, only what
// fits from the first caption or row at or below the scroll value.
struct MobanGridGeometry
{
    static constexpr int kCategories = 6;
    // Category codes and captions in the grid's order.
    static int code(int category);
    static QString caption(int category);
    // The category of a caption; -1 for none.
    static int categoryOf(const QString &caption);

    int captionHeight = 40;
    int rowHeight = 68;    // R
    int columnWidth = 168; // W

    struct Caption
    {
        bool visible = false;
        int y = 0;
    };
    struct Place
    {
        int record = 0; // position in the list
        int x = 0;
        int y = 0;
    };
    struct Layout
    {
        Caption captions[kCategories];
        QList<Place> places;
        int content = 0; // c: height of everything laid out
        int used = 0;    // y: height filled in the view
        bool scrollBarVisible = false;
        int scrollMaximum = 0;
    };

    // typenums: the category code of every record, in list order.
    Layout layout(const QVector<int> &typenums, int scroll, int height) const;
    // The content position of a category's caption.
    int captionPosition(const QVector<int> &typenums, int category) const;
};

#endif // MOBANGRIDGEOMETRY_H
