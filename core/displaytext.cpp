/*
 * Shortens overlong text for display without splitting a surrogate pair.
 */
#include "core/displaytext.h"

QString displayText(const QString &text)
{
    if (!isCutForDisplay(text))
        return text;
    int n = kDisplayTextChars;
    if (text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n);
}
