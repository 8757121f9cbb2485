/*
 * Drives the NetworkLib request helpers against a local FakeHttpServer, with one Qt Test slot per
 * behaviour: plain requests, redirects, downloads, time-out and stall limits, cross-thread aborts,
 * streamed upload and receive, parallel batches and byte limits. Each test creates its own server,
 * routes paths to canned replies, and builds a NetworkLib::Request or calls a convenience wrapper.
 * It then checks the Result flags (ok, timedOut, stalled, aborted, tooLarge, sinkFailed) against
 * what the server recorded. Helpers in the anonymous namespace build replies, deterministic
 * bodies, a slow sequential upload device and a thread that sets an abort flag late. Where
 * requests run on pool threads, the test thread keeps its event loop turning, because the server
 * lives there.
 */
#include "tests/support/testsupport.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>
#include <QUrlQuery>
#include <QWidget>
#include <QtConcurrent>

#include <atomic>
#include <thread>

#include "core/appconfig.h"
#include "core/networklib.h"
#include "tests/support/fakehttpserver.h"

// Registers Reply with the meta-type system so data-driven tests can carry whole replies in QTest
// columns and read them back with QFETCH.
Q_DECLARE_METATYPE(FakeHttpServer::Reply)

namespace {

// Builds a reply whose only header is Location, so the client must resolve the target itself. A
// relative value such as "/new" resolves against the requesting URL, while an absolute one can
// point at another server. The status defaults to 302.
FakeHttpServer::Reply redirectTo(const QByteArray &location, int status = 302)
{
    FakeHttpServer::Reply r;
    r.status = status;
    r.headers.append({"Location", location});
    return r;
}

// A 200 answer with body "late" that the server holds back for ms milliseconds. Tests pick ms
// above or below their limit: against the 600 ms limit in get(), 1500 times out and 50 succeeds.
FakeHttpServer::Reply delayed(int ms)
{
    FakeHttpServer::Reply r = FakeHttpServer::text(200, "late");
    r.delayMs = ms;
    return r;
}

// A reply flagged stall, which the tests use as a server that takes the request and never answers.
// The outcome then rests only on the client's total limit, stall limit or abort flag.
FakeHttpServer::Reply stalled()
{
    FakeHttpServer::Reply r;
    r.stall = true;
    return r;
}

// Deterministic body of size letters, so the sender and the checker can rebuild the same bytes on
// their own. Index i maps to 'a' + (7i + i/251) mod 26: i=0 gives 'a' and i=1 gives 'h'. At i=251
// the i/251 term adds one, (1757+1) mod 26 = 16, giving 'q', so the sequence is not a plain
// 26-letter cycle.
QByteArray pattern(int size)
{
    // Qt::Uninitialized skips zero-filling, because the loop below writes every byte.
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char('a' + (i * 7 + i / 251) % 26);
    return bytes;
}

// A sequential body whose next piece is ready only every few ms, like a pipe
// from a slow producer.
class Trickle : public QIODevice
{
public:
    // Opens itself at once so callers can read without calling open. A timer then appends one
    // pieceBytes-long pattern piece every everyMs and emits readyRead, and after the last piece it
    // also emits readChannelFinished. Example: Trickle(16, 1000, 50) delivers 16000 bytes over
    // roughly 800 ms.
    Trickle(int pieces, int pieceBytes, int everyMs)
        : m_pieces(pieces)
        , m_pieceBytes(pieceBytes)
    {
        // Unbuffered keeps QIODevice from reading ahead into its own buffer, so bytesAvailable and
        // atEnd follow m_ready directly.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            m_ready += pattern(m_pieceBytes);
            // The piece is counted before readyRead, so by the last readyRead m_made already
            // equals m_pieces. The timer stops there and no extra piece is made. Once the reader
            // drains m_ready, atEnd turns true.
            if (++m_made == m_pieces)
                m_timer.stop();
            Q_EMIT readyRead();
            if (m_made == m_pieces)
                Q_EMIT readChannelFinished();
        });
        m_timer.start(everyMs);
    }
    // Full length the device will produce. Callers send it as Content-Length because a sequential
    // device reports no size of its own. The qint64 cast comes before the multiply, so large
    // counts do not overflow int.
    qint64 total() const { return qint64(m_pieces) * m_pieceBytes; }
    // Rebuilds every piece in order, for comparison with the bytes the server recorded.
    QByteArray expected() const
    {
        QByteArray all;
        for (int i = 0; i < m_pieces; ++i)
            all += pattern(m_pieceBytes);
        return all;
    }
    // Sequential means the client cannot rewind this body. The redirect tests rely on this: a 307
    // with a pipe body cannot be replayed and is expected to fail.
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_ready.size() + QIODevice::bytesAvailable(); }
    // True only after every piece has been made and read. While pieces are still pending and
    // m_ready is empty, readData returns 0 rather than signalling the end.
    bool atEnd() const override { return m_made == m_pieces && m_ready.isEmpty(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // -1 tells the reader the stream is over. An empty but unfinished device falls through and
        // returns 0.
        if (atEnd())
            return -1;
        // Copies at most what is ready and drops those bytes from the front. Example: maxSize 4096
        // with 1000 bytes ready reads 1000 and leaves m_ready empty.
        const int n = int(qMin<qint64>(maxSize, m_ready.size()));
        memcpy(data, m_ready.constData(), size_t(n));
        m_ready.remove(0, n);
        return n;
    }
    // Read-only device: every write is refused.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    const int m_pieces;
    const int m_pieceBytes;
    // Pieces produced so far, from 0 to m_pieces. Together with m_ready it decides atEnd.
    int m_made = 0;
    // Bytes produced but not yet read. readData consumes them from the front.
    QByteArray m_ready;
    // Member timer living on the creating thread, so pieces arrive only while that thread's event
    // loop turns.
    QTimer m_timer;
};

// Sets the flag from another thread after a while.
class LateSetter
{
public:
    // Starts the thread at once: it sleeps afterMs, then stores true. The lambda holds flag by
    // reference, so the flag must outlive the setter.
    LateSetter(std::atomic_bool &flag, int afterMs)
        : m_thread([&flag, afterMs] {
            std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
            flag = true;
        })
    {
    }
    // Joining here means leaving the setter's scope waits until the flag has been stored, and no
    // thread keeps running past the flag's lifetime.
    ~LateSetter() { m_thread.join(); }

private:
    std::thread m_thread;
};

} // namespace

