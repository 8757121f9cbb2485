// The update check's rules over plain values: what a description yields,
// how versions compare, which address each attempt and each turn uses, and
// the download bar.
#include "tests/support/testsupport.h"

#include "account/updaterules.h"
#include "account/upgradedialog.h"

namespace {

// The running version every rule here compares against.
const QString kCurrent = QStringLiteral("3.5.38");

// One Version element with a fixed size, a release attribute built from the version's last
// character, any extra attributes and optional inner note lines.
QByteArray entry(const QByteArray &ver, const QByteArray &extra = QByteArray(), const QByteArray &notes = QByteArray())
{
    return "<Version Ver=\"" + ver + "\" Size=\"12 MB\" ReleaseDate=\"2026-0" + ver.right(1) + "-01\" " + extra
        + ">" + notes + "</Version>";
}

// Wraps entries in an Update element with one Platform, named Linux by default, whose LastVersion
// is last.
QByteArray description(const QByteArray &last, const QByteArray &entries, const QByteArray &name = "Linux")
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><Update><Platform Name=\"" + name + "\" LastVersion=\"" + last
        + "\">" + entries + "</Platform></Update>";
}

// The Ver of each record, in the order given.
QStringList versions(const QList<updateinfo> &records)
{
    QStringList out;
    for (const updateinfo &record : records)
        out << record.Ver;
    return out;
}

} // namespace

