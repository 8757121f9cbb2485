/*
 * Qt Test cases for the subtitle editor window. They check the rect arithmetic of EditorLayout for
 * the maximised and normal layouts, and that EditorForm applies those layouts and connects its
 * child panels' signals to the right handlers. Other cases cover the cursor rule that picks split
 * and merge undo commands, the line-count rule, keyboard shortcuts, window dragging and SRT or TXT
 * export while the draft file cannot be written. Each test builds its own editor. init resets the
 * shared Global fields the editor reads and writes, and ScriptedPrompts answers message boxes and
 * file prompts so that none of them blocks a test.
 */
#include "tests/support/testsupport.h"

#include <QGuiApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTextEdit>
#include <QUndoStack>

#include <memory>

#include "core/combinedialog.h"
#include "core/global.h"
#include "core/subtitleentry.h"
#include "editor/editorform.h"
#include "editor/editorlayout.h"
#include "editor/editortextrules.h"
#include "editor/form.h"
#include "editor/timelineform.h"
#include "editor/topeditorform.h"
#include "widgets/aboutform.h"
#include "widgets/helpform.h"
#include "widgets/inputautoform.h"
#include "widgets/inputvideoform.h"
#include "account/logindialog.h"
#include "account/upgradedialog.h"
#include "platform/vlccommon.h"
#include "platform/vlcmediaplayer.h"
#include "player/mywidgetvideo.h"
#include "player/videouiform.h"
#include "player/videtopform.h"
#include "speech/ffanyidialog.h"
#include "speech/shibieform.h"
#include "style/buttonsform.h"
#include "style/labeltypeform.h"
#include "style/listmobanform.h"
#include "style/mobandialog.h"
#include "style/righteditorform.h"
#include "style/stylerules.h"
#include "tests/support/globalguard.h"
#include "tests/support/mediafixture.h"
#include "tests/support/scriptedprompts.h"

namespace {

using TestSupport::cue;

using TestSupport::sendMouse;

// Closes the modal dialog once its event loop runs, noting where it stood.
void closeWhenShown(QDialog *dialog, QPoint *position = nullptr)
{
    // A zero-delay timer fires on the next event-loop pass, which for a modal dialog is inside its
    // own exec loop, so it must be armed before the call that opens the dialog. With the dialog as
    // the timer's context, the callback is dropped if the dialog is destroyed first. The position
    // is read before reject() so the caller sees where the dialog stood while it was shown.
    QTimer::singleShot(0, dialog, [dialog, position] {
        if (position)
            *position = dialog->pos();
        dialog->reject();
    });
}

// Returns the text of the newest pushed command (count - 1), which stays on a QUndoStack even
// after it is undone, or an empty string when nothing was pushed. The cursor-rule test uses it to
// see which kind of split or merge command was made.
QString lastCommand(const QUndoStack *stack)
{
    return stack->count() ? stack->command(stack->count() - 1)->text() : QString();
}

} // namespace

class TestEditorForm : public QObject
{
    Q_OBJECT

private:
    // Generates the media files the tests play. initTestCase fills m_clip from it; an empty path
    // means generation failed, and lastError() gives the reason.
    MediaFixture m_media;
    QString m_clip;

    // Each test gets a fresh editor, so no window state carries over. The unique_ptr destroys it,
    // and every widget parented to it, when the test returns.
    static std::unique_ptr<EditorForm> makeEditor()
    {
        return std::make_unique<EditorForm>();
    }

    // Two cues on the track; the one under `playMs` is selected.
    static void loadCues(EditorForm &editor, int playMs)
    {
        TrackModel *model = editor.timeline()->track()->model();
        model->replaceCues({cue(1000, 3000, QStringLiteral("hello world")),
                            cue(4000, 6000, QStringLiteral("second cue"))});
        // Cue one spans 1000–3000 ms and cue two 4000–6000 ms, so playMs 2000 selects the first
        // and 5000 the second. The cursor and merge tests depend on which cue is selected.
        model->setCurTime(playMs);
    }

    static QList<SubtitleEntry *> &cues(EditorForm &editor)
    {
        // Returns the model's live list by reference, so a check made after a command sees the
        // cues as that command left them.
        return *editor.timeline()->track()->model()->list();
    }

private slots:
    void initTestCase()
    {
        // Dummy video and audio outputs let VLC decode and play without a display or sound device.
        // This runs before any editor, and so any player, exists.
        VlcCommon::setExtraArgs({QStringLiteral("--vout=vdummy"), QStringLiteral("--aout=adummy")});
        // A 3-second, 160 x 120 clip at 25 fps, shared by the tests that need a real video.
        m_clip = m_media.video(QStringLiteral("clip one.mp4"), 3.0, 160, 120, 25, true);
        QVERIFY2(!m_clip.isEmpty(), qPrintable(m_media.lastError()));
    }

    void init()
    {
        // These globals are read and written by the editor. Resetting them gives each test an
        // empty openid, a line count of 1 and sub index 1, whatever an earlier test left;
        // panelSignalsReachTheirSlots, for one, moves the index to 2.
        Global::m_openid.clear();
        Global::m_maxLineCount = 1;
        Global::m_currentSubIndex = 1;
    }

