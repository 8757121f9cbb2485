// The home window's import and merge roads as a user walks them on a real
// X display: videos and subtitle files with Chinese names and spaces, a
// two-language file with faulty blocks, two files of different encodings
// merged, cancelled file dialogs, a draft reopened after leaving the editor,
// and a store file that is corrupt or read-only at start.
#include "tests/support/localtemplates.h"
#include "tests/support/testsupport.h"

#include <QAction>
#include <QDateTime>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QSqlTableModel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTimer>
#include <QUrl>

#include <functional>

#include <unistd.h>

#include "core/combinedialog.h"
#include "core/global.h"
#include "core/sqlitedbaoperator.h"
#include "core/srtreader.h"
#include "core/subtitledialog.h"
#include "core/subtitleentry.h"
#include "editor/editorform.h"
#include "editor/form.h"
#include "editor/timelineform.h"
#include "editor/topeditorform.h"
#include "home/firstform.h"
#include "widgets/inputautoform.h"
#include "widgets/inputvideoform.h"
#include "home/midform.h"
#include "platform/vlccommon.h"
#include "player/videouiform.h"
#include "tests/support/mediafixture.h"
#include "tests/support/scriptedprompts.h"

namespace {

QByteArray gbk(const QString &text)
{
    return QTextCodec::codecForName("GBK")->fromUnicode(text);
}

QStringList cueTexts(const QList<SubtitleEntry *> &list)
{
    QStringList texts;
    for (const SubtitleEntry *cue : list)
        texts << cue->text;
    return texts;
}

QList<SubtitleEntry *> &cues(FirstForm &home)
{
    return *home.editor()->timeline()->track()->model()->list();
}

QPushButton *button(QWidget *window, const char *name)
{
    return window->findChild<QPushButton *>(QLatin1String(name));
}

void click(QWidget *window, const char *name)
{
    QPushButton *target = button(window, name);
    QVERIFY2(target, name);
    QTest::mouseClick(target, Qt::LeftButton);
}

// The title bar's menu entry with this text.
QAction *menuAction(const QString &text)
{
    for (QWidget *widget : QApplication::allWidgets()) {
        auto *menu = qobject_cast<QMenu *>(widget);
        if (!menu)
            continue;
        for (QAction *action : menu->actions()) {
            if (action->text() == text)
                return action;
        }
    }
    return nullptr;
}

// Runs `step` on the dialog once it is the active modal window.
void whenModal(QWidget *dialog, std::function<void()> step)
{
    QTimer::singleShot(20, dialog, [dialog, step] {
        if (QApplication::activeModalWidget() == dialog && dialog->isVisible())
            step();
        else
            whenModal(dialog, step);
    });
}

void dropOn(QWidget *target, const QString &path)
{
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return;
    QDropEvent drop(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

// The home window's row of the current draft.
int draftRow(FirstForm &home)
{
    QSqlTableModel *rows = home.store()->historyModel();
    for (int row = 0; row < rows->rowCount(); ++row) {
        if (rows->data(rows->index(row, 0)).toString() == Global::m_currentdraftname)
            return row;
    }
    return -1;
}

QVariant draftCell(FirstForm &home, int column)
{
    QSqlTableModel *rows = home.store()->historyModel();
    return rows->data(rows->index(draftRow(home), column));
}

void leaveEditor(FirstForm &home)
{
    QTest::mouseClick(button(home.editor()->topBar(), "pushButton_close"), Qt::LeftButton);
    QTRY_VERIFY(home.isVisible());
    QVERIFY(!home.editor()->isVisible());
}

// What the home window does for a draft double-click: the draft's
// subtitle file, its stored video and its two-language flag.
void reopenDraft(FirstForm &home, const QString &draftSrt)
{
    EditorForm *editor = home.editor();
    editor->refreshStylePanel();
    editor->showMaxLayout();
    editor->setBackground();
    editor->show();
    editor->player()->closeOverlay();
    editor->openProject(draftSrt, draftCell(home, 1).toString(), draftCell(home, 5).toInt());
    home.hide();
}

// Read-only also for root, who ignores the permission bits: the file is
// made immutable then.
bool setReadOnly(const QString &path, bool readOnly)
{
    if (::geteuid() == 0) {
        const QString chattr = QStandardPaths::findExecutable(QStringLiteral("chattr"));
        return !chattr.isEmpty()
            && QProcess::execute(chattr, {readOnly ? QStringLiteral("+i") : QStringLiteral("-i"), path}) == 0;
    }
    const QFile::Permissions read = QFile::ReadOwner | QFile::ReadUser;
    return QFile::setPermissions(path, readOnly ? read : read | QFile::WriteOwner | QFile::WriteUser);
}

const QString kTwoLanguageHint = QStringLiteral("发现3处错误，请修正.");

} // namespace

class TestImportFlows : public QObject
{
    Q_OBJECT
    LocalTemplates m_localTemplates; // the home window's template requests stay local

private:
    QTemporaryDir m_dir;
    MediaFixture m_media;
    QString m_clip;

    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        TestSupport::writeBytes(path, bytes);
        return path;
    }

private slots:
    void initTestCase()
    {
        VlcCommon::setExtraArgs({QStringLiteral("--vout=vdummy"), QStringLiteral("--aout=adummy")});
        QVERIFY(m_dir.isValid());
        m_clip = m_media.video(QStringLiteral("假期 片段 one.mp4"), 2.0, 320, 240, 25, true);
        QVERIFY2(!m_clip.isEmpty(), qPrintable(m_media.lastError()));
    }

    // A video through "+", then a two-language file with faulty blocks
    // through the check dialog; the draft reopens with video and mode.
    void videoThenFaultyTwoLanguageFileThenReopen()
    {
        ScriptedPrompts prompts;
        FirstForm home;
        home.show();
        QVERIFY(QTest::qWaitForWindowExposed(&home));
        EditorForm *editor = home.editor();
        const int rowsBefore = home.store()->historyModel()->rowCount();

        // A cancelled file dialog makes no draft.
        QTest::mouseClick(button(home.importPanel(), "pushButton_mid_open"), Qt::LeftButton);
        QCOMPARE(home.store()->historyModel()->rowCount(), rowsBefore);
        QVERIFY(home.isVisible());
        QVERIFY(!editor->isVisible());

        prompts.files.enqueue(m_clip);
        QTest::mouseClick(button(home.importPanel(), "pushButton_mid_open"), Qt::LeftButton);
        QTRY_VERIFY(editor->isVisible());
        QCOMPARE(editor->player()->videoPath, m_clip);
        QCOMPARE(editor->durationMs(), 2000);
        QTRY_COMPARE(draftCell(home, 1).toString(), m_clip);
        const QString draftSrt = Global::m_currentsrtfile;

        // "导入双语字幕" with the dialog cancelled: nothing changes.
        QTRY_VERIFY(editor->inputAutoForm()->isVisible());
        click(editor->inputAutoForm(), "pushButton_3");
        QVERIFY(!editor->subtitleDialog()->isVisible());
        QVERIFY(cues(home).isEmpty());
        QCOMPARE(draftCell(home, 5).toInt(), 0);

        // Block 2 has three lines, block 3 one, block 4 lacks its time
        // line and joins block 5; one line is GBK, the file is CR LF.
        QByteArray bytes = "1\r\n00:00:00,100 --> 00:00:00,500\r\nhello\r\n";
        bytes += gbk(QStringLiteral("你好")) + "\r\n\r\n";
        bytes += "2\r\n00:00:00,600 --> 00:00:00,900\r\na\r\nb\r\nc\r\n\r\n";
        bytes += "3\r\n00:00:01,000 --> 00:00:01,200\r\nalone\r\n\r\n";
        bytes += "4\r\nlost a\r\nlost b\r\n\r\n";
        bytes += "5\r\n00:00:01,300 --> 00:00:01,900\r\nend\r\n结束\r\n\r\n";
        const QString twoLanguage = writeFile(QStringLiteral("双语 字幕.srt"), bytes);
        SubtitleDialog *check = editor->subtitleDialog();
        bool seenTip = false;
        whenModal(check, [&] {
            auto *tip = check->findChild<QLabel *>(QStringLiteral("label_subtitle_tip"));
            seenTip = tip && tip->isVisible() && tip->text() == kTwoLanguageHint;
            QTest::mouseClick(button(check, "pushButton_3"), Qt::LeftButton);
        });
        prompts.files.enqueue(twoLanguage);
        QAction *importTwo = menuAction(QStringLiteral(" 导入双语字幕文件"));
        QVERIFY(importTwo);
        importTwo->trigger();
        QVERIFY(seenTip);
        QVERIFY(!check->isVisible());
        const QStringList expected = {QStringLiteral("hello\n你好"), QStringLiteral("a\nb\nc"),
                                      QStringLiteral("alone"), QStringLiteral("lost a\nlost b\nend\n结束")};
        QCOMPARE(cueTexts(cues(home)), expected);
        QVERIFY(Global::Ismorelanguagesub);
        QCOMPARE(draftCell(home, 5).toInt(), 1);
        QCOMPARE(editor->player()->videoPath, m_clip);

        leaveEditor(home);
        QCOMPARE(TestSupport::srtTexts(draftSrt), expected);
        QCOMPARE(draftCell(home, 1).toString(), m_clip);
        QCOMPARE(draftCell(home, 5).toInt(), 1);

        // Reopened: same cues, two-language mode, the video again.
        Global::Ismorelanguagesub = false;
        Global::Isonelanguagesub = true;
        reopenDraft(home, draftSrt);
        QCOMPARE(cueTexts(cues(home)), expected);
        QVERIFY(Global::Ismorelanguagesub);
        QCOMPARE(editor->player()->videoPath, m_clip);
        QCOMPARE(editor->timeline()->track()->getduration(), 2000);
        QVERIFY(!editor->inputVideoForm()->isVisible());
        leaveEditor(home);
        QCOMPARE(TestSupport::srtTexts(draftSrt), expected);
    }

    // A subtitle file dropped on the import panel, then the video added
    // through the after-subtitle prompt.
    void droppedSubtitleThenVideo()
    {
        ScriptedPrompts prompts;
        FirstForm home;
        home.show();
        QVERIFY(QTest::qWaitForWindowExposed(&home));
        EditorForm *editor = home.editor();

        QByteArray bytes = "\xEF\xBB\xBF" "1\n00:00:00,200 --> 00:00:00,800\n";
        bytes += gbk(QStringLiteral("第一句")) + "\n\n2\n00:00:01,000 --> 00:00:01,500\nsecond line\n\n";
        const QString srt = writeFile(QStringLiteral("中文 字幕 file.srt"), bytes);
        dropOn(home.importPanel(), srt);
        QTRY_VERIFY(editor->isVisible());
        const QString draftSrt = Global::m_currentsrtfile;
        const QStringList expected = {QStringLiteral("第一句"), QStringLiteral("second line")};
        QCOMPARE(cueTexts(cues(home)), expected);
        QVERIFY(Global::Isonelanguagesub);
        QCOMPARE(editor->timeline()->track()->getduration(), 7200000);

        // The prompt's "导入" with the dialog cancelled, then with the video.
        InputvideoForm *prompt = editor->inputVideoForm();
        QTRY_VERIFY(prompt->isVisible());
        click(prompt, "pushButton");
        QVERIFY(!prompt->isVisible());
        QVERIFY(editor->player()->videoPath.isEmpty());
        QCOMPARE(cueTexts(cues(home)), expected);

        prompts.files.enqueue(m_clip);
        QAction *importVideo = menuAction(QStringLiteral(" 导入音视频"));
        QVERIFY(importVideo);
        importVideo->trigger();
        QCOMPARE(editor->player()->videoPath, m_clip);
        QCOMPARE(editor->timeline()->track()->getduration(), 2000);
        QCOMPARE(cueTexts(cues(home)), expected);
        QTRY_COMPARE(draftCell(home, 1).toString(), m_clip);

        leaveEditor(home);
        QCOMPARE(TestSupport::srtTexts(draftSrt), expected);
        reopenDraft(home, draftSrt);
        QCOMPARE(cueTexts(cues(home)), expected);
        QCOMPARE(editor->player()->videoPath, m_clip);
        QVERIFY(Global::Isonelanguagesub);
        leaveEditor(home);
    }

    // A video dropped on the import panel while drafts already hold the
    // names of this second and the next ones: the new draft gets a name of
    // its own, so it shares neither subtitle file nor store rows.
    void droppedVideoGetsAFreeDraftName()
    {
        ScriptedPrompts prompts;
        QStringList taken;
        {
            FirstForm earlier;
            const QDateTime now = QDateTime::currentDateTime();
            for (int s = 0; s < 3; ++s) {
                taken << now.addSecs(s).toString(QStringLiteral("yyyyMMddhhmmss"));
                earlier.store()->addhistoryrecord(taken.last(), QString(), 0, QString(), 0);
            }
        }
        FirstForm home;
        home.show();
        QVERIFY(QTest::qWaitForWindowExposed(&home));
        const int rowsBefore = home.store()->historyModel()->rowCount();

        dropOn(home.importPanel(), m_clip);
        QTRY_VERIFY(home.editor()->isVisible());
        QVERIFY2(!taken.contains(Global::m_currentdraftname), qPrintable(Global::m_currentdraftname));
        QCOMPARE(home.store()->historyModel()->rowCount(), rowsBefore + 1);
        QCOMPARE(draftRow(home), rowsBefore);
        QCOMPARE(home.editor()->player()->videoPath, m_clip);
        QTRY_VERIFY(home.editor()->inputAutoForm()->isVisible());
        click(home.editor()->inputAutoForm(), "pushButton_close_2");
        leaveEditor(home);
        QCOMPARE(draftCell(home, 1).toString(), m_clip);
        QSqlTableModel *rows = home.store()->historyModel();
        for (int row = 0; row < rowsBefore; ++row) {
            if (taken.contains(rows->data(rows->index(row, 0)).toString()))
                QVERIFY(rows->data(rows->index(row, 1)).toString().isEmpty());
        }
    }

    // Two files of one video merged in the home window's dialog: GBK with
    // CR LF against UTF-8 with BOM and LF, different cue counts, shifted
    // and overlapping times; "编辑字幕" opens the result as a new draft.
    void mergeDifferentEncodingsIntoADraft()
    {
        ScriptedPrompts prompts;
        FirstForm home;
        home.show();
        QVERIFY(QTest::qWaitForWindowExposed(&home));
        EditorForm *editor = home.editor();

        QByteArray first = "1\r\n00:00:01,000 --> 00:00:02,000\r\n";
        first += gbk(QStringLiteral("你好")) + "\r\n\r\n2\r\n00:00:02,500 --> 00:00:04,000\r\n";
        first += gbk(QStringLiteral("再见")) + "\r\n\r\n3\r\n00:00:10,000 --> 00:00:11,000\r\n";
        first += gbk(QStringLiteral("无伴")) + "\r\n";
        const QByteArray second = "\xEF\xBB\xBF" "1\n00:00:01,400 --> 00:00:02,600\nhello\n\n"
                                  "2\n00:00:02,300 --> 00:00:06,000\nbye\nnow\n\n"
                                  "3\n00:00:20,000 --> 00:00:21,000\nextra\n\n";
        const QString file1 = writeFile(QStringLiteral("电影 中文.srt"), first);
        const QString file2 = writeFile(QStringLiteral("movie en.srt"), second);

        CombineDialog *merge = home.combineDialog();
        whenModal(merge, [&] {
            QTest::mouseClick(button(merge, "pushButton_sub1"), Qt::LeftButton); // cancelled
            prompts.files.enqueue(file1);
            QTest::mouseClick(button(merge, "pushButton_sub1"), Qt::LeftButton);
            QTest::mouseClick(button(merge, "pushButton_sub2"), Qt::LeftButton); // cancelled
            prompts.files.enqueue(file2);
            QTest::mouseClick(button(merge, "pushButton_sub2"), Qt::LeftButton);
            QTest::mouseClick(button(merge, "pushButton_merge"), Qt::LeftButton);
            QTest::mouseClick(button(merge, "pushButton_edit"), Qt::LeftButton);
        });
        home.recvhecheng();
        QVERIFY(!merge->isVisible());
        QTRY_VERIFY(editor->isVisible());
        QVERIFY(!home.isVisible());
        QVERIFY(Global::Ismorelanguagesub);
        const QStringList expected = {QStringLiteral("你好\nhello"), QStringLiteral("再见\nbye now"),
                                      QStringLiteral("无伴")};
        QCOMPARE(cueTexts(cues(home)), expected);
        QCOMPARE(cues(home).at(1)->start, 2500);
        QCOMPARE(cues(home).at(1)->end, 4000);
        QCOMPARE(draftCell(home, 5).toInt(), 1);
        const QString draftSrt = Global::m_currentsrtfile;
        QTRY_VERIFY(editor->inputVideoForm()->isVisible());
        click(editor->inputVideoForm(), "pushButton_close_2");

        leaveEditor(home);
        QCOMPARE(TestSupport::srtTexts(draftSrt), expected);
        reopenDraft(home, draftSrt);
        QCOMPARE(cueTexts(cues(home)), expected);
        QVERIFY(Global::Ismorelanguagesub);
        leaveEditor(home);
    }

    // A store file that cannot be used at start: the program still opens
    // files, the store file is left as it was, and the drafts' own
    // subtitle files are still written.
    void unusableStoreAtStart_data()
    {
        QTest::addColumn<bool>("corrupt");
        QTest::newRow("corrupt") << true;
        QTest::newRow("read-only") << false;
    }

    void unusableStoreAtStart()
    {
        QFETCH(bool, corrupt);
        ScriptedPrompts prompts;
        const QString store = SqliteDBAOperator::databasePath();
        const QString kept = store + QStringLiteral(".kept");
        QFile::remove(kept);
        if (QFile::exists(store))
            QVERIFY(QFile::copy(store, kept));
        if (corrupt) {
            TestSupport::writeBytes(store, QByteArray("this is not a database\n").repeated(200));
        } else {
            // A store with drafts in it, usable so far.
            FirstForm first;
            QVERIFY(first.store()->historyModel()->rowCount() > 0);
            QVERIFY(first.store()->isUsable());
            QVERIFY(prompts.asked.isEmpty());
        }
        QVERIFY(setReadOnly(store, true));
        const QByteArray before = TestSupport::readBytes(store);

        {
            FirstForm home;
            // Told once, at start, that nothing of this session is stored.
            QCOMPARE(prompts.asked.size(), 1);
            QCOMPARE(prompts.asked.first().what, QStringLiteral("warning"));
            QVERIFY(prompts.asked.first().text.startsWith(QStringLiteral("无法读写本地数据库")));
            home.show();
            QVERIFY(QTest::qWaitForWindowExposed(&home));
            const QString srt =
                writeFile(QStringLiteral("store case.srt"), "1\n00:00:00,200 --> 00:00:00,800\nkept\n\n");
            prompts.files.enqueue(srt);
            QTest::mouseClick(button(home.importPanel(), "pushButton_mid_open"), Qt::LeftButton);
            QTRY_VERIFY(home.editor()->isVisible());
            QCOMPARE(cueTexts(cues(home)), QStringList{QStringLiteral("kept")});
            const QString draftSrt = Global::m_currentsrtfile;
            click(home.editor()->inputVideoForm(), "pushButton_close_2");
            leaveEditor(home);
            QCOMPARE(TestSupport::srtTexts(draftSrt), QStringList{QStringLiteral("kept")});
        }
        QCOMPARE(TestSupport::readBytes(store), before);

        QVERIFY(setReadOnly(store, false));
        QFile::remove(store);
        if (QFile::exists(kept))
            QVERIFY(QFile::rename(kept, store));
    }
};

CAPLUME_TEST_MAIN(TestImportFlows)
#include "tst_importflows_x11.moc"
