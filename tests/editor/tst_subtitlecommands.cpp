/*
 * Checks that each subtitle edit command applies its change when pushed on a QUndoStack, and that
 * undo and redo restore the exact cue list, down to which cue object sits at each index. apply
 * turns a short text step such as "split 2 5000" into the same edit the track makes and pushes the
 * matching command. snapshot and Row record the list before and after, so a whole script can be
 * undone, redone and compared. Further cases pin down the text rules for joining lines and seams,
 * where a split or merge cuts in time and text, the time-of-day mirror, and which cues a dropped
 * command frees.
 */
#include "tests/support/testsupport.h"

#include <QUndoStack>

#include "core/subtitleentry.h"
#include "editor/subtitlecommands.h"

namespace {

using TestSupport::cue;

// Makes a new cue with the same start, end and text; the split commands take it as the second
// half.
SubtitleEntry *copyOf(const SubtitleEntry *c)
{
    return cue(c->start, c->end, c->text);
}

// Every field that commands write, and which cue object sits where.
// oldstart/oldend are written by the track's press, not by commands.
struct Row
{
    // Compared by address, so an undo that puts back a copy instead of the removed cue object
    // fails the round trip.
    const SubtitleEntry *object;
    int oldstart, oldend, start, end;
    QString text;
    QTime starttime, endtime;

