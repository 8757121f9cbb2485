/*
 * Drives FfanyiDialog through its buttons, combo boxes and path field, with a FakeTranslator
 * answering translation requests and ScriptedPrompts answering file dialogs and recording the
 * questions and messages the dialog raises. Each test builds its own dialog. init installs a fresh
 * fake and a fresh prompt script before each test, so stalled, failing or throttled replies set by
 * one test do not reach the next. Helpers write numbered SRT files into one temporary directory
 * and choose them through the queued-path seam. After clicking start, a test polls until the start
 * button is enabled again, which is how it recognises a finished or failed job. Saving is checked
 * both through the recorded prompts and through the bytes written to disk.
 */
#include "tests/support/faketranslator.h"
#include "tests/support/scriptedprompts.h"
#include "tests/support/testsupport.h"

#include "speech/ffanyidialog.h"
#include "speech/subtitletranslationthread.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBrowser>

#include <memory>

namespace {

using Kind = FakeTranslator::Kind;
using TestSupport::child;

// Builds count SRT cues. Cue i runs from second i to i and a half with the text "seg i". For
// example, srt(2) yields cues at 00:00:01,000 and 00:00:02,000. The seconds field is padded to two
// digits, and the tests here keep count at 30 or below.
QByteArray srt(int count)
{
    QString text;
    // Starts at 1 so cue numbers follow SRT's one-based numbering. A count of 0 yields an empty
    // byte array.
    for (int i = 1; i <= count; ++i)
        text += QStringLiteral("%1\n00:00:%2,000 --> 00:00:%2,500\nseg %1\n\n").arg(i).arg(i, 2, 10, QLatin1Char('0'));
    // The bytes are UTF-8, ready for TestSupport::writeBytes.
    return text.toUtf8();
}

// Times are in milliseconds, and each segment lasts 500 ms. So seg(1000, …) renders as
// "00:00:01,000 --> 00:00:01,500" in previewLayouts. An empty translation stands for a line that
// was left untranslated.
ASRDataSeg seg(int start, const QString &source, const QString &translation)
{
    ASRDataSeg s;
    s.start_time = start;
    s.end_time = start + 500;
    s.original_subtitle = source;
    s.translated_subtitle = translation;
    return s;
}

QString status(FfanyiDialog &dialog)
{
    return child<QLabel>(dialog, "statusLabel")->text();
}

// What a press on "保存字幕" asks: "<kind> <title> <text>" per question.
QStringList askedBySave(FfanyiDialog &dialog, ScriptedPrompts &prompts)
{
    // Counts the questions recorded before the click, so that only the ones raised by this save
    // press are returned. Prompts from earlier choosing or starting are skipped.
    const int before = prompts.asked.size();
    child<QPushButton>(dialog, "saveButton")->click();
    QStringList asked;
    for (int i = before; i < prompts.asked.size(); ++i) {
        const ScriptedPrompts::Asked &a = prompts.asked.at(i);
        // Joining kind, title and text into one string lets a single QCOMPARE check all three, as
        // kNothingToSave does.
        asked << a.what + QLatin1Char(' ') + a.title + QLatin1Char(' ') + a.text;
    }
    return asked;
}

// Without a completed result the user is told, and no file is asked for.
const QStringList kNothingToSave = {QStringLiteral("information 提示 请先完成翻译，再保存字幕。")};

} // namespace

class TestFfanyiDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void initialState();
    void startWithoutFile();
    void chooseFile();
    void previewLayouts_data();
    void previewLayouts();
    void translateAndSave();
    void saveFailures();
    void newFileClearsResult();
    void startClearsResult();
    void cancelledJobOffersNoOldResult();
    void typedPathIsTranslated();
    void cancelThenStartAgain();
    void failureShown();
    void untranslatedLinesCounted_data();
    void untranslatedLinesCounted();
    void staleJobIgnored();
    void resetKeepsResult();
    void dragByTitle();
    void destructorWindsDownAtOnce();

