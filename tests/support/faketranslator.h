#ifndef FAKETRANSLATOR_H
#define FAKETRANSLATOR_H

#include <QMutex>
#include <QObject>
#include <QStringList>

#include <functional>

#include "speech/basetranslator.h"
#include "tests/support/fakehttpserver.h"

class QTcpServer;
class QTcpSocket;
class QThread;

// The translation services on 127.0.0.1, answered on a thread of their own so
// that a test may block in a translator on its own thread. Each answer is
// made from the whole request (a Bing answer translates the texts of the
// body), which a scripted FakeHttpServer cannot do; the request and reply
// records are FakeHttpServer's. The endpoints: a token endpoint
// ("/translate/auth"), Bing's translate endpoint ("/translate", and any
// "/translate-..." as a place to redirect to) and Google's page ("/m").
// Every request is recorded.
class FakeTranslator
{
public:
    enum class Kind { Token, Translate, Page, Other };

    // One request as the fake saw it, with the source texts it carried.
    struct Call
    {
        Kind kind = Kind::Other;
        FakeHttpServer::Request request;
        QStringList texts; // Bing: the "Text" items; Google: q
        QString target;    // "to" or "tl"
    };

    // Changes the reply the fake would give (status, body, headers, delay,
    // stall, cutAfter, raw).
    using Adjust = std::function<void(const Call &call, FakeHttpServer::Reply &reply)>;

    FakeTranslator();
    ~FakeTranslator();
    FakeTranslator(const FakeTranslator &) = delete;
    FakeTranslator &operator=(const FakeTranslator &) = delete;

    // The addresses of the three endpoints.
    TranslatorServices services() const;
    // Points the program's configuration at the fake.
    void install() const;
    QString url(const QString &path) const;

    // What a text translates into; by default "<code>:" and the text.
    static QString translationOf(const QString &text, const QString &code);

    void setToken(const QByteArray &token);
    void setAdjust(const Adjust &adjust);
    // Every reply of that kind answered after the delay.
    void setDelay(Kind kind, int ms);

    QList<Call> calls() const;
    QList<Call> calls(Kind kind) const;
    // Waits (running the caller's event loop) until n calls of the kind came.
    bool waitForCalls(Kind kind, int n, int timeoutMs = 5000) const;

private:
    void onConnection();
    void onReadyRead(QTcpSocket *socket);
    FakeHttpServer::Reply answer(const FakeHttpServer::Request &request);
    static void send(QTcpSocket *socket, const FakeHttpServer::Reply &reply);

    QThread *m_thread;
    QObject *m_anchor;
    QTcpServer *m_server = nullptr;
    quint16 m_port = 0;
    mutable QMutex m_mutex;
    QByteArray m_token = "fake-session-token";
    Adjust m_adjust;
    int m_delays[4] = {0, 0, 0, 0};
    QList<Call> m_calls;
};

#endif // FAKETRANSLATOR_H
