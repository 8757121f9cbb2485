/*
 * Tests the sound-picture strips end to end: the ffmpeg argument list built for one stretch, the
 * clearing of the strip folder, the runs made for clips of different lengths and for lengths that
 * make none, and how a stop flag, a second file or a hanging process end the work. initTestCase
 * builds the three clips once for every test, and tests that need real media call needMedia first
 * so they skip when no ffmpeg is found. Most tests watch the finished signal with a QSignalSpy,
 * then check the PNG names and picture sizes left in the form's strip folder.
 */
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "editor/form.h"
#include "editor/waveformstrips.h"
#include "tests/support/mediafixture.h"

namespace {

// Reads only the image header through QImageReader; a file it cannot read gives an invalid QSize,
// which fails any size comparison.
QSize pictureSize(const QString &path)
{
    return QImageReader(path).size();
}

// Sorted as strings, so "120.png" comes before "60.png"; the expected lists in stripsOfAClip_data
// follow this order.
QStringList pngsIn(const QString &dir)
{
    QStringList names = QDir(dir).entryList({QStringLiteral("*.png")}, QDir::Files);
    names.sort();
    return names;
}

} // namespace

// The sound pictures: one ffmpeg run per 60-second stretch, one after
// another, and the folder they go to.
class TestWaveform : public QObject
{
    Q_OBJECT

private:
    MediaFixture m_media;
    QString m_clip150;
    QString m_clip45;
    QString m_silent;

    void needMedia()
    {
        if (MediaFixture::ffmpeg().isEmpty())
            QSKIP("ffmpeg is not installed");
    }

private slots:
    // Without ffmpeg the clips stay empty and nothing fails here; the media tests then skip
    // through needMedia.
    void initTestCase()
    {
        if (MediaFixture::ffmpeg().isEmpty())
            return;
        // The true flag on the two sounding clips and false on silent.mp4 is what
        // clipWithoutSoundEnds relies on; 150 s spans three 60-second stretches and 45 s one.
        m_clip150 = m_media.video(QStringLiteral("long.mp4"), 150, 64, 48, 5, true);
        m_clip45 = m_media.video(QStringLiteral("short.mp4"), 45, 64, 48, 5, true);
        m_silent = m_media.video(QStringLiteral("silent.mp4"), 70, 64, 48, 5, false);
        QVERIFY2(!m_clip150.isEmpty() && !m_clip45.isEmpty() && !m_silent.isEmpty(),
                 qPrintable(m_media.lastError()));
    }

    void arguments_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<double>("media");
        QTest::addColumn<int>("pps");
        QTest::addColumn<QString>("length");
        QTest::addColumn<QString>("size");

