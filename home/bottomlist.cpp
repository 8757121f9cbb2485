/*
 * Holds the draft tiles in a horizontal layout whose last item is an expanding spacer. setTiles()
 * reorders tiles in place rather than rebuilding the row.
 */
#include "home/bottomlist.h"

#include <QHBoxLayout>
#include <QSet>
#include <QSpacerItem>

BottomList::BottomList(QWidget *parent)
    : QWidget(parent), m_layout(new QHBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(20);
    m_spacer = new QSpacerItem(20, 500, QSizePolicy::Minimum, QSizePolicy::Expanding);
    // Added first, so tiles inserted at indexes 0..n-1 always land before it.
    m_layout->addItem(m_spacer);
}

QList<QWidget *> BottomList::tiles() const
{
    QList<QWidget *> found;
    for (int i = 0; i < m_layout->count(); ++i) {
        // The spacer has no widget and is skipped.
        if (QWidget *widget = m_layout->itemAt(i)->widget())
            found.append(widget);
    }
    return found;
}

void BottomList::setTiles(const QList<QWidget *> &tiles)
{
    const QSet<QWidget *> wanted(tiles.begin(), tiles.end());
    // Unwanted tiles leave first, so the rest compare position by position.
    for (int i = m_layout->count() - 1; i >= 0; --i) {
        QWidget *widget = m_layout->itemAt(i)->widget();
        if (widget && !wanted.contains(widget)) {
            // Only the layout item is freed; the widget is hidden but keeps its parent.
            delete m_layout->takeAt(i);
            widget->hide();
        }
    }
    for (int i = 0; i < tiles.size(); ++i) {
        QWidget *tile = tiles.at(i);
        QLayoutItem *item = m_layout->itemAt(i);
        if (item && item->widget() == tile)
            continue;
        // Example: row [A,B,C] and wanted [C,A]: B leaves, giving [A,C]; at 0 C is taken from
        // index 1 and inserted, giving [C,A].
        const int at = m_layout->indexOf(tile);
        if (at >= 0)
            delete m_layout->takeAt(at);
        m_layout->insertWidget(i, tile);
        tile->show();
    }
}
