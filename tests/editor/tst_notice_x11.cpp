// A notice that comes on its own while the user types, on a real X display:
// the keys come through the window system to whichever window holds the
// keyboard, as a user's keys do, and none of them may end up anywhere but in
// the text box.
#include "tests/support/testsupport.h"

#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <memory>

#include "core/global.h"
#include "core/prompts.h"
#include "core/subtitleentry.h"
#include "editor/editorform.h"
#include "editor/form.h"
#include "editor/timelineform.h"
#include "platform/vlccommon.h"

namespace {

const QString kFailureStart = QStringLiteral("草稿自动保存失败：");

// The shown top-level windows with a label that starts with the text.
QList<QWidget *> showing(const QString &start)
{
    QList<QWidget *> found;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        for (const QLabel *label : window->findChildren<QLabel *>()) {
            if (label->window() == window && label->text().startsWith(start)) {
                found << window;
                break;
            }
        }
    }
    return found;
}

// One key pressed and released through the platform layer. Without a
// window it goes where the window system sends the keyboard: to the window
// that has the focus.
void key(QWindow *window, QChar c)
{
    int code = Qt::Key_Space;
    QString text(c);
    if (c == QLatin1Char('\r'))
        code = Qt::Key_Return;
    else if (c == QLatin1Char('\3'))
        code = Qt::Key_Enter;
    else if (c == QLatin1Char('\33'))
        code = Qt::Key_Escape;
    else if (c.isLetter())
        code = Qt::Key_A + (c.toUpper().unicode() - 'A');
    using Queued = QWindowSystemInterface::AsynchronousDelivery;
    QWindowSystemInterface::handleKeyEvent<Queued>(window, QEvent::KeyPress, code, Qt::NoModifier, text);
    QWindowSystemInterface::handleKeyEvent<Queued>(window, QEvent::KeyRelease, code, Qt::NoModifier, text);
}

// Types its text one key at a time on a timer, so it goes on inside any
// event loop a box may run. At `pauseAt` it calls `interrupt` and waits
// until `resumeWhen` holds (or a few seconds have passed) before the rest.
class Typist : public QObject
{
public:
    Typist(const QString &text, int pauseAt, std::function<void()> interrupt, std::function<bool()> resumeWhen)
        : m_text(text), m_pauseAt(pauseAt), m_interrupt(std::move(interrupt)), m_resumeWhen(std::move(resumeWhen))
    {
        m_timer.setInterval(25);
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_timer.start();
    }
    bool done() const { return m_next == m_text.size(); }

private:
    void tick()
    {
        if (done()) {
            m_timer.stop();
            return;
        }
        if (m_next == m_pauseAt && m_waited >= 0) {
            if (m_waited == 0)
                m_interrupt();
            if (!m_resumeWhen() && ++m_waited < 120)
                return;
            m_waited = -1;
        }
        key(nullptr, m_text.at(m_next++));
    }

    QString m_text;
    int m_pauseAt;
    std::function<void()> m_interrupt;
    std::function<bool()> m_resumeWhen;
    QTimer m_timer;
    int m_next = 0;
    int m_waited = 0;
};

// Counts the focus the widget loses.
class FocusLoss : public QObject
{
public:
    explicit FocusLoss(QWidget *watched) { watched->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::FocusOut)
            ++count;
        return false;
    }
};

QList<SubtitleEntry *> someCues()
{
    return {TestSupport::cue(1000, 2000, QStringLiteral("一")), TestSupport::cue(3000, 4000, QStringLiteral("二"))};
}

} // namespace

