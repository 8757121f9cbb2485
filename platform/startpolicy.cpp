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
    m_ready = Ready::No;
    m_startedAt = -1;
    m_pictureAt = -1;
}

StartPolicy::Command StartPolicy::playAsked()
{
    if (m_ready != Ready::No) {
        Command command;
        command.what = Command::Do::Reveal;
        command.fromMs = m_startFrom;
        command.resume = m_ready != Ready::Running;
        m_ready = Ready::No;
        return command;
    }
    // Play right after a click: our exact frame, on its way, tells the key
    // frame libVLC goes to (without it libVLC lands anywhere in a stream
    // container, and nothing tells its pictures on the way to the point).
    if (m_pendingFrom >= 0 && m_pendingAwaitsExact && m_exactPending && m_decodable && m_pictures) {
        Command command;
        command.what = Command::Do::AwaitExact;
        command.fromMs = m_pendingFrom;
        return command;
    }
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
    m_ready = Ready::No;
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
    m_ready = Ready::No;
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
    // frame, which moves inside the file's frames), and is made ready.
    if (m_pendingFrom >= 0 && m_pendingAwaitsExact) {
        m_pendingAwaitsExact = false;
        if (ok && key.timeMs >= 0) {
            m_pendingFrom = key.timeMs;
            m_pendingKey = key;
            if (m_pictures && m_decodable && key.timeMs > 0 && !key.last && key.told) {
                const int from = m_pendingFrom;
                m_pendingFrom = -1;
                m_pendingKey = Key();
                command = startAt(from, key, true);
                if (command.fresh && command.fromMs == 0) {
                    // Not out of sight: libVLC starts afresh from the top.
                    m_starting = false;
                    m_startFrom = -1;
                    m_soundOn = true;
                    m_pendingFrom = from;
                    m_pendingKey = key;
                    return Command();
                }
                command.hidden = true;
                m_ready = Ready::Running;
                return command;
            }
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
    command.pointFromMs = key.fromMs >= 0 && key.fromMs <= command.fromMs ? key.fromMs : -1;
    // Where libVLC's seek lands on the point itself from a stand-still,
    // nothing before the point plays: the sound is on from the start.
    const bool onThePoint = still && m_seeking == Seeking::Time;
    // The start of the file: libVLC starts afresh, in every container. Its
    // seek to the start of an input it plays (the video loading, a seek
    // while playing) still shows a picture of the old place after the seek.
    if (command.fromMs == 0) {
        command.libVlcTimeMs = 0;
        command.fresh = m_decodable;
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
        // Where no picture on the way can be told from the others (a still
        // picture), none is looked for: libVLC goes to the point itself, and
        // its sound starts where it lands.
        if (m_pictures && key.timeMs >= 0 && !key.told) {
            command.libVlcTimeMs = command.fromMs + m_leadMs;
            command.soundAtLanding = true;
            return command;
        }
        command.libVlcTimeMs = qMax(0, command.fromMs - kBeforeTimeMs) + m_leadMs;
        command.earlierMs = command.fromMs - qMax(0, command.fromMs - kBeforeTimeMs);
        return command;
    }
    // MPEG-TS too: libVLC is sent to the key frame's place (its seek by
    // place reads from there), which saves the margin a seek by time needs.
    // The point in the file's first group of pictures of a stream
    // container: libVLC starts afresh, its pictures waiting for the point
    // (sent to the start's place, it shows pictures it kept, and its first
    // sound never comes).
    if (m_seeking != Seeking::Time && key.keyMs == 0) {
        command.fresh = true;
        command.earlierMs = command.fromMs;
        return command;
    }
    if ((m_seeking == Seeking::KeyPlace || m_seeking == Seeking::KeyTime) && key.keyAt >= 0) {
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

bool StartPolicy::approached(int pictureFromMs, double frameMs)
{
    if (m_ready != Ready::Running || pictureFromMs < 0 || m_startFrom < 0)
        return false;
    const int point = m_startKey.fromMs >= 0 && m_startKey.fromMs <= m_startFrom ? m_startKey.fromMs : m_startFrom;
    // Half a frame of room: a frame's start is rounded to the millisecond.
    if (pictureFromMs + (kPauseFramesBefore + 0.5) * qMax(1.0, frameMs) < point)
        return false;
    m_ready = Ready::Pausing;
    return true;
}

bool StartPolicy::overshot()
{
    if (m_ready != Ready::Running)
        return false;
    m_ready = Ready::Pausing;
    return true;
}

void StartPolicy::standing()
{
    if (m_ready == Ready::Pausing)
        m_ready = Ready::Standing;
}

void StartPolicy::notReady()
{
    if (m_ready == Ready::No)
        return;
    m_ready = Ready::No;
    if (m_startFrom >= 0) {
        m_pendingFrom = m_startFrom;
        m_pendingKey = m_startKey;
        m_pendingAwaitsExact = false;
    }
    m_starting = false;
    m_startFrom = -1;
    m_soundOn = true;
}

void StartPolicy::released()
{
    m_ready = Ready::No;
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

void StartPolicy::startBegan(qint64 now, int earlierMs)
{
    m_startedAt = now;
    m_startEarlierMs = qMax(0, earlierMs);
    m_pictureAt = -1;
}

bool StartPolicy::tick(qint64 now)
{
    if (m_soundOn || m_startedAt < 0)
        return false;
    const bool noPicture = m_pictureAt < m_startedAt && now - m_startedAt > kSoundWaitMs;
    if (!noPicture && now - m_startedAt <= kSoundLongestMs + m_startEarlierMs)
        return false;
    m_soundOn = true;
    m_starting = false;
    m_startFrom = -1;
    return true;
}