    // Each row gives the available area, the scale and the panel rects expected relative to the
    // window. At 1.0 on 1920 x 1040 the player spans x 12..1512 and the style panel x 1525..1907,
    // with 12 units left at the right edge. Vertically the player spans 43..721, the strip
    // 734..793 and the timeline 806..1027, leaving 12 units before 1040. In the "panel on top" row
    // the area is 8 taller, so the player and right panel grow by 8 and the strip and timeline
    // move down by 8.
    void maximisedLayout_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<float>("scale");
        QTest::addColumn<QRect>("player");
        QTest::addColumn<QRect>("strip");
        QTest::addColumn<QRect>("timeline");
        QTest::addColumn<QRect>("right");
        QTest::newRow("1.0 full hd") << QRect(0, 0, 1920, 1040) << 1.0f << QRect(12, 43, 1501, 679)
                                     << QRect(12, 734, 1501, 60) << QRect(12, 806, 1501, 222)
                                     << QRect(1525, 43, 383, 985);
        QTest::newRow("1.25") << QRect(0, 0, 2560, 1400) << 1.25f << QRect(15, 53, 2037, 949)
                              << QRect(15, 1017, 2037, 75) << QRect(15, 1107, 2037, 277)
                              << QRect(2067, 53, 478, 1332);
        QTest::newRow("1.5") << QRect(0, 0, 2880, 1620) << 1.5f << QRect(18, 64, 2252, 1079)
                             << QRect(18, 1161, 2252, 90) << QRect(18, 1269, 2252, 333)
                             << QRect(2288, 64, 574, 1538);
        QTest::newRow("panel on top") << QRect(0, 32, 1920, 1048) << 1.0f << QRect(12, 43, 1501, 687)
                                      << QRect(12, 742, 1501, 60) << QRect(12, 814, 1501, 222)
                                      << QRect(1525, 43, 383, 993);
    }

    void maximisedLayout()
    {
        QFETCH(QRect, available);
        QFETCH(float, scale);
        const EditorLayout l = EditorLayout::maximised(available, scale);
        QCOMPARE(l.window, available);
        // The top bar starts at 5 * scale with a height of 38 * scale, each truncated to int, and
        // the player starts right below it. At 1.25 that gives y 6, height 47 and the player at
        // 53; at 1.5 it gives y 7, height 57 and the player at 64.
        QCOMPARE(l.top, QRect(0, int(5 * scale), available.width(), int(38 * scale)));
        QTEST(l.player, "player");
        QTEST(l.textStrip, "strip");
        QTEST(l.timeline, "timeline");
        QTEST(l.right, "right");
        // The stacked panels keep a 12-unit gap whatever the screen.
        QCOMPARE(l.textStrip.top() - (l.player.bottom() + 1), int(12 * scale));
        QCOMPARE(l.timeline.top() - (l.textStrip.bottom() + 1), int(12 * scale));
    }

    void normalLayoutAndDialogPoints()
    {
        // The normal window is 1100 x 677, centred on the desktop size with truncated halves:
        // (1920 - 1100) / 2 = 410 and (1080 - 677) / 2 = 201. The player gets what is left of 1100
        // after three 12-unit margins and the 383-wide panel, which is 681.
        const EditorLayout l = EditorLayout::normal(QSize(1920, 1080), 1.0f);
        QCOMPARE(l.window, QRect(410, 201, 1100, 677));
        QCOMPARE(l.player, QRect(12, 43, 681, 316));
        QCOMPARE(l.textStrip, QRect(12, 371, 681, 60));
        QCOMPARE(l.timeline, QRect(12, 443, 681, 222));
        QCOMPARE(l.right, QRect(705, 43, 383, 622));
        // Two screens side by side: centred on the whole desktop.
        const EditorLayout second = EditorLayout::normal(QSize(1920 + 2560, 1440), 1.25f);
        // Scaled size: 1100 * 1.25 = 1375, and 677 * 1.25 = 846.25 truncates to 846. Centred on
        // 4480 x 1440, that gives (4480 - 1375) / 2 = 1552 and (1440 - 846) / 2 = 297.
        QCOMPARE(second.window, QRect(1552, 297, 1375, 846));

        // The editor-size point adds the available area's corner.
        QCOMPARE(EditorLayout::editorSizePoint(QSize(1920, 1048), QSize(540, 368), QPoint(0, 32)), QPoint(690, 372));
        QCOMPARE(EditorLayout::editorSizePoint(QSize(1920, 1040), QSize(540, 368), QPoint()), QPoint(690, 336));
        // centredOn centres within the rect and adds its top-left: 100 + (1100 - 850) / 2 = 225,
        // and 50 + (677 - 550) / 2 = 113 after truncation.
        QCOMPARE(EditorLayout::centredOn(QRect(100, 50, 1100, 677), QSize(850, 550)), QPoint(225, 113));
    }

    // The expected rects come from the same EditorLayout functions, fed the real primary screen
    // and Global::m_scale. This test therefore checks that the editor applies the layouts; the two
    // tests above check the arithmetic itself.
    void editorAppliesLayouts()
    {
        auto editor = makeEditor();
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        editor->showMaxLayout();
        const EditorLayout max = EditorLayout::maximised(area, Global::m_scale);
        QVERIFY(editor->isMaxLayout());
        QCOMPARE(editor->pos(), area.topLeft());
        QCOMPARE(editor->size(), area.size());
        QCOMPARE(editor->player()->geometry(), max.player);
        QCOMPARE(editor->timeline()->geometry(), max.timeline);
        QCOMPARE(editor->stylePanel()->geometry(), max.right);
        // The text box sits inside the strip widget, so the strip's rect is read through the box's
        // parent.
        QCOMPARE(editor->textBox()->parentWidget()->geometry(), max.textStrip);

        // The title bar's button toggles; the player's request only re-applies.
        emit editor->topBar()->sendmax();
        QVERIFY(!editor->isMaxLayout());
        QCOMPARE(editor->size(), QSize(1100, 677));
        QCOMPARE(editor->player()->geometry(), QRect(12, 43, 681, 316));
        // sendmaxwindow's argument does not choose the layout. true leaves the normal layout in
        // place and false leaves the maximised one; each only re-applies the current layout.
        emit editor->player()->sendmaxwindow(true);
        QVERIFY(!editor->isMaxLayout());
        QCOMPARE(editor->size(), QSize(1100, 677));
        emit editor->topBar()->sendmax();
        QVERIFY(editor->isMaxLayout());
        emit editor->player()->sendmaxwindow(false);
        QVERIFY(editor->isMaxLayout());
        QCOMPARE(editor->size(), area.size());
    }

    void constructionBuildsOwnedWindows()
    {
        // A style left over from elsewhere: the editor starts from the
        // default look, the template header stays.
        Global::m_config_StyleParam.nametitle = QStringLiteral("template");
        Global::m_config_StyleParam.track1.font.setPixelSize(72);
        Global::m_config_StyleParam.track4.outlineswitch = true;
        auto editor = makeEditor();
        // The editor is frameless and stays hidden until one of its show calls.
        QVERIFY(editor->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(!editor->isVisible());
        const QList<QWidget *> windows{editor->shibieForm(), editor->inputAutoForm(),
                                       editor->inputVideoForm(),
                                       editor->aboutForm(), editor->upgradeDialog(), editor->fanyiDialog(),
                                       editor->helpForm(), editor->mobanDialog()};
        // Each of these windows has no parent, so Qt's parent-child ownership does not tie it to
        // the editor, and each starts out hidden.
        for (QWidget *w : windows) {
            QVERIFY(w);
            QVERIFY(!w->parent());
            QVERIFY(!w->isVisible());
        }
        // The button bar and the undo stack are children of the editor, so they are deleted with
        // it.
        QCOMPARE(editor->buttonsForm()->parent(), editor.get());
        QVERIFY(editor->buttonsForm()->isHidden());
        QCOMPARE(editor->undoStack()->parent(), editor.get());
        StyleParam expected;
        // The expected style comes from the same default reset, keeping only the template name. So
        // the 72-pixel font and the outline set above must have been cleared when the editor was
        // built.
        StyleRules::resetToDefault(expected);
        expected.nametitle = QStringLiteral("template");
        QCOMPARE(Global::m_config_StyleParam, expected);
        QCOMPARE(editor->textBox()->document()->defaultTextOption().alignment(), Qt::Alignment(Qt::AlignHCenter));
    }

    void panelSignalsReachTheirSlots()
    {
        // Records any message box instead of blocking on it. The last check of this test reads the
        // messages it collected.
        ScriptedPrompts prompts;
        auto editor = makeEditor();
        editor->showNormalLayout();
        loadCues(*editor, 2000);
        QUndoStack *stack = editor->undoStack();

        // Timeline: cue text into the text box, style panel on and off, track selection.
        emit editor->timeline()->sendindextext(3, QStringLiteral("from the track"));
        QCOMPARE(editor->textBox()->toPlainText(), QStringLiteral("from the track"));
        emit editor->timeline()->sendadddelsubtitle(false);
        QVERIFY(!editor->stylePanel()->isStyleEnabled());
        emit editor->timeline()->sendadddelsubtitle(true);
        QVERIFY(editor->stylePanel()->isStyleEnabled());
        emit editor->timeline()->sendselecttrack2();
        QCOMPARE(editor->stylePanel()->currentIndex(), 2);
        // Selecting track 2 on the timeline updates both the style panel's index and the global.
        QCOMPARE(Global::m_currentSubIndex, 2);
        // ... and the style panel's choice reaches the timeline.
        QCOMPARE(editor->timeline()->track()->model()->track(), 2);
        emit editor->stylePanel()->sendCurrentSubIndex(1);
        QCOMPARE(editor->timeline()->track()->model()->track(), 1);

        // The shown text went into the selected cue; undo and redo from the
        // title bar and the toolbar refresh the text box.
        QCOMPARE(cues(*editor).at(0)->text, QStringLiteral("from the track"));
        editor->textBox()->setPlainText(QStringLiteral("hello there"));
        // There are two commands: one from the text the timeline sent and one from this edit. Undo
        // gives "from the track", redo gives "hello there", and two undos bring back the original
        // "hello world" in both the cue and the box.
        QCOMPARE(stack->count(), 2);
        emit editor->topBar()->sendundo();
        QCOMPARE(editor->textBox()->toPlainText(), QStringLiteral("from the track"));
        emit editor->timeline()->sendredo();
        QCOMPARE(editor->textBox()->toPlainText(), QStringLiteral("hello there"));
        emit editor->timeline()->sendundo();
        emit editor->topBar()->sendundo();
        QCOMPARE(cues(*editor).at(0)->text, QStringLiteral("hello world"));
        QCOMPARE(editor->textBox()->toPlainText(), QStringLiteral("hello world"));

        // A style change from the template dialog puts the cue's text back.
        editor->textBox()->blockSignals(true);
        editor->textBox()->setPlainText(QStringLiteral("stale"));
        editor->textBox()->blockSignals(false);
        emit editor->mobanDialog()->sendstylechange();
        QCOMPARE(editor->textBox()->toPlainText(), QStringLiteral("hello world"));

        // The player's signals: relayed load, play head to the timeline.
        QSignalSpy fileSpy(editor.get(), &EditorForm::fileChanged);
        // The editor re-emits the player's fileChanged with the same path.
        emit editor->player()->fileChanged(m_clip);
        QCOMPARE(fileSpy.count(), 1);
        QCOMPARE(fileSpy.at(0).at(0).toString(), m_clip);
        emit editor->player()->frameChanged(5000);
        // frameChanged's value becomes the track's current time unchanged: 5000 in gives 5000 out.
        QCOMPARE(editor->timeline()->track()->getcurtime(), 5000);

        // The wizard's refresh request goes on to the home window.
        QSignalSpy refreshSpy(editor.get(), &EditorForm::sendrefreshcmd);
        emit editor->shibieForm()->sendrefreshcmd();
        QCOMPARE(refreshSpy.count(), 1);

        // "生成字幕" in the after-video prompt goes through the title bar's
        // login gate to the wizard command, which has no video to work on.
        Global::m_openid = QStringLiteral("user-1");
        QSignalSpy autoSpy(editor.get(), &EditorForm::sendinputautosub);
        QSignalSpy gateSpy(editor->topBar(), &TopEditorForm::sendautosubtitle);
        emit editor->inputAutoForm()->sendautosub();
        QCOMPARE(autoSpy.count(), 1);
        QCOMPARE(gateSpy.count(), 1);
        QCOMPARE(prompts.messages(), QStringList{QStringLiteral("分析文件出错，请联系客服,会尽快给您解决.")});
    }

    // About and help are shown without blocking, so they are checked after the emit and then
    // closed. The upgrade, translation, template and merge dialogs run modal loops: closeWhenShown
    // is armed first, and `at` is already filled when the emit returns.
    void dialogsOpenWhereTheyBelong()
    {
        auto editor = makeEditor();
        editor->showNormalLayout();
        // editorSizePoint adds this top-left corner, so a panel along the top or left edge of the
        // screen shifts these dialogs.
        const QPoint origin = QGuiApplication::primaryScreen()->availableGeometry().topLeft();

        emit editor->topBar()->sendabout();
        AboutForm *about = editor->aboutForm();
        QVERIFY(about->isVisible());
        QCOMPARE(about->windowModality(), Qt::ApplicationModal);
        // About, help and upgrade are placed by editorSizePoint from the editor's size. The other
        // dialogs are centred on the editor's geometry.
        QCOMPARE(about->pos(), EditorLayout::editorSizePoint(editor->size(), about->size(), origin));
        about->close();

        emit editor->topBar()->sendhelp();
        QVERIFY(editor->helpForm()->isVisible());
        QCOMPARE(editor->helpForm()->windowModality(), Qt::ApplicationModal);
        QCOMPARE(editor->helpForm()->pos(),
                 EditorLayout::editorSizePoint(editor->size(), editor->helpForm()->size(), origin));
        editor->helpForm()->close();

        // The About box's update button leads to the modal update dialog.
        QPoint at;
        closeWhenShown(editor->upgradeDialog(), &at);
        // The upgrade dialog's modal loop runs inside click(), and closeWhenShown ends it.
        about->findChild<QPushButton *>(QStringLiteral("pushButton_update"))->click();
        QCOMPARE(at, EditorLayout::editorSizePoint(editor->size(), editor->upgradeDialog()->size(), origin));

        FfanyiDialog *fanyi = editor->fanyiDialog();
        // A leftover path and progress value are set first, so the checks below show that both are
        // reset when the dialog opens.
        fanyi->pathField()->setText(QStringLiteral("/tmp/old.srt"));
        fanyi->progressBar()->setValue(40);
        closeWhenShown(fanyi, &at);
        emit editor->topBar()->sendfanyi();
        QCOMPARE(at, EditorLayout::centredOn(editor->geometry(), fanyi->size()));
        QVERIFY(fanyi->pathField()->text().isEmpty());
        QCOMPARE(fanyi->progressBar()->value(), 0);

        closeWhenShown(editor->mobanDialog(), &at);
        emit editor->stylePanel()->sendopenmoban();
        QCOMPARE(at, EditorLayout::centredOn(editor->geometry(), editor->mobanDialog()->size()));
        // The template list's caption label at index 5 is not hidden relative to the list once the
        // dialog has opened.
        QVERIFY(editor->mobanDialog()->list()->captionLabel(5)->isVisibleTo(editor->mobanDialog()->list()));

        closeWhenShown(editor->combineDialog(), &at);
        emit editor->topBar()->sendhecheng();
        QCOMPARE(at, EditorLayout::centredOn(editor->geometry(), editor->combineDialog()->size()));
    }

    void loginDialogReachesTitleBarAndTranslation()
    {
        auto editor = makeEditor();
        LoginDialog login;
        editor->setLoginDialog(&login);
        // setLoginDialog hands the same LoginDialog pointer on to the translation dialog.
        QCOMPARE(editor->fanyiDialog()->loginDialog(), &login);
    }

    void cursorRule_data()
    {
        // In "hello world", position 5 is before the space. Position 0 and the text's length count
        // as edges, which use the plain command; any other position uses the fine one. Merging
        // into the previous cue plays at 5000, so the second cue is selected and has a
        // predecessor. Merging into the next cue plays at 2000, so the first cue is selected and
        // has a successor. In "second cue", position 6 is before the space.
        QTest::addColumn<int>("operation"); // 0 split, 1 merge into previous, 2 into next
        QTest::addColumn<int>("playMs");
        QTest::addColumn<int>("cursor");    // -1: after the last character
        QTest::addColumn<QString>("command");
        QTest::newRow("split at start") << 0 << 2000 << 0 << "SplitCommand";
        QTest::newRow("split at end") << 0 << 2000 << -1 << "SplitCommand";
        QTest::newRow("split in middle") << 0 << 2000 << 5 << "SplitfineCommand";
        QTest::newRow("previous at start") << 1 << 5000 << 0 << "LeftCommand";
        QTest::newRow("previous at end") << 1 << 5000 << -1 << "LeftCommand";
        QTest::newRow("previous in middle") << 1 << 5000 << 6 << "LeftfineCommand";
        QTest::newRow("next at start") << 2 << 2000 << 0 << "rightCommand";
        QTest::newRow("next at end") << 2 << 2000 << -1 << "rightCommand";
        QTest::newRow("next in middle") << 2 << 2000 << 5 << "RightfineCommand";
    }

    void cursorRule()
    {
        QFETCH(int, operation);
        QFETCH(int, playMs);
        QFETCH(int, cursor);
        ScriptedPrompts prompts;
        auto editor = makeEditor();
        loadCues(*editor, playMs);
        QTextEdit *box = editor->textBox();
        QTextCursor c = box->textCursor();
        // -1 becomes the plain text's length, which places the cursor after the last character: 11
        // for "hello world" and 10 for "second cue".
        c.setPosition(cursor < 0 ? box->toPlainText().length() : cursor);
        box->setTextCursor(c);

        TimelineForm *timeline = editor->timeline();
        if (operation == 0)
            emit timeline->sendsplit();
        else if (operation == 1)
            emit timeline->sendpre();
        else
            emit timeline->sendnext();
        // Only the newest command's text is compared; it names the kind of split or merge that was
        // made.
        QTEST(lastCommand(editor->undoStack()), "command");
        // None of these cases may raise a message box.
        QVERIFY(prompts.messages().isEmpty());
        // Only the next-in-middle row checks texts. The first cue keeps the part before the
        // cursor, and only the start of the next cue is checked against the rest.
        if (operation == 2 && cursor == 5) {
            QCOMPARE(cues(*editor).at(0)->text, QStringLiteral("hello"));
            QVERIFY(cues(*editor).at(1)->text.startsWith(QStringLiteral(" world")));
        }
    }

    // The box shows a cue's text as plain text, markup included. Refreshing it on selection, on a
    // style change or on a text-change signal pushes no undo command and leaves the cue as it was.
    void editorSetTextPushesNoCommand()
    {
        auto editor = makeEditor();
        TrackModel *model = editor->timeline()->track()->model();
        model->replaceCues({cue(1000, 3000, QStringLiteral("<i>slanted</i>")),
                            cue(4000, 6000, QStringLiteral("two\nlines"))});
        model->setCurTime(2000);
        QCOMPARE(editor->textBox()->toPlainText(), QStringLiteral("<i>slanted</i>"));
        model->setCurTime(5000);
        QCOMPARE(editor->textBox()->toPlainText(), QStringLiteral("two\nlines"));
        emit editor->stylePanel()->sendstylechange();
        emit editor->timeline()->sendtxtchange();
        QCOMPARE(editor->undoStack()->count(), 0);
        QCOMPARE(cues(*editor).at(0)->text, QStringLiteral("<i>slanted</i>"));
        // Showing the two-line cue raised the global line count from init's 1 to 2.
        QCOMPARE(Global::m_maxLineCount, 2);
    }

    void playbackReportKeepsTheCursor()
    {
        auto editor = makeEditor();
        loadCues(*editor, 2000);
        QTextEdit *box = editor->textBox();
        QTextCursor c = box->textCursor();
        c.setPosition(5);
        box->setTextCursor(c);
        // The track reports the same cue again and again during playback.
        editor->timeline()->track()->model()->setCurTime(2040);
        emit editor->timeline()->sendindextext(0, QStringLiteral("hello world"));
        // The cursor stays at 5. Reporting the same text again must not reset the box in a way
        // that moves the cursor.
        QCOMPARE(box->textCursor().position(), 5);
    }

    void lineCountRule_data()
    {
        // Worked rows: "a\nb\nc" has 3 lines, more than 1, so the result is 3. "a\n" counts its
        // empty last line and gives 2. When the text has fewer lines than current, every cue
        // except the last is scanned: a 4-line first cue gives 4, while a 3-line last cue leaves
        // 2. The result never drops below current (5 stays 5). A text with exactly current lines
        // leaves the count unchanged even when a cue has more.
        QTest::addColumn<int>("current");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("cueTexts");
        QTest::addColumn<int>("expected");
        QTest::newRow("more lines raise") << 1 << "a\nb\nc" << QStringList{"x"} << 3;
        QTest::newRow("trailing empty line counts") << 1 << "a\n" << QStringList{} << 2;
        QTest::newRow("fewer lines look at the cues") << 2 << "a" << QStringList{"1\n2\n3\n4", "x"} << 4;
        QTest::newRow("last cue not examined") << 2 << "a" << QStringList{"x", "1\n2\n3"} << 2;
        QTest::newRow("never lowered") << 5 << "a" << QStringList{"x", "y"} << 5;
        QTest::newRow("equal count unchanged") << 2 << "a\nb" << QStringList{"1\n2\n3", "x"} << 2;
    }

    void lineCountRule()
    {
        QFETCH(int, current);
        QFETCH(QString, text);
        QFETCH(QStringList, cueTexts);
        // The entries cue() allocates belong to this list until qDeleteAll at the end.
        QList<SubtitleEntry *> list;
        for (const QString &t : cueTexts)
            list.append(cue(0, 1000, t));
        QTEST(EditorTextRules::raisedLineCount(current, text, &list), "expected");
        // With no cue list, the result is just the larger of current and the text's own line
        // count.
        QCOMPARE(EditorTextRules::raisedLineCount(current, text, nullptr), qMax(current, EditorTextRules::lineCount(text)));
        qDeleteAll(list);
    }

    void undoShortcuts()
    {
        auto editor = makeEditor();
        editor->showNormalLayout();
        loadCues(*editor, 2000);
        editor->show();
        editor->activateWindow();
        // Keys and shortcuts reach only the active window, so the editor is shown and activation
        // is awaited before any key is sent.
        QVERIFY(QTest::qWaitForWindowActive(editor.get()));
        QTextEdit *box = editor->textBox();
        QUndoStack *stack = editor->undoStack();

        // Typing in the text box edits the selected cue.
        box->setFocus();
        box->moveCursor(QTextCursor::End);
        // Typing at the end of the box appends to the selected cue's text through the undo stack.
        QTest::keyClicks(box, QStringLiteral("!"));
        QCOMPARE(cues(*editor).at(0)->text, QStringLiteral("hello world!"));
        // The index after the typed command, so that a single undo can be checked as one step
        // below it.
        const int afterTyping = stack->index();

        // With the focus elsewhere Ctrl+Z undoes one command and shows it.
        editor->topBar()->setFocus();
        // The button clicks itself a moment after its shortcut.
        QTest::keyClick(editor->topBar(), Qt::Key_Z, Qt::ControlModifier);
        QTRY_COMPARE(stack->index(), afterTyping - 1);
        QCOMPARE(cues(*editor).at(0)->text, QStringLiteral("hello world"));
        QCOMPARE(box->toPlainText(), QStringLiteral("hello world"));
        // Ctrl+Y with the same focus redoes the typed command, and the next Ctrl+Z undoes it
        // again, leaving "hello world" for the step below.
        QTest::keyClick(editor->topBar(), Qt::Key_Y, Qt::ControlModifier);
        QTRY_COMPARE(box->toPlainText(), QStringLiteral("hello world!"));
        QTest::keyClick(editor->topBar(), Qt::Key_Z, Qt::ControlModifier);
        QTRY_COMPARE(box->toPlainText(), QStringLiteral("hello world"));

        // A keystroke after the undo writes the shown text, not the stale one.
        box->setFocus();
        box->moveCursor(QTextCursor::End);
        QTest::keyClicks(box, QStringLiteral("?"));
        QCOMPARE(cues(*editor).at(0)->text, QStringLiteral("hello world?"));
        // Only the selected cue changed; the second cue is untouched.
        QCOMPARE(cues(*editor).at(1)->text, QStringLiteral("second cue"));

        // In the text box Ctrl+Z is the text box's own: the stack only grows.
        const int before = stack->index();
        // QTextEdit's own undo removes the "?". The box's change is written to the cue as a new
        // command, so the index rises instead of falling. The 200 ms wait gives the title bar's
        // delayed click time to act, so a stack undo would show in these checks.
        QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
        QTest::qWait(200);
        QCOMPARE(box->toPlainText(), QStringLiteral("hello world"));
        QCOMPARE(cues(*editor).at(0)->text, QStringLiteral("hello world"));
        QVERIFY(stack->index() > before);
    }

    void spacePlaysAndPauses()
    {
        ScriptedPrompts prompts;
        auto editor = makeEditor();
        // Without a video the play key asks for one.
        prompts.files.enqueue(m_clip);
        QTest::keyClick(editor.get(), Qt::Key_Space);
        QCOMPARE(prompts.asked.size(), 1);
        // The recorded prompt kind is "open", with exactly one prompt asked.
        QCOMPARE(prompts.asked.at(0).what, QStringLiteral("open"));
        VlcMediaPlayer *vlc = editor->player()->mediaPlayer();
        // Loading leaves the player paused at 0.
        QVERIFY(QTest::qWaitFor([&] { return vlc->state() == Vlc::Paused; }, 5000));
        // Each Space toggles between playing and paused. Player state changes arrive
        // asynchronously, so each one is awaited for up to 5 s.
        QTest::keyClick(editor.get(), Qt::Key_Space);
        QVERIFY(QTest::qWaitFor([&] { return vlc->state() == Vlc::Playing; }, 5000));
        QTest::keyClick(editor.get(), Qt::Key_Space);
        QVERIFY(QTest::qWaitFor([&] { return vlc->state() == Vlc::Paused; }, 5000));
        QTest::keyClick(editor.get(), Qt::Key_Space);
        QVERIFY(QTest::qWaitFor([&] { return vlc->state() == Vlc::Playing; }, 5000));
        // Playback is stopped before the editor goes out of scope.
        editor->player()->slot_stop();
    }

    void overlayFollowsTheWindow()
    {
        auto editor = makeEditor();
        editor->showNormalLayout();
        editor->show();
        // The editor is exposed on screen before the file opens, so the overlay window has
        // something to sit over.
        QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
        editor->player()->slot_openFile2(m_clip);
        MyWidgetVideo *surface = editor->player()->videoSurface();
        QVERIFY(surface->overlayWindow()->isVisible());

        // The text passed to clearPlayerText becomes the overlay's current text.
        editor->clearPlayerText(QStringLiteral("shown over the picture"));
        QCOMPARE(surface->currentOverlayText(), QStringLiteral("shown over the picture"));

        // A move of the editor places the overlay where the player puts it.
        const QPoint before = surface->overlayWindow()->pos();
        editor->move(editor->pos() + QPoint(120, 0));
        // The overlay moves only after the move is handled, hence the retrying compare.
        QTRY_VERIFY(surface->overlayWindow()->pos() != before);
        const QPoint followed = surface->overlayWindow()->pos();
        editor->player()->placeOverlay();
        // Calling placeOverlay again gives the same spot, so following the window uses the
        // player's own placement.
        QCOMPARE(surface->overlayWindow()->pos(), followed);

        editor->hide();
        // Hiding the editor hides the overlay, and closeOverlay on an overlay that is already
        // hidden keeps it hidden.
        QVERIFY(!surface->overlayWindow()->isVisible());
        editor->closeOverlay();
        QVERIFY(!surface->overlayWindow()->isVisible());
    }

    void dragOnlyFromTitleBarInNormalLayout_data()
    {
        // Only a press on the title bar in the normal layout starts a drag. In the maximised
        // layout, or on the style panel, timeline or player, the press starts nothing and the move
        // leaves the window where it was.
        QTest::addColumn<bool>("maximised");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("moves");
        QTest::newRow("title bar") << false << "top" << true;
        QTest::newRow("title bar maximised") << true << "top" << false;
        QTest::newRow("style panel") << false << "right" << false;
        QTest::newRow("timeline") << false << "timeline" << false;
        QTest::newRow("player") << false << "player" << false;
    }

    void dragOnlyFromTitleBarInNormalLayout()
    {
        QFETCH(bool, maximised);
        QFETCH(QString, target);
        QFETCH(bool, moves);
        auto editor = makeEditor();
        maximised ? editor->showMaxLayout() : editor->showNormalLayout();
        QWidget *w = target == "top" ? static_cast<QWidget *>(editor->topBar())
            : target == "right"      ? static_cast<QWidget *>(editor->stylePanel())
            : target == "timeline"   ? static_cast<QWidget *>(editor->timeline())
                                     : static_cast<QWidget *>(editor->player());
        // A point of the panel that no child covers.
        const QPoint local(w->width() / 2, 1);
        // For the title bar the point must hit the bar itself, not a button on it; the other
        // panels may have children there.
        QVERIFY(!w->childAt(local) || target != "top");
        const QPoint start = editor->pos();
        // The editor is a top-level window, so its position plus the point mapped into it gives
        // the global position the press reports.
        const QPoint global = editor->pos() + w->mapTo(editor.get(), local);
        sendMouse(w, QEvent::MouseButtonPress, local, global);
        QCOMPARE(editor->isDragging(), moves);
        // The move goes to the editor, 30 right and 20 down in both coordinate systems. A drag
        // moves the window by that same offset.
        sendMouse(editor.get(), QEvent::MouseMove, w->mapTo(editor.get(), local) + QPoint(30, 20),
                  global + QPoint(30, 20));
        QCOMPARE(editor->pos(), moves ? start + QPoint(30, 20) : start);
        // The release ends the drag, so isDragging is false afterwards in every row.
        sendMouse(editor.get(), QEvent::MouseButtonRelease, QPoint(), global);
        QVERIFY(!editor->isDragging());
    }

    // The draft's own file cannot be written (its folder is a plain file, as
    // a full or read-only data folder would refuse it): the title bar says
    // so, and an export to a writable folder still holds every cue.
    void exportsDoNotNeedTheDraftFile_data()
    {
        // slot names the title bar slot invoked below, and suffix is the export file's extension.
        QTest::addColumn<QString>("slot");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("srt") << "savesrtfile" << ".srt";
        QTest::newRow("txt") << "savetxtfile" << ".txt";
    }

    void exportsDoNotNeedTheDraftFile()
    {
        QFETCH(QString, slot);
        QFETCH(QString, suffix);
        // The three globals this test overwrites are handed to GlobalGuard.
        GlobalGuard guard(Global::m_currentsrtfile, Global::m_openid, Global::lastOpenPath);
        QTemporaryDir dir;
        // blocker is a regular file, so no folder can be made at blocker/ for draft.srt.
        const QString blocker = dir.filePath(QStringLiteral("blocker"));
        TestSupport::writeBytes(blocker, "a file, not a folder");
        Global::m_currentsrtfile = blocker + QStringLiteral("/draft.srt");
        Global::m_openid = QStringLiteral("openid-1");
        const QString source = dir.filePath(QStringLiteral("in.srt"));
        // A three-cue SRT source with CRLF line ends and non-ASCII text.
        TestSupport::writeBytes(source, "1\r\n00:00:01,000 --> 00:00:02,000\r\n第一句\r\n\r\n"
                                        "2\r\n00:00:03,000 --> 00:00:04,000\r\nsecond\r\n\r\n"
                                        "3\r\n00:00:05,000 --> 00:00:06,000\r\n三\r\n\r\n");
        const QString target = dir.filePath(QStringLiteral("out") + suffix);
        ScriptedPrompts prompts;
        // The save prompt answers with the export target in the writable temporary folder.
        prompts.files << target;

        auto editor = makeEditor();
        // The autosave label is shown so its text can be read after the load.
        editor->topBar()->showAutosaveState();
        editor->timeline()->track()->setsubtitlefile(source);
        QCOMPARE(cues(*editor).size(), 3);
        // The load's autosave could not create the draft. No file exists at that path, and the
        // label's text carries the failure suffix checked next.
        QVERIFY(!QFileInfo::exists(Global::m_currentsrtfile));
        const QString state = TestSupport::child<QLabel>(editor->topBar(), "label_2")->text();
        QVERIFY2(state.endsWith(QStringLiteral(" 自动保存失败")), qPrintable(state));

        // Arms a close of the next modal box, which is the result shown after the export.
        TestSupport::closeNextModal(); // the result box
        // The slot is looked up by name through the meta-object. invokeMethod, and this check with
        // it, fails if the title bar has no invokable slot of that name.
        QVERIFY(QMetaObject::invokeMethod(editor->topBar(), slot.toLatin1().constData()));
        // If the file is missing, the messages the prompts collected are printed to explain why.
        QVERIFY2(QFileInfo::exists(target), qPrintable(prompts.messages().join(QLatin1Char('|'))));
        const QString written = QString::fromUtf8(TestSupport::readBytes(target));
        // Each cue's text, ASCII or not, must appear in the written file, which is read back as
        // UTF-8.
        for (const QString &text : {QStringLiteral("第一句"), QStringLiteral("second"), QStringLiteral("三")})
            QVERIFY2(written.contains(text), qPrintable(written));
        if (suffix == QLatin1String(".srt"))
            QCOMPARE(TestSupport::srtTexts(target).size(), 3);
    }

    // A drag under way stops moving the window once the editor is maximised.
    void maximisingStopsADrag()
    {
        auto editor = makeEditor();
        editor->showNormalLayout();
        QWidget *top = editor->topBar();
        const QPoint local(top->width() / 2, 1);
        const QPoint inEditor = top->mapTo(editor.get(), local);
        const QPoint global = editor->pos() + inEditor;
        sendMouse(top, QEvent::MouseButtonPress, local, global);
        QVERIFY(editor->isDragging());
        // Maximising moves the window to the available area's corner, so the start position is
        // taken afterwards.
        editor->showMaxLayout();
        const QPoint start = editor->pos();
        // A move that would drag the window by (30, 20) in the normal layout leaves it where it
        // is.
        sendMouse(editor.get(), QEvent::MouseMove, inEditor + QPoint(30, 20), global + QPoint(30, 20));
        QCOMPARE(editor->pos(), start);
        sendMouse(editor.get(), QEvent::MouseButtonRelease, QPoint(), global);
        // The release still clears the drag state set by the earlier press.
        QVERIFY(!editor->isDragging());
    }
};

CAPLUME_TEST_MAIN(TestEditorForm)
#include "tst_editorform.moc"
