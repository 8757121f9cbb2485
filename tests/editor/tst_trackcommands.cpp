/*
 * Exercises the subtitle track editor Form: its add, split, merge, delete, segment text and speech
 * commands, SRT loading, the timed autosave and the save dialogs. The helpers in the anonymous
 * namespace turn span lists into heap cues for replaceCues and read the model back as spans or
 * texts, so each test can compare the whole track in one check. Most tests build a fresh Form,
 * attach a local QUndoStack with setundostack, seed cues, select one with setcurtime, then check
 * prompts, signals, the model and undo. init resets the shared Global state before every test
 * function, because Form reads and writes those globals.
 */
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QUndoStack>

#include "core/global.h"
#include "core/subtitleentry.h"
#include "editor/form.h"
#include "widgets/savedialog.h"
#include "tests/support/scriptedprompts.h"

namespace {

using Span = QPair<int, int>;
using Spans = QList<Span>;

// Builds one new SubtitleEntry per span, in span order, with text "t" plus its index (t0, t1, ...)
// so tests can tell cues apart by text. The helper deletes nothing; the list is meant to be handed
// to replaceCues.
QList<SubtitleEntry *> cues(const Spans &spans)
{
    QList<SubtitleEntry *> list;
    for (int i = 0; i < spans.size(); ++i) {
        auto *c = new SubtitleEntry;
        c->setStart(spans.at(i).first);
        c->setEnd(spans.at(i).second);
        c->text = QStringLiteral("t%1").arg(i);
        list << c;
    }
    return list;
}

// Returns each cue's start and end in model order. A cue whose QTime fields disagree with its
// millisecond values adds an extra (-1, -1) pair after its own span, so any comparison against a
// plain span list fails.
Spans spansOf(Form &form)
{
    Spans spans;
    for (const SubtitleEntry *c : *form.model()->list()) {
        spans << Span(c->start, c->end);
        // The QTime mirror follows every change.
        if (c->starttime != SubtitleEntry::timeOfDay(c->start)
            || c->endtime != SubtitleEntry::timeOfDay(c->end))
            spans << Span(-1, -1);
    }
    return spans;
}

// Texts of the model's cues in list order, used where order or joined multi-line text matters.
QStringList textsOf(Form &form)
{
    QStringList texts;
    for (const SubtitleEntry *c : *form.model()->list())
        texts << c->text;
    return texts;
}

// Returns an empty string when the file can't be opened, so a later load gets an empty path
// instead of the intended one; the write result itself is not checked.
QString writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write(data);
    return path;
}

// Commands that editCommands drives through one table; the Care variants are the slots taking an
// int argument.
enum class Action { Split, SplitCare, Pre, PreCare, Next, NextCare, Delete };

// Every Care variant is called with 1; the table rows show they still act at the current play
// time, e.g. SplitCare at 2500 splits at 2500.
void run(Form &form, Action action)
{
    switch (action) {
    case Action::Split: form.slot_split(); break;
    case Action::SplitCare: form.slot_split_care(1); break;
    case Action::Pre: form.slot_pre(); break;
    case Action::PreCare: form.slot_pre_care(1); break;
    case Action::Next: form.slot_next(); break;
    case Action::NextCare: form.slot_next_care(1); break;
    case Action::Delete: form.slot_delChange(); break;
    }
}

} // namespace

// Registers Action with the meta-type system, which QTest::addColumn<Action> needs.
Q_DECLARE_METATYPE(Action)

// The track's editing commands, subtitle loading, saving and the autosave.
class TestTrackCommands : public QObject
{
    Q_OBJECT

private:
    // One temporary folder for the whole test object; input files, drafts and save targets all go
    // here and vanish with it.
    QTemporaryDir m_dir;

private slots:
    // Runs before every test function. desktopPath points into the temp folder, so default save
    // paths are predictable. The fixed draft name is what the "srt, draft name" row expects as its
    // default file name.
    void init()
    {
        Global::Ismorelanguagesub = false;
        Global::m_allMoveMode = false;
        Global::m_currentsrtfile.clear();
        Global::lastOpenPath.clear();
        Global::lastSubtitlePath.clear();
        Global::desktopPath = m_dir.path() + QLatin1Char('/');
        Global::m_currentdraftname = QStringLiteral("20260101120000");
    }

