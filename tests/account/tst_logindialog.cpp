// The account dialog around its page: the page's bridge fills and clears the
// login fields and asks for actions, the dialog loads the account page at
// once and again on refresh, back and exit, a logout ends the page's session,
// and a page's download replaces the chosen file only with a complete answer,
// runs beside the GUI thread and is dropped when the window or a newer
// download gives it up.
#include "tests/support/testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

#include "core/appconfig.h"
#include "core/global.h"
#include "account/accountrules.h"
#include "account/bridge.h"
#include "account/logindialog.h"
#include "tests/support/fakeaccountsite.h"
#include "tests/support/fakehttpserver.h"
#include "tests/support/globalguard.h"
#include "tests/support/pagedownloadroad.h"
#include "tests/support/scriptedprompts.h"

namespace {

using FakeAccountSite::kPagePath;
using FakeAccountSite::lastPageCookie;
using FakeAccountSite::pageCalls;
using FakeAccountSite::pageRequests;
using FakeAccountSite::waitForReadyPage;

// Polls for up to 20 s until the fake site has counted at least n account-page requests. The count
// runs across all tests on the shared server, so callers first take a baseline and pass baseline
// plus the number they expect. It returns false on timeout, so callers wrap it in QVERIFY.
bool waitForPageRequests(FakeHttpServer &server, int n)
{
    return QTest::qWaitFor([&] { return pageRequests(server) >= n; }, 20000);
}

QPushButton *button(LoginDialog &dialog, const char *name)
{
    return TestSupport::child<QPushButton>(dialog, name);
}

// Files beside the target: none may be left by a failed download.
QStringList filesIn(const QString &folder)
{
    // QDir::Hidden makes a dot-named partial file left beside the target show up too. Files alone
    // keeps "." and ".." out, so after a clean run the list holds only the expected names.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden);
}

// A subtitle file of the given number of cues, some ten kilobytes per 200.
QByteArray srtBody(int cues)
{
    QByteArray body;
    // Cues are numbered from 1 through cues inclusive. Each one is a number line, one timing line,
    // one text line and a blank line, all ending in CRLF.
    for (int i = 1; i <= cues; ++i)
        body += QByteArray::number(i) + "\r\n00:00:01,000 --> 00:00:02,000\r\n第" + QByteArray::number(i)
            + "句字幕\r\n\r\n";
    return body;
}

// The ways a running download is abandoned. Closed, Rejected and Destroyed act on the window.
// Newer starts a second download into another file. NewerSameFile starts it into the same file as
// the abandoned one.
enum class GiveUp { Closed, Rejected, Destroyed, Newer, NewerSameFile };

// How the fake server meets the download in pageDownloadSavesOnlyAWholeAnswer. NotFound registers
// no route at all. Refused and NotWeb change the URL rather than the route.
enum class Serve { Whole, Unsized, Refused, Silent, CutThenSilent, NotFound, Error500, Garbage, CutShort, Redirect, RedirectTo404, HtmlPage, NotWeb };

} // namespace

// These declarations let QTest::addColumn and QFETCH carry Serve and GiveUp values in data rows.
Q_DECLARE_METATYPE(Serve)
Q_DECLARE_METATYPE(GiveUp)

