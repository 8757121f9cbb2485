/*
 * Drives SubtitleDialog through its widgets. A subtitle file or typed text goes into textEdit,
 * every change is checked, label_subtitle_tip shows the count of faulty cues, and textBrowser
 * previews the text with its markup applied. Clicking pushButton_3 either writes the cues to the
 * draft path in Global::m_currentsrtfile and emits sendsubfile, or raises a prompt and leaves the
 * draft alone. init and cleanup give each test and data row a fresh temporary directory whose
 * draft holds kOldDraft, and ScriptedPrompts supplies the asked list that shows which prompts were
 * raised.
 */
#include "tests/support/scriptedprompts.h"
#include "tests/support/testsupport.h"

#include "core/global.h"
#include "core/subtitledialog.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextCodec>

namespace {

using TestSupport::readBytes;

using TestSupport::writeBytes;

using TestSupport::child;

// Written into the draft before each test, so comparing against it shows that a refused or skipped
// save left the file's bytes untouched.
const QByteArray kOldDraft = "old draft\r\n";

} // namespace

class TestSubtitleDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void continueWritesDraftCrLf();
    void continueWithoutDraftSendsEmptyPath();
    void continueRefused_data();
    void continueRefused();
    void everyChangeIsChecked();
    void tipPreviewAndReset();
    void unknownEncodingShownInPlace();
    void scrollFollowsEditBox();
    void windowLook();

private:
    // Owned by the test object between init and cleanup; deleting it removes the draft and every
    // file a test wrote.
    QTemporaryDir *m_dir = nullptr;
    QString m_draft;
};

void TestSubtitleDialog::init()
{
    m_dir = new QTemporaryDir;
    m_draft = m_dir->filePath(QStringLiteral("draft.srt"));
    writeBytes(m_draft, kOldDraft);
    // The dialog saves to whatever this global names when continue is clicked, and tests that want
    // another target change it before clicking.
    Global::m_currentsrtfile = m_draft;
}

void TestSubtitleDialog::cleanup()
{
    delete m_dir;
    m_dir = nullptr;
    // Cleared so that no later test sees a path into the deleted directory.
    Global::m_currentsrtfile.clear();
}

void TestSubtitleDialog::continueWritesDraftCrLf()
{
    const QString source = m_dir->filePath(QStringLiteral("source.srt"));
    // The first cue has two text lines, the second of them in GBK, followed by a run of blank
    // lines; the last cue has a single line and no final line break.
    QByteArray bytes = "12\r\n00:00:01,000 --> 00:00:02,000\r\nHello\r\n";
    bytes += QTextCodec::codecForName("GBK")->fromUnicode(QStringLiteral("你好\r\n\r\n\r\n\r\n"));
    bytes += "13\r\n00:00:03,000 --> 00:00:04,000\r\nonly one line";
    writeBytes(source, bytes);

    ScriptedPrompts prompts;
    SubtitleDialog dialog;
    QSignalSpy sent(&dialog, &SubtitleDialog::sendsubfile);
    dialog.resetDialog();
    dialog.loadSubtitleFile(source);
    QCOMPARE(dialog.loadedPath(), source);
    // The one fault is the cue with a single text line, and the save below goes ahead in spite of
    // it.
    QCOMPARE(dialog.faultCount(), 1);

    child<QPushButton>(dialog, "pushButton_3")->click();
    // The draft gets cues numbered from 0 instead of 12 and 13, the GBK text re-encoded as UTF-8,
    // CRLF endings, the blank run reduced to one separator, and a closing CRLF pair after the
    // unterminated last line.
    QCOMPARE(readBytes(m_draft), QByteArray("0\r\n00:00:01,000 --> 00:00:02,000\r\nHello\r\n")
                                     + QStringLiteral("你好").toUtf8()
                                     + "\r\n\r\n1\r\n00:00:03,000 --> 00:00:04,000\r\nonly one line\r\n\r\n");
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().first().toString(), m_draft);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(prompts.asked.isEmpty());
}

void TestSubtitleDialog::continueWithoutDraftSendsEmptyPath()
{
    const QString source = m_dir->filePath(QStringLiteral("source.srt"));
    writeBytes(source, "1\n00:00:01,000 --> 00:00:02,000\nA\nB\n\n");
    // With no draft path, the dialog still accepts and emits sendsubfile with an empty string, and
    // it writes nothing.
    Global::m_currentsrtfile.clear();

    ScriptedPrompts prompts;
    SubtitleDialog dialog;
    QSignalSpy sent(&dialog, &SubtitleDialog::sendsubfile);
    dialog.resetDialog();
    dialog.loadSubtitleFile(source);
    child<QPushButton>(dialog, "pushButton_3")->click();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().first().toString(), QString());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(readBytes(m_draft), kOldDraft);
    QVERIFY(prompts.asked.isEmpty());
}

// Nothing to import, or a draft that cannot be written: the user is told and
// the draft keeps its bytes.
void TestSubtitleDialog::continueRefused_data()
{
    QTest::addColumn<QString>("situation");
    QTest::newRow("unreadable file") << "unreadable";
    QTest::newRow("draft cannot be written") << "unwritable";
}

