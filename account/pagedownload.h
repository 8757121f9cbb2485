#ifndef PAGEDOWNLOAD_H
#define PAGEDOWNLOAD_H

#include <QString>
#include <QUrl>

#include <atomic>

// Saves the file at a web address, which the account page offers, to the
// path the user chose. Runs on the calling thread (a pool thread for the
// page's own downloads) and touches nothing but its arguments. The path is
// replaced only by a complete 2xx answer and keeps its bytes otherwise.
class PageDownload
{
public:
    struct Job
    {
        QUrl url;
        QString path;
        // The transfer ends when no byte arrived for this long; a large file
        // may take long, so nothing else limits it.
        int stallMs = 30000;
    };

    struct Result
    {
        bool saved = false;
        QString cause; // why the file could not be written, for the user
    };

    static Result run(const Job &job, const std::atomic_bool *abort = nullptr);
};

#endif // PAGEDOWNLOAD_H
