#ifndef WINDOWDRAG_H
#define WINDOWDRAG_H

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>

class QWidget;

// Lets the left mouse button drag a frameless window and swallows wheel
// events over it. Installed as an event filter on the window.
class WindowDrag : public QObject
{
    Q_OBJECT
public:
    enum Mode {
        // The press stores the cursor position inside the window; a move puts
        // the window's corner at the cursor minus that position.
        ByPressPosition,
        // The press stores the window and cursor positions; a move adds the
        // cursor's travel to the stored window position.
        ByStartPositions
    };

    // handle: when set, a drag starts only on a press inside its rectangle.
    WindowDrag(QWidget *window, Mode mode, QWidget *handle = nullptr);

    bool isPressed() const { return m_pressed; }

    // Asked on every press and move: while it answers false no drag starts
    // and a started one does not move the window.
    void setEnabledCheck(std::function<bool()> check) { m_enabled = std::move(check); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
    Mode m_mode;
    QPointer<QWidget> m_handle;
    std::function<bool()> m_enabled;
    bool m_pressed = false;
    QPoint m_pressPos;
    QPoint m_windowStart;
    QPoint m_globalStart;
};

#endif // WINDOWDRAG_H
