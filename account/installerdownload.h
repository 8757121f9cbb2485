#ifndef INSTALLERDOWNLOAD_H
#define INSTALLERDOWNLOAD_H

#include <QString>

#include <atomic>

#include "core/networklib.h"

// Fetches an installer into a file and checks its MD5 on the way: the body
// streams through a capped buffer to a writer thread that writes and hashes
// each chunk once, so the file is never held in memory and hashing does not
// hold up the transfer. The file appears only when the transfer succeeded
// and the digest matched; otherwise nothing is left behind.
class InstallerDownload
{
public:
    enum class Outcome {
        Ok,
        NetworkError,   // refused, HTTP error status, cut short, bad redirect
        Stalled,        // no byte for the stall limit
        Cancelled,      // the abort flag was set
        WriteFailed,    // the file could not be created or written (disk full)
        DigestMismatch, // complete, but not the announced installer
    };

    struct Job
    {
        QUrl url;
        QString path;
        QString md5; // 32 hexadecimal digits
        int stallMs = 120000;
    };

    struct Result
    {
        Outcome outcome = Outcome::NetworkError;
        QString detail; // for the log
    };

    // Runs on the calling thread (a pool thread in the program) until the
    // file is committed or dropped. The progress gets bytes received and the
    // total (-1 unknown) on the calling thread.
    static Result run(const Job &job, const std::atomic_bool *abort, const NetworkLib::Progress &progress);

    // Most bytes waiting for the writer before the transfer is held up.
    static constexpr qint64 kQueuedBytes = 4 * 1024 * 1024;
    // Largest installer taken.
    static constexpr qint64 kInstallerMaxBytes = qint64(4) * 1024 * 1024 * 1024;
};

#endif // INSTALLERDOWNLOAD_H
