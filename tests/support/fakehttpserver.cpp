/*
 * Serves scripted HTTP replies over loopback sockets and records every request. Each accepted
 * socket gets a Connection that onReadyRead fills: the stream is split into requests by the header
 * terminator and Content-Length, each is recorded, replyFor picks its Reply, and answer writes it
 * according to the Reply's fault options, possibly later through timers. answered lowers m_open
 * and the connection's own count once a reply has been written in full. The disconnected handler
 * drops the Connection and subtracts what it still had open, so the counts balance when the client
 * leaves first.
 */
#include "tests/support/fakehttpserver.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// What one connection is in the middle of: the headers of the next request,
// or the rest of its body.
struct FakeHttpServer::Connection
{
    // Bytes received and not yet consumed; after one request it may already hold the start of the
    // next.
    QByteArray buffer;
    // True between parsing a header block and collecting its body; remaining comes from
    // Content-Length and is 0 without it.
    bool inBody = false;
    qint64 remaining = 0;
    Request request;
    // Chosen when the headers are parsed, so its digestOnly governs how the arriving body is
    // stored.
    Reply reply;
    QCryptographicHash hash{QCryptographicHash::Sha1};
    int open = 0; // requests received here and not yet answered
};

QByteArray FakeHttpServer::Request::header(const QByteArray &name) const
{
    // First case-insensitive match wins; a missing header and an empty value both give an empty
    // array.
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return QByteArray();
}

FakeHttpServer::FakeHttpServer(QObject *parent)
    : QObject(parent)
{
    m_default.status = 404;
    connect(&m_server, &QTcpServer::newConnection, this, &FakeHttpServer::onConnection);
    // Port 0 lets the system pick a free port; a failed listen shows only through isListening.
    m_server.listen(QHostAddress(QHostAddress::LocalHost), 0);
}

FakeHttpServer::~FakeHttpServer()
{
    // The sockets' handlers use this object: cut them before the members go.
    for (QTcpSocket *socket : m_server.findChildren<QTcpSocket *>()) {
        socket->disconnect(this);
        delete socket;
    }
    m_server.close();
    if (m_refusedSocket >= 0)
        ::close(m_refusedSocket);
}

QString FakeHttpServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

QString FakeHttpServer::refusedUrl(const QString &path)
{
    // A bound socket that never listens keeps the port ours, and the kernel
    // answers every connection to it with a reset.
    if (m_refusedSocket < 0) {
        // Created on the first call and reused afterwards, so every call gives the same port;
        // sin_port stays 0, letting bind pick one, and m_refusedPort is set only when both bind
        // and getsockname succeed.
        m_refusedSocket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(address);
        if (m_refusedSocket >= 0 && ::bind(m_refusedSocket, reinterpret_cast<sockaddr *>(&address), size) == 0
            && ::getsockname(m_refusedSocket, reinterpret_cast<sockaddr *>(&address), &size) == 0)
            m_refusedPort = ntohs(address.sin_port);
    }
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_refusedPort).arg(path);
}

void FakeHttpServer::enqueue(const QByteArray &path, const Reply &reply)
{
    // The first enqueue for a path creates its queue.
    m_queued[path].enqueue(reply);
}

void FakeHttpServer::route(const QByteArray &path, const Reply &reply)
{
    // A later route for the same path replaces the earlier one.
    m_routes.insert(path, reply);
}

void FakeHttpServer::setDefault(const Reply &reply)
{
    m_default = reply;
}

FakeHttpServer::Reply FakeHttpServer::text(int status, const QByteArray &body, const QByteArray &type)
{
    Reply r;
    r.status = status;
    r.body = body;
    // Because Content-Type is set here, answer adds no octet-stream default.
    r.headers.append({"Content-Type", type});
    return r;
}

FakeHttpServer::Reply FakeHttpServer::cutShort(const QByteArray &body, int sent, bool thenSilence)
{
    Reply r;
    r.body = body;
    // Status stays at the default 200; answer still announces the full body length, so the client
    // waits for bytes that never come.
    r.cutAfter = sent;
    r.silentAfterCut = thenSilence;
    return r;
}

FakeHttpServer::Reply FakeHttpServer::endlessReply(const QByteArray &piece)
{
    Reply r;
    // An empty piece would never fill the write queue, so answer's refill loop would not stop.
    r.body = piece.isEmpty() ? QByteArray(64 * 1024, 'x') : piece;
    r.endless = true;
    r.noLength = true;
    return r;
}