private:
    QString write(const QString &name, const QByteArray &bytes);
    // Chooses the file through the dialog seam.
    void choose(FfanyiDialog &dialog, const QString &path);
    void waitForIdle(FfanyiDialog &dialog);

    // Held by unique_ptr so that init can replace it with a new instance for every test; reset
    // destroys the previous fake first.
    std::unique_ptr<FakeTranslator> m_fake;
    // Recreated in init and destroyed in cleanup, so queued file answers and recorded questions
    // never carry over between tests.
    std::unique_ptr<ScriptedPrompts> m_prompts;
    // One directory serves every test in the run, so files written by one test stay on disk for
    // later ones. The tests use distinct names where that would matter.
    QTemporaryDir m_dir;
};

// The fake is installed before any dialog exists. The default timeout goes back to 5000 ms here
// because staleJobIgnored and destructorWindsDownAtOnce change it to 1000 and 20000.
void TestFfanyiDialog::init()
{
    m_fake.reset(new FakeTranslator);
    m_fake->install();
    m_prompts.reset(new ScriptedPrompts);
    BaseTranslator::setDefaultTimeoutMs(5000);
}

// Only the prompts are dropped here. The fake lives on until the next init replaces it.
void TestFfanyiDialog::cleanup()
{
    m_prompts.reset();
}

QString TestFfanyiDialog::write(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir.filePath(name);
    TestSupport::writeBytes(path, bytes);
    return path;
}

void TestFfanyiDialog::choose(FfanyiDialog &dialog, const QString &path)
{
    // The path is queued before the click, so the file dialog the click opens is answered with it.
    // Clicking with an empty queue models a cancelled choice, as chooseFile shows.
    m_prompts->files.enqueue(path);
    child<QPushButton>(dialog, "chooseButton")->click();
}

void TestFfanyiDialog::waitForIdle(FfanyiDialog &dialog)
{
    // The start button being enabled again counts as idle. The 15 s bound is well above the 5 s
    // translator timeout set in init.
    QTRY_VERIFY_WITH_TIMEOUT(child<QPushButton>(dialog, "startButton")->isEnabled(), 15000);
}

void TestFfanyiDialog::initialState()
{
    FfanyiDialog dialog;
    QCOMPARE(status(dialog), QStringLiteral("状态：等待"));
    QVERIFY(child<QPushButton>(dialog, "startButton")->isEnabled());
    QVERIFY(!dialog.cancelButton()->isEnabled());
    QCOMPARE(dialog.progressBar()->value(), 0);
    QCOMPARE(dialog.size(), QSize(850, 550));
    auto *languages = child<QComboBox>(dialog, "languageCombo");
    // Twelve target languages. The default is the first entry, and index 3 is checked by its text.
    QCOMPARE(languages->count(), 12);
    QCOMPARE(languages->currentText(), QStringLiteral("英语"));
    QCOMPARE(languages->itemText(3), QStringLiteral("日本語"));
    auto *layouts = child<QComboBox>(dialog, "layoutCombo");
    QCOMPARE(layouts->count(), 3);
    QCOMPARE(layouts->currentText(), QStringLiteral("原文在上"));
    // The window has no system frame, which is why dragByTitle moves it by the title label.
    QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
    // The save button only tells the user before a result exists.
    QCOMPARE(askedBySave(dialog, *m_prompts), kNothingToSave);
}

void TestFfanyiDialog::startWithoutFile()
{
    FfanyiDialog dialog;
    // Starting with an empty path raises exactly one prompt. No job is created and the status
    // stays at waiting.
    child<QPushButton>(dialog, "startButton")->click();
    QCOMPARE(m_prompts->asked.size(), 1);
    QCOMPARE(m_prompts->asked.at(0).title, QStringLiteral("提示"));
    QCOMPARE(m_prompts->asked.at(0).text, QStringLiteral("请选择字幕文件！"));
    QVERIFY(!dialog.job());
    QCOMPARE(status(dialog), QStringLiteral("状态：等待"));
}

