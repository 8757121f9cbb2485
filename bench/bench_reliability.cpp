// Roads of the program against a server whose answers never end, one after
// the other in one process: the template list at start, a picture named in a
// good catalogue, and the update check over its three hosts. Each road runs
// as the program runs it (the template thread, the update dialog) and must
// end failed with nothing kept.
//   bench_reliability endless <base address>
// <base>/endless/... never ends; <base>/good/list.xml is a catalogue naming
// <base>/endless/pic.png. Prints one line per road:
//   <road> <idle MB> <peak growth MB> <failed: 1|0>
// and exits 1 when a road did not end or kept something.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <functional>

#include "account/processdialog.h"
#include "account/upgradedialog.h"
#include "bench/procstatus.h"
#include "core/appconfig.h"
#include "core/global.h"
#include "style/mobaninfo.h"
#include "style/mobanitem.h"
#include "style/mobanthread.h"

namespace {

bool resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Runs the road from an idle state; prints its line; false when it failed
// to end or kept something.
bool measure(const char *name, const std::function<bool()> &road)
{
    settle(200);
    const long idle = statusKb("VmRSS:");
    if (idle < 0 || !resetPeak()) {
        std::fprintf(stderr, "cannot read the memory figures\n");
        return false;
    }
    const bool failed = road();
    const long peak = statusKb("VmHWM:");
    std::printf("%s %.1f %.1f %d\n", name, idle / 1024.0, (peak - idle) / 1024.0, failed ? 1 : 0);
    std::fflush(stdout);
    return failed;
}

// The template thread at start; true when it ended and took no list.
bool templateRoad(const QString &listUrl, const QString &picture)
{
    Global::mobanlistUrl = listUrl;
    Global::customermobanUrl = listUrl;
    MobanList::clear();
    QFile::remove(picture);
    bool ended = false;
    {
        MobanInfo info;
        ended = waitFor([&] { return info.thread()->isFinished(); }, 60000);
        // The picture stage runs after the list is handed over.
        settle(100);
    }
    bool keptRecord = false;
    for (const mobanitem *record : MobanList::catalogue())
        keptRecord = keptRecord || record->name == QLatin1String("endless");
    const bool pictureWritten = QFile::exists(picture);
    if (!ended)
        std::fprintf(stderr, "the template thread did not end\n");
    if (pictureWritten)
        std::fprintf(stderr, "a picture was written from an endless answer\n");
    return ended && !pictureWritten && (listUrl.contains(QLatin1String("/good/")) || !keptRecord);
}

bool updateRoad(const QString &base)
{
    AppConfig config = AppConfig::current();
    config.makerSite = base + QStringLiteral("/endless/a");
    config.productSite = base + QStringLiteral("/endless/p");
    config.makerSecondSite = base + QStringLiteral("/endless/b/");
    AppConfig::set(config);
    QFile::remove(UpgradeDialog::descriptionPath());
    UpgradeDialog dialog;
    // The check starts shortly after construction and asks the hosts in turn.
    settle(300);
    const bool ended = waitFor([&] { return dialog.hostCounter() >= 3 || dialog.hasNewVersion(); }, 60000);
    settle(200);
    const bool kept = QFile::exists(UpgradeDialog::descriptionPath()) || dialog.hasNewVersion();
    if (!ended)
        std::fprintf(stderr, "the update check did not end (host %d)\n", dialog.hostCounter());
    return ended && !kept;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3 || qstrcmp(argv[1], "endless") != 0) {
        std::fprintf(stderr, "usage: bench_reliability endless <base address>\n");
        return 2;
    }
    QTemporaryDir home;
    const QByteArray base = QFile::encodeName(home.path());
    qputenv("HOME", base);
    qputenv("XDG_CONFIG_HOME", base + "/config");
    qputenv("XDG_DATA_HOME", base + "/data");
    qputenv("XDG_CACHE_HOME", base + "/cache");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "*.debug=false;*.warning=false");
    QApplication::setOrganizationName(QStringLiteral("tarnwick"));
    QApplication::setApplicationName(QStringLiteral("orvane"));
    QApplication app(argc, argv);
    Global::m_scale = 1.0f;
    const QString server = QString::fromLocal8Bit(argv[2]);
    Global::appDataPathMoban = home.path() + QStringLiteral("/moban");
    QDir().mkpath(Global::appDataPathMoban);
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
    QDir().mkpath(processDialog::cacheFolder());
    const QString picture = Global::appDataPathMoban + QStringLiteral("//pic.png");

    bool ok = measure("template-list", [&] {
        return templateRoad(server + QStringLiteral("/endless/list.xml"), picture);
    });
    ok = measure("template-picture", [&] {
        return templateRoad(server + QStringLiteral("/good/list.xml"), picture);
    }) && ok;
    ok = measure("update-check", [&] { return updateRoad(server); }) && ok;
    return ok ? 0 : 1;
}
