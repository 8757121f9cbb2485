// The update's download road for the benchmark: the update dialog reads the
// description from <base>/a, "立即升级" hands the installer to the download
// dialog, which streams, hashes and commits it; the desktop starter is
// replaced by a recorder. Prints the time from the click to the started
// installer, the peak resident growth meanwhile, and what was started.
//   bench_update <base address>
#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>

#include <cstdio>

#include "bench/procstatus.h"
#include "core/appconfig.h"
#include "core/global.h"
#include "account/upgradedialog.h"
#include "platform/installer.h"

namespace {

QByteArray fileMd5(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return QByteArray();
    return hash.result().toHex();
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    QApplication::setOrganizationName(QStringLiteral("tarnwick"));
    QApplication::setApplicationName(QStringLiteral("orvane"));
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_update <base address>\n");
        return 2;
    }
    Global::m_scale = 1.0f;
    const QString base = QString::fromLocal8Bit(argv[1]);
    AppConfig config;
    config.makerSite = base + QStringLiteral("/a");
    config.productSite = base + QStringLiteral("/a");
    config.makerSecondSite = base + QStringLiteral("/a");
    AppConfig::set(config);

    QStringList started;
    qint64 startedAfterMs = -1;
    QElapsedTimer clock;
    Installer::setStarter([&](const QString &path) {
        startedAfterMs = clock.elapsed();
        started << path;
        return true;
    });

    UpgradeDialog dialog;
    QElapsedTimer waited;
    waited.start();
    while (!dialog.hasNewVersion() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!dialog.hasNewVersion()) {
        std::fprintf(stderr, "no newer version found at %s\n", qPrintable(base));
        return 1;
    }

    // The peak from here on is the download's.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    clear.close();
    const long before = statusKb("VmRSS:");
    // The click runs the download dialog modally until it closes.
    clock.start();
    dialog.findChild<QPushButton *>(QStringLiteral("pushButton_update_2"))->click();
    const long peak = statusKb("VmHWM:");

    if (started.size() != 1) {
        std::fprintf(stderr, "the installer was started %d times\n", int(started.size()));
        return 1;
    }
    std::printf("download_ms=%lld peak_growth_kb=%ld md5=%s size=%lld\n", startedAfterMs, peak - before,
                fileMd5(started.first()).constData(), QFileInfo(started.first()).size());
    return 0;
}
