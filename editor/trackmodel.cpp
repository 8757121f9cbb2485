/*
 * Holds the track's cue list, selection, play time and mouse-editing state, and turns each edit
 * into an undo command sent through push(), which runs the command directly when no stack is set.
 * A press picks the cue, edge or cursor handle under the pointer and records the pressed cue's
 * times; move() applies a clamped step for the current mode, and release() turns the finished drag
 * into MoveCommand or ALLMoveCommand records. A move-all drag keeps its offset in m_allShift, and
 * each editing entry point first calls applyPendingShift so the cues hold real times before they
 * change. Repaints go out as changed() for the whole track or changedBetween() for a time span.
 */
#include "editor/trackmodel.h"

#include <QDebug>

#include <algorithm>
#include <QRect>
#include <QUndoStack>

#include "core/global.h"
#include "core/subtitleentry.h"
#include "editor/subtitlecommands.h"
#include "editor/timelinegeometry.h"
#include "editor/timelinescale.h"

using namespace TimelineGeometry;

// The list lives on the heap and is owned here; commands are handed this pointer, so its address
// stays the same for the model's whole life.
TrackModel::TrackModel(QObject *parent)
    : QObject(parent), m_list(new QList<SubtitleEntry *>)
{
}

TrackModel::~TrackModel()
{
    // Disconnected first so that clearing the stack inside deleteAllSubtitle sends nothing to
    // stackStepped while the model is being torn down.
    if (m_undoStack)
        m_undoStack->disconnect(this);
    // Clears the stack, then frees every cue, and only after that frees the list itself.
    deleteAllSubtitle();
    delete m_list;
}

void TrackModel::setUndoStack(QUndoStack *stack)
{
    // Only one stack at a time drives stackStepped; the old one's connections to this model are
    // dropped.
    if (m_undoStack)
        m_undoStack->disconnect(this);
    m_undoStack = stack;
    if (stack)
        connect(stack, &QUndoStack::indexChanged, this, &TrackModel::stackStepped);
}

bool TrackModel::setDuration(int ms)
{
    // An equal duration returns false and sends no repaint signal.
    if (ms == m_duration)
        return false;
    m_duration = ms;
    emit changed();
    return true;
}

// Selects the first cue whose open interval strictly contains ms; when none does, the old
// selection stays. With cues 1000..2000 and 2000..3000, ms 2000 lies inside neither, so the
// previous selection is kept.
void TrackModel::setCurTime(int ms)
{
    const int oldTime = m_curTime;
    const int oldSelIndex = m_selIndex;
    m_curTime = ms;
    // While a block or an edge is dragged the playing video must not hand
    // the drag (and its undo record) to another cue.
    const bool dragging = isDraggingCue();
    for (int i = 0; i < m_list->size() && !dragging; ++i) {
        const SubtitleEntry *c = m_list->at(i);
        if (c->start < ms && ms < c->end) {
            m_selIndex = i;
            emitSegTime();
            emit sendindextext(i, c->text);
            break;
        }
    }
    // The repaint covers the old and new cursor positions and both the old and the new selected
    // cue.
    emitChangedAround(oldTime, oldSelIndex);
}

void TrackModel::setPlayTime(int ms)
{
    const int oldTime = m_curTime;
    m_curTime = ms;
    emitChangedAround(oldTime, m_selIndex);
}

// For example, a cursor moving from 5000 to 5200 with an old selection of 4000..6000 and a new one
// of 5100..7000 gives changedBetween(4000, 7000). An index of -1 or one past the end adds nothing.
void TrackModel::emitChangedAround(int oldTime, int oldSelIndex)
{
    int from = qMin(oldTime, m_curTime);
    int to = qMax(oldTime, m_curTime);
    for (const int i : {oldSelIndex, m_selIndex}) {
        if (i >= 0 && i < m_list->size()) {
            from = qMin(from, m_list->at(i)->start);
            to = qMax(to, m_list->at(i)->end);
        }
    }
    emit changedBetween(from, to);
}

// Needs a valid m_selIndex; both callers reach it only after draggedCue returned a cue. The
// neighbours are included even when only one edge moved.
void TrackModel::emitChangedAroundCue(int oldStart, int oldEnd)
{
    const SubtitleEntry *c = m_list->at(m_selIndex);
    int from = qMin(oldStart, c->start);
    int to = qMax(oldEnd, c->end);
    // A neighbour's block is drawn one pixel narrower, its text shifted,
    // when it nearly touches the dragged cue.
    if (m_selIndex > 0)
        from = qMin(from, m_list->at(m_selIndex - 1)->start);
    if (m_selIndex + 1 < m_list->size())
        to = qMax(to, m_list->at(m_selIndex + 1)->end);
    emit changedBetween(from, to);
}

