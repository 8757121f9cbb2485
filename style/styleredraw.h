#ifndef STYLEREDRAW_H
#define STYLEREDRAW_H

#include <QObject>

#include <functional>

// Runs the redraw of a style change once per event-loop turn: a panel
// refresh or an arrow step announces many changes, which must cost one
// render of the preview and one repaint of the track.
class StyleRedraw : public QObject
{
    Q_OBJECT

public:
    StyleRedraw(std::function<void()> redraw, QObject *parent = nullptr);

    // Marks the preview dirty; the redraw runs on the next loop turn.
    void schedule();
    bool pending() const { return m_pending; }

private:
    std::function<void()> m_redraw;
    bool m_pending = false;
};

#endif // STYLEREDRAW_H
