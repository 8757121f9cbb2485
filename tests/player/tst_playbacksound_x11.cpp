#include <QSignalSpy>

#include <algorithm>
#include <mutex>

#include <vlc/vlc.h>

#include "platform/vlccommon.h"
#include "platform/vlcmediaplayer.h"
#include "player/videouiform.h"
#include "tests/support/mediafixture.h"
#include "tests/support/numberedclip.h"
#include "tests/support/soundcapture.h"
#include "tests/support/testsupport.h"
#include "tests/support/toneclip.h"

namespace {

constexpr int kSeconds = 12;
using ToneCode::kWindow;

// What libVLC plays, taken in place of the sound card: each 10 ms window
// with the moment it is played (libVLC's clock) and the quarter second of
// the tone clip it holds (ToneCode: below 0, silence or no clear tone); and
// when the sound was switched on and off. A window is heard when the sound
// is on (not muted, volume up) at the moment it plays, as a sound server
// applies its mute. As a sound server does, a pause holds what was handed
// over until playing goes on, and a flush drops what was not played yet.
class SoundTaker
{
public:
    struct Window
    {
        qint64 pts;  // µs, libVLC's clock
        int quarter; // ToneCode's quarter, kSilence or kUnclear
    };

    void attach(libvlc_media_player_t *player)
    {
        libvlc_audio_set_callbacks(player, &SoundTaker::play, &SoundTaker::pause, &SoundTaker::resume,
                                   &SoundTaker::flush, nullptr, this);
        libvlc_audio_set_volume_callback(player, &SoundTaker::volume);
        // In place of the player's own sound output's format too.
        libvlc_audio_set_format_callbacks(player, nullptr, nullptr);
        libvlc_audio_set_format(player, "S16N", ToneCode::kRate, 1);
    }

    // The windows heard from `fromUs` on (libVLC's clock).
    std::vector<Window> heardFrom(qint64 fromUs)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<Window> heard;
        for (const Window &w : m_windows) {
            if (w.pts >= fromUs && !mutedAt(w.pts))
                heard.push_back(w);
        }
        return heard;
    }

private:
    static void play(void *data, const void *samples, unsigned count, int64_t pts)
    {
        auto *self = static_cast<SoundTaker *>(data);
        const auto *s = static_cast<const qint16 *>(samples);
        std::lock_guard<std::mutex> lock(self->m_mutex);
        for (unsigned i = 0; i + kWindow <= count; i += kWindow)
            self->m_windows.push_back({pts + qint64(i) * 1000000 / ToneCode::kRate, ToneCode::quarterOf(s + i)});
    }

    static void pause(void *data, int64_t)
    {
        auto *self = static_cast<SoundTaker *>(data);
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_pausedAt = libvlc_clock();
    }

    static void resume(void *data, int64_t)
    {
        auto *self = static_cast<SoundTaker *>(data);
        std::lock_guard<std::mutex> lock(self->m_mutex);
        if (self->m_pausedAt < 0)
            return;
        const qint64 held = libvlc_clock() - self->m_pausedAt;
        for (Window &w : self->m_windows) {
            if (w.pts > self->m_pausedAt)
                w.pts += held;
        }
        self->m_pausedAt = -1;
    }

    static void flush(void *data, int64_t)
    {
        auto *self = static_cast<SoundTaker *>(data);
        std::lock_guard<std::mutex> lock(self->m_mutex);
        const qint64 now = self->m_pausedAt >= 0 ? self->m_pausedAt : libvlc_clock();
        self->m_windows.erase(std::remove_if(self->m_windows.begin(), self->m_windows.end(),
                                             [now](const Window &w) { return w.pts > now; }),
                              self->m_windows.end());
    }

    static void volume(void *data, float volume, bool mute)
    {
        auto *self = static_cast<SoundTaker *>(data);
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_mutes.emplace_back(libvlc_clock(), mute || volume < 0.01f);
    }

    bool mutedAt(qint64 us) const
    {
        bool muted = false;
        for (const auto &m : m_mutes) {
            if (m.first > us)
                break;
            muted = m.second;
        }
        return muted;
    }

    std::mutex m_mutex;
    std::vector<Window> m_windows;
    std::vector<std::pair<qint64, bool>> m_mutes;
    qint64 m_pausedAt = -1;
};

