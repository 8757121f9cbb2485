// Every writer of the program on a disk that fills part way: a file-size
// limit makes writes past a few kilobytes fail (as a full disk does), and
// each writer must report the failure and leave the old file byte for byte.
#include "tests/support/testsupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <functional>

#include "core/bilingualcheck.h"
#include "core/helpers.h"
#include "core/networklib.h"
#include "core/subtitleentry.h"
#include "core/subtitlewriter.h"
#include "core/wholefilewriter.h"
#include "account/logindialog.h"
#include "player/saveprocess.h"
#include "speech/asrdata.h"
#include "tests/support/fakehttpserver.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/pagedownloadroad.h"

namespace {

// Byte ceiling for the file-size limit while a writer runs. Every row's output is larger: 6000
// bytes of whole file, a 300 KiB copy source, a 10 KiB download body, a noise picture. The failure
// therefore hits part way through the write rather than before it starts.
const rlim_t kRoom = 4096;

using Writer = std::function<bool(const QString &target, QString *error)>;

// Builds count cues one second apart, each 800 ms long; for example i = 2 gives 2000 to 2800 ms.
// The caller owns the returned pointers, and cleanupTestCase frees them.
QList<SubtitleEntry *> cues(int count)
{
    QList<SubtitleEntry *> list;
    for (int i = 0; i < count; ++i)
        list.append(TestSupport::cue(i * 1000, i * 1000 + 800, QStringLiteral("第%1句字幕").arg(i)));
    return list;
}

// Noise does not compress: the picture's file is larger than the room.
QImage noise(int side)
{
    // ARGB32 keeps one 32-bit word per pixel, so each scan line can be filled as an array of
    // quint32.
    QImage image(side, side, QImage::Format_ARGB32);
    // A fixed seed gives the same picture on every run.
    quint32 state = 12345;
    for (int y = 0; y < side; ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < side; ++x) {
            // Linear congruential step. Unsigned overflow wraps modulo 2^32, which is well
            // defined, so every pixel gets a new pseudo-random word.
            state = state * 1664525u + 1013904223u;
            line[x] = state;
        }
    }
    return image;
}

} // namespace

// Registers the std::function type so it can be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(Writer)

