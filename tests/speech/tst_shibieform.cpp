/*
 * Drives the recognition wizard ShibieForm through its pages with real clips made by MediaFixture,
 * with ScriptedPrompts recording every message box. init points Global::appDataPath at a temporary
 * folder, so each job's mp3 and SRT land in a place removed with the test object. The calls must
 * come in a fixed order: setVideoFile fills the labels, startAudioExtraction runs the extraction
 * and reports through extractionFinished, and only a successful report enables the start button.
 * That button hands the settings to the job page (fourForm), where RecognitionFakes answer the
 * job's network calls. sendeditsrt carries the SRT path and a two-language flag back out whenever
 * the wizard is closed or finished.
 */
#include "tests/support/testsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "core/appconfig.h"
#include "core/global.h"
#include "speech/fourform.h"
#include "speech/shibieform.h"
#include "speech/speechtranscriber.h"
#include "speech/twoform.h"
#include "tests/speech/recognitionfakes.h"
#include "tests/support/globalguard.h"
#include "tests/support/mediafixture.h"
#include "tests/support/scriptedprompts.h"
#include "tests/support/urlcatcher.h"

using TestSupport::child;

namespace {

// The prompt expected whenever close or finish is pressed while the recognition job still runs;
// startRunsTheJob expects it once for each of the two buttons.
const QString kBusy = QStringLiteral("订单正在处理中，不能取消。");
// The single prompt expected for every failed extraction, whether the file is not media, has no
// sound, or the extraction program cannot be found.
const QString kNoSound = QStringLiteral("分析文件出错，请联系客服.");

// Looked up by object name, so renaming this widget in the form breaks every test that uses this
// helper.
QPushButton *startButton(ShibieForm &wizard)
{
    return child<QPushButton>(wizard, "pushButton_jisuan_next");
}

} // namespace

// The recognition wizard: sound extraction, the settings handed to the job,
// and the close and finish guards.
class TestShibieForm : public QObject
{
    Q_OBJECT

private:
    MediaFixture m_media;
    // Its path becomes the data root in init, so every file a job writes is removed together with
    // the test object.
    QTemporaryDir m_data;
    // Made once in initTestCase and shared by all tests; the name holds a space, quotes and
    // non-ASCII characters, so the extraction must quote the path correctly.
    QString m_clip;

    // A wizard whose extraction of the clip has succeeded.
    bool extracted(ShibieForm &wizard, const QString &clip, int seconds)
    {
        // The spy exists before the extraction starts, so an early report is not missed;
        // done.last() reads the most recent report.
        QSignalSpy done(&wizard, &ShibieForm::extractionFinished);
        wizard.setVideoFile(clip, seconds);
        wizard.startAudioExtraction();
        // True only when a report arrived within 20 s and its first argument, the success flag, is
        // true.
        return done.wait(20000) && done.last().at(0).toBool();
    }

private slots:
    void initTestCase()
    {
        // A 2.0 s clip at 160x120 and 25 fps; the final true asks for a sound track, as opposed to
        // the silent clip made with false in the failure test.
        m_clip = m_media.video(QStringLiteral("my clip \"片段\".mp4"), 2.0, 160, 120, 25, true);
        // An empty path means the fixture could not make the clip, and lastError gives the reason.
        QVERIFY2(!m_clip.isEmpty(), qPrintable(m_media.lastError()));
    }

    void init()
    {
        // The trailing slash matters: the job adds "//" before the SRT name, so the expected paths
        // below have three slashes in a row.
        Global::appDataPath = m_data.path() + QStringLiteral("/data/");
        Global::appDataPathMp3 = Global::appDataPath + QStringLiteral("mp3/");
    }

