// The update check against fake hosts: the order in which hosts are asked,
// what each fault does, what the dialog shows for a description, and the
// road from "立即升级" to the started installer in both ways the dialog is
// used (embedded and shown, or run modally).
#include "tests/support/testsupport.h"
#include "tests/support/fakehttpserver.h"
#include "tests/support/globalguard.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include <memory>

#include "core/appconfig.h"
#include "core/global.h"
#include "account/processdialog.h"
#include "account/upgradedialog.h"
#include "platform/installer.h"

namespace {

// Paths the server sees for the maker, product and second hosts that useHosts configures;
// askedPaths results are compared against them in order.
const QByteArray kFirst = "/a/kelo/kelo_check_update.xml";
const QByteArray kProduct = "/p/kelo_check_update.xml";
const QByteArray kSecond = "/b/kelo/kelo_check_update.xml";
const QString kFetching = QStringLiteral("获取版本信息中...");
const QString kCurrent = QStringLiteral("已经是最新版本，不需要更新。");

// Builds an update description with a Windows platform first and a Linux platform whose
// LastVersion is last and whose body is the given V entries, so a reader must pick the right
// platform to find them.
QByteArray describe(const QByteArray &last, const QByteArray &entries)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Update>"
           "<Platform Name=\"Windows\" LastVersion=\"9.9.9\"><V Ver=\"9.9.9\" DLURL=\"http://h/setup.exe\"/></Platform>"
           "<Platform Name=\"Linux\" LastVersion=\""
        + last + "\">" + entries + "</Platform></Update>\n";
}

QByteArray version(const QByteArray &ver, const QByteArray &attributes, const QByteArray &info)
{
    // The ReleaseDate day comes from the last two characters of ver; for example, "3.5.40" gives
    // "40", which is the Build value the notes checks expect.
    return "<V Ver=\"" + ver + "\" ReleaseDate=\"2026-12-" + ver.right(2) + "\" Lang=\"zh\" " + attributes
        + "><N Info=\"" + info + "\"/></V>";
}

// What one host serves.
enum class Host {
    // NotFound and Refused register no route: NotFound lets the server answer an unrouted path,
    // and Refused is set up in useHosts by pointing the first host at a refused port.
    NotFound, Refused, Silent, Error500, Garbage, CutShort, Redirect, RedirectTo404, HtmlPage, OtherPlatform, Current, Newer
};

QLabel *notes(UpgradeDialog &dialog)
{
    return TestSupport::child<QLabel>(dialog, "label");
}

QPushButton *updateButton(UpgradeDialog &dialog)
{
    return TestSupport::child<QPushButton>(dialog, "pushButton_update_2");
}

// Runs the check the dialog starts 100 ms after construction until it ended.
void waitForCheck(UpgradeDialog &dialog)
{
    // Waits past the 100 ms start first, because before the check has begun checking() is already
    // false and the QTRY below would pass at once; it then allows up to 20 s for the check to
    // finish.
    QTest::qWait(150);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.checking(), 20000);
}

// Lists the request paths in the order the server received them, so a test can check both which
// hosts were asked and in what sequence.
QList<QByteArray> askedPaths(const FakeHttpServer &server)
{
    QList<QByteArray> paths;
    for (const FakeHttpServer::Request &request : server.requests())
        paths << request.path;
    return paths;
}

} // namespace

// Needed so Host can be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(Host)

class TestUpgradeDialog : public QObject
{
    Q_OBJECT

private:
    // The configuration found at start, restored in cleanupTestCase and used as the base of every
    // useHosts call so tests do not build on each other's hosts.
    AppConfig m_saved;
    // 307200 bytes of 'i', served as the installer in upgradeRoad.
    QByteArray m_installer;
    // Hex MD5 of m_installer, written as DLMD5 in newerDescription and compared with the digest of
    // the file the installer starter receives.
    QString m_digest;

