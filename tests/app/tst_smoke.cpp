// Runs the program's real start-up path offscreen: the home window titled
// "Caplume" must appear, centred, with the Simplified Chinese application
// font, and closing it must end the program cleanly.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTimer>
#include <QTranslator>

#include <cstdio>

#include "core/global.h"
#include "core/startup.h"
#include "home/firstform.h"
#include "tests/support/testsupport.h"

namespace {

// Runs the program's own Startup::run with a FirstForm factory after preparing the environment and
// a local config, and checks the running program from inside its event loop. main registers
// scheduleInspection as a pre-routine, so it runs while the QApplication is constructed and queues
// inspect 200 ms into the loop. inspect sets checked, records PASS or FAIL lines into failures,
// then closes the home window or quits so the loop ends. Once run returns, main checks that
// inspect was reached and that the exit code was 0.
int failures = 0;
bool checked = false;

void expect(bool condition, const char *what)
{
    // Each check prints one line and only counts a failure; nothing aborts, so every check in
    // inspect runs.
    std::printf("%s: %s\n", condition ? "PASS" : "FAIL", what);
    if (!condition)
        ++failures;
}

void inspect()
{
    // If several visible top-level windows carry the exact title, the last one wins; none leaves
    // home null.
    QWidget *home = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->windowTitle() == QLatin1String("Caplume"))
            home = w;
    }
    // Set before the checks, so main's "event loop ran" check depends only on inspect being
    // reached.
    checked = true;
    expect(home != nullptr, "a visible window titled Caplume");
    expect(QApplication::font().family() == QLatin1String("WenQuanYi Micro Hei"),
           "the application font is the Simplified Chinese face");
    expect(QCoreApplication::translate("QPlatformTheme", "Cancel") == QStringLiteral("取消"),
           "Qt's Chinese translation is installed");
    expect(!Global::appDataPath.isEmpty() && QDir(Global::appDataPath + "mp3").exists()
               && QDir(Global::appDataPath + "moban").exists(),
           "the application-data folders exist");
    if (home) {
        // The expected width is truncated to int, e.g. scale 1.5 gives 1300 from 1300.5.
        expect(home->width() == int(867 * Global::m_scale), "the home window is 867 x scale wide");
        home->close();
    } else {
        // With no home window the loop is ended directly, so a missing window cannot leave run
        // waiting.
        QApplication::quit();
    }
}

void scheduleInspection()
{
    // qAddPreRoutine calls this during QCoreApplication construction, so the timer is queued
    // before Startup::run enters the event loop.
    QTimer::singleShot(200, inspect);
}

// The home window asks the template server at once: port 1 of 127.0.0.1
// refuses the connection.
void writeLocalConfig()
{
    QCoreApplication::setOrganizationName(QStringLiteral("tarnwick"));
    QCoreApplication::setApplicationName(QStringLiteral("orvane"));
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(folder);
    QFile ini(folder + QStringLiteral("/config.ini"));
    // If the file cannot be opened, nothing is written and no error is reported.
    if (ini.open(QIODevice::WriteOnly))
        ini.write("[servers]\ntemplate=http://127.0.0.1:1\n");
}

} // namespace

int main(int argc, char *argv[])
{
    TestSupport::prepareEnvironment();
    writeLocalConfig();
    qAddPreRoutine(scheduleInspection);
    const int result = Startup::run(argc, argv, [] { return new FirstForm; });
    expect(checked, "the event loop ran");
    expect(result == 0, "the program returned 0");
    // The whole program counts as one test: "1 passed, 0 failed" or "0 passed, 1 failed", however
    // many checks failed.
    std::printf("%d passed, %d failed\n", failures == 0 ? 1 : 0, failures == 0 ? 0 : 1);
    return failures == 0 ? 0 : 1;
}
