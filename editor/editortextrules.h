#ifndef EDITORTEXTRULES_H
#define EDITORTEXTRULES_H

#include <QList>

class QString;
class SubtitleEntry;

// The text box's decisions that need no widget.
namespace EditorTextRules {

// True when the text cursor sits before the first or after the last
// character: split and merge then act on the whole cue.
bool cursorAtEdge(int position, int textLength);

// Number of lines of a cue text ("\n"-separated, empty lines counted).
int lineCount(const QString &text);

// The largest line count after the text box shows `text`: raised to its
// line count, or, when it has fewer lines, to the largest count of the cues
// before the last one. Never lowered here; the subtitle loader resets it.
int raisedLineCount(int current, const QString &text, const QList<SubtitleEntry *> *cues);

} // namespace EditorTextRules

#endif // EDITORTEXTRULES_H