    // oldstart and oldend are left out because the all-move step in apply rewrites them on each
    // cue before pushing, and no command puts them back; describe still prints them.
    bool operator==(const Row &o) const
    {
        return object == o.object && start == o.start && end == o.end && text == o.text && starttime == o.starttime
               && endtime == o.endtime;
    }
};

QVector<Row> snapshot(const CueList &list)
{
    QVector<Row> rows;
    for (const SubtitleEntry *c : list)
        rows.append({c, c->oldstart, c->oldend, c->start, c->end, c->text, c->starttime, c->endtime});
    return rows;
}

// Renders rows as "start-end starttime oldstart-oldend [text]" joined by " | ", used only in the
// failure messages of QVERIFY2.
QString describe(const QVector<Row> &rows)
{
    QStringList out;
    for (const Row &r : rows)
        out << QStringLiteral("%1-%2 %3 %4-%5 [%6]")
                   .arg(r.start)
                   .arg(r.end)
                   .arg(r.starttime.toString(QStringLiteral("hh:mm:ss.zzz")))
                   .arg(r.oldstart)
                   .arg(r.oldend)
                   .arg(r.text);
    return out.join(QStringLiteral(" | "));
}

// Five cues, one of them past midnight so the QTime mirror wraps.
CueList fiveCues()
{
    // The fifth cue starts at 90000000 ms, which is 25 hours, so its QTime reads 01:00:00; cues 1
    // and 2 touch at 4000 ms.
    return {cue(1000, 2000, QStringLiteral("Hello\nworld")), cue(2500, 4000, QStringLiteral("你好")),
            cue(4000, 6000, QStringLiteral("AB\nCD")), cue(7000, 9000, QStringLiteral("x\ny")),
            cue(90000000, 90002000, QStringLiteral("end."))};
}

// Makes one edit the way the track does and pushes its command.
void apply(QUndoStack &stack, CueList *list, const QStringList &op)
{
    // op is one step split on spaces: the edit's name, then its numbers. The first number is a cue
    // index for every edit except "all", where it is the shift in ms.
    const QString &name = op.at(0);
    // QString::toInt gives 0 for a word that is not a number.
    auto arg = [&](int k) { return op.at(k).toInt(); };
    // Looks up the cue whose index is word k; that index must lie inside the list.
    auto at = [&](int k) { return list->at(arg(k)); };
    if (name == QLatin1String("add")) {
        // add index start end: the new cue's text is "new"; the data rows also use an index past
        // the end of the list.
        stack.push(new AddCommand(list, cue(arg(2), arg(3), QStringLiteral("new")), arg(1)));
    } else if (name == QLatin1String("del")) {
        stack.push(new DeleteCommand(list, at(1), arg(1)));
    } else if (name == QLatin1String("move")) {
        // The cue is moved first and the command only gets the old times, as after a drag on the
        // track, so the pushed command must keep the new times: move 3 -500 takes cue 3 from
        // 7000-9000 to 6500-8500.
        SubtitleEntry *c = at(1);
        const int s = c->start, e = c->end;
        c->setStart(s + arg(2));
        c->setEnd(e + arg(2));
        stack.push(new MoveCommand(c, s, e));
        stack.push(new MoveCommand(c, s, e));
    } else if (name == QLatin1String("all")) {
        // ALLMoveCommand takes only the list, so the old times are first stored on each cue in
        // oldstart and oldend, then every cue is shifted: all 300 takes cue 0 from 1000-2000 to
        // 1300-2300.
        for (SubtitleEntry *c : *list) {
            c->oldstart = c->start;
            c->oldend = c->end;
            c->setStart(c->start + arg(1));
            c->setEnd(c->end + arg(1));
        }
        stack.push(new ALLMoveCommand(list));
    } else if (name == QLatin1String("split")) {
        // split index time: the copy becomes the second half at index+1, and the cut lies at the
        // given ms.
        stack.push(new SplitCommand(list, at(1), arg(1), copyOf(at(1)), arg(1) + 1, arg(2)));
    } else if (name == QLatin1String("splitfine")) {
        // splitfine index position time: the text is cut at a character position as well as in
        // time.
        stack.push(new SplitfineCommand(list, at(1), arg(1), copyOf(at(1)), arg(1) + 1, arg(2), arg(3)));
    } else if (name == QLatin1String("left")) {
        // Merges cue index into the cue just before it, so index must be at least 1.
        stack.push(new LeftCommand(list, at(1), arg(1), list->at(arg(1) - 1), arg(1) - 1));
    } else if (name == QLatin1String("leftfine")) {
        // As left, with the text position in the merged cue as the extra number.
        stack.push(new LeftfineCommand(list, at(1), arg(1), list->at(arg(1) - 1), arg(1) - 1, arg(2)));
    } else if (name == QLatin1String("right")) {
        // Merges cue index into the cue just after it, so index+1 must lie in the list.
        stack.push(new RightCommand(list, at(1), arg(1), list->at(arg(1) + 1), arg(1) + 1));
    } else if (name == QLatin1String("rightfine")) {
        stack.push(new RightfineCommand(list, at(1), arg(1), list->at(arg(1) + 1), arg(1) + 1, arg(2)));
    } else if (name == QLatin1String("text")) {
        SubtitleEntry *c = at(1);
        // The text is changed before the push, and the command gets only the old text.
        const QString old = c->text;
        c->text = op.at(2);
        stack.push(new TextCommand(c, old));
    } else {
        // QFAIL only returns from apply; the caller checks QTest::currentTestFailed to stop the
        // script.
        QFAIL(qPrintable(QStringLiteral("unknown edit ") + name));
    }
}

} // namespace

// Each slot with a _data partner runs once for every row that the partner adds.
class TestSubtitleCommands : public QObject
{
    Q_OBJECT

private slots:
    void undoRedoRoundTrip_data();
    void undoRedoRoundTrip();
    void moveAllTwiceRestoresStart();
    void moveAllOnEmptyAndSingleList();
    void mergeLines_data();
    void mergeLines();
    void seam_data();
    void seam();
    void leftMergeExample();
    void rightMergeUndo();
    void splitTime_data();
    void splitTime();
    void splitAtTextPosition_data();
    void splitAtTextPosition();
    void cursorMerges_data();
    void cursorMerges();
    void moveMirrorsTimeOfDay();
    void droppedCommandsFreeOnlyCuesTheyHold();
    void removalOutsideTheListTakesNothing();
};

