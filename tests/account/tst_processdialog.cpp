// The installer download: every attempt streams the file, checks its MD5 and
// leaves either the verified installer or nothing; the starter runs only on
// a verified file and the program is asked to close only when it started.
#include "tests/support/testsupport.h"
#include "tests/support/fakehttpserver.h"
#include "tests/support/globalguard.h"
#include "tests/support/urlcatcher.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>

#include <csignal>
#include <memory>
#include <sys/resource.h>

#include "core/appconfig.h"
#include "core/global.h"
#include "account/processdialog.h"
#include "account/updaterules.h"
#include "platform/installer.h"

namespace {

// Failure text the hint label shows after any failed or refused attempt; the tests compare against
// it rather than against a message of their own.
const QString kFailed = QStringLiteral("升级失败，请在其它时间重试。");

// Fills size/4 32-bit words from a generator seeded with seed, so every run gets the same bytes
// and therefore the same digest (600 KiB with seed 7 in initTestCase).
QByteArray randomBytes(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

// QCryptographicHash returns lowercase hex, so this digest is lowercase; the tests upper-case it
// where they need another case.
QString md5(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// The hint label is looked up by its object name, label_3.
QLabel *hint(processDialog &dialog)
{
    return TestSupport::child<QLabel>(dialog, "label_3");
}

// Everything in the cache folder: the installer or nothing, never a part.
QStringList cacheFiles()
{
    // Hidden files are listed too, so a partial file with a dot name would still make the
    // comparison fail.
    return QDir(processDialog::cacheFolder()).entryList(QDir::Files | QDir::Hidden);
}

bool waitUntilDone(processDialog &dialog)
{
    // True once the dialog stops downloading within 15 seconds, false if it is still busy then.
    return QTest::qWaitFor([&] { return !dialog.isDownloading(); }, 15000);
}

// Records what the program would have started.
struct StarterRecorder
{
    // Installs a starter that records each path it is given and the MD5 of that file's content at
    // the moment of the call, then returns answer, so a test decides whether starting succeeded.
    explicit StarterRecorder(bool answer)
    {
        Installer::setStarter([this, answer](const QString &path) {
            paths << path;
            digests << md5(TestSupport::readBytes(path));
            return answer;
        });
    }
    // Puts back an empty Starter so later tests do not call into a recorder that has gone away.
    ~StarterRecorder() { Installer::setStarter(Installer::Starter()); }

    QStringList paths;
    QStringList digests;
};

// Lowers the largest file this process may write, as a full disk would.
struct FileSizeLimit
{
    // SIGXFSZ is ignored first because by default the signal ends a process that writes past
    // RLIMIT_FSIZE; ignored, the write fails with an error instead, much as it does on a full
    // disk. Only the soft limit is lowered.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved);
        previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved;
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    // Restores the saved limit and the earlier signal handler, in that order, so writes after the
    // scope are no longer capped.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
    }

    rlimit saved{};
    void (*previous)(int) = nullptr;
};

// How the fake server answers the installer's address in one downloadRoad row; Refused uses an
// address nobody listens on instead of a route.
enum class Serve { Whole, Unsized, SlowSteady, Status500, CutShort, StallMidway, Redirect, RedirectTo404, Refused, HtmlPage, WrongDigest };

} // namespace

// Needed so Serve can be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(Serve)

class TestProcessDialog : public QObject
{
    Q_OBJECT

private:
    // One server serves all tests and keeps its request log across them, which is why each test
    // uses its own path.
    FakeHttpServer m_server;
    // Configuration as it was before initTestCase changed it, put back in cleanupTestCase.
    AppConfig m_saved;
    QByteArray m_installer;
    QString m_digest;
    // Collects the links the dialog asks to open, read through opened in
    // hintLinkOpensTheDownloadPage and cleared in init.
    UrlCatcher m_links{QStringLiteral("http")};

    // A dialog set up as the update dialog hands it over.
    void prepare(processDialog &dialog, const QString &url)
    {
        // With a limit of 400, the 150 between drips of "slow but steady" never reaches it, while
        // StallMidway stays silent past it.
        dialog.setStallLimit(400);
        dialog.setVersion(QStringLiteral("3.5.40"));
        dialog.setUrls({url});
        // m_digest is uppercase while the installer's MD5 is lowercase, so passing rows also show
        // that the digest check ignores case.
        dialog.setDigest(m_digest);
        dialog.show();
    }

