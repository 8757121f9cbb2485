#ifndef PLAYBACKEDGES_H
#define PLAYBACKEDGES_H

#include <QStringList>
#include <QtTest>

#include "platform/vlcmediaplayer.h"
#include "player/playerbottomform.h"

#include "tests/support/numberedclip.h"

// The pictures painted from the `from`th on, with their time after `since`
// (watch clock): "12@40 13@81 ...".
inline QString picturesFrom(const PaintedWatch &watch, size_t from, qint64 since, size_t count = 12)
{
    QStringList out;
    for (size_t i = from; i < watch.samples.size() && i < from + count; ++i)
        out << QStringLiteral("%1@%2").arg(watch.samples[i].frame).arg(watch.samples[i].at - since);
    return out.join(QLatin1Char(' '));
}

// Waits until a picture from `frame` to some 2 s past it is painted, from
// the `from`th picture on (a picture of the old place further on does not
// count).
inline bool reaches(const PaintedWatch &watch, size_t from, int frame, int timeout = 5000)
{
    return QTest::qWaitFor(
        [&] {
            for (size_t i = from; i < watch.samples.size(); ++i) {
                if (watch.samples[i].frame >= frame && watch.samples[i].frame < frame + 60)
                    return true;
            }
            return false;
        },
        timeout);
}

// Watches the play head (the transport bar) from now until the player says
// the file ended, and lists each step back, the end's own time included.
class HeadStepsBack
{
public:
    HeadStepsBack(VlcMediaPlayer *vlc, PlayerBottomForm *bar)
        : m_bar(bar)
        , m_last(bar->currentTime())
    {
        // After the bar's own receiver: the bar shows the new time.
        m_time = QObject::connect(vlc, &VlcMediaPlayer::timeChanged, bar, [this] {
            const int head = m_bar->currentTime();
            if (head < m_last)
                m_backs << QStringLiteral("%1 -> %2 ms").arg(m_last).arg(head);
            m_last = head;
        });
        m_end = QObject::connect(vlc, &VlcMediaPlayer::end, bar, [this] { stop(); });
    }
    ~HeadStepsBack() { stop(); }
    HeadStepsBack(const HeadStepsBack &) = delete;
    HeadStepsBack &operator=(const HeadStepsBack &) = delete;

    QString backs() const { return m_backs.join(QStringLiteral(", ")); }

private:
    void stop()
    {
        QObject::disconnect(m_time);
        QObject::disconnect(m_end);
    }

    PlayerBottomForm *m_bar;
    int m_last;
    QStringList m_backs;
    QMetaObject::Connection m_time;
    QMetaObject::Connection m_end;
};

#endif // PLAYBACKEDGES_H
