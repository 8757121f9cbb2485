// Editing roads as a user takes them on a real X display: a video and
// subtitle files are opened into the editor, cues are clicked, dragged,
// added, split, merged, deleted and typed, every step is undone and redone,
// and the results are saved and opened again.
#include "tests/support/localtemplates.h"
#include "tests/support/testsupport.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QMenu>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTextEdit>
#include <QTimer>
#include <QUndoStack>

#include "core/global.h"
#include "core/srtreader.h"
#include "core/subtitleentry.h"
#include "editor/editorform.h"
#include "editor/form.h"
#include "editor/timelineform.h"
#include "editor/timlinebuttonsform.h"
#include "editor/titlebarform.h"
#include "editor/topeditorform.h"
#include "home/firstform.h"
#include "widgets/inputautoform.h"
#include "widgets/inputvideoform.h"
#include "widgets/savedialog.h"
#include "platform/vlccommon.h"
#include "player/videouiform.h"
#include "tests/support/mediafixture.h"
#include "tests/support/scriptedprompts.h"

using TestSupport::sendMouse;

namespace {

// "start-end:text" of every cue, the whole list joined by "|".
QString describe(const QList<SubtitleEntry *> &cues)
{
    QStringList parts;
    for (const SubtitleEntry *c : cues)
        parts << QStringLiteral("%1-%2:%3").arg(c->start).arg(c->end).arg(c->text);
    return parts.join(QLatin1Char('|'));
}

QString describeFile(const QString &path)
{
    QList<SubtitleEntry *> cues;
    Form::loadSrtFile(path, QByteArray(), &cues);
    const QString out = describe(cues);
    qDeleteAll(cues);
    return out;
}

// What any edit must leave: ordered cues that do not overlap, start inside
// the track and carry their time mirrors. An added cue keeps its 3 s even
// where it runs past the track's end.
QString brokenInvariant(const QList<SubtitleEntry *> &cues, int duration)
{
    for (int i = 0; i < cues.size(); ++i) {
        const SubtitleEntry *c = cues.at(i);
        if (cues.indexOf(const_cast<SubtitleEntry *>(c)) != i)
            return QStringLiteral("cue %1 is in the list twice").arg(i);
        if (c->start < 0 || c->start > duration || c->start > c->end)
            return QStringLiteral("cue %1 has times %2-%3").arg(i).arg(c->start).arg(c->end);
        if (c->starttime != SubtitleEntry::timeOfDay(c->start) || c->endtime != SubtitleEntry::timeOfDay(c->end))
            return QStringLiteral("cue %1 lost its time mirror").arg(i);
        if (i > 0 && cues.at(i - 1)->end > c->start)
            return QStringLiteral("cues %1 and %2 overlap").arg(i - 1).arg(i);
    }
    return QString();
}

QByteArray srtBlock(int n, const char *from, const char *to, const QByteArray &text)
{
    return QByteArray::number(n) + "\r\n" + from + " --> " + to + "\r\n" + text + "\r\n\r\n";
}

QAction *menuAction(const QString &menuTitle, const QString &text)
{
    for (QWidget *widget : QApplication::allWidgets()) {
        auto *menu = qobject_cast<QMenu *>(widget);
        if (!menu || menu->title() != menuTitle)
            continue;
        for (QAction *action : menu->actions()) {
            if (action->text() == text)
                return action;
        }
    }
    return nullptr;
}

} // namespace

class TestEditFlows : public QObject
{
    Q_OBJECT
    LocalTemplates m_localTemplates; // the home window's template requests stay local

private:
    MediaFixture m_media;
    QString m_clip;
    FirstForm *m_home = nullptr;
    EditorForm *m_editor = nullptr;
    Form *m_track = nullptr;
    ScriptedPrompts *m_prompts = nullptr;

