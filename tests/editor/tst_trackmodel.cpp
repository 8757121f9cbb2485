/*
 * Qt Test suite for the timeline track model and its geometry helpers. It covers pixel/time
 * mapping, time text, hit testing, shift clamps, and the press/move/release sequence that selects,
 * moves, stretches or deletes cues and pushes undo commands. Each test builds a fresh TrackModel
 * through load, with a QUndoStack or nullptr. Mouse work always runs press, then zero or more
 * moves, then release, either through drag or by hand when a test must act mid-drag. Signal spies
 * capture what the model reports, such as segment times, cue text, pause requests and play time.
 */
#include "tests/support/testsupport.h"

#include <QSignalSpy>
#include <QUndoStack>

#include "core/global.h"
#include "core/subtitleentry.h"
#include "editor/subtitlecommands.h"
#include "editor/timelinegeometry.h"
#include "editor/trackmodel.h"

using namespace TimelineGeometry;

namespace {

using TestSupport::cue;

// A track 1000 px wide for 100 s: 100 ms per pixel, so the grab width is
// 500 ms. Blocks are pressed at y = 40, inside the first row.
const int kWidth = 1000;
// 100 s track; with kWidth this gives the 100 ms per pixel that at() relies on.
const int kDuration = 100000;
const int kBlockY = 40;

// Turns a time into the pixel under it by dividing by 100 ms per pixel. Integer division
// truncates, so 69800 ms gives x 698, which maps back to 69800.
QPoint at(int ms, int y = kBlockY)
{
    return QPoint(ms / 100, y);
}

using Times = QVector<QPair<int, int>>;

// Snapshot of start/end pairs, so a list can be compared with itself before and after edits
// without holding cue pointers.
Times timesOf(const CueList &list)
{
    Times t;
    for (const SubtitleEntry *c : list)
        t.append({c->start, c->end});
    return t;
}

} // namespace

// Test fixture. The private helpers are not slots, so QTest does not run them as tests. Every
// private slot except init is run as a test, and init runs before each one.
class TestTrackModel : public QObject
{
    Q_OBJECT

private:
    // Cues 10-20 s, 20-30 s (touching), 40-40.8 s (shorter than two grab
    // widths), 60-70 s.
    void load(TrackModel &model, QUndoStack *stack)
    {
        model.setWidth(kWidth);
        model.setDuration(kDuration);
        // A null stack is passed by tests that do not check undo history.
        model.setUndoStack(stack);
        model.replaceCues({cue(10000, 20000, QStringLiteral("one")), cue(20000, 30000, QStringLiteral("two")),
                           cue(40000, 40800, QStringLiteral("three")), cue(60000, 70000, QStringLiteral("four"))});
    }

    // A single move, straight to the target. Passing the same point twice acts as a click with no
    // movement.
    void drag(TrackModel &model, QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton)
    {
        model.press(from, button);
        model.move(to, button);
        model.release();
    }

private slots:
    // Resets the global modes before every test, so a test that enables two-language rows or
    // move-all mode does not leak into the next.
    void init()
    {
        Global::Ismorelanguagesub = false;
        Global::m_allMoveMode = false;
        Global::m_scale = 1.0;
    }

    void mapping_data();
    void mapping();
    void timeText_data();
    void timeText();
    void hitTest_data();
    void hitTest();
    void clamps_data();
    void clamps();

    void pressOnBodyOrEdgeSelects_data();
    void pressOnBodyOrEdgeSelects();
    void pressOutsideBlocksMovesPlayTime();
    void twoLanguageRows();
    void clickPushesNothing();
    void languageSwapTurnsEveryTwoLineCue();
    void blockMovePushesTwoMoves();
    void dragStopsAtNeighboursAndEnds_data();
    void dragStopsAtNeighboursAndEnds();
    void collapsedEndDeletesAndUndoRestores();
    void playCursorDragIsClamped();
    void zeroWidthOrDurationNeverDivides();
    void moveAllShiftsEveryCueAndUndoes();
    void moveAllEdgeStretchRecordsNothing();
    void selectionByPlayTimeDuringOtherDragRecordsNothing();
    void playingVideoKeepsTheDraggedCue_data();
    void playingVideoKeepsTheDraggedCue();
    void setCurTimeSelectsContainingCue();
    void deleteSelected();
    void clearThenUndoDoesNothing();
    void timeReadoutFollowsTheSelection_data();
    void timeReadoutFollowsTheSelection();
};

// Rows follow time = x * duration / width, truncated, and the reverse for xBack. For example, 123
// * 1000000 / 50000 = 2460. In "truncates", 1 * 1000 / 3 = 333, and 333 * 3 / 1000 = 0.999 gives
// 0. In the large row, 1439999 * 7200000 exceeds 32 bits, while the result is 1439999 * 5 =
// 7199995. A zero width or duration must yield 0 rather than divide.
void TestTrackModel::mapping_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("duration");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("time");
    QTest::addColumn<int>("xBack");
    QTest::newRow("50 px per second") << 50000 << 1000000 << 123 << 2460 << 123;
    QTest::newRow("truncates") << 3 << 1000 << 1 << 333 << 0;
    QTest::newRow("large values in 64 bit") << 1440000 << 7200000 << 1439999 << 7199995 << 1439999;
    QTest::newRow("zero width") << 0 << 1000 << 10 << 0 << 0;
    QTest::newRow("zero duration") << 100 << 0 << 10 << 0 << 0;
}