    // Points the three hosts at the server (the first at its refused port
    // when asked to).
    void useHosts(FakeHttpServer &server, bool firstRefused = false)
    {
        // Starts from m_saved and replaces only the host addresses before making the copy current
        // with AppConfig::set.
        AppConfig config = m_saved;
        config.makerSite = firstRefused ? server.refusedUrl(QStringLiteral("/a")) : server.url(QStringLiteral("/a"));
        config.productSite = server.url(QStringLiteral("/p"));
        config.makerSecondSite = server.url(QStringLiteral("/b/"));
        config.downloadPage = server.url(QStringLiteral("/download"));
        AppConfig::set(config);
    }

    // LastVersion 3.5.40 with two entries, 3.5.39 pointing at old.deb and 3.5.40 carrying the real
    // installer URL, the digest and any extra attributes, which lets tests check that only the
    // newest entry's URL is used.
    QByteArray newerDescription(FakeHttpServer &server, const QByteArray &extra = QByteArray())
    {
        const QByteArray url = server.url(QStringLiteral("/dl/caplume_3.5.40_amd64.deb")).toUtf8();
        return describe("3.5.40", version("3.5.39", "DLURL=\"" + server.url("/dl/old.deb").toUtf8() + "\"", "修复")
                                      + version("3.5.40",
                                                "DLURL=\"" + url + "\" DLMD5=\"" + m_digest.toUtf8() + "\" " + extra,
                                                "新的导出"));
    }

    void serve(FakeHttpServer &server, const QByteArray &path, Host host)
    {
        switch (host) {
        case Host::NotFound:
        case Host::Refused:
            break;
        case Host::Silent: {
            FakeHttpServer::Reply silent;
            silent.stall = true;
            server.route(path, silent);
            break;
        }
        case Host::Error500:
            // The body is a valid description, so this row checks that a 500 status alone makes
            // the host fail.
            server.route(path, FakeHttpServer::text(500, describe("3.5.40", version("3.5.40", "", "x"))));
            break;
        case Host::Garbage:
            server.route(path, FakeHttpServer::text(200, "\x01\x02 not xml at all <<<"));
            break;
        case Host::CutShort:
            // Serves newerDescription through cutShort, so this host's description never arrives
            // whole.
            server.route(path, FakeHttpServer::cutShort(newerDescription(server), 40, false));
            break;
        case Host::Redirect:
        case Host::RedirectTo404: {
            FakeHttpServer::Reply moved = FakeHttpServer::text(301, QByteArray());
            // A relative Location; /moved.xml is routed for both kinds, but RedirectTo404 points
            // at /missing.xml, which has no route.
            moved.headers.append(qMakePair(QByteArray("Location"), QByteArray(host == Host::Redirect ? "/moved.xml" : "/missing.xml")));
            server.route(path, moved);
            server.route("/moved.xml", FakeHttpServer::text(200, newerDescription(server), "text/xml"));
            break;
        }
        case Host::HtmlPage:
            server.route(path, FakeHttpServer::text(200, "<html><body><p>Maintenance</p></body></html>", "text/html"));
            break;
        case Host::OtherPlatform:
            // A well-formed description that names only Windows, so nothing applies to this
            // platform.
            server.route(path, FakeHttpServer::text(200, "<Update><Platform Name=\"Windows\" LastVersion=\"9.9.9\"/></Update>",
                                                    "text/xml"));
            break;
        case Host::Current:
            // 3.5.38 matches the version label the dialog shows, so this host reports no newer
            // version.
            server.route(path, FakeHttpServer::text(200, describe("3.5.38", version("3.5.38", "", "当前")), "text/xml"));
            break;
        case Host::Newer:
            server.route(path, FakeHttpServer::text(200, newerDescription(server), "text/xml"));
            break;
        }
    }

private slots:
    void initTestCase()
    {
        m_saved = AppConfig::current();
        m_installer = QByteArray(300 * 1024, 'i');
        m_digest = QString::fromLatin1(QCryptographicHash::hash(m_installer, QCryptographicHash::Md5).toHex());
    }

    void cleanupTestCase()
    {
        AppConfig::set(m_saved);
    }

    void init()
    {
        // Also removes a plain file at the cache folder path, which unwritableCacheEndsTheCheck
        // leaves behind and removeRecursively would not clear.
        QDir(processDialog::cacheFolder()).removeRecursively();
        QFile::remove(processDialog::cacheFolder());
    }