    // Counts logged requests whose path matches exactly; redirect targets are not counted for the
    // first path.
    int requestsFor(const QByteArray &path) const
    {
        int count = 0;
        for (const FakeHttpServer::Request &request : m_server.requests())
            count += request.path == path ? 1 : 0;
        return count;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.isListening());
        // 600 KiB is a multiple of 4, so randomBytes fills every byte.
        m_installer = randomBytes(600 * 1024, 7);
        m_digest = md5(m_installer).toUpper();
        m_saved = AppConfig::current();
        AppConfig config = m_saved;
        // The hint check in downloadRoad expects this download page.
        config.downloadPage = QStringLiteral("http://maker.example/download/");
        AppConfig::set(config);
    }

    void cleanupTestCase()
    {
        AppConfig::set(m_saved);
    }

    // Each test starts without a cache folder.
    void init()
    {
        QDir(processDialog::cacheFolder()).removeRecursively();
        // removeRecursively handles a folder; this removes the plain file that unwritableFolder
        // leaves at the same path.
        QFile::remove(processDialog::cacheFolder());
        m_links.opened.clear();
    }

    void downloadRoad_data()
    {
        QTest::addColumn<Serve>("serve");
        QTest::addColumn<bool>("started");
        // Failing rows expect 2 because a single address gets two attempts; Refused expects 0
        // because no connection reaches the server.
        QTest::addColumn<int>("requests"); // of the installer's address

        QTest::newRow("success") << Serve::Whole << true << 1;
        QTest::newRow("no length") << Serve::Unsized << true << 1;
        // Longer than the stall limit in all, never silent that long.
        QTest::newRow("slow but steady") << Serve::SlowSteady << true << 1;
        QTest::newRow("redirect followed") << Serve::Redirect << true << 1;
        QTest::newRow("500 twice") << Serve::Status500 << false << 2;
        QTest::newRow("cut short") << Serve::CutShort << false << 2;
        QTest::newRow("stall midway") << Serve::StallMidway << false << 2;
        QTest::newRow("redirect to 404") << Serve::RedirectTo404 << false << 2;
        QTest::newRow("refused") << Serve::Refused << false << 0;
        QTest::newRow("html page") << Serve::HtmlPage << false << 2;
        QTest::newRow("wrong digest") << Serve::WrongDigest << false << 2;
    }

    void downloadRoad()
    {
        QFETCH(Serve, serve);
        QFETCH(bool, started);
        QFETCH(int, requests);
        // The data tag makes the path unique per row, e.g. "500 twice" becomes
        // /dl/caplume-500-twice.deb, so counts from other rows never mix in.
        const QByteArray path = "/dl/caplume-" + QByteArray(QTest::currentDataTag()).replace(' ', '-') + ".deb";
        QString url = m_server.url(QString::fromLatin1(path));
        switch (serve) {
        case Serve::Whole:
            m_server.route(path, FakeHttpServer::text(200, m_installer, "application/vnd.debian.binary-package"));
            break;
        case Serve::Unsized:
            m_server.route(path, FakeHttpServer::withoutLength(m_installer));
            break;
        case Serve::SlowSteady:
            m_server.route(path, FakeHttpServer::drip(m_installer, 64 * 1024, 150));
            break;
        case Serve::Status500:
            m_server.route(path, FakeHttpServer::text(500, "broken"));
            break;
        case Serve::CutShort:
            // Ends the body after 100 KiB of the 600 KiB, once without stalling and, in the next
            // case, with a stall.
            m_server.route(path, FakeHttpServer::cutShort(m_installer, 100 * 1024, false));
            break;
        case Serve::StallMidway:
            m_server.route(path, FakeHttpServer::cutShort(m_installer, 100 * 1024, true));
            break;
        case Serve::Redirect:
        case Serve::RedirectTo404: {
            // A 302 with an empty body whose Location points either to a routed copy of the
            // installer or to a path with no route.
            FakeHttpServer::Reply moved = FakeHttpServer::text(302, QByteArray());
            const QByteArray target = serve == Serve::Redirect ? "/dl/moved.deb" : "/dl/gone.deb";
            moved.headers.append({"Location", target});
            m_server.route(path, moved);
            m_server.route("/dl/moved.deb", FakeHttpServer::text(200, m_installer));
            break;
        }
        case Serve::Refused:
            url = m_server.refusedUrl(QString::fromLatin1(path));
            break;
        case Serve::HtmlPage:
            m_server.route(path, FakeHttpServer::text(200, "<html><body>Download</body></html>", "text/html"));
            break;
        case Serve::WrongDigest: {
            QByteArray other = m_installer;
            // Flipping the lowest bit of one byte keeps the size but changes the MD5, so only the
            // digest check can reject it.
            other[1000] = char(other.at(1000) ^ 1);
            m_server.route(path, FakeHttpServer::text(200, other));
            break;
        }
        }

        // The starter always agrees here, so whether the installer runs depends only on the
        // download and its check.
        StarterRecorder starter(true);
        processDialog dialog;
        QSignalSpy closing(&dialog, &processDialog::sendclose);
        prepare(dialog, url);
        dialog.startDownload();
        // The transfer runs asynchronously, so the dialog reports itself busy right after
        // startDownload returns.
        QVERIFY(dialog.isDownloading());
        QCOMPARE(hint(dialog)->text(), UpdateRules::downloadHint(QStringLiteral("http://maker.example/download/")));
        QVERIFY(waitUntilDone(dialog));

        QCOMPARE(requestsFor(path), requests);
        // The file is named update plus the address's suffix; every row's path ends in .deb.
        const QString installer = processDialog::cacheFolder() + QStringLiteral("/update.deb");
        QCOMPARE(dialog.installerPath(), installer);
        if (started) {
            QCOMPARE(starter.paths, QStringList{installer});
            // The starter saw the complete, verified content, so the file was finished before it
            // was started.
            QCOMPARE(starter.digests, QStringList{m_digest.toLower()});
            QCOMPARE(closing.count(), 1);
            // After sendclose the dialog is hidden.
            QVERIFY(!dialog.isVisible());
            QCOMPARE(cacheFiles(), QStringList{QStringLiteral("update.deb")});
            const QProgressBar *bar = TestSupport::child<QProgressBar>(dialog, "progressBar");
            QCOMPARE(bar->value(), bar->maximum());
        } else {
            QVERIFY(starter.paths.isEmpty());
            QCOMPARE(closing.count(), 0);
            QVERIFY(dialog.isVisible());
            QCOMPARE(hint(dialog)->text(), kFailed);
            // A failed row leaves no file at all, not even a partial one.
            QCOMPARE(cacheFiles(), QStringList());
        }
    }

