// The lock a running copy holds on an open draft: held against other
// processes and other locks in this one, dropped when its holder ends
// however it ends, blind to what the lock file holds, taken on a full disk,
// and never through a link.
#include "tests/support/testsupport.h"

#include "tests/home/draftcopy.h"

#include <QAtomicInt>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "home/draftlock.h"
#include "tests/support/filesizelimit.h"

namespace {

const QString kName = QStringLiteral("20260101000000");

QByteArray startCopy(QProcess &copy, const QString &folder)
{
    return DraftCopy::start(copy, folder, kName);
}

// Read-only also for root, who ignores the permission bits: the folder is
// made immutable then.
bool setReadOnly(const QString &path, bool readOnly)
{
    if (::geteuid() == 0) {
        const QString chattr = QStandardPaths::findExecutable(QStringLiteral("chattr"));
        return !chattr.isEmpty()
            && QProcess::execute(chattr, {readOnly ? QStringLiteral("+i") : QStringLiteral("-i"), path}) == 0;
    }
    return QFile::setPermissions(path, readOnly ? QFile::ReadOwner | QFile::ExeOwner
                                                : QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

class TestDraftLock : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString lockFile() const { return m_dir.path() + QStringLiteral("//") + kName + QStringLiteral(".lock"); }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        QFile::remove(lockFile());
        QDir(lockFile()).removeRecursively();
    }

    // Whatever a lock file holds, only a running holder counts: another
    // process holds it until it ends, however it ends; nothing is written
    // into the file, and letting go leaves it where it is.
    void onlyARunningHolderCounts_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<bool>("killed");
        QTest::newRow("no file") << false << QByteArray() << true;
        const QList<QPair<const char *, QByteArray>> files = {
            {"empty", QByteArray()},
            {"garbled", QByteArray("\x01\xfe garbage\n\n")},
            {"another host", QByteArray("4242\ncaplume\nold-machine-name\n")},
            {"this process", QByteArray::number(QCoreApplication::applicationPid()) + "\ncaplume\n"
                                 + QSysInfo::machineHostName().toUtf8() + "\n"},
        };
        for (const auto &file : files) {
            QTest::addRow("%s, holder killed", file.first) << true << file.second << true;
            QTest::addRow("%s, holder exits", file.first) << true << file.second << false;
        }
    }

    void onlyARunningHolderCounts()
    {
        QFETCH(bool, present);
        QFETCH(QByteArray, contents);
        QFETCH(bool, killed);
        if (present)
            TestSupport::writeBytes(lockFile(), contents);
        DraftLock mine;
        QCOMPARE(mine.tryLock(m_dir.path(), kName), DraftLock::Held);
        QCOMPARE(TestSupport::readBytes(lockFile()), contents);
        mine.release();
        QVERIFY(QFileInfo(lockFile()).isFile());
        QCOMPARE(TestSupport::readBytes(lockFile()), contents);

        QProcess other;
        QCOMPARE(startCopy(other, m_dir.path()), QByteArray("locked"));
        QCOMPARE(TestSupport::readBytes(lockFile()), contents);
        QCOMPARE(mine.tryLock(m_dir.path(), kName), DraftLock::Busy);
        QVERIFY(!mine.isHeld());
        if (killed)
            other.kill();
        else
            other.closeWriteChannel();
        QVERIFY(other.waitForFinished(30000));
        QCOMPARE(mine.tryLock(m_dir.path(), kName), DraftLock::Held);
        QProcess late;
        QCOMPARE(startCopy(late, m_dir.path()), QByteArray("busy"));
        QVERIFY(late.waitForFinished(30000));
    }

    // Two locks in one process conflict, and the second takes it once the
    // first lets go.
    void twoLocksInOneProcess()
    {
        DraftLock first, second;
        QCOMPARE(first.tryLock(m_dir.path(), kName), DraftLock::Held);
        QCOMPARE(first.tryLock(m_dir.path(), kName), DraftLock::Held);
        QCOMPARE(second.tryLock(m_dir.path(), kName), DraftLock::Busy);
        first.release();
        QCOMPARE(second.tryLock(m_dir.path(), kName), DraftLock::Held);
        QCOMPARE(first.tryLock(m_dir.path(), kName), DraftLock::Busy);
    }

    // The holder of a deleted draft removes the file while others open it:
    // a lock won on the removed file must not count, or two hold the draft
    // at once.
    void oneHolderWhileFilesComeAndGo()
    {
        QAtomicInt holders;
        QAtomicInt overlaps;
        QAtomicInt held;
        const QString folder = m_dir.path();
        QList<QThread *> threads;
        for (int t = 0; t < 4; ++t) {
            threads << QThread::create([&, folder] {
                for (int i = 0; i < 3000; ++i) {
                    DraftLock lock;
                    if (lock.tryLock(folder, kName) != DraftLock::Held)
                        continue;
                    if (holders.fetchAndAddOrdered(1) != 0)
                        overlaps.fetchAndAddOrdered(1);
                    held.fetchAndAddOrdered(1);
                    QThread::yieldCurrentThread();
                    holders.fetchAndAddOrdered(-1);
                    lock.discard();
                }
            });
            threads.last()->start();
        }
        for (QThread *thread : qAsConst(threads)) {
            QVERIFY(thread->wait(60000));
            delete thread;
        }
        QVERIFY(held.loadAcquire() > 0);
        QCOMPARE(overlaps.loadAcquire(), 0);
    }

