/*
 * Drives the subtitle-combining dialog through its buttons, with ScriptedPrompts answering the
 * file choosers from its queue and recording each question asked. init writes an English SRT with
 * CRLF endings and a Chinese WebVTT file into a fresh temporary folder and points
 * Global::appDataPath at an app subfolder there. cleanup deletes that folder and clears the
 * globals, so no test sees another's paths. Each test builds its own dialog and calls resetDialog
 * before choosing files. It then checks the labels, which buttons are hidden, the merged text, the
 * bytes written and the sendsubfile signal.
 */
#include "tests/support/scriptedprompts.h"
#include "tests/support/testsupport.h"

#include "core/combinedialog.h"
#include "core/global.h"

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

using TestSupport::readBytes;

using TestSupport::writeBytes;

using TestSupport::child;

QPushButton *button(CombineDialog &dialog, const char *name)
{
    return child<QPushButton>(dialog, name);
}

// Style the save button is expected to carry once a merge has produced text.
const char *const kBlue = "background-color:#29abe2;color:#fff;border-radius:3px;";

// Expected merge of the two files from init: the SRT timings are kept and the two-line English cue
// is joined into one line with the Chinese line under it. The second cue has no Chinese line, the
// VTT's extra cue at nine minutes does not appear, and each block ends with two blank lines.
const QString kMerged = QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\nHello there\n你好\n\n\n"
                                       "2\n00:00:03,000 --> 00:00:04,000\nBye\n\n\n");

} // namespace

class TestCombineDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void chooseMergeExportEdit();
    void resetKeepsChosenFiles();
    void writeFailuresAreTold_data();
    void writeFailuresAreTold();
    void windowLook();

private:
    void chooseBoth(CombineDialog &dialog, ScriptedPrompts &prompts);

    QTemporaryDir *m_dir = nullptr;
    QString m_file1;
    QString m_file2;
};

void TestCombineDialog::init()
{
    m_dir = new QTemporaryDir;
    m_file1 = m_dir->filePath(QStringLiteral("movie.en.srt"));
    m_file2 = m_dir->filePath(QStringLiteral("movie.zh.vtt"));
    writeBytes(m_file1, "1\r\n00:00:01,000 --> 00:00:02,000\r\nHello\r\nthere\r\n\r\n"
                        "2\r\n00:00:03,000 --> 00:00:04,000\r\nBye\r\n");
    writeBytes(m_file2, "WEBVTT\n\n00:00:01.200 --> 00:00:02.100\n你好\n\n00:09:00.000 --> 00:09:01.000\n多余\n");
    Global::lastOpenPath.clear();
    // Ends in a slash like a real data folder; the edit action is expected to write its file
    // directly inside it.
    Global::appDataPath = m_dir->filePath(QStringLiteral("app")) + QLatin1Char('/');
    QDir().mkpath(Global::appDataPath);
}

void TestCombineDialog::cleanup()
{
    delete m_dir;
    m_dir = nullptr;
    Global::lastOpenPath.clear();
    Global::appDataPath.clear();
}

void TestCombineDialog::chooseBoth(CombineDialog &dialog, ScriptedPrompts &prompts)
{
    // Both answers are queued first: the first click takes m_file1 and the second m_file2, in
    // queue order.
    prompts.files << m_file1 << m_file2;
    button(dialog, "pushButton_sub1")->click();
    button(dialog, "pushButton_sub2")->click();
}

void TestCombineDialog::chooseMergeExportEdit()
{
    ScriptedPrompts prompts;
    CombineDialog dialog;
    QSignalSpy sent(&dialog, &CombineDialog::sendsubfile);
    dialog.resetDialog();

    // Cancelling the choice changes nothing.
    button(dialog, "pushButton_sub1")->click();
    QVERIFY(dialog.firstFile().isEmpty());
    // With Global::lastOpenPath empty, the first chooser is expected to start in the desktop
    // folder.
    QCOMPARE(prompts.asked.first().text, QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));

    Global::lastOpenPath = QStringLiteral("/last/folder");
    prompts.asked.clear();
    chooseBoth(dialog, prompts);
    QCOMPARE(prompts.asked.size(), 2);
    QCOMPARE(prompts.asked.at(0).title, QStringLiteral("选择导入字幕文件"));
    QCOMPARE(prompts.asked.at(0).filter, QStringLiteral("SRT(*.srt)"));
    QCOMPARE(prompts.asked.at(0).text, QStringLiteral("/last/folder"));
    // The second chooser starts in the folder of the file just chosen, not /last/folder, so the
    // start folder follows the last choice.
    QCOMPARE(prompts.asked.at(1).text, m_dir->path());
    QCOMPARE(child<QLabel>(dialog, "label_file1")->text(), m_file1);
    QCOMPARE(child<QLabel>(dialog, "label_file2")->text(), m_file2);
    // Before merging only the merge button is shown; after it, merge hides and save and edit
    // appear.
    QVERIFY(!button(dialog, "pushButton_merge")->isHidden());
    QVERIFY(button(dialog, "pushButton_save")->isHidden());
    QVERIFY(button(dialog, "pushButton_edit")->isHidden());

    button(dialog, "pushButton_merge")->click();
    QCOMPARE(child<QPlainTextEdit>(dialog, "textEdit")->toPlainText(), kMerged);
    QVERIFY(button(dialog, "pushButton_merge")->isHidden());
    QVERIFY(!button(dialog, "pushButton_save")->isHidden());
    QVERIFY(!button(dialog, "pushButton_edit")->isHidden());
    QCOMPARE(button(dialog, "pushButton_save")->styleSheet(), QString::fromLatin1(kBlue));

    // Files written by save and edit are expected to hold the merged text in UTF-8 with CRLF line
    // endings.
    QByteArray expected = kMerged.toUtf8();
    expected.replace("\n", "\r\n");

    // Export: the name typed without suffix gets ".srt".
    prompts.asked.clear();
    prompts.files << m_dir->filePath(QStringLiteral("exported"));
    button(dialog, "pushButton_save")->click();
    QCOMPARE(prompts.asked.size(), 1);
    QCOMPARE(prompts.asked.first().title, QStringLiteral("保存字幕"));
    // The suggested name is the first file's name up to its first dot, "movie" from movie.en.srt,
    // plus "_merge.srt", in that file's folder.
    QCOMPARE(prompts.asked.first().text, m_dir->filePath(QStringLiteral("movie_merge.srt")));
    QCOMPARE(prompts.asked.first().filter, QStringLiteral("SRT (*.srt)"));
    QCOMPARE(dialog.lastSavePath(), m_dir->filePath(QStringLiteral("exported.srt")));
    QCOMPARE(readBytes(dialog.lastSavePath()), expected);
    // Exporting alone does not emit sendsubfile.
    QCOMPARE(sent.size(), 0);

    button(dialog, "pushButton_edit")->click();
    QCOMPARE(sent.size(), 1);
    const QString path = sent.first().first().toString();
    // Edit writes a draft into Global::appDataPath, named by fourteen digits and .srt, hands its
    // path out through sendsubfile and accepts the dialog without asking anything more.
    QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(Global::appDataPath).absolutePath());
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{14}\\.srt$")).match(QFileInfo(path).fileName()).hasMatch(),
             qPrintable(path));
    QCOMPARE(readBytes(path), expected);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(prompts.asked.size(), 1);
}

