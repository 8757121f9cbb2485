/*
 * Checks the startup helpers. Log files are pruned by age: more than seven whole days since
 * creation, or a creation time in the future, removes the file. The log's path lies under the home
 * folder, and the screen scale is taken from DPI. Installing the application font either sets the
 * loaded family at 9 points as the application font, or leaves the current font alone when the
 * file is missing. The two font slots change QApplication's font, and Qt runs them in declaration
 * order, missing file first.
 */
#include "tests/support/testsupport.h"

#include <QFile>
#include <QFontDatabase>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "core/startup.h"
#include "home/homerules.h"

class TestStartup : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void logAge_data()
    {
        QTest::addColumn<qint64>("ageSeconds");
        QTest::addColumn<bool>("removed");
        // 7 days 23 hours is still within seven days and is kept. Only more than 7 removes.
        QTest::newRow("7 days 23 hours kept") << qint64(7 * 86400 + 23 * 3600) << false;
        QTest::newRow("8 days removed") << qint64(8 * 86400) << true;
        QTest::newRow("one hour kept") << qint64(3600) << false;
        // A creation time an hour after now must also count as more than seven days.
        QTest::newRow("future time removed") << qint64(-3600) << true;
    }

    void logAge()
    {
        QFETCH(qint64, ageSeconds);
        QFETCH(bool, removed);
        // A fixed "now" keeps the day counts free of the real clock.
        const QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000);
        const QDateTime created = now.addSecs(-ageSeconds);
        QCOMPARE(Startup::logAgeDays(created, now) > 7, removed);
    }

    void pruneUsesTheFileTime()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("logger.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("log");
        file.close();
        const QDateTime created = Startup::creationTime(QFileInfo(path));
        QVERIFY(created.isValid());

        // The clock is 7 days 23 hours after the file's own creation time: the file is kept and
        // the call returns false.
        QVERIFY(!Startup::pruneLogFile(path, created.addSecs(7 * 86400 + 23 * 3600)));
        QVERIFY(QFile::exists(path));
        // 8 days and a minute later the file is removed and the call returns true.
        QVERIFY(Startup::pruneLogFile(path, created.addSecs(8 * 86400 + 60)));
        QVERIFY(!QFile::exists(path));
        // No file: the day count is still logged, and nothing is removed.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^ruler=+ \\d+ \\d+ -?\\d+$")));
        // The file is gone, so even 30 days removes nothing and returns false.
        QVERIFY(!Startup::pruneLogFile(path, created.addSecs(30 * 86400)));
    }

    void logFileLivesInDocuments()
    {
        QVERIFY(Startup::logFilePath().endsWith(QStringLiteral("/logger.txt")));
        QVERIFY(Startup::logFilePath().startsWith(TestSupport::homeFolder()));
    }

    void scaleFromDpi_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<float>("scale");
        // The expected values match the smaller DPI over 96: 120/96 = 1.25 for both 144 x 120 and
        // 120 x 192.
        QTest::newRow("144 x 120") << 144 << 120 << 1.25f;
        QTest::newRow("96 x 96") << 96 << 96 << 1.0f;
        QTest::newRow("120 x 192") << 120 << 192 << 1.25f;
        QTest::newRow("192 x 192") << 192 << 192 << 2.0f;
    }

    void scaleFromDpi()
    {
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(float, scale);
        QCOMPARE(HomeRules::scaleForDpi(x, y), scale);
    }

    void fontFallsBackWhenMissing()
    {
        const QFont before = QApplication::font();
        // A missing font file gives an empty family name.
        QVERIFY(Startup::installApplicationFont(QStringLiteral("/nonexistent/zh-hans.ttf")).isEmpty());
        QCOMPARE(QApplication::font(), before);
    }

    void fontIsSimplifiedChinese()
    {
        const QString family = Startup::installApplicationFont(
            QCoreApplication::applicationDirPath() + QStringLiteral("/font/zh-hans.ttf"));
        QCOMPARE(family, QStringLiteral("WenQuanYi Micro Hei"));
        QCOMPARE(QApplication::font().family(), family);
        QCOMPARE(QApplication::font().pointSize(), 9);
        // The stored default font name must now resolve to the installed family, compared without
        // case.
        QCOMPARE(QFont::substitute(QStringLiteral("微软雅黑")).toLower(), family.toLower());
        QVERIFY(QFontDatabase().writingSystems(family).contains(QFontDatabase::SimplifiedChinese));
    }
};

CAPLUME_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
