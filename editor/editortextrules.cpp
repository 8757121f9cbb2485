/*
 * Widget-free text rules: a cursor edge test, a line count in which every newline adds one line,
 * and a running maximum line count that only grows.
 */
#include "editor/editortextrules.h"

#include <QString>
#include <QStringList>

#include "core/subtitleentry.h"

namespace EditorTextRules {

bool cursorAtEdge(int position, int textLength)
{
    return position == 0 || position == textLength;
}

int lineCount(const QString &text)
{
    return text.split(QLatin1Char('\n')).size();
}

int raisedLineCount(int current, const QString &text, const QList<SubtitleEntry *> *cues)
{
    const int lines = lineCount(text);
    if (lines > current)
        return lines;
    if (lines < current && cues) {
        // Example: current 3 and a two-line text scan the cues before the last, which may raise
        // it. Without cues, 3 stays.
        for (int i = 0; i < cues->size() - 1; ++i)
            current = qMax(current, lineCount(cues->at(i)->text));
    }
    return current;
}

} // namespace EditorTextRules
