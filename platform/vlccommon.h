#ifndef VLCCOMMON_H
#define VLCCOMMON_H

#include <QString>
#include <QStringList>

namespace VlcCommon {

// Adds a folder to libVLC's plug-in search when it exists; Debian's own
// plug-ins are found without it. True when the folder was added.
bool setPluginPath(const QString &path);

// The layer's default libVLC arguments: no interface, no file name or OSD
// drawn over the picture, no statistics, late frames dropped; followed by
// the extra arguments set with setExtraArgs.
QStringList args();

// Arguments appended to args() for every instance made afterwards (tests
// pass "--aout=adummy" so media play without a sound card; the pictures
// always go to the player's own frames, whatever "--vout" says).
void setExtraArgs(const QStringList &extra);

} // namespace VlcCommon

#endif // VLCCOMMON_H
