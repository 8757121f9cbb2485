/*
 * Starts an installer file either through the function set by setStarter or, when none is set, by
 * passing the path to xdg-open as a detached process once the file is found to exist.
 */
#include "platform/installer.h"

#include <QDebug>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace Installer {

namespace {

Starter &replacement()
{
    // A function-local static, built on first use; it holds an empty std::function until
    // setStarter assigns one.
    static Starter starter;
    return starter;
}

bool openWithDesktop(const QString &path)
{
    if (!QFileInfo(path).isFile()) {
        qWarning() << "installer missing:" << path;
        return false;
    }
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        qWarning() << "xdg-open not found; installer not started:" << path;
        return false;
    }
    const bool started = QProcess::startDetached(opener, {path});
    qDebug() << "installer" << path << (started ? "started" : "not started");
    return started;
}

} // namespace

bool start(const QString &path)
{
    if (replacement())
        return replacement()(path);
    return openWithDesktop(path);
}

void setStarter(const Starter &starter)
{
    replacement() = starter;
}

} // namespace Installer
