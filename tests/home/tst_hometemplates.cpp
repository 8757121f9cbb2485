// The home window's two template holders: the catalogue arrives at start,
// a reported login fetches the user's templates, and closing the window
// while a picture stalls winds both threads down at once.
#include "tests/support/fakehttpserver.h"
#include "tests/support/globalguard.h"
#include "tests/support/localtemplates.h"
#include "tests/support/scriptedprompts.h"
#include "tests/support/testsupport.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>

#include "core/global.h"
#include "editor/editorform.h"
#include "editor/topeditorform.h"
#include "home/firstform.h"
#include "home/titleform.h"
#include "widgets/pushbutton.h"
#include "platform/vlccommon.h"
#include "style/mobanitem.h"

namespace {

// Builds a 4×4 yellow PNG in memory; it is served as the default reply so that every picture
// download yields a real, non-empty image file.
QByteArray png()
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::yellow);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

QByteArray catalogue(const QString &base, const QByteArray &name, int typenum, const QByteArray &picture)
{
    return "<root><datalist><item><name>" + name + "</name><typenum>" + QByteArray::number(typenum)
        + "</typenum><frameNum>1</frameNum><top>" + base.toUtf8() + "/p/" + picture + "</top><thum>"
        + base.toUtf8() + "/p/t-" + picture + "</thum></item></datalist></root>";
}

// Reads the names in Global::m_listinfo in stored order, so the comparisons below check the order
// as well as the contents.
QStringList names()
{
    QStringList out;
    for (const mobanitem *r : qAsConst(Global::m_listinfo))
        out << r->name;
    return out;
}

} // namespace

class TestHomeTemplates : public QObject
{
    Q_OBJECT

private:
    // Created once in initTestCase and released in cleanupTestCase, so the same prompt script
    // serves every test function.
    std::unique_ptr<ScriptedPrompts> m_prompts;

private slots:
    void initTestCase()
    {
        // Dummy video and audio outputs let the player start without a display or sound device.
        VlcCommon::setExtraArgs({QStringLiteral("--vout=vdummy"), QStringLiteral("--aout=adummy")});
        m_prompts = std::make_unique<ScriptedPrompts>();
    }

    void cleanupTestCase()
    {
        m_prompts.reset();
    }

