#ifndef AUTOSAVEWRITER_H
#define AUTOSAVEWRITER_H

#include <QByteArray>
#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QVector>

#include "core/subtitleentry.h"

// Writes the draft's subtitle file for the autosave. The GUI thread copies
// what the file needs (take) and a worker writes it through the SRT writer,
// one write at a time: a snapshot handed over while a write runs waits, and
// a newer one replaces it. writeNow writes on the calling thread once the
// running write is over, so nothing older lands on the file after it.
class AutosaveWriter : public QObject
{
    Q_OBJECT
public:
    struct Snapshot
    {
        QString path;
        QByteArray codecName;
        QVector<SubtitleEntry> cues; // plain copies: times and texts
    };

    // The cues as values, on the GUI thread.
    static Snapshot take(const QString &path, const QList<SubtitleEntry *> &cues,
                         const QByteArray &codecName);
    // The atomic SRT writer; false, with the cause in *error, when the file
    // could not be written.
    static bool write(const Snapshot &snapshot, QString *error = nullptr);

    explicit AutosaveWriter(QObject *parent = nullptr);
    ~AutosaveWriter() override;

    // Written by the worker; written(bool) tells the result.
    void submit(Snapshot snapshot);
    // Drops the waiting snapshot, waits for the running write, then writes
    // this one here. Its result is returned, not signalled, and the running
    // write's result is not signalled either.
    bool writeNow(const Snapshot &snapshot);
    // Drops the waiting snapshot and waits for the running write.
    void waitForIdle();
    bool busy() const { return m_running; }
    // Why the last write reported (signalled or returned) failed.
    QString errorString() const { return m_error; }

signals:
    void written(bool ok);

private:
    void startWrite(Snapshot snapshot);
    void writeFinished();

    struct Outcome
    {
        bool ok = false;
        QString error;
    };

    QThreadPool m_pool;
    QFutureWatcher<Outcome> m_watcher;
    QString m_error;
    bool m_running = false;
    bool m_hasPending = false;
    Snapshot m_pending;
    // Results of writes started before this number are not signalled.
    quint64 m_started = 0;
    quint64 m_reportFrom = 0;
};

#endif // AUTOSAVEWRITER_H