void TestSubtitleDialog::continueRefused()
{
    // Each row must end with no signal, exactly one prompt titled 提示, a result of 0 and the
    // draft's old bytes.
    QFETCH(QString, situation);
    const QString source = m_dir->filePath(QStringLiteral("source.srt"));
    writeBytes(source, "1\n00:00:01,000 --> 00:00:02,000\nA\nB\n\n");

    ScriptedPrompts prompts;
    SubtitleDialog dialog;
    QSignalSpy sent(&dialog, &SubtitleDialog::sendsubfile);
    dialog.resetDialog();
    if (situation == QLatin1String("unreadable")) {
        // Loading a missing file raises nothing at load time; the prompt comes only from the
        // click.
        dialog.loadSubtitleFile(m_dir->filePath(QStringLiteral("missing.srt")));
        // An unreadable file just gives empty boxes.
        QVERIFY(prompts.asked.isEmpty());
        QVERIFY(child<QPlainTextEdit>(dialog, "textEdit")->toPlainText().isEmpty());
    } else {
        dialog.loadSubtitleFile(source);
        // A folder in the draft's place, named as the home window names
        // drafts: the data folder ends in "/" and the name is joined by "//".
        QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("taken.srt"))));
        // The message checked below names the folder with a single separator, as filePath builds
        // it, not with the triple slash given here.
        Global::m_currentsrtfile = m_dir->path() + QStringLiteral("///taken.srt");
    }

    child<QPushButton>(dialog, "pushButton_3")->click();
    QCOMPARE(sent.size(), 0);
    QCOMPARE(prompts.asked.size(), 1);
    QCOMPARE(prompts.asked.first().title, QStringLiteral("提示"));
    if (situation == QLatin1String("unwritable")) {
        QCOMPARE(prompts.asked.first().text, QStringLiteral("字幕文件保存失败：%1（同名的是一个文件夹）")
                                                 .arg(m_dir->filePath(QStringLiteral("taken.srt"))));
    }
    // In the unwritable row the save targets the folder, not the draft; in the unreadable row the
    // draft is the target and must still be unchanged.
    QCOMPARE(readBytes(m_draft), kOldDraft);
    QCOMPARE(dialog.result(), 0);
}