class TestNotice : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        VlcCommon::setExtraArgs({QStringLiteral("--vout=vdummy"), QStringLiteral("--aout=adummy")});
        QVERIFY(m_dir.isValid());
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    }

    // The autosave fails in the middle of a word: every key typed before,
    // during and after reaches the text box, the focus never leaves it, the
    // notice stays up through spaces and Enter, even sent to the notice
    // itself, and goes with a click on its button.
    void typingGoesOnThroughAFailedAutosave()
    {
        Global::m_currentsrtfile = m_dir.filePath(QStringLiteral("gone/draft.srt"));
        auto editor = std::make_unique<EditorForm>();
        Form *track = editor->timeline()->track();
        track->model()->replaceCues(someCues());
        editor->show();
        editor->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(editor.get()));
        auto *box = TestSupport::child<QTextEdit>(editor.get(), "textEdit_text");
        box->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), box);
        FocusLoss lost(box);
        // A box run modally that no key closes would hold the test forever.
        QTimer::singleShot(20000, [] {
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
        });

        const QString typed = QStringLiteral("hello world\rand on ");
        Typist typist(
            typed, 5, [track] { track->autosaveInBackground(); },
            [] { return !showing(kFailureStart).isEmpty(); });
        QTRY_VERIFY_WITH_TIMEOUT(typist.done(), 15000);
        QTest::qWait(100);

        QCOMPARE(box->toPlainText(), QStringLiteral("hello world\nand on "));
        QCOMPARE(lost.count, 0);
        QCOMPARE(QApplication::focusWidget(), box);
        QCOMPARE(QGuiApplication::focusWindow(), editor->windowHandle());
        QCOMPARE(showing(kFailureStart).size(), 1);
        QPointer<QWidget> notice = showing(kFailureStart).first();
        QVERIFY(notice != editor.get());
        QCOMPARE(notice->windowModality(), Qt::NonModal);
        // What keeps a window manager from handing it the keyboard.
        QVERIFY(notice->testAttribute(Qt::WA_ShowWithoutActivating));
        QVERIFY(notice->windowFlags() & Qt::WindowDoesNotAcceptFocus);

        // Keys that reach the notice anyway close nothing.
        QVERIFY(notice->windowHandle());
        for (QChar c : {QChar(' '), QChar('\r'), QChar('\3'), QChar('\33')})
            key(notice->windowHandle(), c);
        QTest::qWait(100);
        QVERIFY(notice && notice->isVisible());
        QCOMPARE(box->toPlainText(), QStringLiteral("hello world\nand on "));

        auto *button = notice->findChild<QPushButton *>();
        QVERIFY(button);
        TestSupport::queueUserClick(notice, button->mapTo(notice, button->rect().center()));
        QTRY_VERIFY(!notice || !notice->isVisible());
        QCOMPARE(QApplication::focusWidget(), box);
        QCOMPARE(lost.count, 0);
    }

    // The notice of a failed autosave speaks for the editor's draft while the
    // failure lasts: a later autosave that succeeds takes it away, but no
    // other notice over the editor, a failure after that is told again, and
    // putting the editor away takes the notice with it.
    void noticeLastsAsLongAsTheFailure()
    {
        const QString folder = m_dir.filePath(QStringLiteral("comes and goes"));
        Global::m_currentsrtfile = folder + QStringLiteral("/draft.srt");
        auto editor = std::make_unique<EditorForm>();
        Form *track = editor->timeline()->track();
        track->model()->replaceCues(someCues());
        editor->show();
        QVERIFY(QTest::qWaitForWindowExposed(editor.get()));

        track->autosavesrtfile();
        QCOMPARE(showing(kFailureStart).size(), 1);
        const QString other = QStringLiteral("另一件事");
        Prompts::notice(editor.get(), QStringLiteral("提示"), other);
        QCOMPARE(showing(other).size(), 1);
        QVERIFY(QDir().mkpath(folder));
        track->autosavesrtfile();
        QVERIFY(!track->saveFailed());
        QTRY_COMPARE(showing(kFailureStart).size(), 0);
        QCOMPARE(showing(other).size(), 1);
        showing(other).first()->close();

        QVERIFY(QDir(folder).removeRecursively());
        track->autosavesrtfile();
        QCOMPARE(showing(kFailureStart).size(), 1);
        editor->hide();
        QTRY_COMPARE(showing(kFailureStart).size(), 0);
    }

    // A notice already on screen is not stacked on itself when the same
    // thing is told again; another text, or the same once closed, is shown.
    void theSameNoticeIsNotStacked()
    {
        QWidget owner;
        owner.resize(400, 300);
        owner.show();
        owner.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&owner));
        const QString first = QStringLiteral("第一件事");
        const QString second = QStringLiteral("第二件事");
        Prompts::notice(&owner, QStringLiteral("提示"), first);
        Prompts::notice(&owner, QStringLiteral("提示"), first);
        Prompts::notice(&owner, QStringLiteral("提示"), second);
        QCOMPARE(showing(first).size(), 1);
        QCOMPARE(showing(second).size(), 1);
        QTest::qWait(100);
        QCOMPARE(QGuiApplication::focusWindow(), owner.windowHandle());

        QPointer<QWidget> shown = showing(first).first();
        auto *button = shown->findChild<QPushButton *>();
        TestSupport::queueUserClick(shown, button->mapTo(shown, button->rect().center()));
        QTRY_VERIFY(!shown);
        QCOMPARE(showing(first).size(), 0);
        Prompts::notice(&owner, QStringLiteral("提示"), first);
        QCOMPARE(showing(first).size(), 1);
        QCOMPARE(showing(second).size(), 1);
    }
};

CAPLUME_TEST_MAIN(TestNotice)
#include "tst_notice_x11.moc"