void TestTrackModel::mapping()
{
    QFETCH(int, width);
    QFETCH(int, duration);
    QFETCH(int, x);
    QFETCH(int, time);
    QFETCH(int, xBack);
    QCOMPARE(timeAt(x, width, duration), time);
    QCOMPARE(xOf(time, width, duration), xBack);
}

// Format is hh:mm:ss.zzz. 3723045 ms is 1 h 2 min 3 s 45 ms. 90000000 ms is 25 h and reads as 01,
// so hours wrap at a day.
void TestTrackModel::timeText_data()
{
    QTest::addColumn<int>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0 << "00:00:00.000";
    QTest::newRow("padded") << 3723045 << "01:02:03.045";
    QTest::newRow("wraps past a day") << 90000000 << "01:00:00.000";
    QTest::newRow("last ms of a day") << 86399999 << "23:59:59.999";
}

void TestTrackModel::timeText()
{
    QFETCH(int, ms);
    QFETCH(QString, text);
    QCOMPARE(mstotext(ms), text);
}

// With a 500 ms grab, the start edge zone runs from start to start + 500, so 10500 is still the
// edge and 10501 is body. At the seam 20000 of touching cues, the earlier cue's end edge wins. On
// the 800 ms cue the two zones overlap: 40300 reads as its start edge, 40600 as its end edge.
void TestTrackModel::hitTest_data()
{
    QTest::addColumn<int>("t");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("part");
    const int none = int(HitPart::None), body = int(HitPart::Body),
              startEdge = int(HitPart::StartEdge), endEdge = int(HitPart::EndEdge);
    QTest::newRow("before every cue") << 500 << -1 << none;
    QTest::newRow("on the start") << 10000 << 0 << startEdge;
    QTest::newRow("start grab limit") << 10500 << 0 << startEdge;
    QTest::newRow("body just past the grab") << 10501 << 0 << body;
    QTest::newRow("body") << 15000 << 0 << body;
    QTest::newRow("end grab limit") << 19500 << 0 << endEdge;
    QTest::newRow("seam of touching cues") << 20000 << 0 << endEdge;
    QTest::newRow("just after the seam") << 20001 << 1 << startEdge;
    QTest::newRow("short cue, first half") << 40300 << 2 << startEdge;
    QTest::newRow("short cue, past start grab") << 40600 << 2 << endEdge;
    QTest::newRow("short cue, on its end") << 40800 << 2 << endEdge;
    QTest::newRow("gap between cues") << 35000 << -1 << none;
    QTest::newRow("after the last cue") << 70001 << -1 << none;
}

void TestTrackModel::hitTest()
{
    QFETCH(int, t);
    QFETCH(int, index);
    QFETCH(int, part);
    TrackModel model;
    load(model, nullptr);
    // 500 ms equals 5 px at this track's 100 ms per pixel.
    QCOMPARE(grabWidth(kWidth, kDuration), 500);
    const Hit hit = TimelineGeometry::hitTest(*model.list(), t, 500);
    QCOMPARE(hit.index, index);
    QCOMPARE(int(hit.part), part);
}

// Worked limits for the rows below. Cue 2 (40000-40800) can move right by 60000 - 40800 = 19200
// and left by 40000 - 30000 = 10000. Cue 1 touches cue 0, so any leftward move gives 0. Cue 3 can
// move right by 100000 - 70000 = 30000. A start may travel up to its own end (800 for cue 2), and
// an end back to its own start (-10000 for cue 3). The whole list is limited by the first start
// (10000) and the last end (70000).
void TestTrackModel::clamps_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("allowed");
    QTest::addColumn<int>("duration");
    // Cues: 10-20 s, 20-30 s, 40-40.8 s, 60-70 s; track 100 s.
    QTest::newRow("block free") << "block" << 3 << 5000 << 5000 << kDuration;
    QTest::newRow("block into next") << "block" << 2 << 30000 << 19200 << kDuration;
    QTest::newRow("block into previous") << "block" << 2 << -20000 << -10000 << kDuration;
    QTest::newRow("block flush stays") << "block" << 1 << -1 << 0 << kDuration;
    QTest::newRow("block past 0") << "block" << 0 << -50000 << -10000 << kDuration;
    QTest::newRow("block past the track end") << "block" << 3 << 50000 << 30000 << kDuration;
    QTest::newRow("start past 0") << "start" << 0 << -20000 << -10000 << kDuration;
    QTest::newRow("start onto the end") << "start" << 2 << 5000 << 800 << kDuration;
    QTest::newRow("start into previous") << "start" << 2 << -15000 << -10000 << kDuration;
    QTest::newRow("start against touching previous") << "start" << 1 << -10 << 0 << kDuration;
    QTest::newRow("end onto the start") << "end" << 3 << -20000 << -10000 << kDuration;
    QTest::newRow("end into next") << "end" << 0 << 100 << 0 << kDuration;
    QTest::newRow("end past the track end") << "end" << 3 << 40000 << 30000 << kDuration;
    QTest::newRow("list past 0") << "list" << 0 << -20000 << -10000 << kDuration;
    QTest::newRow("list past the track end") << "list" << 0 << 45000 << 30000 << kDuration;
    // Subtitles longer than the track: the cue at 60-70 s on a 65 s track.
    QTest::newRow("block past the end, still") << "block" << 3 << 0 << 0 << 65000;
    QTest::newRow("block past the end, right") << "block" << 3 << 2000 << 0 << 65000;
    QTest::newRow("block past the end, left") << "block" << 3 << -2000 << -2000 << 65000;
    QTest::newRow("end past the end, still") << "end" << 3 << 0 << 0 << 65000;
    QTest::newRow("end past the end, left") << "end" << 3 << -2000 << -2000 << 65000;
    QTest::newRow("list past the end, still") << "list" << 0 << 0 << 0 << 65000;
    QTest::newRow("list past the end, left") << "list" << 0 << -3000 << -3000 << 65000;
}

