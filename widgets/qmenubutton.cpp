/*
 * Connects the button's own click to popupmenu(), which runs the owned menu modally just below the
 * button. The menu's style sheet is built once, at construction, from menuStyleSheet().
 */
#include "widgets/qmenubutton.h"

#include <QMenu>

#include "core/global.h"

QMenuButton::QMenuButton(QWidget *parent)
    : QPushButton(parent), m_menu(new QMenu(this))
{
    connect(this, &QPushButton::clicked, this, &QMenuButton::popupmenu);
    m_menu->setStyleSheet(menuStyleSheet());
}

QString QMenuButton::menuStyleSheet()
{
    // Every size goes through scaled(); at scale 1, the items are 24 px high and 124 px wide, with
    // 6 px padding.
    return QStringLiteral("QMenu {background-color:rgb(57,57,61);border: 1px solid rgb(71, 71, 77);"
                          "border-radius:3px;color:#b2b2b2;padding:%1 %1 %1 %1;}")
               .arg(scaled(6))
        + QStringLiteral("QMenu::item {height:%1px;width:%2px;border-radius:%3px;color:#b2b2b2;"
                         "text-align:left;background-color:rgb(57,57,61);}")
              .arg(scaled(24))
              .arg(scaled(124))
              .arg(scaled(3))
        + QStringLiteral("QMenu::item:selected {background-color:#29abe2;color:#fff; }");
}

void QMenuButton::popupmenu()
{
    // The 5 px gap is added unscaled to the button's height.
    m_menu->exec(mapToGlobal(QPoint(0, height() + 5)));
}