    void hostsInTurn_data()
    {
        QTest::addColumn<Host>("first");
        QTest::addColumn<Host>("product");
        QTest::addColumn<Host>("second");
        QTest::addColumn<QList<QByteArray>>("asked");
        QTest::addColumn<QString>("shown");

        // Every host asked, with the second host asked twice, as the two failing rows expect.
        const QList<QByteArray> all{kFirst, kProduct, kSecond, kSecond};
        // A first host that gives an answer ends the check, so the later Newer hosts are never
        // asked.
        QTest::newRow("up to date at once") << Host::Current << Host::Newer << Host::Newer
                                            << QList<QByteArray>{kFirst} << kCurrent;
        QTest::newRow("newer at once") << Host::Newer << Host::Current << Host::Current
                                       << QList<QByteArray>{kFirst} << "newer";
        QTest::newRow("every host fails") << Host::NotFound << Host::Error500 << Host::Garbage << all << kFetching;
        // The refused first host never reaches the server, so the recorded list starts at the
        // product host.
        QTest::newRow("refused, then up to date") << Host::Refused << Host::Current << Host::Newer
                                                  << QList<QByteArray>{kProduct} << kCurrent;
        QTest::newRow("silent, then newer") << Host::Silent << Host::Newer << Host::Current
                                            << QList<QByteArray>{kFirst, kProduct} << "newer";
        QTest::newRow("cut short, html, then newer") << Host::CutShort << Host::HtmlPage << Host::Newer
                                                      << QList<QByteArray>{kFirst, kProduct, kSecond} << "newer";
        // The redirect is followed to /moved.xml and its description ends the check before the
        // product host is asked.
        QTest::newRow("redirect followed") << Host::Redirect << Host::Current << Host::Current
                                           << QList<QByteArray>{kFirst, "/moved.xml"} << "newer";
        // A redirect to a missing path counts as a failure of the first host, so the check goes on
        // to the product host.
        QTest::newRow("redirect to 404") << Host::RedirectTo404 << Host::Current << Host::Current
                                         << QList<QByteArray>{kFirst, "/missing.xml", kProduct} << kCurrent;
        QTest::newRow("second site asked twice") << Host::NotFound << Host::HtmlPage << Host::Error500 << all
                                                 << kFetching;
    }

    void hostsInTurn()
    {
        QFETCH(Host, first);
        QFETCH(Host, product);
        QFETCH(Host, second);
        QFETCH(QList<QByteArray>, asked);
        QFETCH(QString, shown);
        FakeHttpServer server;
        useHosts(server, first == Host::Refused);
        serve(server, kFirst, first);
        serve(server, kProduct, product);
        serve(server, kSecond, second);

        UpgradeDialog dialog;
        // A short fetch timeout lets the Silent row give up on the first host and ask the product
        // host within waitForCheck's limit.
        dialog.setFetchTimeout(400);
        waitForCheck(dialog);
        QCOMPARE(askedPaths(server), asked);
        // "newer" is only a marker for the rows that find 3.5.40; every other row's shown value is
        // the exact notes text.
        if (shown == QLatin1String("newer")) {
            QVERIFY(dialog.hasNewVersion());
            QVERIFY(notes(dialog)->text().startsWith(QStringLiteral("最新版本信息:\n\nVer: 3.5.40 (Build: 2026-12-40)\n")));
            QVERIFY(!updateButton(dialog)->isHidden());
        } else {
            QCOMPARE(notes(dialog)->text(), shown);
            QVERIFY(!dialog.hasNewVersion());
            QVERIFY(updateButton(dialog)->isHidden());
        }
    }