void TestFfanyiDialog::chooseFile()
{
    FfanyiDialog dialog;
    const QString path = write(QStringLiteral("pick.srt"), srt(2));
    choose(dialog, path);
    QCOMPARE(m_prompts->asked.last().what, QStringLiteral("open"));
    QCOMPARE(m_prompts->asked.last().title, QStringLiteral("选择字幕文件"));
    // The open dialog offers four suffixes in one filter.
    QCOMPARE(m_prompts->asked.last().filter, QStringLiteral("字幕文件 (*.srt *.ass *.vtt *.json)"));
    QCOMPARE(dialog.pathField()->text(), path);
    // The source pane shows the file's text exactly as srt(2) wrote it.
    QCOMPARE(dialog.sourcePane()->toPlainText(),
             QStringLiteral("1\n00:00:01,000 --> 00:00:01,500\nseg 1\n\n2\n00:00:02,000 --> 00:00:02,500\nseg 2\n\n"));

    // A file without segments leaves the pane empty, without a message.
    choose(dialog, write(QStringLiteral("pick.ass"), "[Script Info]\n"));
    // An ASS file holding only a script-info header has no dialogue lines to show.
    QVERIFY(dialog.sourcePane()->toPlainText().isEmpty());
    QCOMPARE(m_prompts->messages(), QStringList());
    // No choice changes nothing.
    child<QPushButton>(dialog, "chooseButton")->click();
    // The queue is empty here, so the choice is cancelled and the previous path stays.
    QVERIFY(dialog.pathField()->text().endsWith(QLatin1String("pick.ass")));
}

void TestFfanyiDialog::previewLayouts_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("text");
    const QString t1 = QStringLiteral("1\n00:00:01,000 --> 00:00:01,500\n");
    const QString t2 = QStringLiteral("2\n00:00:02,000 --> 00:00:02,500\n");
    // Source above: cue 2's empty translation still adds its own empty line, so that cue ends in
    // three newlines.
    QTest::newRow("source above") << "原文在上" << t1 + "你好\nHello\n\n" + t2 + "再见\n\n\n";
    // Translation above with an empty translation shows only the source line, so cue 2 ends in two
    // newlines.
    QTest::newRow("translation above") << "译文在上" << t1 + "Hello\n你好\n\n" + t2 + "再见\n\n";
    QTest::newRow("translation only") << "仅译文" << t1 + "Hello\n\n" + t2 + "\n\n";
    // A layout name outside the three listed ones renders like translation only.
    QTest::newRow("other") << "双语" << t1 + "Hello\n\n" + t2 + "\n\n";
}

void TestFfanyiDialog::previewLayouts()
{
    QFETCH(QString, layout);
    QFETCH(QString, text);
    const ASRData data({seg(1000, QStringLiteral("你好"), QStringLiteral("Hello")),
                        seg(2000, QStringLiteral("再见"), QString())});
    // previewText is static, so it can be checked without building a dialog.
    QCOMPARE(FfanyiDialog::previewText(data, layout), text);
}

