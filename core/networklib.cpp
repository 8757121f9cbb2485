/*
 * Runs HTTP requests synchronously on the caller's thread: the public calls wrap each Request in a
 * Transfer and hand them to runAll, which drives one QNetworkAccessManager inside a local event
 * loop until every transfer has ended. A Transfer follows redirects itself, checking each hop with
 * redirectRefusal, and enforces the total and stall timeouts, the size limit and the abort flags,
 * filling its Result when its last reply finishes. prepare sets the redirect policy, certificate
 * checking and upload headers of each hop.
 */
#include "core/networklib.h"

#include "core/wholefilewriter.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QUrlQuery>

#include <memory>
#include <vector>

#include "core/appconfig.h"

namespace {

// A body device takes precedence over the body bytes; with a device, methods other than POST and
// PUT go out as custom requests, and without one so do unknown methods and a DELETE carrying
// bytes.
QNetworkReply *sendRequest(QNetworkAccessManager &manager, const QNetworkRequest &prepared,
                           const NetworkLib::Request &request)
{
    const QByteArray &method = request.method;
    if (QIODevice *device = request.bodyDevice) {
        if (method == "POST")
            return manager.post(prepared, device);
        if (method == "PUT")
            return manager.put(prepared, device);
        return manager.sendCustomRequest(prepared, method, device);
    }
    const QByteArray &body = request.body;
    if (method == "GET")
        return manager.get(prepared);
    if (method == "POST")
        return manager.post(prepared, body);
    if (method == "PUT")
        return manager.put(prepared, body);
    if (method == "HEAD")
        return manager.head(prepared);
    if (method == "DELETE" && body.isEmpty())
        return manager.deleteResource(prepared);
    return manager.sendCustomRequest(prepared, method, body);
}

int portOf(const QUrl &url)
{
    return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && portOf(a) == portOf(b);
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Qt's own limit.
constexpr int kMaxRedirects = 50;

// One request on a manager shared with others: its limits, its redirects and
// its result. Redirects are followed here, hop by hop, rather than by Qt, so
// that each one can be checked before it goes out. Without a sink the body is
// kept in the result.
class Transfer
{
public:
    // Only a reference to the request is kept, so it must outlive the transfer. The timers'
    // connections use m_context, so they end with the transfer.
    Transfer(const NetworkLib::Request &request, const NetworkLib::Sink &sink, const QString &sinkError,
             const NetworkLib::Progress &progress)
        : m_request(request)
        , m_sink(sink)
        , m_sinkError(sinkError)
        , m_progress(progress)
    {
        m_total.setSingleShot(true);
        m_stall.setSingleShot(true);
        QObject::connect(&m_total, &QTimer::timeout, &m_context, [this] { stop(Stop::TimedOut); });
        QObject::connect(&m_stall, &QTimer::timeout, &m_context, [this] { stop(Stop::Stalled); });
    }

    // Sends the request; false when it ended before going out (bad address,
    // abort flag already set). onDone runs once, when a started request ends.
    bool start(QNetworkAccessManager &manager, const std::function<void()> &onDone)
    {
        if (!m_request.url.isValid() || m_request.url.isRelative()) {
            result.errorText = QStringLiteral("invalid address: %1").arg(m_request.url.toString());
            return false;
        }
        if (m_request.abort && m_request.abort->load()) {
            endUnsent();
            return false;
        }
        m_manager = &manager;
        m_onDone = onDone;
        m_url = m_request.url;
        // Remembered so that a redirect can rewind a seekable body to this point.
        if (m_request.bodyDevice)
            m_bodyStart = m_request.bodyDevice->pos();
        // One deadline for all hops together; 0 or less means none.
        if (m_request.timeoutMs > 0)
            m_total.start(m_request.timeoutMs);
        send();
        return true;
    }

    // Ends a request that was never sent as aborted.
    void endUnsent()
    {
        result.aborted = true;
        result.errorText = QStringLiteral("aborted");
    }

    // Aborts a running request when its own flag or the batch's is set.
    void poll(bool batchAborted)
    {
        // Only a sent, unfinished transfer is aborted; stop records the reason and abort makes the
        // reply finish.
        if (m_reply && !m_done && (batchAborted || (m_request.abort && m_request.abort->load())))
            stop(Stop::Aborted);
    }

    bool hasAbortFlag() const { return m_request.abort != nullptr; }

    NetworkLib::Result result;

private:
    enum class Stop { None, TimedOut, Stalled, Aborted, SinkFailed, TooLarge };

    void send()
    {
        // A copy carrying this hop's address, so prepare decides certificate checks by the hop's
        // host.
        NetworkLib::Request hop = m_request;
        hop.url = m_url;
        QNetworkRequest prepared = NetworkLib::prepare(hop);
        // Overrides the policy prepare chose, so that Qt hands every redirect answer back here.
        prepared.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        // Method and body come from the original request; only the address changes per hop.
        m_reply = sendRequest(*m_manager, prepared, m_request);
        // Limits how much Qt buffers before take reads it.
        m_reply->setReadBufferSize(NetworkLib::kReadBufferBytes);

        QObject::connect(m_reply, &QIODevice::readyRead, &m_context, [this] { take(); });
        // An answer that announces more than the limit is not waited for.
        QObject::connect(m_reply, &QNetworkReply::metaDataChanged, &m_context, [this] {
            const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
            // Skipped for a redirect to be followed, whose body is thrown away; without a length
            // header the limit is checked chunk by chunk in deliver.
            if (!following() && length.isValid() && length.toLongLong() > m_request.maxBytes)
                stop(Stop::TooLarge);
        });
        QObject::connect(m_reply, &QNetworkReply::downloadProgress, &m_context, [this](qint64 done, qint64 total) {
            moved();
            if (m_progress && !following())
                m_progress(done, total);
        });
        QObject::connect(m_reply, &QNetworkReply::uploadProgress, &m_context, [this](qint64 done, qint64 total) {
            moved();
            // Qt ends an upload with a (0, 0) report that would undo the last real one.
            if (m_request.uploadProgress && (done > 0 || total > 0))
                m_request.uploadProgress(done, total);
        });
        QObject::connect(m_reply, &QNetworkReply::finished, &m_context, [this] { finish(); });
        moved();
    }

    // The current answer is a redirect this request will follow: its body
    // is nobody's business.
    bool following() const
    {
        // The status attribute reads as 0 until headers arrive, so an answer without headers is
        // never followed. With Redirects::None a redirect's body is delivered as the answer.
        return m_request.redirects != NetworkLib::Redirects::None
            && isRedirect(m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
    }

    void moved()
    {
        // Each call pushes the single-shot deadline back; 0 or less turns stall detection off, and
        // nothing restarts it after the end.
        if (m_request.stallMs > 0 && !m_done)
            m_stall.start(m_request.stallMs);
    }

    // Hands a chunk on, or keeps it; says why not when the chunk would take
    // the body past the limit or the sink refused it.
    Stop deliver(const QByteArray &chunk)
    {
        if (chunk.isEmpty())
            return Stop::None;
        // With a limit of 100, 90 bytes taken and a chunk of 20, the total 110 stops the transfer
        // before the chunk is delivered.
        m_taken += chunk.size();
        if (m_taken > m_request.maxBytes)
            return Stop::TooLarge;
        if (!m_sink) {
            result.body += chunk;
            return Stop::None;
        }
        // A sink returning false ends the transfer with m_sinkError as its message.
        return m_sink(chunk) ? Stop::None : Stop::SinkFailed;
    }

    void take()
    {
        if (m_stop != Stop::None)
            return;
        // Read even for a followed redirect, so Qt's limited buffer drains; that body is then
        // dropped.
        const QByteArray chunk = m_reply->readAll();
        if (following())
            return;
        const Stop why = deliver(chunk);
        if (why != Stop::None)
            stop(why);
    }

    void stop(Stop why)
    {
        // The first reason wins; a later timer or flag changes nothing, and nothing happens after
        // the end.
        if (m_done || m_stop != Stop::None)
            return;
        m_stop = why;
        m_reply->abort();
    }

    // Checks the redirect the current answer asks for and, when it may be
    // followed, makes its target the next address; else says why not.
    QString nextHop()
    {
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray location = m_reply->rawHeader("Location");
        const QUrl to = m_url.resolved(QUrl::fromEncoded(location));
        if (location.isEmpty() || !to.isValid())
            return QStringLiteral("redirect %1 from %2 without a target").arg(status).arg(m_url.toString());

        QString refusal;
        // The count covers every hop of this request, so the 51st redirect is refused.
        if (++m_hops > kMaxRedirects)
            refusal = QStringLiteral("more than %1 redirects").arg(kMaxRedirects);
        else
            refusal = NetworkLib::redirectRefusal(m_request, m_url, to, status);
        // A file is rewound to where it stood when the request began.
        if (refusal.isEmpty() && m_request.bodyDevice && !m_request.bodyDevice->isSequential()
            && m_request.method != "GET" && m_request.method != "HEAD" && !m_request.bodyDevice->seek(m_bodyStart))
            refusal = QStringLiteral("the streamed body cannot be sent again");
        // User names and passwords are removed from both addresses in the message.
        if (!refusal.isEmpty())
            return QStringLiteral("redirect %1 from %2 to %3 refused: %4")
                .arg(status)
                .arg(m_url.toString(QUrl::RemoveUserInfo), to.toString(QUrl::RemoveUserInfo), refusal);
        m_url = to;
        return QString();
    }

    void finish()
    {
        if (m_done)
            return;
        // Qt rewinds the body for a 307 or 308 whatever the policy, and fails
        // when it cannot; that is the redirect's business, not a network error.
        const bool failed = m_reply->error() != QNetworkReply::NoError
            && !(isRedirect(m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt())
                 && m_reply->error() == QNetworkReply::ContentReSendError);
        QString refusal;
        // A redirect is followed only when nothing stopped the transfer and the reply did not
        // fail.
        if (m_stop == Stop::None && !failed && following()) {
            refusal = nextHop();
            if (refusal.isEmpty()) {
                QNetworkReply *old = m_reply;
                // The old reply is cut from m_context first, so its late signals cannot reach this
                // transfer, which now tracks the new reply.
                QObject::disconnect(old, nullptr, &m_context, nullptr);
                old->deleteLater();
                // The total timer keeps running across hops; send restarts the stall timer.
                send();
                return;
            }
        }

        // From here moved no longer restarts the stall timer, and a second finished is ignored.
        m_done = true;
        m_total.stop();
        m_stall.stop();
        // Bytes still buffered are delivered once, unless the transfer was stopped or a redirect
        // was refused; deliver can still turn them into TooLarge or SinkFailed.
        if (m_stop == Stop::None && refusal.isEmpty() && m_reply->bytesAvailable() > 0)
            m_stop = deliver(m_reply->readAll());

        result.status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.finalUrl = m_reply->url();
        switch (m_stop) {
        case Stop::TimedOut:
            result.timedOut = true;
            result.errorText = QStringLiteral("no complete answer within %1 ms").arg(m_request.timeoutMs);
            break;
        case Stop::Stalled:
            result.stalled = true;
            result.errorText = QStringLiteral("nothing moved for %1 ms").arg(m_request.stallMs);
            break;
        case Stop::Aborted:
            result.aborted = true;
            result.errorText = QStringLiteral("aborted");
            break;
        case Stop::SinkFailed:
            result.sinkFailed = true;
            result.errorText = m_sinkError;
            break;
        case Stop::TooLarge:
            result.tooLarge = true;
            // Only the kept body is cleared; a sink may already hold the earlier chunks.
            result.body.clear();
            result.errorText = QStringLiteral("answer larger than %1 bytes").arg(m_request.maxBytes);
            break;
        case Stop::None:
            // Checked in this order: a refused redirect, a network error, a redirect not followed,
            // then any status outside 200 to 299; otherwise no message is set.
            if (!refusal.isEmpty())
                result.errorText = refusal;
            else if (failed)
                result.errorText = m_reply->errorString();
            else if (isRedirect(result.status))
                result.errorText = QStringLiteral("redirect %1 to %2 not followed")
                                       .arg(result.status)
                                       .arg(QString::fromUtf8(m_reply->rawHeader("Location")));
            else if (result.status < 200 || result.status >= 300)
                result.errorText = QStringLiteral("HTTP status %1").arg(result.status);
            break;
        }
        m_reply->deleteLater();
        // Runs last, with the result complete, because it may start further transfers or quit the
        // loop.
        if (m_onDone)
            m_onDone();
    }

    const NetworkLib::Request &m_request;
    const NetworkLib::Sink m_sink;
    const QString m_sinkError;
    const NetworkLib::Progress m_progress;
    QObject m_context; // its end cuts every connection to the replies and timers
    QTimer m_total;
    QTimer m_stall;
    QNetworkAccessManager *m_manager = nullptr;
    QNetworkReply *m_reply = nullptr;
    QUrl m_url; // of the current hop
    qint64 m_bodyStart = 0;
    qint64 m_taken = 0; // of the final answer's body
    int m_hops = 0;
    std::function<void()> m_onDone;
    Stop m_stop = Stop::None;
    bool m_done = false;
};

// Runs the transfers on one manager and one event loop of the calling thread,
// at most maxParallel at once, until every one has ended.
void runAll(const std::vector<std::unique_ptr<Transfer>> &transfers, int maxParallel,
            const std::atomic_bool *batchAbort)
{
    // Lives for the whole batch: every reply of every transfer belongs to it.
    QNetworkAccessManager manager;
    QEventLoop loop;
    const size_t count = transfers.size();
    size_t next = 0;
    int running = 0;
    // A maxParallel of 0 or less still runs one at a time.
    const int limit = qMax(1, maxParallel);
    const auto batchAborted = [batchAbort] { return batchAbort && batchAbort->load(); };

    // Fills free slots in list order and is called again by each ending transfer; one that fails
    // to start takes no slot. With 5 transfers and a limit of 2, the third starts when either of
    // the first two ends.
    std::function<void()> launch = [&] {
        while (running < limit && next < count) {
            Transfer &transfer = *transfers[next++];
            // Once the batch flag is set, every transfer not yet started ends as aborted.
            if (batchAborted()) {
                transfer.endUnsent();
                continue;
            }
            if (transfer.start(manager, [&] {
                    --running;
                    launch();
                    // Checked after launching, so the loop quits only when nothing replaced the
                    // ended transfer.
                    if (running == 0)
                        loop.quit();
                }))
                ++running;
        }
    };
    launch();
    // Nothing started, as when every address was invalid or the batch was already aborted: no loop
    // is needed.
    if (running == 0)
        return;

    // The flags belong to other threads: look at them often while waiting.
    QTimer poll;
    bool anyFlag = batchAbort != nullptr;
    for (const auto &transfer : transfers)
        anyFlag = anyFlag || transfer->hasAbortFlag();
    if (anyFlag) {
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            const bool all = batchAborted();
            // Only transfers already taken from the list are polled; poll itself ignores those not
            // running.
            for (size_t i = 0; i < next; ++i)
                transfers[i]->poll(all);
        });
        poll.start(NetworkLib::kAbortPollMs);
    }
    // On the GUI thread the user's input is taken meanwhile: a silent server
    // must not freeze the windows.
    loop.exec();
}

NetworkLib::Result runOne(const NetworkLib::Request &request, const NetworkLib::Sink &sink,
                          const QString &sinkError, const NetworkLib::Progress &progress)
{
    std::vector<std::unique_ptr<Transfer>> transfers;
    transfers.push_back(std::make_unique<Transfer>(request, sink, sinkError, progress));
    runAll(transfers, 1, nullptr);
    return transfers.front()->result;
}

} // namespace