        QTest::newRow("full stretch") << 60 << 150.0 << 100 << "60" << "3000x96";
        QTest::newRow("exactly 60 left") << 60 << 120.0 << 50 << "60" << "3000x96";
        // The length is what is left after start: 150 - 120 = 30 s, and 30 s at 50 pixels a second
        // gives 1500.
        QTest::newRow("short last stretch") << 120 << 150.0 << 50 << "30" << "1500x96";
        // 45 s at 200 pixels a second gives 9000.
        QTest::newRow("short at 200 pps") << 0 << 45.0 << 200 << "45" << "9000x96";
        // 12.3456789 is written with six significant digits as "12.3457", while 12.3456789 × 50 =
        // 617.28 is cut down to 617 pixels.
        QTest::newRow("fractional rest truncates width") << 0 << 12.3456789 << 50 << "12.3457"
                                                         << "617x96";
    }

    void arguments()
    {
        QFETCH(int, start);
        QFETCH(double, media);
        QFETCH(int, pps);
        QFETCH(QString, length);
        QFETCH(QString, size);
        // The media path holds a space; the expected list keeps it as one argument, with no
        // quoting added.
        const QStringList args = WaveformStrips::arguments(start, media, pps, QStringLiteral("/m/a b.mp4"),
                                                           QStringLiteral("/t/0.png"));
        const QStringList expected{QStringLiteral("-nostdin"), QStringLiteral("-ss"),
                                   QString::number(start), QStringLiteral("-t"), length,
                                   QStringLiteral("-i"), QStringLiteral("/m/a b.mp4"),
                                   QStringLiteral("-filter_complex"),
                                   QStringLiteral("showwavespic=s=%1:colors=0x156b4c:filter=average").arg(size),
                                   QStringLiteral("-frames:v"), QStringLiteral("1"),
                                   QStringLiteral("/t/0.png")};
        QCOMPARE(args, expected);
    }

    void removedircontentsKeepsTheFolder()
    {
        QTemporaryDir dir;
        const QString root = dir.path() + QStringLiteral("/timeline/");
        QVERIFY(QDir().mkpath(root + QStringLiteral("sub/deeper")));
        // A top-level file, a hidden one and one two folders down, so nested folders and hidden
        // names are both exercised.
        for (const QString &name : {QStringLiteral("0.png"), QStringLiteral(".hidden"),
                                    QStringLiteral("sub/deeper/x.png")}) {
            QFile f(root + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        Form::removedircontents(root);
        QVERIFY(QDir(root).exists());
        // Hidden entries are not listed, so they stay.
        QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral(".hidden")});
        // A missing folder is no error.
        Form::removedircontents(dir.path() + QStringLiteral("/none/"));
    }

    void lengthsThatMakeNoRuns_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::newRow("zero") << 0.0;
        QTest::newRow("negative") << -3.0;
        QTest::newRow("infinite") << qInf();
        QTest::newRow("not a number") << qQNaN();
    }

    // Each of these lengths must end inside start itself: finished is counted once without any
    // wait, no process runs, and the media path need not exist.
    void lengthsThatMakeNoRuns()
    {
        QTemporaryDir dir;
        WaveformStrips strips(dir.path() + QLatin1Char('/'));
        QSignalSpy done(&strips, &WaveformStrips::finished);
        QFETCH(double, seconds);
        strips.start(QStringLiteral("/nowhere.mp4"), seconds, 50);
        QVERIFY(!strips.isRunning());
        QCOMPARE(done.size(), 1);
    }

    void stripsOfAClip_data()
    {
        QTest::addColumn<bool>("longClip");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QList<int>>("widths");
        // Widths are in the sorted file order: 0.png and 60.png are full stretches, 120.png the
        // 30-second rest; 2250 for 45 s matches 50 pixels a second.
        QTest::newRow("150 s") << true
                               << QStringList{"0.png", "120.png", "60.png"} << QList<int>{3000, 1500, 3000};
        QTest::newRow("45 s") << false << QStringList{"0.png"} << QList<int>{2250};
    }

    void stripsOfAClip()
    {
        needMedia();
        QFETCH(bool, longClip);
        QFETCH(QStringList, files);
        QFETCH(QList<int>, widths);
        Form form;
        QSignalSpy done(form.strips(), &WaveformStrips::finished);
        form.setvideofile(longClip ? m_clip150 : m_clip45);
        // The wait covers the whole chain of runs, one after another.
        QVERIFY(done.wait(60000));
        QCOMPARE(pngsIn(form.stripDir()), files);
        for (int i = 0; i < files.size(); ++i)
            QCOMPARE(pictureSize(form.stripDir() + files.at(i)), QSize(widths.at(i), 96));
        // One picture is kept per file written.
        QCOMPARE(form.strips()->pictures().keys().size(), files.size());
        QVERIFY(!form.strips()->isRunning());
    }

    // A clip without sound must still send finished, with no file and no picture left.
    void clipWithoutSoundEnds()
    {
        needMedia();
        Form form;
        QSignalSpy done(form.strips(), &WaveformStrips::finished);
        form.setvideofile(m_silent);
        QVERIFY(done.wait(60000));
        QVERIFY(pngsIn(form.stripDir()).isEmpty());
        QVERIFY(form.strips()->pictures().isEmpty());
    }

    // The flag is set while the first run is going; that run still writes 0.png, and the current
    // time reads 0 right after the flag is set.
    void stopFlagStartsNoFurtherRun()
    {
        needMedia();
        Form form;
        QSignalSpy done(form.strips(), &WaveformStrips::finished);
        form.setvideofile(m_clip150);
        QVERIFY(form.strips()->isRunning());
        form.setstopflag(true);
        QCOMPARE(form.getcurtime(), 0);
        QVERIFY(done.wait(60000));
        // The extra wait lets a wrongly started next run show up before the checks.
        QTest::qWait(200);
        QVERIFY(!form.strips()->isRunning());
        QCOMPARE(pngsIn(form.stripDir()), QStringList{QStringLiteral("0.png")});
    }

    void secondFileReplacesTheFirst_data()
    {
        QTest::addColumn<bool>("duringPause");
        QTest::newRow("during a run") << false;
        QTest::newRow("during the pause between runs") << true;
    }

    // With duringPause the test waits for the first picture, when no process runs, before giving
    // the second file; either way only the 45-second clip's single strip may remain, and finished
    // is sent once.
    void secondFileReplacesTheFirst()
    {
        needMedia();
        QFETCH(bool, duringPause);
        Form form;
        QSignalSpy done(form.strips(), &WaveformStrips::finished);
        QSignalSpy made(form.strips(), &WaveformStrips::picturesChanged);
        form.setvideofile(m_clip150);
        QVERIFY(form.strips()->isRunning());
        if (duringPause) {
            made.clear();
            QVERIFY(made.wait(60000));
            QVERIFY(!form.strips()->isRunning());
        }
        form.setvideofile(m_clip45);
        QVERIFY(done.wait(60000));
        // Gives a stray second finished time to arrive before the count is checked.
        QTest::qWait(300);
        QCOMPARE(done.size(), 1);
        QCOMPARE(pngsIn(form.stripDir()), QStringList{QStringLiteral("0.png")});
        QCOMPARE(pictureSize(form.stripDir() + QStringLiteral("0.png")), QSize(2250, 96));
        QCOMPARE(form.strips()->pictures().value(0).width(), 2250);
    }

    // Needs no ffmpeg: a file that cannot be opened starts no run and leaves the media length at
    // 0.
    void mediaThatCannotBeOpened()
    {
        Form form;
        form.setvideofile(QStringLiteral("/no/such/file.mp4"));
        QVERIFY(!form.strips()->isRunning());
        QCOMPARE(form.mediaSeconds(), 0.0);
    }

    void aRunThatHangsIsKilled()
    {
        needMedia();
        // A stand-in "ffmpeg" that never ends.
        QTemporaryDir bin;
        const QString fake = bin.path() + QStringLiteral("/ffmpeg");
        QFile script(fake);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nexec sleep 30\n");
        script.close();
        // Without the owner's execute bit the script could not be started as a program.
        script.setPermissions(script.permissions() | QFile::ExeOwner);
        const QByteArray oldPath = qgetenv("PATH");
        // Putting the script's folder first on PATH makes "ffmpeg" resolve to the sleeping script;
        // ':' is the Unix PATH separator.
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + oldPath);

        QTemporaryDir dir;
        WaveformStrips strips(dir.path() + QLatin1Char('/'));
        // A 200 ms limit, far below the script's 30-second sleep.
        strips.setRunTimeLimit(200);
        QSignalSpy done(&strips, &WaveformStrips::finished);
        QElapsedTimer clock;
        clock.start();
        strips.start(m_clip45, 45, 50);
        qputenv("PATH", oldPath);
        // Two tries of the one stretch, each cut at the limit.
        QVERIFY(done.wait(10000));
        // Under 5000 ms shows each try was cut at the limit and not left to the sleep's end.
        QVERIFY(clock.elapsed() < 5000);
        QVERIFY(strips.pictures().isEmpty());
    }
};

CAPLUME_TEST_MAIN(TestWaveform)
#include "tst_waveform.moc"