void TestFfanyiDialog::translateAndSave()
{
    FfanyiDialog dialog;
    const QString path = write(QStringLiteral("film.cn.srt"), srt(3));
    choose(dialog, path);
    child<QPushButton>(dialog, "startButton")->click();
    // The status changes during the click itself, before any reply from the fake arrives.
    QCOMPARE(status(dialog), QStringLiteral("状态：开始翻译..."));
    QVERIFY(!child<QPushButton>(dialog, "startButton")->isEnabled());
    QVERIFY(dialog.cancelButton()->isEnabled());
    waitForIdle(dialog);
    QCOMPARE(status(dialog), QStringLiteral("状态：翻译完成"));
    QCOMPARE(dialog.progressBar()->value(), 100);
    QVERIFY(!dialog.cancelButton()->isEnabled());
    QVERIFY(!dialog.job());
    QCOMPARE(dialog.result().size(), 3);
    // The default layout renders as ASRData::kSourceAbove.
    QCOMPARE(dialog.translationPane()->toPlainText(), FfanyiDialog::previewText(dialog.result(), ASRData::kSourceAbove));

    // Switching the layout refills the pane.
    child<QComboBox>(dialog, "layoutCombo")->setCurrentText(QStringLiteral("仅译文"));
    // The fake's translation is "en:" prefixed to the source text, so "seg 1" comes back as
    // "en:seg 1".
    QVERIFY(dialog.translationPane()->toPlainText().startsWith(
        QLatin1String("1\n00:00:01,000 --> 00:00:01,500\nen:seg 1\n\n")));

    // Each suffix writes its format; a bare name becomes SRT.
    const QStringList names = {QStringLiteral("out.ass"), QStringLiteral("out.txt"), QStringLiteral("out.json"),
                               QStringLiteral("bare")};
    // Each click takes one queued path, so the four saves go to out.ass, out.txt, out.json and
    // then bare.
    for (const QString &name : names) {
        m_prompts->files.enqueue(m_dir.filePath(name));
        child<QPushButton>(dialog, "saveButton")->click();
    }
    QCOMPARE(m_prompts->asked.last().title, QStringLiteral("文件另存为"));
    // The filter offered stays SRT, whatever name was chosen on earlier saves.
    QCOMPARE(m_prompts->asked.last().filter, QStringLiteral("Srt (*.srt)"));
    // Suggested beside the source, without the doubled separator it is built with.
    QCOMPARE(m_prompts->asked.last().text, QFileInfo(path).path() + QStringLiteral("/film_trans.srt"));
    // With the layout switched to translation only, the text file holds just the translations
    // joined by newlines, with no trailing newline. Compare resetKeepsResult, where the default
    // layout puts each source line before its translation.
    QCOMPARE(TestSupport::readBytes(m_dir.filePath(QStringLiteral("out.txt"))),
             QByteArray("en:seg 1\nen:seg 2\nen:seg 3"));
    QVERIFY(TestSupport::readBytes(m_dir.filePath(QStringLiteral("out.ass")))
                .contains("Dialogue: 0,0:00:01.00,0:00:01.50,Default,,0,0,0,,en:seg 1\n"));
    // The JSON output reads back through ASRData::fromFile with its translations intact.
    QCOMPARE(ASRData::fromFile(m_dir.filePath(QStringLiteral("out.json"))).segments().at(2).translated_subtitle,
             QStringLiteral("en:seg 3"));
    // A name without a suffix is saved as bare.srt.
    QCOMPARE(TestSupport::srtTexts(m_dir.filePath(QStringLiteral("bare.srt"))),
             QStringList({"en:seg 1", "en:seg 2", "en:seg 3"}));
    QCOMPARE(m_prompts->messages(), QStringList());
}

void TestFfanyiDialog::saveFailures()
{
    FfanyiDialog dialog;
    choose(dialog, write(QStringLiteral("fail.srt"), srt(1)));
    child<QPushButton>(dialog, "startButton")->click();
    waitForIdle(dialog);
    QVERIFY(!dialog.result().isEmpty());
    const QString taken = m_dir.filePath(QStringLiteral("taken.srt"));
    // Creating a directory under the name taken.srt makes a later save to that name collide with a
    // folder.
    QVERIFY(QDir().mkpath(taken));
    // A .vtt name is reported as a plain failure, and no file appears, as the check below
    // confirms.
    m_prompts->files.enqueue(m_dir.filePath(QStringLiteral("out.vtt")));
    child<QPushButton>(dialog, "saveButton")->click();
    m_prompts->files.enqueue(taken);
    child<QPushButton>(dialog, "saveButton")->click();
    // The messages arrive in click order: the .vtt failure first, then the folder collision.
    QCOMPARE(m_prompts->messages(), QStringList({"保存失败", "保存失败：同名的是一个文件夹"}));
    QCOMPARE(m_prompts->asked.last().title, QStringLiteral("提示"));
    QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("out.vtt"))));
    // No name chosen: nothing happens.
    child<QPushButton>(dialog, "saveButton")->click();
    // With the queue empty the save is cancelled, and no third message is added.
    QCOMPARE(m_prompts->messages().size(), 2);
}