NetworkLib::NetworkLib(QObject *parent)
    : QObject(parent)
{
}

bool NetworkLib::verifiesPeer(const QUrl &url)
{
    const QString insecure = AppConfig::current().insecureHost.trimmed();
    // An empty setting checks every host; otherwise only the one configured host, compared
    // case-insensitively, skips the certificate check.
    return insecure.isEmpty() || url.host().compare(insecure, Qt::CaseInsensitive) != 0;
}

QNetworkRequest NetworkLib::prepare(const Request &request)
{
    QNetworkRequest out(request.url);
    QNetworkRequest::RedirectPolicy policy = QNetworkRequest::NoLessSafeRedirectPolicy;
    if (request.redirects == Redirects::SameOrigin)
        policy = QNetworkRequest::SameOriginRedirectPolicy;
    else if (request.redirects == Redirects::None)
        policy = QNetworkRequest::ManualRedirectPolicy;
    out.setAttribute(QNetworkRequest::RedirectPolicyAttribute, policy);
    if (!verifiesPeer(request.url)) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
        out.setSslConfiguration(ssl);
    }
    // Raw headers go in before the length check, so a caller's Content-Length is kept.
    for (const auto &header : request.headers)
        out.setRawHeader(header.first, header.second);
    if (QIODevice *device = request.bodyDevice) {
        // The bytes left from the current position: size 1000 at position 200 gives 800. A
        // sequential device has a known length only through the caller's header.
        if (!device->isSequential() && !out.hasRawHeader("Content-Length"))
            out.setHeader(QNetworkRequest::ContentLengthHeader, device->size() - device->pos());
        // With a known length Qt reads the device as it sends instead of
        // buffering it whole first.
        if (out.header(QNetworkRequest::ContentLengthHeader).isValid())
            out.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    }
    return out;
}

