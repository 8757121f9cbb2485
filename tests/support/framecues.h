#ifndef FRAMECUES_H
#define FRAMECUES_H

#include <QList>
#include <QString>

#include <cmath>

#include "core/global.h"
#include "core/subtitleentry.h"
#include "tests/support/globalguard.h"
#include "tests/support/testsupport.h"

// One cue for each frame of a clip, its text the frame's number: the
// player's cue list while it lives, so the overlay names the frame the play
// head stands on. Frame n is on screen from n × frameMs on (frameMs need not
// be whole: 29.97 fps is 1001/30 ms), so its cue starts at the first whole
// millisecond of the frame.
class FrameCues
{
public:
    FrameCues(int frames, double frameMs)
        : m_guard(Global::p_videolist)
    {
        for (int n = 0; n < frames; ++n)
            m_cues << TestSupport::cue(startOf(n, frameMs), startOf(n + 1, frameMs) - 1, QString::number(n));
        Global::p_videolist = &m_cues;
    }
    ~FrameCues() { qDeleteAll(m_cues); }

    FrameCues(const FrameCues &) = delete;
    FrameCues &operator=(const FrameCues &) = delete;

    static int startOf(int frame, double frameMs) { return int(std::ceil(frame * frameMs - 1e-6)); }

private:
    GlobalGuard m_guard;
    QList<SubtitleEntry *> m_cues;
};

#endif // FRAMECUES_H