    void showsNotesOfNewerVersions()
    {
        FakeHttpServer server;
        useHosts(server);
        serve(server, kFirst, Host::Newer);
        // The scale is raised to 1.5 under the guard so the sizes checked below are the scaled
        // ones.
        GlobalGuard guard(Global::m_scale);
        Global::m_scale = 1.5f;
        UpgradeDialog dialog;
        QCOMPARE(dialog.size(), QSize(810, 552));
        QCOMPARE(TestSupport::child<QLabel>(dialog, "label_version")->text(), QStringLiteral("当前版本号: 3.5.38"));
        QCOMPARE(TestSupport::child<QLabel>(dialog, "label_2")->text(), QStringLiteral("关于升级"));
        QVERIFY(updateButton(dialog)->isHidden());
        // Before the check ends, the notes show the fetching text and the update button stays
        // hidden.
        QCOMPARE(notes(dialog)->text(), kFetching);
        QCOMPARE(updateButton(dialog)->size(), QSize(150, 54));
        waitForCheck(dialog);
        // Each entry is "Ver: x (Build: date)", its Info and three newlines, with the newest
        // version first.
        QCOMPARE(notes(dialog)->text(), QStringLiteral("最新版本信息:\n\nVer: 3.5.40 (Build: 2026-12-40)\n新的导出\n\n\n"
                                                       "Ver: 3.5.39 (Build: 2026-12-39)\n修复\n\n\n"));
        QVERIFY(notes(dialog)->wordWrap());
        QCOMPARE(TestSupport::child<QLabel>(dialog, "label_2")->text(), QStringLiteral("发现新版本，请立即更新!"));
        // Only the newest version's own installer is fetched.
        QCOMPARE(dialog.downloadUrls(), QStringList{server.url(QStringLiteral("/dl/caplume_3.5.40_amd64.deb"))});
        // The fetched description is kept byte for byte at descriptionPath.
        QCOMPARE(TestSupport::readBytes(UpgradeDialog::descriptionPath()), newerDescription(server));
    }

    // A mandatory update makes closing the dialog ask the program to end;
    // a current version marked mandatory does not.
    void mandatoryOnlyWhenNewer_data()
    {
        QTest::addColumn<QByteArray>("last");
        QTest::addColumn<bool>("ends");
        QTest::newRow("newer mandatory") << QByteArray("3.5.40") << true;
        QTest::newRow("current mandatory") << QByteArray("3.5.38") << false;
    }

