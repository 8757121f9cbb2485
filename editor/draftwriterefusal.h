#ifndef DRAFTWRITEREFUSAL_H
#define DRAFTWRITEREFUSAL_H

#include <QString>

#include <functional>

// Why the open draft may not be written now, as the window that opened it
// answers the check asked before each write of the draft.
struct DraftWriteRefusal
{
    QString cause;            // in words for the user
    bool toldAlready = false; // the box that opened the draft said so
};

// The check: true when the draft may be written, else false with the refusal.
using DraftWriteGate = std::function<bool(DraftWriteRefusal *refusal)>;

#endif // DRAFTWRITEREFUSAL_H
