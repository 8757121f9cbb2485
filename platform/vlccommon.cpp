#include "platform/vlccommon.h"

#include <QDir>
#include <QFileInfo>

namespace VlcCommon {

bool setPluginPath(const QString &path)
{
    if (!QFileInfo(path).isDir())
        return false;
    QByteArray value = QFile::encodeName(QDir::toNativeSeparators(path));
    const QByteArray existing = qgetenv("VLC_PLUGIN_PATH");
    if (!existing.isEmpty())
        value += ':' + existing;
    return qputenv("VLC_PLUGIN_PATH", value);
}

} // namespace VlcCommon
