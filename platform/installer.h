#ifndef INSTALLER_H
#define INSTALLER_H

#include <QString>

#include <functional>

// Starts a downloaded installer the way the desktop opens a file of its type.
namespace Installer {

// The platform entry of the update description whose installers run here
// (its "Name", lower-cased). A Windows installer cannot run on Linux.
#ifdef Q_OS_WIN
inline constexpr char kPlatformName[] = "windows";
#else
inline constexpr char kPlatformName[] = "linux";
#endif

// Hands the file to the desktop (xdg-open, detached, the path its only
// argument). True when something was started; false when the file or
// xdg-open is missing or the process could not start. The file's
// permissions are left as they are.
bool start(const QString &path);

// Replaces what start() does; an empty function brings back the desktop.
using Starter = std::function<bool(const QString &path)>;
void setStarter(const Starter &starter);

} // namespace Installer

#endif // INSTALLER_H
