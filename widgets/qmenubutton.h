#ifndef QMENUBUTTON_H
#define QMENUBUTTON_H

#include <QPushButton>

class QMenu;

// A push button that owns a styled drop-down menu and opens it 5 px under
// its own left edge when clicked.
class QMenuButton : public QPushButton
{
    Q_OBJECT
public:
    explicit QMenuButton(QWidget *parent = nullptr);

    QMenu *getmenu() const { return m_menu; }

    // The drop-down's style sheet at the current UI scale.
    static QString menuStyleSheet();

public Q_SLOTS:
    // Runs the menu modally; returns when it closes.
    void popupmenu();

private:
    QMenu *m_menu;
};

#endif // QMENUBUTTON_H
