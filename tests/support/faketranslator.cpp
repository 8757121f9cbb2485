#include "tests/support/faketranslator.h"

#include <QElapsedTimer>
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
    QMetaObject::invokeMethod(m_anchor, [this] {
        m_server = new FakeHttpServer;
        m_port = m_server->port();
        QObject::connect(m_server, &FakeHttpServer::requestReceived, m_server, [this] { answer(m_server); },
                         Qt::DirectConnection);
    }, Qt::BlockingQueuedConnection);
}

FakeTranslator::~FakeTranslator()
{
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
    while (calls(kind).size() < n && clock.elapsed() < timeoutMs)
        QTest::qWait(10);
    return calls(kind).size() >= n;
}

// Runs on the fake's thread, before the server answers the request that has
// just come: the reply is queued for its path.
void FakeTranslator::answer(FakeHttpServer *server)
{
    Call call;
    call.request = server->requests().last();
    const QUrlQuery query(QUrl::fromEncoded(call.request.target).query(QUrl::FullyEncoded));
    FakeHttpServer::Reply reply;
    QMutexLocker lock(&m_mutex);
    if (call.request.path == "/translate/auth") {
        call.kind = Kind::Token;
        reply = FakeHttpServer::text(200, m_token);
    } else if (call.request.path == "/translate" || call.request.path.startsWith("/translate-")) {
        call.kind = Kind::Translate;
        call.target = query.queryItemValue(QStringLiteral("to"), QUrl::FullyDecoded);
        const QJsonDocument document = QJsonDocument::fromJson(call.request.body);
        QJsonArray out;
        for (const QJsonValue &item : document.array()) {
            const QString text = item.toObject().value(QLatin1String("Text")).toString();
            call.texts.append(text);
            out.append(QJsonObject{{QStringLiteral("translations"),
                                    QJsonArray{QJsonObject{{QStringLiteral("text"), translationOf(text, call.target)},
                                                           {QStringLiteral("to"), call.target}}}}});
        }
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
    reply.delayMs = m_delays[int(call.kind)];
    if (m_adjust)
        m_adjust(call, reply);
    m_calls.append(call);
    server->enqueue(call.request.path, reply);
}