FakeHttpServer::Reply FakeHttpServer::withoutLength(const QByteArray &body)
{
    Reply r;
    r.body = body;
    r.noLength = true;
    return r;
}

FakeHttpServer::Reply FakeHttpServer::drip(const QByteArray &body, int bytes, int everyMs)
{
    Reply r;
    r.body = body;
    r.dripBytes = bytes;
    r.dripMs = everyMs;
    return r;
}

FakeHttpServer::Reply FakeHttpServer::rawReply(const QByteArray &bytes)
{
    Reply r;
    // A non-empty raw makes answer ignore status, headers, body and cut.
    r.raw = bytes;
    return r;
}

bool FakeHttpServer::waitForRequests(int n, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // Each pass runs a local loop until a request arrives or 20 ms pass, so the timeout is checked
    // at least every 20 ms; when n requests are already recorded, it returns true without waiting.
    while (m_requests.size() < n && clock.elapsed() < timeoutMs) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        connect(this, &FakeHttpServer::requestReceived, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return m_requests.size() >= n;
}

void FakeHttpServer::onConnection()
{
    // One newConnection signal can cover several sockets, so all pending ones are taken.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        m_connections.insert(socket, std::make_shared<Connection>());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // take removes the entry, so onReadyRead and answered ignore the socket afterwards;
            // subtracting open releases requests left unanswered, for example by a stall or a drip
            // the client abandoned.
            const std::shared_ptr<Connection> connection = m_connections.take(socket);
            if (connection)
                m_open -= connection->open;
            // deleteLater, because this runs inside the socket's own signal.
            socket->deleteLater();
        });
    }
}

FakeHttpServer::Reply FakeHttpServer::replyFor(const QByteArray &path)
{
    auto queued = m_queued.find(path);
    // A queued reply is used up first; an empty queue falls through to the route, then the
    // default. Two enqueues plus a route answer requests one and two from the queue and the third
    // from the route.
    if (queued != m_queued.end() && !queued->isEmpty())
        return queued->dequeue();
    return m_routes.value(path, m_default);
}

void FakeHttpServer::onReadyRead(QTcpSocket *socket)
{
    // The local shared_ptr keeps the Connection alive even if answer leads to the disconnect
    // handler taking it out of m_connections.
    const std::shared_ptr<Connection> connection = m_connections.value(socket);
    if (!connection)
        return;
    Connection &c = *connection;
    c.buffer += socket->readAll();
    for (;;) {
        if (!c.inBody) {
            const int headerEnd = c.buffer.indexOf("\r\n\r\n");
            if (headerEnd < 0)
                return;
            // Lines are split on '\n' only; trimmed later strips the '\r'.
            const QList<QByteArray> lines = c.buffer.left(headerEnd).split('\n');
            // The extra 4 drops the blank line that ends the headers.
            c.buffer.remove(0, headerEnd + 4);
            c.request = Request();
            // "GET /a?b=1 HTTP/1.1" gives method GET, target /a?b=1 and, below, path /a.
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            c.request.method = first.value(0);
            c.request.target = first.value(1);
            const int query = c.request.target.indexOf('?');
            c.request.path = query < 0 ? c.request.target : c.request.target.left(query);
            c.remaining = 0;
            for (int i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines.at(i).trimmed();
                const int colon = line.indexOf(':');
                // A colon at 0 or none at all means no header name, so the line is skipped.
                if (colon <= 0)
                    continue;
                const QByteArray name = line.left(colon).trimmed();
                const QByteArray value = line.mid(colon + 1).trimmed();
                c.request.headers.append({name, value});
                if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                    c.remaining = value.toLongLong();
            }
            c.reply = replyFor(c.request.path);
            c.hash.reset();
            c.inBody = true;
        }

        // The body may come in many pieces; only what it needs is taken, the
        // rest belongs to the next request.
        const int take = int(qMin<qint64>(c.remaining, c.buffer.size()));
        if (take > 0) {
            const QByteArray piece = c.buffer.left(take);
            c.buffer.remove(0, take);
            c.hash.addData(piece);
            if (!c.reply.digestOnly)
                c.request.body += piece;
            // bodySize and the hash grow even when the body itself is not kept, which is all that
            // digestOnly leaves.
            c.request.bodySize += take;
            c.remaining -= take;
        }
        // More body is due; inBody stays true, so the next readyRead resumes here.
        if (c.remaining > 0)
            return;

        c.inBody = false;
        c.request.bodySha1 = c.hash.result();
        // The request is recorded before the signal, so waitForRequests sees it when woken.
        m_requests.append(c.request);
        ++c.open;
        ++m_open;
        // Peak concurrency: two connections each waiting on a delayed reply give 2.
        m_maxOpen = qMax(m_maxOpen, m_open);
        const Reply reply = c.reply;
        Q_EMIT requestReceived();
        answer(socket, reply);
        // Stops if answering already dropped the connection; otherwise leftover bytes are parsed
        // as the next request.
        if (!m_connections.contains(socket) || c.buffer.isEmpty())
            return;
    }
}