    // Checks the menu's five entries in order and its style sheet. It then triggers the first
    // entry at 5000 on an empty track; with no undo stack attached, a default 3 s cue from 5000 to
    // 8000 still appears.
    void contextMenu()
    {
        Form form;
        QStringList texts;
        for (QAction *a : form.menu()->actions())
            texts << a->text();
        QCOMPARE(texts, (QStringList{"&添加字幕片段", "&拆分字幕块", "&合并上一条", "&合并下一条", "&删除"}));
        QVERIFY(form.menu()->styleSheet().contains(QLatin1String("padding:6 6 6 6;")));
        QVERIFY(form.menu()->styleSheet().contains(QLatin1String("height:24;width:124;")));
        form.setcurtime(5000);
        form.menu()->actions().at(0)->trigger();
        QCOMPARE(spansOf(form), (Spans{{5000, 8000}}));
    }

    // A new cue starts at the play time and lasts 3000 ms, cut to end 100 ms before the next cue's
    // start. At 9000 the next start 10000 gives an end of 9900, while at 5000 the full 8000 fits.
    // A start inside a cue or exactly on a start is refused, as is one leaving 100 ms or less
    // (9900, 9950). A cue's end is not inside it (20000 is allowed). The 100000 ms duration set by
    // the test does not shorten a cue. "selected" is the new cue's index.
    void addSegment_data()
    {
        QTest::addColumn<Spans>("before");
        QTest::addColumn<int>("time");
        QTest::addColumn<Spans>("after");
        QTest::addColumn<int>("selected");

        const Spans one{{10000, 20000}};
        const Spans refused;
        QTest::newRow("inside a cue") << one << 15000 << refused << -1;
        QTest::newRow("exactly at a start") << one << 10000 << refused << -1;
        QTest::newRow("1 s before the next") << one << 9000 << Spans{{9000, 9900}, {10000, 20000}} << 0;
        QTest::newRow("next 5 s away") << one << 5000 << Spans{{5000, 8000}, {10000, 20000}} << 0;
        QTest::newRow("after the last") << one << 25000 << Spans{{10000, 20000}, {25000, 28000}} << 1;
        QTest::newRow("exactly at the last end") << one << 20000
                                                 << Spans{{10000, 20000}, {20000, 23000}} << 1;
        QTest::newRow("empty list") << Spans{} << 0 << Spans{{0, 3000}} << 0;
        QTest::newRow("next 50 ms after") << one << 9950 << refused << -1;
        QTest::newRow("next 100 ms after") << one << 9900 << refused << -1;
        QTest::newRow("between two") << Spans{{0, 1000}, {10000, 20000}} << 1000
                                     << Spans{{0, 1000}, {1000, 4000}, {10000, 20000}} << 1;
        // The cue keeps its 3 s even where it runs past the track's end.
        QTest::newRow("near the track end") << one << 98500
                                            << Spans{{10000, 20000}, {98500, 101500}} << 1;
        QTest::newRow("50 ms before the track end") << one << 99950
                                                    << Spans{{10000, 20000}, {99950, 102950}} << 1;
    }