class TestLoginDialog : public QObject
{
    Q_OBJECT

private:
    // One server serves every test, so request counts keep growing from test to test and are
    // always compared against a baseline.
    FakeHttpServer m_server;
    // The configuration as found before the first test; cleanupTestCase puts it back.
    AppConfig m_saved;
    // Each data row makes its own subfolder here, named after its tag, so filesIn sees only that
    // row's leftovers.
    QTemporaryDir m_dir;
    // Puts back the Global fields each test changes.
    std::unique_ptr<GlobalGuard> m_guard;

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.isListening());
        QVERIFY(m_dir.isValid());
        // The site's routes must be installed before any LoginDialog exists, because constructing
        // the dialog already asks for the account page.
        FakeAccountSite::install(m_server);

        m_saved = AppConfig::current();
        AppConfig config = m_saved;
        // A trailing slash on the configured site must not double the separator.
        config.accountSite = m_server.url(QStringLiteral("/"));
        // Sets the configuration for the whole class. From here on, accountPageUrl resolves
        // against the fake server.
        AppConfig::set(config);
    }

    void cleanupTestCase()
    {
        AppConfig::set(m_saved);
    }

    void init()
    {
        // The guard must be built before the fields are cleared. Otherwise it would save the
        // cleared values, and cleanup would restore those instead of the ones from before the
        // test.
        m_guard = std::make_unique<GlobalGuard>(Global::m_openid, Global::m_userphoto, Global::m_username,
                                                Global::lastOpenPath, Global::lastSubtitlePath);
        Global::m_openid.clear();
        Global::m_userphoto.clear();
        Global::m_username.clear();
    }

    void cleanup()
    {
        // Destroying the guard writes the saved Global values back.
        m_guard.reset();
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
        // An empty user id still counts as a report, so the dialog closes as in the first row.
        QTest::newRow("no user id") << false << "" << false;
    }

    void pageReportsTheUser()
    {
        QFETCH(bool, keepOpen);
        QFETCH(QString, openid);
        QFETCH(bool, visibleAfter);
        LoginDialog dialog;
        bridge *pageObject = dialog.pageBridge();
        // The dialog's bridge must be the very object registered on the view's web channel under
        // "bridge_name". Otherwise the page's calls would reach some other object.
        QCOMPARE(dialog.view()->page()->webChannel()->registeredObjects().value(QStringLiteral("bridge_name")),
                 static_cast<QObject *>(pageObject));
        if (keepOpen)
            dialog.setKeepOpen();
        dialog.show();
        QSignalSpy photo(&dialog, &LoginDialog::senduserphoto);

        // Only the first (photo), second (name) and fifth (id) arguments are checked to land in
        // Global; the rest are fillers.
        pageObject->getuserinfo(QStringLiteral("https://cdn.example/me.png"), QStringLiteral("a@b"),
                                QStringLiteral("x3"), QStringLiteral("x4"), openid, QStringLiteral("x6"));
        QCOMPARE(photo.count(), 1);
        QCOMPARE(Global::m_userphoto, QStringLiteral("https://cdn.example/me.png"));
        QCOMPARE(Global::m_username, QStringLiteral("a@b"));
        QCOMPARE(Global::m_openid, openid);
        QCOMPARE(dialog.isVisible(), visibleAfter);
        // The title switches to the account title after any report, whether or not the dialog then
        // closes.
        QCOMPARE(dialog.windowTitle(), QStringLiteral("账户信息"));
    }

    void pageReportsTheLogout()
    {
        LoginDialog dialog;
        // A user is reported first so the logout has fields to clear. setKeepOpen comes next so
        // the test can see the logout turn it off.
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
        // Baseline taken before the dialog is built, so the wait below counts only this dialog's
        // request.
        const int before = pageRequests(m_server);
        LoginDialog dialog;
        QCOMPARE(LoginDialog::accountPageUrl(), QUrl(m_server.url(QString::fromLatin1(kPagePath))));
        // The page request must arrive while the dialog has never been shown.
        QVERIFY(!dialog.isVisible());
        QVERIFY(waitForPageRequests(m_server, before + 1));
        QVERIFY(!dialog.keepOpen());

        // "pushButton" is the refresh button. Clicking it sets keepOpen, so the next report does
        // not close the dialog, and it asks for the page again.
        dialog.findChild<QPushButton *>(QStringLiteral("pushButton"))->click();
        QVERIFY(dialog.keepOpen());
        QVERIFY(waitForPageRequests(m_server, before + 2));
    }

    // What the page's calls do, one row per slot of the page's object.
    void bridgeSlots_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("emitted");
        // The emitted signal's arguments, compared as strings and in order.
        QTest::addColumn<QStringList>("arguments");
        // What Global::m_openid must hold afterwards. "before" means the call left it alone; ""
        // means it was cleared or overwritten with an empty id.
        QTest::addColumn<QString>("openid");
        QTest::newRow("user") << "userinfo" << "senduserphoto" << QStringList{} << "id-5";
        // An empty id still overwrites "before", so the stored id ends up empty.
        QTest::newRow("user without id") << "userinfo-noid" << "senduserphoto" << QStringList{} << "";
        QTest::newRow("logout") << "logout" << "sendlogout" << QStringList{} << "";
        QTest::newRow("action") << "action" << "sendaction" << QStringList{"download", "http://x/y.srt", "n"}
                                << "before";
        QTest::newRow("your name") << "yourname" << "sigYourName" << QStringList{"hello, world!"} << "before";
        // The coordinate call emits no signal at all. Instead it asks for one information box,
        // checked below.
        QTest::newRow("coordinate") << "coordinate" << "" << QStringList{} << "before";
    }

    void bridgeSlots()
    {
        QFETCH(QString, call);
        QFETCH(QString, emitted);
        QFETCH(QStringList, arguments);
        QFETCH(QString, openid);
        // Records the boxes and file dialogs asked for, so nothing blocks the test.
        ScriptedPrompts prompts;
        Global::m_openid = QStringLiteral("before");
        Global::m_userphoto = QStringLiteral("old.png");
        // A bare bridge with no dialog, so only the bridge's own effects are observed.
        bridge object;
        QSignalSpy photo(&object, &bridge::senduserphoto);
        QSignalSpy logout(&object, &bridge::sendlogout);
        QSignalSpy action(&object, &bridge::sendaction);
        QSignalSpy name(&object, &bridge::sigYourName);
        if (call == QLatin1String("userinfo"))
            object.getuserinfo("me.png", "a@b", "3", "4", "id-5", "6");
        else if (call == QLatin1String("userinfo-noid"))
            object.getuserinfo("me.png", "a@b", "3", "4", "", "6");
        else if (call == QLatin1String("logout"))
            object.getlogout();
        else if (call == QLatin1String("action"))
            object.getaction("download", "http://x/y.srt", "n");
        else if (call == QLatin1String("yourname"))
            object.getYourName();
        else
            object.getCoordinate("1", "2");

        // Maps each signal name to its spy. The loop requires the named signal to fire exactly
        // once and every other spy to stay at zero. For the coordinate row emitted is empty, so
        // all four must stay silent.
        const QMap<QString, QSignalSpy *> spies{
            {"senduserphoto", &photo}, {"sendlogout", &logout}, {"sendaction", &action}, {"sigYourName", &name}};
        for (auto it = spies.cbegin(); it != spies.cend(); ++it) {
            QCOMPARE(it.value()->count(), it.key() == emitted ? 1 : 0);
            if (it.key() == emitted) {
                QStringList got;
                // Only the first emission's arguments are compared, after converting each to a
                // string.
                for (const QVariant &value : it.value()->at(0))
                    got << value.toString();
                QCOMPARE(got, arguments);
            }
        }
        QCOMPARE(Global::m_openid, openid);
        if (call.startsWith(QLatin1String("userinfo"))) {
            QCOMPARE(Global::m_userphoto, QStringLiteral("me.png"));
            QCOMPARE(Global::m_username, QStringLiteral("a@b"));
        }
        // Only the coordinate call may raise a box; every other call must stay silent.
        QCOMPARE(prompts.asked.size(), call == QLatin1String("coordinate") ? 1 : 0);
        if (!prompts.asked.isEmpty()) {
            QCOMPARE(prompts.asked.at(0).title, QStringLiteral("QMessageBox::information"));
            QCOMPARE(prompts.asked.at(0).text, QStringLiteral("get point from BaiduMap"));
        }
    }

    // "history" offers "后退", which goes back to the account page; any other
    // action offers "退出".
    void actionsSwitchBackAndExit_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("back");
        QTest::addColumn<bool>("exit");
        QTest::newRow("history") << "history" << true << false;
        QTest::newRow("other") << "order" << false << true;
        // With no file queued the save dialog is cancelled. Neither back nor exit is then shown,
        // and nothing is fetched.
        QTest::newRow("download, cancelled") << "download" << false << false;
    }

    void actionsSwitchBackAndExit()
    {
        QFETCH(QString, action);
        QFETCH(bool, back);
        QFETCH(bool, exit);
        ScriptedPrompts prompts; // the save dialog is cancelled
        LoginDialog dialog;
        dialog.show();
        // Baseline over all server requests, so the check at the end sees only requests made by
        // this row.
        const int before = m_server.requests().size();
        dialog.pageBridge()->getaction(action, m_server.url(QStringLiteral("/subtitle.srt")), QStringLiteral("x"));
        // pushButton_3 is the back button and pushButton_2 the exit button. Which one shows
        // depends on the action name alone.
        QCOMPARE(button(dialog, "pushButton_3")->isVisible(), back);
        QCOMPARE(button(dialog, "pushButton_2")->isVisible(), exit);
        // No box may be shown. The download row only asks for the save dialog, counted in asked
        // but not in messages.
        QCOMPARE(prompts.messages(), QStringList());
        if (action == QLatin1String("download"))
            QCOMPARE(prompts.asked.size(), 1);

        if (back) {
            const int pages = pageRequests(m_server);
            // Back reloads the account page and swaps the buttons again: back hidden, exit shown.
            QTest::mouseClick(button(dialog, "pushButton_3"), Qt::LeftButton);
            QVERIFY(waitForPageRequests(m_server, pages + 1));
            QVERIFY(!button(dialog, "pushButton_3")->isVisible());
            QVERIFY(button(dialog, "pushButton_2")->isVisible());
        }
        // The subtitle URL is never requested, either because the save dialog was cancelled or
        // because the action was not a download.
        for (int i = before; i < m_server.requests().size(); ++i)
            QVERIFY(m_server.requests().at(i).path != "/subtitle.srt");
    }

    // The page logs in and out through its channel; "退出" hands the page
    // its greeting and loads it again; a logout ends the page's session.
    void pageRoad()
    {
        Global::m_openid.clear();
        LoginDialog dialog;
        QSignalSpy photo(&dialog, &LoginDialog::senduserphoto);
        QSignalSpy logout(&dialog, &LoginDialog::sendlogout);
        dialog.setKeepOpen();
        dialog.show();
        // Waits until the page has loaded and can call the bridge, so the script below reaches the
        // dialog.
        QVERIFY(waitForReadyPage(dialog));

        // This goes through the page's script and the web channel, which is asynchronous; hence
        // the wait for the signal instead of an immediate check.
        pageCalls(dialog, QStringLiteral("bridge.getuserinfo('https://cdn.example/me.png', 'a@b', '', '', 'user-9', '')"));
        QVERIFY(QTest::qWaitFor([&] { return photo.count() == 1; }, 10000));
        QCOMPARE(Global::m_openid, QStringLiteral("user-9"));
        // The report does not close the dialog, because setKeepOpen was called above.
        QVERIFY(dialog.isVisible());
        QVERIFY(button(dialog, "pushButton_2")->isVisible());

        // The session cookie the page set goes with the next request.
        int pages = pageRequests(m_server);
        QTest::mouseClick(button(dialog, "pushButton"), Qt::LeftButton);
        QVERIFY(waitForPageRequests(m_server, pages + 1));
        // The cookie set by the site on the earlier page load travels with the refreshed request.
        QCOMPARE(lastPageCookie(m_server), QByteArray("sid=abc123"));
        QVERIFY(waitForReadyPage(dialog));

        pages = pageRequests(m_server);
        // heard counts how often the site received the greeting text. The exit click must make the
        // page send it once more, then load the page again.
        const int heardBefore = FakeAccountSite::heard(m_server, "hello, world!");
        QTest::mouseClick(button(dialog, "pushButton_2"), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return FakeAccountSite::heard(m_server, "hello, world!") > heardBefore; },
                                10000));
        QVERIFY(waitForPageRequests(m_server, pages + 1));
        QVERIFY(waitForReadyPage(dialog));

        pages = pageRequests(m_server);
        // The logout comes from the page itself, not from a direct call on the bridge.
        pageCalls(dialog, QStringLiteral("bridge.getlogout()"));
        QVERIFY(QTest::qWaitFor([&] { return logout.count() == 1; }, 10000));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("登录"));
        QVERIFY(!button(dialog, "pushButton_2")->isVisible());
        QVERIFY(!dialog.keepOpen());
        QVERIFY(Global::m_openid.isEmpty());
        QVERIFY(waitForPageRequests(m_server, pages + 1));
        // The reload after logout carries no cookie, which shows the page's session ended.
        QCOMPARE(lastPageCookie(m_server), QByteArray());
        // A short extra wait, then a recount, so a second logout signal caused by the reload would
        // be caught.
        QTest::qWait(100);
        QCOMPARE(logout.count(), 1);
    }

    void suggestedPath_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("lastOpen");
        QTest::addColumn<QString>("lastSubtitle");
        QTest::addColumn<QString>("suggested");
        const QString desktop = QStringLiteral("/home/u/Desktop/");
        // The label and the spaces after it are stripped, the inner dots are kept, and the file
        // lands in the last-open folder.
        QTest::newRow("order name") << "订单名称： weekly.part1.srt" << "/v" << "/s" << "/v/weekly.part1.srt";
        // Surrounding spaces are trimmed, and a name without a dot gets ".srt".
        QTest::newRow("no dot") << "  weekly  " << "/v" << "/s" << "/v/weekly.srt";
        // With no last-open folder, the last subtitle folder is used instead.
        QTest::newRow("subtitle folder") << "a.srt" << "" << "/s" << "/s/a.srt";
        QTest::newRow("desktop") << "a.srt" << "" << "" << desktop + "a.srt";
        // Separators and ".." are dropped from the name, so "../x/y.srt" becomes "xy.srt" inside
        // "/v" rather than escaping it.
        QTest::newRow("climbing out") << "../x/y.srt" << "/v" << "/s" << "/v/xy.srt";
        // Backslash paths are flattened the same way, leaving "evil.srt".
        QTest::newRow("backslashes") << "..\\..\\evil.srt" << "/v" << "" << "/v/evil.srt";
        // A name made only of dots and the suffix leaves an empty file name, so only the folder
        // with its trailing slash is suggested.
        QTest::newRow("hidden") << "...srt" << "/v" << "" << "/v/";
        QTest::newRow("empty") << "" << "" << "" << desktop;
        QTest::newRow("only the label") << "订单名称：" << "/v" << "" << "/v/";
    }

    void suggestedPath()
    {
        QFETCH(QString, name);
        QFETCH(QString, lastOpen);
        QFETCH(QString, lastSubtitle);
        QFETCH(QString, suggested);
        // The desktop folder is passed in explicitly, so the expected results do not depend on the
        // machine.
        QCOMPARE(AccountRules::suggestedDownloadPath(name, lastOpen, lastSubtitle, QStringLiteral("/home/u/Desktop/")),
                 suggested);
    }

    void chosenNameGetsSuffix()
    {
        // ".srt" is added only when the file name has no suffix. An existing ".txt" is kept, and a
        // dot in a folder name ("/v.d") does not count.
        QCOMPARE(AccountRules::withSrtSuffix("/v/week"), QStringLiteral("/v/week.srt"));
        QCOMPARE(AccountRules::withSrtSuffix("/v/week.txt"), QStringLiteral("/v/week.txt"));
        QCOMPARE(AccountRules::withSrtSuffix("/v.d/week"), QStringLiteral("/v.d/week.srt"));
    }

    // The chosen file changes only with a complete 2xx answer; on every
    // failure it keeps its bytes and nothing else is left beside it.
    void pageDownloadSavesOnlyAWholeAnswer_data()
    {
        QTest::addColumn<Serve>("serve");
        QTest::addColumn<bool>("saved");
        QTest::newRow("whole") << Serve::Whole << true;
        // No Content-Length header; the end of the connection marks the end of the body.
        QTest::newRow("no length") << Serve::Unsized << true;
        // The 302 is followed to /files/real.srt, which answers 200.
        QTest::newRow("redirect") << Serve::Redirect << true;
        // The content type is not checked; any complete 2xx answer is saved.
        QTest::newRow("html page") << Serve::HtmlPage << true;
        QTest::newRow("refused") << Serve::Refused << false;
        QTest::newRow("silent") << Serve::Silent << false;
        QTest::newRow("cut, then silent") << Serve::CutThenSilent << false;
        QTest::newRow("404") << Serve::NotFound << false;
        QTest::newRow("500") << Serve::Error500 << false;
        QTest::newRow("garbage reply") << Serve::Garbage << false;
        QTest::newRow("cut short") << Serve::CutShort << false;
        QTest::newRow("redirect to 404") << Serve::RedirectTo404 << false;
        QTest::newRow("not the web") << Serve::NotWeb << false;
    }

    void pageDownloadSavesOnlyAWholeAnswer()
    {
        QFETCH(Serve, serve);
        QFETCH(bool, saved);
        const QByteArray body = "1\r\n00:00:01,000 --> 00:00:02,000\r\n下载的字幕\r\n\r\n";
        // The path comes from the data tag, with spaces turned to dashes, so rows never share a
        // route on the shared server.
        const QByteArray path = "/files/" + QByteArray(QTest::currentDataTag()).replace(' ', '-') + ".srt";
        QString url = m_server.url(QString::fromLatin1(path));
        switch (serve) {
        case Serve::Whole:
            m_server.route(path, FakeHttpServer::text(200, body));
            break;
        case Serve::Unsized:
            m_server.route(path, FakeHttpServer::withoutLength(body));
            break;
        case Serve::Refused:
            url = m_server.refusedUrl(QString::fromLatin1(path));
            break;
        case Serve::Silent: {
            // A reply that sends nothing. Only the dialog's stall limit of 300 ms can end it.
            FakeHttpServer::Reply silent;
            silent.stall = true;
            m_server.route(path, silent);
            break;
        }
        case Serve::CutThenSilent:
            m_server.route(path, FakeHttpServer::cutShort(body, 10, true));
            break;
        // No route is registered, so the server's answer for an unknown path is what arrives.
        case Serve::NotFound:
            break;
        case Serve::Error500:
            m_server.route(path, FakeHttpServer::text(500, body));
            break;
        case Serve::Garbage:
            // The bytes are sent as they stand, without a valid status line in front of the body.
            m_server.route(path, FakeHttpServer::rawReply("SRT is here\r\n\r\n" + body));
            break;
        case Serve::CutShort:
            m_server.route(path, FakeHttpServer::cutShort(body, 10, false));
            break;
        case Serve::Redirect:
        case Serve::RedirectTo404: {
            FakeHttpServer::Reply moved = FakeHttpServer::text(302, "moved");
            // The Location is a relative path. /files/real.srt is registered in both cases, but
            // /files/gone.srt never is, so RedirectTo404 ends on a missing path.
            moved.headers.append(qMakePair(QByteArray("Location"),
                                           QByteArray(serve == Serve::Redirect ? "/files/real.srt" : "/files/gone.srt")));
            m_server.route(path, moved);
            m_server.route("/files/real.srt", FakeHttpServer::text(200, body));
            break;
        }
        case Serve::HtmlPage:
            m_server.route(path, FakeHttpServer::text(200, body, "text/html"));
            break;
        case Serve::NotWeb:
            // A local file URL must be refused even though the folder exists; the file itself need
            // not exist.
            url = QStringLiteral("file://") + m_dir.filePath(QStringLiteral("secret.txt"));
            break;
        }

        const QString folder = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(folder));
        const QString target = folder + QStringLiteral("/week.srt");
        // The old bytes make it possible to see that a failed download leaves the file exactly as
        // it was.
        TestSupport::writeBytes(target, "old subtitle");
        LoginDialog dialog;
        // Keeps the silent rows short: 300 ms without data ends the transfer.
        dialog.setDownloadStallLimit(300);
        // Returns the text told to the user; it stays empty when no outcome was ever reported.
        const QString told = PageDownloadRoad::download(dialog, url, target);
        QVERIFY2(!told.isEmpty(), "the download was never told");
        QCOMPARE(PageDownloadRoad::saved(told), saved);
        QCOMPARE(TestSupport::readBytes(target), saved ? body : QByteArray("old subtitle"));
        // Only week.srt remains, so no partial or temporary file was left behind.
        QCOMPARE(filesIn(folder), QStringList{QStringLiteral("week.srt")});
    }

    // The page's download runs beside the GUI thread: the call that started
    // it returns before any outcome, the GUI thread never waits inside the
    // transfer (its timer keeps its pace, outside any nested loop), and the
    // outcome arrives later and is told as before; a failure keeps the file
    // held.
    void pageDownloadLeavesTheGuiThreadFree_data()
    {
        QTest::addColumn<bool>("whole");
        QTest::newRow("saved") << true;
        QTest::newRow("cut, then silent") << false;
    }

    void pageDownloadLeavesTheGuiThreadFree()
    {
        QFETCH(bool, whole);
        const QByteArray body = srtBody(200);
        const QByteArray path = whole ? "/slow/whole.srt" : "/slow/cut.srt";
        // Each takes about 800 ms.
        m_server.route(path, whole ? FakeHttpServer::drip(body, 1024, 80) : FakeHttpServer::cutShort(body, 1000, true));
        const QString folder = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
        QVERIFY(QDir().mkpath(folder));
        const QString target = folder + QStringLiteral("/week.srt");
        TestSupport::writeBytes(target, "old subtitle");
        ScriptedPrompts prompts;
        prompts.files.enqueue(target);
        LoginDialog dialog;
        // An 800 ms stall limit lets the cut answer fail once it goes quiet.
        dialog.setDownloadStallLimit(800);
        dialog.show();

        // The loop level at the start. Any nested event loop run during the download would raise
        // the level seen by the timer.
        const int base = QThread::currentThread()->loopLevel();
        int deepest = base;
        int ticks = 0;
        qint64 longestGap = 0;
        QElapsedTimer sinceTick;
        sinceTick.start();
        QTimer tick;
        // Every 5 ms the tick counts itself, tracks the longest gap between ticks, and records the
        // deepest loop level seen.
        connect(&tick, &QTimer::timeout, this, [&] {
            ++ticks;
            longestGap = qMax(longestGap, sinceTick.restart());
            deepest = qMax(deepest, QThread::currentThread()->loopLevel());
        });
        tick.start(5);
        // The queued target answers the save dialog, so the download starts without a real file
        // dialog.
        dialog.pageBridge()->getaction(QStringLiteral("download"), m_server.url(QString::fromLatin1(path)),
                                       QStringLiteral("week"));
        // Right after getaction returns, nothing has been told and the file is untouched, so the
        // call returned before any outcome.
        QCOMPARE(prompts.messages(), QStringList());
        QCOMPARE(TestSupport::readBytes(target), QByteArray("old subtitle"));

        QTRY_COMPARE_WITH_TIMEOUT(prompts.messages().size(), 1, 20000);
        tick.stop();
        // Adds the gap from the last tick to now, so a stall at the very end is counted too.
        longestGap = qMax(longestGap, sinceTick.elapsed());
        QCOMPARE(prompts.messages().constFirst(),
                 whole ? QStringLiteral("文件下载成功.") : QStringLiteral("文件下载失败，请重试."));
        QCOMPARE(TestSupport::readBytes(target), whole ? body : QByteArray("old subtitle"));
        QCOMPARE(filesIn(folder), QStringList{QStringLiteral("week.srt")});
        // At least ten ticks and no gap of 400 ms or more: the GUI thread kept running its own
        // loop throughout. deepest == base shows no nested loop ran.
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
        QVERIFY2(longestGap < 400, qPrintable(QString::number(longestGap)));
        QCOMPARE(deepest, base);
    }

    // A download the window gives up (closed, rejected, destroyed) or a newer
    // download replaces hangs up at once, tells nothing and leaves its file
    // as it was; the newer one is saved and told.
    void givenUpDownloadIsDropped_data()
    {
        QTest::addColumn<GiveUp>("how");
        QTest::newRow("closed") << GiveUp::Closed;
        QTest::newRow("rejected") << GiveUp::Rejected;
        QTest::newRow("destroyed") << GiveUp::Destroyed;
        QTest::newRow("newer request") << GiveUp::Newer;
        QTest::newRow("newer request, same file") << GiveUp::NewerSameFile;
    }

    void givenUpDownloadIsDropped()
    {
        QFETCH(GiveUp, how);
        const bool newer = how == GiveUp::Newer || how == GiveUp::NewerSameFile;
        // Some four seconds of answer, unless the client hangs up.
        const QByteArray slowBody = srtBody(800);
        const QByteArray fastBody = "1\r\n00:00:01,000 --> 00:00:02,000\r\n新的字幕\r\n\r\n";
        m_server.route("/slow/given-up.srt", FakeHttpServer::drip(slowBody, 1024, 100));
        m_server.route("/files/newer.srt", FakeHttpServer::text(200, fastBody));
        const QString folder = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
        QVERIFY(QDir().mkpath(folder));
        const QString first = folder + QStringLiteral("/a.srt");
        // NewerSameFile reuses the first path, so the newer answer overwrites the file the
        // abandoned download was aimed at.
        const QString second = how == GiveUp::NewerSameFile ? first : folder + QStringLiteral("/b.srt");
        TestSupport::writeBytes(first, "old subtitle");
        ScriptedPrompts prompts;
        // The first save dialog gets the first path and the newer download's dialog gets the
        // second.
        prompts.files.enqueue(first);
        prompts.files.enqueue(second);

        auto dialog = std::make_unique<LoginDialog>();
        // A 60 s stall limit keeps the stall rule from ending the slow transfer; only giving up
        // may end it.
        dialog->setDownloadStallLimit(60000);
        dialog->show();
        QElapsedTimer since;
        qint64 gaveUpAt = -1;
        qint64 destroyMs = -1;
        QTimer giveUp;
        giveUp.setSingleShot(true);
        // Fires once, 300 ms in, while the slow answer is still dripping.
        connect(&giveUp, &QTimer::timeout, this, [&] {
            gaveUpAt = since.elapsed();
            switch (how) {
            case GiveUp::Closed:
                dialog->close();
                break;
            case GiveUp::Rejected:
                dialog->reject();
                break;
            case GiveUp::Destroyed: {
                QElapsedTimer destroying;
                destroying.start();
                // Destroys the dialog inside the timer callback. Its time must stay under one
                // second, so the destructor must not wait for the transfer to finish.
                dialog.reset();
                destroyMs = destroying.elapsed();
                break;
            }
            case GiveUp::Newer:
            case GiveUp::NewerSameFile:
                dialog->pageBridge()->getaction(QStringLiteral("download"),
                                                m_server.url(QStringLiteral("/files/newer.srt")), QStringLiteral("b"));
                break;
            }
        });
        giveUp.start(300);
        since.start();
        dialog->pageBridge()->getaction(QStringLiteral("download"), m_server.url(QStringLiteral("/slow/given-up.srt")),
                                        QStringLiteral("a"));
        QCOMPARE(prompts.messages(), QStringList());

        // Waits until the give-up has happened and the server has no open request left, meaning
        // the client hung up.
        QTRY_VERIFY_WITH_TIMEOUT(gaveUpAt >= 0 && m_server.openRequests() == 0, 20000);
        // The hang-up must come within 1.5 s of giving up, well before the roughly four seconds
        // the full answer would take.
        QVERIFY2(since.elapsed() - gaveUpAt < 1500, "the given-up answer ran on");
        if (newer) {
            QTRY_COMPARE_WITH_TIMEOUT(prompts.messages(), QStringList{QStringLiteral("文件下载成功.")}, 10000);
            QCOMPARE(TestSupport::readBytes(second), fastBody);
        }
        // Whatever the given-up transfer still reports is not told.
        QTest::qWait(300);
        QCOMPARE(prompts.messages(), newer ? QStringList{QStringLiteral("文件下载成功.")} : QStringList());
        // In NewerSameFile the first path now holds the newer body, so only the other rows check
        // the old bytes.
        if (how != GiveUp::NewerSameFile)
            QCOMPARE(TestSupport::readBytes(first), QByteArray("old subtitle"));
        // a.srt always exists; b.srt only when the newer download wrote to its own file. Nothing
        // else may be left.
        QStringList expected{QStringLiteral("a.srt")};
        if (how == GiveUp::Newer)
            expected << QStringLiteral("b.srt");
        QCOMPARE(filesIn(folder), expected);
        if (how == GiveUp::Destroyed)
            QVERIFY2(destroyMs < 1000, qPrintable(QString::number(destroyMs)));
    }

    void downloadIntoMissingFolderFails()
    {
        // The route answers 200, so the missing folder is the only reason for the failure.
        m_server.route("/files/any.srt", FakeHttpServer::text(200, "1"));
        LoginDialog dialog;
        const QString told = PageDownloadRoad::download(dialog, m_server.url(QStringLiteral("/files/any.srt")),
                                                        m_dir.filePath(QStringLiteral("no/such/folder/a.srt")));
        QVERIFY2(!told.isEmpty() && !PageDownloadRoad::saved(told), qPrintable(told));
        // The download must not create the missing folders.
        QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("no/such/folder"))));
    }

    // The page's download: the user picks the file in the save dialog,
    // offered in the last folder; the box tells the real outcome, with the
    // cause when the file could not be written.
    void pageDownloadRoad_data()
    {
        QTest::addColumn<bool>("served");
        QTest::addColumn<QString>("picked");
        QTest::addColumn<QString>("message");
        QTest::newRow("saved") << true << "picked" << QStringLiteral("文件下载成功.");
        QTest::newRow("failed") << false << "picked" << QStringLiteral("文件下载失败，请重试.");
        // The picked path lies under a folder that does not exist. The message then adds the cause
        // on a second line.
        QTest::newRow("no such folder") << true << "gone/picked" << QStringLiteral("文件下载失败，请重试.\n文件夹不存在");
    }

    void pageDownloadRoad()
    {
        QFETCH(bool, served);
        QFETCH(QString, picked);
        QFETCH(QString, message);
        const bool saved = message == QStringLiteral("文件下载成功.");
        const QByteArray path = served ? "/files/order.srt" : "/files/order-missing.srt";
        // The route always exists. served only chooses which path is requested, and the other path
        // has no route.
        m_server.route("/files/order.srt", FakeHttpServer::text(200, "order body"));
        // The suggested path must use the last-open folder. The subtitle folder is set elsewhere
        // to show it is ignored while lastOpenPath is set.
        Global::lastOpenPath = m_dir.path();
        Global::lastSubtitlePath = QStringLiteral("/elsewhere");
        ScriptedPrompts prompts;
        const QString chosen = m_dir.filePath(picked);
        // The chosen name has no suffix, so the download goes to chosen + ".srt". Any file left
        // there by an earlier row is removed first.
        QFile::remove(chosen + QStringLiteral(".srt"));
        prompts.files.enqueue(chosen);
        LoginDialog dialog;
        dialog.pageBridge()->getaction(QStringLiteral("download"), m_server.url(QString::fromLatin1(path)),
                                       QStringLiteral("订单名称： weekly.part1.srt"));
        // Two prompts are expected: the save dialog first, then the box that tells the outcome.
        QTRY_COMPARE_WITH_TIMEOUT(prompts.asked.size(), 2, 10000);
        QCOMPARE(prompts.asked.at(0).what, QStringLiteral("save"));
        QCOMPARE(prompts.asked.at(0).title, QStringLiteral("保存字幕"));
        // The save dialog is offered the suggested path: the cleaned order name inside
        // lastOpenPath.
        QCOMPARE(prompts.asked.at(0).text, m_dir.filePath(QStringLiteral("weekly.part1.srt")));
        QCOMPARE(prompts.asked.at(0).filter, QStringLiteral("SRT (*.srt)"));
        QCOMPARE(prompts.asked.at(1).title, QStringLiteral("提示"));
        QCOMPARE(prompts.messages(), QStringList{message});
        // Only the suffixed file exists on success; the bare chosen name is never written.
        QCOMPARE(QFile::exists(chosen + QStringLiteral(".srt")), saved);
        QVERIFY(!QFile::exists(chosen));
    }
};

CAPLUME_TEST_MAIN(TestLoginDialog)
#include "tst_logindialog.moc"