bool TrackModel::setTrack(int track)
{
    // Any value other than 1 or 2 is refused and leaves the chosen row unchanged.
    if (track != 1 && track != 2)
        return false;
    m_track = track;
    emit changed();
    return true;
}

QString TrackModel::segmentText() const
{
    return hasSelection() ? m_list->at(m_selIndex)->text : QString();
}

void TrackModel::deleteAllSubtitle()
{
    // Commands that hold cues out of the list free them here.
    if (m_undoStack)
        m_undoStack->clear();
    // The drag state is reset too. A pending move-all shift is dropped, not applied, because the
    // cues are about to be freed.
    m_selIndex = -1;
    m_mode = Idle;
    m_edge = NoEdge;
    m_allShift = 0;
    qDeleteAll(*m_list);
    m_list->clear();
}

void TrackModel::clearSubtitle()
{
    m_curTime = 0;
    deleteAllSubtitle();
    emitSegTime();
    emit changed();
}

void TrackModel::replaceCues(const QList<SubtitleEntry *> &cues)
{
    // The cues passed in must not already be in this list, because everything in it is freed
    // before the copy. The selection ends at -1.
    deleteAllSubtitle();
    *m_list = cues;
    emitSegTime();
    emit changed();
}

void TrackModel::swapLanguages()
{
    if (m_undoStack)
        m_undoStack->clear();
    // The stack is cleared before any text changes, so no command from before the swap can be
    // undone afterwards.
    for (SubtitleEntry *cue : *m_list)
        cue->text = TimelineScale::swapLanguages(cue->text);
    emit changed();
}

void TrackModel::push(QUndoCommand *command)
{
    // m_pushing lets stackStepped skip the indexChanged that this push emits. Without a stack the
    // command is redone and freed at once, so the edit cannot be undone.
    if (m_undoStack) {
        // The track's own edits report the selection themselves.
        m_pushing = true;
        m_undoStack->push(command);
        m_pushing = false;
    } else {
        command->redo();
        delete command;
    }
}

TrackModel::DeleteResult TrackModel::deleteSelected()
{
    applyPendingShift();
    // Returns NoSelection for -1. An index that is set but past the end gives OutOfRange and still
    // emits the change signals; otherwise the result is Pushed.
    if (m_selIndex == -1)
        return DeleteResult::NoSelection;
    DeleteResult result = DeleteResult::OutOfRange;
    if (hasSelection()) {
        push(new DeleteCommand(m_list, m_list->at(m_selIndex), m_selIndex));
        result = DeleteResult::Pushed;
    }
    emit changed();
    emit sendtxtchange();
    // Reports that the list has become empty.
    if (m_list->isEmpty())
        emit send_adddel(false);
    return result;
}

TrackModel::EditResult TrackModel::addSegment()
{
    applyPendingShift();
    const int t = m_curTime;
    int next = -1;
    for (int i = 0; i < m_list->size(); ++i) {
        const SubtitleEntry *c = m_list->at(i);
        // A cue covering t (start inclusive, end exclusive) blocks the add. Because the list is
        // sorted by start, the first later start found is the nearest next cue.
        if (c->start <= t && t < c->end)
            return EditResult::NotBlank;
        if (next == -1 && c->start > t)
            next = i;
    }
    // At play time 10000 with the next cue at 11500, end becomes 11400. With the next cue at
    // 10050, end would be 9950, which is not after t, so the add is refused.
    int end = t + 3000;
    if (next != -1 && m_list->at(next)->start < end)
        end = m_list->at(next)->start - 100;
    // Too little room before the next cue.
    if (end <= t)
        return EditResult::NotBlank;

    auto *cue = new SubtitleEntry;
    cue->setStart(t);
    cue->setEnd(end);
    // Inserting at the next cue's index keeps the list sorted by start.
    const int index = next == -1 ? m_list->size() : next;
    push(new AddCommand(m_list, cue, index));
    // The new cue is the selected one, its times in the readout.
    m_selIndex = index;
    emitSegTime();
    emit changed();
    emit sendtxtchange();
    // Reports that the list has gone from empty to holding a cue.
    if (m_list->size() == 1)
        emit send_adddel(true);
    return EditResult::Pushed;
}