    void wizardExtractsTheSound()
    {
        ScriptedPrompts prompts;
        ShibieForm wizard;
        // The duration is passed in seconds; it only feeds the total-time label, which shows 2 as
        // 00:00:02.
        wizard.setVideoFile(m_clip, 2);
        QCOMPARE(wizard.currentPage(), 0);
        // Until an extraction succeeds, the start button stays disabled and shows the waiting
        // text.
        QVERIFY(!startButton(wizard)->isEnabled());
        QCOMPARE(startButton(wizard)->text(), QStringLiteral("计算中"));
        QCOMPARE(child<QLabel>(wizard.twoForm(), "label_name")->text(), QStringLiteral("my clip \"片段\".mp4"));
        QCOMPARE(child<QLabel>(wizard.twoForm(), "label_totaltime")->text(), QStringLiteral("00:00:02"));

        QSignalSpy done(&wizard, &ShibieForm::extractionFinished);
        wizard.startAudioExtraction();
        // The job id is assigned when the extraction starts and must be exactly 21 digits.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{21}$")).match(wizard.jobId()).hasMatch());
        QVERIFY(done.wait(20000));
        QCOMPARE(done.at(0).at(0).toBool(), true);
        QVERIFY(QFileInfo(wizard.mp3Path()).size() > 0);
        QVERIFY(startButton(wizard)->isEnabled());
        QCOMPARE(startButton(wizard)->text(), QStringLiteral("开始"));
        // The exact stylesheet is compared, so any change to the enabled button's look must also
        // change this check.
        QCOMPARE(startButton(wizard)->styleSheet(),
                 QStringLiteral("background-color: rgb(22, 155, 213);color:#fff;border-radius:5px;"));
        QVERIFY(prompts.messages().isEmpty());

        // Closing on the settings page hands back the job's SRT path;
        // nothing was recognised.
        QSignalSpy edit(&wizard, &ShibieForm::sendeditsrt);
        child<QPushButton>(wizard, "pushButton_close")->click();
        QCOMPARE(edit.count(), 1);
        // Expected path worked through: ".../data/" plus "//" plus the id plus ".srt" gives
        // ".../data///<id>.srt". The second argument follows the two-language checkbox, as
        // startRunsTheJob shows.
        QCOMPARE(edit.at(0).at(0).toString(), Global::appDataPath + QStringLiteral("//") + wizard.jobId() + ".srt");
        QCOMPARE(edit.at(0).at(1).toInt(), 0);
    }

    void wizardReportsAFailedExtraction_data()
    {
        // Three ways for the extraction to fail, all of which must end in the same prompt and the
        // same disabled button.
        QTest::addColumn<QString>("kind");
        QTest::newRow("not a video") << "garbage";
        QTest::newRow("no sound") << "silent";
        QTest::newRow("no ffmpeg") << "noffmpeg";
    }

    void wizardReportsAFailedExtraction()
    {
        QFETCH(QString, kind);
        ScriptedPrompts prompts;
        QString video;
        if (kind == QLatin1String("garbage")) {
            video = m_media.folder() + QStringLiteral("/notes.mp4");
            // 2048 bytes of 'x' under an .mp4 name, so the file looks like a video only by its
            // name.
            TestSupport::writeBytes(video, QByteArray(2048, 'x'));
        } else {
            video = m_media.video(QStringLiteral("silent.mp4"), 1.0, 160, 120, 25, false);
        }
        // PATH is saved here and put back straight after startAudioExtraction, so only the program
        // lookup made during the start sees the empty folder.
        const QByteArray path = qgetenv("PATH");
        QTemporaryDir empty;
        // An empty temporary folder as the whole PATH, so no extraction program can be found.
        if (kind == QLatin1String("noffmpeg"))
            qputenv("PATH", empty.path().toUtf8());
        ShibieForm wizard;
        wizard.setVideoFile(video, 1);
        QSignalSpy done(&wizard, &ShibieForm::extractionFinished);
        wizard.startAudioExtraction();
        // PATH is restored before any check can return early, so a failing row does not leave
        // later tests without a PATH.
        qputenv("PATH", path);
        // A missing program may be reported before startAudioExtraction returns, so the spy may
        // already hold the report; otherwise it waits up to 20 s.
        QVERIFY(done.count() == 1 || done.wait(20000));
        QCOMPARE(done.at(0).at(0).toBool(), false);
        QVERIFY(!startButton(wizard)->isEnabled());
        QCOMPARE(startButton(wizard)->text(), QStringLiteral("计算中"));
        QCOMPARE(prompts.messages(), QStringList{kNoSound});
        QCOMPARE(prompts.asked.first().title, QStringLiteral("提示"));
    }

