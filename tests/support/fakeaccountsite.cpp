/*
 * Plays the account site for login tests on a FakeHttpServer, then reads back from the server's
 * recorded requests what the page did. install serves an HTML page that sets a cookie and loads
 * the web channel script. When the bridge's sigYourName fires, the page writes the text into its
 * title and beacons it to kHeardPath. Tests call waitForReadyPage before pageCalls or before
 * emitting, because the page connects to the signal only once the channel is up.
 */
#include "tests/support/fakeaccountsite.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QtTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "account/logindialog.h"
#include "tests/support/fakehttpserver.h"

namespace FakeAccountSite {

const QByteArray kPagePath = "/programapi/applogin/";
const QByteArray kHeardPath = "/heard";

namespace {

// The title becomes 'ready' only inside the QWebChannel callback, after sigYourName is connected,
// so texts emitted once "ready" is seen reach both the title and /heard.
const QByteArray kPage = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><title>loading</title>
<script src="/qwebchannel.js"></script>
<script>
new QWebChannel(qt.webChannelTransport, function (channel) {
  window.bridge = channel.objects.bridge_name;
  bridge.sigYourName.connect(function (text) {
    document.title = text;
    navigator.sendBeacon('/heard', text);
  });
  document.title = 'ready';
});
</script></head><body>account</body></html>)";

QByteArray avatarPng()
{
    // Any decodable PNG will do; it is built in memory so the tests need no image file.
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

void install(FakeHttpServer &server)
{
    FakeHttpServer::Reply page = FakeHttpServer::text(200, kPage, "text/html; charset=utf-8");
    // The cookie lets lastPageCookie show whether a later load of the page sent the session back.
    page.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("sid=abc123; Path=/")));
    server.route(kPagePath, page);
    // Qt's web channel module ships the client script under this resource path; without it the
    // page can never reach "ready", so the test aborts at once.
    QFile script(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!script.open(QIODevice::ReadOnly))
        qFatal("the web channel's script is missing");
    server.route("/qwebchannel.js", FakeHttpServer::text(200, script.readAll(), "application/javascript"));
    // An empty 200 keeps the beacon from failing; the recorded request body is what heard()
    // compares.
    server.route(kHeardPath, FakeHttpServer::text(200, QByteArray()));
    server.route("/me.png", FakeHttpServer::text(200, avatarPng(), "image/png"));
}

int pageRequests(const FakeHttpServer &server)
{
    int count = 0;
    for (const FakeHttpServer::Request &request : server.requests())
        count += request.path == kPagePath ? 1 : 0;
    return count;
}

QByteArray lastPageCookie(const FakeHttpServer &server)
{
    // Walks backwards so the newest page request wins; the marker returned when none exists
    // differs from an empty header, so a request without cookie stays distinguishable.
    for (int i = server.requests().size() - 1; i >= 0; --i) {
        if (server.requests().at(i).path == kPagePath)
            return server.requests().at(i).header("Cookie");
    }
    return "<no page request>";
}

int heard(const FakeHttpServer &server, const QByteArray &text)
{
    int count = 0;
    for (const FakeHttpServer::Request &request : server.requests())
        count += request.path == kHeardPath && request.body == text ? 1 : 0;
    return count;
}

bool waitForReadyPage(LoginDialog &dialog, int timeoutMs)
{
    // qWaitFor keeps processing events while it polls and returns false once timeoutMs passes.
    return QTest::qWaitFor([&] { return dialog.view()->title() == QLatin1String("ready"); }, timeoutMs);
}

void pageCalls(LoginDialog &dialog, const QString &script)
{
    // No result callback is given, so effects show up only later, in the title or the server's
    // requests.
    dialog.view()->page()->runJavaScript(script);
}

} // namespace FakeAccountSite