    // On refusal it expects exactly one hint with its title, no undo entry, an unchanged selection
    // and no sendtxtchange. On success it expects one sendtxtchange, plus send_adddel(true) only
    // when the track was empty before, and undo must restore the old spans exactly.
    void addSegment()
    {
        QFETCH(Spans, before);
        QFETCH(int, time);
        QFETCH(Spans, after);
        QFETCH(int, selected);
        ScriptedPrompts prompts;
        QUndoStack stack;
        Form form;
        form.setduration(100000);
        form.setundostack(&stack);
        form.model()->replaceCues(cues(before));
        form.setcurtime(time);
        // Captured before the command so a refusal can be shown to leave the selection alone.
        const int selBefore = form.model()->selIndex();
        // Spies attach after seeding and selecting, so only the command's own emissions are
        // counted.
        QSignalSpy changed(&form, &Form::sendtxtchange);
        QSignalSpy adddel(&form, &Form::send_adddel);

        form.slot_addsegment();

        if (after.isEmpty()) {
            QCOMPARE(prompts.messages(), QStringList{QStringLiteral("请选择空白地方进行操作.")});
            QCOMPARE(prompts.asked.first().title, QStringLiteral("提示"));
            QCOMPARE(spansOf(form), before);
            QCOMPARE(stack.count(), 0);
            QCOMPARE(form.model()->selIndex(), selBefore);
            QCOMPARE(changed.size(), 0);
            return;
        }
        QVERIFY(prompts.messages().isEmpty());
        QCOMPARE(spansOf(form), after);
        QCOMPARE(form.model()->selIndex(), selected);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(adddel.size(), before.isEmpty() ? 1 : 0);
        if (before.isEmpty())
            QCOMPARE(adddel.first().first().toBool(), true);
        stack.undo();
        QCOMPARE(spansOf(form), before);
    }

    // With three cues, play time 500 selects index 0, 3000 index 1 and 5500 index 2. Merging 1
    // into the previous one gives {0, 4000} and selects 0. Merging it with the next gives {2000,
    // 6000} and keeps 1. Deleting 1 keeps index 1, now on {5000, 6000}. In the past-end rows,
    // index 2 stays selected after the last cue is deleted: split and merge previous then change
    // nothing and say nothing, while merge next still reports the end of the list.
    void editCommands_data()
    {
        QTest::addColumn<Action>("action");
        QTest::addColumn<int>("selectAt"); // play time that selects a cue; -1 none
        QTest::addColumn<bool>("pastEnd"); // delete the last cue first
        QTest::addColumn<QString>("message");
        QTest::addColumn<Spans>("after");
        QTest::addColumn<int>("selected");

        const Spans three{{0, 1000}, {2000, 4000}, {5000, 6000}};
        const QString noSel = QStringLiteral("请选中字幕块进行操作.");
        QTest::newRow("split, nothing selected") << Action::Split << -1 << false
                                                 << "请选中字幕块进行拆分." << three << -1;
        QTest::newRow("split at the play time") << Action::Split << 3000 << false << ""
                                                << Spans{{0, 1000}, {2000, 3000}, {3000, 4000}, {5000, 6000}} << 1;
        QTest::newRow("split at the cursor") << Action::SplitCare << 2500 << false << ""
                                             << Spans{{0, 1000}, {2000, 2500}, {2500, 4000}, {5000, 6000}} << 1;
        QTest::newRow("merge previous, nothing selected") << Action::Pre << -1 << false << noSel << three << -1;
        QTest::newRow("merge previous of the first") << Action::Pre << 500 << false
                                                     << "字幕块已到开头." << three << 0;
        QTest::newRow("merge previous") << Action::Pre << 3000 << false << ""
                                        << Spans{{0, 4000}, {5000, 6000}} << 0;
        QTest::newRow("merge next, nothing selected") << Action::Next << -1 << false << noSel << three << -1;
        QTest::newRow("merge next of the last") << Action::Next << 5500 << false
                                                << "字幕块已到最后." << three << 2;
        QTest::newRow("merge next") << Action::Next << 3000 << false << ""
                                    << Spans{{0, 1000}, {2000, 6000}} << 1;
        QTest::newRow("delete, nothing selected") << Action::Delete << -1 << false
                                                  << "请选中需要删除的字幕块。" << three << -1;
        QTest::newRow("delete") << Action::Delete << 3000 << false << ""
                                << Spans{{0, 1000}, {5000, 6000}} << 1;
        // After the last cue was deleted the index points past the end.
        QTest::newRow("split past the end") << Action::Split << 5500 << true << ""
                                            << Spans{{0, 1000}, {2000, 4000}} << 2;
        QTest::newRow("merge previous past the end") << Action::Pre << 5500 << true << ""
                                                     << Spans{{0, 1000}, {2000, 4000}} << 2;
        QTest::newRow("merge next past the end") << Action::Next << 5500 << true
                                                 << "字幕块已到最后." << Spans{{0, 1000}, {2000, 4000}} << 2;
    }