    // A new extraction while one runs stops the old one without its report;
    // closing during extraction is allowed.
    void extractionRestartsQuietly()
    {
        ScriptedPrompts prompts;
        ShibieForm wizard;
        QSignalSpy done(&wizard, &ShibieForm::extractionFinished);
        QSignalSpy edit(&wizard, &ShibieForm::sendeditsrt);
        wizard.setVideoFile(m_clip, 2);
        wizard.startAudioExtraction();
        const QString first = wizard.jobId();
        // The close button is pressed while the first process is still starting.
        QCOMPARE(wizard.extraction()->state(), QProcess::Starting);
        child<QPushButton>(wizard, "pushButton_close")->click();
        QCOMPARE(edit.count(), 1);
        // Nothing was recognised, so the reported SRT path does not exist yet.
        QVERIFY(!QFile::exists(edit.at(0).at(0).toString()));

        wizard.setVideoFile(m_clip, 2);
        wizard.startAudioExtraction();
        // Every start draws a new job id, even for the same clip.
        QVERIFY(wizard.jobId() != first);
        QVERIFY(done.wait(20000));
        // The extra 200 ms gives the stopped first process time to report late; the count must
        // still be 1.
        QTest::qWait(200);
        QCOMPARE(done.count(), 1);
        QCOMPARE(done.at(0).at(0).toBool(), true);
        QVERIFY(QFile::exists(wizard.mp3Path()));
        QVERIFY(prompts.messages().isEmpty());
    }

    // Start: the settings go to the job page, which runs the job; the
    // wizard refuses to close until it has ended.
    void startRunsTheJob()
    {
        ScriptedPrompts prompts;
        RecognitionFakes fakes(m_data.path() + QStringLiteral("/job"));
        ShibieForm wizard;
        QVERIFY(extracted(wizard, m_clip, 2));
        // A 20 ms poll interval keeps the job short once the fakes are queued.
        wizard.fourForm()->job()->setPollInterval(20);
        child<QCheckBox>(wizard, "checkBox_2")->setChecked(false);
        // Index 1 of this box makes the job page report the source language code "other", as
        // checked below.
        child<QComboBox>(wizard, "comboBox")->setCurrentIndex(1);

        // The first status answer says RUNNING but takes 400 ms, so the job is still running when
        // close and finish are pressed; the replies queued by succeed follow it.
        FakeHttpServer::Reply slow = FakeHttpServer::text(
            200, FakeSpeechService::statusReply(QStringLiteral("t1"), QStringLiteral("RUNNING")), "application/json");
        slow.delayMs = 400;
        fakes.speech.accept(QStringLiteral("t1"));
        fakes.speech.server().enqueue(FakeSpeechService::taskPath(QStringLiteral("t1")), slow);
        fakes.succeed(QStringLiteral("t1"));

        startButton(wizard)->click();
        QCOMPARE(wizard.currentPage(), 1);
        QCOMPARE(child<QLabel>(wizard, "label_ordinfo")->text(), QStringLiteral("订单号:") + wizard.jobId());
        QCOMPARE(child<QLabel>(wizard, "label_totaltime_2")->text(), QStringLiteral("识别中"));
        auto *finish = child<QPushButton>(wizard, "pushButton_four_finish");
        QCOMPARE(finish->text(), QStringLiteral("识别中"));
        QCOMPARE(wizard.fourForm()->sourceLanguageCode(), QStringLiteral("other"));

        QSignalSpy edit(&wizard, &ShibieForm::sendeditsrt);
        child<QPushButton>(wizard, "pushButton_close")->click();
        // Both buttons are refused with the busy prompt, and neither emits sendeditsrt.
        finish->click();
        QCOMPARE(prompts.messages(), (QStringList{kBusy, kBusy}));
        QCOMPARE(edit.count(), 0);

        QTRY_COMPARE_WITH_TIMEOUT(finish->text(), QStringLiteral("完成"), 15000);
        QVERIFY(wizard.isJobFinished());
        QCOMPARE(child<QLabel>(wizard, "label_totaltime_2")->text(), QStringLiteral("识别完成"));
        // The job worked on the extracted sound of this job id.
        const QList<FakeHttpServer::Request> puts = fakes.storage.requests();
        QVERIFY(!puts.isEmpty());
        // The first upload is keyed by the job id plus ".mp3", and its size equals the extracted
        // file, which ties the job to this extraction.
        QCOMPARE(FakeStorage::keyOf(puts.first()), wizard.jobId() + QStringLiteral(".mp3"));
        QCOMPARE(puts.first().bodySize, QFileInfo(wizard.mp3Path()).size());

        // The two-language flag is read when the button is pressed.
        auto *bilingual = child<QCheckBox>(wizard, "checkBox_3");
        // The checkbox is enabled and ticked only after the job has ended, yet the click below
        // reports 1.
        bilingual->setEnabled(true);
        bilingual->setChecked(true);
        finish->click();
        QCOMPARE(edit.count(), 1);
        QCOMPARE(edit.at(0).at(0).toString(), wizard.srtPath());
        QCOMPARE(edit.at(0).at(1).toInt(), 1);
        QVERIFY(QFile::exists(wizard.srtPath()));
        bilingual->setChecked(false);
        // The edit button also emits sendeditsrt, and reads the now unticked box as 0.
        child<QPushButton>(wizard, "pushButton_edit_sub")->click();
        QCOMPARE(edit.count(), 2);
        QCOMPARE(edit.at(1).at(1).toInt(), 0);
        // Only the two busy prompts from earlier; finishing and editing show none.
        QCOMPARE(prompts.messages().size(), 2);
    }