    // A network file system grants an exclusive lock only on a descriptor
    // open for writing: where the file takes writes, the lock is held so.
    void heldOnAWritableDescriptor()
    {
        DraftLock lock;
        QCOMPARE(lock.tryLock(m_dir.path(), kName), DraftLock::Held);
        const QString held = QFileInfo(lockFile()).canonicalFilePath();
        int access = -1;
        const QStringList fds = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System);
        for (const QString &fd : fds) {
            if (QFile::symLinkTarget(QStringLiteral("/proc/self/fd/") + fd) != held)
                continue;
            const QByteArray info = TestSupport::readBytes(QStringLiteral("/proc/self/fdinfo/") + fd);
            for (const QByteArray &line : info.split('\n')) {
                if (line.startsWith("flags:"))
                    access = int(line.mid(6).trimmed().toInt(nullptr, 8) & O_ACCMODE);
            }
        }
        QCOMPARE(access, int(O_RDWR));
    }

    // The disk is full: the lock needs no room, new file or old.
    void fullDiskStillLocks()
    {
        for (bool existing : {false, true}) {
            if (existing)
                TestSupport::writeBytes(lockFile(), QByteArray());
            DraftLock lock;
            {
                FileSizeLimit full(0);
                QCOMPARE(lock.tryLock(m_dir.path(), kName), DraftLock::Held);
            }
            QProcess other;
            QCOMPARE(startCopy(other, m_dir.path()), QByteArray("busy"));
            QVERIFY(other.waitForFinished(30000));
        }
    }

    // No descriptor left for the lock: no lock, and the cause said in the
    // user's words.
    void noDescriptorLeft()
    {
        const int lowest = ::dup(0);
        QVERIFY(lowest >= 0);
        ::close(lowest);
        rlimit old;
        QCOMPARE(getrlimit(RLIMIT_NOFILE, &old), 0);
        rlimit none = old;
        none.rlim_cur = rlim_t(lowest);
        DraftLock lock;
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &none), 0);
        const DraftLock::State state = lock.tryLock(m_dir.path(), kName);
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &old), 0);
        QCOMPARE(state, DraftLock::Unavailable);
        QCOMPARE(lock.errorString(), QStringLiteral("打开的文件过多"));
    }

    // A folder that takes no new file: an existing lock file still locks
    // (it needs nothing new), a missing one cannot be made and says why.
    void readOnlyFolder_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::newRow("lock file there") << true;
        QTest::newRow("no lock file") << false;
    }

    void readOnlyFolder()
    {
        QFETCH(bool, existing);
        const QString folder = m_dir.filePath(QStringLiteral("readonly"));
        QVERIFY(QDir().mkpath(folder));
        const QString file = folder + QStringLiteral("//") + kName + QStringLiteral(".lock");
        if (existing)
            TestSupport::writeBytes(file, QByteArray());
        QVERIFY(setReadOnly(folder, true));
        DraftLock lock;
        const DraftLock::State state = lock.tryLock(folder, kName);
        QString cause = lock.errorString();
        lock.release();
        QVERIFY(setReadOnly(folder, false));
        QCOMPARE(state, existing ? DraftLock::Held : DraftLock::Unavailable);
        if (!existing)
            QCOMPARE(cause, QStringLiteral("没有写入权限"));
        QFile::remove(file);
    }

    // Something else in the lock's place: no lock, the cause said, nothing
    // followed or made, and no wait on a pipe.
    void nothingButAFileLocks_data() { TestSupport::addNonFileRows(); }

    void nothingButAFileLocks()
    {
        QFETCH(QString, kind);
        QFETCH(QString, cause);
        const QString target = m_dir.filePath(QStringLiteral("target"));
        QFile::remove(target);
        if (kind == QLatin1String("link"))
            TestSupport::writeBytes(target, "someone else's");
        TestSupport::putNonFile(kind, lockFile(), target);
        DraftLock lock;
        QCOMPARE(lock.tryLock(m_dir.path(), kName), DraftLock::Unavailable);
        QVERIFY2(lock.errorString().contains(cause), qPrintable(lock.errorString()));
        lock.release();
        if (kind == QLatin1String("link"))
            QCOMPARE(TestSupport::readBytes(target), QByteArray("someone else's"));
        else if (kind == QLatin1String("dangling"))
            QVERIFY(!QFileInfo::exists(target));
        QVERIFY(QFileInfo(lockFile()).isSymLink() || QFileInfo::exists(lockFile()));
        QFile::remove(lockFile());
    }
};

DRAFT_COPY_TEST_MAIN(TestDraftLock)
#include "tst_draftlock.moc"
