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
// Each request has a time-out that aborts it; redirects are followed; only a
// 2xx answer counts as success; TLS peer verification is on unless the
// configuration names the request's host as insecure; Qt's default protocol
// set is used.
//
// Every call may run on any thread: the GUI thread, a QThread's run() or a
// pool thread. Nothing is shared between calls.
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

    struct Request
    {
        QUrl url;
        QByteArray method = "GET";
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        int timeoutMs = kDefaultTimeoutMs; // whole request; 0 = no limit
        // Restarts whenever bytes move either way; 0 = no limit.
        int stallMs = 0;
        Redirects redirects = Redirects::Follow;
        // Another thread may set it; the request then ends at once as aborted.
        const std::atomic_bool *abort = nullptr;
        // Streamed request body (read as it is sent, never held whole); when
        // set, body is ignored. It must be open and stay alive for the call.
        QIODevice *bodyDevice = nullptr;
    };

    struct Result
    {
        int status = 0;    // HTTP status of the final answer; 0 when none came
        QByteArray body;   // what arrived; only meaningful when ok()
        QString errorText; // empty on success
        bool timedOut = false; // the total time-out ran out
        bool stalled = false;  // no byte moved for stallMs
        bool aborted = false;  // the abort flag was set
        bool sinkFailed = false; // the receiver refused a chunk
        QUrl finalUrl;     // after redirects

        bool ok() const
        {
            return errorText.isEmpty() && !timedOut && !stalled && !aborted && !sinkFailed && status >= 200
                && status < 300;
        }
    };

    // Called while a transfer runs: bytes received and total (-1 unknown).
    using Progress = std::function<void(qint64 received, qint64 total)>;
    // Takes each arriving chunk of the body; false stops the transfer.
    using Sink = std::function<bool(const QByteArray &chunk)>;

    explicit NetworkLib(QObject *parent = nullptr);

    static Result send(const Request &request);
    static Result get(const QUrl &url, int timeoutMs = kDefaultTimeoutMs);
    static Result postJson(const QUrl &url, const QByteArray &json, int timeoutMs = kDefaultTimeoutMs);
    static Result postForm(const QUrl &url, const QUrlQuery &fields, int timeoutMs = kDefaultTimeoutMs);

    // Streaming receive: every chunk goes to the sink as it arrives; the
    // result's body stays empty. The read buffer is capped at a few MiB.
    static Result receive(const Request &request, const Sink &sink, const Progress &progress = Progress());

    // Runs the requests with at most maxParallel at once, each with its own
    // limits; results in the order of the requests. Requests not yet started
    // when the abort flag is set end as aborted without being sent.
    static QList<Result> getBatch(const QList<Request> &requests, int maxParallel,
                                  const std::atomic_bool *abort = nullptr);

    // GET into a file. The file is replaced only after a complete, successful
    // transfer; on any failure an existing file keeps its content. The result's
    // body stays empty.
    static Result download(const QUrl &url, const QString &path, int timeoutMs = kDefaultTimeoutMs,
                           const Progress &progress = Progress());

    // The request as it goes out: redirect policy and TLS settings applied.
    static QNetworkRequest prepare(const Request &request);
    // False only for the host the configuration marks as insecure.
    static bool verifiesPeer(const QUrl &url);
};

#endif // NETWORKLIB_H