TrackModel::EditResult TrackModel::split(bool atCursor, int cursor)
{
    applyPendingShift();
    if (m_selIndex < 0)
        return EditResult::NoSelection;
    EditResult result = EditResult::OutOfRange;
    if (hasSelection()) {
        // The copy starts with the whole cue's times and text; the command is given the play time
        // (and the text cursor) and is inserted just after the original.
        SubtitleEntry *c = m_list->at(m_selIndex);
        auto *half = new SubtitleEntry;
        half->setStart(c->start);
        half->setEnd(c->end);
        half->text = c->text;
        if (atCursor)
            push(new SplitfineCommand(m_list, c, m_selIndex, half, m_selIndex + 1, cursor, m_curTime));
        else
            push(new SplitCommand(m_list, c, m_selIndex, half, m_selIndex + 1, m_curTime));
        result = EditResult::Pushed;
    }
    emit changed();
    emit sendtxtchange();
    return result;
}

TrackModel::EditResult TrackModel::mergePrevious(bool atCursor, int cursor)
{
    applyPendingShift();
    if (m_selIndex < 0)
        return EditResult::NoSelection;
    if (m_selIndex - 1 < 0)
        return EditResult::AtStart;
    EditResult result = EditResult::OutOfRange;
    if (hasSelection()) {
        SubtitleEntry *c = m_list->at(m_selIndex);
        SubtitleEntry *prev = m_list->at(m_selIndex - 1);
        if (atCursor)
            push(new LeftfineCommand(m_list, c, m_selIndex, prev, m_selIndex - 1, cursor));
        else
            push(new LeftCommand(m_list, c, m_selIndex, prev, m_selIndex - 1));
        // After the push the selection moves back one place, to the previous cue's index.
        m_selIndex -= 1;
        result = EditResult::Pushed;
    }
    emit changed();
    emit sendtxtchange();
    return result;
}

TrackModel::EditResult TrackModel::mergeNext(bool atCursor, int cursor)
{
    applyPendingShift();
    if (m_selIndex < 0)
        return EditResult::NoSelection;
    // Because the bound is checked against the list size up front, this never returns OutOfRange.
    // The selection index is not changed.
    if (m_selIndex + 1 >= m_list->size())
        return EditResult::AtEnd;
    SubtitleEntry *c = m_list->at(m_selIndex);
    SubtitleEntry *next = m_list->at(m_selIndex + 1);
    if (atCursor)
        push(new RightfineCommand(m_list, c, m_selIndex, next, m_selIndex + 1, cursor));
    else
        push(new RightCommand(m_list, c, m_selIndex, next, m_selIndex + 1));
    emit changed();
    emit sendtxtchange();
    return EditResult::Pushed;
}

void TrackModel::setSegmentText(const QString &text)
{
    applyPendingShift();
    if (!hasSelection())
        return;
    SubtitleEntry *c = m_list->at(m_selIndex);
    const QString old = c->text;
    // The new text is written before any command exists, so an unchanged text leaves no undo step.
    // Only the cue's own span is repainted.
    c->text = text;
    if (text != old)
        push(new TextCommand(c, old));
    emit changedBetween(c->start, c->end);
}

int TrackModel::tidyLoadedCues(QList<SubtitleEntry *> &cues)
{
    // The stable sort keeps cues with equal starts in file order.
    const auto byStart = [](const SubtitleEntry *a, const SubtitleEntry *b) { return a->start < b->start; };
    // Files come sorted as a rule; the sort's buffer and merges cost a
    // long file more than the rest of this pass.
    if (!std::is_sorted(cues.begin(), cues.end(), byStart))
        std::stable_sort(cues.begin(), cues.end(), byStart);
    int maxLines = 0;
    for (int i = 0; i < cues.size(); ++i) {
        SubtitleEntry *c = cues.at(i);
        // A cue 3000..2000 becomes 3000..3000. Overlaps are then cut: 0..5000 followed by
        // 4000..6000 becomes 0..4000. This leaves ends non-decreasing, which the painter's binary
        // search needs.
        if (c->end < c->start)
            c->setEnd(c->start);
        if (i + 1 < cues.size() && c->end > cues.at(i + 1)->start)
            c->setEnd(cues.at(i + 1)->start);
        // A text with one newline counts as two lines; an empty list returns 0.
        maxLines = qMax(maxLines, c->text.count(QLatin1Char('\n')) + 1);
    }
    return maxLines;
}