// A new file drops the result of the one before: it can no longer be saved
// under the new file's name, and the status and the bar no longer say it
// was translated.
void TestFfanyiDialog::newFileClearsResult()
{
    FfanyiDialog dialog;
    QCOMPARE(askedBySave(dialog, *m_prompts), kNothingToSave);
    choose(dialog, write(QStringLiteral("first.srt"), srt(2)));
    child<QPushButton>(dialog, "startButton")->click();
    waitForIdle(dialog);
    QVERIFY(!dialog.translationPane()->toPlainText().isEmpty());
    QCOMPARE(status(dialog), QStringLiteral("状态：翻译完成"));
    // Choosing a second file clears the pane, the result, the status and the bar together.
    choose(dialog, write(QStringLiteral("second.srt"), srt(5)));
    QVERIFY(dialog.translationPane()->toPlainText().isEmpty());
    QVERIFY(dialog.result().isEmpty());
    QCOMPARE(status(dialog), QStringLiteral("状态：等待"));
    QCOMPARE(dialog.progressBar()->value(), 0);
    QCOMPARE(askedBySave(dialog, *m_prompts), kNothingToSave);
}

void TestFfanyiDialog::startClearsResult()
{
    FfanyiDialog dialog;
    choose(dialog, write(QStringLiteral("again.srt"), srt(2)));
    child<QPushButton>(dialog, "startButton")->click();
    waitForIdle(dialog);
    QCOMPARE(dialog.result().size(), 2);
    // From here on every Translate call stalls. The second job therefore stays running, and the
    // checks see the cleared state rather than a new result.
    m_fake->setAdjust([](const FakeTranslator::Call &call, FakeHttpServer::Reply &reply) {
        reply.stall = call.kind == Kind::Translate;
    });
    child<QPushButton>(dialog, "startButton")->click();
    // The previous result is gone as soon as the click returns.
    QVERIFY(dialog.result().isEmpty());
    QVERIFY(dialog.translationPane()->toPlainText().isEmpty());
    // The stalled job is cancelled before the dialog goes out of scope.
    dialog.cancelButton()->click();
}

// Translate A, choose B, start and cancel it: saving offers nothing, neither
// B's name nor A's lines.
void TestFfanyiDialog::cancelledJobOffersNoOldResult()
{
    FfanyiDialog dialog;
    choose(dialog, write(QStringLiteral("a.srt"), srt(2)));
    child<QPushButton>(dialog, "startButton")->click();
    waitForIdle(dialog);
    m_fake->setAdjust([](const FakeTranslator::Call &call, FakeHttpServer::Reply &reply) {
        reply.stall = call.kind == Kind::Translate;
    });
    choose(dialog, write(QStringLiteral("b.srt"), srt(3)));
    child<QPushButton>(dialog, "startButton")->click();
    // Waits until the fake has received Translate calls, so the cancel lands on a job that is
    // mid-request.
    QVERIFY(m_fake->waitForCalls(Kind::Translate, 2));
    dialog.cancelButton()->click();
    // A path is queued anyway. Had the dialog asked for a file, it would have written b_trans.srt,
    // and the final check shows it did not.
    m_prompts->files.enqueue(m_dir.filePath(QStringLiteral("b_trans.srt")));
    QCOMPARE(askedBySave(dialog, *m_prompts), kNothingToSave);
    QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("b_trans.srt"))));
}