void TestTrackModel::clamps()
{
    QFETCH(QString, what);
    QFETCH(int, index);
    QFETCH(int, delta);
    QFETCH(int, allowed);
    QFETCH(int, duration);
    TrackModel model;
    load(model, nullptr);
    const CueList &list = *model.list();
    int got = 0;
    if (what == QLatin1String("block"))
        got = clampBlockShift(list, index, delta, duration);
    else if (what == QLatin1String("start"))
        got = clampStartShift(list, index, delta);
    else if (what == QLatin1String("end"))
        got = clampEndShift(list, index, delta, duration);
    else
        got = clampListShift(list, delta, duration);
    QCOMPARE(got, allowed);
    // An empty list allows no shift at all, whatever the request.
    QCOMPARE(clampListShift(CueList(), 1000, kDuration), 0);
}

// edge is 0 for body, 1 for the start edge and 2 for the end edge. 69800 lies within 500 ms of cue
// 3's end, and the seam press picks cue 0's end edge, as in the hit test.
void TestTrackModel::pressOnBodyOrEdgeSelects_data()
{
    QTest::addColumn<int>("ms");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("edge");
    QTest::addColumn<int>("cursor");
    // Only a body press reports the cue: an edge press emits nothing.
    QTest::newRow("body") << 65000 << 3 << int(TrackModel::MoveBlock) << 0 << int(Qt::OpenHandCursor);
    QTest::newRow("start edge") << 60000 << 3 << int(TrackModel::StretchEdge) << 1 << int(Qt::SizeHorCursor);
    QTest::newRow("end edge") << 69800 << 3 << int(TrackModel::StretchEdge) << 2 << int(Qt::SizeHorCursor);
    QTest::newRow("seam") << 20000 << 0 << int(TrackModel::StretchEdge) << 2 << int(Qt::SizeHorCursor);
}

// Checks that a block press selects without pausing or moving the play time. The release keeps the
// selection and resets the cursor to an arrow.
void TestTrackModel::pressOnBodyOrEdgeSelects()
{
    QFETCH(int, ms);
    QFETCH(int, index);
    QFETCH(int, mode);
    QFETCH(int, edge);
    QFETCH(int, cursor);
    TrackModel model;
    load(model, nullptr);
    QSignalSpy seg(&model, &TrackModel::sendsegtime);
    QSignalSpy text(&model, &TrackModel::sendindextext);
    QSignalSpy pause(&model, &TrackModel::sendpause);
    const int playTime = model.curTime();
    model.press(at(ms), Qt::LeftButton);
    QCOMPARE(model.selIndex(), index);
    QCOMPARE(model.mode(), mode);
    QCOMPARE(model.edge(), edge);
    QCOMPARE(int(model.cursorShape()), cursor);
    const bool body = mode == int(TrackModel::MoveBlock);
    QCOMPARE(seg.size(), body ? 1 : 0);
    QCOMPARE(text.size(), body ? 1 : 0);
    const SubtitleEntry *c = model.list()->at(index);
    if (body) {
        QCOMPARE(seg.at(0).at(0).toString(), mstotext(c->start));
        QCOMPARE(seg.at(0).at(1).toString(), mstotext(c->end));
        QCOMPARE(text.at(0).at(0).toInt(), index);
        QCOMPARE(text.at(0).at(1).toString(), c->text);
    }
    QCOMPARE(pause.size(), 0);
    QCOMPARE(model.curTime(), playTime);
    model.release();
    QCOMPARE(model.selIndex(), index);
    QCOMPARE(int(model.cursorShape()), int(Qt::ArrowCursor));
}

