/*
 * Qt Test cases for SaveProcess, the worker thread that draws each subtitle cue as a transparent
 * PNG and writes a video.xml edit list beside the pictures. Cues reach it through
 * Global::p_videolist, which initTestCase points at m_list. setInfo takes the picture size,
 * folder, frame rate and a duration value, and start runs the thread. Progress and failures come
 * back as sendtext and sendfailed texts, with "100" meaning done. The cases check the files and
 * XML written, frame numbers at several rates, stopping or destroying a running export, and
 * failures from unwritable paths and a full disk.
 */
#include "tests/support/testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QDomDocument>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

#include "core/global.h"
#include "core/startup.h"
#include "core/subtitleentry.h"
#include "player/saveprocess.h"
#include "tests/support/filesizelimit.h"

namespace {

using TestSupport::cue;

// Returns the text of the first child element with that name; an absent element gives an empty
// string, so a missing tag shows up as a mismatch.
QString child(const QDomElement &e, const QString &name)
{
    return e.firstChildElement(name).text();
}

// Returns the tag names of all direct children in document order, so a comparison checks both
// which elements are written and their order.
QStringList childNames(const QDomElement &e)
{
    QStringList names;
    for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        names << c.tagName();
    return names;
}

} // namespace

class TestSaveProcess : public QObject
{
    Q_OBJECT

private:
    // Every output folder is made inside this temporary folder, which is removed along with the
    // test object.
    QTemporaryDir m_dir;
    // The cue list the worker reads through Global::p_videolist. Its entries are allocated on the
    // heap and deleted in cleanup.
    QList<SubtitleEntry *> m_list;

    // Runs the worker to the end and collects every text it sent. The spies are attached before
    // start so no emission is missed. On a timeout, QVERIFY returns only from this helper, but the
    // failure is still recorded.
    void run(SaveProcess &worker, QStringList &texts, QStringList &failures)
    {
        QSignalSpy text(&worker, &SaveProcess::sendtext);
        QSignalSpy failed(&worker, &SaveProcess::sendfailed);
        worker.start();
        QVERIFY(worker.wait(60000));
        for (const auto &args : text)
            texts << args.at(0).toString();
        for (const auto &args : failed)
            failures << args.at(0).toString();
    }

private slots:
    void initTestCase()
    {
        Startup::installApplicationFont(QCoreApplication::applicationDirPath() + QStringLiteral("/font/zh-hans.ttf"));
        QVERIFY(m_dir.isValid());
        // The worker reads cues through this global pointer, so anything a case appends to m_list
        // is seen without being passed.
        Global::p_videolist = &m_list;
        Global::Isonelanguagesub = true;
    }

    void cleanup()
    {
        // Deletes the cues after each case so the next one starts with an empty list.
        qDeleteAll(m_list);
        m_list.clear();
    }

