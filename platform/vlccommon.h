#ifndef VLCCOMMON_H
#define VLCCOMMON_H

#include <QString>
#include <QStringList>

namespace VlcCommon {

// Adds a folder to libVLC's plug-in search when it exists; Debian's own
// plug-ins are found without it. True when the folder was added.
bool setPluginPath(const QString &path);

} // namespace VlcCommon

#endif // VLCCOMMON_H
