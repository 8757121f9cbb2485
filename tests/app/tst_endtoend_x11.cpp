// A user's whole road on a real X display: the home window imports a
// video from its import panel, the editor shows it, a cue is added and
// typed, the autosave writes the draft, the SRT export writes a file, and
// closing the editor brings the home window back with the draft stored.
#include "tests/support/localtemplates.h"
#include "tests/support/testsupport.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlTableModel>
#include <QTemporaryDir>
#include <QTextEdit>

#include "core/global.h"
#include "core/sqlitedbaoperator.h"
#include "core/subtitleentry.h"
#include "editor/editorform.h"
#include "editor/form.h"
#include "editor/timelineform.h"
#include "editor/topeditorform.h"
#include "home/firstform.h"
#include "widgets/inputautoform.h"
#include "home/midform.h"
#include "platform/vlccommon.h"
#include "player/videouiform.h"
#include "tests/support/mediafixture.h"
#include "tests/support/scriptedprompts.h"

class TestEndToEnd : public QObject
{
    Q_OBJECT
    LocalTemplates m_localTemplates; // the home window's template requests stay local

private slots:
    void importEditSaveAndReturn()
    {
        VlcCommon::setExtraArgs({QStringLiteral("--vout=vdummy"), QStringLiteral("--aout=adummy")});
        MediaFixture media;
        const QString clip = media.video(QStringLiteral("holiday clip.mp4"), 2.0, 320, 240, 25, true);
        QVERIFY2(!clip.isEmpty(), qPrintable(media.lastError()));
        QTemporaryDir exportDir;
        QVERIFY(exportDir.isValid());
        ScriptedPrompts prompts;

        FirstForm home;
        home.show();
        QVERIFY(QTest::qWaitForWindowExposed(&home));
        EditorForm *editor = home.editor();

        // Import through the "+" button and its file dialog.
        prompts.files.enqueue(clip);
        QTest::mouseClick(home.importPanel()->findChild<QPushButton *>(QStringLiteral("pushButton_mid_open")),
                          Qt::LeftButton);
        QTRY_VERIFY(editor->isVisible());
        QVERIFY(!home.isVisible());
        const QString draft = Global::m_currentdraftname;
        const QString draftSrt = Global::m_currentsrtfile;
        QCOMPARE(editor->player()->videoPath, clip);
        QCOMPARE(editor->timeline()->track()->getduration(), 2000);
        QVERIFY(QTest::qWaitForWindowExposed(editor));

        // The prompt after the video: the user closes it.
        InputAutoForm *prompt = editor->inputAutoForm();
        QTRY_VERIFY(prompt->isVisible());
        QTest::mouseClick(prompt->findChild<QPushButton *>(QStringLiteral("pushButton_close_2")), Qt::LeftButton);
        QTRY_VERIFY(!prompt->isVisible());

        // A cue at the play head, then its text typed into the text box.
        Form *track = editor->timeline()->track();
        track->slot_addsegment();
        QCOMPARE(track->model()->list()->size(), 1);
        QTextEdit *box = editor->textBox();
        box->setFocus();
        QTest::keyClicks(box, QStringLiteral("hello road"));
        QCOMPARE(track->model()->list()->first()->text, QStringLiteral("hello road"));

        // The autosave writes the draft's file on its own timer.
        track->autosaveTimer()->setInterval(100);
        QTRY_COMPARE(TestSupport::srtTexts(draftSrt).join(QLatin1Char('|')), QStringLiteral("hello road"));

        // The SRT export of a logged-in user.
        Global::m_openid = QStringLiteral("road-user");
        const QString exported = exportDir.filePath(QStringLiteral("export"));
        prompts.files.enqueue(exported);
        QAction *exportSrt = nullptr;
        // The title bar's menu entry " 导出" > " SRT 字幕".
        for (QWidget *widget : QApplication::allWidgets()) {
            auto *menu = qobject_cast<QMenu *>(widget);
            if (!menu || menu->title() != QStringLiteral(" 导出"))
                continue;
            for (QAction *action : menu->actions()) {
                if (action->text() == QStringLiteral(" SRT 字幕"))
                    exportSrt = action;
            }
        }
        QVERIFY(exportSrt);
        TestSupport::closeNextModal();
        exportSrt->trigger();
        QCOMPARE(TestSupport::srtTexts(exported + QStringLiteral(".srt")).join(QLatin1Char('|')), QStringLiteral("hello road"));

        // Back to the home window with the title bar's close button.
        QTest::mouseClick(editor->topBar()->findChild<QPushButton *>(QStringLiteral("pushButton_close")),
                          Qt::LeftButton);
        QTRY_VERIFY(home.isVisible());
        QVERIFY(!editor->isVisible());
        QVERIFY(track->model()->list()->isEmpty());
        QVERIFY(editor->player()->videoPath.isEmpty());
        QCOMPARE(TestSupport::srtTexts(draftSrt).join(QLatin1Char('|')), QStringLiteral("hello road"));

        // The draft's row holds the video; its style row was written.
        QSqlTableModel *rows = home.store()->historyModel();
        const int last = rows->rowCount() - 1;
        QCOMPARE(rows->data(rows->index(last, 0)).toString(), draft);
        QCOMPARE(rows->data(rows->index(last, 1)).toString(), clip);
        QSqlQuery query;
        query.prepare(QStringLiteral("SELECT COUNT(*) FROM sytletable4 WHERE filename = ?"));
        query.addBindValue(draft);
        QVERIFY(query.exec() && query.next());
        QCOMPARE(query.value(0).toInt(), 1);
    }
};

CAPLUME_TEST_MAIN(TestEndToEnd)
#include "tst_endtoend_x11.moc"