    // The starter found nothing to run: no close, the verified file stays.
    void starterRefuses()
    {
        m_server.route("/dl/refused-start.deb", FakeHttpServer::text(200, m_installer));
        // A refusing starter: the download succeeds but starting does not.
        StarterRecorder starter(false);
        processDialog dialog;
        QSignalSpy closing(&dialog, &processDialog::sendclose);
        prepare(dialog, m_server.url(QStringLiteral("/dl/refused-start.deb")));
        dialog.startDownload();
        QVERIFY(waitUntilDone(dialog));
        QCOMPARE(starter.paths.size(), 1);
        QCOMPARE(closing.count(), 0);
        QVERIFY(dialog.isVisible());
        QCOMPARE(hint(dialog)->text(), kFailed);
        // The verified installer stays on disk even though it was not started.
        QCOMPARE(md5(TestSupport::readBytes(dialog.installerPath())), m_digest.toLower());
    }

    // Without an address or a usable digest nothing is fetched at all.
    void nothingToFetch_data()
    {
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<QString>("digest");
        // The digest is well formed here, so only the missing address stops the fetch.
        QTest::newRow("no address") << QStringList{} << "0123456789abcdef0123456789abcdef";
        QTest::newRow("no digest") << QStringList{"http://127.0.0.1:1/x.deb"} << "";
        // Sixteen hex characters instead of 32 count as no usable digest.
        QTest::newRow("malformed digest") << QStringList{"http://127.0.0.1:1/x.deb"} << "0123456789abcdef";
    }

    void nothingToFetch()
    {
        QFETCH(QStringList, urls);
        QFETCH(QString, digest);
        StarterRecorder starter(true);
        processDialog dialog;
        dialog.setUrls(urls);
        dialog.setDigest(digest);
        dialog.startDownload();
        // The refusal is synchronous: nothing is in flight, so the unreachable port is never
        // tried.
        QVERIFY(!dialog.isDownloading());
        QCOMPARE(hint(dialog)->text(), kFailed);
        QVERIFY(starter.paths.isEmpty());
    }

