#ifndef NETWORKLIB_H
#define NETWORKLIB_H

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>

class QIODevice;
class QNetworkRequest;
class QUrlQuery;

// The program's one blocking HTTP helper. Every call makes its own
// QNetworkAccessManager on the calling thread and waits in a nested event
// loop, so it works the same on the GUI thread and on worker threads.
// Each request has a time-out that aborts it; redirects follow the request's
// policy; only a 2xx answer counts as success; TLS peer verification is on
// unless the configuration names the request's host as insecure; Qt's
// default protocol set is used.
//
// Threads: every call (send, get, postJson, postForm, receive, getBatch,
// download, prepare, verifiesPeer) may run on any thread: the GUI thread, a
// QThread's run() or a pool thread. Nothing is shared between calls; the
// callbacks (sink, progress) run on the calling thread. Only the abort flag
// is meant to be touched from another thread while a call waits. On the GUI
// thread the wait takes every event, the user's input too: the caller's
// windows may be used, or closed, before the call returns; a wait that may
// be long belongs on a worker.
class NetworkLib : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDefaultTimeoutMs = 9000;

    enum class Redirects {
        Follow,     // any redirect but https to http
        SameOrigin, // only to the same scheme, host and port
        None,       // a 3xx is the answer, hence a failure
    };

    // Called while a transfer runs: bytes moved so far and total (-1 unknown).
    using Progress = std::function<void(qint64 done, qint64 total)>;
    // Takes each arriving chunk of the body; false stops the transfer.
    using Sink = std::function<bool(const QByteArray &chunk)>;

    // About the most a reply holds unread (Qt may add what is already in
    // flight); beyond it the transfer waits for the reader.
    static constexpr qint64 kReadBufferBytes = 4 * 1024 * 1024;

    // The most of an answer's body a request takes when its caller names no
    // limit of its own: plenty for any description, list or reply, far below
    // what an endless answer would cost in memory.
    static constexpr qint64 kDefaultMaxBytes = 16 * 1024 * 1024;

    struct Request
    {
        QUrl url;
        QByteArray method = "GET";
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        int timeoutMs = kDefaultTimeoutMs; // whole request; 0 = no limit
        // Restarts whenever bytes move either way; 0 = no limit.
        int stallMs = 0;
        // Under every policy a 301, 302 or 303 that would turn any method but
        // GET or HEAD (PUT, POST, ...) into a GET ends the request as failed,
        // naming the redirect; 307 and 308 keep method and body. At most 50
        // hops.
        Redirects redirects = Redirects::Follow;
        // Another thread may set it; the request then ends at once as aborted
        // (it is looked at every kAbortPollMs while the call waits).
        const std::atomic_bool *abort = nullptr;
        // Streamed request body (read as it is sent, never held whole); when
        // set, body is ignored. It must be open and stay alive for the call.
        // Content-Length comes from its size when it is not sequential; a
        // sequential device needs a Content-Length header, or Qt holds the
        // whole body in memory before sending. A 307 or 308 sends it again
        // from its start, which a sequential device cannot: such a redirect
        // ends the request as failed.
        QIODevice *bodyDevice = nullptr;
        // Bytes of the request body sent so far and their total.
        Progress uploadProgress;
        // The most of the answer's body that is taken (kept, or handed to the
        // sink), counted as bytes arrive; an answer announcing more, or
        // bringing more, ends the request as failed (Result::tooLarge) and
        // nothing past the limit is kept or handed on.
        qint64 maxBytes = kDefaultMaxBytes;
    };

    static constexpr int kAbortPollMs = 20;

    struct Result
    {
        int status = 0;    // HTTP status of the final answer; 0 when none came
        QByteArray body;   // what arrived; only meaningful when ok()
        QString errorText; // empty on success
        bool timedOut = false; // the total time-out ran out
        bool stalled = false;  // no byte moved for stallMs
        bool aborted = false;  // the abort flag was set
        bool sinkFailed = false; // the receiver refused a chunk
        bool tooLarge = false; // the body went past the request's maxBytes
        QUrl finalUrl;     // after redirects

        bool ok() const
        {
            return errorText.isEmpty() && !timedOut && !stalled && !aborted && !sinkFailed && !tooLarge && status >= 200
                && status < 300;
        }
    };

    explicit NetworkLib(QObject *parent = nullptr);

    static Result send(const Request &request);
    static Result get(const QUrl &url, int timeoutMs = kDefaultTimeoutMs, qint64 maxBytes = kDefaultMaxBytes);
    static Result postJson(const QUrl &url, const QByteArray &json, int timeoutMs = kDefaultTimeoutMs);
    static Result postForm(const QUrl &url, const QUrlQuery &fields, int timeoutMs = kDefaultTimeoutMs);

    // Streaming receive: every chunk of the answer's body goes to the sink as
    // it arrives (whatever the status: the result tells whether it was a
    // success); the result's body stays empty. The reply holds about
    // kReadBufferBytes unread at most. The progress gets bytes received.
    static Result receive(const Request &request, const Sink &sink, const Progress &progress = Progress());

    // Runs the requests with at most maxParallel at once, each with its own
    // limits, on one manager and the calling thread's event loop; results in
    // the order of the requests. The abort flag (or a request's own) stops
    // the running ones at once; those not yet started end as aborted without
    // being sent. (Qt opens at most six connections to one server; more wait
    // in its queue, their time-outs running.)
    static QList<Result> getBatch(const QList<Request> &requests, int maxParallel,
                                  const std::atomic_bool *abort = nullptr);

    // GET into a file. The file is replaced only after a complete, successful
    // transfer; on any failure an existing file keeps its content. The result's
    // body stays empty.
    static Result download(const QUrl &url, const QString &path, int timeoutMs = kDefaultTimeoutMs,
                           const Progress &progress = Progress(), qint64 maxBytes = kDefaultMaxBytes);

    // The request as it goes out: Qt's nearest redirect policy, TLS settings
    // and, for a streamed body, its length applied. The calls above follow
    // redirects themselves, hop by hop, checking each with redirectRefusal.
    static QNetworkRequest prepare(const Request &request);
    // Why the request may not follow a redirect with this status from one
    // address to the next; empty when it may.
    static QString redirectRefusal(const Request &request, const QUrl &from, const QUrl &to, int status);
    // False only for the host the configuration marks as insecure.
    static bool verifiesPeer(const QUrl &url);
};

#endif // NETWORKLIB_H
