#ifndef TRACKMODEL_H
#define TRACKMODEL_H

#include <QList>
#include <QObject>
#include <QPair>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QUndoStack>

class QUndoCommand;
class SubtitleEntry;

// The timeline track without its widget: the cue list it owns, the
// selection, the play time, the mouse editing with its clamps, and the
// commands it pushes. Positions are widget pixels of a track `width` wide
// that stands for `duration` ms.
class TrackModel : public QObject
{
    Q_OBJECT

public:
    enum Mode { Idle = 0, MoveBlock = 4, StretchEdge = 6, DragCursor = 8 };
    enum Edge { NoEdge = 0, StartEdge = 1, EndEdge = 2 };
    enum class DeleteResult { NoSelection, Pushed, OutOfRange };
    enum class EditResult { Pushed, NoSelection, OutOfRange, AtStart, AtEnd, NotBlank };

    explicit TrackModel(QObject *parent = nullptr);
    ~TrackModel() override;

    QList<SubtitleEntry *> *list() const { return m_list; }
    int selIndex() const { return m_selIndex; }
    int track() const { return m_track; }
    int mode() const { return m_mode; }
    int edge() const { return m_edge; }
    int delta() const { return m_delta; }
    int duration() const { return m_duration; }
    int curTime() const { return m_curTime; }
    int width() const { return m_width; }
    QUndoStack *undoStack() const { return m_undoStack; }
    // A block or an edge is being dragged: its change is recorded at the
    // release.
    bool isDraggingCue() const { return m_mode == MoveBlock || m_mode == StretchEdge; }
    // The shift of a move-all drag under way: the cues are shown and
    // reported moved by it and take it at the release, so a step costs the
    // same for any number of cues.
    int pendingShift() const { return m_allShift; }

    void setWidth(int width) { m_width = width; }
    // Returns whether the duration changed.
    bool setDuration(int ms);
    // Every step the stack takes (a push, an undo, a redo) also refreshes
    // the selected cue's time readout.
    void setUndoStack(QUndoStack *stack);
    // Play time without touching the selection.
    void setPlayTime(int ms);
    // Play position from the player: selects the cue that contains it.
    void setCurTime(int ms);
    // Rows 1 and 2 of the two-language layout; returns whether it was taken.
    bool setTrack(int track);
    // The selected cue's text, empty without a valid selection.
    QString segmentText() const;

    // The one road that empties the list: clears the undo stack first (so
    // no command is left pointing at a destroyed cue), resets the
    // selection and destroys every cue.
    void deleteAllSubtitle();
    // Play time 0 and an empty list.
    void clearSubtitle();
    // Replaces the cues by `cues`, taking ownership of them.
    void replaceCues(const QList<SubtitleEntry *> &cues);
    // Exchanges the two lines (the two languages) of every two-line cue.
    // The undo stack is cleared: its commands hold texts in the old order,
    // and undoing one would put a single cue back in that order.
    void swapLanguages();

    // Runs the command at once; the stack keeps it when there is one.
    void push(QUndoCommand *command);
    // Pushes a delete of the selected cue.
    DeleteResult deleteSelected();
    // Adds a cue of up to 3 s at the play time, in empty track space only,
    // ending 100 ms before the next cue and never after the track's end.
    EditResult addSegment();
    // Splits the selected cue at the play time; with `cursor` at that text
    // position too.
    EditResult split(bool atCursor = false, int cursor = 0);
    // Merges the selected cue into its previous or next one, the whole cue
    // or from the text position `cursor`.
    EditResult mergePrevious(bool atCursor = false, int cursor = 0);
    EditResult mergeNext(bool atCursor = false, int cursor = 0);
    // New text for the selected cue; an unchanged text pushes nothing.
    void setSegmentText(const QString &text);

    // Puts loaded cues in a state the track can edit: sorted by start (stable),
    // no end before its start, each end trimmed to the next cue's start.
    // Returns the largest number of lines of one cue.
    static int tidyLoadedCues(QList<SubtitleEntry *> &cues);

    void press(const QPoint &pos, Qt::MouseButton button);
    void move(const QPoint &pos, Qt::MouseButtons buttons);
    void release();
    Qt::CursorShape cursorShape() const;

signals:
    void sendcurtime(const QString &time);
    void sendsegtime(const QString &start, const QString &end);
    void sendpause(int ms);
    void sendindextext(int index, const QString &text);
    void sendselecttrack1();
    void sendselecttrack2();
    void sendtxtchange();
    void send_adddel(bool hasCues);
    // Something shown on the track changed.
    void changed();
    // Only the track between these two times changed (the play cursor or
    // the selected cue), so a large list is not repainted per tick or key.
    void changedBetween(int fromMs, int toMs);

private:
    bool hasSelection() const;
    // Reports the play cursor's move from `oldTime` and the selection's
    // change from `oldSelIndex` as the time span they cover.
    void emitChangedAround(int oldTime, int oldSelIndex);
    // The dragged (selected) cue went from oldStart..oldEnd to its times now.
    void emitChangedAroundCue(int oldStart, int oldEnd);
    // The selected cue when it is the one the last press took hold of.
    SubtitleEntry *draggedCue() const;
    // The selected cue's start and end for the readout; two empty texts
    // without a selection.
    void emitSegTime();
    QPair<QString, QString> segTime() const;
    void stackStepped();
    void moveBlock();
    void moveAll();
    void stretchEdge();
    // Gives every cue the pending move-all shift.
    void applyPendingShift();

    QList<SubtitleEntry *> *m_list;
    QPointer<QUndoStack> m_undoStack;
    QPair<QString, QString> m_shownSegTime; // what the readout was last told
    bool m_pushing = false;
    int m_track = 0;
    int m_duration = 1000000;
    int m_curTime = 10000;
    int m_width = 0;
    int m_mode = Idle;
    int m_edge = NoEdge;
    int m_selIndex = -1;
    int m_delta = 0;
    int m_allShift = 0;
    QPoint m_lastPos;
    QPoint m_curPos;
    // The cue the press took hold of; the press times belong to it alone.
    const SubtitleEntry *m_pressCue = nullptr;
    int m_pressStart = 0;
    int m_pressEnd = 0;
};

#endif // TRACKMODEL_H
