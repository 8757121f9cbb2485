// The home window's update check at start: it asks the hosts once for both
// windows, and hosts that never answer do not hold the user's input.
#include "tests/support/testsupport.h"

#include <QLabel>

#include <memory>

#include "core/appconfig.h"
#include "editor/editorform.h"
#include "home/firstform.h"
#include "account/processdialog.h"
#include "account/upgradedialog.h"
#include "platform/vlccommon.h"
#include "tests/support/fakehttpserver.h"
#include "tests/support/scriptedprompts.h"

namespace {

const QByteArray kCurrent = "<?xml version=\"1.0\"?><Update><Platform Name=\"Linux\" LastVersion=\"3.5.38\">"
                            "<V Ver=\"3.5.38\" ReleaseDate=\"2026-12-01\"><N Info=\"x\"/></V></Platform></Update>";

} // namespace

class TestHomeUpdate : public QObject
{
    Q_OBJECT

private:
    AppConfig m_saved;
    std::unique_ptr<ScriptedPrompts> m_prompts;

    void useHosts(FakeHttpServer &server)
    {
        AppConfig config = m_saved;
        config.makerSite = server.url(QStringLiteral("/a"));
        config.productSite = server.url(QStringLiteral("/p"));
        config.makerSecondSite = server.url(QStringLiteral("/b/"));
        AppConfig::set(config);
    }

private slots:
    void initTestCase()
    {
        m_saved = AppConfig::current();
        VlcCommon::setExtraArgs({QStringLiteral("--vout=vdummy"), QStringLiteral("--aout=adummy")});
        m_prompts = std::make_unique<ScriptedPrompts>();
    }

    void cleanupTestCase()
    {
        m_prompts.reset();
        AppConfig::set(m_saved);
    }

    void init()
    {
        QDir(processDialog::cacheFolder()).removeRecursively();
    }

    // One check per start: the editor's update dialog shows what the home
    // window's check found instead of asking the hosts again.
    void checksOncePerStart()
    {
        FakeHttpServer server;
        useHosts(server);
        server.route("/a/kelo/kelo_check_update.xml", FakeHttpServer::text(200, kCurrent, "text/xml"));
        FirstForm home;
        UpgradeDialog *editorDialog = home.editor()->upgradeDialog();
        QTRY_VERIFY_WITH_TIMEOUT(!home.upgradeDialog()->checking() && !editorDialog->checking(), 20000);
        QTest::qWait(300);
        QCOMPARE(server.requests().size(), 1);
        const QString current = QStringLiteral("已经是最新版本，不需要更新。");
        QCOMPARE(TestSupport::child<QLabel>(home.upgradeDialog(), "label")->text(), current);
        QCOMPARE(TestSupport::child<QLabel>(editorDialog, "label")->text(), current);
    }

    // Hosts that accept and never answer: a click on the home window is
    // taken while the check still waits for them.
    void silentHostsLeaveInputFree()
    {
        FakeHttpServer server;
        useHosts(server);
        FakeHttpServer::Reply silent;
        silent.stall = true;
        server.setDefault(silent);
        FirstForm home;
        home.show();
        QVERIFY(QTest::qWaitForWindowExposed(&home));
        int pressesWhileChecking = 0;
        TestSupport::PressWatcher presses([&] { pressesWhileChecking += home.upgradeDialog()->checking() ? 1 : 0; });
        QVERIFY(server.waitForRequests(1, 10000));
        TestSupport::queueUserClick(&home, QPoint(home.width() / 2, home.height() - 5));
        QTRY_COMPARE_WITH_TIMEOUT(pressesWhileChecking, 1, 5000);
        QCOMPARE(server.requests().size(), 1);
    }
};

CAPLUME_TEST_MAIN(TestHomeUpdate)
#include "tst_homeupdate.moc"