// The path field is a plain editable field: a typed path is translated.
void TestFfanyiDialog::typedPathIsTranslated()
{
    FfanyiDialog dialog;
    QVERIFY(!dialog.pathField()->isReadOnly());
    const QString path = write(QStringLiteral("typed.srt"), srt(2));
    // The keys are typed one by one into the field, without going through the chooser.
    QTest::keyClicks(dialog.pathField(), path);
    QCOMPARE(dialog.pathField()->text(), path);
    child<QPushButton>(dialog, "startButton")->click();
    waitForIdle(dialog);
    QCOMPARE(status(dialog), QStringLiteral("状态：翻译完成"));
    QCOMPARE(dialog.result().segments().at(1).translated_subtitle, QStringLiteral("en:seg 2"));
}

void TestFfanyiDialog::cancelThenStartAgain()
{
    m_fake->setAdjust([](const FakeTranslator::Call &call, FakeHttpServer::Reply &reply) {
        reply.stall = call.kind == Kind::Translate;
    });
    FfanyiDialog dialog;
    choose(dialog, write(QStringLiteral("slow.srt"), srt(12)));
    auto *start = child<QPushButton>(dialog, "startButton");
    start->click();
    QVERIFY(m_fake->waitForCalls(Kind::Translate, 2));
    dialog.cancelButton()->click();
    // Cancelling updates the status and both buttons at once, while the job object still exists.
    QCOMPARE(status(dialog), QStringLiteral("状态：已取消"));
    QVERIFY(start->isEnabled());
    QVERIFY(!dialog.cancelButton()->isEnabled());
    QVERIFY(dialog.job());
    // The cancelled job ends without a final signal.
    QVERIFY(dialog.job()->wait(5000));
    QTest::qWait(50);
    QCOMPARE(status(dialog), QStringLiteral("状态：已取消"));
    QVERIFY(dialog.result().isEmpty());

    // A new start winds the old job down at once and completes.
    m_fake->setAdjust(FakeTranslator::Adjust());
    QElapsedTimer clock;
    clock.start();
    start->click();
    // Only the click itself is timed. It must return within a second.
    QVERIFY(clock.elapsed() < 1000);
    waitForIdle(dialog);
    QCOMPARE(status(dialog), QStringLiteral("状态：翻译完成"));
    QCOMPARE(dialog.result().size(), 12);
}

void TestFfanyiDialog::failureShown()
{
    m_fake->setAdjust([](const FakeTranslator::Call &call, FakeHttpServer::Reply &reply) {
        // Every Translate call gets HTTP 500 with the body "oops". The expected status carries
        // "HTTP 500" after the failure prefix.
        if (call.kind == Kind::Translate)
            reply = FakeHttpServer::text(500, "oops");
    });
    FfanyiDialog dialog;
    choose(dialog, write(QStringLiteral("dead.srt"), srt(3)));
    child<QPushButton>(dialog, "startButton")->click();
    waitForIdle(dialog);
    QCOMPARE(status(dialog), QStringLiteral("状态：失败 - 字幕翻译过程中出错: 服务器返回 HTTP 500"));
    // The bar does not stay where the job stopped.
    QCOMPARE(dialog.progressBar()->value(), 0);
    QVERIFY(dialog.result().isEmpty());
    QVERIFY(!dialog.job());
    QCOMPARE(m_prompts->messages(), QStringList());
    // Nothing to save after a failure.
    QCOMPARE(askedBySave(dialog, *m_prompts), kNothingToSave);
}

void TestFfanyiDialog::untranslatedLinesCounted_data()
{
    // 25 lines go out as the batches {1, 10-18}, {19, 2, 20-25, 3, 4} and {5-9}.
    QTest::addColumn<QStringList>("failing"); // a text of each failing batch
    // Trace for the second row: the batches holding "seg 1" and "seg 5" get HTTP 429. Those
    // batches carry 10 and 5 lines, which makes the 15 in the status. The middle batch of 10 is
    // translated.
    QTest::addColumn<QString>("status");
    QTest::newRow("all translated") << QStringList() << "状态：翻译完成";
    QTest::newRow("two of three throttled") << QStringList{"seg 1", "seg 5"} << "状态：翻译完成（15行未翻译）";
}