// Lets the redirect tests carry the policy enum in QTest columns.
Q_DECLARE_METATYPE(NetworkLib::Redirects)

class TestNetworkLib : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row pairs a server reply with the expected Result under the 600 ms limit used by get().
    // Non-2xx statuses fail but keep their status. A silent server and a 1500 ms delay both end as
    // timed out with status 0, while a 50 ms delay succeeds with its body.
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
        // A 302 with no Location header has nowhere to go, so the redirect status itself is
        // expected as the failure.
        QTest::newRow("redirect without target")
            << FakeHttpServer::text(302, "") << false << 302 << QByteArray() << false;
        QTest::newRow("stalled") << stalled() << false << 0 << QByteArray() << true;
        QTest::newRow("answer after the limit") << delayed(1500) << false << 0 << QByteArray() << true;
        QTest::newRow("answer within the limit") << delayed(50) << true << 200 << QByteArray("late") << false;
    }

    // Runs each row through NetworkLib::get with a 600 ms limit. errorText must be empty exactly
    // when ok, and the body is only compared on success.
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
        // The error text and success are checked together: a failure must always carry a message
        // and a success never one.
        QCOMPARE(result.errorText.isEmpty(), ok);
        if (ok)
            QCOMPARE(result.body, body);
        // The 3000 ms bound leaves a busy machine room but fails if a silent server is waited on
        // without end.
        if (timedOut)
            QVERIFY2(clock.elapsed() < 3000, "the time-out must abort the request");
        // Qt may resend a request whose connection closed under it; every
        // request is still the one GET.
        QVERIFY(!server.requests().isEmpty());
        // Every recorded request must be the GET to /r, however many times Qt resent it.
        for (const FakeHttpServer::Request &request : server.requests()) {
            QCOMPARE(request.method, QByteArray("GET"));
            QCOMPARE(request.path, QByteArray("/r"));
        }
    }

    // Chains an absolute redirect to /hop and then a relative one to /new. The relative Location
    // only works if it is resolved against /hop's URL.
    void followsRedirects()
    {
        FakeHttpServer server;
        // Absolute Location built from the server's own address.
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
            // Collapses runs of the same path: /old, /old, /hop, /new becomes /old, /hop, /new, so
            // a resend does not look like an extra hop.
            if (hops.isEmpty() || hops.last() != request.path)
                hops.append(request.path);
        }
        QCOMPARE(hops, (QList<QByteArray>{"/old", "/hop", "/new"}));
    }

    // /gone is not routed, and the test expects its 404 as the result: the redirect is followed,
    // and the last hop's failure is what is reported.
    void redirectToAFailureFails()
    {
        FakeHttpServer server;
        server.route("/old", redirectTo("/gone"));
        const NetworkLib::Result result = NetworkLib::get(QUrl(server.url("/old")));
        QVERIFY(!result.ok());
        QCOMPARE(result.status, 404);
    }

    // A string with spaces and no scheme: the call must fail and explain why.
    void invalidAddress()
    {
        const NetworkLib::Result result = NetworkLib::get(QUrl(QStringLiteral("not a url")));
        QVERIFY(!result.ok());
        QVERIFY(!result.errorText.isEmpty());
    }

    // Sends non-ASCII text to check that the JSON bytes arrive unchanged and that postJson sets
    // the JSON Content-Type.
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

    // The values hold a space, an ampersand and a CJK character. They must be percent-encoded so
    // the server can split the body back into exactly these two fields.
    void postFormEncodesFields()
    {
        FakeHttpServer server;
        server.route("/form", FakeHttpServer::text(200, "done"));
        QUrlQuery fields;
        // An unencoded & here would cut the value and start a bogus third field.
        fields.addQueryItem(QStringLiteral("openid"), QStringLiteral("a b&c"));
        fields.addQueryItem(QStringLiteral("name"), QStringLiteral("字"));
        const NetworkLib::Result result = NetworkLib::postForm(QUrl(server.url("/form")), fields);
        QVERIFY2(result.ok(), qPrintable(result.errorText));
        const FakeHttpServer::Request &request = server.requests().first();
        QCOMPARE(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        const QUrlQuery received(QString::fromUtf8(request.body));
        // FullyDecoded undoes the percent-encoding, so the comparison is against the original
        // text.
        QCOMPARE(received.queryItemValue(QStringLiteral("openid"), QUrl::FullyDecoded), QStringLiteral("a b&c"));
        QCOMPARE(received.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded), QStringLiteral("字"));
    }

    // send must pass method, body and custom headers through unchanged.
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

    // Pre-fills the target with old content, then downloads with a 500 ms limit. On failure the
    // old bytes remain; on success the 11-byte body replaces them. The entryList check expects
    // file.xml to be the only file, so no partial or side file may be left behind.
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

    // The folder does not exist, and the server must see no request at all, so the target is
    // checked before the transfer starts.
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

    // A wait on the GUI thread still takes the user's clicks: a silent host
    // must not freeze the windows until its time-out.
    void waitTakesUserInput()
    {
        FakeHttpServer server;
        server.route("/silent", stalled());
        QWidget window;
        window.resize(100, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The flag lets the watcher count only presses delivered while get is still running.
        bool waiting = true;
        int clicksWhileWaiting = 0;
        TestSupport::PressWatcher presses([&] { clicksWhileWaiting += waiting ? 1 : 0; });
        // The click is queued 100 ms in, well inside the 3000 ms wait. Counting exactly one shows
        // that user input is processed during the wait.
        QTimer::singleShot(100, &window, [&] { TestSupport::queueUserClick(&window, QPoint(50, 50)); });
        const NetworkLib::Result result = NetworkLib::get(QUrl(server.url("/silent")), 3000);
        waiting = false;
        QVERIFY(result.timedOut);
        // Gives a click that only gets through after get returns the chance to arrive. It would
        // find waiting false and not count, so the check would fail.
        QTest::qWait(50);
        QCOMPARE(clicksWhileWaiting, 1);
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
        // Both requests to /a must succeed even though the /b request timed out alongside them.
        QCOMPARE(fa.result().body, QByteArray("A"));
        QVERIFY(fb.result().timedOut);
        QCOMPARE(fc.result().body, QByteArray("A"));
    }

    // insecureHost names one host for which peer verification is switched off. Matching ignores
    // case but needs the whole host, so "example" does not cover "cdn.example", and an empty value
    // verifies every host.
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

    // Swaps the global AppConfig for the row and restores it before any QCOMPARE. A failing
    // comparison returns from the slot, so restoring later could leave the switch set for the
    // following tests.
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
        // Restored right after both calls read the config.
        AppConfig::set(saved);

        QCOMPARE(verified, verifies);
        const QSslConfiguration ssl = prepared.sslConfiguration();
        // VerifyNone must appear exactly when verification is off for this URL.
        QCOMPARE(ssl.peerVerifyMode() == QSslSocket::VerifyNone, !verifies);
        // Qt's default protocol set in every case.
        QCOMPARE(ssl.protocol(), QSslConfiguration::defaultConfiguration().protocol());
        // prepare must also set the NoLessSafeRedirectPolicy attribute on every request.
        QCOMPARE(prepared.attribute(QNetworkRequest::RedirectPolicyAttribute).toInt(),
                 int(QNetworkRequest::NoLessSafeRedirectPolicy));
    }

    // Every fault the test server can play, met through the client.
    void serverFaults_data()
    {
        QTest::addColumn<FakeHttpServer::Reply>("reply");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("stalled");

        // 4000 bytes gives the cut-short rows a body to stop halfway through, at 2000.
        const QByteArray body = pattern(4000);
        // The last argument picks what follows the cut: false closes the connection, and true
        // leaves it silent, which the 300 ms stall limit must report as stalled.
        QTest::newRow("cut short, then close") << FakeHttpServer::cutShort(body, 2000, false) << false
                                               << QByteArray() << false;
        QTest::newRow("cut short, then silence") << FakeHttpServer::cutShort(body, 2000, true) << false
                                                 << QByteArray() << true;
        // With no Content-Length, the close itself ends the body, so this one succeeds.
        QTest::newRow("no length, ends at close") << FakeHttpServer::withoutLength(body) << true << body << false;
        QTest::newRow("slow drip") << FakeHttpServer::drip(body, 500, 30) << true << body << false;
        QTest::newRow("raw, well formed")
            << FakeHttpServer::rawReply("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello") << true
            << QByteArray("hello") << false;
        QTest::newRow("raw, not HTTP") << FakeHttpServer::rawReply("hello there\r\n\r\n") << false << QByteArray()
                                       << false;
        QTest::newRow("raw, status not a number")
            << FakeHttpServer::rawReply("HTTP/1.1 two hundred OK\r\nContent-Length: 2\r\n\r\nhi") << false
            << QByteArray() << false;
        QTest::newRow("raw, unknown status")
            << FakeHttpServer::rawReply("HTTP/1.1 999 Odd\r\nContent-Length: 2\r\n\r\nhi") << false
            << QByteArray() << false;
        // Content-Length promises 50 bytes but only 5 arrive before the close. This must fail
        // rather than return a short body.
        QTest::newRow("raw, length beyond the body")
            << FakeHttpServer::rawReply("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\nhello") << false
            << QByteArray() << false;
        // The header block is cut mid-name and never finished.
        QTest::newRow("raw, headers never end") << FakeHttpServer::rawReply("HTTP/1.1 200 OK\r\nContent-Le")
                                                << false << QByteArray() << false;
    }

    // Uses a 5000 ms total and a 300 ms stall limit. Each broken answer must end within 2500 ms
    // without timedOut or aborted, so it is reported as its own failure rather than waited out.
    void serverFaults()
    {
        QFETCH(FakeHttpServer::Reply, reply);
        QFETCH(bool, ok);
        QFETCH(QByteArray, body);
        QFETCH(bool, stalled);

        FakeHttpServer server;
        server.route("/f", reply);
        NetworkLib::Request request;
        request.url = QUrl(server.url("/f"));
        request.timeoutMs = 5000;
        request.stallMs = 300;
        QElapsedTimer clock;
        clock.start();
        const NetworkLib::Result result = NetworkLib::send(request);
        QVERIFY2(result.ok() == ok, qPrintable(result.errorText));
        QCOMPARE(result.errorText.isEmpty(), ok);
        QCOMPARE(result.stalled, stalled);
        QVERIFY(!result.timedOut);
        QVERIFY(!result.aborted);
        if (ok)
            QCOMPARE(result.body, body);
        QVERIFY2(clock.elapsed() < 2500, "a broken answer must end the request well before the time-out");
    }

    // Nothing listens at refusedUrl: the call must fail with status 0 and a message in under half
    // its 3000 ms limit.
    void refusedConnection()
    {
        FakeHttpServer server;
        NetworkLib::Request request;
        request.url = QUrl(server.refusedUrl("/x"));
        request.timeoutMs = 3000;
        QElapsedTimer clock;
        clock.start();
        const NetworkLib::Result result = NetworkLib::send(request);
        QVERIFY(!result.ok());
        QVERIFY(!result.timedOut);
        QVERIFY(!result.aborted);
        QCOMPARE(result.status, 0);
        QVERIFY(!result.errorText.isEmpty());
        QVERIFY(clock.elapsed() < 1500);
    }

    // Another thread sets the flag while the request waits on a silent server.
    void abortFromAnotherThread_data()
    {
        QTest::addColumn<bool>("onPool");
        QTest::addColumn<int>("afterMs");
        QTest::newRow("request on this thread") << false << 200;
        QTest::newRow("request on a pool thread") << true << 200;
        QTest::newRow("set before the start") << false << -1;
    }

    void abortFromAnotherThread()
    {
        QFETCH(bool, onPool);
        QFETCH(int, afterMs);

        FakeHttpServer server;
        server.route("/silent", stalled());
        // Starts true only for the pre-set row.
        std::atomic_bool abort(afterMs < 0);
        NetworkLib::Request request;
        request.url = QUrl(server.url("/silent"));
        request.timeoutMs = 5000;
        // Both limits sit far past the abort time, so only the flag can end the request within the
        // asserted bound.
        request.stallMs = 4000;
        // The request only points at the flag, so the flag must outlive every copy of the request.
        request.abort = &abort;

        QElapsedTimer clock;
        clock.start();
        NetworkLib::Result result;
        if (onPool) {
            QThreadPool pool;
            // The lambda copies the request, but the copy still points at this frame's flag.
            QFuture<NetworkLib::Result> future = QtConcurrent::run(&pool, [request] { return NetworkLib::send(request); });
            // The server lives on this thread: keep it turning, then set the flag.
            while (clock.elapsed() < afterMs)
                QTest::qWait(10);
            // Set from this thread after the 200 ms loop, while the pool thread is still waiting.
            abort = true;
            while (!future.isFinished())
                QTest::qWait(5);
            result = future.result();
        } else {
            // Destroyed at the end of the branch, so it joins only after send has returned.
            std::unique_ptr<LateSetter> setter;
            if (afterMs >= 0)
                setter = std::make_unique<LateSetter>(abort, afterMs);
            result = NetworkLib::send(request);
        }
        const qint64 elapsed = clock.elapsed();

        QVERIFY(result.aborted);
        QVERIFY(!result.timedOut);
        QVERIFY(!result.stalled);
        QVERIFY(!result.ok());
        QCOMPARE(result.errorText, QStringLiteral("aborted"));
        // Example bounds: 600 ms for a 200 ms abort, and 400 ms when the flag was set before the
        // start.
        QVERIFY2(elapsed < qMax(afterMs, 0) + 400, qPrintable(QString::number(elapsed)));
        // A flag set beforehand must stop the request before it is sent.
        if (afterMs < 0)
            QCOMPARE(server.requests().size(), 0);
    }

    // The stall limit restarts whenever bytes move; the total limit does not.
    void limits_data()
    {
        QTest::addColumn<FakeHttpServer::Reply>("reply");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<int>("stallMs");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("stalled");
        QTest::addColumn<bool>("timedOut");

        const QByteArray body = pattern(1000);
        // 200000 bytes cut at 100000, then silence. The stall limit must end it as stalled, not as
        // timed out.
        QTest::newRow("stall after half the body")
            << FakeHttpServer::cutShort(pattern(200000), 100000, true) << 5000 << 300 << false << true << false;
        // Twenty drips 60 ms apart outlast the stall limit twice over, with
        // room for a busy machine between two drips.
        QTest::newRow("drip keeps the stall limit off")
            << FakeHttpServer::drip(pattern(2000), 100, 60) << 10000 << 600 << true << false << false;
        // With a 200 ms stall limit, gaps this row calls slower than that limit must end as
        // stalled.
        QTest::newRow("drip slower than the stall limit")
            << FakeHttpServer::drip(body, 100, 500) << 5000 << 200 << false << true << false;
        // The 300 ms total ends the transfer as timed out even though bytes keep moving.
        QTest::newRow("drip longer than the total limit")
            << FakeHttpServer::drip(body, 100, 60) << 300 << 250 << false << false << true;
        QTest::newRow("silence, stall limit") << stalled() << 5000 << 200 << false << true << false;
        // stallMs 0 leaves only the 300 ms total to end the silence, so the expected flag is
        // timedOut, not stalled.
        QTest::newRow("silence, no limits but the total") << stalled() << 300 << 0 << false << false << true;
        QTest::newRow("late answer within both") << delayed(100) << 2000 << 300 << true << false << false;
    }

    // Runs each row through send and checks which limit, if any, ended it. The time bound is
    // min(timeoutMs, 1500) + 400: 1900 ms for a 5000 ms total, 700 ms for a 300 ms one.
    void limits()
    {
        QFETCH(FakeHttpServer::Reply, reply);
        QFETCH(int, timeoutMs);
        QFETCH(int, stallMs);
        QFETCH(bool, ok);
        QFETCH(bool, stalled);
        QFETCH(bool, timedOut);

        FakeHttpServer server;
        server.route("/r", reply);
        NetworkLib::Request request;
        request.url = QUrl(server.url("/r"));
        request.timeoutMs = timeoutMs;
        request.stallMs = stallMs;
        QElapsedTimer clock;
        clock.start();
        const NetworkLib::Result result = NetworkLib::send(request);
        QVERIFY2(result.ok() == ok, qPrintable(result.errorText));
        QCOMPARE(result.stalled, stalled);
        QCOMPARE(result.timedOut, timedOut);
        if (ok)
            QCOMPARE(result.body, reply.body);
        if (stalled || timedOut)
            QVERIFY2(clock.elapsed() < qMin(timeoutMs, 1500) + 400, qPrintable(QString::number(clock.elapsed())));
    }

    // A slow upload moves bytes only outwards: that too keeps the stall limit off.
    void stallLimitCountsSentBytes()
    {
        FakeHttpServer server;
        server.route("/up", FakeHttpServer::text(200, "stored"));
        Trickle body(16, 1000, 50);
        NetworkLib::Request request;
        request.url = QUrl(server.url("/up"));
        request.method = "PUT";
        request.bodyDevice = &body;
        // The sequential device has no size, so the length is given explicitly.
        request.headers.append({"Content-Length", QByteArray::number(body.total())});
        request.timeoutMs = 5000;
        request.stallMs = 300;
        qint64 sent = 0;
        request.uploadProgress = [&sent](qint64 done, qint64) { sent = done; };
        const NetworkLib::Result result = NetworkLib::send(request);
        QVERIFY2(result.ok(), qPrintable(result.errorText));
        // The last progress report must cover all 16000 bytes.
        QCOMPARE(sent, body.total());
        QCOMPARE(server.requests().last().body, body.expected());
    }

    // Redirect policy against method: 301, 302 and 303 would turn a request
    // with a body into a GET and end it; 307 and 308 keep method and body.
    void redirectPolicy_data()
    {
        // bodyKind "bytes" is an in-memory body, sent only for methods other than GET and HEAD.
        // "file" is a seekable temporary file, "pipe" a sequential Trickle that cannot be
        // replayed, and an empty string means no body.
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("otherPort");
        QTest::addColumn<NetworkLib::Redirects>("policy");
        QTest::addColumn<QString>("bodyKind");
        QTest::addColumn<bool>("followed");

        using R = NetworkLib::Redirects;
        const QString bytes = QStringLiteral("bytes");
        QTest::newRow("GET 302, follow") << QByteArray("GET") << 302 << false << R::Follow << bytes << true;
        QTest::newRow("GET 302, same origin") << QByteArray("GET") << 302 << false << R::SameOrigin << bytes << true;
        QTest::newRow("GET 302, none") << QByteArray("GET") << 302 << false << R::None << bytes << false;
        QTest::newRow("GET 301 other port, follow") << QByteArray("GET") << 301 << true << R::Follow << bytes << true;
        QTest::newRow("GET 301 other port, same origin")
            << QByteArray("GET") << 301 << true << R::SameOrigin << bytes << false;
        QTest::newRow("GET 308 other port, none") << QByteArray("GET") << 308 << true << R::None << bytes << false;
        QTest::newRow("HEAD 302, follow") << QByteArray("HEAD") << 302 << false << R::Follow << bytes << true;
        QTest::newRow("PUT 307, follow") << QByteArray("PUT") << 307 << false << R::Follow << bytes << true;
        QTest::newRow("PUT 307, same origin") << QByteArray("PUT") << 307 << false << R::SameOrigin << bytes << true;
        QTest::newRow("PUT 307, none") << QByteArray("PUT") << 307 << false << R::None << bytes << false;
        QTest::newRow("PUT 302, follow") << QByteArray("PUT") << 302 << false << R::Follow << bytes << false;
        QTest::newRow("PUT 302, same origin") << QByteArray("PUT") << 302 << false << R::SameOrigin << bytes << false;
        QTest::newRow("PUT 302, none") << QByteArray("PUT") << 302 << false << R::None << bytes << false;
        QTest::newRow("PUT 307 other port, follow") << QByteArray("PUT") << 307 << true << R::Follow << bytes << true;
        QTest::newRow("PUT 307 other port, same origin")
            << QByteArray("PUT") << 307 << true << R::SameOrigin << bytes << false;
        QTest::newRow("POST 301, follow") << QByteArray("POST") << 301 << false << R::Follow << bytes << false;
        QTest::newRow("POST 303, follow") << QByteArray("POST") << 303 << false << R::Follow << bytes << false;
        QTest::newRow("POST 308, follow") << QByteArray("POST") << 308 << false << R::Follow << bytes << true;
        // Even without a body, a DELETE met by 302 is not followed.
        QTest::newRow("DELETE 302, follow") << QByteArray("DELETE") << 302 << false << R::Follow << QString()
                                            << false;
        QTest::newRow("PUT 307 streamed file, follow")
            << QByteArray("PUT") << 307 << false << R::Follow << QStringLiteral("file") << true;
        QTest::newRow("POST 308 streamed file other port, follow")
            << QByteArray("POST") << 308 << true << R::Follow << QStringLiteral("file") << true;
        // A pipe cannot be rewound for the 307 replay, so this row is expected to fail.
        QTest::newRow("PUT 307 streamed pipe, follow")
            << QByteArray("PUT") << 307 << false << R::Follow << QStringLiteral("pipe") << false;
    }

    // Builds the request and body for each row, sends it once, then checks on the target server
    // whether /new was reached with the same method and body.
    void redirectPolicy()
    {
        QFETCH(QByteArray, method);
        QFETCH(int, status);
        QFETCH(bool, otherPort);
        QFETCH(NetworkLib::Redirects, policy);
        QFETCH(QString, bodyKind);
        QFETCH(bool, followed);

        FakeHttpServer server;
        FakeHttpServer other;
        // Cross-port rows send the hop to a second server, so the origin differs only by port.
        FakeHttpServer &target = otherPort ? other : server;
        server.route("/old", redirectTo(otherPort ? other.url("/new").toUtf8() : QByteArray("/new"), status));
        target.route("/new", FakeHttpServer::text(200, "arrived"));

        NetworkLib::Request request;
        request.url = QUrl(server.url("/old"));
        request.method = method;
        request.redirects = policy;
        request.timeoutMs = 5000;
        QByteArray body;
        QTemporaryFile file;
        std::unique_ptr<Trickle> pipe;
        // POST rows get an explicit Content-Type.
        if (method == "POST")
            request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/octet-stream")));
        if (bodyKind == QLatin1String("bytes") && method != "GET" && method != "HEAD") {
            body = "the body";
            request.body = body;
        } else if (bodyKind == QLatin1String("file")) {
            // 300000 bytes, large enough that the file is streamed rather than sent in one piece.
            body = pattern(300000);
            QVERIFY(file.open());
            file.write(body);
            // Writing left the position at the end: rewind so the upload starts at byte 0.
            QVERIFY(file.seek(0));
            request.bodyDevice = &file;
        } else if (bodyKind == QLatin1String("pipe")) {
            // Qt tries to rewind the body for a 307 itself.
            QTest::ignoreMessage(QtWarningMsg, "QIODevice::seek (QIODevice): Cannot call seek on a sequential device");
            // Two pieces of 500 bytes, 10 ms apart: 1000 bytes in all.
            pipe = std::make_unique<Trickle>(2, 500, 10);
            body = pipe->expected();
            request.bodyDevice = pipe.get();
            request.headers.append({"Content-Length", QByteArray::number(pipe->total())});
        }

        const NetworkLib::Result result = NetworkLib::send(request);
        QVERIFY2(result.ok() == followed, qPrintable(result.errorText));
        QList<FakeHttpServer::Request> arrived;
        // Keeps only requests that reached /new, so a followed hop can be told apart from the
        // first request.
        for (const FakeHttpServer::Request &r : target.requests()) {
            if (r.path == "/new")
                arrived.append(r);
        }
        if (followed) {
            QCOMPARE(result.status, 200);
            QCOMPARE(result.finalUrl.path(), QStringLiteral("/new"));
            // The port matches the target, so a cross-port hop really went to the other server.
            QCOMPARE(result.finalUrl.port(), int(target.port()));
            QVERIFY(!arrived.isEmpty());
            for (const FakeHttpServer::Request &r : arrived) {
                QCOMPARE(r.method, method);
                QCOMPARE(r.body, body);
            }
            // HEAD answers carry no body.
            if (method != "HEAD")
                QCOMPARE(result.body, QByteArray("arrived"));
        } else {
            // The redirect is the answer and the error names it.
            QCOMPARE(result.status, status);
            // The refusal text must name the status, e.g. "307", so the user can tell why the
            // redirect was not followed.
            QVERIFY2(result.errorText.contains(QString::number(status)), qPrintable(result.errorText));
            QVERIFY(!result.timedOut && !result.aborted);
            QVERIFY(arrived.isEmpty());
        }
    }

    // The hop rules on their own, for what the plain test server cannot
    // play (https, other schemes, default ports).
    void redirectRules_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<NetworkLib::Redirects>("policy");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("allowed");

        using R = NetworkLib::Redirects;
        const QByteArray get("GET");
        QTest::newRow("https to http") << get << R::Follow << "https://a.example/x" << "http://a.example/y" << 301
                                       << false;
        QTest::newRow("https to https elsewhere") << get << R::Follow << "https://a.example/x"
                                                  << "https://b.example/y" << 302 << true;
        QTest::newRow("http to https") << get << R::Follow << "http://a.example/x" << "https://a.example/y" << 301
                                       << true;
        QTest::newRow("http to https, same origin") << get << R::SameOrigin << "http://a.example/x"
                                                    << "https://a.example/y" << 301 << false;
        QTest::newRow("default port written out, same origin")
            << get << R::SameOrigin << "http://a.example/x" << "http://a.example:80/y" << 302 << true;
        QTest::newRow("host case, same origin") << get << R::SameOrigin << "https://a.example/x"
                                                << "https://A.EXAMPLE/y" << 302 << true;
        QTest::newRow("other host, same origin") << get << R::SameOrigin << "https://a.example/x"
                                                 << "https://b.example/y" << 302 << false;
        QTest::newRow("to ftp") << get << R::Follow << "http://a.example/x" << "ftp://a.example/y" << 302 << false;
        // Non-network schemes such as file are never followed.
        QTest::newRow("to a file") << get << R::Follow << "http://a.example/x" << "file:///etc/passwd" << 302
                                   << false;
        QTest::newRow("POST 302") << QByteArray("POST") << R::Follow << "https://a.example/x"
                                  << "https://a.example/y" << 302 << false;
        QTest::newRow("PATCH 301") << QByteArray("PATCH") << R::Follow << "https://a.example/x"
                                   << "https://a.example/y" << 301 << false;
        QTest::newRow("PATCH 308") << QByteArray("PATCH") << R::Follow << "https://a.example/x"
                                   << "https://a.example/y" << 308 << true;
        // HEAD carries no body, so a 303 loses nothing and is allowed. POST 302 and PATCH 301 are
        // refused, and PATCH 308 is allowed.
        QTest::newRow("HEAD 303") << QByteArray("HEAD") << R::Follow << "https://a.example/x"
                                  << "https://a.example/y" << 303 << true;
        QTest::newRow("none") << get << R::None << "https://a.example/x" << "https://a.example/y" << 302 << false;
    }

    // Calls redirectRefusal directly, with no network: an empty string allows the hop, and
    // otherwise the text is the reason.
    void redirectRules()
    {
        QFETCH(QByteArray, method);
        QFETCH(NetworkLib::Redirects, policy);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(int, status);
        QFETCH(bool, allowed);
        NetworkLib::Request request;
        request.url = QUrl(from);
        request.method = method;
        request.redirects = policy;
        const QString refusal = NetworkLib::redirectRefusal(request, QUrl(from), QUrl(to), status);
        QVERIFY2(refusal.isEmpty() == allowed, qPrintable(refusal));
    }

    // A 50 MB file goes out as it is read; the server keeps only its length
    // and digest.
    void streamedUpload()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("big.bin")));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QCryptographicHash hash(QCryptographicHash::Sha1);
        // 50 MiB written as 50 blocks of 1 MiB.
        const qint64 size = 50 * 1024 * 1024;
        QByteArray block(1024 * 1024, Qt::Uninitialized);
        for (qint64 written = 0; written < size; written += block.size()) {
            // fillRange counts quint32 words: 1048576 / 4 = 262144 per block.
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(block.data()),
                                                  block.size() / int(sizeof(quint32)));
            // Hashing while writing means the check never rereads the file.
            hash.addData(block);
            QCOMPARE(file.write(block), qint64(block.size()));
        }
        // Rewinds so the upload reads from the start.
        QVERIFY(file.seek(0));

        FakeHttpServer server;
        FakeHttpServer::Reply stored = FakeHttpServer::text(201, "stored");
        // The server keeps only the length and SHA-1 of the body, which is why received.body must
        // stay empty.
        stored.digestOnly = true;
        server.route("/upload", stored);
        NetworkLib::Request request;
        request.url = QUrl(server.url("/upload"));
        request.method = "PUT";
        request.bodyDevice = &file;
        // Long limits for 50 MiB, while a 3000 ms stall limit still ends a transfer that stops
        // moving.
        request.timeoutMs = 15000;
        request.stallMs = 3000;
        qint64 sent = 0;
        int reports = 0;
        request.uploadProgress = [&](qint64 done, qint64) {
            sent = done;
            ++reports;
        };
        const NetworkLib::Result result = NetworkLib::send(request);
        QVERIFY2(result.ok(), qPrintable(result.errorText));
        QCOMPARE(result.status, 201);
        QCOMPARE(sent, size);
        // More than one report shows progress was given during the transfer, not only at its end.
        QVERIFY(reports > 1);
        const FakeHttpServer::Request &received = server.requests().last();
        // No Content-Length was set on the request, so it must come from the file's size.
        QCOMPARE(received.header("Content-Length"), QByteArray::number(size));
        QCOMPARE(received.bodySize, size);
        QCOMPARE(received.bodySha1, hash.result());
        QVERIFY(received.body.isEmpty());
    }

    // Chunks reach the sink while the answer is still coming.
    void receiveStreams()
    {
        FakeHttpServer server;
        const QByteArray body = pattern(2000);
        // 2000 bytes dripped out slowly, so streaming and buffering-until-finish can be told apart
        // by time.
        server.route("/drip", FakeHttpServer::drip(body, 200, 50));
        NetworkLib::Request request;
        request.url = QUrl(server.url("/drip"));
        QElapsedTimer clock;
        clock.start();
        QByteArray got;
        QList<qint64> arrivals;
        qint64 lastReceived = 0;
        qint64 total = 0;
        const NetworkLib::Result result = NetworkLib::receive(
            request,
            [&](const QByteArray &chunk) {
                got += chunk;
                arrivals.append(clock.elapsed());
                // Returning true asks for more chunks.
                return true;
            },
            [&](qint64 received, qint64 all) {
                lastReceived = received;
                total = all;
            });
        QVERIFY2(result.ok(), qPrintable(result.errorText));
        // The chunks go to the sink, so nothing may be kept in the body as well.
        QVERIFY(result.body.isEmpty());
        QCOMPARE(got, body);
        QVERIFY2(arrivals.size() >= 5, qPrintable(QString::number(arrivals.size())));
        // The first chunk arrived more than 250 ms before the end, proving it was handed on before
        // the answer finished.
        QVERIFY(arrivals.first() < clock.elapsed() - 250);
        QCOMPARE(lastReceived, qint64(body.size()));
        // The total equals the body size.
        QCOMPARE(total, qint64(body.size()));
    }

    // A slow reader holds back a large answer: the reply never buffers much
    // more than its cap (Qt may overshoot by what is already in flight). The
    // reader runs on a pool thread so the server keeps pushing meanwhile.
    void receiveCapsTheBuffer()
    {
        FakeHttpServer server;
        // A 32 MiB body, with maxBytes set to exactly that, so the byte limit does not fail the
        // transfer.
        const QByteArray body = pattern(32 * 1024 * 1024);
        server.route("/big", FakeHttpServer::text(200, body));
        NetworkLib::Request request;
        request.url = QUrl(server.url("/big"));
        request.timeoutMs = 15000;
        request.maxBytes = body.size();
        QCryptographicHash hash(QCryptographicHash::Sha1);
        qint64 largest = 0;
        int chunks = 0;
        QThreadPool pool;
        // The lambda captures locals by reference; the loop below waits for the future before any
        // of them leave scope.
        QFuture<NetworkLib::Result> future = QtConcurrent::run(&pool, [&] {
            return NetworkLib::receive(request, [&](const QByteArray &chunk) {
                hash.addData(chunk);
                largest = qMax<qint64>(largest, chunk.size());
                // The first three chunks each sleep 300 ms so data piles up behind the reader. No
                // single chunk may then exceed twice kReadBufferBytes.
                if (++chunks <= 3)
                    QThread::msleep(300);
                return true;
            });
        });
        while (!future.isFinished())
            QTest::qWait(5);
        const NetworkLib::Result result = future.result();
        QVERIFY2(result.ok(), qPrintable(result.errorText));
        QCOMPARE(hash.result(), QCryptographicHash::hash(body, QCryptographicHash::Sha1));
        QVERIFY2(largest <= 2 * NetworkLib::kReadBufferBytes, qPrintable(QString::number(largest)));
    }

    // The sink accepts the first chunk (++chunks is 1, below 2) and refuses the second. The
    // transfer must stop there with sinkFailed, after exactly two calls, well under 600 ms.
    void receiveStopsWhenTheSinkRefuses()
    {
        FakeHttpServer server;
        server.route("/drip", FakeHttpServer::drip(pattern(4000), 200, 50));
        NetworkLib::Request request;
        request.url = QUrl(server.url("/drip"));
        QElapsedTimer clock;
        clock.start();
        int chunks = 0;
        const NetworkLib::Result result = NetworkLib::receive(request, [&](const QByteArray &) {
            return ++chunks < 2;
        });
        QVERIFY(result.sinkFailed);
        QVERIFY(!result.ok());
        QVERIFY(!result.errorText.isEmpty());
        QCOMPARE(chunks, 2);
        QVERIFY(clock.elapsed() < 600);
    }

    // Twenty slow answers, at most M at once: every one answered, in order,
    // and the server never sees more than M open.
    void batch_data()
    {
        QTest::addColumn<int>("maxParallel");
        QTest::newRow("one at a time") << 1;
        QTest::newRow("three at once") << 3;
        QTest::newRow("six at once") << 6;
    }

    // Twenty paths, each answered after 60 ms, so requests overlap. maxOpenRequests must equal
    // maxParallel exactly: the limit is both reached and never passed. Results come back in input
    // order.
    void batch()
    {
        QFETCH(int, maxParallel);
        FakeHttpServer server;
        QList<NetworkLib::Request> requests;
        for (int i = 0; i < 20; ++i) {
            const QByteArray path = "/item" + QByteArray::number(i);
            FakeHttpServer::Reply reply = FakeHttpServer::text(200, "answer " + QByteArray::number(i));
            reply.delayMs = 60;
            server.route(path, reply);
            NetworkLib::Request request;
            request.url = QUrl(server.url(QString::fromLatin1(path)));
            requests.append(request);
        }
        const QList<NetworkLib::Result> results = NetworkLib::getBatch(requests, maxParallel);
        QCOMPARE(results.size(), 20);
        for (int i = 0; i < 20; ++i) {
            QVERIFY2(results.at(i).ok(), qPrintable(results.at(i).errorText));
            QCOMPARE(results.at(i).body, "answer " + QByteArray::number(i));
        }
        QCOMPARE(server.maxOpenRequests(), maxParallel);
        // Nothing may be left open on the server once getBatch returns.
        QCOMPARE(server.openRequests(), 0);
    }

    // Each request of a batch keeps its own limits and its own result.
    void batchKeepsEachResult()
    {
        FakeHttpServer server;
        server.route("/ok", FakeHttpServer::text(200, "fine"));
        server.route("/missing", FakeHttpServer::text(404, "no"));
        server.route("/silent", stalled());
        server.route("/slow", delayed(400));
        // Set from the start and attached only to the last /ok request, so only that one is
        // aborted.
        std::atomic_bool ownAbort(true);
        QList<NetworkLib::Request> requests;
        for (const char *path : {"/ok", "/missing", "/silent", "/slow", "/ok"}) {
            NetworkLib::Request request;
            request.url = QUrl(server.url(QString::fromLatin1(path)));
            requests.append(request);
        }
        // Only the silent request gets a short limit; the others keep their own.
        requests[2].timeoutMs = 200;
        requests[4].abort = &ownAbort;
        // A default Request has no URL, so it must fail with a message rather than block the
        // batch.
        NetworkLib::Request invalid;
        requests.append(invalid);

        QElapsedTimer clock;
        clock.start();
        const QList<NetworkLib::Result> results = NetworkLib::getBatch(requests, 3);
        QCOMPARE(results.size(), 6);
        QCOMPARE(results.at(0).body, QByteArray("fine"));
        QCOMPARE(results.at(1).status, 404);
        QVERIFY(!results.at(1).ok());
        QVERIFY(results.at(2).timedOut);
        QCOMPARE(results.at(3).body, QByteArray("late"));
        QVERIFY(results.at(4).aborted);
        QVERIFY(!results.at(5).ok());
        QVERIFY(!results.at(5).errorText.isEmpty());
        // With three at once, the silent path ends at 200 ms and the slow one at 400 ms, so the
        // whole batch finishes well under 1500 ms.
        QVERIFY(clock.elapsed() < 1500);
    }

    void batchAbort()
    {
        FakeHttpServer server;
        // Every path is answered with silence.
        server.setDefault(stalled());
        QList<NetworkLib::Request> requests;
        for (int i = 0; i < 20; ++i) {
            NetworkLib::Request request;
            request.url = QUrl(server.url(QStringLiteral("/wait%1").arg(i)));
            requests.append(request);
        }
        std::atomic_bool abort(false);
        QElapsedTimer clock;
        clock.start();
        QList<NetworkLib::Result> results;
        {
            // The setter's scope closes only after getBatch returns and the flag has been stored.
            LateSetter setter(abort, 200);
            // One shared flag for the whole batch: setting it must end requests in flight and
            // those still queued.
            results = NetworkLib::getBatch(requests, 4, &abort);
        }
        // Aborted 200 ms in, with 500 ms to spare.
        QVERIFY2(clock.elapsed() < 700, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(results.size(), 20);
        for (const NetworkLib::Result &result : results) {
            QVERIFY(result.aborted);
            QVERIFY(!result.timedOut);
        }
        // Only the first four ever went out.
        QCOMPARE(server.maxOpenRequests(), 4);
        QSet<QByteArray> paths;
        for (const FakeHttpServer::Request &request : server.requests())
            paths.insert(request.path);
        QCOMPARE(paths.size(), 4);
    }

    // An answer past the request's byte limit fails on every call, keeps and
    // hands on nothing past the limit, and an endless one ends at once.
    void byteLimit_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<FakeHttpServer::Reply>("reply");
        QTest::addColumn<bool>("ok");
        const QByteArray exact = pattern(100000);
        const QByteArray over = pattern(100001);
        const QStringList calls = {"send", "getBatch", "receive", "download"};
        for (const QString &call : calls) {
            // Row names start with the call name so a failing row shows which call it was.
            const QByteArray tag = call.toLatin1();
            QTest::newRow(tag + " endless") << call << FakeHttpServer::endlessReply() << false;
            QTest::newRow(tag + " over, announced") << call << FakeHttpServer::text(200, over) << false;
            QTest::newRow(tag + " over, unannounced") << call << FakeHttpServer::withoutLength(over) << false;
            QTest::newRow(tag + " exactly the limit") << call << FakeHttpServer::withoutLength(exact) << true;
        }
    }

    // Runs one row against a 100000-byte limit. The target file is pre-filled, so every call
    // except a successful download must leave it untouched.
    void byteLimit()
    {
        QFETCH(QString, call);
        QFETCH(FakeHttpServer::Reply, reply);
        QFETCH(bool, ok);
        const qint64 limit = 100000;
        FakeHttpServer server;
        server.route("/r", reply);
        NetworkLib::Request request;
        request.url = QUrl(server.url("/r"));
        request.timeoutMs = 20000;
        request.maxBytes = limit;

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("kept.bin"));
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("good old content");
        }
        qint64 handedOn = 0;
        QElapsedTimer clock;
        clock.start();
        NetworkLib::Result result;
        // getBatch runs two copies and checks the second; download takes the limit as its own
        // argument with no progress callback.
        if (call == QLatin1String("send"))
            result = NetworkLib::send(request);
        else if (call == QLatin1String("getBatch"))
            result = NetworkLib::getBatch({request, request}, 2).at(1);
        else if (call == QLatin1String("receive"))
            result = NetworkLib::receive(request, [&](const QByteArray &chunk) {
                // Counts what the sink was given, which must never pass the limit.
                handedOn += chunk.size();
                return true;
            });
        else
            result = NetworkLib::download(request.url, path, 20000, NetworkLib::Progress(), limit);

        // A 20000 ms limit, but the result must come within 5000 ms: an endless body ends at the
        // byte limit, not the clock.
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(result.ok(), ok);
        QCOMPARE(result.tooLarge, !ok);
        // Even on failure, nothing past the limit may reach the sink.
        QVERIFY(handedOn <= limit);
        if (!ok) {
            QVERIFY(!result.errorText.isEmpty());
            QVERIFY(result.body.isEmpty());
        } else if (call == QLatin1String("send") || call == QLatin1String("getBatch")) {
            // An answer of exactly the limit is kept whole.
            QCOMPARE(result.body.size(), int(limit));
        } else if (call == QLatin1String("receive")) {
            QCOMPARE(handedOn, limit);
        }
        QFile kept(path);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // Only a successful download replaces the old content.
        if (call == QLatin1String("download") && ok)
            QCOMPARE(kept.size(), limit);
        else
            QCOMPARE(kept.readAll(), QByteArray("good old content"));
    }

    // A request that names no limit still has one.
    void defaultByteLimit()
    {
        // The 60000 ms limit leaves time out of the picture, so tooLarge can only come from a byte
        // limit the request carries by default.
        FakeHttpServer server;
        server.route("/r", FakeHttpServer::endlessReply());
        const NetworkLib::Result result = NetworkLib::get(QUrl(server.url("/r")), 60000);
        QVERIFY(result.tooLarge);
        QVERIFY(!result.ok());
        QVERIFY(result.body.isEmpty());
    }
};

CAPLUME_TEST_MAIN(TestNetworkLib)
#include "tst_networklib.moc"