    void editCommands()
    {
        QFETCH(Action, action);
        QFETCH(int, selectAt);
        QFETCH(bool, pastEnd);
        QFETCH(QString, message);
        QFETCH(Spans, after);
        QFETCH(int, selected);
        ScriptedPrompts prompts;
        QUndoStack stack;
        Form form;
        form.setduration(100000);
        form.setundostack(&stack);
        form.model()->replaceCues(cues({{0, 1000}, {2000, 4000}, {5000, 6000}}));
        if (selectAt >= 0)
            form.setcurtime(selectAt);
        if (pastEnd)
            form.slot_delChange();
        // The past-end setup delete pushes its own command, so pushes are counted from after it.
        const int pushedBefore = stack.count();
        QSignalSpy changed(&form, &Form::sendtxtchange);

        run(form, action);

        QCOMPARE(prompts.messages(), message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(spansOf(form), after);
        QCOMPARE(form.model()->selIndex(), selected);
        // Only a command that is not refused and whose selection is in range adds one undo entry;
        // past-end calls add none even when silent.
        const bool shouldPush = message.isEmpty() && !pastEnd;
        QCOMPARE(stack.count() - pushedBefore, shouldPush ? 1 : 0);
        // Refused commands stay silent; out-of-range ones still report.
        QCOMPARE(changed.size(), message.isEmpty() ? 1 : 0);
        // Undoing the pushed command must bring the track back to its three seeded cues.
        if (shouldPush) {
            stack.undo();
            QCOMPARE(spansOf(form).size(), pastEnd ? 2 : 3);
        }
    }

    // Deleting the last remaining cue emits send_adddel(false), the counterpart of the true sent
    // when a first cue is added to an empty track.
    void deletingTheOnlyCue()
    {
        QUndoStack stack;
        Form form;
        form.setundostack(&stack);
        form.model()->replaceCues(cues({{1000, 2000}}));
        form.setcurtime(1500);
        QSignalSpy adddel(&form, &Form::send_adddel);
        form.slot_delChange();
        QCOMPARE(adddel.size(), 1);
        QCOMPARE(adddel.first().first().toBool(), false);
        QVERIFY(form.model()->list()->isEmpty());
    }

    // With no selection the text is dropped, and no command is pushed. Setting the selected cue's
    // current text ("t0") pushes nothing either. Only a differing text pushes one command, which
    // undo reverts.
    void segmentText()
    {
        QUndoStack stack;
        Form form;
        form.setundostack(&stack);
        form.model()->replaceCues(cues({{1000, 2000}}));
        form.setsegmenttext(QStringLiteral("ignored"));
        QCOMPARE(stack.count(), 0);
        form.setcurtime(1500);
        form.setsegmenttext(QStringLiteral("t0"));
        QCOMPARE(stack.count(), 0);
        form.setsegmenttext(QStringLiteral("new"));
        QCOMPARE(stack.count(), 1);
        QCOMPARE(form.getsegmenttext(), QStringLiteral("new"));
        stack.undo();
        QCOMPARE(form.getsegmenttext(), QStringLiteral("t0"));
    }

    // sendspeech fires only with a cue selected and carries that cue's text and its index.
    void speechSegment()
    {
        Form form;
        form.model()->replaceCues(cues({{1000, 2000}}));
        QSignalSpy speech(&form, &Form::sendspeech);
        form.slot_speechsegment();
        QCOMPARE(speech.size(), 0);
        form.setcurtime(1500);
        form.slot_speechsegment();
        QCOMPARE(speech.size(), 1);
        QCOMPARE(speech.first().at(0).toString(), QStringLiteral("t0"));
        QCOMPARE(speech.first().at(1).toInt(), 0);
    }

    // The file mixes out-of-order cues, overlaps, an unparsable time line, an end before its start
    // and a three-line last cue with no trailing blank line. After sorting, each end is cut to the
    // next start: first 1000–4000 becomes 1000–3000, and second 3000–6000 becomes 3000–5000. The
    // "lost" entry is dropped, and the backwards 20000–19000 becomes 20000–20000. The last cue's
    // lines are joined with newlines.
    void loadingSortsTrimsAndCounts()
    {
        const QString path = writeFile(
            m_dir.filePath(QStringLiteral("mixed.srt")),
            "1\r\n00:00:05,000 --> 00:00:09,000\r\nthird\r\n\r\n"
            "2\r\n00:00:01,000 --> 00:00:04,000\r\nfirst\r\n\r\n"
            "3\r\n00:00:03,000 --> 00:00:06,000\r\nsecond\r\n\r\n"
            "4\r\nbroken --> time\r\nlost\r\n\r\n"
            "5\r\n00:00:20,000 --> 00:00:19,000\r\nbackwards\r\n\r\n"
            "6\r\n00:00:30,000 --> 00:00:31,000\r\na\r\nb\r\nc\r\n");
        ScriptedPrompts prompts;
        QUndoStack stack;
        Form form;
        form.setundostack(&stack);
        // Deletes a seeded cue so the stack holds one command, which the load must then clear.
        form.model()->replaceCues(cues({{0, 500}}));
        form.setcurtime(200);
        form.slot_delChange();
        QCOMPARE(stack.count(), 1);
        QSignalSpy fileChanged(&form, &Form::subfileChanged);
        QSignalSpy adddel(&form, &Form::send_adddel);

        form.setsubtitlefile(path);

        QCOMPARE(fileChanged.size(), 1);
        QCOMPARE(fileChanged.first().first().toString(), path);
        QCOMPARE(textsOf(form), (QStringList{"first", "second", "third", "backwards", "a\nb\nc"}));
        QCOMPARE(spansOf(form), (Spans{{1000, 3000}, {3000, 5000}, {5000, 9000}, {20000, 20000}, {30000, 31000}}));
        // The last cue's lines count too.
        QCOMPARE(Global::m_maxLineCount, 3);
        // Loading leaves an empty undo stack and no selection, emits send_adddel once, and shows
        // exactly one prompt whose text includes a '1'.
        QCOMPARE(stack.count(), 0);
        QCOMPARE(form.model()->selIndex(), -1);
        QCOMPARE(adddel.size(), 1);
        QCOMPARE(prompts.messages().size(), 1);
        QVERIFY(prompts.messages().first().contains(QLatin1Char('1')));
    }

    // A missing file still clears the cues already on the track, emits no send_adddel, and sets
    // m_maxLineCount to 0. init does not reset that count, so the 0 comes from this load.
    void loadingAnUnreadableFile()
    {
        ScriptedPrompts prompts;
        Form form;
        form.model()->replaceCues(cues({{0, 500}}));
        QSignalSpy adddel(&form, &Form::send_adddel);
        form.setsubtitlefile(m_dir.filePath(QStringLiteral("missing.srt")));
        QVERIFY(form.model()->list()->isEmpty());
        QCOMPARE(adddel.size(), 0);
        QCOMPARE(Global::m_maxLineCount, 0);
    }

    // Memory faults here show under the sanitizer build.
    void loadEditLoadUndoRedo()
    {
        const QString path = writeFile(m_dir.filePath(QStringLiteral("a.srt")),
                                       "1\n00:00:01,000 --> 00:00:04,000\none\n\n"
                                       "2\n00:00:05,000 --> 00:00:08,000\ntwo\n\n");
        ScriptedPrompts prompts;
        QUndoStack stack;
        Form form;
        form.setduration(100000);
        form.setundostack(&stack);
        // Each round reopens the file; opensubtitle empties the stack, as the check right after it
        // shows. The undo history at the end therefore covers only the second round's split, merge
        // next, add, merge previous, delete and text edit.
        for (int round = 0; round < 2; ++round) {
            form.opensubtitle(path);
            QCOMPARE(stack.count(), 0);
            form.setcurtime(2000);
            form.slot_split();
            form.slot_next();
            form.setcurtime(20000);
            form.slot_addsegment();
            form.slot_pre();
            form.setcurtime(6000);
            form.slot_delChange();
            form.setsegmenttext(QStringLiteral("x"));
            QVERIFY(stack.count() >= 5);
        }
        const Spans edited = spansOf(form);
        // Undoing everything must return the freshly loaded two cues. Redoing everything must
        // rebuild the edited track exactly, and a further open must leave nothing to undo.
        while (stack.canUndo())
            stack.undo();
        QCOMPARE(spansOf(form), (Spans{{1000, 4000}, {5000, 8000}}));
        while (stack.canRedo())
            stack.redo();
        QCOMPARE(spansOf(form), edited);
        form.opensubtitle(path);
        QVERIFY(!stack.canUndo());
    }

    // The autosave timer runs every 10 s from construction. An empty track writes no file and
    // emits nothing. Otherwise the draft is written with a UTF-8 BOM, CRLF line ends and numbering
    // from 0, and sendautosave carries a "hh:mm:ss" time plus the success text. An empty draft
    // path emits nothing at all.
    void autosave()
    {
        const QString target = m_dir.filePath(QStringLiteral("draft.srt"));
        Global::m_currentsrtfile = target;
        Form form;
        QCOMPARE(form.autosaveTimer()->interval(), 10000);
        QVERIFY(form.autosaveTimer()->isActive());
        QSignalSpy saved(&form, &Form::sendautosave);

        // Nothing to save: nothing written, nothing said.
        form.autosavesrtfile();
        QVERIFY(!QFile::exists(target));
        QCOMPARE(saved.size(), 0);

        form.model()->replaceCues(cues({{1000, 2000}, {3000, 4500}}));
        form.autosavesrtfile();
        QCOMPARE(saved.size(), 1);
        QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d 自动保存成功$"))
                    .match(saved.first().first().toString())
                    .hasMatch());
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("\xEF\xBB\xBF"
                                         "0\r\n00:00:01,000 --> 00:00:02,000\r\nt0\r\n\r\n"
                                         "1\r\n00:00:03,000 --> 00:00:04,500\r\nt1\r\n\r\n"));
        f.close();