class TestFullDisk : public QObject
{
    Q_OBJECT

private:
    // Holds every file of the run; each test row makes its own subfolder inside it.
    QTemporaryDir m_dir;
    FakeHttpServer m_server;
    QList<SubtitleEntry *> m_few;  // their file fits in Qt's write buffer
    QList<SubtitleEntry *> m_many; // theirs does not
    // Path of the 300 KiB file that the copy row reads.
    QString m_source;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_server.isListening());
        // 250 cues give a file small enough to sit in the write buffer, while 20000 cues push
        // writes to disk before closing. The two rows therefore reach the limit at different
        // moments.
        m_few = cues(250);
        m_many = cues(20000);
        m_source = m_dir.filePath(QStringLiteral("source.bin"));
        // 300 * 1024 = 307200 bytes, far past kRoom.
        TestSupport::writeBytes(m_source, QByteArray(300 * 1024, 's'));
        // /file answers with 10240 bytes, past kRoom, so the download fails while it is saving.
        m_server.route("/file", FakeHttpServer::text(200, QByteArray(10 * 1024, 'd')));
    }

    void cleanupTestCase()
    {
        // Runs after all rows, so the cue pointers captured by the row lambdas stay valid for
        // every writer call.
        qDeleteAll(m_few);
        qDeleteAll(m_many);
    }

    void writerKeepsOldFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Writer>("writer");
        const QByteArray utf8("UTF-8");
        // The [=] lambdas capture these local copies, so each row carries its own lists, path and
        // URL.
        const QList<SubtitleEntry *> few = m_few, many = m_many;
        const QString source = m_source;
        const QString url = m_server.url(QStringLiteral("/file"));

        QTest::newRow("whole file") << "a.bin" << Writer([](const QString &t, QString *e) {
            return writeWholeFile(t, QByteArray(6000, 'w'), e);
        });
        QTest::newRow("srt in the buffer") << "a.srt" << Writer([=](const QString &t, QString *e) {
            return writeSrtFile(t, few, utf8, e);
        });
        QTest::newRow("srt past the buffer") << "a.srt" << Writer([=](const QString &t, QString *e) {
            return writeSrtFile(t, many, utf8, e);
        });
        QTest::newRow("txt") << "a.txt" << Writer([=](const QString &t, QString *e) {
            return writeTxtFile(t, few, utf8, e);
        });
        QTest::newRow("text") << "a.txt" << Writer([=](const QString &t, QString *e) {
            return writeTextFile(t, QString(6000, QLatin1Char('x')), utf8, false, LineEnds::CrLf, e);
        });
        QTest::newRow("picture") << "a.png" << Writer([=](const QString &t, QString *e) {
            return saveImageAtomically(noise(60), t, nullptr, e);
        });
        QTest::newRow("copy") << "a.bin" << Writer([=](const QString &t, QString *e) {
            return copyFileToPath(source, t, true, e);
        });
        // The result's errorText becomes the writer's error, so the disk-full check applies to
        // downloads too.
        QTest::newRow("download") << "a.bin" << Writer([=](const QString &t, QString *e) {
            const NetworkLib::Result result = NetworkLib::download(QUrl(url), t);
            *e = result.errorText;
            return result.ok();
        });
        QTest::newRow("page download") << "a.srt" << Writer([=](const QString &t, QString *e) {
            // A LoginDialog is created for each call. The returned text both fills the error and,
            // through saved, decides success.
            LoginDialog dialog;
            *e = PageDownloadRoad::download(dialog, url, t);
            return PageDownloadRoad::saved(*e);
        });
        QTest::newRow("recognition result") << "a.srt" << Writer([=](const QString &t, QString *e) {
            QString srt;
            for (int i = 0; i < 200; ++i)
                srt += QStringLiteral("%1\n00:00:%2,000 --> 00:00:%2,500\n第%1句识别结果\n\n").arg(i + 1).arg(i % 60, 2, 10, QLatin1Char('0'));
            // Builds 200 cues; %2 is i % 60 padded to two digits. For example, i = 7 gives
            // "00:00:07,000 --> 00:00:07,500".
            return ASRData::fromSrtText(srt).save(t, QString(), ASRData::kSourceOnly, e);
        });
        QTest::newRow("two-language draft") << "a.srt" << Writer([=](const QString &t, QString *e) {
            QList<SubtitleBlock> blocks;
            for (int i = 0; i < 200; ++i) {
                SubtitleBlock block;
                block.timeLine = QStringLiteral("00:00:01,000 --> 00:00:02,000");
                block.text = QStringLiteral("hello %1\n你好\n\n").arg(i);
                blocks.append(block);
            }
            return BilingualCheck::writeBlocks(t, blocks, e);
        });
        QTest::newRow("edit list") << "video.xml" << Writer([=](const QString &t, QString *e) {
            QVector<SaveProcess::Cue> list;
            for (int i = 0; i < 20; ++i)
                list.append({QStringLiteral("字幕"), QTime(0, 0, i), QTime(0, 0, i, 500)});
            return SaveProcess::writeEditList(t, list, 1920, 1080, 25.0, 1000, e);
        });
    }

    void writerKeepsOldFile()
    {
        QFETCH(QString, name);
        QFETCH(Writer, writer);
        // Each row gets a fresh subfolder, so the leftover check sees only this row's files.
        QTemporaryDir folder(m_dir.filePath(QStringLiteral("XXXXXX")));
        const QString target = folder.filePath(name);
        // "the old file\n" is 13 bytes, repeated 20 times to make 260 bytes. It is written before
        // the limit exists.
        const QByteArray old = QByteArray("the old file\n").repeated(20);
        TestSupport::writeBytes(target, old);

        QString error;
        bool written;
        {
            // The limit object lives only for the writer call. The reads and comparisons after the
            // block therefore run outside its scope.
            FileSizeLimit limit(kRoom);
            written = writer(target, &error);
        }
        QVERIFY(!written);
        // The error must carry the disk-full message; the message is printed when the check fails.
        QVERIFY2(error.contains(QStringLiteral("磁盘空间不足")), qPrintable(error));
        QCOMPARE(TestSupport::readBytes(target), old);
        // Nothing half-written is left beside it.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
    }

    // Something else in the file's place is refused and never followed.
    void notARegularFile_data() { TestSupport::addNonFileRows(); }

    // Each row puts a non-file entry, such as a link, where the draft would go. Writing there must
    // fail with that row's cause.
    void notARegularFile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, cause);
        QTemporaryDir folder(m_dir.filePath(QStringLiteral("XXXXXX")));
        const QString target = folder.filePath(QStringLiteral("draft.srt"));
        const QString other = folder.filePath(QStringLiteral("other"));
        const QByteArray otherBytes("someone else's file");
        // Only the link row needs a real file for the link to point at.
        if (kind == QLatin1String("link"))
            TestSupport::writeBytes(other, otherBytes);
        TestSupport::putNonFile(kind, target, other);
        // Listing with System and Hidden includes special entries. Comparing it afterwards shows
        // that nothing was added, removed or replaced.
        const QStringList before = QDir(folder.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden);
        QString error;
        // No size limit is active here, so the refusal can come only from the kind of entry at the
        // target.
        QVERIFY(!writeWholeFile(target, "new", &error));
        QVERIFY2(error.contains(cause), qPrintable(error));
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden), before);
        // The link target's bytes are unchanged, which shows the write did not go through the
        // link.
        if (kind == QLatin1String("link"))
            QCOMPARE(TestSupport::readBytes(other), otherBytes);
    }
};

CAPLUME_TEST_MAIN(TestFullDisk)
#include "tst_fulldisk.moc"
