// The account dialog around its page: the page's bridge fills and clears the
// login fields, the dialog loads the account page at once and loads it again
// on refresh.
#include "tests/support/testsupport.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "core/appconfig.h"
#include "core/global.h"
#include "home/bridge.h"
#include "home/logindialog.h"
#include "tests/support/fakehttpserver.h"

namespace {

const QByteArray kPagePath = "/programapi/applogin/";

int pageRequests(const FakeHttpServer &server)
{
    int count = 0;
    for (const FakeHttpServer::Request &request : server.requests())
        count += request.path == kPagePath ? 1 : 0;
    return count;
}

bool waitForPageRequests(FakeHttpServer &server, int n)
{
    return QTest::qWaitFor([&] { return pageRequests(server) >= n; }, 20000);
}

} // namespace

class TestLoginDialog : public QObject
{
    Q_OBJECT

private:
    FakeHttpServer m_server;
    AppConfig m_saved;

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.isListening());
        m_server.route(kPagePath, FakeHttpServer::text(200, "<html><body>account</body></html>", "text/html"));
        m_saved = AppConfig::current();
        AppConfig config = m_saved;
        // A trailing slash on the configured site must not double the separator.
        config.accountSite = m_server.url(QStringLiteral("/"));
        AppConfig::set(config);
    }

    void cleanupTestCase()
    {
        AppConfig::set(m_saved);
    }

    void init()
    {
        Global::m_openid.clear();
        Global::m_userphoto.clear();
        Global::m_username.clear();
    }

    // The page's bridge is the one road into the login fields; the dialog
    // closes on a report unless it was asked to stay open.
    void pageReportsTheUser_data()
    {
        QTest::addColumn<bool>("keepOpen");
        QTest::addColumn<QString>("openid");
        QTest::addColumn<bool>("visibleAfter");
        QTest::newRow("closes") << false << "user-1" << false;
        QTest::newRow("kept open") << true << "user-1" << true;
        QTest::newRow("no user id") << false << "" << false;
    }

    void pageReportsTheUser()
    {
        QFETCH(bool, keepOpen);
        QFETCH(QString, openid);
        QFETCH(bool, visibleAfter);
        LoginDialog dialog;
        bridge *pageObject = dialog.pageBridge();
        QCOMPARE(dialog.view()->page()->webChannel()->registeredObjects().value(QStringLiteral("bridge_name")),
                 static_cast<QObject *>(pageObject));
        if (keepOpen)
            dialog.setKeepOpen();
        dialog.show();
        QSignalSpy photo(&dialog, &LoginDialog::senduserphoto);

        pageObject->getuserinfo(QStringLiteral("https://cdn.example/me.png"), QStringLiteral("a@b"),
                                QStringLiteral("x3"), QStringLiteral("x4"), openid, QStringLiteral("x6"));
        QCOMPARE(photo.count(), 1);
        QCOMPARE(Global::m_userphoto, QStringLiteral("https://cdn.example/me.png"));
        QCOMPARE(Global::m_username, QStringLiteral("a@b"));
        QCOMPARE(Global::m_openid, openid);
        QCOMPARE(dialog.isVisible(), visibleAfter);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("账户信息"));
    }

    void pageReportsTheLogout()
    {
        LoginDialog dialog;
        dialog.reportUser(QStringLiteral("p"), QStringLiteral("n"), QStringLiteral("id"));
        dialog.setKeepOpen();
        QSignalSpy logout(&dialog, &LoginDialog::sendlogout);
        dialog.pageBridge()->getlogout();
        QCOMPARE(logout.count(), 1);
        QVERIFY(Global::m_openid.isEmpty() && Global::m_userphoto.isEmpty() && Global::m_username.isEmpty());
        QVERIFY(!dialog.keepOpen());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("登录"));
    }

    // The page is asked for while the dialog is still hidden, and the
    // refresh button asks again and keeps the dialog open for the report.
    void pageLoadsAtOnceAndOnRefresh()
    {
        const int before = pageRequests(m_server);
        LoginDialog dialog;
        QCOMPARE(LoginDialog::accountPageUrl(), QUrl(m_server.url(QString::fromLatin1(kPagePath))));
        QVERIFY(!dialog.isVisible());
        QVERIFY(waitForPageRequests(m_server, before + 1));
        QVERIFY(!dialog.keepOpen());

        dialog.findChild<QPushButton *>(QStringLiteral("pushButton"))->click();
        QVERIFY(dialog.keepOpen());
        QVERIFY(waitForPageRequests(m_server, before + 2));
    }
};

CAPLUME_TEST_MAIN(TestLoginDialog)
#include "tst_logindialog.moc"