        Global::m_currentsrtfile.clear();
        form.autosavesrtfile();
        QCOMPARE(saved.size(), 1);

        // A failure is in the title bar every time, and in a notice with its
        // cause the first time only.
        ScriptedPrompts prompts;
        // A path under a missing folder makes the save fail. sendautosave reports the failure on
        // every attempt, but the prompt naming the cause appears on the first failure only. A
        // later save to a good path clears saveFailed.
        Global::m_currentsrtfile = m_dir.filePath(QStringLiteral("no/such/folder/draft.srt"));
        form.autosavesrtfile();
        QCOMPARE(saved.size(), 2);
        QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d 自动保存失败$"))
                    .match(saved.last().first().toString())
                    .hasMatch());
        QVERIFY(form.saveFailed());
        QCOMPARE(prompts.messages().size(), 1);
        QVERIFY2(prompts.messages().first().startsWith(QStringLiteral("草稿自动保存失败：文件夹不存在")),
                 qPrintable(prompts.messages().first()));
        form.autosavesrtfile();
        QCOMPARE(saved.size(), 3);
        QCOMPARE(prompts.messages().size(), 1);

        Global::m_currentsrtfile = target;
        form.autosavesrtfile();
        QVERIFY(!form.saveFailed());
    }

    // Loading by itself writes the draft once, and the draft holds the trimmed overlap: 1000–6000
    // is saved as 1000–5000 because the next cue starts at 5000.
    void loadingWritesTheDraft()
    {
        const QString path = writeFile(m_dir.filePath(QStringLiteral("overlap.srt")),
                                       "1\n00:00:01,000 --> 00:00:06,000\none\n\n"
                                       "2\n00:00:05,000 --> 00:00:08,000\ntwo\n\n");
        Global::m_currentsrtfile = m_dir.filePath(QStringLiteral("draft2.srt"));
        Form form;
        QSignalSpy saved(&form, &Form::sendautosave);
        form.setsubtitlefile(path);
        QCOMPARE(saved.size(), 1);
        QFile f(Global::m_currentsrtfile);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().contains("00:00:01,000 --> 00:00:05,000"));
    }

    // The default save path comes from the subtitle file, taking lastOpenPath plus the name up to
    // its first dot: "movie.zh.srt" gives "open/movie.srt". Failing that it comes from the video
    // under desktopPath ("clip.txt"), and otherwise from the draft name. For SRT a chosen name
    // without the suffix gets ".srt" added, while the TXT row keeps "out.text" as typed.
    void saveDialogs_data()
    {
        QTest::addColumn<bool>("srt");
        QTest::addColumn<QString>("subFile");
        QTest::addColumn<QString>("video");
        QTest::addColumn<QString>("lastOpen");
        QTest::addColumn<QString>("expectedDefault"); // relative to the temp folder
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");

        QTest::newRow("srt, subtitle name") << true << "/x/movie.zh.srt" << "" << "open"
                                            << "open/movie.srt" << "out" << "out.srt";
        QTest::newRow("txt, video name") << false << "" << "/v/clip.mp4" << ""
                                         << "clip.txt" << "out.text" << "out.text";
        QTest::newRow("srt, draft name") << true << "" << "" << ""
                                         << "20260101120000.srt" << "keep.srt" << "keep.srt";
    }

    // The result box is closed automatically only where a file name is answered; the queued name
    // in prompts.files is the dialog's reply. Each row removes its written file so rows sharing
    // the temp folder don't see each other's output.
    void saveDialogs()
    {
        QFETCH(bool, srt);
        QFETCH(QString, subFile);
        QFETCH(QString, video);
        QFETCH(QString, lastOpen);
        QFETCH(QString, expectedDefault);
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        const QString root = m_dir.path() + QLatin1Char('/');
        if (!lastOpen.isEmpty())
            Global::lastOpenPath = root + lastOpen;
        ScriptedPrompts prompts;
        Form form;
        if (!subFile.isEmpty())
            form.setsubtitlefile(subFile);
        if (!video.isEmpty())
            form.setvideofile(video);
        form.model()->replaceCues(cues({{1000, 2000}}));
        prompts.files.enqueue(root + chosen);

        TestSupport::closeNextModal();
        srt ? form.save_srt_file() : form.save_txt_file();

        const auto &asked = prompts.asked.last();
        QCOMPARE(asked.what, QStringLiteral("save"));
        QCOMPARE(asked.title, QStringLiteral("保存字幕"));
        QCOMPARE(asked.text, root + expectedDefault);
        QCOMPARE(asked.filter, srt ? QStringLiteral("SRT (*.srt)") : QStringLiteral("TXT (*.txt)"));
        QFile f(root + written);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Only SRT output starts with the UTF-8 BOM; TXT output does not.
        QCOMPARE(f.readAll().startsWith("\xEF\xBB\xBF"), srt);
        QCOMPARE(form.saveDialog()->labelText(), QStringLiteral("保存成功"));
        QCOMPARE(form.saveDialog()->path(), root + written);
        QFile::remove(root + written);
    }

    // With no file name queued the dialog counts as cancelled. A target in a missing folder must
    // show the failure text, never the success text.
    void saveFailureAndCancel()
    {
        ScriptedPrompts prompts;
        Form form;
        form.model()->replaceCues(cues({{1000, 2000}}));
        // Cancelled: nothing written, no box.
        form.save_srt_file();
        QCOMPARE(form.saveDialog()->path(), QString());

        prompts.files.enqueue(m_dir.filePath(QStringLiteral("no/such/dir/out.srt")));
        TestSupport::closeNextModal();
        form.save_srt_file();
        QVERIFY(form.saveDialog()->labelText() != QStringLiteral("保存成功"));
        QVERIFY(form.saveDialog()->labelText().contains(QStringLiteral("保存失败")));
    }
};

// The moc include that follows is required because this Q_OBJECT class is declared in a .cpp file.
CAPLUME_TEST_MAIN(TestTrackCommands)
#include "tst_trackcommands.moc"