void TestSubtitleCommands::undoRedoRoundTrip_data()
{
    QTest::addColumn<QString>("script");
    // Each script is a series of steps for apply, split on ';' and then on single spaces.
    QTest::newRow("add") << "add 3 6100 6900";
    QTest::newRow("add past the end") << "add 99 95000000 95001000";
    QTest::newRow("delete") << "del 1";
    QTest::newRow("delete first and last") << "del 0; del 3";
    QTest::newRow("move") << "move 3 -500";
    QTest::newRow("move all") << "all 300";
    QTest::newRow("move all twice") << "all 300; all -200";
    QTest::newRow("split") << "split 2 5000";
    QTest::newRow("split at text position") << "splitfine 2 3 4500";
    QTest::newRow("merge left") << "left 1";
    QTest::newRow("merge left at text position") << "leftfine 2 1";
    QTest::newRow("merge right") << "right 3";
    QTest::newRow("merge right at text position") << "rightfine 0 5";
    QTest::newRow("retype") << "text 4 changed";
    // Each step runs on the list as the earlier steps left it, so its indices refer to the list
    // after the previous edits.
    QTest::newRow("mixed") << "add 5 95000000 95001000; split 0 1200; left 3; move 2 100; all 250;"
                              " text 1 T; rightfine 3 1; del 0; splitfine 1 1 0; leftfine 2 2;"
                              " right 0; all -100; text 0 again; del 4";
}

void TestSubtitleCommands::undoRedoRoundTrip()
{
    QFETCH(QString, script);
    CueList list = fiveCues();
    QUndoStack stack;
    const QVector<Row> before = snapshot(list);

    for (const QString &step : script.split(QLatin1Char(';'))) {
        apply(stack, &list, step.trimmed().split(QLatin1Char(' ')));
        // After a QFAIL inside apply, the remaining steps are skipped.
        if (QTest::currentTestFailed())
            break;
    }
    const QVector<Row> after = snapshot(list);
    // Guards against a script that changed nothing, which would pass the round trip trivially.
    QVERIFY(after != before);

    // Undoes every step, newest first, back to the snapshot taken before the script.
    while (stack.canUndo())
        stack.undo();
    QVERIFY2(snapshot(list) == before, qPrintable(describe(snapshot(list)) + "\nexpected\n" + describe(before)));

    // Redoing every step must land on the same values and the same objects as the first run.
    while (stack.canRedo())
        stack.redo();
    QVERIFY2(snapshot(list) == after, qPrintable(describe(snapshot(list)) + "\nexpected\n" + describe(after)));

    // Clearing the stack first lets each command free the cues it still holds; qDeleteAll then
    // frees the cues left in the list.
    stack.clear();
    qDeleteAll(list);
}

void TestSubtitleCommands::moveAllTwiceRestoresStart()
{
    CueList list = fiveCues();
    QUndoStack stack;
    const QVector<Row> before = snapshot(list);
    apply(stack, &list, {"all", "300"});
    apply(stack, &list, {"all", "-200"});
    // 300 and then -200 leave cue 0 at 1000 + 100 = 1100.
    QCOMPARE(list.at(0)->start, 1100);
    // Each undo reverts one all-move: first back to 1300, with the last cue ending at 90002300,
    // then to the starting 1000 and 90002000.
    stack.undo();
    QCOMPARE(list.at(0)->start, 1300);
    QCOMPARE(list.at(4)->end, 90002300);
    stack.undo();
    QCOMPARE(list.at(0)->start, 1000);
    QCOMPARE(list.at(0)->starttime, QTime(0, 0, 1));
    QCOMPARE(list.at(4)->end, 90002000);
    // Redoing both steps reapplies +300 and -200, so cue 3 ends at 9000 + 100 = 9100.
    stack.redo();
    stack.redo();
    QCOMPARE(list.at(0)->start, 1100);
    QCOMPARE(list.at(3)->end, 9100);
    stack.clear();
    qDeleteAll(list);
    Q_UNUSED(before)
}

