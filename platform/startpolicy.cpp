#include "platform/startpolicy.h"

void StartPolicy::setMedia(Seeking seeking, bool decodable, int leadMs)
{
    m_seeking = seeking;
    m_decodable = decodable;
    m_leadMs = qMax(0, leadMs);
}

void StartPolicy::reset()
{
    m_pendingFrom = -1;
    m_pendingKey = Key();
    m_pendingAwaitsExact = false;
    m_startAtExact = false;
    m_startAtExactMs = -1;
    m_exactPending = false;
    m_starting = false;
    m_startFrom = -1;
    m_soundOn = true;
    m_startedAt = -1;
    m_pictureAt = -1;
}

StartPolicy::Command StartPolicy::playAsked()
{
    if (m_pendingFrom >= 0) {
        const int from = m_pendingFrom;
        const Key key = m_pendingKey;
        m_pendingFrom = -1;
        m_pendingKey = Key();
        m_pendingAwaitsExact = false;
        return startAt(from, key, true);
    }
    Command command;
    command.what = Command::Do::Resume;
    return command;
}

StartPolicy::Command StartPolicy::playFromEnd(int fromMs)
{
    const Key key = m_pendingFrom >= 0 && m_pendingFrom == fromMs ? m_pendingKey : Key();
    m_pendingFrom = -1;
    m_pendingKey = Key();
    m_pendingAwaitsExact = false;
    Command command = startAt(fromMs, key, true);
    // From the start of the file: libVLC, having played its input out,
    // starts it afresh; its sound after a seek there from the end may stay
    // away for a second or two.
    if (command.what == Command::Do::Start && command.fromMs == 0)
        command.fresh = true;
    return command;
}

void StartPolicy::seekedWhileStill(int ms)
{
    m_startAtExact = false;
    m_startAtExactMs = -1;
    m_starting = false;
    m_startFrom = -1;
    m_pendingFrom = qMax(0, ms);
    m_pendingKey = Key();
    m_pendingAwaitsExact = true;
}

StartPolicy::Command StartPolicy::seekedWhilePlaying(int ms)
{
    ms = qMax(0, ms);
    m_pendingFrom = -1;
    m_pendingKey = Key();
    m_pendingAwaitsExact = false;
    Command command;
    command.fromMs = ms;
    // The old place's sound stops at the click.
    m_soundOn = !m_pictures;
    m_starting = true;
    m_startFrom = ms;
    m_startKey = Key();
    if (m_decodable && (m_pictures || m_seeking != Seeking::Time)) {
        // Our exact frame first: it shows the point at once, tells the key
        // frame's place or time, and is the picture libVLC's are looked at
        // against (the one on screen is the old place's).
        m_startAtExact = true;
        m_startAtExactMs = ms;
        command.what = Command::Do::AskExact;
        return command;
    }
    m_startAtExact = false;
    // Sound only, libVLC's own seek lands on the time.
    if (m_decodable)
        return startAt(ms, Key(), false);
    command.what = Command::Do::LibVlcSeek;
    command.libVlcTimeMs = ms + m_leadMs;
    return command;
}

void StartPolicy::pauseAsked()
{
    // A start not yet at its point: playing on starts there again, the
    // exact frame that was on its way still tells its key.
    if (m_starting || m_startAtExact) {
        m_pendingFrom = m_startAtExact ? m_startAtExactMs : m_startFrom;
        m_pendingKey = m_startAtExact ? Key() : m_startKey;
        m_pendingAwaitsExact = m_startAtExact;
    }
    m_startAtExact = false;
    m_startAtExactMs = -1;
    m_starting = false;
}

