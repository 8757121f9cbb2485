/*
 * Serves fake token, translate and page endpoints from a QTcpServer on a thread of its own, so a
 * test can block its own thread in a translator while the fake keeps answering. onConnection wires
 * each socket to onReadyRead. onReadyRead gathers one whole request and passes it to answer, which
 * records a Call and builds the reply. send then writes that reply after any delay. The mutex
 * guards the token, the adjuster, the delays and the call list, which the test thread sets and
 * reads while the fake's thread answers.
 */
#include "tests/support/faketranslator.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>
#include <QtTest>

#include "core/appconfig.h"

namespace {

QByteArray htmlEscaped(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}

} // namespace

FakeTranslator::FakeTranslator()
    : m_thread(new QThread), m_anchor(new QObject)
{
    m_anchor->moveToThread(m_thread);
    m_thread->start();
    // The blocking queued call waits until the server is created and listening on the fake's
    // thread, so m_port is set before the constructor returns. Port 0 lets the system pick a free
    // port.
    QMetaObject::invokeMethod(m_anchor, [this] {
        m_server = new QTcpServer;
        m_server->listen(QHostAddress(QHostAddress::LocalHost), 0);
        m_port = m_server->serverPort();
        QObject::connect(m_server, &QTcpServer::newConnection, m_server, [this] { onConnection(); });
    }, Qt::BlockingQueuedConnection);
}

