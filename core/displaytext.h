#ifndef DISPLAYTEXT_H
#define DISPLAYTEXT_H

#include <QString>

// A cue keeps its whole text, but laying out megabytes of it for the track,
// the overlay or the text box freezes the window for seconds: those show at
// most this many characters.
constexpr int kDisplayTextChars = 4000;

// The text when it is short enough, else its first kDisplayTextChars
// characters (one fewer when the cut would split a surrogate pair).
QString displayText(const QString &text);

// Whether displayText(text) is not the whole text.
inline bool isCutForDisplay(const QString &text)
{
    return text.size() > kDisplayTextChars;
}

#endif // DISPLAYTEXT_H
