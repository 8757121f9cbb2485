/*
 * take copies the cues on the GUI thread, and submit hands the copy to a one-thread pool or parks
 * it as m_pending while a write runs. writeFinished then starts the pending copy and signals the
 * result. waitForIdle and writeNow drop the pending copy, block on the running write and raise
 * m_reportFrom so that write's result is never signalled.
 */
#include "editor/autosavewriter.h"

#include <QtConcurrent>

#include "core/subtitlewriter.h"

AutosaveWriter::Snapshot AutosaveWriter::take(const QString &path,
                                              const QList<SubtitleEntry *> &cues,
                                              const QByteArray &codecName)
{
    Snapshot snapshot;
    snapshot.path = path;
    snapshot.codecName = codecName;
    snapshot.cues.reserve(cues.size());
    // Each cue is copied by value, so the worker never reads objects the GUI thread may change or
    // delete.
    for (const SubtitleEntry *cue : cues)
        snapshot.cues.append(*cue);
    return snapshot;
}

bool AutosaveWriter::write(const Snapshot &snapshot, QString *error)
{
    QList<SubtitleEntry *> list;
    list.reserve(snapshot.cues.size());
    // writeSrtFile takes a pointer list, so one is rebuilt over the snapshot's own cues, which
    // live as long as the snapshot passed in.
    for (const SubtitleEntry &cue : snapshot.cues)
        list.append(const_cast<SubtitleEntry *>(&cue));
    return writeSrtFile(snapshot.path, list, snapshot.codecName, error);
}

AutosaveWriter::AutosaveWriter(QObject *parent)
    : QObject(parent)
{
    // A single thread keeps the writes strictly one after another.
    m_pool.setMaxThreadCount(1);
    connect(&m_watcher, &QFutureWatcher<Outcome>::finished, this, &AutosaveWriter::writeFinished);
}

AutosaveWriter::~AutosaveWriter()
{
    // A write under way ends before the program goes on (or ends).
    m_watcher.disconnect(this);
    m_watcher.waitForFinished();
}

void AutosaveWriter::submit(Snapshot snapshot)
{
    if (m_running) {
        // A newer snapshot replaces an older waiting one, so only the latest waiting one is
        // written.
        m_pending = std::move(snapshot);
        m_hasPending = true;
        return;
    }
    startWrite(std::move(snapshot));
}

void AutosaveWriter::startWrite(Snapshot snapshot)
{
    m_running = true;
    ++m_started;
    m_watcher.setFuture(QtConcurrent::run(&m_pool, [snapshot = std::move(snapshot)] {
        Outcome outcome;
        outcome.ok = write(snapshot, &outcome.error);
        return outcome;
    }));
}

void AutosaveWriter::writeFinished()
{
    // A write that writeNow waited for was already taken care of.
    if (!m_running)
        return;
    m_running = false;
    const Outcome outcome = m_watcher.result();
    // m_started is still the number of the write that just ended; it is compared before startWrite
    // raises it for the pending one.
    const bool report = m_started >= m_reportFrom;
    if (m_hasPending) {
        m_hasPending = false;
        startWrite(std::move(m_pending));
        // Reset so the member holds no moved-from value.
        m_pending = Snapshot();
    }
    if (report) {
        m_error = outcome.error;
        emit written(outcome.ok);
    }
}

void AutosaveWriter::waitForIdle()
{
    m_hasPending = false;
    m_pending = Snapshot();
    if (m_running) {
        m_watcher.waitForFinished();
        m_running = false;
        // The running write is number m_started, so raising m_reportFrom past it keeps its result
        // from being signalled.
        m_reportFrom = m_started + 1;
    }
}

bool AutosaveWriter::writeNow(const Snapshot &snapshot)
{
    waitForIdle();
    m_error.clear();
    return write(snapshot, &m_error);
}