// Every change is checked before control returns: the tip, the preview and
// "继续" all see the latest text.
void TestSubtitleDialog::everyChangeIsChecked()
{
    ScriptedPrompts prompts;
    SubtitleDialog dialog;
    QSignalSpy sent(&dialog, &SubtitleDialog::sendsubfile);
    dialog.resetDialog();
    auto *edit = child<QPlainTextEdit>(dialog, "textEdit");
    auto *tip = child<QLabel>(dialog, "label_subtitle_tip");
    // setPlainText alone runs the check, with no refresh click.
    edit->setPlainText(QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\nA\n\n"));
    QCOMPARE(dialog.faultCount(), 1);
    QCOMPARE(tip->text(), QStringLiteral("发现1处错误，请修正."));

    edit->moveCursor(QTextCursor::End);
    // End lands on the final empty line and Up on the blank line after A, so the typed B becomes
    // the cue's second text line.
    edit->moveCursor(QTextCursor::Up);
    QTest::keyClicks(edit, QStringLiteral("B"));
    QCOMPARE(edit->toPlainText(), QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\nA\nB\n"));
    // A single keystroke re-checks the text, which takes the fault count to 0 and hides the tip.
    QCOMPARE(dialog.faultCount(), 0);
    QVERIFY(tip->isHidden());
    QVERIFY(child<QTextBrowser>(dialog, "textBrowser")->toPlainText().contains(QLatin1Char('B')));

    child<QPushButton>(dialog, "pushButton_3")->click();
    QCOMPARE(sent.size(), 1);
    // The saved draft carries the typed B, renumbered from 0 with CRLF endings.
    QCOMPARE(readBytes(m_draft), QByteArray("0\r\n00:00:01,000 --> 00:00:02,000\r\nA\r\nB\r\n\r\n"));
}

void TestSubtitleDialog::tipPreviewAndReset()
{
    const QString source = m_dir->filePath(QStringLiteral("source.srt"));
    writeBytes(source, "1\n00:00:01,000 --> 00:00:02,000\n<i>A</i>\n<b>B</b>\n\n"
                       "2\n00:00:03,000 --> 00:00:04,000\nalone\n\n"
                       "3\n00:00:05,000 --> 00:00:06,000\nA\nB\nC\n\n");
    SubtitleDialog dialog;
    dialog.resetDialog();
    dialog.loadSubtitleFile(source);

    auto *tip = child<QLabel>(dialog, "label_subtitle_tip");
    auto *refresh = child<QPushButton>(dialog, "pushButton_refresh");
    // Cue 2 has one text line and cue 3 has three; cue 1, with two, is not a fault.
    QCOMPARE(tip->text(), QStringLiteral("发现2处错误，请修正."));
    QVERIFY(!tip->isHidden());
    // The refresh button stays visible only while faults remain, as the check after the fix shows.
    QVERIFY(!refresh->isHidden());
    // Markup in the text takes effect in the preview.
    auto *preview = child<QTextBrowser>(dialog, "textBrowser");
    const QString shown = preview->toPlainText();
    // The <i> and <b> tags are applied, not shown, so the preview's plain text holds just A and B.
    QVERIFY2(shown.startsWith(QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\nA\nB\n")),
             qPrintable(shown));
    QTextCursor cursor = preview->document()->find(QStringLiteral("A"));
    QVERIFY(cursor.charFormat().fontItalic());
    cursor = preview->document()->find(QStringLiteral("alone"));
    // The faulty cue's text is drawn in red.
    QCOMPARE(cursor.charFormat().foreground().color(), QColor(QStringLiteral("#FF0000")));

    child<QPlainTextEdit>(dialog, "textEdit")
        ->setPlainText(QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\nA\nB\n\n"));
    // After the refresh the single valid cue leaves no fault, so the tip and the refresh button
    // are both hidden.
    refresh->click();
    QCOMPARE(dialog.faultCount(), 0);
    QVERIFY(tip->isHidden());
    QVERIFY(refresh->isHidden());

    dialog.loadSubtitleFile(source);
    // Resetting right after a load clears the loaded path, the parsed blocks, the tip and both
    // boxes.
    dialog.resetDialog();
    QVERIFY(dialog.loadedPath().isEmpty());
    QVERIFY(dialog.currentBlocks().isEmpty());
    QVERIFY(tip->text().isEmpty());
    QVERIFY(tip->isHidden());
    QVERIFY(child<QPlainTextEdit>(dialog, "textEdit")->toPlainText().isEmpty());
    QVERIFY(preview->toPlainText().isEmpty());
}

// A file refused for its encoding: the dialog says so in its tip row, with no
// message box, and both boxes stay empty.
void TestSubtitleDialog::unknownEncodingShownInPlace()
{
    const QString source = m_dir->filePath(QStringLiteral("wide.srt"));
    // Four bytes containing NUL, which the dialog does not accept in any encoding it reads.
    writeBytes(source, QByteArray("1\0\n\0", 4));
    ScriptedPrompts prompts;
    SubtitleDialog dialog;
    dialog.resetDialog();
    dialog.loadSubtitleFile(source);
    auto *tip = child<QLabel>(dialog, "label_subtitle_tip");
    QVERIFY(!tip->isHidden());
    // The tip gives the message and the bare file name, not the full path.
    QCOMPARE(tip->text(), QStringLiteral("无法识别字幕文件的编码。\nwide.srt"));
    QVERIFY(prompts.asked.isEmpty());
    QVERIFY(child<QPlainTextEdit>(dialog, "textEdit")->toPlainText().isEmpty());
    QVERIFY(dialog.currentBlocks().isEmpty());

    // Reset also hides and empties an encoding tip.
    dialog.resetDialog();
    QVERIFY(tip->isHidden());
    QVERIFY(tip->text().isEmpty());
}

// The preview follows the edit box to the same scroll value; scrolling the
// preview moves nothing.
void TestSubtitleDialog::scrollFollowsEditBox()
{
    SubtitleDialog dialog;
    QString text;
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("%1\n00:00:01,000 --> 00:00:02,000\nA\nB\n\n").arg(i);
    // Showing the dialog at its normal size gives the edit box a real scroll range, which the 200
    // cues push above 10.
    dialog.resize(850, 550);
    dialog.show();
    auto *edit = child<QPlainTextEdit>(dialog, "textEdit");
    edit->setPlainText(text);
    QScrollBar *editBar = edit->verticalScrollBar();
    QScrollBar *previewBar = child<QTextBrowser>(dialog, "textBrowser")->verticalScrollBar();
    QVERIFY(editBar->maximum() > 10);
    editBar->setValue(7);
    QCOMPARE(previewBar->value(), 7);
    // Following goes one way only: the preview's own scrolling leaves the edit box at 7.
    previewBar->setValue(3);
    QCOMPARE(editBar->value(), 7);
    // The slot name slot_textBrowser(int) must stay registered with the meta-object.
    QVERIFY(dialog.metaObject()->indexOfSlot("slot_textBrowser(int)") >= 0);
}

void TestSubtitleDialog::windowLook()
{
    SubtitleDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("导入双语字幕"));
    // The window has no system frame and a translucent background, and the image resource it uses
    // must load from the compiled resources.
    QVERIFY(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(dialog.testAttribute(Qt::WA_TranslucentBackground));
    QCOMPARE(dialog.size(), QSize(850, 550));
    QVERIFY(!QPixmap(QStringLiteral(":/output/image/cc.png")).isNull());
    QCOMPARE(child<QPushButton>(dialog, "pushButton_3")->text(), QStringLiteral("继续"));
    QVERIFY(child<QPushButton>(dialog, "pushButton_3")->minimumWidth() >= 111);
}

CAPLUME_TEST_MAIN(TestSubtitleDialog)
#include "tst_subtitledialog.moc"
