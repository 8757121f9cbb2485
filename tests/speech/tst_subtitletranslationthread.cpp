/*
 * Drives SubtitleTranslationThread against a fake translation service and checks the signals each
 * run emits. Each test writes SRT input built by srt() into one shared temporary folder, wraps the
 * job in a Recorder that logs every signal as text, and runs it to its end through run(). Before
 * each test, init() installs a fresh FakeTranslator and resets the shared request timeout. Tests
 * shape the fake's replies per call with setAdjust to add delays, stalls or HTTP errors. The
 * checks cover output naming, progress arithmetic, load errors, cancellation and partial failure.
 */
#include "tests/support/faketranslator.h"
#include "tests/support/testsupport.h"

#include "speech/subtitletranslationthread.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

namespace {

using Kind = FakeTranslator::Kind;

// Builds count SRT cues numbered from 1. Cue i runs from second i to half a second later and reads
// "seg i" plus suffix, so srt(2) gives "seg 1" at 00:00:01,000 and "seg 2" at 00:00:02,000. The
// seconds field is the index padded to two digits, so the largest count used here, 25, ends at
// 00:00:25,500.
QByteArray srt(int count, const QString &suffix = QString())
{
    QString text;
    for (int i = 1; i <= count; ++i)
        text += QStringLiteral("%1\n00:00:%2,000 --> 00:00:%2,500\nseg %1%3\n\n")
                    .arg(i)
                    .arg(i, 2, 10, QLatin1Char('0'))
                    .arg(suffix);
    return text.toUtf8();
}

// Every signal of a job, in order, as text.
class Recorder : public QObject
{
public:
    // The lambdas belong to an object on the test thread while the job emits from its own thread,
    // so the signals arrive queued. They appear only once the event loop runs, which run() does
    // after the wait.
    explicit Recorder(SubtitleTranslationThread *job)
    {
        connect(job, &SubtitleTranslationThread::progressUpdated, this,
                [this](int p) { progress << p; events << QStringLiteral("progress %1").arg(p); });
        connect(job, &SubtitleTranslationThread::statusUpdated, this,
                [this](const QString &s) { events << QStringLiteral("status ") + s; });
        connect(job, &SubtitleTranslationThread::translationCompleted, this,
                [this](const QString &path, const ASRData &data) {
                    outputPath = path;
                    result = data;
                    events << QStringLiteral("completed");
                });
        connect(job, &SubtitleTranslationThread::translationFailed, this,
                [this](const QString &error) { events << QStringLiteral("failed ") + error; });
        connect(job, &SubtitleTranslationThread::segmentTranslated, this,
                [this](int index, const QString &key, const QString &text) {
                    // Entries are keyed by the reported index, so a repeated index would overwrite
                    // rather than add. A size equal to the segment count, with keys 0 to count
                    // minus 1, shows that each index came exactly once.
                    segments.insert(index, key + QLatin1Char('=') + text);
                });
    }
    QList<int> progress;
    QStringList events;
    QString outputPath;
    ASRData result;
    QMap<int, QString> segments;
};

} // namespace

class TestSubtitleTranslationThread : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void outputPath_data();
    void outputPath();
    void completes();
    void progressOrder_data();
    void progressOrder();
    void singleSegment();
    void loadFailures_data();
    void loadFailures();
    void cancelBeforeStart();
    void cancelDuringRun();
    void nothingTranslatedFails();
    void partialFailureCompletes_data();
    void partialFailureCompletes();

private:
    QString write(const QString &name, const QByteArray &bytes);
    // Runs the job to its end, with its signals delivered.
    void run(SubtitleTranslationThread &job);

    // Replaced in init() before every test, so adjust hooks and recorded calls do not carry over
    // from one test to the next.
    std::unique_ptr<FakeTranslator> m_fake;
    // One folder serves the whole test object, and each test picks its own file names.
    QTemporaryDir m_dir;
};

void TestSubtitleTranslationThread::init()
{
    m_fake.reset(new FakeTranslator);
    m_fake->install();
    // The timeout is a shared static setting that cancelDuringRun raises, so it is set back here
    // before each test.
    BaseTranslator::setDefaultTimeoutMs(5000);
}

QString TestSubtitleTranslationThread::write(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir.filePath(name);
    TestSupport::writeBytes(path, bytes);
    return path;
}