// Empty when the sound heard since `fromUs` holds nothing from before
// `point` (ms, a quarter's start), starts with the point's quarter (when
// `fromThePoint`), and never goes back (a stretch heard twice); otherwise
// what was heard. One window of the quarter before is the measure's own
// grain: a window may straddle the quarter's start, and the muxers place a
// clip's sound a few milliseconds off its pictures (the VOBs' 10 ms early).
QString heardFromThePoint(const std::vector<SoundTaker::Window> &heard, int point, bool fromThePoint)
{
    const int first = point / 250;
    const auto before = std::count_if(heard.begin(), heard.end(),
                                      [first](const SoundTaker::Window &h) { return h.quarter >= 0 && h.quarter < first; });
    QStringList wrong;
    int last = -1;
    for (const SoundTaker::Window &w : heard) {
        if (w.quarter < 0)
            continue;
        if (w.quarter < first) {
            if (before > 1 && wrong.isEmpty())
                wrong << QStringLiteral("%1 ms of quarter %2 (%3 ms) heard, before the point %4 ms")
                             .arg(before * 10).arg(w.quarter).arg(w.quarter * 250).arg(point);
            continue;
        }
        if (last < 0 && fromThePoint && w.quarter != first)
            wrong << QStringLiteral("the sound starts with quarter %1, not %2").arg(w.quarter).arg(first);
        if (last >= 0 && w.quarter < last)
            wrong << QStringLiteral("quarter %1 heard again after %2").arg(w.quarter).arg(last);
        last = qMax(last, w.quarter);
    }
    if (last < 0)
        wrong << QStringLiteral("nothing heard");
    if (wrong.isEmpty())
        return QString();
    QStringList seen;
    int previous = -2;
    for (const SoundTaker::Window &w : heard) {
        if (w.quarter != previous && seen.size() < 12)
            seen << QString::number(w.quarter);
        previous = w.quarter;
    }
    return wrong.join(QStringLiteral("; ")) + QStringLiteral(" (heard: %1)").arg(seen.join(QLatin1Char(' ')));
}

} // namespace

// What is heard when playing starts: never the sound from before the point
// asked, never a stretch twice, and the point's own sound first; whichever
// way playing starts, in every container.
class TestPlaybackSoundX11 : public QObject
{
    Q_OBJECT

private:
    MediaFixture m_media;

private slots:
    void soundStartsAtThePoint_data()
    {
        QTest::addColumn<QString>("kind"); // as ToneClip::mux() names it
        QTest::addColumn<QString>("rate");
        // Where libVLC's seek lands on the time itself, the sound from the
        // start of the file is heard from its first moment.
        QTest::addColumn<bool>("wholeStart");
        const QString pal = QStringLiteral("25");
        QTest::newRow("MP4") << "mp4" << pal << true;
        QTest::newRow("Matroska, 23.976 fps") << "mkv" << QStringLiteral("24000/1001") << true;
        QTest::newRow("MPEG-TS") << "ts" << pal << false;
        QTest::newRow("MPEG-TS, 1.2 s lead") << "ts-1.2" << pal << false;
        QTest::newRow("M2TS, 0.5 s lead") << "m2ts" << pal << false;
        QTest::newRow("MPEG-PS") << "vob" << pal << false;
        QTest::newRow("MPEG-PS, 29.97 fps") << "vob" << QStringLiteral("30000/1001") << false;
    }

