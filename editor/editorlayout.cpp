/*
 * Computes where the editor window and its panels go in the maximised and normal layouts, and
 * where a dialog lands when centred on the editor. The window rectangle is in screen coordinates,
 * while the panel rectangles are relative to the window and built from scaled unit counts.
 */
#include "editor/editorlayout.h"

namespace {

struct Scale
{
    float factor;
    // Each scaled term is truncated on its own, so at scale 1.5 t(43) is 64; sums of scaled terms
    // may differ by a pixel from a scaled sum.
    int operator()(int n) const { return int(n * factor); }
};

} // namespace

EditorLayout EditorLayout::maximised(const QRect &available, float scale)
{
    const Scale t{scale};
    const int w = available.width();
    const int h = available.height();
    // 419 = 12 left margin + 12 gap + 383 panel + 12 right margin.
    const int columnWidth = w - t(419);
    EditorLayout l;
    l.window = QRect(available.topLeft(), QSize(w, h));
    l.top = QRect(0, t(5), w, t(38));
    l.player = QRect(t(12), t(43), columnWidth, h - t(361));
    // This is the player's bottom, t(43) + h - t(361), plus a 12-unit gap.
    l.textStrip = QRect(t(12), h + t(12) + t(43) - t(361), columnWidth, t(60));
    l.timeline = QRect(t(12), h + t(60) + 2 * t(12) - t(361) + t(43), columnWidth, t(222));
    l.right = QRect(w - t(395), t(43), t(383), h - t(43) - t(12));
    return l;
}

EditorLayout EditorLayout::normal(const QSize &desktop, float scale)
{
    const Scale t{scale};
    const QSize size(t(1100), t(677));
    EditorLayout l;
    // A 1920x1080 desktop at scale 1 puts the corner at (410, 201).
    l.window = QRect(QPoint((desktop.width() - size.width()) / 2, (desktop.height() - size.height()) / 2), size);
    l.top = QRect(0, t(5), t(1100), t(38));
    l.player = QRect(t(12), t(43), t(681), t(316));
    l.textStrip = QRect(t(12), t(371), t(681), t(60));
    l.timeline = QRect(t(12), t(443), t(681), t(222));
    l.right = QRect(t(705), t(43), t(383), t(622));
    return l;
}

QPoint EditorLayout::editorSizePoint(const QSize &editorSize, const QSize &size, const QPoint &origin)
{
    return origin + QPoint((editorSize.width() - size.width()) / 2, (editorSize.height() - size.height()) / 2);
}

QPoint EditorLayout::centredOn(const QRect &editor, const QSize &size)
{
    return QPoint(editor.x() + (editor.width() - size.width()) / 2,
                  editor.y() + (editor.height() - size.height()) / 2);
}