void TestSubtitleTranslationThread::run(SubtitleTranslationThread &job)
{
    job.start();
    // The 15 second wait bounds a hung job. The processEvents call then delivers the signals
    // queued during the run, so Recorder holds all of them before the test looks.
    QVERIFY(job.wait(15000));
    QCoreApplication::processEvents();
}

void TestSubtitleTranslationThread::outputPath_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("outputDir");
    QTest::addColumn<QString>("path");
    // The output name is the input's base name plus an underscore, the language code and .srt. An
    // unrecognised language falls back to unknown, and an empty outputDir puts the file beside the
    // input.
    QTest::newRow("English beside the file") << "英语" << "" << "film.cn_en.srt";
    QTest::newRow("simplified Chinese") << "简体中文" << "" << "film.cn_zh-CN.srt";
    QTest::newRow("Japanese") << "日本語" << "" << "film.cn_ja.srt";
    QTest::newRow("unknown name") << "Klingon" << "" << "film.cn_unknown.srt";
    QTest::newRow("own folder, made") << "法语" << "made/here" << "made/here/film.cn_fr.srt";
}

void TestSubtitleTranslationThread::outputPath()
{
    QFETCH(QString, target);
    QFETCH(QString, outputDir);
    QFETCH(QString, path);
    const QString folder = outputDir.isEmpty() ? QString() : m_dir.filePath(outputDir);
    SubtitleTranslationThread job(m_dir.filePath(QStringLiteral("film.cn.srt")), target, folder, 10, 10, true);
    QCOMPARE(job.outputPath(), m_dir.filePath(path));
    // Only constructing the job, without starting it, has already created the nested folder.
    if (!folder.isEmpty())
        QVERIFY(QFileInfo(folder).isDir());
    QCOMPARE(SubtitleTranslationThread::languageCode(QStringLiteral("葡萄牙语")), QStringLiteral("pt"));
}

void TestSubtitleTranslationThread::completes()
{
    // Trailing full-width punctuation goes from both texts.
    const QString path = write(QStringLiteral("done.srt"), srt(3, QStringLiteral("，。")));
    SubtitleTranslationThread job(path, QStringLiteral("英语"), QString(), 10, 10, true);
    Recorder recorder(&job);
    run(job);
    // Progress reaches 5 when loading starts, 10 once loaded and 15 when translation begins. A
    // single batch of three segments then lands at 95, and saving gives 100.
    QCOMPARE(recorder.events,
             QStringList({"status 正在加载字幕文件...", "progress 5", "progress 10", "status 已加载字幕文件，共3个片段",
                          "status 正在翻译字幕...", "progress 15", "progress 95", "status 正在处理标点符号...",
                          "status 正在保存翻译后的字幕文件...", "progress 100", "completed"}));
    QCOMPARE(recorder.outputPath, m_dir.filePath(QStringLiteral("done_en.srt")));
    QCOMPARE(recorder.result.size(), 3);
    QCOMPARE(recorder.result.segments().at(1).original_subtitle, QStringLiteral("seg 2"));
    QCOMPARE(recorder.result.segments().at(1).translated_subtitle, QStringLiteral("en:seg 2"));
    QCOMPARE(recorder.segments.keys(), QList<int>({0, 1, 2}));
    // Segment signals carry the cue number as key and the raw translation before punctuation
    // stripping, while the result checked above has it stripped.
    QCOMPARE(recorder.segments.value(0), QStringLiteral("1=en:seg 1，。"));
    // The job writes no file.
    QVERIFY(!QFileInfo::exists(recorder.outputPath));
}

void TestSubtitleTranslationThread::progressOrder_data()
{
    QTest::addColumn<int>("shortBatchDelay");
    QTest::addColumn<QList<int>>("progress");
    // Progress after a batch is 15 plus 80 times done over 25. With batches of 10, 10 and 5,
    // short-last gives 47, 79 and 95, while short-first gives 31, 63 and 95.
    QTest::newRow("short batch last") << 900 << QList<int>({5, 10, 15, 47, 79, 95, 100});
    QTest::newRow("short batch first") << 0 << QList<int>({5, 10, 15, 31, 63, 95, 100});
}

