#include "platform/vlclog.h"

#include <cstdarg>
#include <cstdio>
#include <dlfcn.h>

#include <QDebug>
#include <QElapsedTimer>
#include <QMutexLocker>

#include <vlc/vlc.h>

bool VlcLogFilter::admit(const QString &key, qint64 nowMs)
{
    QMutexLocker lock(&m_mutex);
    auto found = m_lastWritten.find(key);
    if (found != m_lastWritten.end() && nowMs - found.value() < kIntervalMs)
        return false;
    // Keys of messages not seen for a minute are dropped now and then, so
    // a long run with ever new messages does not grow the table for good.
    if (m_lastWritten.size() > 4096 && nowMs - m_lastPruned >= kIntervalMs) {
        m_lastPruned = nowMs;
        for (auto it = m_lastWritten.begin(); it != m_lastWritten.end();) {
            if (nowMs - it.value() >= kIntervalMs)
                it = m_lastWritten.erase(it);
            else
                ++it;
        }
    }
    m_lastWritten.insert(key, nowMs);
    return true;
}

namespace {

VlcLogFilter &filter()
{
    static VlcLogFilter shared;
    return shared;
}

qint64 monotonicMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

QString formatted(const char *format, va_list args)
{
    char buffer[1024];
    const int written = vsnprintf(buffer, sizeof buffer, format, args);
    if (written < 0)
        return QString::fromUtf8(format);
    // One debug line per message.
    return QString::fromUtf8(buffer).simplified();
}

void libvlcMessage(void *, int level, const libvlc_log_t *context, const char *format, va_list args)
{
    if (level < LIBVLC_WARNING || !format)
        return;
    const char *module = nullptr;
    const char *file = nullptr;
    unsigned line = 0;
    libvlc_log_get_context(context, &module, &file, &line);
    VlcLog::write(module ? module : "libvlc", format, formatted(format, args));
}

// The sound library's error hook: without it every failed attempt to open a
// sound card on a machine without one prints several lines to stderr.
void soundLibraryMessage(const char *file, int line, const char *function, int, const char *format, ...)
{
    if (!format)
        return;
    va_list args;
    va_start(args, format);
    const QString text = formatted(format, args);
    va_end(args);
    const QString where = QStringLiteral("%1:%2:(%3) ")
                              .arg(QString::fromUtf8(file ? file : ""))
                              .arg(line)
                              .arg(QString::fromUtf8(function ? function : ""));
    VlcLog::write("alsa", format, where + text);
}

using SoundErrorHook = void (*)(const char *, int, const char *, int, const char *, ...);

void hookSoundLibrary()
{
    // The library stays loaded: libVLC's sound output uses the same copy.
    void *library = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    if (!library)
        return;
    using SetHook = int (*)(SoundErrorHook);
    if (auto set = reinterpret_cast<SetHook>(dlsym(library, "snd_lib_error_set_handler")))
        set(&soundLibraryMessage);
}

} // namespace

namespace VlcLog {

void write(const char *source, const char *format, const QString &message)
{
    const QString key = QString::fromUtf8(source) + QLatin1Char('\x1f') + QString::fromUtf8(format);
    if (!filter().admit(key, monotonicMs()))
        return;
    qDebug().noquote() << "==========libvlc" << source << "==========" << message;
}

void install(libvlc_instance_t *instance)
{
    static const bool soundHooked = [] {
        hookSoundLibrary();
        return true;
    }();
    Q_UNUSED(soundHooked)
    if (instance)
        libvlc_log_set(instance, &libvlcMessage, nullptr);
}

} // namespace VlcLog
