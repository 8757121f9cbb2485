/*
 * Prepares one test process: prepareEnvironment runs before the application object and points HOME
 * and the XDG folders at a single temporary folder, picks the offscreen platform when none is set,
 * and installs the handler that aborts on failed connects; prepareApplication runs once the
 * application exists. The other functions are helpers the tests call: building cues, sending mouse
 * events directly or queueing them through the platform layer, reading and writing file bytes,
 * placing non-regular files, reading subtitles back, and answering dialogs on a later turn of the
 * event loop.
 */
#include "tests/support/testsupport.h"

#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

#include "core/global.h"
#include "core/srtreader.h"
#include "core/subtitleentry.h"
#include "widgets/tipdialog.h"
#include "editor/form.h"

namespace TestSupport {

namespace {

// The handler that was in place before failOnBadConnect, called first so every message is still
// printed; null when Qt's default was in place.
QtMessageHandler previousHandler = nullptr;

void failOnBadConnect(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    if (previousHandler)
        previousHandler(type, context, msg);
    // Only warnings whose text starts with "QObject::connect:" abort; every other message just
    // passes through.
    if (type == QtWarningMsg && msg.startsWith(QLatin1String("QObject::connect:"))) {
        std::fprintf(stderr, "FAIL: a signal or slot does not exist: %s\n", qPrintable(msg));
        std::abort();
    }
}

// A function-local static, so the folder is made on the first call, shared by every later call in
// the process, and removed when the process exits.
QTemporaryDir *home()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/caplume-test-XXXXXX"));
    return &dir;
}

} // namespace

QString homeFolder()
{
    return home()->path();
}

void prepareEnvironment()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    const QString root = homeFolder();
    const QByteArray base = QFile::encodeName(root);
    for (const char *sub : {"config", "data", "cache", "Documents", "Desktop", "runtime"})
        QDir(root).mkpath(QString::fromLatin1(sub));
    // The runtime folder is owner-only (0700), as the XDG runtime directory must be.
    QFile::setPermissions(root + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // No session bus: nothing reaches the user's desktop, and the file
    // manager fall-back to QDesktopServices is what runs.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("HOME", base);
    qputenv("XDG_CONFIG_HOME", base + "/config");
    qputenv("XDG_DATA_HOME", base + "/data");
    qputenv("XDG_CACHE_HOME", base + "/cache");
    qputenv("XDG_RUNTIME_DIR", base + "/runtime");
    qputenv("XDG_DOCUMENTS_DIR", base + "/Documents");
    qputenv("XDG_DESKTOP_DIR", base + "/Desktop");
    // Test mode sends QStandardPaths to its own test locations rather than the ones the
    // environment names.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("tarnwick"));
    QCoreApplication::setApplicationName(QStringLiteral("orvane"));
    installConnectGuard();
}

void installConnectGuard()
{
    const QtMessageHandler old = qInstallMessageHandler(failOnBadConnect);
    // Installing twice would otherwise store failOnBadConnect as its own predecessor and make it
    // call itself without end.
    if (old != failOnBadConnect)
        previousHandler = old;
}

void prepareApplication()
{
    Global::m_scale = 1.0f;
}

SubtitleEntry *cue(int start, int end, const QString &text)
{
    auto *entry = new SubtitleEntry;
    entry->setStart(start);
    entry->setEnd(end);
    entry->text = text;
    return entry;
}

void queueUserClick(QWidget *window, QPoint local)
{
    QWindow *handle = window->window()->windowHandle();
    // The window handle expects coordinates relative to the top-level window, so the local point
    // is mapped there; the global point goes alongside.
    const QPoint at = window->mapTo(window->window(), local);
    const QPoint global = window->mapToGlobal(local);
    using Queued = QWindowSystemInterface::AsynchronousDelivery;
    QWindowSystemInterface::handleMouseEvent<Queued>(handle, at, global, Qt::LeftButton, Qt::LeftButton,
                                                     QEvent::MouseButtonPress);
    // The release reports no buttons held while naming the left button as the one that changed.
    QWindowSystemInterface::handleMouseEvent<Queued>(handle, at, global, Qt::NoButton, Qt::LeftButton,
                                                     QEvent::MouseButtonRelease);
}

PressWatcher::PressWatcher(std::function<void()> onPress)
    : m_onPress(std::move(onPress))
{
    qApp->installEventFilter(this);
}

PressWatcher::~PressWatcher()
{
    qApp->removeEventFilter(this);
}

bool PressWatcher::eventFilter(QObject *watched, QEvent *event)
{
    // Only presses delivered to a window object count, so one press is not counted again at each
    // widget it is passed on to.
    if (event->type() == QEvent::MouseButtonPress && watched->isWindowType())
        m_onPress();
    // Returning false lets every event go on to its target unchanged.
    return false;
}

void sendMouse(QWidget *target, QEvent::Type type, QPoint local, QPoint global, Qt::MouseButton button)
{
    // A release holds nothing; a press or a move holds the given button.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, local, local, global, type == QEvent::MouseMove ? Qt::NoButton : button, held,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    // The placeholder makes a comparison against expected bytes fail visibly instead of matching
    // an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // QVERIFY and QCOMPARE return from this function on failure, marking the current test failed.
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

void addNonFileRows()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("cause");
    QTest::newRow("link to a file") << "link" << "符号链接";
    QTest::newRow("link to nothing") << "dangling" << "符号链接";
    QTest::newRow("folder") << "folder" << "文件夹";
    QTest::newRow("pipe") << "fifo" << "不是普通文件";
}

void putNonFile(const QString &kind, const QString &path, const QString &linkTarget)
{
    if (kind == QLatin1String("link") || kind == QLatin1String("dangling"))
        QVERIFY(QFile::link(linkTarget, path));
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(path));
    else
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
}

QStringList srtTexts(const QString &path)
{
    QList<SubtitleEntry *> cues;
    // The loaded entries belong to the caller, so they are deleted once their texts are copied.
    Form::loadSrtFile(path, QByteArray(), &cues);
    QStringList texts;
    for (const SubtitleEntry *c : cues)
        texts << c->text;
    qDeleteAll(cues);
    return texts;
}

void answerTipLater(TipDialog *dialog, const QString &answer, int *asked)
{
    // With the dialog as context, the call waits for the dialog's own event loop and is dropped if
    // the dialog is destroyed first.
    QTimer::singleShot(0, dialog, [dialog, answer, asked] {
        ++*asked;
        if (answer.startsWith(QLatin1String("tick")))
            dialog->findChild<QCheckBox *>(QStringLiteral("checkBox"))->setChecked(true);
        // Any answer not ending in "ok" presses cancel.
        const char *button = answer.endsWith(QLatin1String("ok")) ? "pushButton_ok" : "pushButton_cancel";
        QTest::mouseClick(dialog->findChild<QPushButton *>(QLatin1String(button)), Qt::LeftButton);
    });
}

void closeNextModal()
{
    // Each turn that finds no modal widget schedules another look on the next turn.
    QTimer::singleShot(0, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
        else
            closeNextModal();
    });
}

} // namespace TestSupport
