/*
 * Undoable cue edits for a QUndoStack: add, delete, move one or all cues, split, merge with a
 * neighbour, and move text across a cue boundary. Each redo applies its change to the shared cue
 * list and each undo reverses it. Commands that take cues in or out of the list do so through
 * CueCustody, which records whether the command or the list holds a cue and deletes only what the
 * command holds. MoveCommand, TextCommand and ALLMoveCommand read their new values from the cue
 * when built, so the cue must already hold them.
 */
#include "editor/subtitlecommands.h"

#include <QDebug>
#include <QObject>
#include <QPair>
#include <QStringList>

#include "core/subtitleentry.h"

namespace CueText {

// Subtracts before adding, so start plus end is never formed. Example: 1000 and 2001 give 1500.
int midpoint(int start, int end)
{
    return start + (end - start) / 2;
}

namespace {

// Only ASCII A to Z, a to z and 0 to 9 count; CJK characters and punctuation do not.
bool isAsciiLetterOrDigit(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9');
}

} // namespace

// A space is needed unless an end character is something other than an ASCII letter or digit; an
// empty side never blocks it. Example: abc and d need one, 好 and d do not, two empty texts do.
bool seamNeedsSpace(const QString &left, const QString &right)
{
    if (!left.isEmpty() && !isAsciiLetterOrDigit(left.back()))
        return false;
    if (!right.isEmpty() && !isAsciiLetterOrDigit(right.front()))
        return false;
    return true;
}

// Joins line i of each text with one space, and the longer text's extra lines follow unchanged.
// Example: a\nb and c give a c\nb. An empty text counts as one empty line, so empty and x give a
// space then x.
QString mergeLines(const QString &first, const QString &second)
{
    const QStringList a = first.split(QLatin1Char('\n'));
    const QStringList b = second.split(QLatin1Char('\n'));
    const int n = qMax(a.size(), b.size());
    QStringList lines;
    lines.reserve(n);
    for (int i = 0; i < n; ++i) {
        if (i < a.size() && i < b.size())
            lines << a.at(i) + QLatin1Char(' ') + b.at(i);
        else
            lines << (i < a.size() ? a.at(i) : b.at(i));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace CueText

namespace {

// The text before and after a cursor position; a position outside the text
// is taken at its nearer end, so no piece is ever taken twice.
QPair<QString, QString> cutAt(const QString &text, int position)
{
    const int p = qBound(0, position, text.size());
    return {text.left(p), text.mid(p)};
}

} // namespace

// owned true means the cue is outside the list and this object deletes it; false means the list
// holds it.
CueCustody::CueCustody(SubtitleEntry *cue, bool owned)
    : m_cue(cue), m_owned(owned)
{
}

CueCustody::~CueCustody()
{
    if (m_owned)
        delete m_cue;
}

void CueCustody::takeOut(CueList *list, int index)
{
    // Does nothing when the command already holds the cue or the index is out of range, so a
    // second call removes nothing.
    if (m_owned || index < 0 || index >= list->size())
        return;
    SubtitleEntry *taken = list->takeAt(index);
    // The cue at index must be this one, so the caller's index has to stay in step with the list.
    Q_ASSERT(taken == m_cue);
    Q_UNUSED(taken)
    m_owned = true;
}

int CueCustody::putIn(CueList *list, int index)
{
    // The index is clamped to 0..size, and the place actually used is returned so callers keep the
    // real index.
    const int at = qBound(0, index, list->size());
    // Only a cue this command holds goes in, so it never appears twice.
    if (m_owned) {
        list->insert(at, m_cue);
        m_owned = false;
    }
    return at;
}

// ---------------------------------------------------------------------------

ALLMoveCommand::ALLMoveCommand(CueList *list, QUndoCommand *parent)
    : QUndoCommand(parent), m_list(list)
{
    // The shift is read from the first cue alone, as its start minus its oldstart.
    if (!list->isEmpty())
        m_delta = list->first()->start - list->first()->oldstart;
    m_times.reserve(list->size());
    // Records each cue's oldstart and oldend against its present start and end, so the cues must
    // already be moved when the command is built.
    for (SubtitleEntry *cue : qAsConst(*list))
        m_times.append({cue, cue->oldstart, cue->oldend, cue->start, cue->end});
}

ALLMoveCommand::~ALLMoveCommand() = default;

void ALLMoveCommand::redo()
{
    qDebug() << "ALLMoveCommand redo====================";
    for (const Times &t : qAsConst(m_times)) {
        t.cue->setStart(t.newStart);
        t.cue->setEnd(t.newEnd);
    }
}

void ALLMoveCommand::undo()
{
    qDebug() << "ALLMoveCommand undo====================";
    setText(QObject::tr("ALLMoveCommand"));
    for (const Times &t : qAsConst(m_times)) {
        t.cue->setStart(t.oldStart);
        t.cue->setEnd(t.oldEnd);
    }
}

// ---------------------------------------------------------------------------

AddCommand::AddCommand(CueList *list, SubtitleEntry *cue, int index, QUndoCommand *parent)
    : QUndoCommand(parent), m_list(list), m_index(index), m_custody(cue, true)
{
}

AddCommand::~AddCommand() = default;

void AddCommand::redo()
{
    setText(QObject::tr("AddCommand"));
    // putIn inserts only while the command holds the cue; the clamped index is kept for undo.
    m_index = m_custody.putIn(m_list, m_index);
}

void AddCommand::undo()
{
    setText(QObject::tr("AddCommand"));
    m_custody.takeOut(m_list, m_index);
}

// ---------------------------------------------------------------------------

DeleteCommand::DeleteCommand(CueList *list, SubtitleEntry *cue, int index, QUndoCommand *parent)
    : QUndoCommand(parent), m_list(list), m_index(index), m_custody(cue, false)
{
}

DeleteCommand::~DeleteCommand() = default;

void DeleteCommand::redo()
{
    setText(QObject::tr("DeleteCommand"));
    // After redo the command holds the cue, so destroying the command then deletes it.
    m_custody.takeOut(m_list, m_index);
}

void DeleteCommand::undo()
{
    setText(QObject::tr("DeleteCommand"));
    m_custody.putIn(m_list, m_index);
}

// ---------------------------------------------------------------------------

LeftCommand::LeftCommand(CueList *list, SubtitleEntry *cue, int index, SubtitleEntry *previous,
                         int previousIndex, QUndoCommand *parent)
    : QUndoCommand(parent),
      m_list(list),
      m_cue(cue),
      m_index(index),
      m_previous(previous),
      m_previousEnd(previous->end),
      m_previousText(previous->text),
      m_custody(cue, false)
{
    Q_UNUSED(previousIndex)
}

LeftCommand::~LeftCommand() = default;

void LeftCommand::redo()
{
    qDebug() << "=========================redo";
    setText(QObject::tr("LeftCommand"));
    // Merges this cue into the previous one: the previous ends where this cue ended and gets the
    // line-wise merged text, then this cue leaves the list.
    m_previous->setEnd(m_cue->end);
    const QString &left = m_previous->text;
    const QString &right = m_cue->text;
    if (CueText::seamNeedsSpace(left, right)) {
        qDebug() << "=====IsChineseOrNumber====================redo"
                 << (left.isEmpty() ? QString() : QString(left.back()))
                 << (right.isEmpty() ? QString() : QString(right.front()));
    } else {
        const int a = left.split(QLatin1Char('\n')).size();
        const int b = right.split(QLatin1Char('\n')).size();
        qDebug() << "===============LeftCommand=============" << a << b << qMax(a, b);
    }
    m_previous->text = CueText::mergeLines(left, right);
    m_custody.takeOut(m_list, m_index);
}

void LeftCommand::undo()
{
    setText(QObject::tr("LeftCommand"));
    // The cue goes back into the list first, then the previous cue's end and text return to the
    // copies made at construction.
    m_custody.putIn(m_list, m_index);
    m_previous->setEnd(m_previousEnd);
    m_previous->text = m_previousText;
    qDebug() << "m_v_left==" << m_previous->text << m_cue->text;
}

// ---------------------------------------------------------------------------

RightCommand::RightCommand(CueList *list, SubtitleEntry *cue, int index, SubtitleEntry *next,
                           int nextIndex, QUndoCommand *parent)
    : QUndoCommand(parent),
      m_list(list),
      m_cue(cue),
      m_index(index),
      m_next(next),
      m_nextStart(next->start),
      m_nextText(next->text),
      m_custody(cue, false)
{
    Q_UNUSED(nextIndex)
}

RightCommand::~RightCommand() = default;

void RightCommand::redo()
{
    setText(QObject::tr("rightCommand"));
    // The next cue starts where this one started, and this cue's text goes before the next cue's,
    // line by line.
    m_next->setStart(m_cue->start);
    m_next->text = CueText::mergeLines(m_cue->text, m_next->text);
    m_custody.takeOut(m_list, m_index);
}

void RightCommand::undo()
{
    setText(QObject::tr("rightCommand"));
    m_custody.putIn(m_list, m_index);
    m_next->setStart(m_nextStart);
    m_next->text = m_nextText;
}

// ---------------------------------------------------------------------------

CueState::CueState(const SubtitleEntry *cue)
    : text(cue->text), start(cue->start), end(cue->end)
{
}

void CueState::restore(SubtitleEntry *cue) const
{
    // Text first, then start and end through the setters.
    cue->text = text;
    cue->setStart(start);
    cue->setEnd(end);
}

LeftfineCommand::LeftfineCommand(CueList *list, SubtitleEntry *cue, int index,
                                 SubtitleEntry *previous, int previousIndex, int position,
                                 QUndoCommand *parent)
    : QUndoCommand(parent),
      m_position(position),
      m_cue(cue),
      m_previous(previous),
      m_cueWas(cue),
      m_previousWas(previous)
{
    Q_UNUSED(list)
    Q_UNUSED(index)
    Q_UNUSED(previousIndex)
}

LeftfineCommand::~LeftfineCommand() = default;

void LeftfineCommand::redo()
{
    qDebug() << "================LeftfineCommand";
    setText(QObject::tr("LeftfineCommand"));
    // The cut uses the text saved at construction, so a redo after undo cuts the same text at the
    // same place.
    const auto [head, tail] = cutAt(m_cueWas.text, m_position);
    // Example: cue 1000 to 3000 gives 2000; the previous cue now ends at 2000 and this cue starts
    // there.
    const int m = CueText::midpoint(m_cue->start, m_cue->end);
    m_previous->setEnd(m);
    // A space joins the two only when both sides of the seam are ASCII letters or digits, or
    // empty.
    const QString joint = CueText::seamNeedsSpace(m_previous->text, head) ? QStringLiteral(" ")
                                                                          : QString();
    m_previous->text = m_previous->text + joint + head;
    m_cue->setStart(m);
    m_cue->text = tail;
}

void LeftfineCommand::undo()
{
    setText(QObject::tr("LeftfineCommand"));
    // Both cues get back the text, start and end they had when the command was built.
    m_previousWas.restore(m_previous);
    m_cueWas.restore(m_cue);
}

// ---------------------------------------------------------------------------

RightfineCommand::RightfineCommand(CueList *list, SubtitleEntry *cue, int index,
                                   SubtitleEntry *next, int nextIndex, int position,
                                   QUndoCommand *parent)
    : QUndoCommand(parent),
      m_position(position),
      m_cue(cue),
      m_next(next),
      m_cueWas(cue),
      m_nextWas(next)
{
    Q_UNUSED(list)
    Q_UNUSED(index)
    Q_UNUSED(nextIndex)
}

RightfineCommand::~RightfineCommand() = default;

void RightfineCommand::redo()
{
    setText(QObject::tr("RightfineCommand"));
    // The tail after the cursor moves to the front of the next cue's text, and the head stays in
    // this cue.
    const auto [head, tail] = cutAt(m_cueWas.text, m_position);
    const int m = CueText::midpoint(m_cue->start, m_cue->end);
    m_next->setStart(m);
    const QString joint = CueText::seamNeedsSpace(tail, m_next->text) ? QStringLiteral(" ")
                                                                      : QString();
    m_next->text = tail + joint + m_next->text;
    m_cue->setEnd(m);
    m_cue->text = head;
}

void RightfineCommand::undo()
{
    setText(QObject::tr("RightfineCommand"));
    m_nextWas.restore(m_next);
    m_cueWas.restore(m_cue);
}

// ---------------------------------------------------------------------------

MoveCommand::MoveCommand(SubtitleEntry *cue, int oldStart, int oldEnd, QUndoCommand *parent)
    : QUndoCommand(parent),
      m_cue(cue),
      m_oldStart(oldStart),
      m_oldEnd(oldEnd),
      m_newStart(cue->start),
      m_newEnd(cue->end)
{
}

MoveCommand::~MoveCommand() = default;

void MoveCommand::redo()
{
    setText(QObject::tr("Change old time"));
    // As with TextCommand, the new times come from the cue itself, so the first redo changes
    // nothing.
    m_cue->setStart(m_newStart);
    m_cue->setEnd(m_newEnd);
}

void MoveCommand::undo()
{
    setText(QObject::tr("Change new time"));
    m_cue->setStart(m_oldStart);
    m_cue->setEnd(m_oldEnd);
}

// ---------------------------------------------------------------------------

SplitCommand::SplitCommand(CueList *list, SubtitleEntry *cue, int index, SubtitleEntry *newCue,
                           int newIndex, int time, QUndoCommand *parent)
    : QUndoCommand(parent),
      m_list(list),
      m_cue(cue),
      m_newCue(newCue),
      m_newIndex(newIndex),
      m_time(time),
      m_end(cue->end),
      m_custody(newCue, true)
{
    Q_UNUSED(index)
}

SplitCommand::~SplitCommand() = default;

void SplitCommand::redo()
{
    setText(QObject::tr("SplitCommand"));
    const int start = m_cue->start;
    // A time strictly inside the cue is the cut; otherwise the midpoint of start and the end saved
    // at construction is used. Example: cue 0 to 4000 with time 5000 splits at 2000.
    const int m = (m_time <= start || m_time >= m_cue->end) ? CueText::midpoint(start, m_end)
                                                            : m_time;
    m_cue->setEnd(m);
    m_newCue->setStart(m);
    // The new cue's end is not set here, so it keeps whatever the caller gave it.
    m_newIndex = m_custody.putIn(m_list, m_newIndex);
}

void SplitCommand::undo()
{
    setText(QObject::tr("SplitCommand"));
    // The cue's start was never changed, so restoring its end and taking the new cue back undoes
    // the split.
    m_cue->setEnd(m_end);
    m_custody.takeOut(m_list, m_newIndex);
}

// ---------------------------------------------------------------------------

SplitfineCommand::SplitfineCommand(CueList *list, SubtitleEntry *cue, int index,
                                   SubtitleEntry *newCue, int newIndex, int position, int time,
                                   QUndoCommand *parent)
    : QUndoCommand(parent),
      m_position(position),
      m_list(list),
      m_cue(cue),
      m_newCue(newCue),
      m_newIndex(newIndex),
      m_time(time),
      m_cueWas(cue),
      m_custody(newCue, true)
{
    Q_UNUSED(index)
}

SplitfineCommand::~SplitfineCommand() = default;

void SplitfineCommand::redo()
{
    setText(QObject::tr("SplitfineCommand"));
    auto [first, second] = cutAt(m_cueWas.text, m_position);
    qDebug() << "str1==" << first << first.size();
    qDebug() << "str2===" << second << second.size();
    // Example: ab\ncd cut at 2 gives ab and \ncd; the leading newline is dropped, so the halves
    // are ab and cd.
    if (first.endsWith(QLatin1Char('\n')))
        first.chop(1);
    if (second.startsWith(QLatin1Char('\n')))
        second.remove(0, 1);
    const int start = m_cue->start;
    const int end = m_cue->end;
    // Same rule as SplitCommand, but the midpoint uses the cue's present end.
    const int m = (start < m_time && m_time < end) ? m_time : CueText::midpoint(start, end);
    m_cue->setEnd(m);
    m_cue->text = first;
    m_newCue->setStart(m);
    m_newCue->text = second;
    m_newIndex = m_custody.putIn(m_list, m_newIndex);
}

void SplitfineCommand::undo()
{
    setText(QObject::tr("SplitfineCommand"));
    // The start was never changed, so restoring end and text is all the undo needs on this cue.
    m_cue->setEnd(m_cueWas.end);
    m_cue->text = m_cueWas.text;
    m_custody.takeOut(m_list, m_newIndex);
}

// ---------------------------------------------------------------------------

TextCommand::TextCommand(SubtitleEntry *cue, const QString &oldText, QUndoCommand *parent)
    : QUndoCommand(parent), m_cue(cue), m_oldText(oldText), m_newText(cue->text)
{
}

TextCommand::~TextCommand() = default;

void TextCommand::redo()
{
    setText(QObject::tr("Change new_Text"));
    // The new text was read from the cue when the command was built, so the redo that push
    // performs sets the text the cue already has.
    m_cue->text = m_newText;
}

void TextCommand::undo()
{
    setText(QObject::tr("Change old_Text"));
    m_cue->text = m_oldText;
}