void TestSubtitleTranslationThread::progressOrder()
{
    QFETCH(int, shortBatchDelay);
    QFETCH(QList<int>, progress);
    // The five-text batch gets the row's delay. Of the ten-text batches, the one holding seg 1
    // answers in 300 ms and the other in 600 ms. Since the batches are in flight together, the
    // delays decide the order in which they finish.
    m_fake->setAdjust([=](const FakeTranslator::Call &call, FakeHttpServer::Reply &reply) {
        if (call.kind != Kind::Translate)
            return;
        if (call.texts.size() == 5)
            reply.delayMs = shortBatchDelay;
        else
            reply.delayMs = call.texts.contains(QStringLiteral("seg 1")) ? 300 : 600;
    });
    SubtitleTranslationThread job(write(QStringLiteral("order.srt"), srt(25)), QStringLiteral("英语"), QString(), 10,
                                  10, true);
    Recorder recorder(&job);
    run(job);
    QCOMPARE(recorder.progress, progress);
    // Running indices cover every item once, each batch's from n - its size.
    QCOMPARE(recorder.segments.size(), 25);
    QCOMPARE(recorder.segments.firstKey(), 0);
    QCOMPARE(recorder.segments.lastKey(), 24);
    // Indices follow finishing order, with the first batch back taking 0 onward. Index 0 is seg 1
    // when that batch finishes first, and seg 5, the head of the short batch, when the short batch
    // wins.
    QCOMPARE(recorder.segments.value(0), shortBatchDelay ? QStringLiteral("1=en:seg 1") : QStringLiteral("5=en:seg 5"));
}

void TestSubtitleTranslationThread::singleSegment()
{
    SubtitleTranslationThread job(write(QStringLiteral("one.srt"), srt(1)), QStringLiteral("英语"), QString(), 10, 10,
                                  false);
    Recorder recorder(&job);
    run(job);
    // A single cue makes one batch, so progress goes straight from 15 to 95.
    QCOMPARE(recorder.progress, QList<int>({5, 10, 15, 95, 100}));
    QVERIFY(!recorder.events.contains(QStringLiteral("status 正在处理标点符号...")));
}

void TestSubtitleTranslationThread::loadFailures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes"); // empty: no file
    QTest::addColumn<QString>("failure");
    QTest::newRow("missing") << "missing.srt" << QByteArray() << "字幕文件不存在";
    QTest::newRow("ass") << "film.ass" << QByteArray("[Script Info]\n") << "字幕文件为空或格式不正确";
    // The text is valid SRT, yet the .vtt name alone makes the load fail.
    QTest::newRow("vtt") << "film.vtt" << srt(2) << "字幕文件为空或格式不正确";
    QTest::newRow("nothing parses") << "bad.srt" << QByteArray("hello\nworld\n") << "字幕文件为空或格式不正确";
}

void TestSubtitleTranslationThread::loadFailures()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, failure);
    // An empty bytes row writes nothing, leaving the path absent.
    const QString path = bytes.isEmpty() ? m_dir.filePath(name) : write(name, bytes);
    SubtitleTranslationThread job(path, QStringLiteral("英语"), QString(), 10, 10, true);
    Recorder recorder(&job);
    run(job);
    // Only the opening 5 is emitted, and the translator is never called.
    QCOMPARE(recorder.progress, QList<int>({5}));
    QCOMPARE(recorder.events.last(), QStringLiteral("failed ") + failure);
    QVERIFY(m_fake->calls().isEmpty());
}

void TestSubtitleTranslationThread::cancelBeforeStart()
{
    SubtitleTranslationThread job(write(QStringLiteral("early.srt"), srt(3)), QStringLiteral("英语"), QString(), 10,
                                  10, true);
    Recorder recorder(&job);
    // A cancel made before start still holds when the thread runs, so the job ends without a
    // single signal or request.
    job.cancel();
    run(job);
    QVERIFY(recorder.events.isEmpty());
    QVERIFY(m_fake->calls().isEmpty());
}