    QList<SubtitleEntry *> &cues() { return *m_track->model()->list(); }

    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_media.folder() + QLatin1Char('/') + name;
        TestSupport::writeBytes(path, bytes);
        return path;
    }

    int xOf(int ms) const { return int(qint64(ms) * m_track->width() / m_track->getduration()); }

    void press(int ms, Qt::MouseButton button = Qt::LeftButton, int y = 44)
    {
        const QPoint local(xOf(ms), y);
        sendMouse(m_track, QEvent::MouseButtonPress, local, m_track->mapToGlobal(local), button);
    }
    void release(int ms, Qt::MouseButton button = Qt::LeftButton)
    {
        const QPoint local(xOf(ms), 44);
        sendMouse(m_track, QEvent::MouseButtonRelease, local, m_track->mapToGlobal(local), button);
    }
    // A left-button drag from one time to another in a few steps.
    void drag(int fromMs, int toMs)
    {
        press(fromMs);
        for (int step = 1; step <= 4; ++step) {
            const QPoint local(xOf(fromMs + (toMs - fromMs) * step / 4), 44);
            sendMouse(m_track, QEvent::MouseMove, local, m_track->mapToGlobal(local));
        }
        release(toMs);
    }
    void click(int ms)
    {
        press(ms);
        release(ms);
    }

    // Opens the video into a new draft the way the home window does and
    // closes the prompt that follows.
    void openVideo()
    {
        m_home->recvopenvideo(m_clip);
        QTRY_VERIFY(m_editor->isVisible());
        QTRY_VERIFY(m_editor->inputAutoForm()->isVisible());
        m_editor->inputAutoForm()->close();
        QCOMPARE(m_track->getduration(), 10000);
    }

    // The title bar's " 导入单语字幕文件" road with the file dialog answered.
    void openSubtitle(const QString &path)
    {
        m_prompts->files.enqueue(path);
        m_editor->recvopensubtitle();
    }

    void closeEditor()
    {
        QTest::mouseClick(m_editor->topBar()->findChild<QPushButton *>(QStringLiteral("pushButton_close")),
                          Qt::LeftButton);
        QTRY_VERIFY(m_home->isVisible());
    }

