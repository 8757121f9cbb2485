#ifndef SUBTITLECOMMANDS_H
#define SUBTITLECOMMANDS_H

#include <QList>
#include <QString>
#include <QUndoCommand>
#include <QVector>

class SubtitleEntry;

using CueList = QList<SubtitleEntry *>;

// Text and time rules shared by the merge and split commands.
namespace CueText {

// s + (e - s) / 2, truncating.
int midpoint(int start, int end);

// True when the last character of `left` and the first of `right` are each
// missing or an ASCII letter or digit: such pieces are joined with a space.
bool seamNeedsSpace(const QString &left, const QString &right);

// Joins line i of both texts with one space; a line only one text has is
// taken as it is.
QString mergeLines(const QString &first, const QString &second);

} // namespace CueText

// A command that takes a cue out of the list owns it while it is out and
// frees it when destroyed in that state; the list owns it otherwise.
class CueCustody
{
public:
    explicit CueCustody(SubtitleEntry *cue, bool owned);
    ~CueCustody();
    CueCustody(const CueCustody &) = delete;
    CueCustody &operator=(const CueCustody &) = delete;

    // Takes the cue out of the list at `index` (nothing when out of range).
    void takeOut(CueList *list, int index);
    // Puts the cue into the list at `index` clamped to the list's ends and
    // returns where it went, so the undo takes it from there.
    int putIn(CueList *list, int index);

private:
    SubtitleEntry *m_cue;
    bool m_owned;
};

class ALLMoveCommand : public QUndoCommand
{
public:
    explicit ALLMoveCommand(CueList *list, QUndoCommand *parent = nullptr);
    ~ALLMoveCommand() override;
    void undo() override;
    void redo() override;

private:
    struct Times
    {
        SubtitleEntry *cue;
        int oldStart, oldEnd, newStart, newEnd;
    };
    CueList *m_list;
    int m_delta = 0;
    // Copied when built, so a later move-all press cannot change what an
    // older command restores.
    QVector<Times> m_times;
};

class AddCommand : public QUndoCommand
{
public:
    AddCommand(CueList *list, SubtitleEntry *cue, int index, QUndoCommand *parent = nullptr);
    ~AddCommand() override;
    void undo() override;
    void redo() override;

private:
    CueList *m_list;
    int m_index;
    CueCustody m_custody;
};

class DeleteCommand : public QUndoCommand
{
public:
    DeleteCommand(CueList *list, SubtitleEntry *cue, int index, QUndoCommand *parent = nullptr);
    ~DeleteCommand() override;
    void undo() override;
    void redo() override;

private:
    CueList *m_list;
    int m_index;
    CueCustody m_custody;
};

class LeftCommand : public QUndoCommand
{
public:
    LeftCommand(CueList *list, SubtitleEntry *cue, int index, SubtitleEntry *previous,
                int previousIndex, QUndoCommand *parent = nullptr);
    ~LeftCommand() override;
    void undo() override;
    void redo() override;

private:
    CueList *m_list;
    SubtitleEntry *m_cue;
    int m_index;
    SubtitleEntry *m_previous;
    int m_previousEnd;
    QString m_previousText;
    CueCustody m_custody;
};

class RightCommand : public QUndoCommand
{
public:
    RightCommand(CueList *list, SubtitleEntry *cue, int index, SubtitleEntry *next, int nextIndex,
                 QUndoCommand *parent = nullptr);
    ~RightCommand() override;
    void undo() override;
    void redo() override;

private:
    CueList *m_list;
    SubtitleEntry *m_cue;
    int m_index;
    SubtitleEntry *m_next;
    int m_nextStart;
    QString m_nextText;
    CueCustody m_custody;
};

// The saved text, start and end of one cue.
struct CueState
{
    explicit CueState(const SubtitleEntry *cue);
    void restore(SubtitleEntry *cue) const;
    QString text;
    int start;
    int end;
};

class LeftfineCommand : public QUndoCommand
{
public:
    LeftfineCommand(CueList *list, SubtitleEntry *cue, int index, SubtitleEntry *previous,
                    int previousIndex, int position, QUndoCommand *parent = nullptr);
    ~LeftfineCommand() override;
    void undo() override;
    void redo() override;

private:
    int m_position;
    SubtitleEntry *m_cue;
    SubtitleEntry *m_previous;
    CueState m_cueWas;
    CueState m_previousWas;
};

class RightfineCommand : public QUndoCommand
{
public:
    RightfineCommand(CueList *list, SubtitleEntry *cue, int index, SubtitleEntry *next,
                     int nextIndex, int position, QUndoCommand *parent = nullptr);
    ~RightfineCommand() override;
    void undo() override;
    void redo() override;

private:
    int m_position;
    SubtitleEntry *m_cue;
    SubtitleEntry *m_next;
    CueState m_cueWas;
    CueState m_nextWas;
};

class MoveCommand : public QUndoCommand
{
public:
    MoveCommand(SubtitleEntry *cue, int oldStart, int oldEnd, QUndoCommand *parent = nullptr);
    ~MoveCommand() override;
    void undo() override;
    void redo() override;

private:
    SubtitleEntry *m_cue;
    int m_oldStart, m_oldEnd, m_newStart, m_newEnd;
};

class SplitCommand : public QUndoCommand
{
public:
    SplitCommand(CueList *list, SubtitleEntry *cue, int index, SubtitleEntry *newCue, int newIndex,
                 int time, QUndoCommand *parent = nullptr);
    ~SplitCommand() override;
    void undo() override;
    void redo() override;

private:
    CueList *m_list;
    SubtitleEntry *m_cue;
    SubtitleEntry *m_newCue;
    int m_newIndex;
    int m_time;
    int m_end;
    CueCustody m_custody;
};

class SplitfineCommand : public QUndoCommand
{
public:
    SplitfineCommand(CueList *list, SubtitleEntry *cue, int index, SubtitleEntry *newCue,
                     int newIndex, int position, int time, QUndoCommand *parent = nullptr);
    ~SplitfineCommand() override;
    void undo() override;
    void redo() override;

private:
    int m_position;
    CueList *m_list;
    SubtitleEntry *m_cue;
    SubtitleEntry *m_newCue;
    int m_newIndex;
    int m_time;
    CueState m_cueWas;
    CueCustody m_custody;
};

class TextCommand : public QUndoCommand
{
public:
    TextCommand(SubtitleEntry *cue, const QString &oldText, QUndoCommand *parent = nullptr);
    ~TextCommand() override;
    void undo() override;
    void redo() override;

private:
    SubtitleEntry *m_cue;
    QString m_oldText;
    QString m_newText;
};

#endif // SUBTITLECOMMANDS_H