// Left presses in a gap, below the block row (y 80) or in the ruler (y 10), and a right press even
// on a body, all select nothing. Each of them moves the play time to x * 100 and emits one pause
// with that time.
void TestTrackModel::pressOutsideBlocksMovesPlayTime()
{
    struct Press
    {
        const char *name;
        QPoint pos;
        Qt::MouseButton button;
    };
    const Press presses[] = {
        {"gap in the block row", at(35000), Qt::LeftButton},
        {"right button on a body", at(65000), Qt::RightButton},
        {"below the block row", at(65000, 80), Qt::LeftButton},
        {"ruler above a body", at(65000, 10), Qt::LeftButton},
    };
    // A fresh model per case, so each press starts from the same state.
    for (const Press &p : presses) {
        TrackModel model;
        load(model, nullptr);
        QSignalSpy pause(&model, &TrackModel::sendpause);
        QSignalSpy time(&model, &TrackModel::sendcurtime);
        QSignalSpy text(&model, &TrackModel::sendindextext);
        model.press(p.pos, p.button);
        const int t = p.pos.x() * 100;
        QVERIFY2(model.selIndex() == -1, p.name);
        QCOMPARE(model.curTime(), t);
        QCOMPARE(pause.size(), 1);
        QCOMPARE(pause.at(0).at(0).toInt(), t);
        QCOMPARE(time.at(0).at(0).toString(), mstotext(t));
        QCOMPARE(text.size(), 0);
    }
}

// With two-language rows, y 80 is the second row. A press there switches to track 2 and moves the
// play time rather than selecting.
void TestTrackModel::twoLanguageRows()
{
    Global::Ismorelanguagesub = true;
    TrackModel model;
    load(model, nullptr);
    QSignalSpy row1(&model, &TrackModel::sendselecttrack1);
    QSignalSpy row2(&model, &TrackModel::sendselecttrack2);

    model.press(at(65000, 80), Qt::LeftButton);
    model.release();
    QCOMPARE(model.track(), 2);
    QCOMPARE(row2.size(), 1);
    QCOMPARE(model.selIndex(), -1);
    QCOMPARE(model.curTime(), 65000);

    // A right press in row 1 switches back to track 1 but selects nothing.
    model.press(at(15000), Qt::RightButton);
    model.release();
    QCOMPARE(model.track(), 1);
    QCOMPARE(row1.size(), 1);
    QCOMPARE(model.selIndex(), -1);

    // The row-1 signal fires again on this press although track 1 is already active.
    model.press(at(15000), Qt::LeftButton);
    QCOMPARE(model.selIndex(), 0);
    QCOMPARE(row1.size(), 2);

    // Only tracks 1 and 2 are accepted; a rejected value leaves the track as it was.
    QVERIFY(!model.setTrack(3));
    QCOMPARE(model.track(), 1);
    QVERIFY(model.setTrack(2));
    QCOMPARE(model.track(), 2);
}

// Presses on a body, a start edge and an end edge (19800 is within 500 ms of 20000), each released
// without movement, must not push undo commands.
void TestTrackModel::clickPushesNothing()
{
    QUndoStack stack;
    TrackModel model;
    load(model, &stack);
    for (int ms : {15000, 10000, 19800}) {
        drag(model, at(ms), at(ms));
        QCOMPARE(stack.count(), 0);
    }
}

void TestTrackModel::languageSwapTurnsEveryTwoLineCue()
{
    QUndoStack stack;
    TrackModel model;
    model.setUndoStack(&stack);
    model.setWidth(kWidth);
    model.setDuration(kDuration);
    model.replaceCues({cue(0, 1000, "A\nB"), cue(1000, 2000, "one"), cue(2000, 3000, "x\ny\nz"),
                       cue(3000, 4000, "\nD")});
    // Selects cue 0 so the text edit applies to it, and gives the stack one command to show that
    // the swap clears it.
    model.setCurTime(500);
    model.setSegmentText(QStringLiteral("A\nX"));
    QCOMPARE(stack.count(), 1);
    QSignalSpy changed(&model, &TrackModel::changed);

    // Only cues with exactly two lines swap. The one-line and three-line cues stay as they are,
    // and "\nD" becomes "D\n" because an empty first line still counts as a line.
    model.swapLanguages();
    QStringList texts;
    for (const SubtitleEntry *c : *model.list())
        texts << c->text;
    QCOMPARE(texts, QStringList({"X\nA", "one", "x\ny\nz", "D\n"}));
    QCOMPARE(stack.count(), 0);
    QVERIFY(changed.count() >= 1);

    // A second swap brings the first order back.
    model.swapLanguages();
    QCOMPARE(model.list()->first()->text, QStringLiteral("A\nX"));
}