    void catalogueAtStartAndTheUsersAfterALogin()
    {
        // The guard is handed the two login globals this test overwrites.
        GlobalGuard guard(Global::m_openid, Global::m_userphoto);
        FakeHttpServer server;
        LocalTemplates local(&server);
        // The catalogue and the user's list are told apart by name and typenum: 0 for "cat" and 99
        // for "own".
        server.route("/kelotemplate/listinfo.xml", FakeHttpServer::text(200, catalogue(server.url(), "cat", 0, "a.png")));
        server.route("/kelotemplate/customerlistinfo.php",
                     FakeHttpServer::text(200, catalogue(server.url(), "own", 99, "b.png")));
        // Any path without its own route, such as each picture and thumbnail, gets the PNG.
        server.setDefault(FakeHttpServer::text(200, png(), "image/png"));
        {
            // The window lives in an inner scope so that it is destroyed before the check below
            // that the global template list is empty.
            FirstForm home;
            // Waits up to 5 s for the catalogue to arrive at start, before any login exists.
            QTRY_COMPARE_WITH_TIMEOUT(names(), QStringList{"cat"}, 5000);
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(Global::appDataPathMoban + "//t-a.png").size() > 0, 5000);

            // The id contains a space, so the posted body must carry it percent-encoded as
            // user%201.
            Global::m_openid = QStringLiteral("user 1");
            // The user-list thread's start and end messages are expected and are kept out of the
            // log.
            QTest::ignoreMessage(QtDebugMsg, "m_CustomMobanThread start");
            QTest::ignoreMessage(QtDebugMsg, "m_CustomMobanThread end");
            home.recvuserphoto();
            QTRY_COMPARE_WITH_TIMEOUT(names(), (QStringList{"cat", "customer", "own"}), 5000);
            bool posted = false;
            // Any single matching request is enough; |= keeps a match once it is found.
            for (const auto &r : server.requests())
                posted |= r.path == "/kelotemplate/customerlistinfo.php" && r.body == "openid=user%201";
            QVERIFY(posted);
        }
        // Destroying the window must leave the shared list empty.
        QVERIFY(Global::m_listinfo.isEmpty());
    }

    // The login's photo downloads wait; what happens to the login meanwhile
    // decides what they may show and whether the user's list is fetched.
    void loginChangesWhileThePhotosDownload_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("logout") << "logout";
        QTest::newRow("another user") << "another user";
        QTest::newRow("none") << "none";
    }

    void loginChangesWhileThePhotosDownload()
    {
        QFETCH(QString, change);
        GlobalGuard guard(Global::m_openid, Global::m_userphoto);
        FakeHttpServer server;
        LocalTemplates local(&server);
        server.route("/kelotemplate/listinfo.xml", FakeHttpServer::text(200, catalogue(server.url(), "cat", 0, "a.png")));
        server.route("/kelotemplate/customerlistinfo.php",
                     FakeHttpServer::text(200, catalogue(server.url(), "own", 99, "b.png")));
        // Only face1 is delayed, by 400 ms, so the change scheduled at 100 ms lands while user 1's
        // photo is still on its way.
        FakeHttpServer::Reply slowFace = FakeHttpServer::text(200, png(), "image/png");
        slowFace.delayMs = 400;
        server.route("/face1.png", slowFace);
        server.route("/face2.png", FakeHttpServer::text(200, png(), "image/png"));
        server.setDefault(FakeHttpServer::text(200, png(), "image/png"));
        FirstForm home;
        QTRY_COMPARE_WITH_TIMEOUT(names(), QStringList{"cat"}, 5000);
        // The login button exists twice, once in the home title bar and once in the editor's top
        // bar; each is checked separately.
        auto *homeButton = home.findChild<TitleForm *>()->findChild<PushButton *>(QStringLiteral("pushButton_login"));
        auto *editorButton = home.editor()->topBar()->findChild<PushButton *>(QStringLiteral("pushButton_login"));
        QVERIFY(homeButton && editorButton);

        Global::m_openid = QStringLiteral("user 1");
        Global::m_userphoto = server.url(QStringLiteral("/face1.png"));
        // For the "none" row the lambda changes nothing, so the login stays as user 1.
        QTimer::singleShot(100, &home, [&] {
            if (change == QLatin1String("logout")) {
                Global::m_openid.clear();
                Global::m_userphoto.clear();
                home.recvlogout();
            } else if (change == QLatin1String("another user")) {
                Global::m_openid = QStringLiteral("user 2");
                Global::m_userphoto = server.url(QStringLiteral("/face2.png"));
            }
        });
        home.recvuserphoto();
        QTest::qWait(300);

        // Only the "none" row keeps user 1 logged in throughout.
        const bool same = change == QLatin1String("none");
        // The first photo was asked for user 1: shown only while user 1 is
        // still the one logged in.
        QCOMPARE(!editorButton->photo().isNull(), same);
        // After another user logs in, the home button still shows a photo. After a logout it shows
        // none.
        if (change == QLatin1String("logout"))
            QVERIFY(homeButton->photo().isNull());
        else
            QVERIFY(!homeButton->photo().isNull());
        QStringList bodies;
        for (const auto &r : server.requests()) {
            if (r.path == "/kelotemplate/customerlistinfo.php")
                bodies << QString::fromLatin1(r.body);
        }
        // The user's list is posted exactly once for user 1 when the login stays unchanged, and
        // never when it changes.
        QCOMPARE(bodies, same ? QStringList{"openid=user%201"} : QStringList());
    }

    // A logout while the login's list is on its way leaves the user's own
    // templates in the grid, and no list is asked for an empty id.
    void logoutDuringTheUsersFetchKeepsTheirTemplates()
    {
        GlobalGuard guard(Global::m_openid, Global::m_userphoto);
        FakeHttpServer server;
        LocalTemplates local(&server);
        server.route("/kelotemplate/listinfo.xml", FakeHttpServer::text(200, catalogue(server.url(), "cat", 0, "a.png")));
        // Only the first request to the user list gets the slow reply. Any later request falls
        // through to the route with an empty list, which would empty the grid if a second fetch
        // happened.
        FakeHttpServer::Reply slowList = FakeHttpServer::text(200, catalogue(server.url(), "own", 99, "b.png"));
        slowList.delayMs = 400;
        server.enqueue("/kelotemplate/customerlistinfo.php", slowList);
        server.route("/kelotemplate/customerlistinfo.php", FakeHttpServer::text(200, "<root><datalist/></root>"));
        server.setDefault(FakeHttpServer::text(200, png(), "image/png"));
        FirstForm home;
        QTRY_COMPARE_WITH_TIMEOUT(names(), QStringList{"cat"}, 5000);

        Global::m_openid = QStringLiteral("user 1");
        Global::m_userphoto.clear();
        QTest::ignoreMessage(QtDebugMsg, "m_CustomMobanThread start");
        QTest::ignoreMessage(QtDebugMsg, "m_CustomMobanThread end");
        home.recvuserphoto();
        // The logout comes 100 ms in, well before the 400 ms list reply.
        QTest::qWait(100);
        home.recvlogout();
        Global::m_openid.clear();
        QTRY_COMPARE_WITH_TIMEOUT(names(), (QStringList{"cat", "customer", "own"}), 5000);
        // Waits past the delayed reply so that a late second fetch, if any, would have time to
        // change the grid.
        QTest::qWait(500);
        QCOMPARE(names(), (QStringList{"cat", "customer", "own"}));
        QStringList bodies;
        for (const auto &r : server.requests()) {
            if (r.path == "/kelotemplate/customerlistinfo.php")
                bodies << QString::fromLatin1(r.body);
        }
        QCOMPARE(bodies, QStringList{"openid=user%201"});
    }

    void closingWhileAPictureStallsReturnsAtOnce()
    {
        FakeHttpServer server;
        LocalTemplates local(&server);
        server.route("/kelotemplate/listinfo.xml",
                     FakeHttpServer::text(200, catalogue(server.url(), "slow", 0, "stall.png")));
        // Every path except the catalogue accepts the request and never answers.
        FakeHttpServer::Reply stall;
        stall.stall = true;
        server.setDefault(stall);
        QElapsedTimer clock;
        {
            FirstForm home;
            // Two requests means the catalogue and one stalled picture have both been asked for.
            QVERIFY(server.waitForRequests(2, 5000));
            // The clock starts just before the window is destroyed at the end of the scope.
            clock.start();
        }
        // Destruction must return in under 1 s even with a picture still stalled; the message
        // reports the elapsed milliseconds.
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    }
};

CAPLUME_TEST_MAIN(TestHomeTemplates)
#include "tst_hometemplates.moc"
