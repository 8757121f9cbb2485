#ifndef DRAFTLOCK_H
#define DRAFTLOCK_H

#include <QString>

// The lock a running copy of the program holds on a draft while it has the
// draft open: a kernel lock (flock) on the empty file "<name>.lock" beside
// the draft's files. The system drops it when its holder ends, however it
// ends, so nothing in the file (which stays empty) can keep a user out, and
// taking it needs no free space. Two locks in one process conflict too.
// The file stays while its draft exists and goes with the draft: a holder
// never removes it from under a copy that is about to lock it.
class DraftLock
{
public:
    enum State {
        Unlocked,    // not asked yet, or released
        Held,        // this object holds the draft
        Busy,        // another running copy (or another lock here) holds it
        Unavailable, // no lock can be had: see errorString()
    };

    DraftLock() = default;
    ~DraftLock(); // releases
    DraftLock(const DraftLock &) = delete;
    DraftLock &operator=(const DraftLock &) = delete;

    // The lock of the draft's files in the folder. Held already: Held.
    State tryLock(const QString &folder, const QString &name);
    // Lets the draft go; the lock file stays.
    void release();
    // The draft is gone: its lock file goes while still held, then the lock.
    void discard();

    State state() const { return m_state; }
    bool isHeld() const { return m_state == Held; }
    // Why the lock is Unavailable, in words for the user.
    QString errorString() const { return m_error; }
    QString path() const { return m_path; }

private:
    int m_fd = -1;
    State m_state = Unlocked;
    QString m_path;
    QString m_error;
};

#endif // DRAFTLOCK_H