// Lines a failed batch left with their source text are counted in the status.
void TestFfanyiDialog::untranslatedLinesCounted()
{
    QFETCH(QStringList, failing);
    QFETCH(QString, status);
    // failing is captured by value. A call gets 429 with a JSON body if any of its texts is listed
    // in failing.
    m_fake->setAdjust([=](const FakeTranslator::Call &call, FakeHttpServer::Reply &reply) {
        if (call.kind != Kind::Translate)
            return;
        for (const QString &text : failing) {
            if (call.texts.contains(text))
                reply = FakeHttpServer::text(429, "{}", "application/json");
        }
    });
    FfanyiDialog dialog;
    choose(dialog, write(QStringLiteral("many.srt"), srt(25)));
    child<QPushButton>(dialog, "startButton")->click();
    waitForIdle(dialog);
    // The leading :: reaches the helper in the unnamed namespace, because the fetched QString
    // named status hides it here.
    QCOMPARE(::status(dialog), status);
    // The bar still ends at 100 when batches failed.
    QCOMPARE(dialog.progressBar()->value(), 100);
    QCOMPARE(dialog.result().size(), 25);
    // Segment 5 sits in the third batch. When that batch is throttled, it keeps its source text
    // "seg 5".
    QCOMPARE(dialog.result().segments().at(4).translated_subtitle,
             failing.isEmpty() ? QStringLiteral("en:seg 5") : QStringLiteral("seg 5"));
}

void TestFfanyiDialog::staleJobIgnored()
{
    FfanyiDialog dialog;
    // This thread is never started. It exists only to emit signals, and the four connects wire it
    // to the dialog's slots the way a job's signals would arrive.
    SubtitleTranslationThread stale(m_dir.filePath(QStringLiteral("old.srt")), QStringLiteral("英语"), QString(), 10,
                                    10, true);
    connect(&stale, SIGNAL(statusUpdated(QString)), &dialog, SLOT(onStatusUpdated(QString)));
    connect(&stale, SIGNAL(progressUpdated(int)), &dialog, SLOT(onProgressUpdated(int)));
    connect(&stale, SIGNAL(translationCompleted(QString, ASRData)), &dialog,
            SLOT(onTranslationCompleted(QString, ASRData)));
    connect(&stale, SIGNAL(translationFailed(QString)), &dialog, SLOT(onTranslationFailed(QString)));

    // A stale job speaks while the current one runs.
    BaseTranslator::setDefaultTimeoutMs(1000);
    m_fake->setAdjust([](const FakeTranslator::Call &call, FakeHttpServer::Reply &reply) {
        reply.stall = call.kind == Kind::Translate;
    });
    choose(dialog, write(QStringLiteral("current.srt"), srt(2)));
    child<QPushButton>(dialog, "startButton")->click();
    // Waiting for the current job's first request ensures dialog.job() is that job, and not the
    // stale one.
    QVERIFY(m_fake->waitForCalls(Kind::Translate, 1));
    QVERIFY(dialog.job());
    emit stale.statusUpdated(QStringLiteral("late"));
    emit stale.progressUpdated(42);
    emit stale.translationCompleted(QStringLiteral("x"), ASRData({seg(0, QStringLiteral("stale"), QString())}));
    emit stale.translationFailed(QStringLiteral("late failure"));
    // None of the four stale emissions may change the status, the bar, the result, the current job
    // or the start button.
    QVERIFY(status(dialog) != QStringLiteral("状态：late"));
    QVERIFY(!status(dialog).startsWith(QStringLiteral("状态：失败")));
    QVERIFY(dialog.progressBar()->value() != 42);
    QVERIFY(dialog.result().isEmpty());
    QVERIFY(dialog.job());
    QVERIFY(!child<QPushButton>(dialog, "startButton")->isEnabled());
    dialog.cancelButton()->click();
}