void TrackModel::press(const QPoint &pos, Qt::MouseButton button)
{
    // A drag whose release never came.
    applyPendingShift();
    const int t = timeAt(pos.x(), m_width, m_duration);
    const int g = grabWidth(m_width, m_duration);
    // Everything is reset before the hit test, so a press on empty space deselects and moves the
    // play time to the pointer.
    m_mode = Idle;
    m_edge = NoEdge;
    m_selIndex = -1;

    const int y = pos.y();
    // The first row is the open band strictly between scaled(24) and scaled(64).
    const bool inFirstRow = scaled(24) < y && y < scaled(64);
    if (inFirstRow && button == Qt::LeftButton) {
        const Hit hit = hitTest(*m_list, t, g);
        if (hit.part != HitPart::None) {
            m_selIndex = hit.index;
            m_lastPos = pos;
            if (hit.part == HitPart::Body) {
                m_mode = MoveBlock;
                emitSegTime();
                emit sendindextext(m_selIndex, m_list->at(m_selIndex)->text);
            } else {
                m_mode = StretchEdge;
                m_edge = hit.part == HitPart::StartEdge ? StartEdge : EndEdge;
            }
        }
    }

    // In two-language mode a press inside a row picks that row as the chosen track, whatever the
    // button.
    if (Global::Ismorelanguagesub) {
        if (inFirstRow) {
            m_track = 1;
            emit sendselecttrack1();
        } else if (scaled(64) < y && y < scaled(106)) {
            m_track = 2;
            emit sendselecttrack2();
        }
    }

    // The handle's hit box is 11 by 14 around the play position. A hit there takes over the mode
    // but keeps any cue the hit test selected.
    const int cx = xOf(m_curTime, m_width, m_duration) - scaled(5);
    if (QRect(cx, 0, scaled(11), scaled(14)).contains(pos)) {
        m_mode = DragCursor;
        m_lastPos = pos;
    }

    // Nothing was hit: the play time jumps to the pointer, and the new time is sent out as
    // sendpause and sendcurtime.
    if (m_selIndex == -1) {
        m_curTime = t;
        m_lastPos = pos;
        emitSegTime();
        emit sendpause(t);
        emit sendcurtime(mstotext(t));
        emit changed();
        return;
    }

    SubtitleEntry *c = m_list->at(m_selIndex);
    // The press times let release() tell whether the drag changed the cue, and let draggedCue
    // refuse a different cue selected later.
    m_pressCue = c;
    m_pressStart = c->start;
    m_pressEnd = c->end;

    if (Global::m_allMoveMode) {
        // In move-all mode every cue's times are saved into oldstart and oldend before the drag.
        for (SubtitleEntry *cue : qAsConst(*m_list)) {
            cue->oldstart = cue->start;
            cue->oldend = cue->end;
        }
    }
    emit changed();
}

void TrackModel::move(const QPoint &pos, Qt::MouseButtons buttons)
{
    m_curPos = pos;
    // m_delta is the pointer's travel since m_lastPos, in ms. Each handler afterwards sets
    // m_lastPos to the current point, so travel a clamp cut off is dropped and not carried into
    // the next step.
    m_delta = timeAt(m_curPos.x() - m_lastPos.x(), m_width, m_duration);
    if (!(buttons & Qt::LeftButton))
        return;

    switch (m_mode) {
    case MoveBlock:
        if (Global::m_allMoveMode)
            moveAll();
        else
            moveBlock();
        break;
    case StretchEdge:
        stretchEdge();
        break;
    case DragCursor: {
        const int oldTime = m_curTime;
        // Clamped to 0..duration; a negative duration gives an upper bound of 0.
        m_curTime = qBound(0, m_curTime + m_delta, qMax(0, m_duration));
        m_lastPos = m_curPos;
        emitChangedAround(oldTime, m_selIndex);
        break;
    }
    default:
        break;
    }
}

void TrackModel::moveAll()
{
    // The cues are not touched; only the running total changes. m_delta is rewritten to the step
    // actually taken: a total of 500 with delta 300, clamped to 700, gives delta 200 and total
    // 700.
    const int shift = clampListShift(*m_list, m_allShift + m_delta, m_duration);
    m_delta = shift - m_allShift;
    m_allShift = shift;
    m_lastPos = m_curPos;
    emit changed();
    emitSegTime();
}

void TrackModel::applyPendingShift()
{
    // Writes the total into every cue once and zeroes it, so a second call does nothing.
    if (m_allShift == 0)
        return;
    for (SubtitleEntry *cue : qAsConst(*m_list)) {
        cue->setStart(cue->start + m_allShift);
        cue->setEnd(cue->end + m_allShift);
    }
    m_allShift = 0;
}