void TestCombineDialog::resetKeepsChosenFiles()
{
    ScriptedPrompts prompts;
    CombineDialog dialog;
    dialog.resetDialog();
    chooseBoth(dialog, prompts);
    child<QPlainTextEdit>(dialog, "textEdit")->setPlainText(QStringLiteral("typed"));

    // resetDialog clears both labels and the text, yet the merge below still yields kMerged, so
    // the chosen paths survive the reset behind the cleared labels.
    dialog.resetDialog();
    QVERIFY(child<QLabel>(dialog, "label_file1")->text().isEmpty());
    QVERIFY(child<QLabel>(dialog, "label_file2")->text().isEmpty());
    QVERIFY(child<QPlainTextEdit>(dialog, "textEdit")->toPlainText().isEmpty());
    QVERIFY(!button(dialog, "pushButton_merge")->isHidden());

    button(dialog, "pushButton_merge")->click();
    QCOMPARE(dialog.mergedResult(), kMerged);

    // After a merge the reset leaves the merge button hidden.
    dialog.resetDialog();
    QVERIFY(button(dialog, "pushButton_merge")->isHidden());
    QVERIFY(button(dialog, "pushButton_save")->isHidden());
    QVERIFY(button(dialog, "pushButton_edit")->isHidden());
}

void TestCombineDialog::writeFailuresAreTold_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("export") << "pushButton_save";
    QTest::newRow("edit") << "pushButton_edit";
}

void TestCombineDialog::writeFailuresAreTold()
{
    QFETCH(QString, action);
    ScriptedPrompts prompts;
    CombineDialog dialog;
    QSignalSpy sent(&dialog, &CombineDialog::sendsubfile);
    dialog.resetDialog();
    chooseBoth(dialog, prompts);
    button(dialog, "pushButton_merge")->click();

    // Both the export answer and the data folder point into a folder that does not exist, so the
    // write fails whichever button the row presses.
    const QString missing = m_dir->filePath(QStringLiteral("no/such/folder/"));
    prompts.files << missing + QStringLiteral("out.srt");
    Global::appDataPath = missing;
    prompts.asked.clear();
    button(dialog, action.toLatin1().constData())->click();

    // Exactly one message is shown, recorded in prompts.asked with the expected title; no signal
    // is sent and the dialog's result stays 0, not accepted.
    QCOMPARE(prompts.messages().size(), 1);
    QCOMPARE(prompts.asked.last().title, QStringLiteral("提示"));
    QCOMPARE(sent.size(), 0);
    QCOMPARE(dialog.result(), 0);
}

void TestCombineDialog::windowLook()
{
    CombineDialog dialog;
    // The window is frameless and translucent at 850 by 550, every action button is 111 by 25, and
    // save and edit start hidden before any merge.
    QCOMPARE(dialog.windowTitle(), QStringLiteral("字幕合成"));
    QVERIFY(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(dialog.testAttribute(Qt::WA_TranslucentBackground));
    QCOMPARE(dialog.size(), QSize(850, 550));
    for (const char *name : {"pushButton_sub1", "pushButton_sub2", "pushButton_edit", "pushButton_merge",
                             "pushButton_save"})
        QCOMPARE(button(dialog, name)->size(), QSize(111, 25));
    QVERIFY(button(dialog, "pushButton_save")->isHidden());
    QVERIFY(button(dialog, "pushButton_edit")->isHidden());
}

CAPLUME_TEST_MAIN(TestCombineDialog)
#include "tst_combinedialog.moc"
