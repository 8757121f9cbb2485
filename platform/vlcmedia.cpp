/*
 * Builds a libVLC media handle from a local file path or a location string and releases it when
 * destroyed; the handle stays null when it cannot be made.
 */
#include "platform/vlcmedia.h"

#include <QDir>
#include <QFile>

#include <vlc/vlc.h>

#include "platform/vlcinstance.h"

VlcMedia::VlcMedia(const QString &location, bool localFile, VlcInstance *instance)
    : QObject(instance), m_location(location), m_localFile(localFile)
{
    // Without a usable instance or with an empty location, m_core stays null, so isValid() answers
    // false.
    if (!instance || !instance->core() || location.isEmpty())
        return;
    if (localFile) {
        // The path is turned into native separators and encoded by the file system's encoding.
        const QByteArray path = QFile::encodeName(QDir::toNativeSeparators(location));
        m_core = libvlc_media_new_path(instance->core(), path.constData());
    } else {
        m_core = libvlc_media_new_location(instance->core(), location.toUtf8().constData());
    }
}

VlcMedia::~VlcMedia()
{
    // Released only when one was created.
    if (m_core)
        libvlc_media_release(m_core);
}