    // The bar runs against 20 MiB while the size is unknown and grows by
    // 2 MiB once that is reached.
    void unknownSizeBar()
    {
        // No length header and 64 KiB every 50, so the bar receives several updates while the
        // total is unknown.
        FakeHttpServer::Reply unsized = FakeHttpServer::withoutLength(m_installer);
        unsized.dripBytes = 64 * 1024;
        unsized.dripMs = 50;
        m_server.route("/dl/unsized.deb", unsized);
        StarterRecorder starter(false);
        processDialog dialog;
        auto *bar = TestSupport::child<QProgressBar>(dialog, "progressBar");
        QList<int> maxima;
        // Records the maximum each time the value changes.
        connect(bar, &QProgressBar::valueChanged, this, [&] { maxima << bar->maximum(); });
        prepare(dialog, m_server.url(QStringLiteral("/dl/unsized.deb")));
        dialog.startDownload();
        QVERIFY(waitUntilDone(dialog));
        // Qt reports the size it counted once the body ended.
        const int counted = m_installer.size() + 2 * 1024 * 1024;
        // At the end the total equals the bytes received, and a complete known size gets 2 MiB
        // added (600 KiB + 2 MiB), so those trailing entries are dropped before checking the 20
        // MiB ones.
        while (!maxima.isEmpty() && maxima.last() == counted)
            maxima.removeLast();
        // More than one entry proves the unknown-size maximum was seen during the transfer, not
        // just once.
        QVERIFY(maxima.size() > 1);
        for (int maximum : maxima)
            QCOMPARE(maximum, 20 * 1024 * 1024);
        // Calling the slot directly with 20 MiB received and no total shows the growth: maximum 22
        // MiB, value 20 MiB.
        dialog.downloadProgress_slots(20 * 1024 * 1024, -1);
        QCOMPARE(bar->maximum(), 22 * 1024 * 1024);
        QCOMPARE(bar->value(), 20 * 1024 * 1024);
    }

    // Close mid-transfer: the transfer ends, no part of the installer stays,
    // the program is asked to close as the dialog's close always does.
    void closeMidTransfer()
    {
        // 16 KiB every 60 takes about 38 drips for 600 KiB, leaving time to click close
        // mid-transfer.
        m_server.route("/dl/slow.deb", FakeHttpServer::drip(m_installer, 16 * 1024, 60));
        StarterRecorder starter(true);
        processDialog dialog;
        QSignalSpy closing(&dialog, &processDialog::sendclose);
        prepare(dialog, m_server.url(QStringLiteral("/dl/slow.deb")));
        dialog.startDownload();
        auto *bar = TestSupport::child<QProgressBar>(dialog, "progressBar");
        QVERIFY(QTest::qWaitFor([&] { return bar->value() > 0; }, 5000));
        QTest::mouseClick(TestSupport::child<QPushButton>(dialog, "pushButton_close_2"), Qt::LeftButton);
        // Closing sends sendclose even though nothing was started.
        QCOMPARE(closing.count(), 1);
        QVERIFY(!dialog.isVisible());
        QVERIFY(!dialog.isDownloading());
        QCOMPARE(cacheFiles(), QStringList());
        // Lets any late completion run, so the starter check below would catch a start after the
        // close.
        QTest::qWait(200);
        QVERIFY(starter.paths.isEmpty());
        // A close is not treated as a failure, so there is no retry request.
        QCOMPARE(requestsFor("/dl/slow.deb"), 1);
    }

    // The dialog going away mid-transfer stops its worker first.
    void destroyedMidTransfer()
    {
        m_server.route("/dl/slow2.deb", FakeHttpServer::drip(m_installer, 16 * 1024, 60));
        StarterRecorder starter(true);
        auto dialog = std::make_unique<processDialog>();
        prepare(*dialog, m_server.url(QStringLiteral("/dl/slow2.deb")));
        dialog->startDownload();
        // Waits until the server has seen the request, so destruction really happens mid-transfer.
        QVERIFY(m_server.waitForRequests(1));
        QTest::qWait(100);
        QElapsedTimer timer;
        timer.start();
        dialog.reset();
        // The whole drip would take over two seconds, so a faster reset shows the transfer was
        // stopped, not waited out.
        QVERIFY(timer.elapsed() < 2000);
        QTest::qWait(100);
        QCOMPARE(cacheFiles(), QStringList());
        QVERIFY(starter.paths.isEmpty());
    }

    void diskFull()
    {
        m_server.route("/dl/big.deb", FakeHttpServer::text(200, m_installer));
        StarterRecorder starter(true);
        processDialog dialog;
        prepare(dialog, m_server.url(QStringLiteral("/dl/big.deb")));
        {
            // A 64 KiB cap is below the 600 KiB installer, so writing fails on both attempts; the
            // cap is lifted before the checks.
            FileSizeLimit limit(64 * 1024);
            dialog.startDownload();
            QVERIFY(waitUntilDone(dialog));
        }
        // A write failure counts as a failed attempt and is retried once.
        QCOMPARE(requestsFor("/dl/big.deb"), 2);
        QCOMPARE(hint(dialog)->text(), kFailed);
        QVERIFY(starter.paths.isEmpty());
        QCOMPARE(cacheFiles(), QStringList());
    }

