/*
 * The first schedule queues a zero-delay shot, and later calls return until it fires. The flag is
 * cleared before the redraw runs.
 */
#include "style/styleredraw.h"

#include <QTimer>

StyleRedraw::StyleRedraw(std::function<void()> redraw, QObject *parent)
    : QObject(parent), m_redraw(std::move(redraw))
{
}

void StyleRedraw::schedule()
{
    if (m_pending)
        return;
    m_pending = true;
    QTimer::singleShot(0, this, [this] {
        m_pending = false;
        m_redraw();
    });
}
