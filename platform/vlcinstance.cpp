/*
 * Wraps one libVLC instance: it turns the arguments into local 8-bit C strings, starts libVLC with
 * them, routes its log, and releases it on destruction.
 */
#include "platform/vlcinstance.h"

#include <QDebug>
#include <QVector>

#include <vlc/vlc.h>

#include "platform/vlclog.h"

VlcInstance::VlcInstance(const QStringList &args, QObject *parent)
    : QObject(parent), m_arguments(args)
{
    // The byte arrays own the strings that argv points into, so they must live until libvlc_new
    // returns.
    QVector<QByteArray> encoded;
    encoded.reserve(args.size());
    for (const QString &arg : args)
        encoded.append(arg.toLocal8Bit());
    QVector<const char *> argv;
    argv.reserve(encoded.size());
    for (const QByteArray &arg : encoded)
        argv.append(arg.constData());
    // The sound library's hook first: libvlc_new may already probe sound.
    VlcLog::install(nullptr);
    m_core = libvlc_new(argv.size(), argv.constData());
    if (m_core)
        VlcLog::install(m_core);
    // On failure m_core stays null, which isValid reports; libVLC's message may itself be null, so
    // an empty string is printed instead.
    if (!m_core) {
        const char *message = libvlc_errmsg();
        qWarning() << "==========libvlc_new failed==========" << (message ? message : "");
    }
}

VlcInstance::~VlcInstance()
{
    if (m_core)
        libvlc_release(m_core);
}

QString VlcInstance::version()
{
    return QString::fromUtf8(libvlc_get_version());
}