// Press on cue 3's body, then two steps of -1000 and -1500 ms: the press plus each move report
// segment times, making three, and the last start is 60000 - 2500 = 57500.
void TestTrackModel::blockMovePushesTwoMoves()
{
    QUndoStack stack;
    TrackModel model;
    load(model, &stack);
    SubtitleEntry *c = model.list()->at(3);
    QSignalSpy seg(&model, &TrackModel::sendsegtime);
    model.press(at(65000), Qt::LeftButton);
    model.move(at(64000), Qt::LeftButton);
    model.move(at(62500), Qt::LeftButton);
    QCOMPARE(seg.size(), 3);
    QCOMPARE(seg.last().at(0).toString(), mstotext(57500));
    model.release();
    QCOMPARE(c->start, 57500);
    QCOMPARE(c->starttime, QTime(0, 0, 57, 500));
    QCOMPARE(c->endtime, QTime(0, 1, 7, 500));
    QCOMPARE(stack.count(), 2);
    // A block drag is recorded as two MoveCommands, not one. Undoing the second restores
    // 60000-70000, and undoing the first leaves it there.
    QVERIFY(dynamic_cast<const MoveCommand *>(stack.command(0)));
    QVERIFY(dynamic_cast<const MoveCommand *>(stack.command(1)));
    stack.undo();
    QCOMPARE(c->start, 60000);
    QCOMPARE(c->end, 70000);
    stack.undo();
    QCOMPARE(c->start, 60000);
    QCOMPARE(c->starttime, QTime(0, 1));
    // The step between the two commands shows the block back where it was
    // from both sides, so the first redo changes nothing visible either.
    stack.redo();
    QCOMPARE(c->start, 60000);
    QCOMPARE(c->end, 70000);
    stack.redo();
    QCOMPARE(c->end, 67500);
}

// Expected clamps. Cue 3 dragged left stops at cue 2's end 40800 (40800-50800), or right at the
// track end (90000-100000). Cue 0 stops at 0. Cue 3's start edge stops at its own end 70000,
// leaving zero length. Cue 2's end edge stops at cue 3's start 60000.
void TestTrackModel::dragStopsAtNeighboursAndEnds_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::newRow("block into previous") << 65000 << 20000 << 3 << 40800 << 50800;
    QTest::newRow("block past the track end") << 65000 << 99900 << 3 << 90000 << 100000;
    QTest::newRow("first block past 0") << 15000 << 0 << 0 << 0 << 10000;
    QTest::newRow("start edge past 0") << 10000 << 0 << 0 << 0 << 20000;
    QTest::newRow("start edge past its end") << 60000 << 90000 << 3 << 70000 << 70000;
    QTest::newRow("end edge into next") << 40800 << 70000 << 2 << 40000 << 60000;
}

void TestTrackModel::dragStopsAtNeighboursAndEnds()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, index);
    QFETCH(int, start);
    QFETCH(int, end);
    TrackModel model;
    load(model, nullptr);
    SubtitleEntry *c = model.list()->at(index);
    model.press(at(from), Qt::LeftButton);
    // In steps, and back a little: the block follows the pointer's steps
    // from where the pointer is, not from where a clamp held the block.
    const int mid = from + (to - from) / 2;
    model.move(at(mid), Qt::LeftButton);
    model.move(at(to), Qt::LeftButton);
    QCOMPARE(c->start, start);
    QCOMPARE(c->end, end);
    QCOMPARE(c->endtime, SubtitleEntry::timeOfDay(end));
    // Only for body drags of cue 3. The pointer steps back 1000 ms toward from. From the 40800
    // clamp after dragging left, the start becomes 41800. After the right drag with the pointer at
    // 98900, the start becomes 89000.
    if (model.edge() == 0 && index == 3) {
        model.move(at(to - 1000 * (to > from ? 1 : -1)), Qt::LeftButton);
        QCOMPARE(c->start, start - 1000 * (to > from ? 1 : -1));
    }
    // Clamping must not reorder the list or replace the cue.
    QCOMPARE(model.list()->at(index), c);
}

// Dragging cue 3's end edge from 69800 to 30000 clamps at its start 60000, leaving zero length.
// The release then records the move and deletes the cue, giving two commands and one text-change
// report.
void TestTrackModel::collapsedEndDeletesAndUndoRestores()
{
    QUndoStack stack;
    TrackModel model;
    load(model, &stack);
    SubtitleEntry *c = model.list()->at(3);
    QSignalSpy changedText(&model, &TrackModel::sendtxtchange);
    drag(model, at(69800), at(30000));
    QCOMPARE(model.list()->size(), 3);
    QVERIFY(!model.list()->contains(c));
    QCOMPARE(stack.count(), 2);
    QVERIFY(dynamic_cast<const MoveCommand *>(stack.command(0)));
    QVERIFY(dynamic_cast<const DeleteCommand *>(stack.command(1)));
    QCOMPARE(changedText.size(), 1);
    // Undoing the delete puts the same cue back at index 3, still at zero length. Undoing the move
    // restores its end and its QTime.
    stack.undo();
    QCOMPARE(model.list()->at(3), c);
    QCOMPARE(c->end, 60000);
    stack.undo();
    QCOMPARE(c->start, 60000);
    QCOMPARE(c->end, 70000);
    QCOMPARE(c->endtime, QTime(0, 1, 10));
}

