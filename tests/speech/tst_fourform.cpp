/*
 * Drives the recognition job page (FourForm) and its result row (FoursmallForm) through Qt Test.
 * It covers the row's state texts, button visibility and spinner animation, and the row's edit
 * button reaching the page. Against RecognitionFakes it runs a failure followed by a retry, a
 * retry pressed while a failed run is still ending, and the vocabulary parameter taken from the
 * configuration. It also covers copying and saving the SRT result. Page runs start through
 * startWith, and global paths or the application configuration are changed only under a guard that
 * restores them when the test function returns.
 */
#include "tests/support/testsupport.h"

#include <QClipboard>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBrowser>

#include "core/global.h"
#include "speech/foursmallform.h"
#include "speech/fourform.h"
#include "speech/speechtranscriber.h"
#include "tests/speech/recognitionfakes.h"
#include "tests/support/globalguard.h"
#include "tests/support/scriptedprompts.h"

using TestSupport::child;
using TestSupport::readBytes;
using TestSupport::writeBytes;

namespace {

// The result the tests expect after fakes.succeed; failThenRetry compares both the text browser
// and the written file to it byte for byte, so its two cues, UTF-8 text and lack of a trailing
// blank line all matter.
const char kSrt[] = "1\n00:00:00,500 --> 00:00:01,500\n你好\n\n2\n00:00:02,000 --> 00:00:03,200\nhello world\n";

// What a row shows: its state text, the visibility of edit, download, retry, tips and the spinner
// label, and whether the animation timer runs; rowStates compares the six flags in this order.
struct RowLook
{
    QString state;
    bool edit, download, retry, tips, animation, timer;
};

// isVisibleTo(&row) is used rather than isVisible because the row is never shown on screen here,
// and isVisible would then be false for every child whatever the state.
RowLook lookOf(FoursmallForm &row)
{
    return {child<QLabel>(row, "label_totaltime_2")->text(),
            child<QPushButton>(row, "pushButton_edit_sub")->isVisibleTo(&row),
            child<QPushButton>(row, "pushButton_down_sub")->isVisibleTo(&row),
            child<QPushButton>(row, "pushButton_retry")->isVisibleTo(&row),
            child<QPushButton>(row, "pushButton_tips")->isVisibleTo(&row),
            child<QLabel>(row, "label_xunhuan")->isVisibleTo(&row),
            row.animationTimer().isActive()};
}

// child searches the whole page for the label with the row's object name, so page tests read the
// state without going through row().
QString rowState(FourForm &four)
{
    return child<QLabel>(four, "label_totaltime_2")->text();
}

} // namespace

// The recognition job page: its row states, the job road against the fakes,
// retries and saving a copy of the result.
class TestFourForm : public QObject
{
    Q_OBJECT

private:
    // Shared by the tests that build RecognitionFakes on m_dir; it lives as long as the test
    // object.
    QTemporaryDir m_dir;

    // Writes the audio for id, sets a short poll interval and short timeouts so a failing run ends
    // well inside the 10 s waits, and picks 中文 as the source, which sourceLanguageCode maps to
    // "zh"; id is passed as both the order number and the job name.
    void startWith(FourForm &four, RecognitionFakes &fakes, const QString &id)
    {
        fakes.writeAudio(id);
        four.job()->setPollInterval(20);
        four.job()->setTimeouts(3000, 3000);
        four.setRecognitionOptions(QStringLiteral("英语"), false, false, true, QStringLiteral("中文"));
        four.setJobFile(QStringLiteral("/v/clip.mp4"), 4);
        four.startJob(id, id, QStringLiteral("/v/clip.mp4"));
    }

private slots:
    // Each call replaces the previous options; 日本語 gives an empty code, while both 其它 and an
    // unknown label such as "?" fall back to "other".
    void sourceLanguageCodes()
    {
        FourForm four;
        four.setRecognitionOptions(QStringLiteral("英语"), false, false, true, QStringLiteral("日本語"));
        QCOMPARE(four.sourceLanguageCode(), QString());
        four.setRecognitionOptions(QStringLiteral("英语"), false, false, true, QStringLiteral("中文"));
        QCOMPARE(four.sourceLanguageCode(), QStringLiteral("zh"));
        four.setRecognitionOptions(QStringLiteral("英语"), false, false, true, QStringLiteral("其它"));
        QCOMPARE(four.sourceLanguageCode(), QStringLiteral("other"));
        four.setRecognitionOptions(QStringLiteral("英语"), false, false, true, QStringLiteral("?"));
        QCOMPARE(four.sourceLanguageCode(), QStringLiteral("other"));
    }

