// The drafts strip's arithmetic and name checks.
#include "tests/support/testsupport.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QtConcurrent>

#include "home/draftrules.h"

class TestDraftRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cropKeepsTheTileAspectCentred_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QRect>("crop");
        // 1080 x 112 is not less than 1920 x 60: the height is cut.
        QTest::newRow("full hd") << QSize(1920, 1080) << QRect(0, 26, 1920, 1028);
        QTest::newRow("too wide") << QSize(1000, 100) << QRect(407, 0, 186, 100);
        QTest::newRow("exact aspect") << QSize(112, 60) << QRect(0, 0, 112, 60);
        QTest::newRow("portrait") << QSize(1080, 1920) << QRect(0, 671, 1080, 578);
        // One pixel has no part of the aspect: nothing to show.
        QTest::newRow("1x1") << QSize(1, 1) << QRect(0, 0, 1, 0);
        QTest::newRow("empty") << QSize(0, 0) << QRect();
        QTest::newRow("no height") << QSize(10, 0) << QRect();
        // Products beyond 32 bits.
        QTest::newRow("huge") << QSize(60000, 40000) << QRect(0, 3929, 60000, 32142);
    }

    void cropKeepsTheTileAspectCentred()
    {
        QFETCH(QSize, picture);
        QFETCH(QRect, crop);
        const QRect got = DraftRules::cropRect(picture);
        if (crop.isNull())
            QVERIFY(got.isEmpty());
        else
            QCOMPARE(got, crop);
    }

    void plainNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("plain");
        QTest::newRow("stamp") << "20240102030405" << true;
        QTest::newRow("chinese") << "草稿" << true;
        QTest::newRow("dots inside") << "a..b" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("dot dot") << ".." << false;
        QTest::newRow("parent path") << "../x" << false;
        QTest::newRow("absolute") << "/etc/passwd" << false;
        QTest::newRow("backslash") << "..\\x" << false;
    }

    void plainNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, plain);
        QCOMPARE(DraftRules::isPlainName(name), plain);
    }

    // Drafts begun with the same clock, by this program or by other copies
    // racing for the same second, never share a name; listed names and
    // names whose files exist are passed over.
    void claimedNamesAreNeverShared()
    {
        QTemporaryDir dir;
        const QString folder = dir.path() + QLatin1Char('/');
        const QDateTime stamp(QDate(2026, 1, 2), QTime(3, 4, 5));
        const auto none = [](const QString &) { return false; };
        QCOMPARE(DraftRules::claimDraftName(folder, stamp, none), QStringLiteral("20260102030405"));
        QCOMPARE(DraftRules::claimDraftName(folder, stamp, none), QStringLiteral("20260102030406"));
        const auto listed = [](const QString &name) { return name == QLatin1String("20260102030407"); };
        QCOMPARE(DraftRules::claimDraftName(folder, stamp, listed), QStringLiteral("20260102030408"));

        const QDateTime later = stamp.addSecs(100);
        QList<QFuture<QString>> racers;
        for (int i = 0; i < 16; ++i)
            racers << QtConcurrent::run([folder, later, none] { return DraftRules::claimDraftName(folder, later, none); });
        QSet<QString> names;
        for (QFuture<QString> &racer : racers)
            names << racer.result();
        QCOMPARE(names.size(), racers.size());
    }

    // A folder that takes no new file (here a plain file stands in its
    // place) still gives the clock's name at once.
    void refusingFolderGivesTheClocksName()
    {
        QTemporaryDir dir;
        QFile blocker(dir.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QDateTime stamp(QDate(2026, 1, 2), QTime(3, 4, 5));
        QCOMPARE(DraftRules::claimDraftName(blocker.fileName(), stamp, [](const QString &) { return false; }),
                 QStringLiteral("20260102030405"));
    }

    void pagingStepsFourTilesInsideTheRange()
    {
        QCOMPARE(DraftRules::pageRight(0, 112, 0), 0);
        QCOMPARE(DraftRules::pageRight(0, 112, 1000), 448);
        QCOMPARE(DraftRules::pageRight(448, 112, 896), 896);
        QCOMPARE(DraftRules::pageRight(600, 112, 900), 900);
        QCOMPARE(DraftRules::pageLeft(900, 112), 452);
        QCOMPARE(DraftRules::pageLeft(300, 112), 0);
    }

    void pictureSuffixGoesByTheTruncatedPercentage_data()
    {
        QTest::addColumn<float>("scale");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("1.0") << 1.0f << "100";
        QTest::newRow("1.25") << 1.25f << "125";
        QTest::newRow("1.5") << 1.5f << "150";
        QTest::newRow("1.75") << 1.75f << "175";
        QTest::newRow("1.255") << 1.255f << "125";
        QTest::newRow("1.3") << 1.3f << "";
        QTest::newRow("2.0") << 2.0f << "";
    }

    void pictureSuffixGoesByTheTruncatedPercentage()
    {
        QFETCH(float, scale);
        QFETCH(QString, suffix);
        QCOMPARE(DraftRules::percentSuffix(scale), suffix);
        const QString sheet = DraftRules::checkBoxStyleSheet(scale);
        QCOMPARE(sheet.count(QStringLiteral("uncheck%1.png").arg(suffix)), 3);
        QCOMPARE(sheet.count(QStringLiteral("radioselect%1.png").arg(suffix)), 3);
    }

    // The print follows the bytes, not the times: the same bytes written
    // again keep it, one byte changed in place (same size, same time) or a
    // file gone changes it.
    void fingerprintFollowsTheBytes()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("20260101000000.srt"));
        const QByteArray bytes = "1\r\n00:00:01,000 --> 00:00:02,000\r\nfirst\r\n\r\n";
        TestSupport::writeBytes(file, bytes);
        const QByteArray print = DraftRules::fingerprint(file);
        QVERIFY(!print.isEmpty());
        const QDateTime written = QFileInfo(file).lastModified();
        TestSupport::writeBytes(file, bytes);
        QCOMPARE(DraftRules::fingerprint(file), print);

        QByteArray changed = bytes;
        changed[changed.indexOf("first")] = 'F';
        TestSupport::writeBytes(file, changed);
        QFile touched(file);
        QVERIFY(touched.open(QIODevice::ReadWrite));
        QVERIFY(touched.setFileTime(written, QFileDevice::FileModificationTime));
        touched.close();
        QVERIFY(DraftRules::fingerprint(file) != print);

        QVERIFY(QFile::remove(file));
        QCOMPARE(DraftRules::fingerprint(file), QByteArray());
    }

    // Something else in the file's place has a print of its own, which is
    // never the print of what a link points to, and a pipe is not waited on.
    void fingerprintOfANonFile_data() { TestSupport::addNonFileRows(); }

    void fingerprintOfANonFile()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("target"));
        TestSupport::writeBytes(target, "someone else's subtitles");
        const QString file = dir.filePath(QStringLiteral("20260101000000.srt"));
        TestSupport::putNonFile(kind, file, kind == QLatin1String("dangling") ? dir.filePath("gone") : target);
        const QByteArray print = DraftRules::fingerprint(file);
        QVERIFY(!print.isEmpty());
        QVERIFY(print != DraftRules::fingerprint(target));
    }
};

CAPLUME_TEST_MAIN(TestDraftRules)
#include "tst_draftrules.moc"