// With the play cursor at 10000 ms, a ruler press at x 103 grabs it and sets 10300. Dragging to x
// -400 clamps to 0, x 5000 (500000 ms) clamps to the 100000 ms track, and x 300 gives 30000. Only
// the press and the release emit a pause, and the release emits the final time.
void TestTrackModel::playCursorDragIsClamped()
{
    struct Case
    {
        int to;
        int expected;
    };
    for (const Case k : {Case{-400, 0}, Case{5000, kDuration}, Case{300, 30000}}) {
        TrackModel model;
        load(model, nullptr);
        model.setCurTime(10000); // handle around x = 100
        QSignalSpy pause(&model, &TrackModel::sendpause);
        QSignalSpy time(&model, &TrackModel::sendcurtime);
        model.press(QPoint(103, 5), Qt::LeftButton);
        QCOMPARE(model.mode(), int(TrackModel::DragCursor));
        QCOMPARE(model.curTime(), 10300);
        model.move(QPoint(k.to / 2, 5), Qt::LeftButton);
        model.move(QPoint(k.to, 5), Qt::LeftButton);
        QCOMPARE(pause.size(), 1);
        model.release();
        QCOMPARE(model.curTime(), k.expected);
        QCOMPARE(pause.size(), 2);
        QCOMPARE(pause.last().at(0).toInt(), k.expected);
        QCOMPARE(time.last().at(0).toString(), mstotext(k.expected));
        QCOMPARE(model.mode(), int(TrackModel::Idle));
    }
}

// With width 0 and then duration 0, presses and drags must leave the play time at 0 and cue 0
// untouched instead of dividing by zero.
void TestTrackModel::zeroWidthOrDurationNeverDivides()
{
    TrackModel model;
    load(model, nullptr);
    model.setWidth(0);
    drag(model, QPoint(50, kBlockY), QPoint(80, kBlockY));
    QCOMPARE(model.curTime(), 0);
    model.setWidth(kWidth);
    model.setDuration(0);
    drag(model, QPoint(50, 5), QPoint(80, 5));
    QCOMPARE(model.curTime(), 0);
    QCOMPARE(timesOf(*model.list()).first(), qMakePair(10000, 20000));
}

void TestTrackModel::moveAllShiftsEveryCueAndUndoes()
{
    Global::m_allMoveMode = true;
    QUndoStack stack;
    TrackModel model;
    load(model, &stack);
    const Times start = timesOf(*model.list());

    // The request is 34000 ms, but the last end 70000 may only reach 100000, so every cue shifts
    // by 30000. One ALLMoveCommand is recorded for the whole list.
    drag(model, at(65000), at(99000)); // stops when the last cue reaches the end
    Times shifted = start;
    for (auto &t : shifted)
        t = {t.first + 30000, t.second + 30000};
    QCOMPARE(timesOf(*model.list()), shifted);
    QCOMPARE(stack.count(), 1);
    QVERIFY(dynamic_cast<const ALLMoveCommand *>(stack.command(0)));

    // After the shift, cue 0 spans 40000-50000, so 45000 is on its body, and the drag clamps so
    // that the first start lands exactly on 0.
    drag(model, at(45000), at(0)); // stops when the first cue reaches 0
    QCOMPARE(model.list()->first()->start, 0);
    QCOMPARE(model.list()->first()->starttime, QTime(0, 0));

    // Cue 0 now spans 0-10000. Even a zero shift pushes a command in move-all mode, bringing the
    // count to three.
    drag(model, at(5000), at(5000)); // no movement still records
    QCOMPARE(stack.count(), 3);

    // Mid-drag the steps are reported and shown moved; the cues take the
    // shift at the release, and an edit made mid-drag takes it first.
    const Times before = timesOf(*model.list());
    QSignalSpy seg(&model, &TrackModel::sendsegtime);
    model.press(at(5000), Qt::LeftButton);
    model.move(at(8000), Qt::LeftButton);
    model.move(at(9000), Qt::LeftButton);
    // Steps of 3000 and 1000 ms accumulate as pending. The reported start includes them while the
    // stored times stay as they were.
    QCOMPARE(model.pendingShift(), 4000);
    QCOMPARE(seg.last().at(0).toString(), mstotext(model.list()->first()->start + 4000));
    QCOMPARE(timesOf(*model.list()), before);
    model.release();
    QCOMPARE(model.pendingShift(), 0);
    QCOMPARE(model.list()->first()->start, before.first().first + 4000);
    model.press(at(9000), Qt::LeftButton);
    model.move(at(10000), Qt::LeftButton);
    // The edit applies the 1000 ms pending shift before taking the text, so cue 0 ends up 5000 ms
    // past its snapshot.
    model.setSegmentText(QStringLiteral("typed mid-drag"));
    QCOMPARE(model.pendingShift(), 0);
    QCOMPARE(model.list()->first()->start, before.first().first + 5000);
    model.release();
    QCOMPARE(stack.count(), 6);

    // Undoing all six commands must restore every time, including the derived QTime fields.
    while (stack.canUndo())
        stack.undo();
    QCOMPARE(timesOf(*model.list()), start);
    QCOMPARE(model.list()->at(3)->endtime, QTime(0, 1, 10));
}

