/*
 * Tests for the Form timeline widget: each test builds a Form, sets its size, duration and undo
 * stack, loads cues through its model, then drives it by calling slots or sending synthetic mouse
 * events. Signal spies, the undo stack and the shared global list show the effects. The global
 * flags are reset before each test because Form reads and writes shared Global state.
 */
#include "tests/support/testsupport.h"

#include <QSignalSpy>
#include <QUndoStack>

#include "core/global.h"
#include "core/subtitleentry.h"
#include "editor/form.h"
#include "tests/support/scriptedprompts.h"

namespace {

using TestSupport::cue;

void sendMouse(QWidget *w, QEvent::Type type, QPoint pos, Qt::MouseButton button,
               Qt::MouseButtons held)
{
    // The global position is mapped from the widget so handlers that read either coordinate agree;
    // sendEvent delivers at once, so the effects can be checked on the next line.
    QMouseEvent event(type, pos, w->mapToGlobal(pos), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

} // namespace

// The widget's own share: it owns the list that the program shares, hands
// its mouse events on and relays the signals.
class TestForm : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init before every test function, so flags left set by one test cannot change
    // how the next one behaves.
    void init()
    {
        Global::Ismorelanguagesub = false;
        Global::m_allMoveMode = false;
    }

    void sharesItsListAndDefaults()
    {
        {
            Form form;
            QCOMPARE(Global::p_videolist, form.model()->list());
            QCOMPARE(form.getduration(), 1000000);
            QCOMPARE(form.getcurtime(), 10000);
            QCOMPARE(form.pixelPerSecond(), 50);
            QCOMPARE(form.viewWidth(), 800);
            QVERIFY(!form.hasMouseTracking());
            QCOMPARE(form.contextMenuPolicy(), Qt::DefaultContextMenu);
            form.setpixelpersecond(100);
            form.setviewwidth(640);
            form.setscrollpos(30);
            QCOMPARE(form.pixelPerSecond(), 100);
            QCOMPARE(form.viewWidth(), 640);
            QCOMPARE(form.scrollPos(), 30);
        }
        // The Form lived only in the inner block, so its destruction must have reset the shared
        // list pointer to null.
        QCOMPARE(Global::p_videolist, static_cast<QList<SubtitleEntry *> *>(nullptr));
    }

    void mouseDragThroughTheWidget()
    {
        QUndoStack stack;
        Form form;
        form.resize(1000, 160);
        form.setduration(100000);
        form.setundostack(&stack);
        form.model()->replaceCues({cue(10000, 20000, QStringLiteral("one")),
                                   cue(60000, 70000, QStringLiteral("two"))});
        QSignalSpy text(&form, &Form::sendindextext);
        QSignalSpy seg(&form, &Form::sendsegtime);

        // With 1000 px over 100000 ms each pixel is 100 ms, so x=650 is 65000 ms, inside the
        // second cue (60000–70000).
        sendMouse(&form, QEvent::MouseButtonPress, QPoint(650, 40), Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(form.cursor().shape(), Qt::OpenHandCursor);
        QCOMPARE(form.getsegmenttext(), QStringLiteral("two"));
        QCOMPARE(text.size(), 1);
        sendMouse(&form, QEvent::MouseMove, QPoint(640, 40), Qt::NoButton, Qt::LeftButton);
        sendMouse(&form, QEvent::MouseButtonRelease, QPoint(640, 40), Qt::LeftButton, Qt::NoButton);
        QCOMPARE(form.cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(seg.size(), 2);
        // Dragging 10 px left moves the cue by 10 × 100 = 1000 ms, so the start goes from 60000 to
        // 59000.
        QCOMPARE(seg.last().at(0).toString(), QStringLiteral("00:00:59.000"));
        QCOMPARE(stack.count(), 2);

        // A move without the left button held does nothing.
        sendMouse(&form, QEvent::MouseButtonPress, QPoint(650, 40), Qt::LeftButton, Qt::LeftButton);
        sendMouse(&form, QEvent::MouseMove, QPoint(600, 40), Qt::NoButton, Qt::RightButton);
        sendMouse(&form, QEvent::MouseButtonRelease, QPoint(600, 40), Qt::LeftButton, Qt::NoButton);
        // The start stays at the 59000 set by the first drag, and no undo entry is added.
        QCOMPARE(form.model()->list()->at(1)->start, 59000);
        QCOMPARE(stack.count(), 2);
    }

    void doubleClickDoesNothing()
    {
        Form form;
        form.resize(1000, 160);
        form.setduration(100000);
        form.model()->replaceCues({cue(10000, 20000, QStringLiteral("one"))});
        QSignalSpy pause(&form, &Form::sendpause);
        sendMouse(&form, QEvent::MouseButtonPress, QPoint(300, 40), Qt::LeftButton, Qt::LeftButton);
        sendMouse(&form, QEvent::MouseButtonRelease, QPoint(300, 40), Qt::LeftButton, Qt::NoButton);
        // The click at x=300 lands on no cue and sets the current time to 300 × 100 = 30000 ms.
        QCOMPARE(form.getcurtime(), 30000);
        // x=150 is 15000 ms, inside the cue, yet the double click neither seeks nor selects.
        sendMouse(&form, QEvent::MouseButtonDblClick, QPoint(150, 40), Qt::LeftButton, Qt::LeftButton);
        sendMouse(&form, QEvent::MouseButtonRelease, QPoint(150, 40), Qt::LeftButton, Qt::NoButton);
        QCOMPARE(form.getcurtime(), 30000);
        QCOMPARE(form.model()->selIndex(), -1);
        // The single count means only the first click emitted the pause signal.
        QCOMPARE(pause.size(), 1);
    }

    void deleteWithoutSelectionAsks()
    {
        ScriptedPrompts prompts;
        QUndoStack stack;
        Form form;
        form.setundostack(&stack);
        form.model()->replaceCues({cue(1000, 2000, QStringLiteral("a"))});
        QSignalSpy changed(&form, &Form::sendtxtchange);
        QSignalSpy addDel(&form, &Form::send_adddel);
        // With no cue under the current time, the delete slot only shows a prompt and changes
        // nothing.
        form.slot_delChange();
        QCOMPARE(prompts.asked.size(), 1);
        QCOMPARE(prompts.asked.at(0).title, QStringLiteral("提示"));
        QCOMPARE(prompts.asked.at(0).text, QStringLiteral("请选中需要删除的字幕块。"));
        QCOMPARE(stack.count(), 0);
        QCOMPARE(changed.size(), 0);

        // 1500 ms falls inside the only cue (1000–2000), so the next delete removes it without
        // asking.
        form.setcurtime(1500);
        form.slot_delChange();
        QCOMPARE(prompts.asked.size(), 1);
        QVERIFY(Global::p_videolist->isEmpty());
        QCOMPARE(changed.size(), 1);
        QCOMPARE(addDel.size(), 1);

        // Clearing also empties the undo history and sets the current time back to zero.
        form.clearsubtitle();
        QVERIFY(!stack.canUndo());
        QCOMPARE(form.getcurtime(), 0);
    }
};

CAPLUME_TEST_MAIN(TestForm)
#include "tst_form.moc"
