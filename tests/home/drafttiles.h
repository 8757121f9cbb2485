#ifndef DRAFTTILES_H
#define DRAFTTILES_H

// What the drafts tests do with the tiles of Global::m_historylist.
#include <QAction>
#include <QCheckBox>
#include <QMenu>

#include "core/global.h"
#include "widgets/qmenubutton.h"
#include "home/bottomsegform.h"
#include "home/historyrecord.h"
#include "tests/support/testsupport.h"

namespace DraftTiles {

inline BottomsegForm *tile(int i)
{
    return Global::m_historylist.at(i)->tile;
}

// The tile's menu entry with this text; the tile gets its form first (off
// view it has none yet).
inline QAction *menuEntry(BottomsegForm *tile, const QString &text)
{
    tile->build();
    auto *button = TestSupport::child<QMenuButton>(tile, "pushButton_opr");
    for (QAction *action : button->getmenu()->actions()) {
        if (action->text() == text)
            return action;
    }
    qFatal("missing menu entry %s", qPrintable(text));
    return nullptr;
}

inline QCheckBox *checkBox(int i)
{
    tile(i)->build();
    return TestSupport::child<QCheckBox>(tile(i), "checkBox");
}

} // namespace DraftTiles

#endif // DRAFTTILES_H
