/*
 * Builds libVLC's argument list from fixed defaults plus a process-wide extra list, and puts a
 * folder in front of the VLC_PLUGIN_PATH environment variable.
 */
#include "platform/vlccommon.h"

#include <QDir>
#include <QFileInfo>

namespace VlcCommon {

namespace {
QStringList &extraArgs()
{
    // A function-local static, made on first use, so that setExtraArgs and args share one list.
    static QStringList extra;
    return extra;
}
} // namespace

bool setPluginPath(const QString &path)
{
    if (!QFileInfo(path).isDir())
        return false;
    QByteArray value = QFile::encodeName(QDir::toNativeSeparators(path));
    const QByteArray existing = qgetenv("VLC_PLUGIN_PATH");
    // A search path already set is kept, after the new folder and joined by a colon.
    if (!existing.isEmpty())
        value += ':' + existing;
    return qputenv("VLC_PLUGIN_PATH", value);
}

QStringList args()
{
    return QStringList{QStringLiteral("--intf=dummy"), QStringLiteral("--no-video-title-show"),
                       QStringLiteral("--no-osd"), QStringLiteral("--no-stats"),
                       QStringLiteral("--drop-late-frames")}
           + extraArgs();
}

void setExtraArgs(const QStringList &extra)
{
    extraArgs() = extra;
}

} // namespace VlcCommon
