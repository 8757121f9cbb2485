#ifndef FAKEHTTPSERVER_H
#define FAKEHTTPSERVER_H

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QQueue>
#include <QTcpServer>

#include <memory>

class QTcpSocket;

// A small HTTP/1.1 server on 127.0.0.1 with a port of its own choosing.
// Replies are scripted per path (queued, then the path's standing reply, then
// the default); every request is recorded. Besides clean answers it plays the
// faults clients must survive: delays, silence, bodies cut short, no length,
// slow drips, malformed raw replies and a refused port.
class FakeHttpServer : public QObject
{
    Q_OBJECT
public:
    struct Reply
    {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        int delayMs = 0;   // wait before answering
        bool stall = false; // never answer (the client has to time out)
        // Only this many body bytes go out while the Content-Length still
        // promises the whole body; -1 sends it all.
        int cutAfter = -1;
        // After the cut the connection stays open and silent instead of closing.
        bool silentAfterCut = false;
        // No Content-Length: the body ends when the connection closes.
        bool noLength = false;
        // The body goes out in pieces of dripBytes, one every dripMs.
        int dripBytes = 0;
        int dripMs = 0;
        // No Content-Length, and the body is sent again and again for as long
        // as the client reads: an answer that never ends.
        bool endless = false;
        // Written exactly as given (status line, headers, body), then closed.
        QByteArray raw;
        // The request's body is recorded as its length and SHA-1 only, so a
        // large upload is not kept in the test's memory.
        bool digestOnly = false;
    };

    struct Request
    {
        QByteArray method;
        QByteArray target; // path with query
        QByteArray path;   // path without query
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;   // empty when the route keeps the digest only
        qint64 bodySize = 0;
        QByteArray bodySha1; // raw SHA-1 of the whole body
        QByteArray header(const QByteArray &name) const;
    };

    explicit FakeHttpServer(QObject *parent = nullptr);
    ~FakeHttpServer() override;

    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    // "http://127.0.0.1:<port>" followed by the path.
    QString url(const QString &path = QString()) const;
    // The same address on a port that refuses connections; the port stays
    // reserved (bound, never listening) while the server lives.
    QString refusedUrl(const QString &path = QString());

    // Answers the next request for the path (FIFO per path).
    void enqueue(const QByteArray &path, const Reply &reply);
    // Answers every request for the path that has nothing queued.
    void route(const QByteArray &path, const Reply &reply);
    // Answers everything else (404 with an empty body until set).
    void setDefault(const Reply &reply);

    const QList<Request> &requests() const { return m_requests; }
    // Waits (running the event loop) until n requests arrived.
    bool waitForRequests(int n, int timeoutMs = 5000);

    // Requests received whose answer has not been fully written yet, and the
    // most seen at once.
    int openRequests() const { return m_open; }
    int maxOpenRequests() const { return m_maxOpen; }

    static Reply text(int status, const QByteArray &body, const QByteArray &type = "text/plain");
    // A 200 whose body stops after `sent` bytes, then closes or falls silent.
    static Reply cutShort(const QByteArray &body, int sent, bool thenSilence);
    // A 200 without Content-Length, ended by closing the connection.
    static Reply withoutLength(const QByteArray &body);
    // A 200 sent `bytes` at a time, one piece every `everyMs`.
    static Reply drip(const QByteArray &body, int bytes, int everyMs);
    // A 200 without Content-Length that repeats the body until the client
    // goes away.
    static Reply endlessReply(const QByteArray &piece = QByteArray(64 * 1024, 'x'));
    // The bytes as they are, then a close.
    static Reply rawReply(const QByteArray &bytes);

Q_SIGNALS:
    void requestReceived();

private:
    struct Connection;

    void onConnection();
    void onReadyRead(QTcpSocket *socket);
    Reply replyFor(const QByteArray &path);
    void answer(QTcpSocket *socket, const Reply &reply);
    void answered(QTcpSocket *socket);

    QTcpServer m_server;
    QHash<QByteArray, QQueue<Reply>> m_queued;
    QHash<QByteArray, Reply> m_routes;
    Reply m_default;
    QList<Request> m_requests;
    QHash<QTcpSocket *, std::shared_ptr<Connection>> m_connections;
    int m_open = 0;
    int m_maxOpen = 0;
    int m_refusedSocket = -1;
    quint16 m_refusedPort = 0;
};

#endif // FAKEHTTPSERVER_H
