#ifndef FAKEHTTPSERVER_H
#define FAKEHTTPSERVER_H

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QQueue>
#include <QTcpServer>

class QTcpSocket;

// A small HTTP/1.1 server on 127.0.0.1 with a port of its own choosing.
// Replies are scripted per path (queued, then the path's standing reply, then
// the default); every request is recorded.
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
    };

    struct Request
    {
        QByteArray method;
        QByteArray target; // path with query
        QByteArray path;   // path without query
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        QByteArray header(const QByteArray &name) const;
    };

    explicit FakeHttpServer(QObject *parent = nullptr);
    ~FakeHttpServer() override;

    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    // "http://127.0.0.1:<port>" followed by the path.
    QString url(const QString &path = QString()) const;

    // Answers the next request for the path (FIFO per path).
    void enqueue(const QByteArray &path, const Reply &reply);
    // Answers every request for the path that has nothing queued.
    void route(const QByteArray &path, const Reply &reply);
    // Answers everything else (404 with an empty body until set).
    void setDefault(const Reply &reply);

    const QList<Request> &requests() const { return m_requests; }
    // Waits (running the event loop) until n requests arrived.
    bool waitForRequests(int n, int timeoutMs = 5000);

    static Reply text(int status, const QByteArray &body, const QByteArray &type = "text/plain");

Q_SIGNALS:
    void requestReceived();

private:
    void onConnection();
    void onReadyRead(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const Request &request);

    QTcpServer m_server;
    QHash<QByteArray, QQueue<Reply>> m_queued;
    QHash<QByteArray, Reply> m_routes;
    Reply m_default;
    QList<Request> m_requests;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

#endif // FAKEHTTPSERVER_H