QString NetworkLib::redirectRefusal(const Request &request, const QUrl &from, const QUrl &to, int status)
{
    // Every method but GET and HEAD counts as carrying a body, DELETE included.
    const bool hasBody = request.method != "GET" && request.method != "HEAD";
    const bool keepsMethod = status == 307 || status == 308;
    // The checks run in order and the first that fails is the reason given.
    if (request.redirects == Redirects::None)
        return QStringLiteral("redirects are not followed");
    if (to.scheme() != QLatin1String("http") && to.scheme() != QLatin1String("https"))
        return QStringLiteral("it leaves HTTP");
    // For a body-carrying method only 307 and 308 may be followed, since the other codes change
    // the method to GET.
    if (hasBody && !keepsMethod)
        return QStringLiteral("it would turn %1 into GET").arg(QString::fromLatin1(request.method));
    if (request.redirects == Redirects::SameOrigin && !sameOrigin(request.url, to))
        return QStringLiteral("it leaves %1")
            .arg(request.url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveUserInfo).toString());
    // Checked for each hop, so a downgrade from https is refused at any point of the chain.
    if (from.scheme() == QLatin1String("https") && to.scheme() != QLatin1String("https"))
        return QStringLiteral("it gives up https");
    // Such a body was read while sending and cannot be rewound for the next hop.
    if (hasBody && request.bodyDevice && request.bodyDevice->isSequential())
        return QStringLiteral("the streamed body cannot be sent again");
    return QString();
}