void TestSubtitleCommands::moveAllOnEmptyAndSingleList()
{
    CueList empty;
    QUndoStack stack;
    // An all-move on an empty list is pushed and undone without touching anything.
    stack.push(new ALLMoveCommand(&empty));
    stack.undo();
    QVERIFY(empty.isEmpty());

    CueList one{cue(1000, 2000, QStringLiteral("a"))};
    // As in apply, the old times are stored before the 500 ms shift; the push keeps 1500-2500, and
    // undo returns to 1000-2000 with the QTime mirror following.
    one.first()->oldstart = 1000;
    one.first()->oldend = 2000;
    one.first()->setStart(1500);
    one.first()->setEnd(2500);
    stack.push(new ALLMoveCommand(&one));
    QCOMPARE(one.first()->end, 2500);
    stack.undo();
    QCOMPARE(one.first()->start, 1000);
    QCOMPARE(one.first()->endtime, QTime(0, 0, 2));
    stack.clear();
    qDeleteAll(one);
}

void TestSubtitleCommands::mergeLines_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("merged");
    // Texts are joined line by line with one space, and lines past the end of the shorter text are
    // kept: "x\ny" and "h" give "x h\ny".
    QTest::newRow("one line each") << "A" << "B" << "A B";
    QTest::newRow("two lines and one") << "x\ny" << "h" << "x h\ny";
    QTest::newRow("one line and two") << "h" << "x\ny" << "h x\ny";
    // Both texts have an empty second line, and those two empty lines are still joined with a
    // space, giving " ".
    QTest::newRow("both end with newline") << "a\n" << "b\n" << "a b\n ";
    QTest::newRow("Chinese lines joined with a space too") << "中" << "文" << "中 文";
    QTest::newRow("empty first") << "" << "b" << " b";
}

void TestSubtitleCommands::mergeLines()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, merged);
    QCOMPARE(CueText::mergeLines(first, second), merged);
}

void TestSubtitleCommands::seam_data()
{
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");
    QTest::addColumn<bool>("space");
    // In these rows a space is wanted where both sides of the seam are a plain Latin letter or
    // digit, or where one side is empty; CJK, punctuation, whitespace, a newline and an accented
    // letter get none.
    QTest::newRow("letters") << "abc" << "Def" << true;
    QTest::newRow("digit and letter") << "9" << "x" << true;
    QTest::newRow("left missing") << "" << "b" << true;
    QTest::newRow("right missing") << "a" << "" << true;
    QTest::newRow("Chinese left") << "中" << "a" << false;
    QTest::newRow("Chinese right") << "a" << "文" << false;
    QTest::newRow("punctuation") << "a." << "b" << false;
    QTest::newRow("space") << "a " << "b" << false;
    QTest::newRow("newline") << "a\n" << "b" << false;
    QTest::newRow("accented letter") << "é" << "b" << false;
}

void TestSubtitleCommands::seam()
{
    QFETCH(QString, left);
    QFETCH(QString, right);
    QFETCH(bool, space);
    QCOMPARE(CueText::seamNeedsSpace(left, right), space);
}

void TestSubtitleCommands::leftMergeExample()
{
    CueList list{cue(0, 900, QStringLiteral("A")), cue(1000, 2000, QStringLiteral("B")),
                 cue(2500, 3000, QStringLiteral("C"))};
    SubtitleEntry *merged = list.at(1);
    QUndoStack stack;
    // Merging cue 1 into cue 0 appends its text with a space and takes its end, so 900 becomes
    // 2000; cue 2 moves up to index 1.
    stack.push(new LeftCommand(&list, merged, 1, list.at(0), 0));
    QCOMPARE(list.size(), 2);
    QCOMPARE(list.at(0)->text, QStringLiteral("A B"));
    QCOMPARE(list.at(0)->end, 2000);
    QCOMPARE(list.at(0)->endtime, QTime(0, 0, 2));
    QCOMPARE(list.at(1)->text, QStringLiteral("C"));
    // Undo puts the same merged object back at index 1 and restores cue 0's text and end.
    stack.undo();
    QCOMPARE(list.size(), 3);
    QCOMPARE(list.at(1), merged);
    QCOMPARE(list.at(0)->text, QStringLiteral("A"));
    QCOMPARE(list.at(0)->end, 900);
    QCOMPARE(list.at(0)->endtime, QTime(0, 0, 0, 900));
    stack.clear();
    qDeleteAll(list);
}

