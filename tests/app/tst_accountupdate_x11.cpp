// The account and update roads on a real X display, against a fake account
// site and fake update hosts: the page logs in (the avatar shows in the home
// window's and the editor's title bars), downloads a subtitle file, offers
// "后退" after its history, logs out (both title bars reset); then the home
// window's About box, "检查更新" shows the notes of 3.5.40, "立即升级"
// fetches the installer with progress, passes its digest, and the started
// installer closes the home window.
#include "tests/support/localtemplates.h"
#include "tests/support/testsupport.h"
#include "tests/support/fakeaccountsite.h"
#include "tests/support/fakehttpserver.h"
#include "tests/support/globalguard.h"
#include "tests/support/scriptedprompts.h"

#include <QCryptographicHash>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "core/appconfig.h"
#include "core/global.h"
#include "editor/editorform.h"
#include "widgets/aboutform.h"
#include "home/firstform.h"
#include "account/logindialog.h"
#include "account/processdialog.h"
#include "widgets/pushbutton.h"
#include "home/titleform.h"
#include "account/upgradedialog.h"
#include "platform/installer.h"
#include "platform/vlccommon.h"

using FakeAccountSite::pageCalls;
using FakeAccountSite::waitForReadyPage;

namespace {

QString md5(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

} // namespace

class TestAccountUpdate : public QObject
{
    Q_OBJECT
    LocalTemplates m_localTemplates; // the home window's template requests stay local

private slots:
    void accountThenUpdate()
    {
        VlcCommon::setExtraArgs({QStringLiteral("--vout=vdummy"), QStringLiteral("--aout=adummy")});
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        FakeHttpServer server;
        FakeAccountSite::install(server);
        const QByteArray subtitle = "1\r\n00:00:01,000 --> 00:00:02,000\r\n每周一课\r\n\r\n";
        server.route("/files/weekly.srt", FakeHttpServer::text(200, subtitle, "application/x-subrip"));
        QByteArray installer(3 * 1024 * 1024, Qt::Uninitialized);
        for (int i = 0; i < installer.size(); ++i)
            installer[i] = char((i * 7919) >> 3);
        server.route("/dl/caplume_3.5.40_amd64.deb", FakeHttpServer::drip(installer, 256 * 1024, 30));
        server.route("/a/kelo/kelo_check_update.xml",
                     FakeHttpServer::text(200,
                                          "<Update><Platform Name=\"Linux\" LastVersion=\"3.5.40\">"
                                          "<V Ver=\"3.5.40\" ReleaseDate=\"2026-12-01\" DLURL=\""
                                              + server.url(QStringLiteral("/dl/caplume_3.5.40_amd64.deb")).toUtf8()
                                              + "\" DLMD5=\"" + md5(installer).toUtf8()
                                              + "\"><N Info=\"字幕导出更快\"/></V></Platform></Update>",
                                          "text/xml"));
        const AppConfig saved = AppConfig::current();
        AppConfig config = saved;
        config.accountSite = server.url();
        config.makerSite = server.url(QStringLiteral("/a"));
        config.productSite = server.url(QStringLiteral("/p"));
        config.makerSecondSite = server.url(QStringLiteral("/b"));
        config.downloadPage = server.url(QStringLiteral("/download"));
        AppConfig::set(config);
        QStringList started;
        Installer::setStarter([&started](const QString &path) {
            started << md5(TestSupport::readBytes(path));
            return true;
        });
        ScriptedPrompts prompts;
        GlobalGuard guard(Global::m_openid, Global::m_userphoto, Global::m_username);

        FirstForm home;
        home.show();
        QVERIFY(QTest::qWaitForWindowExposed(&home));
        EditorForm *editor = home.editor();
        auto *avatar = editor->findChild<PushButton *>(QStringLiteral("pushButton_login"));
        auto *homeAvatar = home.titleBar()->findChild<PushButton *>(QStringLiteral("pushButton_login"));
        QVERIFY(avatar && homeAvatar);

        // The account page logs the user in; the dialog stays open as the
        // login button asks.
        LoginDialog *login = home.loginDialog();
        login->setKeepOpen();
        login->show();
        QVERIFY(QTest::qWaitForWindowExposed(login));
        QVERIFY(waitForReadyPage(*login));
        pageCalls(*login, QStringLiteral("bridge.getuserinfo('%1', 'a@b', '', '', 'user-1', '')")
                              .arg(server.url(QStringLiteral("/me.png"))));
        QTRY_VERIFY_WITH_TIMEOUT(!avatar->photo().isNull() && !homeAvatar->photo().isNull(), 10000);
        QCOMPARE(Global::m_openid, QStringLiteral("user-1"));
        QVERIFY(login->isVisible());

        // Its download goes where the user chose, with the success box.
        const QString chosen = dir.filePath(QStringLiteral("weekly"));
        prompts.files.enqueue(chosen);
        pageCalls(*login, QStringLiteral("bridge.getaction('download', '%1', '订单名称： weekly.part1.srt')")
                              .arg(server.url(QStringLiteral("/files/weekly.srt"))));
        QTRY_COMPARE_WITH_TIMEOUT(prompts.messages(), QStringList{QStringLiteral("文件下载成功.")}, 10000);
        QCOMPARE(TestSupport::readBytes(chosen + QStringLiteral(".srt")), subtitle);

        // The order history offers "后退", which goes back to the account.
        auto *back = login->findChild<QPushButton *>(QStringLiteral("pushButton_3"));
        auto *exit = login->findChild<QPushButton *>(QStringLiteral("pushButton_2"));
        pageCalls(*login, QStringLiteral("bridge.getaction('history', '', '')"));
        QTRY_VERIFY_WITH_TIMEOUT(back->isVisible(), 10000);
        QVERIFY(!exit->isVisible());
        QTest::mouseClick(back, Qt::LeftButton);
        QVERIFY(exit->isVisible());
        QVERIFY(waitForReadyPage(*login));

        // The logout resets the title bar.
        pageCalls(*login, QStringLiteral("bridge.getlogout()"));
        QTRY_VERIFY_WITH_TIMEOUT(avatar->photo().isNull() && homeAvatar->photo().isNull(), 10000);
        QVERIFY(avatar->styleSheet().contains(QStringLiteral("login.png")));
        QVERIFY(homeAvatar->styleSheet().contains(QStringLiteral("login")));
        QVERIFY(Global::m_openid.isEmpty());
        QCOMPARE(login->windowTitle(), QStringLiteral("登录"));
        login->close();

        // About, "检查更新": the home window's update dialog shows the notes;
        // "立即升级" downloads and starts the installer, which ends the program.
        UpgradeDialog *upgrade = home.upgradeDialog();
        QTRY_VERIFY_WITH_TIMEOUT(upgrade->hasNewVersion(), 10000);
        QSignalSpy ended(upgrade, &UpgradeDialog::sendclose);
        QList<int> progress;
        QString hint;
        auto *bar = upgrade->downloadDialog()->findChild<QProgressBar *>(QStringLiteral("progressBar"));
        connect(bar, &QProgressBar::valueChanged, this, [&](int value) {
            progress << value;
            hint = upgrade->downloadDialog()->findChild<QLabel *>(QStringLiteral("label_3"))->text();
        });
        // Whatever breaks, no modal box may hang the test.
        QTimer watchdog;
        connect(&watchdog, &QTimer::timeout, this, [] {
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
        });
        watchdog.start(30000);
        home.recvdisplayAbout();
        QTest::mouseClick(home.aboutForm()->findChild<QPushButton *>(QStringLiteral("pushButton_update")),
                          Qt::LeftButton);
        QVERIFY(upgrade->isVisible());
        QVERIFY(upgrade->findChild<QLabel *>(QStringLiteral("label"))->text().startsWith(
            QStringLiteral("最新版本信息:\n\nVer: 3.5.40 (Build: 2026-12-01)\n字幕导出更快\n")));
        QTest::mouseClick(upgrade->findChild<QPushButton *>(QStringLiteral("pushButton_update_2")), Qt::LeftButton);

        QVERIFY(progress.size() > 2);
        QVERIFY(hint.contains(server.url(QStringLiteral("/download"))));
        QCOMPARE(started, QStringList{md5(installer)});
        QCOMPARE(ended.count(), 1);
        QTRY_VERIFY(!home.isVisible());

        Installer::setStarter(Installer::Starter());
        AppConfig::set(saved);
    }
};

CAPLUME_TEST_MAIN(TestAccountUpdate)
#include "tst_accountupdate_x11.moc"