NetworkLib::Result NetworkLib::send(const Request &request)
{
    return runOne(request, Sink(), QString(), Progress());
}

NetworkLib::Result NetworkLib::get(const QUrl &url, int timeoutMs, qint64 maxBytes)
{
    Request request;
    request.url = url;
    request.timeoutMs = timeoutMs;
    request.maxBytes = maxBytes;
    return send(request);
}

NetworkLib::Result NetworkLib::postJson(const QUrl &url, const QByteArray &json, int timeoutMs)
{
    Request request;
    request.url = url;
    request.method = "POST";
    request.body = json;
    request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    request.timeoutMs = timeoutMs;
    return send(request);
}

NetworkLib::Result NetworkLib::postForm(const QUrl &url, const QUrlQuery &fields, int timeoutMs)
{
    Request request;
    request.url = url;
    request.method = "POST";
    // Fields such as a=1 and b=x y become "a=1&b=x%20y".
    request.body = fields.query(QUrl::FullyEncoded).toUtf8();
    request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/x-www-form-urlencoded")));
    request.timeoutMs = timeoutMs;
    return send(request);
}

NetworkLib::Result NetworkLib::receive(const Request &request, const Sink &sink, const Progress &progress)
{
    // A missing sink is replaced by one that accepts and drops every chunk, so the body is never
    // kept in memory.
    return runOne(request, sink ? sink : Sink([](const QByteArray &) { return true; }),
                  QStringLiteral("the receiver refused the data"), progress);
}

