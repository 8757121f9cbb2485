#include "account/installerdownload.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

// Writes and hashes the chunks on a thread of its own, in order.
class ChunkWriter
{
public:
    explicit ChunkWriter(QFile &file)
        : m_file(file), m_hash(QCryptographicHash::Md5), m_thread([this] { loop(); })
    {
    }

    ~ChunkWriter() { finish(); }

    // Queues a chunk, waiting while the writer is far behind; false once a
    // write has failed.
    bool push(const QByteArray &chunk)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_space.wait(lock, [this] { return m_failed || m_queued < InstallerDownload::kQueuedBytes; });
        if (m_failed)
            return false;
        m_queue.push_back(chunk);
        m_queued += chunk.size();
        m_work.notify_one();
        return true;
    }

    // Waits for every queued chunk to be written; false when one failed.
    bool finish()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_closed = true;
            m_work.notify_one();
        }
        if (m_thread.joinable())
            m_thread.join();
        return !m_failed;
    }

    QByteArray digest() const { return m_hash.result().toHex(); }

private:
    void loop()
    {
        for (;;) {
            QByteArray chunk;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_work.wait(lock, [this] { return m_closed || !m_queue.empty(); });
                if (m_queue.empty())
                    return;
                chunk = std::move(m_queue.front());
                m_queue.pop_front();
                m_queued -= chunk.size();
                if (m_failed) {
                    m_space.notify_all();
                    continue;
                }
            }
            const bool written = m_file.write(chunk) == chunk.size();
            if (written)
                m_hash.addData(chunk);
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!written)
                m_failed = true;
            m_space.notify_all();
        }
    }

    QFile &m_file;
    QCryptographicHash m_hash;
    std::mutex m_mutex;
    std::condition_variable m_work;
    std::condition_variable m_space;
    std::deque<QByteArray> m_queue;
    qint64 m_queued = 0;
    bool m_closed = false;
    bool m_failed = false;
    std::thread m_thread; // last: starts once the rest is ready
};

InstallerDownload::Result failed(InstallerDownload::Outcome outcome, const QString &detail)
{
    InstallerDownload::Result result;
    result.outcome = outcome;
    result.detail = detail;
    return result;
}

} // namespace

InstallerDownload::Result InstallerDownload::run(const Job &job, const std::atomic_bool *abort,
                                                 const NetworkLib::Progress &progress)
{
    QDir().mkpath(QFileInfo(job.path).absolutePath());
    // An earlier installer goes first: what stays is this attempt's or nothing.
    if (QFileInfo::exists(job.path) && !QFile::remove(job.path))
        return failed(Outcome::WriteFailed, QStringLiteral("cannot remove %1").arg(job.path));
    // A temporary file beside the installer, renamed only once verified; it
    // goes with this function otherwise. Unlike QSaveFile it is not synced
    // to disk: the installer is a cache the next attempt fetches anew.
    QTemporaryFile file(job.path + QStringLiteral(".XXXXXX"));
    if (!file.open())
        return failed(Outcome::WriteFailed, QStringLiteral("cannot create %1: %2").arg(job.path, file.errorString()));

    NetworkLib::Request request;
    request.url = job.url;
    request.timeoutMs = 0; // an installer may take long; only a stall ends it
    request.stallMs = job.stallMs;
    request.abort = abort;
    // Streamed to disk, so only the disk bounds it; an endless answer still ends.
    request.maxBytes = kInstallerMaxBytes;

    NetworkLib::Result transfer;
    QByteArray digest;
    bool written = false;
    {
        ChunkWriter writer(file);
        transfer = NetworkLib::receive(
            request, [&writer](const QByteArray &chunk) { return writer.push(chunk); }, progress);
        written = writer.finish();
        digest = writer.digest();
    }

    Result result;
    result.detail = transfer.errorText;
    if (transfer.aborted) {
        result.outcome = Outcome::Cancelled;
    } else if (transfer.sinkFailed || (!written && transfer.ok())) {
        result.outcome = Outcome::WriteFailed;
        result.detail = QStringLiteral("cannot write %1: %2").arg(job.path, file.errorString());
    } else if (transfer.stalled) {
        result.outcome = Outcome::Stalled;
    } else if (!transfer.ok()) {
        result.outcome = Outcome::NetworkError;
    } else if (digest != job.md5.toLatin1().toLower()) {
        result.outcome = Outcome::DigestMismatch;
        result.detail = QStringLiteral("MD5 %1, expected %2").arg(QString::fromLatin1(digest), job.md5);
    } else if (!file.flush() || !file.rename(job.path)) {
        result.outcome = Outcome::WriteFailed;
        result.detail = QStringLiteral("cannot write %1: %2").arg(job.path, file.errorString());
    } else {
        result.outcome = Outcome::Ok;
    }
    if (result.outcome == Outcome::Ok)
        file.setAutoRemove(false);
    return result;
}
