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

#include "core/global.h"
#include "home/firstform.h"
#include "platform/vlccommon.h"
#include "style/mobanitem.h"

namespace {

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
    std::unique_ptr<ScriptedPrompts> m_prompts;

private slots:
    void initTestCase()
    {
        VlcCommon::setExtraArgs({QStringLiteral("--vout=vdummy"), QStringLiteral("--aout=adummy")});
        m_prompts = std::make_unique<ScriptedPrompts>();
    }

    void cleanupTestCase()
    {
        m_prompts.reset();
    }

    void catalogueAtStartAndTheUsersAfterALogin()
    {
        GlobalGuard guard(Global::m_openid, Global::m_userphoto);
        FakeHttpServer server;
        LocalTemplates local(&server);
        server.route("/kelotemplate/listinfo.xml", FakeHttpServer::text(200, catalogue(server.url(), "cat", 0, "a.png")));
        server.route("/kelotemplate/customerlistinfo.php",
                     FakeHttpServer::text(200, catalogue(server.url(), "own", 99, "b.png")));
        server.setDefault(FakeHttpServer::text(200, png(), "image/png"));
        {
            FirstForm home;
            QTRY_COMPARE_WITH_TIMEOUT(names(), QStringList{"cat"}, 5000);
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(Global::appDataPathMoban + "//t-a.png").size() > 0, 5000);

            Global::m_openid = QStringLiteral("user 1");
            QTest::ignoreMessage(QtDebugMsg, "m_CustomMobanThread start");
            QTest::ignoreMessage(QtDebugMsg, "m_CustomMobanThread end");
            home.recvuserphoto();
            QTRY_COMPARE_WITH_TIMEOUT(names(), (QStringList{"cat", "customer", "own"}), 5000);
            bool posted = false;
            for (const auto &r : server.requests())
                posted |= r.path == "/kelotemplate/customerlistinfo.php" && r.body == "openid=user%201";
            QVERIFY(posted);
        }
        QVERIFY(Global::m_listinfo.isEmpty());
    }

    void closingWhileAPictureStallsReturnsAtOnce()
    {
        FakeHttpServer server;
        LocalTemplates local(&server);
        server.route("/kelotemplate/listinfo.xml",
                     FakeHttpServer::text(200, catalogue(server.url(), "slow", 0, "stall.png")));
        FakeHttpServer::Reply stall;
        stall.stall = true;
        server.setDefault(stall);
        QElapsedTimer clock;
        {
            FirstForm home;
            QVERIFY(server.waitForRequests(2, 5000));
            clock.start();
        }
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    }
};

CAPLUME_TEST_MAIN(TestHomeTemplates)
#include "tst_hometemplates.moc"