// In move-all mode, dragging a single edge stretches only that cue and records nothing. A
// zero-length result keeps the cue, unlike the deletion in normal mode.
void TestTrackModel::moveAllEdgeStretchRecordsNothing()
{
    Global::m_allMoveMode = true;
    QUndoStack stack;
    TrackModel model;
    load(model, &stack);
    SubtitleEntry *c = model.list()->at(3);

    // The cue stretches as in normal mode, the others stay.
    drag(model, at(70000), at(75000));
    QCOMPARE(c->end, 75000);
    QCOMPARE(model.list()->at(0)->start, 10000);
    QCOMPARE(stack.count(), 0);

    // Down to zero length: the cue stays, and so does the undo stack.
    drag(model, at(75000), at(60000));
    QCOMPARE(c->start, 60000);
    QCOMPARE(c->end, 60000);
    QCOMPARE(model.list()->size(), 4);
    QCOMPARE(model.list()->at(3), c);
    QCOMPARE(stack.count(), 0);
}

// The earlier drag leaves press state behind. The gap press then moves play time, and while the
// button is still held the player selects cue 0 by time. The release must not turn the old press
// into a command on cue 0.
void TestTrackModel::selectionByPlayTimeDuringOtherDragRecordsNothing()
{
    QUndoStack stack;
    TrackModel model;
    load(model, &stack);
    drag(model, at(65000), at(64000)); // leaves press times behind
    stack.clear();
    model.press(at(35000), Qt::LeftButton);
    model.setCurTime(15000); // the player reports its new position mid-drag
    QCOMPARE(model.selIndex(), 0);
    model.release();
    QCOMPARE(stack.count(), 0);
    QCOMPARE(model.list()->at(0)->start, 10000);
    QCOMPARE(model.list()->size(), 4);
}

// Block 65000→63000 shifts cue 3 by -2000 to 58000-68000. End edge 69800→75800 adds 6000, so the
// end goes to 76000.
void TestTrackModel::playingVideoKeepsTheDraggedCue_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::newRow("block") << 65000 << 63000 << 58000 << 68000;
    QTest::newRow("end edge") << 69800 << 75800 << 60000 << 76000;
}

// The player keeps reporting its time while a block is dragged; a time
// inside another cue must neither hand the drag nor its undo to that cue.
void TestTrackModel::playingVideoKeepsTheDraggedCue()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, start);
    QFETCH(int, end);
    QUndoStack stack;
    TrackModel model;
    load(model, &stack);
    SubtitleEntry *dragged = model.list()->at(3);
    SubtitleEntry *other = model.list()->at(0);
    model.press(at(from), Qt::LeftButton);
    // Created after the press, so the press's own report is not counted.
    QSignalSpy text(&model, &TrackModel::sendindextext);
    model.move(at((from + to) / 2), Qt::LeftButton);
    // Mid-drag the play time is stored, but selection stays on the dragged cue and no cue text is
    // reported.
    model.setCurTime(15000);
    QCOMPARE(model.curTime(), 15000);
    QCOMPARE(model.selIndex(), 3);
    QCOMPARE(text.size(), 0);
    model.move(at(to), Qt::LeftButton);
    model.release();
    QCOMPARE(timesOf(*model.list()).at(3), qMakePair(start, end));
    QCOMPARE(other->start, 10000);
    QCOMPARE(other->end, 20000);
    while (stack.canUndo())
        stack.undo();
    QCOMPARE(timesOf(*model.list()), (Times{{10000, 20000}, {20000, 30000}, {40000, 40800}, {60000, 70000}}));
    QCOMPARE(model.list()->at(3), dragged);

    // Once the drag is over the play time selects again.
    model.setCurTime(15000);
    QCOMPARE(model.selIndex(), 0);
}

// 25000 lies inside cue 1, so cue 1 is selected and its text is reported once. The later times
// fall on a seam (20000), in a gap (35000) or on cue 3's start (60000), and all of them leave cue
// 1 selected without another report.
void TestTrackModel::setCurTimeSelectsContainingCue()
{
    TrackModel model;
    load(model, nullptr);
    QSignalSpy text(&model, &TrackModel::sendindextext);
    model.setCurTime(25000);
    QCOMPARE(model.selIndex(), 1);
    QCOMPARE(text.size(), 1);
    QCOMPARE(model.segmentText(), QStringLiteral("two"));
    for (int ms : {20000, 35000, 60000}) {
        model.setCurTime(ms);
        QCOMPARE(model.curTime(), ms);
        QCOMPARE(model.selIndex(), 1);
    }
    QCOMPARE(text.size(), 1);
}

