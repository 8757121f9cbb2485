/*
 * Fetches one page download into a file through WholeFileWriter, writing each received chunk as it
 * arrives and committing only after a successful transfer. Every failure returns saved as false,
 * and the cause given to the user is the writer's error text.
 */
#include "account/pagedownload.h"

#include <QDebug>

#include "core/networklib.h"
#include "core/wholefilewriter.h"
#include "account/accountrules.h"

PageDownload::Result PageDownload::run(const Job &job, const std::atomic_bool *abort)
{
    Result result;
    if (!AccountRules::isFetchable(job.url)) {
        qWarning() << "not a web address:" << job.url.toString();
        // A non-web address returns with no cause, so the user sees only the plain failure text.
        return result;
    }
    WholeFileWriter file(job.path);
    if (!file.open()) {
        qWarning() << "cannot write" << job.path << file.errorString();
        result.cause = file.errorString();
        return result;
    }
    NetworkLib::Request request;
    request.url = job.url;
    request.timeoutMs = 0; // only a stall ends it
    request.stallMs = job.stallMs;
    request.abort = abort;
    // Streamed to disk; the limit only ends an answer that never stops.
    request.maxBytes = qint64(4) * 1024 * 1024 * 1024;
    const NetworkLib::Result transfer = NetworkLib::receive(
        request, [&file](const QByteArray &chunk) { return file.write(chunk); });
    if (!transfer.ok()) {
        qWarning() << "download of" << job.url.toString() << "failed:" << transfer.errorText;
        result.cause = file.errorString();
        return result;
    }
    // This is reached only after ok(); an aborted, stalled or cut-off transfer has already
    // returned above without committing.
    if (!file.commit()) {
        qWarning() << "cannot write" << job.path << file.errorString();
        result.cause = file.errorString();
        return result;
    }
    result.saved = true;
    return result;
}