FakeTranslator::~FakeTranslator()
{
    // The server and the anchor are deleted on the fake's own thread, before that thread is
    // stopped. Open sockets go with the server, their parent.
    QMetaObject::invokeMethod(m_anchor, [this] {
        delete m_server;
        delete m_anchor;
    }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

QString FakeTranslator::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

TranslatorServices FakeTranslator::services() const
{
    return {url(QString()), url(QString()), url(QStringLiteral("/m"))};
}

void FakeTranslator::install() const
{
    AppConfig config = AppConfig::current();
    const TranslatorServices s = services();
    config.bingTokenHost = s.bingTokenHost;
    config.bingEndpoint = s.bingEndpoint;
    config.googlePage = s.googlePage;
    AppConfig::set(config);
}

QString FakeTranslator::translationOf(const QString &text, const QString &code)
{
    // "de" and "Hallo" give "de:Hallo", so a test can predict every answer.
    return code + QLatin1Char(':') + text;
}

void FakeTranslator::setToken(const QByteArray &token)
{
    QMutexLocker lock(&m_mutex);
    m_token = token;
}

void FakeTranslator::setAdjust(const Adjust &adjust)
{
    QMutexLocker lock(&m_mutex);
    m_adjust = adjust;
}

void FakeTranslator::setDelay(Kind kind, int ms)
{
    QMutexLocker lock(&m_mutex);
    m_delays[int(kind)] = ms;
}

QList<FakeTranslator::Call> FakeTranslator::calls() const
{
    QMutexLocker lock(&m_mutex);
    return m_calls;
}

QList<FakeTranslator::Call> FakeTranslator::calls(Kind kind) const
{
    QList<Call> out;
    for (const Call &call : calls()) {
        if (call.kind == kind)
            out.append(call);
    }
    return out;
}

bool FakeTranslator::waitForCalls(Kind kind, int n, int timeoutMs) const
{
    QElapsedTimer clock;
    clock.start();
    // qWait keeps the caller's event loop running in 10 ms steps. The count is checked once more
    // after the loop, so a call that arrives right at the timeout still counts.
    while (calls(kind).size() < n && clock.elapsed() < timeoutMs)
        QTest::qWait(10);
    return calls(kind).size() >= n;
}

void FakeTranslator::onConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(m_server);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { onReadyRead(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

// One request per connection: read up to the end of its body, then answer
// and close.
void FakeTranslator::onReadyRead(QTcpSocket *socket)
{
    // A request may arrive over several readyRead signals, so the bytes so far are kept in a
    // dynamic property of the socket. The "answered" flag stops a second answer when more bytes
    // arrive after the first one.
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    socket->setProperty("buffer", buffer);
    const int headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0 || socket->property("answered").toBool())
        return;
    FakeHttpServer::Request request;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    const int query = request.target.indexOf('?');
    request.path = query < 0 ? request.target : request.target.left(query);
    int length = 0;
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const int colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        if (request.headers.last().first.compare("Content-Length", Qt::CaseInsensitive) == 0)
            length = request.headers.last().second.toInt();
    }
    // The reply waits for the whole body: with the header ending at offset 100 and a
    // Content-Length of 20, nothing happens until the buffer holds 124 bytes.
    if (buffer.size() < headerEnd + 4 + length)
        return;
    request.body = buffer.mid(headerEnd + 4, length);
    request.bodySize = length;
    socket->setProperty("answered", true);
    const FakeHttpServer::Reply reply = answer(request);
    // A stalled reply is never sent, and the connection stays open until the client closes it.
    if (reply.stall)
        return;
    // The client may disconnect during the delay, and the socket is then deleted; the QPointer
    // turns the send into nothing.
    QPointer<QTcpSocket> guarded(socket);
    QTimer::singleShot(reply.delayMs, socket, [guarded, reply] {
        if (guarded)
            send(guarded, reply);
    });
}

// A clean answer, a body cut short of its Content-Length, or raw bytes;
// then the connection closes.
void FakeTranslator::send(QTcpSocket *socket, const FakeHttpServer::Reply &reply)
{
    QByteArray out = reply.raw;
    if (out.isEmpty()) {
        out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Fake\r\n";
        for (const auto &header : reply.headers)
            out += header.first + ": " + header.second + "\r\n";
        out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
        // With cutAfter 4 on a 10-byte body, Content-Length still says 10 but only 4 bytes are
        // written before the close, so the client sees a short body.
        out += reply.cutAfter >= 0 ? reply.body.left(reply.cutAfter) : reply.body;
    }
    socket->write(out);
    socket->disconnectFromHost();
}

// Runs on the fake's thread once the whole request has come.
FakeHttpServer::Reply FakeTranslator::answer(const FakeHttpServer::Request &request)
{
    Call call;
    call.request = request;
    const QUrlQuery query(QUrl::fromEncoded(call.request.target).query(QUrl::FullyEncoded));
    FakeHttpServer::Reply reply;
    // The lock is held through the adjuster as well, so an Adjust must not call the fake's setters
    // or calls(), which take the same mutex.
    QMutexLocker lock(&m_mutex);
    if (call.request.path == "/translate/auth") {
        call.kind = Kind::Token;
        reply = FakeHttpServer::text(200, m_token);
    } else if (call.request.path == "/translate" || call.request.path.startsWith("/translate-")) {
        call.kind = Kind::Translate;
        call.target = query.queryItemValue(QStringLiteral("to"), QUrl::FullyDecoded);
        const QJsonDocument document = QJsonDocument::fromJson(call.request.body);
        QJsonArray out;
        // Each "Text" item gets one translations entry holding translationOf's text and the target
        // code, in request order. A body that is not a JSON array gives no items.
        for (const QJsonValue &item : document.array()) {
            const QString text = item.toObject().value(QLatin1String("Text")).toString();
            call.texts.append(text);
            out.append(QJsonObject{{QStringLiteral("translations"),
                                    QJsonArray{QJsonObject{{QStringLiteral("text"), translationOf(text, call.target)},
                                                           {QStringLiteral("to"), call.target}}}}});
        }
        // A method other than POST, or a body that is not an array, gets the 400 reply, yet the
        // call and any texts are still recorded.
        if (call.request.method != "POST" || !document.isArray())
            reply = FakeHttpServer::text(400, "{\"error\":{\"code\":400000,\"message\":\"bad request\"}}",
                                         "application/json");
        else
            reply = FakeHttpServer::text(200, QJsonDocument(out).toJson(QJsonDocument::Compact), "application/json");
    } else if (call.request.path == "/m") {
        call.kind = Kind::Page;
        call.target = query.queryItemValue(QStringLiteral("tl"), QUrl::FullyDecoded);
        call.texts.append(query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded));
        reply = FakeHttpServer::text(200, "<html><body><div class=\"result-container\">"
                                              + htmlEscaped(translationOf(call.texts.first(), call.target))
                                              + "</div></body></html>",
                                     "text/html; charset=utf-8");
    } else {
        reply = FakeHttpServer::text(404, "not here");
    }
    // The delay is set before the adjuster runs, so an Adjust can still change it. Unknown paths
    // use the Other kind's delay.
    reply.delayMs = m_delays[int(call.kind)];
    if (m_adjust)
        m_adjust(call, reply);
    m_calls.append(call);
    return reply;
}