void TestSubtitleCommands::rightMergeUndo()
{
    CueList list{cue(0, 900, QStringLiteral("A")), cue(1000, 2000, QStringLiteral("x\ny"))};
    SubtitleEntry *merged = list.at(0);
    QUndoStack stack;
    // Here cue 0 is merged into the cue after it: the kept cue takes start 0 and gets "A" joined
    // in front of its first line.
    stack.push(new RightCommand(&list, merged, 0, list.at(1), 1));
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.at(0)->start, 0);
    QCOMPARE(list.at(0)->text, QStringLiteral("A x\ny"));
    // Undo reinserts the merged object at index 0 and gives the neighbour back its start of 1000.
    stack.undo();
    QCOMPARE(list.size(), 2);
    QCOMPARE(list.at(0), merged);
    QCOMPARE(list.at(1)->start, 1000);
    QCOMPARE(list.at(1)->starttime, QTime(0, 0, 1));
    QCOMPARE(list.at(1)->text, QStringLiteral("x\ny"));
    stack.clear();
    qDeleteAll(list);
}

void TestSubtitleCommands::splitTime_data()
{
    QTest::addColumn<int>("time");
    QTest::addColumn<int>("cut");
    // The cue runs 1000..2001. A time at or outside either edge cuts at the midpoint, (1000 +
    // 2001) / 2 = 1500 with integers, while 1200, which lies inside, cuts there.
    QTest::newRow("at the start") << 1000 << 1500;
    QTest::newRow("at the end") << 2001 << 1500;
    QTest::newRow("before the cue") << 10 << 1500;
    QTest::newRow("after the cue") << 5000 << 1500;
    QTest::newRow("inside") << 1200 << 1200;
}

void TestSubtitleCommands::splitTime()
{
    QFETCH(int, time);
    QFETCH(int, cut);
    CueList list{cue(1000, 2001, QStringLiteral("both halves"))};
    SubtitleEntry *c = list.at(0);
    QUndoStack stack;
    // The copy takes the second half at index 1 with the same text; both QTime mirrors follow the
    // cut.
    stack.push(new SplitCommand(&list, c, 0, copyOf(c), 1, time));
    QCOMPARE(list.size(), 2);
    QCOMPARE(c->end, cut);
    QCOMPARE(c->endtime, SubtitleEntry::timeOfDay(cut));
    QCOMPARE(list.at(1)->start, cut);
    QCOMPARE(list.at(1)->starttime, SubtitleEntry::timeOfDay(cut));
    QCOMPARE(list.at(1)->end, 2001);
    QCOMPARE(list.at(1)->text, c->text);
    stack.undo();
    QCOMPARE(list.size(), 1);
    QCOMPARE(c->end, 2001);
    stack.redo();
    QCOMPARE(c->end, cut);
    stack.clear();
    qDeleteAll(list);
}