void FakeHttpServer::answered(QTcpSocket *socket)
{
    const std::shared_ptr<Connection> connection = m_connections.value(socket);
    // The check keeps a repeated call, or one after disconnect, from pushing the counts below
    // zero.
    if (connection && connection->open > 0) {
        --connection->open;
        --m_open;
    }
}

void FakeHttpServer::answer(QTcpSocket *socket, const Reply &reply)
{
    // Nothing is sent and the request stays open until the client disconnects.
    if (reply.stall)
        return;

    QByteArray head;
    QByteArray body = reply.body;
    if (!reply.raw.isEmpty()) {
        head = reply.raw;
        // Only the raw bytes go out; they still end through end() like any other reply.
        body.clear();
    } else {
        head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Scripted\r\n";
        bool hasType = false;
        for (const auto &h : reply.headers) {
            head += h.first + ": " + h.second + "\r\n";
            hasType = hasType || h.first.compare("Content-Type", Qt::CaseInsensitive) == 0;
        }
        if (!hasType)
            head += "Content-Type: application/octet-stream\r\n";
        if (!reply.noLength)
            head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        if (reply.cutAfter >= 0)
            body.truncate(reply.cutAfter);
    }
    // Only a scripted reply with a cut can fall silent.
    const bool silent = reply.raw.isEmpty() && reply.cutAfter >= 0 && reply.silentAfterCut;

    // The write may happen after a delay or a drip tick, when the socket may already be gone.
    QPointer<QTcpSocket> guarded(socket);
    // Silent mode neither counts the reply as answered nor closes, so the connection idles until
    // the client leaves.
    auto end = [this, guarded, silent] {
        if (!guarded || silent)
            return;
        answered(guarded);
        guarded->disconnectFromHost();
    };
    auto send = [this, guarded, head, body, end, reply] {
        if (!guarded)
            return;
        guarded->write(head);
        // end is never called here, so the request stays open until the client disconnects.
        if (reply.endless) {
            // Keeps about a megabyte queued; the socket's end ends the stream.
            auto refill = [guarded, body] {
                while (guarded && guarded->state() == QAbstractSocket::ConnectedState
                       && guarded->bytesToWrite() < 1024 * 1024)
                    guarded->write(body);
            };
            // Each bytesWritten tops the queue back up; the connection dies with the socket.
            connect(guarded.data(), &QTcpSocket::bytesWritten, this, refill);
            refill();
            return;
        }
        // Without dripping, or with nothing to drip, everything goes out and the connection closes
        // at once.
        if (reply.dripBytes <= 0 || body.isEmpty()) {
            guarded->write(body);
            end();
            return;
        }
        // The timer belongs to the socket, so it ends with the connection.
        auto *timer = new QTimer(guarded);
        // Shared because the lambda's captures are const copies across ticks. A 10-byte body at 4
        // bytes every 50 ms goes out as 4, 4 and 2 bytes, then ends.
        auto offset = std::make_shared<int>(0);
        connect(timer, &QTimer::timeout, this, [guarded, timer, body, offset, end, step = reply.dripBytes] {
            guarded->write(body.mid(*offset, step));
            *offset += step;
            if (*offset >= body.size()) {
                timer->deleteLater();
                end();
            }
        });
        timer->start(reply.dripMs);
    };
    // this is the timer's context, so no send happens after the server is destroyed.
    if (reply.delayMs > 0)
        QTimer::singleShot(reply.delayMs, this, send);
    else
        send();
}