    // A cache folder that cannot be made fails every attempt before a byte
    // is fetched.
    void unwritableFolder()
    {
        m_server.route("/dl/nowhere.deb", FakeHttpServer::text(200, m_installer));
        // Makes the parent, then puts a plain file where the cache folder should be.
        QDir().mkpath(QFileInfo(processDialog::cacheFolder()).absolutePath());
        TestSupport::writeBytes(processDialog::cacheFolder(), "a file where the folder belongs");
        StarterRecorder starter(true);
        processDialog dialog;
        prepare(dialog, m_server.url(QStringLiteral("/dl/nowhere.deb")));
        dialog.startDownload();
        QVERIFY(waitUntilDone(dialog));
        // Both attempts are used up, yet no request is made, so the folder failure comes before
        // any fetch.
        QCOMPARE(dialog.retryCounter(), 2);
        QCOMPARE(requestsFor("/dl/nowhere.deb"), 0);
        QCOMPARE(hint(dialog)->text(), kFailed);
        QVERIFY(starter.paths.isEmpty());
        // The dialog leaves the blocking file where it is; init removes it before the next test.
        QVERIFY(QFileInfo(processDialog::cacheFolder()).isFile());
    }

    void hintLinkOpensTheDownloadPage()
    {
        processDialog dialog;
        // An address nobody listens on, so both attempts fail quickly.
        dialog.setUrls({m_server.refusedUrl(QStringLiteral("/x.deb"))});
        dialog.setDigest(m_digest);
        dialog.startDownload();
        QVERIFY(waitUntilDone(dialog));
        // The version can be changed after a finished download, and the label follows.
        dialog.setVersion(QStringLiteral("3.5.40"));
        QCOMPARE(TestSupport::child<QLabel>(dialog, "label_version")->text(), QStringLiteral("最新版本号:3.5.40"));
        // Two failures have used up the single address, so this attempt fails at once.
        dialog.startDownload(); // counter 2: no address left
        QCOMPARE(hint(dialog)->text(), kFailed);
        // New addresses reset the attempt counter to 0.
        dialog.setUrls({m_server.url(QStringLiteral("/none.deb"))});
        QCOMPARE(dialog.retryCounter(), 0);
        dialog.startDownload();
        emit hint(dialog)->linkActivated(QStringLiteral("http://maker.example/download/"));
        // An empty link is not opened, so only the first link reaches the catcher.
        emit hint(dialog)->linkActivated(QString());
        QCOMPARE(m_links.opened, QList<QUrl>{QUrl(QStringLiteral("http://maker.example/download/"))});
        // The route for /none.deb was never set; the test only waits for that attempt to end.
        QVERIFY(waitUntilDone(dialog));
    }

    void downloadPageFromConfiguration()
    {
        const AppConfig before = AppConfig::current();
        const QString ini = QDir(TestSupport::homeFolder()).filePath(QStringLiteral("config.ini"));
        // The download page is read from the download key of the servers section.
        TestSupport::writeBytes(ini, "[servers]\ndownload=https://maker.example/get/\n");
        AppConfig::load(ini);
        QCOMPARE(AppConfig::current().downloadPage, QStringLiteral("https://maker.example/get/"));
        // Loading a missing file brings the value back to the default-constructed one.
        AppConfig::load(QDir(TestSupport::homeFolder()).filePath(QStringLiteral("missing.ini")));
        QCOMPARE(AppConfig::current().downloadPage, AppConfig().downloadPage);
        AppConfig::set(before);
    }

    void looksAsTheOtherBoxes()
    {
        // The guard is given m_scale before the test sets it to 1.5.
        GlobalGuard guard(Global::m_scale);
        Global::m_scale = 1.5f;
        processDialog dialog;
        // Sizes are checked with a scale of 1.5.
        QCOMPARE(dialog.size(), QSize(810, 552));
        QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(TestSupport::child<QPushButton>(dialog, "pushButton_close_2")->size(), QSize(15, 15));
        QCOMPARE(TestSupport::child<QLabel>(dialog, "label_4")->minimumHeight(), 67);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("关于升级"));
    }
};

CAPLUME_TEST_MAIN(TestProcessDialog)
#include "tst_processdialog.moc"