    // state is 0 running, 1 done or 2 failed; only running shows the spinner and runs the timer,
    // done offers edit and download, and failed offers retry and tips.
    void rowStates_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<bool>>("shown"); // edit, download, retry, tips, animation, timer
        QTest::newRow("running") << 0 << "识别中" << QList<bool>{false, false, false, false, true, true};
        QTest::newRow("done") << 1 << "识别完成" << QList<bool>{true, true, false, false, false, false};
        QTest::newRow("failed") << 2 << "识别失败" << QList<bool>{false, false, true, true, false, false};
    }

    void rowStates()
    {
        QFETCH(int, state);
        QFETCH(QString, text);
        QFETCH(QList<bool>, shown);
        FoursmallForm row;
        // Every state is reached from every other.
        for (int from = 0; from < 3; ++from) {
            (from == 0 ? row.setRunning() : from == 1 ? row.setDone() : row.setFailed());
            (state == 0 ? row.setRunning() : state == 1 ? row.setDone() : row.setFailed());
            // Read after both setters, so a setter must undo what the others set: for example,
            // from=2 and state=1 checks that setDone hides the retry and tips buttons that
            // setFailed showed.
            const RowLook look = lookOf(row);
            QCOMPARE(look.state, text);
            QCOMPARE((QList<bool>{look.edit, look.download, look.retry, look.tips, look.animation, look.timer}),
                     shown);
        }
        // The tooltip does not depend on the state, so it is checked once, after the loop.
        QCOMPARE(child<QPushButton>(row, "pushButton_tips")->toolTip(),
                 QStringLiteral("请检查网络后重试。二次识别失败，则请通过下方的用户反馈将订单号及问题反馈给客服。"));
    }

    void animationCyclesAndFreezes()
    {
        FoursmallForm row;
        auto *picture = child<QLabel>(row, "label_xunhuan");
        // updatePixmap steps through eight frames by hand; ten steps from 0 wrap once and leave
        // frame 2, each frame being a 16×16 pixmap.
        for (int i = 0; i < 10; ++i)
            row.updatePixmap();
        QCOMPARE(row.frame(), 2); // 0..7, then 0, 1
        QVERIFY(!picture->pixmap(Qt::ReturnByValue).isNull());
        QCOMPARE(picture->pixmap(Qt::ReturnByValue).size(), QSize(16, 16));
        row.setRunning();
        // setRunning starts the timer, so the frame now advances without calls; the test waits
        // until it has moved from 2 to at least 4.
        QTRY_VERIFY_WITH_TIMEOUT(row.frame() >= 4, 3000);
        row.setDone();
        // setDone stops the timer but keeps the frame; 450 ms later the frame must be unchanged.
        const int frozen = row.frame();
        QTest::qWait(450);
        QCOMPARE(row.frame(), frozen);
        row.setRunning(); // goes on where it stopped
        // Restarting goes on from the kept frame instead of 0; when frozen is 8, the next expected
        // frame wraps to 1.
        QTRY_COMPARE_WITH_TIMEOUT(row.frame(), frozen == 8 ? 1 : frozen + 1, 1000);
    }

    // The row is set done first, the state in which the edit button is offered; the page then
    // emits sendeditsrt once with its SRT path, and with appDataPath "/data/" and no job started
    // that path is "/data///.srt".
    void rowButtonsReachThePage()
    {
        FourForm four;
        QSignalSpy edit(&four, &FourForm::sendeditsrt);
        GlobalGuard guard(Global::appDataPath);
        Global::appDataPath = QStringLiteral("/data/");
        four.row()->setDone();
        child<QPushButton>(four, "pushButton_edit_sub")->click();
        QCOMPARE(edit.count(), 1);
        QCOMPARE(edit.at(0).at(0).toString(), QStringLiteral("/data///.srt"));
    }

    // The job fails, the user copies the number and retries; the second run
    // gives the SRT.
    void failThenRetry()
    {
        // ScriptedPrompts answers dialogs for the whole run; the last check requires that no
        // message box was shown.
        ScriptedPrompts prompts;
        RecognitionFakes fakes(m_dir.path());
        FourForm four;
        QSignalSpy started(&four, &FourForm::sendshibiestart);
        QSignalSpy finished(&four, &FourForm::sendshibiefinish);
        // Only the first submission gets this 400 InvalidParameter reply, so the first run fails;
        // the retry's submission meets what fakes.succeed sets up later.
        fakes.speech.server().enqueue(FakeSpeechService::kSubmitPath,
                                      FakeHttpServer::text(400, FakeSpeechService::errorReply("InvalidParameter", "no")));
        startWith(four, fakes, QStringLiteral("202601020304050600001"));
        // The order label shows the id given to startJob, and the copy button puts that exact
        // label text on the clipboard.
        QCOMPARE(child<QLabel>(four, "label_ordinfo")->text(), QStringLiteral("订单号:202601020304050600001"));
        QCOMPARE(rowState(four), QStringLiteral("识别中"));
        // startJob sets the row running and emits sendshibiestart before returning, since both are
        // checked straight away.
        QCOMPARE(started.count(), 1);

        child<QPushButton>(four, "pushButton_copy")->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("订单号:202601020304050600001"));

        // The failure arrives from the job thread; wait runs the event loop until sendshibiefinish
        // or 10 s.
        QVERIFY(finished.wait(10000));
        QCOMPARE(rowState(four), QStringLiteral("识别失败"));
        QVERIFY(child<QPushButton>(four, "pushButton_retry")->isVisibleTo(&four));
        // The thread may still be running after the failure is reported; once it ends, finished
        // must still count 1, so the end of the thread is not reported a second time.
        QTRY_VERIFY(four.job()->isFinished());
        QCOMPARE(finished.count(), 1);

        // Prepared before the retry so the second run's submission gets a task that succeeds.
        fakes.succeed(QStringLiteral("task-2"));
        child<QPushButton>(four, "pushButton_retry")->click();
        QCOMPARE(rowState(four), QStringLiteral("识别中"));
        QCOMPARE(started.count(), 2);
        QVERIFY(finished.wait(10000));
        QCOMPARE(rowState(four), QStringLiteral("识别完成"));
        QCOMPARE(child<QTextBrowser>(four, "textBrowser_sub")->toPlainText(), QString::fromUtf8(kSrt));
        // The SRT is written to srtPath, whose name holds "///" as copyFileToPath_data also
        // assumes; two submissions in all show that the retry submitted again.
        QCOMPARE(readBytes(four.srtPath()), QByteArray(kSrt));
        QVERIFY(four.srtPath().contains(QStringLiteral("///")));
        QCOMPARE(fakes.submissions(), 2);
        QVERIFY(prompts.messages().isEmpty());
    }

    // The vocabulary id goes to the service only when the configuration
    // names one.
    void vocabularyFromTheConfiguration_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("sent"); // empty: none
        QTest::newRow("configured") << QByteArray("[speech]\nvocabularyId=vocab-5678\n") << "vocab-5678";
        QTest::newRow("not configured") << QByteArray("[speech]\nservice=http://127.0.0.1:1\n") << "";
    }

    void vocabularyFromTheConfiguration()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QString, sent);
        struct Restore
        {
            // Copies the current configuration and puts it back in the destructor, so the ini
            // loaded for a row is undone even when a failing QCOMPARE returns early.
            const AppConfig saved = AppConfig::current();
            ~Restore() { AppConfig::set(saved); }
        } restore;
        QTemporaryDir dir;
        writeBytes(dir.filePath(QStringLiteral("config.ini")), ini);
        // Each row loads its own ini; the second row has a speech section but no vocabularyId.
        AppConfig::load(dir.filePath(QStringLiteral("config.ini")));
        RecognitionFakes fakes(dir.path());
        FourForm four;
        QSignalSpy finished(&four, &FourForm::sendshibiefinish);
        fakes.succeed(QStringLiteral("task-v"));
        startWith(four, fakes, QStringLiteral("202601020304050600009"));
        QVERIFY(finished.wait(10000));
        QCOMPARE(rowState(four), QStringLiteral("识别完成"));
        // The first recorded speech request is the submission; for the row without an id, value()
        // on the absent key is undefined and toString gives "", which matches sent.
        const QJsonObject parameters = QJsonDocument::fromJson(fakes.speech.requests().first().body)
                                           .object()
                                           .value(QStringLiteral("parameters"))
                                           .toObject();
        QCOMPARE(parameters.contains(QStringLiteral("vocabulary_id")), !sent.isEmpty());
        QCOMPARE(parameters.value(QStringLiteral("vocabulary_id")).toString(), sent);
        // Waits for the job thread to end before the page and the fakes go out of scope.
        QTRY_VERIFY(four.job()->isFinished());
    }

    // A retry pressed while the failed run still removes its audio is held
    // until that run has ended, then starts exactly once.
    void retryWhileTheRunEnds()
    {
        RecognitionFakes fakes(m_dir.path());
        // Every storage reply is delayed 600 ms, so removing the failed run's audio is still going
        // on when the failure is reported.
        FakeHttpServer::Reply slow;
        slow.digestOnly = true;
        slow.delayMs = 600;
        fakes.storage.server().setDefault(slow);
        FourForm four;
        QSignalSpy jobStarts(four.job(), &QThread::started);
        QSignalSpy finished(&four, &FourForm::sendshibiefinish);
        startWith(four, fakes, QStringLiteral("202601020304050600002"));
        QVERIFY(finished.wait(10000)); // the submission got a 404
        QCOMPARE(rowState(four), QStringLiteral("识别失败"));
        QVERIFY(four.job()->isRunning()); // its clean-up waits on the storage

        fakes.succeed(QStringLiteral("task-3"));
        // The retry is pressed while the first thread still runs; the row turns running at once,
        // but the second run is held until the first has ended.
        child<QPushButton>(four, "pushButton_retry")->click();
        QCOMPARE(rowState(four), QStringLiteral("识别中"));
        QVERIFY(finished.wait(15000));
        QCOMPARE(rowState(four), QStringLiteral("识别完成"));
        QTRY_VERIFY(four.job()->isFinished());
        // The extra wait gives any duplicate start time to appear; two thread starts, two
        // submissions and two finish signals show that the held retry started exactly once.
        QTest::qWait(100);
        QCOMPARE(jobStarts.count(), 2);
        QCOMPARE(fakes.submissions(), 2);
        QCOMPARE(finished.count(), 2);
    }

    // A run that ends without saying done or failed counts as failed.
    void silentEndCountsAsFailed()
    {
        FourForm four;
        QSignalSpy finished(&four, &FourForm::sendshibiefinish);
        four.setJobFile(QStringLiteral("/v/clip.mp4"), 4);
        // Called directly, with no run having said done or failed, so the page marks the row
        // failed and emits sendshibiefinish itself.
        four.onThreadFinished();
        QCOMPARE(rowState(four), QStringLiteral("识别失败"));
        QCOMPARE(finished.count(), 1);
        // A run that did report is not reported twice.
        four.row()->setRunning();
        // The error reports the failure itself, so the following onThreadFinished adds nothing:
        // the count goes from 1 to 2, not 3.
        four.onErrorOccurred(QStringLiteral("x"));
        four.onThreadFinished();
        QCOMPARE(finished.count(), 2);
    }

    // "the job's own file" copies a file onto itself, "backslashes" writes to out/copy.srt through
    // a backslash path, and each failing row leaves the destination as it was.
    void copyFileToPath_data()
    {
        QTest::addColumn<QString>("source");      // relative to the folder, or absolute
        QTest::addColumn<QString>("destination"); // relative to the folder, or absolute
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("the job's own file") << "job.srt" << "/job.srt" << true << QByteArray("new");
        QTest::newRow("backslashes") << "job.srt" << "\\out\\copy.srt" << true << QByteArray("new");
        QTest::newRow("replaced") << "job.srt" << "/old.srt" << true << QByteArray("new");
        QTest::newRow("missing source keeps the old") << "gone.srt" << "/old.srt" << false << QByteArray("old");
        QTest::newRow("failed read keeps the old") << "/proc/self/mem" << "/old.srt" << false << QByteArray("old");
        QTest::newRow("unwritable folder") << "job.srt" << "/proc/x.srt" << false << QByteArray("<unreadable>");
    }

    void copyFileToPath()
    {
        QFETCH(QString, source);
        QFETCH(QString, destination);
        QFETCH(bool, ok);
        QFETCH(QByteArray, after);
        QTemporaryDir dir;
        QDir(dir.path()).mkpath(QStringLiteral("out"));
        writeBytes(dir.filePath(QStringLiteral("job.srt")), "new");
        writeBytes(dir.filePath(QStringLiteral("old.srt")), "old");
        // The job names its file with "///" after the folder.
        const QString from = source.startsWith(QLatin1Char('/')) ? source : dir.path() + QStringLiteral("///") + source;
        // Relative sources become folder + "///" + name, which is the same file as folder/name;
        // destinations under /proc are used as given, any other is appended to the folder, e.g.
        // "/old.srt" gives folder/old.srt.
        const QString to = destination.startsWith(QLatin1String("/proc")) ? destination : dir.path() + destination;
        QCOMPARE(FourForm::copyFileToPath(from, to, true), ok);
        QCOMPARE(readBytes(QString(to).replace(QLatin1Char('\\'), QLatin1Char('/'))), after);
        // The source is never changed, including when it is also the destination.
        QCOMPARE(readBytes(dir.filePath(QStringLiteral("job.srt"))), QByteArray("new"));
    }

    // The proposal is Desktop/a.srt without a last folder and lastOpen/a.srt with one; ".srt" is
    // added only when the answer has no suffix, an empty answer cancels silently, and an
    // unwritable target shows one message box.
    void saveACopy_data()
    {
        QTest::addColumn<QString>("lastOpen");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("proposal");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QString>("written"); // the file that gets the copy
        QTest::newRow("desktop proposal") << "" << "saved/one.srt" << "Desktop/a.srt" << QStringList()
                                          << "saved/one.srt";
        QTest::newRow("last folder, suffix added") << "videos" << "saved/two" << "videos/a.srt" << QStringList()
                                                   << "saved/two.srt";
        QTest::newRow("another suffix kept") << "" << "saved/three.txt" << "Desktop/a.srt" << QStringList()
                                             << "saved/three.txt";
        QTest::newRow("cancelled") << "" << "" << "Desktop/a.srt" << QStringList() << "";
        QTest::newRow("unwritable") << "" << "/proc/a.srt" << "Desktop/a.srt" << QStringList{"保存失败：文件夹不存在"} << "";
    }

    void saveACopy()
    {
        QFETCH(QString, lastOpen);
        QFETCH(QString, answer);
        QFETCH(QString, proposal);
        QFETCH(QStringList, boxes);
        QFETCH(QString, written);
        QTemporaryDir dir;
        GlobalGuard guard(Global::lastOpenPath, Global::desktopPath);
        RecognitionFakes fakes(dir.path());
        Global::desktopPath = dir.path() + QStringLiteral("/Desktop/");
        // An empty lastOpen leaves the global empty, so the dialog falls back to the desktop
        // folder.
        Global::lastOpenPath = lastOpen.isEmpty() ? QString() : dir.path() + QLatin1Char('/') + lastOpen;
        QDir(dir.path()).mkpath(QStringLiteral("saved"));
        ScriptedPrompts prompts;
        // Relative answers are placed under the folder, absolute ones are kept, and an empty
        // answer stays empty to act as cancel.
        const QString target = answer.isEmpty() || answer.startsWith(QLatin1Char('/'))
            ? answer : dir.path() + QLatin1Char('/') + answer;
        prompts.files.enqueue(target);

        FourForm four;
        // The video "a.b.mp4" proposes "a.srt", cut at the first dot, and not "job9".
        four.setJobFile(QStringLiteral("D:/v/a.b.mp4"), 3);
        // The proposal comes from the video's name, not from the job's.
        four.setRecognitionOptions(QStringLiteral("英语"), false, false, true, QStringLiteral("中文"));
        // The run is left to end on its own before the test writes its own content to srtPath and
        // sets the row done, the state in which download is offered.
        four.startJob(QStringLiteral("1"), QStringLiteral("job9"), QStringLiteral("D:/v/a.b.mp4"));
        QTRY_VERIFY_WITH_TIMEOUT(four.job()->isFinished(), 15000);
        writeBytes(four.srtPath(), "srt text");
        four.row()->setDone();
        child<QPushButton>(four, "pushButton_down_sub")->click();

        QCOMPARE(prompts.asked.first().what, QStringLiteral("save"));
        QCOMPARE(prompts.asked.first().text, dir.path() + QLatin1Char('/') + proposal);
        QCOMPARE(prompts.asked.first().filter, QStringLiteral("SRT (*.srt)"));
        QCOMPARE(prompts.messages(), boxes);
        if (!written.isEmpty()) {
            QCOMPARE(readBytes(dir.path() + QLatin1Char('/') + written), QByteArray("srt text"));
            // The suffix is added once: "saved/one.srt" must not also appear as
            // "saved/one.srt.srt".
            QVERIFY(!QFileInfo::exists(dir.path() + QLatin1Char('/') + written + QStringLiteral(".srt")));
        }
        // Saving a copy does not change lastOpenPath, whether it started empty or set.
        QCOMPARE(Global::lastOpenPath, lastOpen.isEmpty() ? QString() : dir.path() + QLatin1Char('/') + lastOpen);
    }
};

CAPLUME_TEST_MAIN(TestFourForm)
#include "tst_fourform.moc"