    // A failed job ends the running state, so the wizard can be closed.
    void failedJobCanBeClosed()
    {
        ScriptedPrompts prompts;
        RecognitionFakes fakes(m_data.path() + QStringLiteral("/fail"));
        ShibieForm wizard;
        QVERIFY(extracted(wizard, m_clip, 2));
        wizard.fourForm()->job()->setPollInterval(20);
        fakes.speech.accept(QStringLiteral("t2"));
        // The task's status comes back as FAILED, which must end the job's running state.
        fakes.speech.status(QStringLiteral("t2"), QStringLiteral("FAILED"));
        QSignalSpy edit(&wizard, &ShibieForm::sendeditsrt);
        startButton(wizard)->click();
        QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>(wizard, "label_totaltime_2")->text(), QStringLiteral("识别失败"), 15000);
        // A failed job offers the retry button.
        QVERIFY(child<QPushButton>(wizard, "pushButton_retry")->isVisibleTo(&wizard));
        child<QPushButton>(wizard, "pushButton_close")->click();
        QCOMPARE(edit.count(), 1);
        QVERIFY(prompts.messages().isEmpty());
    }

    // The feedback button opens a fixed page under the configured maker site.
    void feedbackOpensTheMakersPage()
    {
        // Records the URLs opened with the https scheme, so the test can compare them.
        UrlCatcher catcher(QStringLiteral("https"));
        const AppConfig saved = AppConfig::current();
        AppConfig config = saved;
        config.makerSite = QStringLiteral("https://maker.example");
        AppConfig::set(config);
        ShibieForm wizard;
        child<QPushButton>(wizard, "pushButton_user")->click();
        // The saved configuration goes back before the comparison, so a failed check does not
        // leave the changed site for later tests.
        AppConfig::set(saved);
        QCOMPARE(catcher.opened, QList<QUrl>{QUrl(QStringLiteral("https://maker.example/kelo/feedback.html"))});
    }
};

CAPLUME_TEST_MAIN(TestShibieForm)
#include "tst_shibieform.moc"
