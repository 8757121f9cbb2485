#include "tests/support/testsupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QThread>
#include <QUrlQuery>
#include <QtConcurrent>

#include "core/appconfig.h"
#include "core/networklib.h"
#include "tests/support/fakehttpserver.h"

Q_DECLARE_METATYPE(FakeHttpServer::Reply)

namespace {

FakeHttpServer::Reply redirectTo(const QByteArray &location, int status = 302)
{
    FakeHttpServer::Reply r;
    r.status = status;
    r.headers.append({"Location", location});
    return r;
}

FakeHttpServer::Reply delayed(int ms)
{
    FakeHttpServer::Reply r = FakeHttpServer::text(200, "late");
    r.delayMs = ms;
    return r;
}

FakeHttpServer::Reply stalled()
{
    FakeHttpServer::Reply r;
    r.stall = true;
    return r;
}

} // namespace

class TestNetworkLib : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void get_data()
    {
        QTest::addColumn<FakeHttpServer::Reply>("reply");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("timedOut");

        QTest::newRow("200") << FakeHttpServer::text(200, "hello") << true << 200 << QByteArray("hello") << false;
        QTest::newRow("204 empty") << FakeHttpServer::text(204, "") << true << 204 << QByteArray() << false;
        QTest::newRow("200 empty body") << FakeHttpServer::text(200, "") << true << 200 << QByteArray() << false;
        QTest::newRow("404") << FakeHttpServer::text(404, "missing") << false << 404 << QByteArray() << false;
        QTest::newRow("500") << FakeHttpServer::text(500, "boom") << false << 500 << QByteArray() << false;
        QTest::newRow("redirect without target")
            << FakeHttpServer::text(302, "") << false << 302 << QByteArray() << false;
        QTest::newRow("stalled") << stalled() << false << 0 << QByteArray() << true;
        QTest::newRow("answer after the limit") << delayed(1500) << false << 0 << QByteArray() << true;
        QTest::newRow("answer within the limit") << delayed(50) << true << 200 << QByteArray("late") << false;
    }

    void get()
    {
        QFETCH(FakeHttpServer::Reply, reply);
        QFETCH(bool, ok);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, timedOut);

        FakeHttpServer server;
        server.route("/r", reply);
        QElapsedTimer clock;
        clock.start();
        const NetworkLib::Result result = NetworkLib::get(QUrl(server.url("/r")), 600);
        QCOMPARE(result.ok(), ok);
        QCOMPARE(result.timedOut, timedOut);
        QCOMPARE(result.status, status);
        QCOMPARE(result.errorText.isEmpty(), ok);
        if (ok)
            QCOMPARE(result.body, body);
        if (timedOut)
            QVERIFY2(clock.elapsed() < 3000, "the time-out must abort the request");
        // Qt may resend a request whose connection closed under it; every
        // request is still the one GET.
        QVERIFY(!server.requests().isEmpty());
        for (const FakeHttpServer::Request &request : server.requests()) {
            QCOMPARE(request.method, QByteArray("GET"));
            QCOMPARE(request.path, QByteArray("/r"));
        }
    }

    void followsRedirects()
    {
        FakeHttpServer server;
        server.route("/old", redirectTo(server.url("/hop").toUtf8(), 302));
        server.route("/hop", redirectTo("/new", 301));
        server.route("/new", FakeHttpServer::text(200, "moved"));
        const NetworkLib::Result result = NetworkLib::get(QUrl(server.url("/old")));
        QVERIFY2(result.ok(), qPrintable(result.errorText));
        QCOMPARE(result.body, QByteArray("moved"));
        QCOMPARE(result.finalUrl.path(), QStringLiteral("/new"));
        // Each hop once, in order (a resent request repeats its own hop).
        QList<QByteArray> hops;
        for (const FakeHttpServer::Request &request : server.requests()) {
            if (hops.isEmpty() || hops.last() != request.path)
                hops.append(request.path);
        }
        QCOMPARE(hops, (QList<QByteArray>{"/old", "/hop", "/new"}));
    }

    void redirectToAFailureFails()
    {
        FakeHttpServer server;
        server.route("/old", redirectTo("/gone"));
        const NetworkLib::Result result = NetworkLib::get(QUrl(server.url("/old")));
        QVERIFY(!result.ok());
        QCOMPARE(result.status, 404);
    }

    void unreachableServer()
    {
        quint16 port;
        {
            FakeHttpServer closed;
            port = closed.port();
        }
        const NetworkLib::Result result =
            NetworkLib::get(QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(port)), 2000);
        QVERIFY(!result.ok());
        QVERIFY(!result.timedOut);
        QCOMPARE(result.status, 0);
        QVERIFY(!result.errorText.isEmpty());
    }

    void invalidAddress()
    {
        const NetworkLib::Result result = NetworkLib::get(QUrl(QStringLiteral("not a url")));
        QVERIFY(!result.ok());
        QVERIFY(!result.errorText.isEmpty());
    }

    void postJsonSendsBodyAndType()
    {
        FakeHttpServer server;
        server.route("/api", FakeHttpServer::text(200, "{\"ok\":1}", "application/json"));
        const QByteArray json = QJsonDocument(QJsonObject{{"text", QStringLiteral("字幕")}}).toJson();
        const NetworkLib::Result result = NetworkLib::postJson(QUrl(server.url("/api")), json);
        QVERIFY2(result.ok(), qPrintable(result.errorText));
        QCOMPARE(result.body, QByteArray("{\"ok\":1}"));
        const FakeHttpServer::Request &request = server.requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.body, json);
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
    }

    void postFormEncodesFields()
    {
        FakeHttpServer server;
        server.route("/form", FakeHttpServer::text(200, "done"));
        QUrlQuery fields;
        fields.addQueryItem(QStringLiteral("openid"), QStringLiteral("a b&c"));
        fields.addQueryItem(QStringLiteral("name"), QStringLiteral("字"));
        const NetworkLib::Result result = NetworkLib::postForm(QUrl(server.url("/form")), fields);
        QVERIFY2(result.ok(), qPrintable(result.errorText));
        const FakeHttpServer::Request &request = server.requests().first();
        QCOMPARE(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        const QUrlQuery received(QString::fromUtf8(request.body));
        QCOMPARE(received.queryItemValue(QStringLiteral("openid"), QUrl::FullyDecoded), QStringLiteral("a b&c"));
        QCOMPARE(received.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded), QStringLiteral("字"));
    }

    void sendCarriesMethodAndHeaders()
    {
        FakeHttpServer server;
        server.route("/obj", FakeHttpServer::text(200, ""));
        NetworkLib::Request request;
        request.url = QUrl(server.url("/obj"));
        request.method = "PUT";
        request.body = "payload";
        request.headers.append(qMakePair(QByteArray("Authorization"), QByteArray("Bearer t")));
        QVERIFY(NetworkLib::send(request).ok());
        QCOMPARE(server.requests().first().method, QByteArray("PUT"));
        QCOMPARE(server.requests().first().body, QByteArray("payload"));
        QCOMPARE(server.requests().first().header("Authorization"), QByteArray("Bearer t"));
    }

    // A failed transfer must not replace a file that is already there.
    void download_data()
    {
        QTest::addColumn<FakeHttpServer::Reply>("reply");
        QTest::addColumn<bool>("ok");
        QTest::newRow("complete") << FakeHttpServer::text(200, "new content") << true;
        QTest::newRow("404 page") << FakeHttpServer::text(404, "not found page") << false;
        QTest::newRow("stalled") << stalled() << false;
    }

    void download()
    {
        QFETCH(FakeHttpServer::Reply, reply);
        QFETCH(bool, ok);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("file.xml"));
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("good old content");
        old.close();

        FakeHttpServer server;
        server.route("/f", reply);
        qint64 lastReceived = -1;
        const NetworkLib::Result result = NetworkLib::download(
            QUrl(server.url("/f")), path, 500, [&](qint64 received, qint64) { lastReceived = received; });
        QCOMPARE(result.ok(), ok);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), ok ? QByteArray("new content") : QByteArray("good old content"));
        if (ok)
            QCOMPARE(lastReceived, qint64(11));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("file.xml")});
    }

    void downloadIntoMissingFolderFails()
    {
        FakeHttpServer server;
        server.route("/f", FakeHttpServer::text(200, "x"));
        const NetworkLib::Result result =
            NetworkLib::download(QUrl(server.url("/f")), QStringLiteral("/nonexistent-folder/a/b.txt"));
        QVERIFY(!result.ok());
        QVERIFY(!result.errorText.isEmpty());
        QCOMPARE(server.requests().size(), 0);
    }

    // Worker threads (templates, recognition, translation) call it too.
    void worksOnWorkerThreads()
    {
        FakeHttpServer server;
        server.route("/a", FakeHttpServer::text(200, "A"));
        server.route("/b", stalled());
        const QUrl a(server.url("/a"));
        const QUrl b(server.url("/b"));
        QThreadPool pool;
        pool.setMaxThreadCount(3);
        QFuture<NetworkLib::Result> fa = QtConcurrent::run(&pool, [a] { return NetworkLib::get(a, 3000); });
        QFuture<NetworkLib::Result> fb = QtConcurrent::run(&pool, [b] { return NetworkLib::get(b, 300); });
        QFuture<NetworkLib::Result> fc = QtConcurrent::run(&pool, [a] { return NetworkLib::get(a, 3000); });
        // The server lives on this thread: keep its event loop turning.
        while (!(fa.isFinished() && fb.isFinished() && fc.isFinished()))
            QTest::qWait(10);
        QCOMPARE(fa.result().body, QByteArray("A"));
        QVERIFY(fb.result().timedOut);
        QCOMPARE(fc.result().body, QByteArray("A"));
    }

    void peerVerification_data()
    {
        QTest::addColumn<QString>("insecureHost");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("verifies");
        QTest::newRow("no switch") << QString() << "https://templates.example/list.xml" << true;
        QTest::newRow("other host") << "cdn.example" << "https://templates.example/list.xml" << true;
        QTest::newRow("named host") << "cdn.example" << "https://cdn.example/a.png" << false;
        QTest::newRow("named host, other case") << "CDN.example" << "https://cdn.example/a.png" << false;
        QTest::newRow("sub-domain is another host") << "example" << "https://cdn.example/a.png" << true;
    }

    void peerVerification()
    {
        QFETCH(QString, insecureHost);
        QFETCH(QString, url);
        QFETCH(bool, verifies);
        const AppConfig saved = AppConfig::current();
        AppConfig config = saved;
        config.insecureHost = insecureHost;
        AppConfig::set(config);

        NetworkLib::Request request;
        request.url = QUrl(url);
        const QNetworkRequest prepared = NetworkLib::prepare(request);
        const bool verified = NetworkLib::verifiesPeer(QUrl(url));
        AppConfig::set(saved);

        QCOMPARE(verified, verifies);
        const QSslConfiguration ssl = prepared.sslConfiguration();
        QCOMPARE(ssl.peerVerifyMode() == QSslSocket::VerifyNone, !verifies);
        // Qt's default protocol set in every case.
        QCOMPARE(ssl.protocol(), QSslConfiguration::defaultConfiguration().protocol());
        QCOMPARE(prepared.attribute(QNetworkRequest::RedirectPolicyAttribute).toInt(),
                 int(QNetworkRequest::NoLessSafeRedirectPolicy));
    }
};

CAPLUME_TEST_MAIN(TestNetworkLib)
#include "tst_networklib.moc"
