#ifndef VLCLOG_H
#define VLCLOG_H

#include <QHash>
#include <QMutex>
#include <QString>

struct libvlc_instance_t;

// Which of libVLC's messages reach the program's debug output: each distinct
// message once a minute at most. A message is told apart by its source and
// its text before the values are filled in, so a warning repeated with other
// numbers is the same message. Thread-safe: libVLC logs from its threads.
class VlcLogFilter
{
public:
    static constexpr qint64 kIntervalMs = 60000;

    // True when the message is to be written now (nowMs: a monotonic clock).
    bool admit(const QString &key, qint64 nowMs);

private:
    QMutex m_mutex;
    QHash<QString, qint64> m_lastWritten;
    qint64 m_lastPruned = 0;
};

namespace VlcLog {
// Routes libVLC's log of the instance (warnings and errors) and the sound
// library's error messages it triggers into the debug output through the
// filter; nothing of them goes to standard error on its own.
void install(libvlc_instance_t *instance);
// Writes one message through the shared filter; what install uses.
void write(const char *source, const char *format, const QString &message);
} // namespace VlcLog

#endif // VLCLOG_H