class TestUpdateRules : public QObject
{
    Q_OBJECT

private slots:
    void comparesDottedVersions_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("expected");
        QTest::newRow("equal") << "3.5.38" << "3.5.38" << 0;
        QTest::newRow("last component") << "3.5.40" << "3.5.38" << 1;
        QTest::newRow("minor beats long last component") << "3.6.0" << "3.5.38" << 1;
        QTest::newRow("two-digit minor") << "3.10.0" << "3.6.0" << 1;
        // A missing trailing component equals an explicit 0.
        QTest::newRow("missing component is 0") << "3.5" << "3.5.0" << 0;
        QTest::newRow("extra component") << "3.5.38.1" << "3.5.38" << 1;
        QTest::newRow("older") << "3.5.9" << "3.5.38" << -1;
        QTest::newRow("blanks around") << " 3.5.40 " << "3.5.38" << 1;
        // A word compares as version 0, so it is older than any real version.
        QTest::newRow("words are version 0") << "latest" << "3.5.38" << -1;
        // A component with letters does not count as its number, so 3.5.40b comes out older than
        // 3.5.38.
        QTest::newRow("letters in a component") << "3.5.40b" << "3.5.38" << -1;
        QTest::newRow("empty component") << "3..40" << "3.5.38" << -1;
        QTest::newRow("empty") << "" << "0" << 0;
        // A component too large for the key does not win the comparison.
        QTest::newRow("huge component") << "3.5.99999999999999999999" << "3.5.38" << -1;
        // A leading sign makes the text compare equal to 0.
        QTest::newRow("sign") << "-3.5" << "0" << 0;
    }

    void comparesDottedVersions()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, expected);
        // The key's operator< alone gives -1, 0 or 1; the reverse comparison and isNewer are then
        // checked against the same expected value.
        const auto compare = [](const QString &x, const QString &y) {
            const UpdateRules::VersionKey left = UpgradeDialog::versionToInt(x);
            const UpdateRules::VersionKey right = UpgradeDialog::versionToInt(y);
            return left < right ? -1 : right < left ? 1 : 0;
        };
        QCOMPARE(compare(a, b), expected);
        QCOMPARE(compare(b, a), -expected);
        QCOMPARE(UpdateRules::isNewer(a, b), expected > 0);
    }

    // What the check makes of a description for the running 3.5.38.
    void readsDescriptions_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QStringList>("order");  // records, newest first
        QTest::addColumn<QString>("found");      // "Ver" of the entry to install
        QTest::addColumn<bool>("mandatory");
        QTest::addColumn<QString>("address");

        // The digest mixes cases on purpose; the address rows below check which DLURL values are
        // kept.
        const QByteArray url40 = "DLURL=\"http://h/caplume-3.5.40.deb\" DLMD5=\"0123456789abcdef0123456789ABCDEF\"";
        const QByteArray url39 = "DLURL=\"http://h/caplume-3.5.39.deb\"";
        QTest::newRow("up to date") << description("3.5.38", entry("3.5.38", url40)) << QStringList{"3.5.38"} << ""
                                    << false << "";
        QTest::newRow("3.5.40 mandatory")
            << description("3.5.40", entry("3.5.40", url40 + " IsMustUpdate=\"1\"")) << QStringList{"3.5.40"}
            << "3.5.40" << true << "http://h/caplume-3.5.40.deb";
        // LastVersion is newer, but without an entry for it nothing is offered.
        QTest::newRow("newer without its entry")
            << description("3.5.41", entry("3.5.40", url40)) << QStringList{"3.5.40"} << "" << false << "";
        QTest::newRow("oldest first: the newest is installed")
            << description("3.5.40", entry("3.5.39", url39) + entry("3.5.40", url40))
            << QStringList{"3.5.40", "3.5.39"} << "3.5.40" << false << "http://h/caplume-3.5.40.deb";
        // An entry without DLURL is still found, but its address is empty.
        QTest::newRow("no address") << description("3.5.40", entry("3.5.40")) << QStringList{"3.5.40"} << "3.5.40"
                                    << false << "";
        // A non-web scheme yields an empty address.
        QTest::newRow("address that is not the web")
            << description("3.5.40", entry("3.5.40", "DLURL=\"file:///etc/passwd\"")) << QStringList{"3.5.40"}
            << "3.5.40" << false << "";
        // Components compare as numbers, so 3.10.0 is newest and its entry is chosen.
        QTest::newRow("3.6.0 and 3.10.0")
            << description("3.10.0", entry("3.6.0") + entry("3.10.0", url40) + entry("3.5.9"))
            << QStringList{"3.10.0", "3.6.0", "3.5.9"} << "3.10.0" << false << "http://h/caplume-3.5.40.deb";
        // The mandatory flag is found but nothing is installed, since the current version is not
        // newer.
        QTest::newRow("current version marked mandatory")
            << description("3.5.38", entry("3.5.38", "IsMustUpdate=\"1\"")) << QStringList{"3.5.38"} << "" << true
            << "";
        // Only the platform asked for is read, so Windows entries give no records.
        QTest::newRow("windows entries skipped")
            << description("3.5.40", entry("3.5.40", url40), "Windows") << QStringList{} << "" << false << "";
        QTest::newRow("name in any case")
            << description("3.5.40", entry("3.5.40", url40), "LINUX") << QStringList{"3.5.40"} << "3.5.40" << false
            << "http://h/caplume-3.5.40.deb";
        // Cut-off XML, an HTML page and empty input all give no records.
        QTest::newRow("malformed") << QByteArray("<Update><Platform Name=\"linux\"") << QStringList{} << "" << false
                                   << "";
        QTest::newRow("html page") << QByteArray("<html><body>Not here</body></html>") << QStringList{} << ""
                                   << false << "";
        QTest::newRow("empty") << QByteArray() << QStringList{} << "" << false << "";
    }

    void readsDescriptions()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QStringList, order);
        QFETCH(QString, found);
        QFETCH(bool, mandatory);
        QFETCH(QString, address);
        // Records come back sorted newest first, as the order column shows.
        const UpdateRules::Description parsed = UpdateRules::parse(xml, QStringLiteral("linux"));
        QCOMPARE(versions(parsed.records), order);
        const int index = UpdateRules::foundEntry(parsed, kCurrent);
        QCOMPARE(index >= 0 ? parsed.records.at(index).Ver : QString(), found);
        bool flagged = false;
        // A description counts as mandatory only when the LastVersion record carries IsMustUpdate.
        for (const updateinfo &record : parsed.records)
            flagged = flagged || (record.Ver == parsed.lastVersion && record.IsMustUpdate);
        QCOMPARE(flagged, mandatory);
        QCOMPARE(index >= 0 ? UpdateRules::downloadAddress(parsed.records.at(index)) : QString(), address);
    }

    void notesListNewerVersionsNewestFirst()
    {
        // Three versions with notes, one of them the running version, and one Line element without
        // Info.
        const QByteArray xml = description(
            "3.5.40",
            entry("3.5.38", "", "<Line Info=\"old\"/>") + entry("3.5.39", "", "<Line Info=\"a\"/><Line Info=\"b\"/>")
                + entry("3.5.40", "", "<Line Info=\"新功能\"/><Line/>"));
        const UpdateRules::Description parsed = UpdateRules::parse(xml, QStringLiteral("linux"));
        // Only versions newer than 3.5.38 appear, newest first; each Info becomes a line, the
        // empty Line an empty line, and each block ends with two more newlines; Build repeats the
        // release attribute.
        QCOMPARE(UpdateRules::buildReleaseNotes(parsed.records, kCurrent),
                 QStringLiteral("Ver: 3.5.40 (Build: 2026-00-01)\n新功能\n\n\n\n"
                                "Ver: 3.5.39 (Build: 2026-09-01)\na\nb\n\n\n"));
        // Index 1 after sorting is 3.5.39, whose size text is kept unchanged.
        QCOMPARE(parsed.records.at(1).Size, QStringLiteral("12 MB"));
    }

    void sortsWithTheExchangePass()
    {
        QList<updateinfo> records;
        // A word and mixed component counts check that sorting uses the numeric comparison, not
        // text order.
        for (const char *ver : {"3.5.1", "3.5.40", "x", "3.10", "3.5.39", "3.6"}) {
            updateinfo record;
            record.Ver = QString::fromLatin1(ver);
            records << record;
        }
        UpdateRules::sortNewestFirst(records);
        // 3.10 comes before 3.6 numerically, and "x" is version 0 and goes last.
        QCOMPARE(versions(records), (QStringList{"3.10", "3.6", "3.5.40", "3.5.39", "3.5.1", "x"}));
    }

    void digests_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("digest");
        // A digest is exactly 32 hex characters in either case; one more or one fewer, a non-hex
        // letter or a blank fails.
        QTest::newRow("lower") << "d41d8cd98f00b204e9800998ecf8427e" << true;
        QTest::newRow("upper") << "D41D8CD98F00B204E9800998ECF8427E" << true;
        QTest::newRow("short") << "d41d8cd98f00b204e9800998ecf8427" << false;
        QTest::newRow("long") << "d41d8cd98f00b204e9800998ecf8427e0" << false;
        QTest::newRow("not hex") << "g41d8cd98f00b204e9800998ecf8427e" << false;
        QTest::newRow("blank inside") << "d41d8cd98f00b204 9800998ecf8427e" << false;
        QTest::newRow("empty") << "" << false;
    }

    void digests()
    {
        QFETCH(QString, text);
        QFETCH(bool, digest);
        QCOMPARE(UpdateRules::isDigest(text), digest);
    }

    void downloadAddressPerAttempt_data()
    {
        QTest::addColumn<QStringList>("urls");
        // Each address is used for two counters in turn, e.g. counter 3 with {a, b} gives b; past
        // the last address it is empty.
        QTest::addColumn<QStringList>("byCounter"); // counters 0 to 5
        // Two failures per address, and still two when there is none.
        QTest::addColumn<int>("attempts");          // failures before giving up
        QTest::newRow("none") << QStringList{} << QStringList{"", "", "", "", "", ""} << 2;
        QTest::newRow("one") << QStringList{"a"} << QStringList{"a", "a", "", "", "", ""} << 2;
        QTest::newRow("two") << QStringList{"a", "b"} << QStringList{"a", "a", "b", "b", "", ""} << 4;
    }

    void downloadAddressPerAttempt()
    {
        QFETCH(QStringList, urls);
        QFETCH(QStringList, byCounter);
        QFETCH(int, attempts);
        for (int counter = 0; counter < byCounter.size(); ++counter)
            QCOMPARE(UpdateRules::currentDownloadURL(counter, urls), byCounter.at(counter));
        int tried = 0;
        // Counts how many failures the rule accepts before it stops retrying.
        while (UpdateRules::retryAfterFailure(tried, urls.size()))
            ++tried;
        QCOMPARE(tried, attempts);
    }

    void descriptionHostsInTurn()
    {
        QStringList asked;
        // Counter 0 asks the first host under kelo without doubling its trailing slash, counter 1
        // the second host at its root, and counter 2 or more the third host under kelo.
        for (int counter = 0; counter < 4; ++counter)
            asked << UpdateRules::descriptionUrl(counter, "https://one.example/", "https://www.example",
                                                 "https://two.example")
                         .toString();
        QCOMPARE(asked, (QStringList{"https://one.example/kelo/kelo_check_update.xml",
                                     "https://www.example/kelo_check_update.xml",
                                     "https://two.example/kelo/kelo_check_update.xml",
                                     "https://two.example/kelo/kelo_check_update.xml"}));
        // Only absolute http(s) addresses to a real host are askable; a .invalid host, ftp and a
        // bare path are not.
        QVERIFY(UpdateRules::isAskable(QUrl("http://127.0.0.1:8080/a")));
        QVERIFY(!UpdateRules::isAskable(QUrl("https://maker.caplume.invalid/kelo/kelo_check_update.xml")));
        QVERIFY(!UpdateRules::isAskable(QUrl("ftp://one.example/x.xml")));
        QVERIFY(!UpdateRules::isAskable(QUrl("/kelo/kelo_check_update.xml")));
    }

    void storedDescriptionStopsAtZero()
    {
        // The explicit length keeps the bytes after the zero; the stored text stops at that zero.
        QCOMPARE(UpdateRules::storedDescription(QByteArray("<a/>\0junk", 9)), QByteArray("<a/>"));
        QCOMPARE(UpdateRules::storedDescription("说明"), QByteArray("说明"));
        // An invalid byte becomes the UTF-8 replacement character, EF BF BD, and the rest is kept.
        QCOMPARE(UpdateRules::storedDescription("\xff<a/>"), QByteArray("\xef\xbf\xbd<a/>"));
    }

    void installerNamesKeepTheType_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("name");
        // The name is update plus the suffix of the path's last segment; the query is ignored.
        QTest::newRow("deb") << "https://h/dl/caplume_3.5.40_amd64.deb" << "update.deb";
        QTest::newRow("query ignored") << "https://h/get/caplume.deb?token=1.2" << "update.deb";
        QTest::newRow("no suffix") << "https://h/dl/latest" << "update";
        QTest::newRow("folder only") << "https://h/" << "update";
        // An encoded slash in the suffix is not kept, so the name is plain update.
        QTest::newRow("odd suffix") << "https://h/x.de%2Fb" << "update";
    }

    void installerNamesKeepTheType()
    {
        QFETCH(QString, url);
        QFETCH(QString, name);
        QCOMPARE(UpdateRules::installerFileName(url), name);
    }

    void barRule_data()
    {
        QTest::addColumn<qint64>("received");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("value");
        const int mib = 1024 * 1024;
        QTest::newRow("known") << qint64(100) << qint64(1000) << 1000 << 100;
        // Once the known total is reached, 2 MiB is added to the maximum, so the bar ends full at
        // value 1000.
        QTest::newRow("known, complete") << qint64(1000) << qint64(1000) << 1000 + 2 * mib << 1000;
        // Without a total, -1 or 0, the maximum is 20 MiB until 20 MiB have arrived, then 22 MiB.
        QTest::newRow("unknown") << qint64(5 * mib) << qint64(-1) << 20 * mib << 5 * mib;
        QTest::newRow("unknown, past 20 MiB") << qint64(20 * mib) << qint64(0) << 22 * mib << 20 * mib;
        // Sizes past an int are divided by 1024: 3 GiB of 4 GiB become value 3 MiB and maximum 4
        // MiB.
        QTest::newRow("beyond an int") << qint64(3) * 1024 * mib << qint64(4) * 1024 * mib << 4 * mib << 3 * mib;
    }

    void barRule()
    {
        QFETCH(qint64, received);
        QFETCH(qint64, total);
        QFETCH(int, maximum);
        QFETCH(int, value);
        const UpdateRules::Bar bar = UpdateRules::bar(received, total);
        QCOMPARE(bar.maximum, maximum);
        QCOMPARE(bar.value, value);
    }

    void hintLinksTheDownloadPage()
    {
        // The ampersands in the address must come back as &amp; both in href and in the shown
        // text.
        const QString hint = UpdateRules::downloadHint(QStringLiteral("https://maker.example/dl?a=1&b=2"));
        QCOMPARE(hint, QStringLiteral("<i style=\"color:#cbcbcb;font-style:normal;\">提示: 如果下载失败, "
                                      "请登录官网进行下载升级。</i><br/>下载地址: <a style=\"color:#d1d1d1;"
                                      "font-style:normal;\" href=\"https://maker.example/dl?a=1&amp;b=2\"> "
                                      "https://maker.example/dl?a=1&amp;b=2 </a>"));
    }
};

CAPLUME_TEST_MAIN(TestUpdateRules)
#include "tst_updaterules.moc"
