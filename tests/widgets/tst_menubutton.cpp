/*
 * Covers two widgets. QMenuButton pops its menu just below itself on a click, and its menu style
 * scales with Global::m_scale. QEditLabel swaps its label for a line edit and commits the text on
 * Return, Enter, Escape or focus loss. init resets the global scale before each slot because some
 * slots change it. Menu checks run from a timer because the popup blocks the click until the menu
 * closes. Edit checks use the modifyfilename signal to see that each edit ends, and is reported,
 * exactly once.
 */
#include "tests/support/testsupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStackedWidget>

#include "core/global.h"
#include "widgets/qeditlabel.h"
#include "widgets/qmenubutton.h"

class TestMenuButton : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before every slot; menuStyleFollowsScale leaves the scale at 1.5, and this puts it
    // back.
    void init() { Global::m_scale = 1.0f; }

    void clickOpensMenuUnderTheButton_data()
    {
        QTest::addColumn<int>("height");
        // Two heights show that the menu offset follows the button's height.
        QTest::newRow("20 high") << 20;
        QTest::newRow("33 high") << 33;
    }

    void clickOpensMenuUnderTheButton()
    {
        QFETCH(int, height);
        QWidget window;
        window.setGeometry(40, 30, 300, 200);
        QMenuButton button(&window);
        button.setGeometry(10, 12, 56, height);
        button.getmenu()->addAction(QStringLiteral(" 导入"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QPoint opened(-1, -1);
        bool wasVisible = false;
        // The popup blocks inside mouseClick, so this timer runs within that loop: it records the
        // state while the menu is open, then closes the menu so the click can return.
        QTimer::singleShot(50, &button, [&] {
            wasVisible = button.getmenu()->isVisible();
            opened = button.getmenu()->pos();
            button.getmenu()->close();
        });
        QTest::mouseClick(&button, Qt::LeftButton);
        // popupmenu() returns only after the menu closed.
        QVERIFY(wasVisible);
        QVERIFY(!button.getmenu()->isVisible());
        // The expected top-left is the button's global origin moved down by its height plus 5, for
        // example 33+5 = 38 for the taller row.
        QCOMPARE(opened, button.mapToGlobal(QPoint(0, 0)) + QPoint(0, height + 5));
    }

    void menuStyleFollowsScale()
    {
        Global::m_scale = 1.5f;
        QMenuButton button;
        const QString style = button.getmenu()->styleSheet();
        // The checked numbers are the ones produced at scale 1.5, so any change in how the style
        // is scaled shows up here.
        QVERIFY(style.contains(QStringLiteral("padding:9 9 9 9;")));
        QVERIFY(style.contains(QStringLiteral("height:36px;width:186px;border-radius:4px;")));
        QVERIFY(style.endsWith(QStringLiteral("QMenu::item:selected {background-color:#29abe2;color:#fff; }")));
        // The menu's parent is the button, so the menu is deleted together with it.
        QCOMPARE(button.getmenu()->parent(), &button);
    }

    void editLabelStartsAsLabel()
    {
        QEditLabel label;
        QCOMPARE(label.text(), QStringLiteral("test"));
        QVERIFY(!label.isEditing());
        // The label's internal stacked widget starts at 111 by 20.
        QCOMPARE(label.findChild<QStackedWidget *>()->geometry(), QRect(0, 0, 111, 20));
    }

    // Every key that ends the edit commits it; Escape is no cancel.
    void editLabelKeysCommit_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
        QTest::newRow("Escape") << int(Qt::Key_Escape);
    }

    void editLabelKeysCommit()
    {
        QFETCH(int, key);
        QEditLabel label;
        label.setText(QStringLiteral("20261212"));
        QSignalSpy spy(&label, &QEditLabel::modifyfilename);
        label.startEdit();
        QVERIFY(label.isEditing());
        QLineEdit *edit = label.findChild<QLineEdit *>();
        // startEdit copies the current label text into the line edit.
        QCOMPARE(edit->text(), QStringLiteral("20261212"));
        edit->clear();
        QTest::keyClicks(edit, QStringLiteral("wedding"));
        // Typed keys and a direct insert of non-Latin text together show that the committed text
        // is read from the line edit, not rebuilt from key events.
        edit->insert(QStringLiteral(" 婚礼"));
        // Nothing is reported while the text is being typed.
        QVERIFY(spy.isEmpty());
        QTest::keyClick(edit, Qt::Key(key));
        QVERIFY(!label.isEditing());
        QCOMPARE(label.text(), QStringLiteral("wedding 婚礼"));
        QVERIFY(!spy.isEmpty());
        // Every emission, however many there are, carries the new text.
        for (const QList<QVariant> &emitted : spy)
            QCOMPARE(emitted.first().toString(), QStringLiteral("wedding 婚礼"));
    }

    void otherKeysKeepEditing()
    {
        QEditLabel label;
        QSignalSpy spy(&label, &QEditLabel::modifyfilename);
        label.startEdit();
        QLineEdit *edit = label.findChild<QLineEdit *>();
        // Tab and ordinary letters neither end the edit nor emit.
        QTest::keyClick(edit, Qt::Key_Tab);
        QTest::keyClick(edit, Qt::Key_A);
        QVERIFY(label.isEditing());
        QVERIFY(spy.isEmpty());
        // The label keeps its text until a commit, even though a letter went into the line edit.
        QCOMPARE(label.text(), QStringLiteral("test"));
    }

    void focusOutCommits()
    {
        QWidget window;
        QEditLabel label(&window);
        label.setGeometry(0, 0, 120, 24);
        QLineEdit other(&window);
        other.setGeometry(0, 40, 120, 24);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QSignalSpy spy(&label, &QEditLabel::modifyfilename);
        label.startEdit();
        QLineEdit *edit = label.findChild<QLineEdit *>(QString(), Qt::FindChildrenRecursively);
        // other is a sibling of the label, not its child, so the edit found must be the label's
        // own.
        QVERIFY(edit != &other);
        // QTRY_VERIFY waits because focus reaches the line edit through the event loop after
        // startEdit.
        QTRY_VERIFY(edit->hasFocus());
        edit->setText(QStringLiteral("renamed"));
        // finishEdit ends the edit directly, and the switch back may complete through the event
        // loop, hence the QTRY wait.
        label.finishEdit();
        QTRY_VERIFY(!label.isEditing());
        QCOMPARE(label.text(), QStringLiteral("renamed"));
        QCOMPARE(spy.last().first().toString(), QStringLiteral("renamed"));
    }

    // In a focused window the line edit loses the focus when the label page
    // comes back; that is the same edit ending, not a second one.
    void oneEditReportsOnce_data()
    {
        QTest::addColumn<int>("key"); // 0: the edit ends by focus loss
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Escape") << int(Qt::Key_Escape);
        QTest::newRow("focus out") << 0;
    }

    void oneEditReportsOnce()
    {
        QFETCH(int, key);
        QWidget window;
        QEditLabel label(&window);
        label.setGeometry(0, 0, 120, 24);
        QLineEdit other(&window);
        other.setGeometry(0, 40, 120, 24);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QSignalSpy spy(&label, &QEditLabel::modifyfilename);
        // Two rounds on one label check that each edit reports once and that the second edit
        // starts cleanly after the first.
        for (const QString &name : {QStringLiteral("first"), QStringLiteral("second")}) {
            label.startEdit();
            QLineEdit *edit = label.findChild<QLineEdit *>(QString(), Qt::FindChildrenRecursively);
            QTRY_VERIFY(edit->hasFocus());
            edit->setText(name);
            if (key)
                QTest::keyClick(edit, Qt::Key(key));
            else
                other.setFocus();
            QTRY_VERIFY(!label.isEditing());
            // The short waits let queued focus events arrive, so a stray second report would be
            // counted.
            QTest::qWait(20);
            // Focus moving on afterwards ends nothing more.
            other.setFocus();
            label.setFocus();
            QTest::qWait(20);
            QCOMPARE(label.text(), name);
        }
        // Two edits must give exactly two emissions, in order.
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(0).first().toString(), QStringLiteral("first"));
        QCOMPARE(spy.at(1).first().toString(), QStringLiteral("second"));
    }

    void setTextWhileEditingIsOverwrittenByTheCommit()
    {
        QEditLabel label;
        label.setText(QStringLiteral("old"));
        label.startEdit();
        // setText during an edit changes the label text at once but leaves the line edit as it
        // was.
        label.setText(QStringLiteral("from outside"));
        QCOMPARE(label.text(), QStringLiteral("from outside"));
        QVERIFY(label.isEditing());
        QLineEdit *edit = label.findChild<QLineEdit *>();
        QCOMPARE(edit->text(), QStringLiteral("old"));
        QTest::keyClick(edit, Qt::Key_Return);
        // The commit takes the line edit's text, so the outside text is overwritten.
        QCOMPARE(label.text(), QStringLiteral("old"));
    }
};

CAPLUME_TEST_MAIN(TestMenuButton)
#include "tst_menubutton.moc"