void TestSubtitleCommands::splitAtTextPosition_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("time");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<int>("cut");
    // The cue runs 1000..2000, with its midpoint at 1500. A cut on either side of the newline
    // drops the newline, giving "AB" and "CD".
    QTest::newRow("before the newline") << "AB\nCD" << 2 << 1200 << "AB" << "CD" << 1200;
    QTest::newRow("after the newline") << "AB\nCD" << 3 << 1200 << "AB" << "CD" << 1200;
    // A time outside the cue, or at its start, falls back to the midpoint 1500, while the text
    // still splits at the position.
    QTest::newRow("inside a line, time outside") << "Hello" << 2 << 3000 << "He" << "llo" << 1500;
    QTest::newRow("at the start of the cue") << "Hi" << 0 << 1000 << "" << "Hi" << 1500;
    // A position outside the text never hands a piece to both halves.
    QTest::newRow("before the text") << "Hi" << -1 << 1200 << "" << "Hi" << 1200;
    QTest::newRow("past the text") << "Hi" << 9 << 1200 << "Hi" << "" << 1200;
}

void TestSubtitleCommands::splitAtTextPosition()
{
    QFETCH(QString, text);
    QFETCH(int, position);
    QFETCH(int, time);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(int, cut);
    CueList list{cue(1000, 2000, text)};
    SubtitleEntry *c = list.at(0);
    QUndoStack stack;
    stack.push(new SplitfineCommand(&list, c, 0, copyOf(c), 1, position, time));
    QCOMPARE(c->text, first);
    QCOMPARE(list.at(1)->text, second);
    QCOMPARE(c->end, cut);
    QCOMPARE(list.at(1)->start, cut);
    QCOMPARE(list.at(1)->end, 2000);
    // Undo must rejoin the text exactly, newline included, and restore the end.
    stack.undo();
    QCOMPARE(list.size(), 1);
    QCOMPARE(c->text, text);
    QCOMPARE(c->end, 2000);
    stack.clear();
    qDeleteAll(list);
}

void TestSubtitleCommands::cursorMerges_data()
{
    QTest::addColumn<bool>("left");
    QTest::addColumn<QString>("neighbourText");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("neighbourAfter");
    QTest::addColumn<QString>("textAfter");
    // A left merge moves the text before position onto the end of the previous cue, with a space
    // only where the seam needs one: "Def ghi" at 3 sends "Def" and keeps " ghi".
    QTest::newRow("left, Latin seam") << true << "abc" << "Def ghi" << 3 << "abc Def" << " ghi";
    QTest::newRow("left, digit seam") << true << "x9" << "7y" << 1 << "x9 7" << "y";
    QTest::newRow("left, Chinese neighbour") << true << "你好" << "abc" << 2 << "你好ab" << "c";
    QTest::newRow("left, punctuation head") << true << "abc" << ",de" << 1 << "abc," << "de";
    QTest::newRow("left, newline at the end") << true << "abc\n" << "de" << 1 << "abc\nd" << "e";
    // A right merge moves the text from position onwards to the front of the next cue: "one two"
    // at 4 sends "two" and keeps "one ".
    QTest::newRow("right, Latin seam") << false << "Next" << "one two" << 4 << "two Next" << "one ";
    QTest::newRow("right, Chinese tail") << false << "abc" << "ab中" << 2 << "中abc" << "ab";
    // With position -1 a left merge sends nothing but still adds the seam space, since one side is
    // empty, while a right merge sends the whole text.
    QTest::newRow("left, position before the text") << true << "abc" << "de" << -1 << "abc " << "de";
    QTest::newRow("right, position before the text") << false << "abc" << "de" << -1 << "de abc" << "";
}

