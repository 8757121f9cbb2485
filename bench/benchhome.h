#ifndef BENCHHOME_H
#define BENCHHOME_H

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

// A benchmark set up as the program is, but at home in a temporary folder:
// its settings, data, caches and the user's folders it opens are the run's,
// never the user's.
namespace bench {

// Before the QApplication is made.
inline void useHome(const QTemporaryDir &home)
{
    const QByteArray base = QFile::encodeName(home.path());
    for (const char *sub : {"config", "data", "cache", "Documents", "Desktop", "runtime"})
        QDir(home.path()).mkpath(QString::fromLatin1(sub));
    QFile::setPermissions(home.path() + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", base);
    qputenv("XDG_CONFIG_HOME", base + "/config");
    qputenv("XDG_DATA_HOME", base + "/data");
    qputenv("XDG_CACHE_HOME", base + "/cache");
    qputenv("XDG_RUNTIME_DIR", base + "/runtime");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

// Once the QApplication is made: the program's names, which its settings and
// folders are found under, and a quiet log.
inline void nameApplication()
{
    QCoreApplication::setOrganizationName(QStringLiteral("tarnwick"));
    QCoreApplication::setApplicationName(QStringLiteral("orvane"));
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
}

} // namespace bench

#endif // BENCHHOME_H