void TestTrackModel::deleteSelected()
{
    QUndoStack stack;
    TrackModel model;
    load(model, &stack);
    QSignalSpy changedText(&model, &TrackModel::sendtxtchange);
    QSignalSpy addDel(&model, &TrackModel::send_adddel);

    // Nothing is selected yet, so nothing is deleted or reported.
    QCOMPARE(model.deleteSelected(), TrackModel::DeleteResult::NoSelection);
    QCOMPARE(changedText.size(), 0);

    model.setCurTime(65000);
    // 65000 selects cue 3; deleting it leaves three cues, and the kept index 3 is then past the
    // end.
    QCOMPARE(model.deleteSelected(), TrackModel::DeleteResult::Pushed);
    QCOMPARE(model.list()->size(), 3);
    // The index now points past the end: nothing more is deleted.
    QCOMPARE(model.deleteSelected(), TrackModel::DeleteResult::OutOfRange);
    QCOMPARE(model.list()->size(), 3);
    QCOMPARE(stack.count(), 1);
    QCOMPARE(changedText.size(), 2);
    QCOMPARE(addDel.size(), 0);

    // send_adddel is emitted only here, with false, when the last remaining cue is deleted, and
    // the segment text empties.
    model.replaceCues({cue(1000, 2000)});
    model.setCurTime(1500);
    model.deleteSelected();
    QCOMPARE(addDel.size(), 1);
    QCOMPARE(addDel.at(0).at(0).toBool(), false);
    QCOMPARE(model.segmentText(), QString());
}

// Clearing the track drops the undo history with the cues, so undo steps taken after loading new
// cues cannot act on them.
void TestTrackModel::clearThenUndoDoesNothing()
{
    QUndoStack stack;
    TrackModel model;
    load(model, &stack);
    model.setCurTime(25000);
    model.deleteSelected();
    drag(model, at(65000), at(66000));
    QVERIFY(stack.canUndo());

    model.clearSubtitle();
    QVERIFY(!stack.canUndo());
    QCOMPARE(model.selIndex(), -1);
    QCOMPARE(model.curTime(), 0);
    QVERIFY(model.list()->isEmpty());
    QCOMPARE(model.segmentText(), QString());

    model.replaceCues({cue(1000, 2000, QStringLiteral("b"))});
    // Both undos do nothing because the stack is empty.
    stack.undo();
    stack.undo();
    QCOMPARE(model.list()->size(), 1);
    QCOMPARE(model.list()->at(0)->start, 1000);

    // Replacing the list also drops the history.
    model.setCurTime(1500);
    model.deleteSelected();
    // Replacing the cues also clears the selection set by 1500.
    model.replaceCues({cue(5000, 6000)});
    QVERIFY(!stack.canUndo());
    QCOMPARE(model.selIndex(), -1);
}

CAPLUME_TEST_MAIN(TestTrackModel)
#include "tst_trackmodel.moc"

// After each step the last report is the selected cue's times as they are
// now, or nothing when no cue is selected.
void TestTrackModel::timeReadoutFollowsTheSelection_data()
{
    // selected is the index the step should leave selected. Adding at 35000, between cue 1
    // (20000-30000) and cue 2 (40000-40800), lands at index 2.
    QTest::addColumn<QString>("step");
    QTest::addColumn<int>("selected"); // the selected cue's index, -1 for none
    QTest::newRow("undo of a move") << "undo" << 3;
    QTest::newRow("redo of the move") << "redo" << 3;
    QTest::newRow("cue added in a gap") << "add" << 2;
    QTest::newRow("other cues loaded") << "reload" << -1;
    QTest::newRow("track emptied") << "clear" << -1;
    QTest::newRow("press between blocks") << "gap" << -1;
}

void TestTrackModel::timeReadoutFollowsTheSelection()
{
    QFETCH(QString, step);
    QFETCH(int, selected);
    QUndoStack stack;
    TrackModel model;
    load(model, &stack);
    // Sets up two move commands that shift cue 3 from 60000 to 57500.
    drag(model, at(65000), at(62500));
    QCOMPARE(model.list()->at(3)->start, 57500);
    // After undoing both and redoing the first, cue 3 still shows 60000, so the next redo is the
    // one that moves it visibly.
    if (step == QLatin1String("redo")) {
        while (stack.canUndo())
            stack.undo();
        stack.redo();
    }

    // qMax reads index 0 for rows that expect no selection; that value is then unused.
    const int startBefore = model.list()->at(qMax(selected, 0))->start;
    QSignalSpy seg(&model, &TrackModel::sendsegtime);
    if (step == QLatin1String("undo")) {
        stack.undo();
    } else if (step == QLatin1String("redo")) {
        stack.redo();
    } else if (step == QLatin1String("add")) {
        model.setCurTime(35000);
        QCOMPARE(model.addSegment(), TrackModel::EditResult::Pushed);
    } else if (step == QLatin1String("reload")) {
        model.replaceCues({cue(1000, 2000), cue(3000, 4000)});
    } else if (step == QLatin1String("clear")) {
        model.clearSubtitle();
    } else {
        drag(model, at(35000), at(35000));
    }

    QVERIFY(!seg.isEmpty());
    // Two empty strings are the expected report when nothing is selected.
    QStringList shown{QString(), QString()};
    if (selected >= 0) {
        QCOMPARE(model.selIndex(), selected);
        const SubtitleEntry *c = model.list()->at(selected);
        QVERIFY(c->start != startBefore); // the step moved or added the selected cue
        shown = QStringList{mstotext(c->start), mstotext(c->end)};
    }
    QCOMPARE((QStringList{seg.last().at(0).toString(), seg.last().at(1).toString()}), shown);
}