    void soundStartsAtThePoint()
    {
        QFETCH(QString, kind);
        QFETCH(QString, rate);
        QFETCH(bool, wholeStart);
        const NumberedClip clip = ToneClip::make(m_media, kind, rate, kSeconds);
        QVERIFY2(clip.isValid(), qPrintable(m_media.lastError()));

        // Outlives the player, whose libVLC calls it until it is gone.
        SoundTaker sound;
        PlayerWindow w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        VideouiForm *player = w.player;
        VlcMediaPlayer *vlc = player->mediaPlayer();
        sound.attach(vlc->core());
        PaintedWatch watch(player);
        player->slot_openFile2(clip.path);
        QTRY_COMPARE_WITH_TIMEOUT(watch.lastFrame(), 0, 5000);

        // From the start.
        // The watch's clock against libVLC's (both monotonic), in µs.
        const qint64 offset = libvlc_clock() - watch.clock.nsecsElapsed() / 1000;
        auto seen = [&](size_t from, qint64 since) {
            QStringList out;
            for (size_t i = from; i < watch.samples.size() && i < from + 4; ++i)
                out << QStringLiteral("frame %1 at %2 ms").arg(watch.samples[i].frame)
                           .arg((watch.samples[i].at * 1000 + offset - since) / 1000);
            const auto heard = sound.heardFrom(since);
            for (const auto &h : heard) {
                if (h.quarter >= 0) {
                    out << QStringLiteral("quarter %1 from %2 ms").arg(h.quarter).arg((h.pts - since) / 1000);
                    break;
                }
            }
            return out.join(QStringLiteral(", "));
        };
        // Empty when the sound heard since `since` starts with the first
        // quarter second and holds most of it (a window at each of its
        // edges may read as no quarter).
        auto wholeFirstQuarter = [&](qint64 since) {
            const auto heard = sound.heardFrom(since);
            const auto first = std::find_if(heard.begin(), heard.end(),
                                            [](const SoundTaker::Window &h) { return h.quarter >= 0; });
            const auto quarter0 = std::count_if(heard.begin(), heard.end(),
                                                [](const SoundTaker::Window &h) { return h.quarter == 0; });
            if (first != heard.end() && first->quarter == 0 && quarter0 * 10 >= 180)
                return QString();
            return QStringLiteral("%1 ms of the first quarter second heard, of 250, the first heard: quarter %2")
                .arg(quarter0 * 10)
                .arg(first == heard.end() ? -1 : first->quarter);
        };
        qint64 asked = libvlc_clock();
        player->slot_play();
        QVERIFY(QTest::qWaitFor([&] { return watch.lastFrame() >= clip.frameAt(2500); }, 6000));
        QCOMPARE(heardFromThePoint(sound.heardFrom(asked), 0, false), QString());
        if (wholeStart)
            QCOMPARE(wholeFirstQuarter(asked), QString());

        // Paused, the ruler clicked (back, at a quarter's start inside a
        // frame), Play.
        QSignalSpy paused(vlc, &VlcMediaPlayer::paused);
        player->slot_play();
        QVERIFY(paused.wait(3000));
        const int point = 1750;
        QSignalSpy shown(vlc, &VlcMediaPlayer::exactFrameShown);
        player->slot_pause(point);
        QVERIFY(shown.wait(5000));
        QTest::qWait(200);
        asked = libvlc_clock();
        size_t run = watch.samples.size();
        player->slot_play();
        QVERIFY(QTest::qWaitFor([&] { return watch.lastFrame() >= clip.frameAt(point + 1500); }, 6000));
        QVERIFY2(heardFromThePoint(sound.heardFrom(asked), point, true).isEmpty(),
                 qPrintable(heardFromThePoint(sound.heardFrom(asked), point, true) + QStringLiteral(" -- ") + seen(run, asked)));

        // The ruler while playing, forward.
        const int ahead = 8250;
        asked = libvlc_clock();
        run = watch.samples.size();
        player->slot_curtimeMoved(ahead);
        QVERIFY(QTest::qWaitFor([&] { return watch.lastFrame() >= clip.frameAt(ahead + 1000); }, 6000));
        // What plays at the click itself is the old place's last moment.
        QVERIFY2(heardFromThePoint(sound.heardFrom(asked + 30000), ahead, true).isEmpty(),
                 qPrintable(heardFromThePoint(sound.heardFrom(asked + 30000), ahead, true) + QStringLiteral(" -- ")
                            + seen(run + 1, asked)));

        // Play again at the end: from the start, all of it heard.
        QSignalSpy end(vlc, &VlcMediaPlayer::end);
        QVERIFY(end.wait(8000));
        QTest::qWait(300);
        asked = libvlc_clock();
        run = watch.samples.size();
        player->slot_play();
        QVERIFY(QTest::qWaitFor([&] { return watch.lastFrame() >= 0 && watch.lastFrame() < clip.frameAt(4000)
                                             && watch.lastFrame() >= clip.frameAt(2500); }, 8000));
        QVERIFY2(heardFromThePoint(sound.heardFrom(asked), 0, true).isEmpty(),
                 qPrintable(heardFromThePoint(sound.heardFrom(asked), 0, true) + QStringLiteral(" -- ") + seen(run, asked)));
        QCOMPARE(wholeFirstQuarter(asked), QString());
        player->slot_stop();
    }
};

CAPLUME_TEST_MAIN(TestPlaybackSoundX11)
#include "tst_playbacksound_x11.moc"