void TrackModel::moveBlock()
{
    SubtitleEntry *c = draggedCue();
    // No change when the selected cue is no longer the one the press took hold of.
    if (!c)
        return;
    m_delta = clampBlockShift(*m_list, m_selIndex, m_delta, m_duration);
    const int oldStart = c->start;
    const int oldEnd = c->end;
    c->setStart(c->start + m_delta);
    c->setEnd(c->end + m_delta);
    m_lastPos = m_curPos;
    emitChangedAroundCue(oldStart, oldEnd);
    emitSegTime();
}

void TrackModel::stretchEdge()
{
    SubtitleEntry *c = draggedCue();
    if (!c)
        return;
    const int oldStart = c->start;
    const int oldEnd = c->end;
    // Only the edge chosen at the press moves; the start clamp takes no duration.
    if (m_edge == StartEdge) {
        m_delta = clampStartShift(*m_list, m_selIndex, m_delta);
        c->setStart(c->start + m_delta);
    } else {
        m_delta = clampEndShift(*m_list, m_selIndex, m_delta, m_duration);
        c->setEnd(c->end + m_delta);
    }
    m_lastPos = m_curPos;
    emitChangedAroundCue(oldStart, oldEnd);
    emitSegTime();
}

void TrackModel::release()
{
    // Only a drag that began on a block records anything: a selection made
    // by the player's time during another drag has no press times.
    const bool dragged = m_mode == MoveBlock || m_mode == StretchEdge;
    applyPendingShift();
    // Move-all records a single ALLMoveCommand, after the shift has been written into the cues.
    if (dragged && Global::m_allMoveMode && m_mode == MoveBlock) {
        if (hasSelection()) {
            qDebug() << "=============mouseReleaseEvent===============" << m_delta;
            push(new ALLMoveCommand(m_list));
        }
    } else if (SubtitleEntry *c = dragged && !Global::m_allMoveMode ? draggedCue() : nullptr) {
        // A block move takes two undo steps. The first of its two commands
        // holds the block at its press times both ways, so the step between
        // them shows it there whether reached by undo or by redo, and an
        // edit made at that step is never redone on top of the moved block.
        if (c->start != m_pressStart && c->end != m_pressEnd) {
            auto *move = new MoveCommand(c, m_pressStart, m_pressEnd);
            c->setStart(m_pressStart);
            c->setEnd(m_pressEnd);
            push(new MoveCommand(c, m_pressStart, m_pressEnd));
            push(move);
        } else if (c->start != m_pressStart || c->end != m_pressEnd) {
            push(new MoveCommand(c, m_pressStart, m_pressEnd));
        }
        // A cue stretched to zero length is then deleted, as a separate undo step.
        if (c->end == c->start)
            deleteSelected();
    }
    // After the cursor handle is dragged, the player is told the final time once rather than on
    // every move.
    if (m_mode == DragCursor) {
        emit sendpause(m_curTime);
        emit sendcurtime(mstotext(m_curTime));
    }
    // Only the mode is reset here; m_pressCue and the press times stay until the next press.
    m_mode = Idle;
}

Qt::CursorShape TrackModel::cursorShape() const
{
    switch (m_mode) {
    case MoveBlock:
        return Qt::OpenHandCursor;
    case StretchEdge:
        return Qt::SizeHorCursor;
    default:
        return Qt::ArrowCursor;
    }
}

bool TrackModel::hasSelection() const
{
    return m_selIndex >= 0 && m_selIndex < m_list->size();
}

SubtitleEntry *TrackModel::draggedCue() const
{
    // The check compares pointers, so after an undo reorders the list the pressed cue is still
    // found only if it sits at the selected index.
    if (!hasSelection() || m_list->at(m_selIndex) != m_pressCue)
        return nullptr;
    return m_list->at(m_selIndex);
}

QPair<QString, QString> TrackModel::segTime() const
{
    if (!hasSelection())
        return {};
    const SubtitleEntry *c = m_list->at(m_selIndex);
    // The times include the pending move-all shift, so the readout follows a move-all drag before
    // the cues take the shift.
    return {mstotext(c->start + m_allShift), mstotext(c->end + m_allShift)};
}

void TrackModel::emitSegTime()
{
    // Keeps what was sent, so stackStepped emits again only when the readout would change.
    m_shownSegTime = segTime();
    emit sendsegtime(m_shownSegTime.first, m_shownSegTime.second);
}

void TrackModel::stackStepped()
{
    // An undo or a redo (or a push from outside the track) may have moved
    // the selected cue.
    if (!m_pushing && segTime() != m_shownSegTime)
        emitSegTime();
}
