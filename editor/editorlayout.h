#ifndef EDITORLAYOUT_H
#define EDITORLAYOUT_H

#include <QPoint>
#include <QRect>
#include <QSize>

// Where the editor window puts its five panels. Plain arithmetic, so the two
// layouts can be checked for any screen and UI scale.
struct EditorLayout
{
    QRect window;   // the window's position and size on the screen
    QRect top;      // title bar
    QRect player;   // player
    QRect textStrip; // text-box strip under the player
    QRect timeline; // timeline
    QRect right;    // style panel

    // Fills the available area: a 12-unit margin on the left, player, strip
    // and timeline stacked with 12-unit gaps, style panel at the right. The
    // window starts at the area's top-left corner (a panel may sit above).
    static EditorLayout maximised(const QRect &available, float scale);

    // The fixed 1100 x 677 layout, centred on the whole desktop's size.
    static EditorLayout normal(const QSize &desktop, float scale);

    // The editor-size point: a window of `size` centred on an editor of
    // `editorSize` that stands at `origin` (the available area's corner).
    static QPoint editorSizePoint(const QSize &editorSize, const QSize &size, const QPoint &origin);

    // A dialog of `size` centred on the editor's frame.
    static QPoint centredOn(const QRect &editor, const QSize &size);
};

#endif // EDITORLAYOUT_H
