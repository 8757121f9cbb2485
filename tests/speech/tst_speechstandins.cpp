/*
 * Checks the part of the recognition wizard ShibieForm that the editor depends on: extracting the
 * sound from a clip, and the SRT path handed back on close. Unlike the fuller wizard test, it
 * reaches the widgets through the accessors startButton() and summaryLabel(), and it keeps its
 * data under TestSupport::homeFolder(). The calls follow the same order: setVideoFile, then
 * startAudioExtraction, with the result read from extractionFinished.
 */
#include "tests/support/testsupport.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include "core/global.h"
#include "speech/shibieform.h"
#include "tests/support/mediafixture.h"
#include "tests/support/scriptedprompts.h"

// The recognition wizard's sound extraction, as far as the editor relies on
// it.
class TestSpeechStandIns : public QObject
{
    Q_OBJECT

private:
    MediaFixture m_media;

private slots:
    void init()
    {
        // The data root lies under the test home folder, with a trailing slash that makes the
        // expected SRT path below contain "///".
        Global::appDataPath = TestSupport::homeFolder() + QStringLiteral("/data/");
        Global::appDataPathMp3 = Global::appDataPath + QStringLiteral("mp3/");
    }

    void wizardExtractsTheSound()
    {
        ScriptedPrompts prompts;
        // The clip is made in the test itself; its name holds a space and non-ASCII characters, so
        // the extraction must handle the path.
        const QString clip = m_media.video(QStringLiteral("my clip 片段.mp4"), 2.0, 160, 120, 25, true);
        QVERIFY2(!clip.isEmpty(), qPrintable(m_media.lastError()));
        ShibieForm wizard;
        wizard.setVideoFile(clip, 2);
        QCOMPARE(wizard.currentPage(), 0);
        QVERIFY(!wizard.startButton()->isEnabled());
        QCOMPARE(wizard.startButton()->text(), QStringLiteral("计算中"));
        // The summary label only has to contain the file name, not match it exactly.
        QVERIFY(wizard.summaryLabel()->text().contains(QStringLiteral("my clip 片段.mp4")));

        QSignalSpy done(&wizard, &ShibieForm::extractionFinished);
        wizard.startAudioExtraction();
        // The job id exists as soon as the extraction starts and is 21 characters long.
        QCOMPARE(wizard.jobId().size(), 21);
        QVERIFY(done.wait(20000));
        QCOMPARE(done.at(0).at(0).toBool(), true);
        QVERIFY(QFileInfo(wizard.mp3Path()).size() > 0);
        QVERIFY(wizard.startButton()->isEnabled());
        QVERIFY(prompts.messages().isEmpty());

        // Closing hands back the job's SRT path; nothing was recognised.
        QSignalSpy edit(&wizard, &ShibieForm::sendeditsrt);
        wizard.findChild<QPushButton *>(QStringLiteral("pushButton_close"))->click();
        QCOMPARE(edit.count(), 1);
        QCOMPARE(edit.at(0).at(0).toString(), Global::appDataPath + QStringLiteral("//") + wizard.jobId() + ".srt");
        QCOMPARE(edit.at(0).at(1).toInt(), 0);
    }

    void wizardReportsAFailedExtraction()
    {
        ScriptedPrompts prompts;
        const QString notVideo = m_media.folder() + QStringLiteral("/notes.mp4");
        QFile file(notVideo);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 2048 bytes of 'x' under an .mp4 name, so nothing in the file is media.
        file.write(QByteArray(2048, 'x'));
        file.close();
        ShibieForm wizard;
        // A zero duration is accepted here; the failure comes from the file's content.
        wizard.setVideoFile(notVideo, 0);
        QSignalSpy done(&wizard, &ShibieForm::extractionFinished);
        wizard.startAudioExtraction();
        // Only a late report is waited for; the report must be a failure.
        QVERIFY(done.wait(20000));
        QCOMPARE(done.at(0).at(0).toBool(), false);
        QVERIFY(!wizard.startButton()->isEnabled());
        QCOMPARE(prompts.messages(), QStringList{QStringLiteral("分析文件出错，请联系客服.")});
    }
};

CAPLUME_TEST_MAIN(TestSpeechStandIns)
#include "tst_speechstandins.moc"