void TestSubtitleTranslationThread::cancelDuringRun()
{
    // Raised above the test's own bounds so that only the cancel, not a request timeout, can end
    // the stalled calls.
    BaseTranslator::setDefaultTimeoutMs(20000);
    m_fake->setAdjust([](const FakeTranslator::Call &call, FakeHttpServer::Reply &reply) {
        reply.stall = call.kind == Kind::Translate;
    });
    SubtitleTranslationThread job(write(QStringLiteral("stuck.srt"), srt(25)), QStringLiteral("英语"), QString(), 10,
                                  10, true);
    Recorder recorder(&job);
    job.start();
    // Waits until all three batches are in flight and stalled.
    QVERIFY(m_fake->waitForCalls(Kind::Translate, 3));
    QElapsedTimer clock;
    clock.start();
    job.cancel();
    QVERIFY(job.wait(5000));
    // Finishing in under a second shows that cancel aborts the pending requests rather than
    // waiting them out.
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QCoreApplication::processEvents();
    // A cancelled run emits neither completed nor failed, so its last signal is the start of
    // translation.
    QCOMPARE(recorder.events.last(), QStringLiteral("progress 15"));
}

void TestSubtitleTranslationThread::nothingTranslatedFails()
{
    m_fake->setAdjust([](const FakeTranslator::Call &call, FakeHttpServer::Reply &reply) {
        if (call.kind == Kind::Translate)
            reply = FakeHttpServer::text(500, "[{\"translations\":[{\"text\":\"x\"}]}]", "application/json");
    });
    SubtitleTranslationThread job(write(QStringLiteral("dead.srt"), srt(25)), QStringLiteral("英语"), QString(), 10,
                                  10, true);
    Recorder recorder(&job);
    run(job);
    // With no segment translated the job fails, and the message carries the status code.
    QCOMPARE(recorder.events.last(), QStringLiteral("failed 字幕翻译过程中出错: 服务器返回 HTTP 500"));
    QVERIFY(!recorder.events.contains(QStringLiteral("completed")));
    // Failed batches report no items, so progress stays at 15.
    QCOMPARE(recorder.progress, QList<int>({5, 10, 15, 15, 15, 15}));
}

void TestSubtitleTranslationThread::partialFailureCompletes_data()
{
    // 25 segments go out as the batches {1, 10-18}, {19, 2, 20-25, 3, 4} and {5-9}.
    QTest::addColumn<QStringList>("failing"); // a text of each failing batch
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("untranslated");
    QTest::newRow("every batch answered") << QStringList() << 200 << 0;
    QTest::newRow("one batch bad gateway") << QStringList{"seg 5"} << 502 << 5;
    // untranslated is the summed size of the failing batches. The seg 5 batch alone gives 5, and
    // adding the seg 1 batch of ten gives 15.
    QTest::newRow("two of three throttled") << QStringList{"seg 1", "seg 5"} << 429 << 15;
}

// Batches that fail leave their lines with the source text; the job counts
// them so that the user is told.
void TestSubtitleTranslationThread::partialFailureCompletes()
{
    QFETCH(QStringList, failing);
    QFETCH(int, status);
    QFETCH(int, untranslated);
    m_fake->setAdjust([=](const FakeTranslator::Call &call, FakeHttpServer::Reply &reply) {
        if (call.kind != Kind::Translate)
            return;
        for (const QString &text : failing) {
            // Any failing text in a batch replaces its whole reply with the row's error status.
            if (call.texts.contains(text))
                reply = FakeHttpServer::text(status, "{\"error\":{}}", "application/json");
        }
    });
    SubtitleTranslationThread job(write(QStringLiteral("part.srt"), srt(25)), QStringLiteral("英语"), QString(), 10,
                                  10, true);
    Recorder recorder(&job);
    run(job);
    // The job still completes when only some batches fail.
    QCOMPARE(recorder.events.last(), QStringLiteral("completed"));
    QCOMPARE(job.untranslatedCount(), untranslated);
    // Result segments stay in cue order, so index 4 is seg 5 whatever order the batches finished
    // in. A failed batch leaves that line with its source text.
    QCOMPARE(recorder.result.segments().at(4).translated_subtitle,
             failing.contains(QStringLiteral("seg 5")) ? QStringLiteral("seg 5") : QStringLiteral("en:seg 5"));
    // seg 4 is in the middle batch, which no row fails.
    QCOMPARE(recorder.result.segments().at(3).translated_subtitle, QStringLiteral("en:seg 4"));
}

CAPLUME_TEST_MAIN(TestSubtitleTranslationThread)
#include "tst_subtitletranslationthread.moc"