    void threeCues()
    {
        m_list << cue(1000, 2500, QStringLiteral("第一句")) << cue(3000, 4000, QStringLiteral("second\nline"))
               << cue(5000, 6000, QStringLiteral("三"));
        const QString folder = m_dir.filePath(QStringLiteral("three"));
        SaveProcess worker;
        // Arguments as these cases use them: picture width and height, output folder, frame rate,
        // and a value that appears as the sequence duration and the timecode frame (250 here).
        worker.setInfo(320, 180, folder, 25.0, 250);
        // The run uses what setInfo took, not the list the editor goes on changing.
        qDeleteAll(m_list);
        m_list.clear();
        QStringList texts, failures;
        run(worker, texts, failures);
        // One progress text per picture, counted from 1 over the total, then "100" as the last
        // text once all files are written.
        QCOMPARE(texts, QStringList({QStringLiteral("正在保存PNG 1/3"), QStringLiteral("正在保存PNG 2/3"),
                                     QStringLiteral("正在保存PNG 3/3"), QStringLiteral("100")}));
        QVERIFY(failures.isEmpty());
        QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
        // Pictures are named by cue position starting at 1, with video.xml beside them, and no
        // other files.
        QCOMPARE(files, QStringList({"1.png", "2.png", "3.png", "video.xml"}));
        const QImage first(folder + QStringLiteral("/1.png"));
        QCOMPARE(first.size(), QSize(320, 180));
        QVERIFY(first.hasAlphaChannel());
        // Pixels that were not painted are fully transparent.
        QCOMPARE(qAlpha(first.pixel(0, 0)), 0);
        // The cue is drawn around its position, 10 % above the bottom.
        int opaque = 0;
        for (int y = 0; y < first.height(); ++y)
            for (int x = 0; x < first.width(); ++x)
                if (qAlpha(first.pixel(x, y)) > 200) {
                    // Every strongly opaque pixel must lie in the lower half, that is below row 90
                    // of 180.
                    QVERIFY2(y > 180 / 2, qPrintable(QStringLiteral("painted at row %1").arg(y)));
                    ++opaque;
                }
        QVERIFY(opaque > 0);

        QFile xmlFile(folder + QStringLiteral("/video.xml"));
        QVERIFY(xmlFile.open(QIODevice::ReadOnly));
        const QByteArray bytes = xmlFile.readAll();
        QVERIFY(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
        // The XML declaration and the four-space indentation are checked on the raw bytes before
        // parsing.
        QVERIFY(bytes.contains("\n    <sequence id=\"XML字幕序列\">"));
        QDomDocument doc;
        QVERIFY(doc.setContent(bytes));
        QCOMPARE(doc.documentElement().tagName(), QStringLiteral("xmeml"));
        QCOMPARE(doc.documentElement().attribute(QStringLiteral("version")), QStringLiteral("5"));
        QVERIFY(doc.toString().contains(QStringLiteral("<!--本字幕由 Tarnwick Pro 2.4.1-->")));
        const QDomElement seq = doc.documentElement().firstChildElement(QStringLiteral("sequence"));
        // The children of the sequence must appear in exactly this order.
        QCOMPARE(childNames(seq), QStringList({"updatebehavior", "name", "duration", "rate", "timecode", "in", "out",
                                               "width", "height", "media", "ismasterclip"}));
        // The sequence name carries the rate with one decimal, as 25.0.
        QCOMPARE(child(seq, "name"), QStringLiteral("XML字幕序列_25.0p_Subtitle"));
        QCOMPARE(child(seq, "duration"), QStringLiteral("250"));
        QCOMPARE(child(seq, "width"), QStringLiteral("320"));
        const QDomElement video = seq.firstChildElement("media").firstChildElement("video");
        // A format element and two tracks: the first track is empty, as checked below, and the
        // second holds one clipitem per cue.
        QCOMPARE(childNames(video), QStringList({"format", "track", "track"}));
        const QDomElement track = video.firstChildElement("track").nextSiblingElement("track");
        QCOMPARE(childNames(track), QStringList({"clipitem", "clipitem", "clipitem", "enabled", "locked"}));
        const QDomElement second = track.firstChildElement("clipitem").nextSiblingElement("clipitem");
        // Each clip names its own picture, here 2.png for the second cue, in both its id and its
        // file's pathurl.
        QCOMPARE(second.attribute("id"), QStringLiteral("2.png"));
        QCOMPARE(child(second, "masterclipid"), QStringLiteral("1.png1"));
        QCOMPARE(second.firstChildElement("file").attribute("id"), QStringLiteral("1"));
        QCOMPARE(childNames(second),
                 QStringList({"name", "duration", "rate", "in", "out", "start", "end", "pixelaspectratio",
                              "stillframe", "anamorphic", "alphatype", "masterclipid", "file", "sourcetrack",
                              "fielddominance"}));
        QCOMPARE(child(second.firstChildElement("file"), "pathurl"), QStringLiteral("2.png"));

        const QDomElement timecode = seq.firstChildElement("timecode");
        QCOMPARE(childNames(timecode), QStringList({"rate", "string", "frame", "source", "displayformat"}));
        // The sequence timecode starts at one hour, is non-drop-frame, and its frame equals the
        // duration value given to setInfo.
        QCOMPARE(child(timecode, "string"), QStringLiteral("01:00:00:00"));
        QCOMPARE(child(timecode, "frame"), QStringLiteral("250"));
        QCOMPARE(child(timecode, "displayformat"), QStringLiteral("NDF"));
        const QStringList sample({"rate", "width", "height", "pixelaspectratio", "anamorphic"});
        const QDomElement format = video.firstChildElement("format").firstChildElement("samplecharacteristics");
        QCOMPARE(childNames(format), sample);
        QCOMPARE(child(format, "height"), QStringLiteral("180"));
        QCOMPARE(childNames(video.firstChildElement("track")), QStringList({"enabled", "locked"}));
        const QDomElement file = second.firstChildElement("file");
        QCOMPARE(childNames(file), QStringList({"name", "pathurl", "rate", "duration", "width", "height", "media"}));
        // The file's duration is 2 here, although the cue lasts 1000 ms, which is 25 frames.
        QCOMPARE(child(file, "duration"), QStringLiteral("2"));
        const QDomElement fileVideo = file.firstChildElement("media").firstChildElement("video");
        QCOMPARE(childNames(fileVideo), QStringList({"duration", "stillframe", "samplecharacteristics"}));
        QCOMPARE(childNames(fileVideo.firstChildElement("samplecharacteristics")), sample);
        QCOMPARE(child(second.firstChildElement("sourcetrack"), "mediatype"), QStringLiteral("video"));
        QCOMPARE(child(second, "fielddominance"), QStringLiteral("none"));
        QCOMPARE(child(second, "alphatype"), QStringLiteral("straight"));
    }

    // Rows for one cue written by writeEditList with a duration value of 1000. The timebase is the
    // rate rounded (29.97 gives 30, 23.976 gives 24). Start and end are ms × fps ÷ 1000,
    // truncated. In is always 1500, and out is 1500 plus end − start.
    void frameNumbers_data()
    {
        QTest::addColumn<double>("fps");
        QTest::addColumn<int>("startMs");
        QTest::addColumn<int>("endMs");
        QTest::addColumn<QString>("timebase");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("duration");
        QTest::newRow("25") << 25.0 << 1000 << 2500 << "25" << "25" << "62" << "1537" << "3251";
        // At 29.97, 1000 ms gives 29.97, truncated to 29, and 2500 ms gives 74.925, truncated to
        // 74; out = 1500 + 45 = 1545.
        QTest::newRow("29.97") << 29.97 << 1000 << 2500 << "30" << "29" << "74" << "1545" << "3251";
        QTest::newRow("23.976") << 23.976 << 1000 << 2500 << "24" << "23" << "59" << "1536" << "3251";
        // 3600000 ms at 25 fps is frame 90000, and one second later is 90025; out = 1500 + 25 =
        // 1525.
        QTest::newRow("hour mark") << 25.0 << 3600000 << 3601000 << "25" << "90000" << "90025" << "1525" << "3251";
        // A 200 s cue spans 5000 frames, giving out 6500. The duration, 3251 in the short rows,
        // grows to 6501 so that out stays inside the clip.
        QTest::newRow("long cue keeps the clip valid") << 25.0 << 0 << 200000 << "25" << "0" << "5000" << "6500"
                                                       << "6501";
    }
    void frameNumbers()
    {
        QFETCH(double, fps);
        QFETCH(int, startMs);
        QFETCH(int, endMs);
        QFETCH(QString, timebase);
        const QString path = m_dir.filePath(QStringLiteral("rates.xml"));
        // Copies the entry returned by cue(); the unique_ptr deletes the heap original at the end
        // of the statement.
        const SubtitleEntry e = *std::unique_ptr<SubtitleEntry>(cue(startMs, endMs, QStringLiteral("x")));
        // writeEditList is static and runs without the thread. It takes {text, start, end} rows,
        // the size, the rate and the duration value, and its result is checked for success.
        QVERIFY(SaveProcess::writeEditList(path, {{e.text, e.starttime, e.endtime}}, 1920, 1080, fps, 1000));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QDomDocument doc;
        QVERIFY(doc.setContent(&f));
        const QDomElement seq = doc.documentElement().firstChildElement("sequence");
        QCOMPARE(child(seq.firstChildElement("rate"), "timebase"), timebase);
        // ntsc is TRUE in every row, the 25 fps rows included.
        QCOMPARE(child(seq.firstChildElement("rate"), "ntsc"), QStringLiteral("TRUE"));
        const QDomElement clip = doc.elementsByTagName("clipitem").at(0).toElement();
        QFETCH(QString, start);
        QCOMPARE(child(clip, "start"), start);
        QFETCH(QString, end);
        QFETCH(QString, out);
        QFETCH(QString, duration);
        QCOMPARE(child(clip, "end"), end);
        QCOMPARE(child(clip, "in"), QStringLiteral("1500"));
        QCOMPARE(child(clip, "out"), out);
        QCOMPARE(child(clip, "duration"), duration);
        QCOMPARE(child(clip.firstChildElement("rate"), "timebase"), timebase);
    }

    // Stopped or destroyed (the program quits) during a large export: the
    // thread ends within a picture, its pictures go, a folder it made goes,
    // and a folder that was there stays with the user's files. A second
    // export is refused while one runs.
    void stoppedExportRemovesItsOutput_data()
    {
        QTest::addColumn<bool>("destroy");
        QTest::addColumn<bool>("folderExisted");
        QTest::newRow("stop, new folder") << false << false;
        QTest::newRow("stop, user's folder") << false << true;
        QTest::newRow("quit, new folder") << true << false;
        QTest::newRow("quit, user's folder") << true << true;
    }

    void stoppedExportRemovesItsOutput()
    {
        QFETCH(bool, destroy);
        QFETCH(bool, folderExisted);
        // 20000 cues make the export long enough that it is still running when it is stopped.
        for (int i = 0; i < 20000; ++i)
            m_list << cue(i * 1000, i * 1000 + 500, QStringLiteral("第%1句").arg(i));
        // The data tag gives each row its own folder.
        const QString folder = m_dir.filePath(QStringLiteral("stopped-%1").arg(QTest::currentDataTag()));
        const QString keep = folder + QStringLiteral("/keep.txt");
        if (folderExisted) {
            QVERIFY(QDir().mkpath(folder));
            TestSupport::writeBytes(keep, "mine");
        }
        auto worker = std::make_unique<SaveProcess>();
        QVERIFY(worker->setInfo(320, 180, folder, 25.0, 1000));
        worker->start();
        // Waits until the third picture exists, so the thread is mid-export and has already
        // written files.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(folder + QStringLiteral("/3.png")), 10000);
        // While a run is in progress setInfo returns false, and it must not create the second
        // folder, which is checked at the end.
        QVERIFY(!worker->setInfo(320, 180, m_dir.filePath(QStringLiteral("second")), 25.0, 1000));

        QElapsedTimer stopping;
        stopping.start();
        if (destroy) {
            // Destroying the worker must itself end the thread and remove the output, as happens
            // when the program quits.
            worker.reset();
        } else {
            worker->stop();
            QVERIFY(worker->wait(10000));
        }
        // Stopping must take under 2000 ms even though thousands of pictures remain.
        QVERIFY2(stopping.elapsed() < 2000, qPrintable(QString::number(stopping.elapsed())));
        QCOMPARE(QFileInfo::exists(folder), folderExisted);
        if (folderExisted)
            QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("keep.txt")});
        QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("second"))));
    }

    void emptyListSendsOnlyDone()
    {
        const QString folder = m_dir.filePath(QStringLiteral("empty"));
        QVERIFY(QDir().mkpath(folder));
        SaveProcess worker;
        worker.setInfo(320, 180, folder, 25.0, 100);
        QStringList texts, failures;
        run(worker, texts, failures);
        // With no cues, only "100" is sent and nothing is written, not even video.xml.
        QCOMPARE(texts, QStringList({QStringLiteral("100")}));
        QVERIFY(failures.isEmpty());
        QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());
    }

    // A folder that cannot be made: the failure text and never "100".
    void unwritableFolderFails()
    {
        m_list << cue(0, 1000, QStringLiteral("一"));
        QFile blocker(m_dir.filePath(QStringLiteral("plainfile")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        SaveProcess worker;
        // The output path lies under a regular file, so the folder cannot be created.
        worker.setInfo(320, 180, blocker.fileName() + QStringLiteral("/out"), 25.0, 100);
        QStringList texts, failures;
        run(worker, texts, failures);
        // A failed run must not send "100", which would read as done.
        QVERIFY(!texts.contains(QStringLiteral("100")));
        QCOMPARE(failures.size(), 1);
        QVERIFY(failures.first().startsWith(QStringLiteral("保存失败: ")));
    }

    // The disk fills part way through the export: it stops at the first file
    // that fails, says which and why, and removes what it wrote.
    void fullDiskStopsAndCleansUp_data()
    {
        QTest::addColumn<int>("shortCues");
        QTest::addColumn<bool>("longLast");
        QTest::addColumn<QString>("failedFile");
        QTest::newRow("a picture") << 2 << true << "3.png";
        QTest::newRow("the edit list") << 30 << false << "video.xml";
    }

    void fullDiskStopsAndCleansUp()
    {
        QFETCH(int, shortCues);
        QFETCH(bool, longLast);
        QFETCH(QString, failedFile);
        for (int i = 0; i < shortCues; ++i)
            m_list << cue(i * 1000, i * 1000 + 500, QStringLiteral("一"));
        if (longLast)
            m_list << cue(90000, 91000, QStringLiteral("很长的一句字幕，写满整个画面的宽度\n第二行也一样长的字幕文字\n第三行"));
        // The room: the largest short picture fits, the failing file does not.
        const QString trial = m_dir.filePath(QStringLiteral("trial"));
        // A first run with no size limit writes every file so that their sizes can be measured.
        SaveProcess measure;
        measure.setInfo(320, 180, trial, 25.0, 100);
        QStringList texts, failures;
        run(measure, texts, failures);
        QVERIFY(failures.isEmpty());
        qint64 room = 0;
        // room is the size of the largest short picture, which the limit must still allow.
        for (int i = 1; i <= shortCues; ++i)
            room = qMax(room, QFileInfo(trial + QStringLiteral("/%1.png").arg(i)).size());
        // The failing file must be more than 64 bytes larger than room, so a limit of room + 32
        // lets every short picture through and stops that file. In "a picture", the three-line
        // last cue makes 3.png the largest. In "the edit list", 30 cues make video.xml the
        // largest.
        QVERIFY(QFileInfo(trial + QLatin1Char('/') + failedFile).size() > room + 64);

        const QString folder = m_dir.filePath(QStringLiteral("full"));
        SaveProcess worker;
        worker.setInfo(320, 180, folder, 25.0, 100);
        texts.clear();
        {
            // FileSizeLimit caps the size of files written while it is in scope; the block ends
            // the cap before the checks below.
            FileSizeLimit limit(rlim_t(room + 32));
            run(worker, texts, failures);
        }
        QVERIFY(!texts.contains(QStringLiteral("100")));
        QCOMPARE(failures.size(), 1);
        // The failure text must name the file that failed and give the disk-full reason.
        QVERIFY2(failures.first().startsWith(QStringLiteral("保存失败: ")) && failures.first().contains(failedFile)
                     && failures.first().contains(QStringLiteral("磁盘空间不足")),
                 qPrintable(failures.first()));
        // The folder did not exist before, so it must be gone entirely; if it is not, the message
        // lists the files that remain.
        QVERIFY2(!QFileInfo::exists(folder), qPrintable(QDir(folder).entryList(QDir::Files).join(' ')));
    }

    // "video.xml" that cannot be replaced (a folder of that name).
    void unwritableEditListFails()
    {
        m_list << cue(0, 1000, QStringLiteral("一"));
        const QString folder = m_dir.filePath(QStringLiteral("xmlblocked"));
        // A folder named video.xml makes the edit list unwritable, while the picture can still be
        // saved.
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/video.xml")));
        SaveProcess worker;
        worker.setInfo(320, 180, folder, 25.0, 100);
        QStringList texts, failures;
        run(worker, texts, failures);
        // The picture's progress text is the only text sent; the failure comes from the edit list,
        // and "100" never follows.
        QCOMPARE(texts, QStringList({QStringLiteral("正在保存PNG 1/1")}));
        QCOMPARE(failures.size(), 1);
        QVERIFY(failures.first().startsWith(QStringLiteral("保存失败: ")));
        QVERIFY(failures.first().contains(QStringLiteral("video.xml")));
    }
};

CAPLUME_TEST_MAIN(TestSaveProcess)
#include "tst_saveprocess.moc"
