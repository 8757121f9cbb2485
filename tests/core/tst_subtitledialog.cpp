#include "tests/support/scriptedprompts.h"
#include "tests/support/testsupport.h"

#include "core/global.h"
#include "core/subtitledialog.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextCodec>

namespace {

using TestSupport::readBytes;

using TestSupport::writeBytes;

using TestSupport::child;

const QByteArray kOldDraft = "old draft\r\n";

} // namespace

class TestSubtitleDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void continueWritesDraftCrLf();
    void continueRefused_data();
    void continueRefused();
    void continueUsesLatestTyping();
    void tipPreviewAndReset();
    void windowLook();

private:
    QTemporaryDir *m_dir = nullptr;
    QString m_draft;
};

void TestSubtitleDialog::init()
{
    m_dir = new QTemporaryDir;
    m_draft = m_dir->filePath(QStringLiteral("draft.srt"));
    writeBytes(m_draft, kOldDraft);
    Global::m_currentsrtfile = m_draft;
}

void TestSubtitleDialog::cleanup()
{
    delete m_dir;
    m_dir = nullptr;
    Global::m_currentsrtfile.clear();
}

void TestSubtitleDialog::continueWritesDraftCrLf()
{
    const QString source = m_dir->filePath(QStringLiteral("source.srt"));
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
    QCOMPARE(dialog.faultCount(), 1);

    child<QPushButton>(dialog, "pushButton_3")->click();
    QCOMPARE(readBytes(m_draft), QByteArray("0\r\n00:00:01,000 --> 00:00:02,000\r\nHello\r\n")
                                     + QStringLiteral("你好").toUtf8()
                                     + "\r\n\r\n1\r\n00:00:03,000 --> 00:00:04,000\r\nonly one line\r\n\r\n");
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().first().toString(), m_draft);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(prompts.asked.isEmpty());
}

void TestSubtitleDialog::continueRefused_data()
{
    QTest::addColumn<QString>("situation");
    QTest::newRow("no current draft") << "noDraft";
    QTest::newRow("unreadable file") << "unreadable";
    QTest::newRow("draft cannot be written") << "unwritable";
}

void TestSubtitleDialog::continueRefused()
{
    QFETCH(QString, situation);
    const QString source = m_dir->filePath(QStringLiteral("source.srt"));
    writeBytes(source, "1\n00:00:01,000 --> 00:00:02,000\nA\nB\n\n");

    ScriptedPrompts prompts;
    SubtitleDialog dialog;
    QSignalSpy sent(&dialog, &SubtitleDialog::sendsubfile);
    dialog.resetDialog();
    if (situation == QLatin1String("unreadable")) {
        dialog.loadSubtitleFile(m_dir->filePath(QStringLiteral("missing.srt")));
        QCOMPARE(prompts.asked.size(), 1);
        QCOMPARE(prompts.asked.first().title, QStringLiteral("提示"));
    } else {
        dialog.loadSubtitleFile(source);
    }
    if (situation == QLatin1String("noDraft"))
        Global::m_currentsrtfile.clear();
    if (situation == QLatin1String("unwritable"))
        Global::m_currentsrtfile = m_dir->path();
    prompts.asked.clear();

    child<QPushButton>(dialog, "pushButton_3")->click();
    QCOMPARE(sent.size(), 0);
    QCOMPARE(prompts.asked.size(), 1);
    QCOMPARE(prompts.asked.first().title, QStringLiteral("提示"));
    QCOMPARE(readBytes(m_draft), kOldDraft);
    QCOMPARE(dialog.result(), 0);
}

void TestSubtitleDialog::continueUsesLatestTyping()
{
    ScriptedPrompts prompts;
    SubtitleDialog dialog;
    QSignalSpy sent(&dialog, &SubtitleDialog::sendsubfile);
    dialog.resetDialog();
    auto *edit = child<QPlainTextEdit>(dialog, "textEdit");
    edit->setPlainText(QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\nA\n\n"));
    // The check waits for a pause in typing...
    QCOMPARE(dialog.currentBlocks().size(), 0);
    QTRY_COMPARE(dialog.faultCount(), 1);

    edit->setPlainText(QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\nA\nB\n\n"));
    QCOMPARE(dialog.faultCount(), 1);
    // ...but "继续" runs a pending check first, so the latest text is written.
    child<QPushButton>(dialog, "pushButton_3")->click();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(dialog.faultCount(), 0);
    QCOMPARE(readBytes(m_draft), QByteArray("0\r\n00:00:01,000 --> 00:00:02,000\r\nA\r\nB\r\n\r\n"));
}

void TestSubtitleDialog::tipPreviewAndReset()
{
    const QString source = m_dir->filePath(QStringLiteral("source.srt"));
    writeBytes(source, "1\n00:00:01,000 --> 00:00:02,000\n<img src=\"/etc/passwd\">\n<i>B</i>\n\n"
                       "2\n00:00:03,000 --> 00:00:04,000\nalone\n\n"
                       "3\n00:00:05,000 --> 00:00:06,000\nA\nB\nC\n\n");
    SubtitleDialog dialog;
    dialog.resetDialog();
    dialog.loadSubtitleFile(source);

    auto *tip = child<QLabel>(dialog, "label_subtitle_tip");
    auto *refresh = child<QPushButton>(dialog, "pushButton_refresh");
    QCOMPARE(tip->text(), QStringLiteral("发现2处错误，请修正."));
    QVERIFY(!tip->isHidden());
    QVERIFY(!refresh->isHidden());
    const QString shown = child<QTextBrowser>(dialog, "textBrowser")->toPlainText();
    QVERIFY2(shown.contains(QStringLiteral("<img src=\"/etc/passwd\">")), qPrintable(shown));
    QVERIFY(shown.contains(QStringLiteral("<i>B</i>")));

    // Mending the faults and pressing "重新检查" checks at once.
    child<QPlainTextEdit>(dialog, "textEdit")
        ->setPlainText(QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\nA\nB\n\n"));
    refresh->click();
    QCOMPARE(dialog.faultCount(), 0);
    QVERIFY(tip->isHidden());
    QVERIFY(refresh->isHidden());

    dialog.loadSubtitleFile(source);
    dialog.resetDialog();
    QVERIFY(dialog.loadedPath().isEmpty());
    QVERIFY(dialog.currentBlocks().isEmpty());
    QVERIFY(tip->text().isEmpty());
    QVERIFY(tip->isHidden());
    QVERIFY(child<QPlainTextEdit>(dialog, "textEdit")->toPlainText().isEmpty());
    QVERIFY(child<QTextBrowser>(dialog, "textBrowser")->toPlainText().isEmpty());
}

void TestSubtitleDialog::windowLook()
{
    SubtitleDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("导入双语字幕"));
    QVERIFY(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(dialog.testAttribute(Qt::WA_TranslucentBackground));
    QCOMPARE(dialog.size(), QSize(850, 550));
    QVERIFY(!QPixmap(QStringLiteral(":/output/image/cc.png")).isNull());
    QCOMPARE(child<QPushButton>(dialog, "pushButton_3")->text(), QStringLiteral("继续"));
    QVERIFY(child<QPushButton>(dialog, "pushButton_3")->minimumWidth() >= 111);
}

CAPLUME_TEST_MAIN(TestSubtitleDialog)
#include "tst_subtitledialog.moc"
