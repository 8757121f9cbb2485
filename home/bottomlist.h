#ifndef BOTTOMLIST_H
#define BOTTOMLIST_H

#include <QWidget>

class QHBoxLayout;
class QSpacerItem;

// The row that holds the draft tiles inside the strip's scroll area.
class BottomList : public QWidget
{
    Q_OBJECT

public:
    explicit BottomList(QWidget *parent = nullptr);

    QHBoxLayout *tileLayout() const { return m_layout; }
    // Puts exactly these tiles in this order before the trailing spacer.
    // Tiles already in place stay; tiles that are no longer wanted leave the
    // row hidden (their records free them).
    void setTiles(const QList<QWidget *> &tiles);
    // The tiles in their order.
    QList<QWidget *> tiles() const;

private:
    QHBoxLayout *m_layout;
    QSpacerItem *m_spacer;
};

#endif // BOTTOMLIST_H
