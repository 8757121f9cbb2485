/*
 * Filters the window's events: a left press records positions, each move while pressed and enabled
 * moves the window, any release ends the drag, and wheel events are consumed; presses and moves
 * pass on unconsumed.
 */
#include "core/windowdrag.h"

#include <QMouseEvent>
#include <QWidget>

// Parented to the window, so the filter is deleted with it.
WindowDrag::WindowDrag(QWidget *window, Mode mode, QWidget *handle)
    : QObject(window), m_window(window), m_mode(mode), m_handle(handle)
{
    window->installEventFilter(this);
}

bool WindowDrag::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() != Qt::LeftButton || (m_enabled && !m_enabled()))
            break;
        // The press is mapped into the handle's parent, whose coordinates its geometry uses; once
        // the handle is destroyed the QPointer is null and the whole window drags.
        if (m_handle && !m_handle->geometry().contains(m_handle->parentWidget()->mapFrom(m_window, e->pos())))
            break;
        m_pressed = true;
        m_pressPos = e->pos();
        m_windowStart = m_window->pos();
        m_globalStart = e->globalPos();
        break;
    }
    case QEvent::MouseMove: {
        if (!m_pressed || (m_enabled && !m_enabled()))
            break;
        auto *e = static_cast<QMouseEvent *>(event);
        // ByPressPosition: a press at (30,10) inside the window with the cursor now at (500,300)
        // puts the window at (470,290).
        if (m_mode == ByPressPosition)
            m_window->move(e->globalPos() - m_pressPos);
        else
            m_window->move(m_windowStart + (e->globalPos() - m_globalStart));
        break;
    }
    // A release of any button ends the drag.
    case QEvent::MouseButtonRelease:
        m_pressed = false;
        break;
    case QEvent::Wheel:
        return true;
    default:
        break;
    }
    return false;
}