QList<NetworkLib::Result> NetworkLib::getBatch(const QList<Request> &requests, int maxParallel,
                                               const std::atomic_bool *abort)
{
    // Results come back in the order of the requests; the list outlives runAll, as each Transfer
    // references its request.
    std::vector<std::unique_ptr<Transfer>> transfers;
    transfers.reserve(size_t(requests.size()));
    for (const Request &request : requests)
        transfers.push_back(std::make_unique<Transfer>(request, Sink(), QString(), Progress()));
    runAll(transfers, maxParallel, abort);
    QList<Result> results;
    for (const auto &transfer : transfers)
        results.append(transfer->result);
    return results;
}

NetworkLib::Result NetworkLib::download(const QUrl &url, const QString &path, int timeoutMs,
                                        const Progress &progress, qint64 maxBytes)
{
    // Opened before the request, so an unwritable path fails without any network traffic.
    WholeFileWriter file(path);
    if (!file.open()) {
        Result result;
        result.errorText = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return result;
    }
    Request request;
    request.url = url;
    request.timeoutMs = timeoutMs;
    request.maxBytes = maxBytes;
    Result result = receive(request, [&file](const QByteArray &chunk) { return file.write(chunk); }, progress);
    if (result.sinkFailed)
        result.errorText = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    if (!result.ok())
        return result;
    // A finished download that cannot be committed is reported as a sink failure.
    if (!file.commit()) {
        result.sinkFailed = true;
        result.errorText = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    }
    return result;
}