void TestSubtitleCommands::cursorMerges()
{
    QFETCH(bool, left);
    QFETCH(QString, neighbourText);
    QFETCH(QString, text);
    QFETCH(int, position);
    QFETCH(QString, neighbourAfter);
    QFETCH(QString, textAfter);

    // The cue runs 2000..3001, so its midpoint is 2500.
    SubtitleEntry *c = cue(2000, 3001, text);
    // The neighbour sits before or after the cue without touching it.
    SubtitleEntry *n = left ? cue(500, 1500, neighbourText) : cue(4000, 5000, neighbourText);
    CueList list = left ? CueList{n, c} : CueList{c, n};
    const QVector<Row> before = snapshot(list);
    QUndoStack stack;
    if (left)
        stack.push(new LeftfineCommand(&list, c, 1, n, 0, position));
    else
        stack.push(new RightfineCommand(&list, c, 0, n, 1, position));
    QCOMPARE(n->text, neighbourAfter);
    QCOMPARE(c->text, textAfter);
    // The shared edge moves to the cue's midpoint: the neighbour's end and the cue's start for a
    // left merge, and the neighbour's start and the cue's end for a right one.
    QCOMPARE(left ? n->end : n->start, 2500);
    QCOMPARE(left ? c->start : c->end, 2500);
    QCOMPARE(left ? c->starttime : c->endtime, QTime(0, 0, 2, 500));
    QCOMPARE(list.size(), 2);
    stack.undo();
    // Undo restores the texts, times and order exactly.
    QVERIFY(snapshot(list) == before);
    stack.clear();
    qDeleteAll(list);
}

void TestSubtitleCommands::moveMirrorsTimeOfDay()
{
    SubtitleEntry *c = cue(1000, 2000, QString());
    // The cue is moved to 90000000 ms, 25 hours, before the push, so after the push the mirrors
    // read 01:00:00.000 and 01:00:01.500.
    c->setStart(90000000);
    c->setEnd(90001500);
    QUndoStack stack;
    stack.push(new MoveCommand(c, 1000, 2000));
    QCOMPARE(c->starttime, QTime(1, 0, 0, 0));
    QCOMPARE(c->endtime, QTime(1, 0, 1, 500));
    // Undo restores 1000..2000 and its mirror; redo restores the moved times.
    stack.undo();
    QCOMPARE(c->start, 1000);
    QCOMPARE(c->endtime, QTime(0, 0, 2));
    stack.redo();
    QCOMPARE(c->end, 90001500);
    stack.clear();
    delete c;
}

void TestSubtitleCommands::droppedCommandsFreeOnlyCuesTheyHold()
{
    // Under the address sanitizer a leak or a double delete here fails.
    CueList list = fiveCues();
    {
        QUndoStack stack;
        apply(stack, &list, {"del", "1"});          // done: holds its cue
        apply(stack, &list, {"left", "2"});         // done: holds its cue
        // After del 1 and left 2 the list holds cues 0, 2 and 4. The add puts a cue at index 0, so
        // split 1 at 1500 cuts the first original cue, 1000..2000.
        apply(stack, &list, {"add", "0", "0", "500"});
        apply(stack, &list, {"split", "1", "1500"});
        stack.undo();                                // split undone: holds the new half
        stack.undo();                                // add undone: holds the new cue
        // Pushing after two undos makes QUndoStack delete the undone split and add commands, which
        // must free the cues they hold.
        apply(stack, &list, {"text", "0", "dropped the undone ones"});
        QCOMPARE(list.size(), 3);
        // Never pushed: it still owns the cue it was given.
        delete new AddCommand(&list, cue(1, 2, QString()), 0);
    }
    // Leaving the scope destroyed the stack and its three done commands; the list still holds its
    // three cues.
    QCOMPARE(list.size(), 3);
    qDeleteAll(list);
}

void TestSubtitleCommands::removalOutsideTheListTakesNothing()
{
    CueList list = fiveCues();
    const QVector<Row> before = snapshot(list);
    {
        QUndoStack stack;
        // Index 7 lies past the five cues, so the push removes nothing.
        stack.push(new DeleteCommand(&list, list.at(4), 7));
        QVERIFY(snapshot(list) == before);
        stack.undo();
        // The cue was never taken out, so it is not put in a second time.
        QVERIFY(snapshot(list) == before);
        // Redo from that state must also leave the list alone before the stack is dropped.
        stack.redo();
    }
    QVERIFY(snapshot(list) == before);
    qDeleteAll(list);
}

CAPLUME_TEST_MAIN(TestSubtitleCommands)
#include "tst_subtitlecommands.moc"