    void mandatoryOnlyWhenNewer()
    {
        QFETCH(QByteArray, last);
        QFETCH(bool, ends);
        FakeHttpServer server;
        useHosts(server);
        // A single entry marked IsMustUpdate whose version equals LastVersion, either newer than
        // or equal to the running 3.5.38.
        server.route(kFirst, FakeHttpServer::text(200, describe(last, version(last, "IsMustUpdate=\"1\"", "必须")),
                                                  "text/xml"));
        UpgradeDialog dialog;
        waitForCheck(dialog);
        QCOMPARE(dialog.mustUpdate(), ends);
        dialog.show();
        QSignalSpy closing(&dialog, &UpgradeDialog::sendclose);
        // Closing with "pushButton" hides the dialog either way; only sendclose depends on the
        // mandatory flag.
        QTest::mouseClick(TestSupport::child<QPushButton>(dialog, "pushButton"), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(closing.count(), ends ? 1 : 0);
    }

    // Where update.xml cannot be written the check ends with the first host.
    void unwritableCacheEndsTheCheck()
    {
        FakeHttpServer server;
        useHosts(server);
        serve(server, kFirst, Host::Newer);
        serve(server, kProduct, Host::Newer);
        // Writes a file where the cache folder should be, so nothing can be created inside it.
        QDir().mkpath(QFileInfo(processDialog::cacheFolder()).absolutePath());
        TestSupport::writeBytes(processDialog::cacheFolder(), "not a folder");
        UpgradeDialog dialog;
        waitForCheck(dialog);
        // The product host would also answer Newer, yet is never asked.
        QCOMPARE(askedPaths(server), QList<QByteArray>{kFirst});
        QCOMPARE(notes(dialog)->text(), kFetching);
        QVERIFY(!dialog.hasNewVersion());
    }

    // The configuration's placeholders are never asked.
    void placeholdersAreNotAsked()
    {
        // A default AppConfig holds only placeholder hosts; no server exists here.
        AppConfig::set(AppConfig());
        UpgradeDialog dialog;
        waitForCheck(dialog);
        // The counter has passed all three hosts without any being fetched.
        QCOMPARE(dialog.hostCounter(), 3);
        QCOMPARE(notes(dialog)->text(), kFetching);
    }

    // Only an update description replaces the kept one; a failed fetch, an
    // answer that is no description or one that says nothing for this
    // platform leaves it as it was.
    void keptDescription_data()
    {
        QTest::addColumn<Host>("first");
        QTest::addColumn<Host>("product");
        QTest::addColumn<Host>("second");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("html page") << Host::HtmlPage << Host::NotFound << Host::NotFound << false;
        QTest::newRow("garbage") << Host::Garbage << Host::Error500 << Host::Garbage << false;
        QTest::newRow("cut short, then html") << Host::CutShort << Host::HtmlPage << Host::NotFound << false;
        QTest::newRow("other platform only") << Host::OtherPlatform << Host::NotFound << Host::NotFound << false;
        QTest::newRow("html, then a description") << Host::HtmlPage << Host::Current << Host::NotFound << true;
    }

    void keptDescription()
    {
        QFETCH(Host, first);
        QFETCH(Host, product);
        QFETCH(Host, second);
        QFETCH(bool, replaced);
        FakeHttpServer server;
        useHosts(server);
        serve(server, kFirst, first);
        serve(server, kProduct, product);
        serve(server, kSecond, second);
        const QByteArray kept = newerDescription(server);
        // init removed the folder, so it is recreated before the kept description is written into
        // it.
        QDir().mkpath(processDialog::cacheFolder());
        TestSupport::writeBytes(UpgradeDialog::descriptionPath(), kept);
        UpgradeDialog dialog;
        // Leaves time for the cut-short and failing hosts to end before the next host is tried.
        dialog.setFetchTimeout(2000);
        waitForCheck(dialog);
        const QByteArray now = TestSupport::readBytes(UpgradeDialog::descriptionPath());
        // Only the "html, then a description" row replaces the kept copy, with the product host's
        // Current body.
        if (replaced)
            QCOMPARE(now, describe("3.5.38", version("3.5.38", "", "当前")));
        else
            QCOMPARE(now, kept);
    }

    // Hosts that never answer: the check waits off the user's way, and the
    // end of the dialog ends the wait at once.
    void silentHostsLeaveInputFree()
    {
        FakeHttpServer server;
        useHosts(server);
        serve(server, kFirst, Host::Silent);
        serve(server, kProduct, Host::Silent);
        serve(server, kSecond, Host::Silent);
        QWidget window;
        window.resize(100, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto dialog = std::make_unique<UpgradeDialog>();
        // A timeout longer than the click and reset steps below, so the first host is still being
        // waited on throughout.
        dialog->setFetchTimeout(8000);
        int pressesWhileChecking = 0;
        // Counts presses delivered while the check is still running; a blocked event loop would
        // leave it at zero.
        TestSupport::PressWatcher presses([&] { pressesWhileChecking += dialog->checking() ? 1 : 0; });
        // Waits for the first request so the check is under way before the click is queued.
        QVERIFY(server.waitForRequests(1, 10000));
        TestSupport::queueUserClick(&window, QPoint(50, 50));
        QTRY_COMPARE_WITH_TIMEOUT(pressesWhileChecking, 1, 5000);
        QVERIFY(dialog->checking());
        QElapsedTimer clock;
        clock.start();
        // Destroying the dialog must end the pending wait well before the 8000 fetch timeout.
        dialog.reset();
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        // The silent first host never timed out, so no later host was asked.
        QCOMPARE(askedPaths(server), QList<QByteArray>{kFirst});
    }

    // The home window embeds the dialog and shows it; the editor runs it
    // modally. Either way a started installer closes it with sendclose().
    void upgradeRoad_data()
    {
        QTest::addColumn<bool>("modal");
        QTest::newRow("embedded") << false;
        QTest::newRow("modal") << true;
    }

    void upgradeRoad()
    {
        QFETCH(bool, modal);
        FakeHttpServer server;
        useHosts(server);
        serve(server, kFirst, Host::Newer);
        // Serves m_installer at the URL named by the 3.5.40 entry.
        server.route("/dl/caplume_3.5.40_amd64.deb", FakeHttpServer::text(200, m_installer));
        QWidget home;
        UpgradeDialog *dialog = nullptr;
        QStringList started;
        bool shownWhileDownloading = false;
        // Records the digest of the file handed to the starter and whether, at that moment, the
        // download dialog is showing while the upgrade dialog is already hidden; returning true
        // reports a successful start.
        Installer::setStarter([&](const QString &path) {
            started << QString::fromLatin1(
                QCryptographicHash::hash(TestSupport::readBytes(path), QCryptographicHash::Md5).toHex());
            shownWhileDownloading = dialog->downloadDialog()->isVisible() && !dialog->isVisible();
            return true;
        });

        std::unique_ptr<UpgradeDialog> own;
        if (modal) {
            own = std::make_unique<UpgradeDialog>();
            dialog = own.get();
        } else {
            dialog = new UpgradeDialog(&home);
            // Clearing the window type makes the dialog a plain child widget of home, as when it
            // is embedded.
            dialog->setWindowFlags(dialog->windowFlags() & ~Qt::WindowType_Mask);
            home.show();
        }
        QSignalSpy closing(dialog, &UpgradeDialog::sendclose);
        waitForCheck(*dialog);
        QVERIFY(dialog->hasNewVersion());

        // In the modal case the click is posted once more, so it runs on a later turn of the event
        // loop that exec() runs.
        QTimer::singleShot(0, dialog, [&] {
            if (modal)
                QTimer::singleShot(0, dialog, [&] { QTest::mouseClick(updateButton(*dialog), Qt::LeftButton); });
            else
                QTest::mouseClick(updateButton(*dialog), Qt::LeftButton);
        });
        // Nothing may hang the test when the road breaks.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        // Rejecting the download dialog after 10 s ends any modal wait on it, so exec() or the
        // signal wait can return.
        connect(&watchdog, &QTimer::timeout, dialog->downloadDialog(), &QDialog::reject);
        watchdog.start(10000);
        if (modal) {
            // exec() returns once the started installer has closed the dialog; the embedded case
            // instead waits up to 12 s for sendclose.
            dialog->exec();
        } else {
            dialog->show();
            QVERIFY(QTest::qWaitFor([&] { return closing.count() > 0; }, 12000));
        }
        // Clears the starter, whose lambda refers to this test's locals.
        Installer::setStarter(Installer::Starter());
        QVERIFY(shownWhileDownloading);
        QCOMPARE(started, QStringList{m_digest});
        QCOMPARE(closing.count(), 1);
        QVERIFY(!dialog->isVisible());
        QVERIFY(!dialog->downloadDialog()->isVisible());
    }

    // Without an address "立即升级" ends at once in the failure hint.
    void noAddressFailsAtOnce()
    {
        FakeHttpServer server;
        useHosts(server);
        // The 3.5.40 entry has no DLURL, so there is no installer address.
        server.route(kFirst, FakeHttpServer::text(200, describe("3.5.40", version("3.5.40", "", "x")), "text/xml"));
        UpgradeDialog dialog;
        waitForCheck(dialog);
        QVERIFY(dialog.hasNewVersion());
        dialog.show();
        QString hint;
        // The hint is read and the download dialog rejected from a queued call, so the click on
        // the update button can return with the hint already taken.
        QTimer::singleShot(0, dialog.downloadDialog(), [&] {
            hint = TestSupport::child<QLabel>(dialog.downloadDialog(), "label_3")->text();
            dialog.downloadDialog()->reject();
        });
        QTest::mouseClick(updateButton(dialog), Qt::LeftButton);
        QCOMPARE(hint, QStringLiteral("升级失败，请在其它时间重试。"));
        // Only the description request reached the server; no download was tried.
        QCOMPARE(server.requests().size(), 1);
    }
};

CAPLUME_TEST_MAIN(TestUpgradeDialog)
#include "tst_upgradedialog.moc"
