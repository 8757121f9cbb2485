#ifndef TESTSUPPORT_H
#define TESTSUPPORT_H

#include <QApplication>
#include <QtTest>

#include <functional>

class SubtitleEntry;
class TipDialog;

// A fault the test shows and the player does not mend yet, named in the
// README: seen, the test is skipped saying what it saw; with
// CAPLUME_KNOWN_FAULTS set it fails as any other check.
#define CAPLUME_KNOWN_FAULT(seen, what)                                                                      \
    do {                                                                                                     \
        if ((seen) && !qEnvironmentVariableIsSet("CAPLUME_KNOWN_FAULTS"))                                    \
            QSKIP(qPrintable(QStringLiteral("a known fault: ") + (what)));                                   \
    } while (0)

namespace TestSupport {

// Before the application object: offscreen platform (unless the test runs
// under X), HOME and the XDG folders in a temporary folder of the process,
// Qt's test-mode paths, and a message handler that aborts the test on
// "QObject::connect:" warnings.
void prepareEnvironment();

// Aborts the process on "QObject::connect:" warnings. Installed by
// prepareEnvironment(); QtTest replaces it while test functions run, so
// CTest also fails every test whose output holds such a warning.
void installConnectGuard();

// After the application object: the UI scale 1.0.
void prepareApplication();

// The temporary home folder of this test process.
QString homeFolder();

// A new cue with both times and their mirrors set; the caller owns it.
SubtitleEntry *cue(int start, int end, const QString &text = QString());

// Sends a mouse event with the left (or the given) button: held from the
// press until the release; a move carries the held button only.
void sendMouse(QWidget *target, QEvent::Type type, QPoint local, QPoint global,
               Qt::MouseButton button = Qt::LeftButton);

// Queues a left click at `local` in the widget's window through the
// platform layer, so it arrives as a user's click does: only when the event
// loop takes user input.
void queueUserClick(QWidget *window, QPoint local);

// While it lives, calls onPress for every mouse press that reaches a window
// of the application.
class PressWatcher : public QObject
{
public:
    explicit PressWatcher(std::function<void()> onPress);
    ~PressWatcher() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void()> m_onPress;
};

// The named child object; aborts the test program when it is missing, so a
// renamed form object cannot pass unnoticed.
template<typename T>
T *child(QObject *parent, const char *name)
{
    T *found = parent->findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("missing child %s", name);
    return found;
}

template<typename T>
T *child(QObject &parent, const char *name)
{
    return child<T>(&parent, name);
}

// A file's bytes, or "<unreadable>" when it cannot be read.
QByteArray readBytes(const QString &path);

// Writes the bytes, failing the current test when that is not possible.
void writeBytes(const QString &path, const QByteArray &bytes);

// Something other than a regular file in a data file's place, as rows of
// the current test's table: columns "kind" ("link", "dangling", "folder",
// "fifo") and "cause" (what the refusal says).
void addNonFileRows();
// Puts that kind at the path; a link points to `linkTarget`, which the
// caller fills or not. Fails the current test when it cannot.
void putNonFile(const QString &kind, const QString &path, const QString &linkTarget);

// The cue texts of a subtitle file as the program reads it back.
QStringList srtTexts(const QString &path);

// Answers a TipDialog question once its loop runs: "ok", "cancel",
// "tick-ok" or "tick-cancel" (ticks "不再提示" first); counts it in `asked`.
void answerTipLater(TipDialog *dialog, const QString &answer, int *asked);

// Closes the modal dialog that comes up next (a result box run by exec()),
// looking for it on every turn of the event loop until it is there.
void closeNextModal();

} // namespace TestSupport

// QTEST_MAIN with the test environment of the project.
#define CAPLUME_TEST_MAIN(TestObject)                                     \
    int main(int argc, char *argv[])                                      \
    {                                                                     \
        CAPLUME_TEST_RUN(TestObject)                                      \
    }

// The body of that main, for a main that does something else first.
#define CAPLUME_TEST_RUN(TestObject)                                      \
    TestSupport::prepareEnvironment();                                    \
    QApplication app(argc, argv);                                         \
    TestSupport::prepareApplication();                                    \
    TestObject tc;                                                        \
    QTEST_SET_MAIN_SOURCE_PATH                                            \
    return QTest::qExec(&tc, argc, argv);

#endif // TESTSUPPORT_H