void TestFfanyiDialog::resetKeepsResult()
{
    FfanyiDialog dialog;
    choose(dialog, write(QStringLiteral("keep.srt"), srt(2)));
    child<QPushButton>(dialog, "startButton")->click();
    waitForIdle(dialog);
    // resetDialog clears the path, both panes and the bar, but keeps the result.
    dialog.resetDialog();
    QVERIFY(dialog.pathField()->text().isEmpty());
    QVERIFY(dialog.sourcePane()->toPlainText().isEmpty());
    QVERIFY(dialog.translationPane()->toPlainText().isEmpty());
    QCOMPARE(dialog.progressBar()->value(), 0);
    QCOMPARE(dialog.result().size(), 2);
    m_prompts->files.enqueue(m_dir.filePath(QStringLiteral("after-reset.txt")));
    child<QPushButton>(dialog, "saveButton")->click();
    // The name offered is still the translated file's.
    QCOMPARE(m_prompts->asked.last().text, m_dir.filePath(QStringLiteral("keep_trans.srt")));
    // Under the default layout, each source line comes before its translation.
    QCOMPARE(TestSupport::readBytes(m_dir.filePath(QStringLiteral("after-reset.txt"))),
             QByteArray("seg 1\nen:seg 1\nseg 2\nen:seg 2"));
}

void TestFfanyiDialog::dragByTitle()
{
    FfanyiDialog dialog;
    dialog.move(100, 100);
    dialog.show();
    QLabel *title = child<QLabel>(dialog, "titleLabel");
    // The centre of the title, in dialog coordinates, serves as the press point.
    const QPoint onTitle = title->mapTo(&dialog, title->rect().center());
    TestSupport::sendMouse(&dialog, QEvent::MouseButtonPress, onTitle, dialog.mapToGlobal(onTitle));
    TestSupport::sendMouse(&dialog, QEvent::MouseMove, onTitle, QPoint(400, 300));
    TestSupport::sendMouse(&dialog, QEvent::MouseButtonRelease, onTitle, QPoint(400, 300));
    // After the drag, the dialog's top-left equals the release point minus the press offset. For
    // example, a press at (425, 20) released at global (400, 300) puts the dialog at (-25, 280).
    QCOMPARE(dialog.pos(), QPoint(400, 300) - onTitle);

    // A point 5 px above the bottom edge lies outside the title, so dragging from it must leave
    // the position unchanged.
    const QPoint below(onTitle.x(), dialog.height() - 5);
    const QPoint before = dialog.pos();
    TestSupport::sendMouse(&dialog, QEvent::MouseButtonPress, below, dialog.mapToGlobal(below));
    TestSupport::sendMouse(&dialog, QEvent::MouseMove, below, QPoint(700, 600));
    TestSupport::sendMouse(&dialog, QEvent::MouseButtonRelease, below, QPoint(700, 600));
    QCOMPARE(dialog.pos(), before);
}

void TestFfanyiDialog::destructorWindsDownAtOnce()
{
    // With a 20 s timeout, a destructor that waited for stalled requests to time out would blow
    // the one-second budget below.
    BaseTranslator::setDefaultTimeoutMs(20000);
    m_fake->setAdjust([](const FakeTranslator::Call &call, FakeHttpServer::Reply &reply) {
        reply.stall = call.kind == Kind::Translate;
    });
    auto dialog = std::make_unique<FfanyiDialog>();
    choose(*dialog, write(QStringLiteral("stalled.srt"), srt(30)));
    child<QPushButton>(*dialog, "startButton")->click();
    // Three Translate calls are stalled in flight when the dialog is destroyed.
    QVERIFY(m_fake->waitForCalls(Kind::Translate, 3));
    QElapsedTimer clock;
    clock.start();
    dialog.reset();
    // On failure, the message reports the elapsed milliseconds.
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
}

// The test class is declared in this source file, so its moc output is included right after the
// entry point.
CAPLUME_TEST_MAIN(TestFfanyiDialog)
#include "tst_ffanyidialog.moc"
