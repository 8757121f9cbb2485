#ifndef FRAMECUES_H
#define FRAMECUES_H

#include <QList>
#include <QString>

#include "core/global.h"
#include "core/subtitleentry.h"
#include "tests/support/globalguard.h"
#include "tests/support/testsupport.h"

// One cue for each frame of a clip, its text the frame's number: the
// player's cue list while it lives, so the overlay names the frame the play
// head stands on.
class FrameCues
{
public:
    FrameCues(int frames, int frameMs)
        : m_guard(Global::p_videolist)
    {
        for (int n = 0; n < frames; ++n)
            m_cues << TestSupport::cue(n * frameMs, n * frameMs + frameMs - 1, QString::number(n));
        Global::p_videolist = &m_cues;
    }
    ~FrameCues() { qDeleteAll(m_cues); }

    FrameCues(const FrameCues &) = delete;
    FrameCues &operator=(const FrameCues &) = delete;

private:
    GlobalGuard m_guard;
    QList<SubtitleEntry *> m_cues;
};

#endif // FRAMECUES_H
