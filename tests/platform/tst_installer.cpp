// Starting a downloaded installer: the desktop's opener gets the file as its
// one argument, detached; nothing starts when the file or the opener is
// missing, and the file's permissions stay as they were.
#include "tests/support/testsupport.h"

#include <QTemporaryDir>

#include "platform/installer.h"

// Each test points PATH at one folder of the temporary directory, so the only xdg-open that can be
// found is the recording script, or none at all.
class TestInstaller : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QByteArray m_path;
    // The script writes this record under a ".part" name and then moves it into place, so once the
    // file exists it is complete.
    QString m_record;

    // An xdg-open that writes its arguments, one a line, to the record.
    void writeOpener(const QString &folder)
    {
        const QString script = folder + QStringLiteral("/xdg-open");
        // "$@" keeps each argument whole, so a path with a space, such as "new
        // version/update.deb", is recorded as one line.
        TestSupport::writeBytes(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \""
                                            + m_record.toUtf8() + ".part\"\n/bin/mv \"" + m_record.toUtf8()
                                            + ".part\" \"" + m_record.toUtf8() + "\"\n");
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_path = qgetenv("PATH");
        m_record = m_dir.filePath(QStringLiteral("opened.txt"));
        QDir().mkpath(m_dir.filePath(QStringLiteral("bin")));
        QDir().mkpath(m_dir.filePath(QStringLiteral("empty")));
        writeOpener(m_dir.filePath(QStringLiteral("bin")));
    }

    void cleanupTestCase()
    {
        qputenv("PATH", m_path);
    }

    void init()
    {
        // Removing the record first means a record left by an earlier test cannot pass or fail
        // this one.
        QFile::remove(m_record);
    }

    void opensTheFileWithTheDesktop()
    {
        qputenv("PATH", m_dir.filePath(QStringLiteral("bin")).toUtf8());
        const QString installer = m_dir.filePath(QStringLiteral("new version/update.deb"));
        QDir().mkpath(QFileInfo(installer).absolutePath());
        TestSupport::writeBytes(installer, "package");
        const QFile::Permissions before = QFile::permissions(installer);

        QVERIFY(Installer::start(installer));
        // The opener runs detached, so the record may appear only after start returns; the test
        // polls for up to 5 s.
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(m_record); }, 5000));
        QCOMPARE(TestSupport::readBytes(m_record), installer.toUtf8() + "\n");
        QCOMPARE(QFile::permissions(installer), before);
        // The file was not executable to begin with, so the unchanged permissions show that
        // starting it did not set the execute bit.
        QVERIFY(!(before & QFile::ExeOwner));
    }

    void nothingToStart_data()
    {
        QTest::addColumn<bool>("fileThere");
        QTest::addColumn<bool>("openerThere");
        QTest::newRow("no file") << false << true;
        QTest::newRow("no opener") << true << false;
        QTest::newRow("a folder") << true << true;
    }

    void nothingToStart()
    {
        QFETCH(bool, fileThere);
        QFETCH(bool, openerThere);
        // With openerThere false, PATH is the empty folder and no xdg-open is reachable.
        qputenv("PATH", m_dir.filePath(QLatin1String(openerThere ? "bin" : "empty")).toUtf8());
        QString target = m_dir.filePath(QStringLiteral("absent.deb"));
        // The "a folder" row has both flags set: the opener is present, so start can fail only
        // because the target is a folder.
        if (fileThere && openerThere)
            target = m_dir.filePath(QStringLiteral("empty")); // a folder is no installer
        else if (fileThere)
            TestSupport::writeBytes(target = m_dir.filePath(QStringLiteral("there.deb")), "package");
        QVERIFY(!Installer::start(target));
        // This gives a wrongly started detached opener time to write its record before the check.
        QTest::qWait(100);
        QVERIFY(!QFile::exists(m_record));
    }

    void replacedStarterTakesOver()
    {
        QStringList calls;
        Installer::setStarter([&calls](const QString &path) {
            calls << path;
            return true;
        });
        QVERIFY(Installer::start(QStringLiteral("/nowhere/update.deb")));
        // After the default starter is restored, PATH is pointed at the empty folder, so the
        // second start fails and the replaced starter is not called again.
        Installer::setStarter(Installer::Starter());
        QCOMPARE(calls, QStringList{QStringLiteral("/nowhere/update.deb")});
        qputenv("PATH", m_dir.filePath(QStringLiteral("empty")).toUtf8());
        QVERIFY(!Installer::start(QStringLiteral("/nowhere/update.deb")));
    }
};

CAPLUME_TEST_MAIN(TestInstaller)
#include "tst_installer.moc"
