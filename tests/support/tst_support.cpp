/*
 * Tests the test helpers themselves: FakeHttpServer's scripted replies, request records, delays
 * and stalls, and MediaFixture's ffmpeg-made clips. It also covers ScriptedPrompts answering the
 * Prompts calls, and the connect guard that makes a bad signal-slot connection fail the run. HTTP
 * checks drive a real QNetworkAccessManager against the local server through waitFor. The connect
 * check reruns this binary as a child process.
 */
#include "tests/support/testsupport.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>

#include "core/prompts.h"
#include "tests/support/fakehttpserver.h"
#include "tests/support/mediafixture.h"
#include "tests/support/scriptedprompts.h"

namespace {

// Runs a local event loop until the reply finishes or timeoutMs passes, whichever comes first, and
// returns the same reply. Callers check isFinished where a timeout is expected.
QNetworkReply *waitFor(QNetworkReply *reply, int timeoutMs = 5000)
{
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return reply;
}

} // namespace

class TestSupportTools : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void serverScriptsAndRecords()
    {
        FakeHttpServer server;
        QVERIFY(server.isListening());
        QVERIFY(server.url().startsWith(QStringLiteral("http://127.0.0.1:")));
        // An enqueued reply answers the next request to its path once, ahead of the standing
        // route. Later requests to that path get the route.
        server.enqueue("/once", FakeHttpServer::text(201, "first"));
        server.route("/once", FakeHttpServer::text(200, "standing"));

        QNetworkAccessManager net;
        QNetworkRequest post(QUrl(server.url("/once?x=1")));
        post.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        // The reply is owned by the unique_ptr and deleted at scope end. The manager is declared
        // earlier, so it outlives the reply.
        std::unique_ptr<QNetworkReply> a(waitFor(net.post(post, QByteArray("{\"k\":1}"))));
        QCOMPARE(a->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201);
        QCOMPARE(a->readAll(), QByteArray("first"));

        std::unique_ptr<QNetworkReply> b(waitFor(net.get(QNetworkRequest(QUrl(server.url("/once"))))));
        QCOMPARE(b->readAll(), QByteArray("standing"));

        // A path with neither a queued reply nor a route gets 404.
        std::unique_ptr<QNetworkReply> c(waitFor(net.get(QNetworkRequest(QUrl(server.url("/other"))))));
        QCOMPARE(c->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);

        // Every request is recorded in arrival order, the 404 one included.
        QCOMPARE(server.requests().size(), 3);
        const FakeHttpServer::Request &first = server.requests().first();
        QCOMPARE(first.method, QByteArray("POST"));
        // target keeps the query string and path drops it. The header is found by its lowercase
        // name, although Qt sends Content-Type.
        QCOMPARE(first.target, QByteArray("/once?x=1"));
        QCOMPARE(first.path, QByteArray("/once"));
        QCOMPARE(first.body, QByteArray("{\"k\":1}"));
        QCOMPARE(first.header("content-type"), QByteArray("application/json"));
    }

    void serverDelaysAndStalls()
    {
        FakeHttpServer server;
        FakeHttpServer::Reply slow = FakeHttpServer::text(200, "late");
        slow.delayMs = 300;
        server.route("/slow", slow);
        FakeHttpServer::Reply stall;
        stall.stall = true;
        server.route("/stall", stall);

        QNetworkAccessManager net;
        QElapsedTimer clock;
        clock.start();
        std::unique_ptr<QNetworkReply> a(waitFor(net.get(QNetworkRequest(QUrl(server.url("/slow"))))));
        // The check uses 250 rather than 300 ms to leave slack for timer precision.
        QVERIFY(clock.elapsed() >= 250);
        QCOMPARE(a->readAll(), QByteArray("late"));

        // The wait is only 400 ms because the stall route never answers.
        std::unique_ptr<QNetworkReply> b(waitFor(net.get(QNetworkRequest(QUrl(server.url("/stall")))), 400));
        QVERIFY(!b->isFinished());
        // Confirms the server did receive both requests, even though the second got no reply.
        QVERIFY(server.waitForRequests(2));
        // Aborting before the reply is deleted closes the pending connection.
        b->abort();
    }

    void fixtureMakesMedia()
    {
        if (MediaFixture::ffmpeg().isEmpty())
            QSKIP("ffmpeg is not installed");
        MediaFixture media;
        const QString clip = media.video(QStringLiteral("clip.mp4"), 1.0, 160, 120, 10);
        QVERIFY2(!clip.isEmpty(), qPrintable(media.lastError()));
        const QString sound = media.audio(QStringLiteral("tone.wav"), 0.5);
        QVERIFY2(!sound.isEmpty(), qPrintable(media.lastError()));

        QProcess probe;
        // csv=p=0 prints one line per stream with only the values, such as "video,160,120" and
        // "audio".
        probe.start(QStandardPaths::findExecutable(QStringLiteral("ffprobe")),
                    {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                     QStringLiteral("stream=codec_type,width,height"), QStringLiteral("-of"),
                     QStringLiteral("csv=p=0"), clip});
        QVERIFY(probe.waitForFinished(30000));
        const QString streams = QString::fromLatin1(probe.readAllStandardOutput());
        QVERIFY2(streams.contains(QStringLiteral("video,160,120")), qPrintable(streams));
        QVERIFY2(streams.contains(QStringLiteral("audio")), qPrintable(streams));
    }

    void promptsAreAnsweredAndRecorded()
    {
        ScriptedPrompts prompts;
        // Queued answers are consumed in call order by the prompts of the matching kind.
        prompts.buttons.enqueue(QMessageBox::No);
        prompts.files.enqueue(QStringLiteral("/tmp/a.srt"));
        QCOMPARE(Prompts::question(nullptr, QStringLiteral("提示"), QStringLiteral("继续？")), QMessageBox::No);
        // With no button queued, information returns Ok.
        QCOMPARE(Prompts::information(nullptr, QStringLiteral("提示"), QStringLiteral("完成")), QMessageBox::Ok);
        QCOMPARE(Prompts::getOpenFileName(nullptr, QStringLiteral("打开"), QStringLiteral("/home")),
                 QStringLiteral("/tmp/a.srt"));
        // With no file left in the queue, the save dialog returns an empty string.
        QVERIFY(Prompts::getSaveFileName(nullptr, QStringLiteral("保存")).isEmpty());
        QCOMPARE(prompts.messages(), (QStringList{QStringLiteral("继续？"), QStringLiteral("完成")}));
        // All four calls are recorded. For the open-file dialog, the recorded text is the
        // directory it was given.
        QCOMPARE(prompts.asked.size(), 4);
        QCOMPARE(prompts.asked.at(2).text, QStringLiteral("/home"));
    }

    void badConnectAbortsTheTest()
    {
        // A child test process makes a connection to a missing slot.
        if (qEnvironmentVariableIsSet("CAPLUME_BAD_CONNECT")) {
            // Installed only in the child, so that only the child's run aborts.
            TestSupport::installConnectGuard();
            QObject a, b;
            QObject::connect(&a, SIGNAL(destroyed()), &b, SLOT(noSuchSlot()));
            return;
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CAPLUME_BAD_CONNECT"), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        // The child runs only this test function. The environment variable sends it into the
        // branch above instead of spawning again.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("badConnectAbortsTheTest")});
        QVERIFY(child.waitForFinished(30000));
        // Either a crash or a non-zero exit counts as the run being aborted.
        QVERIFY(child.exitStatus() == QProcess::CrashExit || child.exitCode() != 0);
        // Qt's connect warning on stderr shows that the failure came from the bad connection.
        QVERIFY(child.readAllStandardError().contains("QObject::connect:"));
    }
};

CAPLUME_TEST_MAIN(TestSupportTools)
#include "tst_support.moc"