StartPolicy::Command StartPolicy::exactAnswered(bool ok, const Key &key)
{
    m_exactPending = false;
    Command command;
    if (m_startAtExact) {
        m_startAtExact = false;
        const int from = ok && key.timeMs >= 0 ? key.timeMs : m_startAtExactMs;
        m_startAtExactMs = -1;
        if (!ok) {
            // Not decoded there: libVLC's own seek after all.
            command.what = Command::Do::LibVlcSeek;
            command.fromMs = from;
            command.libVlcTimeMs = from + m_leadMs;
            return command;
        }
        return startAt(from, key, false);
    }
    // A start pending for playing on learns its key (and the time of the
    // frame, which moves inside the file's frames).
    if (m_pendingFrom >= 0 && m_pendingAwaitsExact) {
        m_pendingAwaitsExact = false;
        if (ok && key.timeMs >= 0) {
            m_pendingFrom = key.timeMs;
            m_pendingKey = key;
        } else if (!ok) {
            // Not decoded there: libVLC's own seek shows the place, and
            // playing goes on from there.
            command.what = Command::Do::LibVlcSeek;
            command.fromMs = m_pendingFrom;
            command.libVlcTimeMs = qint64(m_pendingFrom) + m_leadMs;
            m_pendingFrom = -1;
            m_pendingKey = Key();
        }
    }
    return command;
}

StartPolicy::Command StartPolicy::startAt(int fromMs, const Key &key, bool still)
{
    Command command;
    command.what = Command::Do::Start;
    command.fromMs = qMax(0, fromMs);
    m_starting = true;
    m_startFrom = command.fromMs;
    m_startKey = key;
    m_soundOn = !m_pictures;
    command.nextMs = key.nextMs > command.fromMs ? key.nextMs : -1;
    // Where libVLC's seek lands on the point itself from a stand-still,
    // nothing before the point plays and nothing of the old place is left:
    // the sound is on from the start.
    const bool onThePoint = still && m_seeking == Seeking::Time;
    if (command.fromMs == 0) {
        command.libVlcTimeMs = 0;
        command.fresh = m_decodable && m_seeking != Seeking::Time;
        m_soundOn = m_soundOn || onThePoint;
        return command;
    }
    if (!m_decodable) {
        command.libVlcTimeMs = command.fromMs + m_leadMs;
        m_soundOn = m_soundOn || onThePoint;
        return command;
    }
    if (m_seeking == Seeking::Time) {
        // libVLC's seek drops what is decoded before the time by the
        // decoding order: with B-frames it shows a frame or two past the
        // point (at 23.976 and 29.97 fps). Sent a little earlier, it shows
        // the point's own frame, found by its look.
        command.libVlcTimeMs = qMax(0, command.fromMs - kBeforeTimeMs) + m_leadMs;
        command.earlierMs = command.fromMs - qMax(0, command.fromMs - kBeforeTimeMs);
        return command;
    }
    if (m_seeking == Seeking::KeyPlace && key.keyAt >= 0) {
        command.byPlace = true;
        command.place = key.keyAt;
        command.earlierMs = key.keyMs >= 0 ? qMax(0, command.fromMs - key.keyMs) : kUnknownKeyBackMs;
        return command;
    }
    if (m_seeking == Seeking::KeyTime) {
        // libVLC's time of the key frame is its time plus the lead; its
        // packets come up to the lead earlier in the stream.
        const qint64 at = key.keyMs >= 0 ? qint64(key.keyMs) - kBeforeKeyMs
                                         : qint64(command.fromMs) + m_leadMs - kUnknownKeyBackMs;
        command.libVlcTimeMs = qMax<qint64>(0, at);
        command.earlierMs = int(qMax<qint64>(0, command.fromMs - (command.libVlcTimeMs - m_leadMs)));
        return command;
    }
    command.libVlcTimeMs = command.fromMs + m_leadMs;
    return command;
}

void StartPolicy::released()
{
    m_starting = false;
    m_startFrom = -1;
    m_soundOn = true;
}

bool StartPolicy::pictureShown()
{
    if (!m_starting || m_startAtExact)
        return false;
    released();
    return true;
}

void StartPolicy::startBegan(qint64 now)
{
    m_startedAt = now;
    m_pictureAt = -1;
}

bool StartPolicy::tick(qint64 now)
{
    if (m_soundOn || m_startedAt < 0)
        return false;
    const bool noPicture = m_pictureAt < m_startedAt && now - m_startedAt > kSoundWaitMs;
    if (!noPicture && now - m_startedAt <= kSoundLongestMs)
        return false;
    m_soundOn = true;
    m_starting = false;
    m_startFrom = -1;
    return true;
}