private slots:
    void initTestCase()
    {
        VlcCommon::setExtraArgs({QStringLiteral("--vout=vdummy"), QStringLiteral("--aout=adummy")});
        m_clip = m_media.video(QStringLiteral("旅行 视频 clip.mp4"), 10.0, 320, 240, 25, true);
        QVERIFY2(!m_clip.isEmpty(), qPrintable(m_media.lastError()));
        m_prompts = new ScriptedPrompts;
        m_home = new FirstForm;
        m_home->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_home));
        m_editor = m_home->editor();
        m_track = m_editor->timeline()->track();
    }

    void cleanupTestCase()
    {
        delete m_home;
        delete m_prompts;
    }

    void cleanup()
    {
        if (m_editor->isVisible())
            closeEditor();
        Global::m_openid.clear();
    }

    // Random edits through the real slots, mouse and text box; every undo
    // step must give back the list as it was before that edit, and every
    // redo the list as it was after it.
    void undoRedoRetracesRandomEdits()
    {
        openVideo();
        QByteArray srt;
        srt += srtBlock(1, "00:00:00,500", "00:00:01,500", "first line");
        srt += srtBlock(2, "00:00:02,000", "00:00:03,000", "第二句\nsecond");
        srt += srtBlock(3, "00:00:04,000", "00:00:05,500", "third 3");
        srt += srtBlock(4, "00:00:07,000", "00:00:08,000", "四");
        openSubtitle(writeFile(QStringLiteral("随机 edits.srt"), srt));
        QCOMPARE(cues().size(), 4);

        QUndoStack *stack = m_editor->undoStack();
        QTextEdit *box = m_editor->textBox();
        QCOMPARE(stack->count(), 0);
        QMap<int, QString> states; // undo index -> list at that index
        states.insert(0, describe(cues()));

        QRandomGenerator random(20261212);
        const int duration = m_track->getduration();
        for (int step = 0; step < 300; ++step) {
            const int what = random.bounded(14);
            const int t = random.bounded(duration);
            QString op;
            const QString before = describe(cues());
            const int indexBefore = stack->index();
            switch (what) {
            case 0:
                op = QStringLiteral("add %1").arg(t);
                press(t, Qt::LeftButton, 5); // above the blocks: only the play time moves
                release(t);
                m_editor->timeline()->toolbar()->on_pushButton_time_add_clicked();
                break;
            case 1:
                op = QStringLiteral("click %1").arg(t);
                click(t);
                break;
            case 2:
                op = QStringLiteral("drag %1").arg(t);
                drag(t, qBound(0, t + random.bounded(-2000, 2000), duration));
                break;
            case 3:
                op = QStringLiteral("split");
                m_track->setcurtime(t);
                m_track->slot_split();
                break;
            case 4: {
                op = QStringLiteral("split at cursor");
                QTextCursor cursor = box->textCursor();
                cursor.setPosition(random.bounded(box->toPlainText().size() + 1));
                box->setTextCursor(cursor);
                m_editor->recvsplit();
                break;
            }
            case 5:
                op = QStringLiteral("merge previous");
                m_editor->recvpre();
                break;
            case 6:
                op = QStringLiteral("merge next");
                m_editor->recvnext();
                break;
            case 7:
                op = QStringLiteral("delete");
                m_track->slot_delChange();
                break;
            case 8:
                op = QStringLiteral("type");
                box->setFocus();
                box->moveCursor(QTextCursor::End);
                QTest::keyClicks(box, QStringLiteral("x1"));
                break;
            case 9:
                op = QStringLiteral("undo");
                m_editor->recvundo();
                break;
            case 10:
                op = QStringLiteral("redo");
                m_editor->recvredo();
                break;
            case 11: {
                // An edge of a cue stretched, sometimes down to nothing. In
                // move-all mode a stretch is not recorded (TrackModel's test).
                if (cues().isEmpty() || Global::m_allMoveMode)
                    break;
                const SubtitleEntry *c = cues().at(random.bounded(cues().size()));
                const bool startEdge = random.bounded(2) == 0;
                const int from = startEdge ? c->start : c->end;
                const int to = random.bounded(3) == 0 ? (startEdge ? c->end : c->start)
                                                      : qBound(0, from + random.bounded(-1500, 1500), duration);
                op = QStringLiteral("stretch %1 to %2").arg(from).arg(to);
                drag(from, to);
                break;
            }
            case 12:
                op = QStringLiteral("move-all mode");
                QTest::mouseClick(m_editor->timeline()->toolbar()->findChild<QPushButton *>(
                                      QStringLiteral("pushButton_allmove")),
                                  Qt::LeftButton);
                break;
            default:
                op = QStringLiteral("new line and erase");
                box->setFocus();
                box->moveCursor(QTextCursor::Start);
                QTest::keyClick(box, Qt::Key_Return);
                QTest::keyClick(box, Qt::Key_Delete);
                QTest::keyClick(box, Qt::Key_Backspace);
                break;
            }
            const QString now = describe(cues());
            const QString broken = brokenInvariant(cues(), duration);
            QVERIFY2(broken.isEmpty(), qPrintable(QStringLiteral("after %1: %2 in %3").arg(op, broken, now)));
            if (states.contains(stack->index()) && (what == 9 || what == 10)) {
                QVERIFY2(states.value(stack->index()) == now,
                         qPrintable(QStringLiteral("after %1 at index %2:\n want %3\n have %4")
                                        .arg(op)
                                        .arg(stack->index())
                                        .arg(states.value(stack->index()), now)));
            }
            QVERIFY2(stack->index() != indexBefore || now == before,
                     qPrintable(QStringLiteral("%1 changed the cues without an undo step:\n was %2\n now %3")
                                    .arg(op, before, now)));
            if (what != 9 && what != 10 && stack->index() != indexBefore) {
                // A new edit drops every state past the one it started from.
                for (auto it = states.begin(); it != states.end();) {
                    if (it.key() > indexBefore)
                        it = states.erase(it);
                    else
                        ++it;
                }
            }
            states.insert(stack->index(), now);
        }

        // All the way back, then all the way forward.
        const int top = stack->count();
        while (stack->canUndo()) {
            m_editor->recvundo();
            if (states.contains(stack->index()))
                QCOMPARE(describe(cues()), states.value(stack->index()));
        }
        QCOMPARE(describe(cues()), states.value(0));
        while (stack->canRedo()) {
            m_editor->recvredo();
            if (states.contains(stack->index()))
                QCOMPARE(describe(cues()), states.value(stack->index()));
        }
        QCOMPARE(stack->index(), top);

        // The draft written now reads back as the same cues; an empty line
        // of a text is kept as one space.
        m_track->autosavesrtfile();
        QStringList written;
        for (const SubtitleEntry *c : cues()) {
            QStringList lines = c->text.split(QLatin1Char('\n'));
            if (lines.size() > 1)
                lines.replaceInStrings(QRegularExpression(QStringLiteral("^$")), QStringLiteral(" "));
            written << QStringLiteral("%1-%2:%3").arg(c->start).arg(c->end).arg(lines.join(QLatin1Char('\n')));
        }
        QCOMPARE(describeFile(Global::m_currentsrtfile), written.join(QLatin1Char('|')));
    }

    // A block move takes two undo steps; the first one already puts the
    // block back. An edit made there must not be redone on top of the
    // moved block later.
    void editAfterUndoingHalfABlockMove()
    {
        openVideo();
        openSubtitle(writeFile(QStringLiteral("half move.srt"),
                               srtBlock(1, "00:00:02,000", "00:00:04,000", "move me")));
        QUndoStack *stack = m_editor->undoStack();
        drag(3000, 5000);
        QCOMPARE(describe(cues()), QStringLiteral("4000-6000:move me"));
        QCOMPARE(stack->count(), 2);
        m_editor->recvundo();
        QCOMPARE(describe(cues()), QStringLiteral("2000-4000:move me"));

        click(3000);
        QTextEdit *box = m_editor->textBox();
        box->setFocus();
        box->moveCursor(QTextCursor::End);
        QTest::keyClicks(box, QStringLiteral("!"));
        const QString edited = describe(cues());
        QCOMPARE(edited, QStringLiteral("2000-4000:move me!"));

        while (stack->canUndo())
            m_editor->recvundo();
        QCOMPARE(describe(cues()), QStringLiteral("2000-4000:move me"));
        while (stack->canRedo())
            m_editor->recvredo();
        QCOMPARE(describe(cues()), edited);
    }

    // Ctrl+Z pressed while the mouse still holds a block: the list must not
    // change under the drag, and the drag itself must stay undoable.
    void undoWhileDraggingABlock()
    {
        openVideo();
        openSubtitle(writeFile(QStringLiteral("held.srt"),
                               srtBlock(1, "00:00:01,000", "00:00:02,000", "one")
                                   + srtBlock(2, "00:00:05,000", "00:00:06,000", "two")));
        m_track->setcurtime(3000);
        m_track->slot_addsegment();
        const QString added = describe(cues());
        QCOMPARE(added, QStringLiteral("1000-2000:one|3000-4900:|5000-6000:two"));

        press(5500);
        QPoint at(xOf(5800), 44);
        sendMouse(m_track, QEvent::MouseMove, at, m_track->mapToGlobal(at));
        m_editor->recvundo();
        at = QPoint(xOf(6500), 44);
        sendMouse(m_track, QEvent::MouseMove, at, m_track->mapToGlobal(at));
        release(6500);
        QCOMPARE(describe(cues()), QStringLiteral("1000-2000:one|3000-4900:|6000-7000:two"));

        m_editor->recvundo();
        QCOMPARE(describe(cues()), added);
        while (m_editor->undoStack()->canUndo())
            m_editor->recvundo();
        QCOMPARE(describe(cues()), QStringLiteral("1000-2000:one|5000-6000:two"));
    }

    // Two-language cues: rows, split behind the toolbar's question, typing
    // the second line, the language swap, then SRT and TXT saved under
    // names with Chinese and spaces and the SRT opened again.
    void twoLanguageEditSaveAndReopen()
    {
        openVideo();
        QByteArray srt;
        srt += srtBlock(1, "00:00:01,000", "00:00:03,000", "你好 世界\nhello world");
        srt += srtBlock(2, "00:00:04,000", "00:00:06,000", "第二句\nsecond one");
        m_editor->recvsubfile(writeFile(QStringLiteral("双语 字幕.srt"), srt));
        QVERIFY(Global::Ismorelanguagesub);
        QCOMPARE(Global::m_maxLineCount, 2);
        QCOMPARE(cues().size(), 2);

        // A press in the second row selects that row, never a cue.
        press(2000, Qt::LeftButton, 80);
        release(2000);
        QCOMPARE(m_track->model()->track(), 2);
        QCOMPARE(m_track->model()->selIndex(), -1);
        QCOMPARE(m_track->getcurtime(), 2000);

        // The player's time selects the cue; the toolbar's split asks first.
        m_track->setcurtime(2000);
        QCOMPARE(m_editor->textBox()->toPlainText(), QStringLiteral("你好 世界\nhello world"));
        m_editor->textBox()->moveCursor(QTextCursor::End);
        QTimer::singleShot(0, [] {
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                dialog->accept();
        });
        QTest::mouseClick(m_editor->timeline()->toolbar()->findChild<QPushButton *>(
                              QStringLiteral("pushButton_time_split")),
                          Qt::LeftButton);
        QCOMPARE(describe(cues()), QStringLiteral("1000-2000:你好 世界\nhello world|2000-3000:你好 世界\nhello world|"
                                                  "4000-6000:第二句\nsecond one"));

        // The second line typed in the text box.
        QTextEdit *box = m_editor->textBox();
        box->setFocus();
        box->moveCursor(QTextCursor::End);
        QTest::keyClicks(box, QStringLiteral(" again"));
        QCOMPARE(cues().first()->text, QStringLiteral("你好 世界\nhello world again"));

        // The header's swap turns every cue's lines.
        emit m_editor->timeline()->titlebar()->sendswitchsubinfo();
        QCOMPARE(cues().first()->text, QStringLiteral("hello world again\n你好 世界"));
        QCOMPARE(box->toPlainText(), QStringLiteral("hello world again\n你好 世界"));

        // The first language of the middle cue deleted: its line stays empty.
        click(2500);
        box->setFocus();
        box->moveCursor(QTextCursor::Start);
        box->moveCursor(QTextCursor::EndOfLine, QTextCursor::KeepAnchor);
        QTest::keyClick(box, Qt::Key_Delete);
        QCOMPARE(cues().at(1)->text, QStringLiteral("\n你好 世界"));
        // Saved, that line is one space, so the next block keeps its own text.
        const QString shown = describe(cues()).replace(QStringLiteral(":\n你好"), QStringLiteral(": \n你好"));
        QCOMPARE(shown, QStringLiteral("1000-2000:hello world again\n你好 世界|2000-3000: \n你好 世界|"
                                       "4000-6000:second one\n第二句"));

        Global::m_openid = QStringLiteral("edit-user");
        const QString folder = m_media.folder() + QStringLiteral("/导出 目录");
        QVERIFY(QDir().mkpath(folder));
        m_prompts->files.enqueue(folder + QStringLiteral("/我的 字幕"));
        TestSupport::closeNextModal();
        QAction *srtAction = menuAction(QStringLiteral(" 导出"), QStringLiteral(" SRT 字幕"));
        QVERIFY(srtAction);
        srtAction->trigger();
        QCOMPARE(m_track->saveDialog()->labelText(), QStringLiteral("保存成功"));
        QCOMPARE(describeFile(folder + QStringLiteral("/我的 字幕.srt")), shown);

        m_prompts->files.enqueue(folder + QStringLiteral("/我的 字幕.txt"));
        TestSupport::closeNextModal();
        QAction *txtAction = menuAction(QStringLiteral(" 导出"), QStringLiteral(" TXT 字幕"));
        QVERIFY(txtAction);
        txtAction->trigger();
        const QByteArray txt = TestSupport::readBytes(folder + QStringLiteral("/我的 字幕.txt"));
        QVERIFY2(QString::fromUtf8(txt).contains(QStringLiteral("hello world again\r\n你好 世界")), txt.constData());

        // Opened again: the same cues, nothing to undo, and the text box no
        // longer shows a cue of the list that went away.
        QVERIFY(!box->toPlainText().isEmpty());
        m_editor->recvsubfile(folder + QStringLiteral("/我的 字幕.srt"));
        QCOMPARE(describe(cues()), shown);
        QVERIFY(!m_editor->undoStack()->canUndo());
        QCOMPARE(box->toPlainText(), QString());
    }

    // Another video and another subtitle file while the first video's
    // waveform strips are still being made, then the editor closed at once
    // and the draft opened again.
    void reopenWhileStripsRun()
    {
        openVideo();
        const QString second = m_media.video(QStringLiteral("第二 段.mp4"), 6.0, 320, 240, 25, true);
        QVERIFY(!second.isEmpty());
        m_prompts->files.enqueue(second);
        m_editor->recvopenvideo();
        QCOMPARE(m_track->getduration(), 6000);
        openSubtitle(writeFile(QStringLiteral("中途 open.srt"),
                               srtBlock(1, "00:00:01,000", "00:00:02,500", "mid way")
                                   + srtBlock(2, "00:00:05,000", "00:00:09,000", "past the video")));
        const QString shown = describe(cues());
        const QString draftSrt = Global::m_currentsrtfile;
        closeEditor();
        QVERIFY(cues().isEmpty());
        QCOMPARE(describeFile(draftSrt), shown);

        m_home->hide();
        m_editor->show();
        m_editor->openProject(draftSrt, second, 0);
        QCOMPARE(describe(cues()), shown);
        QCOMPARE(m_track->getduration(), 6000);
        QVERIFY(!m_editor->undoStack()->canUndo());
        QTRY_VERIFY(m_editor->inputVideoForm()->isHidden());
    }

    // Subtitles that run past the end of the video: touching or dragging
    // the last cue never pulls it back to the video's end by itself.
    void cueBeyondTheVideoEnd()
    {
        openVideo();
        openSubtitle(writeFile(QStringLiteral("longer than video.srt"),
                               srtBlock(1, "00:00:02,000", "00:00:03,000", "inside")
                                   + srtBlock(2, "00:00:09,000", "00:00:12,000", "runs past the end")));
        const QString loaded = describe(cues());
        QUndoStack *stack = m_editor->undoStack();

        // A click with the small move a hand makes on the way.
        press(9500);
        const QPoint local(xOf(9500), 44);
        sendMouse(m_track, QEvent::MouseMove, local, m_track->mapToGlobal(local));
        release(9500);
        QCOMPARE(describe(cues()), loaded);
        QVERIFY(!stack->canUndo());

        drag(9500, 9000);
        QCOMPARE(cues().last()->start, 8500);
        QCOMPARE(cues().last()->end, 11500);
        drag(9000, 9800);
        QCOMPARE(cues().last()->start, 8500);

        // All cues together, in move-all mode, likewise.
        QPushButton *allMove = m_editor->timeline()->toolbar()->findChild<QPushButton *>(
            QStringLiteral("pushButton_allmove"));
        QTest::mouseClick(allMove, Qt::LeftButton);
        drag(2500, 2500);
        QCOMPARE(cues().first()->start, 2000);
        QCOMPARE(cues().last()->start, 8500);
        drag(2500, 2000);
        QCOMPARE(cues().first()->start, 1500);
        QCOMPARE(cues().last()->end, 11000);
        QTest::mouseClick(allMove, Qt::LeftButton);

        while (stack->canUndo())
            m_editor->recvundo();
        QCOMPARE(describe(cues()), loaded);
    }
};

CAPLUME_TEST_MAIN(TestEditFlows)
#include "tst_editflows_x11.moc"
