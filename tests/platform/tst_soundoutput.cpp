#include "tests/support/testsupport.h"

#include <vlc/vlc.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/soundoutput.h"
#include "platform/vlcaudio.h"
#include "platform/vlccommon.h"
#include "platform/vlcinstance.h"
#include "platform/vlcmedia.h"
#include "platform/vlcmediaplayer.h"
#include "tests/support/framenumber.h"
#include "tests/support/mediafixture.h"
#include "tests/support/soundcapture.h"
#include "tests/support/toneclip.h"

// Calls the output's libVLC callbacks as libVLC does, and times each call.
struct SoundOutputProbe
{
    SoundOutput *output = nullptr;
    // The longest call so far (µs) and its name.
    std::atomic<int64_t> longestUs{0};
    std::mutex mutex;
    QString longest;

    explicit SoundOutputProbe(SoundOutput *out) : output(out) {}

    // The drain waits for the sound's own dates: not counted.
    template <typename Call>
    void timed(const char *name, Call call)
    {
        const int64_t from = libvlc_clock();
        call();
        const int64_t took = libvlc_clock() - from;
        std::lock_guard<std::mutex> guard(mutex);
        if (took > longestUs && std::strcmp(name, "drain") != 0) {
            longestUs = took;
            longest = QString::fromLatin1(name);
        }
    }
    QString longestText()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return QStringLiteral("%1 took %2 ms").arg(longest).arg(longestUs / 1000.0, 0, 'f', 1);
    }

    int setup(unsigned rate, unsigned channels)
    {
        int result = -1;
        timed("setup", [&] {
            void *opaque = output;
            char format[5] = "S16N";
            result = SoundOutput::setup(&opaque, format, &rate, &channels);
        });
        return result;
    }
    void cleanup() { timed("cleanup", [&] { SoundOutput::cleanup(output); }); }
    void play(const qint16 *samples, unsigned frames, int64_t date)
    {
        timed("play", [&] { SoundOutput::play(output, samples, frames, date); });
    }
    void pause(int64_t date) { timed("pause", [&] { SoundOutput::pause(output, date); }); }
    void resume(int64_t date) { timed("resume", [&] { SoundOutput::resume(output, date); }); }
    void flush() { timed("flush", [&] { SoundOutput::flush(output, libvlc_clock()); }); }
    void drain() { timed("drain", [&] { SoundOutput::drain(output); }); }

    // libVLC's calls pass through here on their way to the output.
    void attach(libvlc_media_player_t *player)
    {
        libvlc_audio_set_callbacks(
            player,
            [](void *o, const void *s, unsigned n, int64_t pts) {
                static_cast<SoundOutputProbe *>(o)->play(static_cast<const qint16 *>(s), n, pts);
            },
            [](void *o, int64_t pts) { static_cast<SoundOutputProbe *>(o)->pause(pts); },
            [](void *o, int64_t pts) { static_cast<SoundOutputProbe *>(o)->resume(pts); },
            [](void *o, int64_t) { static_cast<SoundOutputProbe *>(o)->flush(); },
            [](void *o) { static_cast<SoundOutputProbe *>(o)->drain(); }, this);
        libvlc_audio_set_format_callbacks(
            player,
            [](void **o, char *format, unsigned *rate, unsigned *channels) {
                auto *self = static_cast<SoundOutputProbe *>(*o);
                int result = -1;
                self->timed("setup", [&] {
                    void *opaque = self->output;
                    result = SoundOutput::setup(&opaque, format, rate, channels);
                });
                return result;
            },
            [](void *o) { static_cast<SoundOutputProbe *>(o)->cleanup(); });
        libvlc_audio_set_volume_callback(player, [](void *o, float volume, bool mute) {
            auto *self = static_cast<SoundOutputProbe *>(o);
            self->timed("volume", [&] { SoundOutput::volumeChanged(self->output, volume, mute); });
        });
    }
};

namespace {

constexpr unsigned kRate = 48000;

int64_t usOf(int64_t frames, unsigned rate = kRate)
{
    return frames * 1000000 / rate;
}

// A sound whose every sample tells its own number: sample n of the feed
// carries n modulo kPeriod, never near silence. Through the null sink the
// samples come back as they were written (one channel, the sink's rate, the
// volume as recorded).
namespace Counter {
constexpr int64_t kPeriod = 60000; // 1.25 s
qint16 value(int64_t n)
{
    const int64_t k = ((n % kPeriod) + kPeriod) % kPeriod;
    return qint16(k < kPeriod / 2 ? 1000 + k : -(1000 + k - kPeriod / 2));
}
// The residue a sample carries; -1 when it is silence or no counter.
int64_t residue(qint16 v)
{
    if (v >= 1000 && v < 1000 + kPeriod / 2)
        return v - 1000;
    if (v <= -1000 && v > -1000 - kPeriod / 2)
        return kPeriod / 2 + (-v - 1000);
    return -1;
}
// The sample number nearest `expected` that carries `residue`.
int64_t unwrap(int64_t residue, double expected)
{
    return residue + kPeriod * std::llround((expected - double(residue)) / kPeriod);
}
} // namespace Counter

// Hands the counter over as libVLC does, from a thread of its own: blocks
// of `block` frames, each `aheadUs` before its date; sample n is due at
// base + n / rate.
class Feeder
{
public:
    Feeder(SoundOutputProbe &probe, int64_t base, int64_t aheadUs, unsigned block = 1024)
        : m_probe(probe), m_base(base), m_ahead(aheadUs), m_block(block)
    {
    }
    ~Feeder() { stop(); }

    void start()
    {
        m_stop = false;
        m_thread = std::thread([this] { run(); });
    }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    int64_t dateOf(int64_t n) const { return m_base + n * 1000000 / int64_t(kRate); }
    // Hands over from sample n on (a seek), once started again.
    void restartFrom(int64_t n) { m_next = n; }
    int64_t base() const { return m_base; }

private:
    void run()
    {
        std::vector<qint16> samples(m_block);
        while (!m_stop) {
            int64_t n = m_next;
            const int64_t date = dateOf(n);
            if (libvlc_clock() < date - m_ahead) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            for (unsigned i = 0; i < m_block; ++i)
                samples[i] = Counter::value(n + i);
            m_probe.play(samples.data(), m_block, date);
            m_next = n + m_block;
        }
    }

    SoundOutputProbe &m_probe;
    int64_t m_base;
    int64_t m_ahead;
    unsigned m_block;
    std::atomic<int64_t> m_next{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// One sample heard: when it arrived, and which one it was (-1: silence).
struct HeardSample
{
    int64_t at;
    int64_t n;
};

// What was heard from `fromUs` to `toUs`, sample by sample.
std::vector<HeardSample> heardCounter(const SoundCapture &capture, const Feeder &feeder, int64_t fromUs, int64_t toUs)
{
    qint64 first = 0;
    const std::vector<qint16> pcm = capture.samples(fromUs, toUs, &first);
    std::vector<HeardSample> out;
    out.reserve(pcm.size());
    for (std::size_t i = 0; i < pcm.size(); ++i) {
        const int64_t at = first + int64_t(i) * 1000000 / int64_t(kRate);
        const int64_t r = Counter::residue(pcm[i]);
        out.push_back({at, r < 0 ? -1 : Counter::unwrap(r, double(at - feeder.base()) * kRate / 1e6)});
    }
    return out;
}

// How far behind its date a sample was heard (µs; < 0: ahead).
int64_t lateness(const HeardSample &s, const Feeder &feeder)
{
    return s.at - feeder.dateOf(s.n);
}

int64_t median(std::vector<int64_t> values)
{
    if (values.empty())
        return 0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// What was heard, piece by piece, in ms after `fromUs`: "silence 0-120,
// 120-2300 late 4.1" (a piece is samples that follow each other; its
// lateness at its start).
QString heardPieces(const std::vector<HeardSample> &heard, const Feeder &feeder, int64_t fromUs)
{
    QStringList out;
    std::size_t i = 0;
    while (i < heard.size() && out.size() < 24) {
        std::size_t j = i + 1;
        if (heard[i].n < 0) {
            while (j < heard.size() && heard[j].n < 0)
                ++j;
            out << QStringLiteral("silence %1-%2").arg((heard[i].at - fromUs) / 1000).arg((heard[j - 1].at - fromUs) / 1000);
        } else {
            while (j < heard.size() && heard[j].n >= 0 && std::abs(heard[j].n - heard[j - 1].n - 1) <= 1)
                ++j;
            out << QStringLiteral("%1-%2 late %3")
                       .arg((heard[i].at - fromUs) / 1000)
                       .arg((heard[j - 1].at - fromUs) / 1000)
                       .arg(lateness(heard[i], feeder) / 1000.0, 0, 'f', 1);
        }
        i = j;
    }
    return out.join(QStringLiteral(", "));
}

// Counts the log lines that hold `text` while it lives.
class LogWatch
{
public:
    explicit LogWatch(const char *text)
    {
        std::lock_guard<std::mutex> guard(state().mutex);
        state().watched = QString::fromLatin1(text);
        state().seen = 0;
        state().previous = qInstallMessageHandler(&LogWatch::handle);
    }
    ~LogWatch() { qInstallMessageHandler(state().previous); }
    int seen() const
    {
        std::lock_guard<std::mutex> guard(state().mutex);
        return state().seen;
    }

private:
    struct State
    {
        std::mutex mutex;
        QString watched;
        int seen = 0;
        QtMessageHandler previous = nullptr;
    };
    static State &state()
    {
        static State s;
        return s;
    }
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        QtMessageHandler previous;
        {
            std::lock_guard<std::mutex> guard(state().mutex);
            if (message.contains(state().watched))
                ++state().seen;
            previous = state().previous;
        }
        if (previous)
            previous(type, context, message);
    }
};

// Waits for `done`, `ms` at most, the event loop running.
template <typename Done>
bool waitFor(Done done, int ms)
{
    return QTest::qWaitFor(done, ms);
}

// The libVLC instance the output tests play through: our output, no picture
// shown.
libvlc_instance_t *newLibVlc()
{
    const char *args[] = {"--intf=dummy", "--vout=vdummy", "--no-video-title-show", "--no-stats"};
    return libvlc_new(4, args);
}

// The RMS of the samples, in dB of full scale.
double levelDb(const std::vector<qint16> &pcm)
{
    double sum = 0;
    for (qint16 s : pcm)
        sum += double(s) * s;
    return pcm.empty() ? -200 : 10 * std::log10(sum / double(pcm.size()) / (32768.0 * 32768.0));
}

} // namespace

class TestSoundOutput : public QObject
{
    Q_OBJECT

private:
    MediaFixture m_media;

private slots:
    // A still picture's start: libVLC's seek lands on the block of sound
    // that holds its time, or at a block's very edge on its neighbour. The
    // time it is sent to lies in the point's own block, clear of its edges,
    // and no further from the point than the margin.
    void landingSeekStaysInThePointsBlock_data()
    {
        QTest::addColumn<unsigned>("rate");
        QTest::addColumn<unsigned>("block");
        QTest::newRow("48 kHz, AAC's 1024") << 48000u << 1024u;
        QTest::newRow("44.1 kHz, AAC's 1024") << 44100u << 1024u;
        QTest::newRow("44.1 kHz, MP3's 1152") << 44100u << 1152u;
        QTest::newRow("48 kHz, AC-3's 1536") << 48000u << 1536u;
    }

    void landingSeekStaysInThePointsBlock()
    {
        QFETCH(unsigned, rate);
        QFETCH(unsigned, block);
        const int64_t blockUs = int64_t(block) * 1000000 / rate;
        const int64_t margin = SoundOutput::kLandingMarginUs;
        QStringList wrong;
        for (int64_t point = 1; point < 20000 && wrong.size() < 5; ++point) {
            const int64_t seek = SoundOutput::landingSeekMs(point, blockUs);
            const int64_t into = seek * 1000 % blockUs;
            if (seek * 1000 / blockUs != point * 1000 / blockUs || into < margin || into > blockUs - margin
                || std::abs(seek - point) > margin / 1000 + 1)
                wrong << QStringLiteral("%1 ms -> %2 ms (%3 µs into its block)").arg(point).arg(seek).arg(into);
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral(", "))));
        // Nothing known of the blocks yet, or the file's start: as asked.
        QCOMPARE(SoundOutput::landingSeekMs(8000, 0), int64_t(8000));
        QCOMPARE(SoundOutput::landingSeekMs(0, blockUs), int64_t(0));
    }

    // The run's dates come from its frame count: over ten minutes of
    // libVLC's blocks the end's date is exact to the microsecond, and no
    // frame is added or dropped.
    void datesFromTheFrameCount_data()
    {
        QTest::addColumn<unsigned>("rate");
        QTest::addColumn<unsigned>("block");
        QTest::newRow("44.1 kHz, AAC's 1024") << 44100u << 1024u;
        QTest::newRow("44.1 kHz, MP2's 1152") << 44100u << 1152u;
        QTest::newRow("48 kHz, AC-3's 1536") << 48000u << 1536u;
        QTest::newRow("22.05 kHz, 1024") << 22050u << 1024u;
    }

    void datesFromTheFrameCount()
    {
        QFETCH(unsigned, rate);
        QFETCH(unsigned, block);
        SoundSchedule schedule;
        schedule.setFormat(rate, 2);
        const int64_t start = 5'000'000'000;
        schedule.start(start, 0);
        // The server's first word: the run is where it was reckoned.
        schedule.heard(start, 0);
        const std::vector<qint16> data(block, 7);
        std::vector<qint16> out(block);
        const int64_t blocks = int64_t(600) * rate / block;
        for (int64_t k = 0; k < blocks; ++k) {
            // libVLC's own dates: exact, rounded down to the microsecond.
            schedule.push(reinterpret_cast<const char *>(data.data()), block,
                          start + k * block * 1000000 / rate);
            QCOMPARE(schedule.fill(reinterpret_cast<char *>(out.data()), block), std::size_t(block));
            if (out.front() != 7 || out.back() != 7)
                QFAIL(qPrintable(QStringLiteral("block %1 was not written whole on its date").arg(k)));
        }
        QCOMPARE(schedule.written(), blocks * block);
        QCOMPARE(schedule.nextDate(), start + blocks * block * 1000000 / rate);
        QCOMPARE(schedule.followed(), int64_t(0));
    }

    // Where libVLC's blocks go in a run that starts at date 0, 48 kHz:
    // blocks A, B, C carry 1000 + i, 2000 + i, 3000 + i in frame i.
    void placesBlocksOnTheirDates_data()
    {
        QTest::addColumn<QList<int>>("dates"); // µs, one block each (480 frames, 10 ms)
        QTest::addColumn<int>("cut");          // µs; INT_MIN: none
        QTest::addColumn<QString>("written");  // "0x240" silence, "1000-1479" frames

        const int none = std::numeric_limits<int>::min();
        QTest::newRow("on its date") << QList<int>{0} << none << "1000-1479";
        QTest::newRow("early: silence first") << QList<int>{5000} << none << "0x240 1000-1479";
        QTest::newRow("late: its late part dropped") << QList<int>{-5000} << none << "1240-1479";
        QTest::newRow("back to back, dates off a microsecond")
            << QList<int>{0, 10001, 19999} << none << "1000-1479 2000-2479 3000-3479";
        QTest::newRow("a gap in libVLC's dates") << QList<int>{0, 15000} << none << "1000-1479 0x240 2000-2479";
        // 12345 µs is 592.56 frames: the first frame heard is the first at or
        // after the cut, frame 113 of B.
        QTest::newRow("cut inside a block") << QList<int>{0, 10000} << 12345 << "0x593 2113-2479";
        QTest::newRow("cut on a block's edge") << QList<int>{0, 10000} << 10000 << "0x480 2000-2479";
        QTest::newRow("cut already past: the late part dropped, the rest in step")
            << QList<int>{-20000, -10000, 0} << -15000 << "3000-3479";
    }

    void placesBlocksOnTheirDates()
    {
        QFETCH(QList<int>, dates);
        QFETCH(int, cut);
        QFETCH(QString, written);
        SoundSchedule schedule;
        schedule.setFormat(kRate, 2);
        for (int b = 0; b < dates.size(); ++b) {
            std::vector<qint16> data(480);
            for (int i = 0; i < 480; ++i)
                data[std::size_t(i)] = qint16(1000 * (b + 1) + i);
            schedule.push(reinterpret_cast<const char *>(data.data()), data.size(), dates[b]);
        }
        if (cut != std::numeric_limits<int>::min())
            schedule.cut(cut);
        schedule.start(0, 0);
        schedule.heard(0, 0);
        std::vector<qint16> out(4800, -1);
        // In the server's small requests, as it asks.
        std::size_t done = 0;
        for (std::size_t got = 1; got > 0 && done < out.size(); done += got)
            got = schedule.fill(reinterpret_cast<char *>(out.data() + done), std::min<std::size_t>(97, out.size() - done));
        QStringList pieces;
        for (std::size_t i = 0; i < done;) {
            std::size_t j = i + 1;
            if (out[i] == 0) {
                while (j < done && out[j] == 0)
                    ++j;
                pieces << QStringLiteral("0x%1").arg(j - i);
            } else {
                while (j < done && out[j] == out[j - 1] + 1)
                    ++j;
                pieces << QStringLiteral("%1-%2").arg(out[i]).arg(out[j - 1]);
            }
            i = j;
        }
        QCOMPARE(pieces.join(QLatin1Char(' ')), written);
    }

    // The server's first word in a run places it while only silence was
    // written: a start's first sample comes on its date whatever the sink
    // takes to start. Once sound was written it is followed instead, a frame
    // at a time, with no jump.
    void placesARunByTheServersFirstWord()
    {
        SoundSchedule schedule;
        schedule.setFormat(kRate, 2);
        std::vector<qint16> block(2400);
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = qint16(1000 + i);
        std::vector<qint16> out(9600, -1);
        // Due at 50 ms; the run reckoned heard from 10 ms, the server says 2 ms.
        schedule.push(reinterpret_cast<const char *>(block.data()), block.size(), 50000);
        schedule.start(10000, 0);
        QCOMPARE(schedule.fill(reinterpret_cast<char *>(out.data()), 480), std::size_t(480));
        schedule.heard(2000 + usOf(480), 0);
        QCOMPARE(schedule.fill(reinterpret_cast<char *>(out.data() + 480), 4000), std::size_t(4000));
        const auto firstSound = std::find_if(out.begin(), out.end(), [](qint16 v) { return v != 0; }) - out.begin();
        QCOMPARE(firstSound, std::ptrdiff_t(48 * 48)); // 48 ms of silence: heard at 50 ms
        QCOMPARE(out[std::size_t(firstSound)], qint16(1000));

        // Due at once: 10 ms of it written before the server's word, then
        // held back for it.
        schedule.setFormat(kRate, 2);
        schedule.push(reinterpret_cast<const char *>(block.data()), block.size(), 10000);
        schedule.start(10000, 0);
        QCOMPARE(schedule.fill(reinterpret_cast<char *>(out.data()), 4000), std::size_t(480));
        // Heard 4 ms sooner than reckoned: doubled frames make it up.
        schedule.heard(6000 + usOf(480), 0);
        QCOMPARE(schedule.fill(reinterpret_cast<char *>(out.data() + 480), 1920), std::size_t(1920));
        int doubled = 0;
        std::size_t lastDoubled = 0;
        for (std::size_t i = 1; i < 2400; ++i) {
            QVERIFY2(out[i] == out[i - 1] + 1 || out[i] == out[i - 1],
                     qPrintable(QStringLiteral("frame %1: %2 after %3").arg(i).arg(out[i]).arg(out[i - 1])));
            if (out[i] != out[i - 1])
                continue;
            QVERIFY2(doubled == 0 || i - lastDoubled > std::size_t(SoundSchedule::kFollowEvery),
                     qPrintable(QStringLiteral("frames %1 and %2 doubled").arg(lastDoubled).arg(i)));
            ++doubled;
            lastDoubled = i;
        }
        // One frame in kFollowEvery, the first at once.
        QCOMPARE(doubled, int((1920 + SoundSchedule::kFollowEvery - 1) / SoundSchedule::kFollowEvery));
        QCOMPARE(schedule.steps(), 0);
    }

    // The server's word against the run's dates, as a sound card's clock
    // gives it: followed a frame at a time, never faster than one in
    // kFollowEvery; a reading far off alone moves nothing; a large error
    // that lasts is made up in one step. Every frame heard is checked
    // against libVLC's date of the sample it carries.
    void followsTheServersClock_data()
    {
        QTest::addColumn<double>("ppm");       // the card's clock against libVLC's
        QTest::addColumn<int>("jitterUs");     // on every reading, ±
        QTest::addColumn<int>("outlierUs");    // one reading this far off, at 10 s
        QTest::addColumn<int>("jumpUs");       // the sink's delay grows this much at 10 s
        QTest::addColumn<int>("mostFollowed"); // frames
        QTest::addColumn<int>("steps");
        QTest::newRow("a perfect clock, readings jittered") << 0.0 << 1500 << 0 << 0 << 0 << 0;
        QTest::newRow("a card 100 ppm slow") << -100.0 << 1000 << 0 << 0 << 400 << 0;
        QTest::newRow("a card 300 ppm fast") << 300.0 << 1000 << 0 << 0 << 1000 << 0;
        QTest::newRow("one reading 300 ms off") << 0.0 << 1000 << 300000 << 0 << 0 << 0;
        QTest::newRow("the sink's delay grows 20 ms") << 0.0 << 1000 << 0 << 20000 << 1100 << 0;
        QTest::newRow("the sink's delay grows 150 ms") << 0.0 << 1000 << 0 << 150000 << 200 << 1;
    }

    void followsTheServersClock()
    {
        QFETCH(double, ppm);
        QFETCH(int, jitterUs);
        QFETCH(int, outlierUs);
        QFETCH(int, jumpUs);
        QFETCH(int, mostFollowed);
        QFETCH(int, steps);
        SoundSchedule schedule;
        schedule.setFormat(kRate, 2);
        const int64_t start = 1'000'000'000;
        const int64_t queued = 100000; // the server's target ahead
        // The server plays frame w at heardAt(w), while `now` runs on.
        double extra = 0;
        const auto heardAt = [&](int64_t w) {
            return start + int64_t(double(w) * 1e6 / kRate / (1 + ppm * 1e-6) + extra);
        };
        std::vector<qint16> block(480);
        std::vector<qint16> out(480);
        int64_t pushed = 0;
        int64_t worst = 0;
        int64_t worstAt = 0;
        int64_t lastSample = -1;
        int64_t biggestJump = 0;
        QRandomGenerator random(7);
        schedule.start(start, start - queued);
        for (int64_t tick = 0; tick < 6000; ++tick) { // 60 s, 10 ms each
            const int64_t now = heardAt(schedule.written()) - queued;
            if (tick == 1000)
                extra += jumpUs;
            // libVLC keeps half a second ahead, on its own clock.
            while (start + usOf(pushed) < now + 500000) {
                for (int i = 0; i < 480; ++i)
                    block[std::size_t(i)] = Counter::value(pushed + i);
                schedule.push(reinterpret_cast<const char *>(block.data()), 480, start + usOf(pushed));
                pushed += 480;
            }
            int64_t reading = heardAt(schedule.written()) + int64_t(random.bounded(2 * jitterUs + 1)) - jitterUs;
            if (tick == 1000 && outlierUs)
                reading += outlierUs;
            schedule.heard(reading, now);
            const int64_t w0 = schedule.written();
            QCOMPARE(schedule.fill(reinterpret_cast<char *>(out.data()), out.size()), out.size());
            // Each frame against its sample's date, past the settling.
            for (std::size_t i = 0; i < out.size(); ++i) {
                const int64_t r = Counter::residue(out[i]);
                if (r < 0)
                    continue;
                const int64_t n = Counter::unwrap(r, lastSample >= 0 ? double(lastSample) : 0.0);
                if (lastSample >= 0)
                    biggestJump = std::max(biggestJump, std::abs(n - lastSample - 1));
                lastSample = n;
                const int64_t off = heardAt(w0 + int64_t(i)) - (start + usOf(n));
                // Past the first 2 s, and 5 s after the jump (followed at
                // 5 ms a second).
                if ((tick > 200 && tick < 1000) || tick > 1500) {
                    if (std::abs(off) > std::abs(worst)) {
                        worst = off;
                        worstAt = tick * 10;
                    }
                }
            }
        }
        const QString text = QStringLiteral("worst %1 ms at %2 ms, %3 frames followed, %4 steps, jump %5")
                                 .arg(worst / 1000.0).arg(worstAt).arg(schedule.followed())
                                 .arg(schedule.steps()).arg(biggestJump);
        QVERIFY2(std::abs(worst) <= 4000, qPrintable(text));
        QVERIFY2(schedule.followed() <= mostFollowed, qPrintable(text));
        QVERIFY2(schedule.steps() == steps, qPrintable(text));
        // Followed a frame at a time; a step is a jump of its own.
        QVERIFY2(steps > 0 || biggestJump <= 1, qPrintable(text));
    }

    // Creating the output never waits for the server: a socket that takes
    // the connection but never answers gives our output at once; no server
    // at all gives none (libVLC's own output plays then).
    void findsTheServerWithoutWaiting()
    {
        SoundServer server;
        if (!server.isRunning())
            QSKIP(qPrintable(QStringLiteral("no sound server: %1").arg(server.error())));
        server.freeze(true);
        QElapsedTimer clock;
        clock.start();
        std::unique_ptr<SoundOutput> output = SoundOutput::connect();
        const qint64 took = clock.elapsed();
        server.freeze(false);
        QVERIFY2(output, "no output for a server that does not answer yet");
        QVERIFY2(took < 100, qPrintable(QStringLiteral("creating the output waited %1 ms").arg(took)));

        const QByteArray saved = qgetenv("PULSE_SERVER");
        qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(m_media.folder()) + "/no-such-socket");
        clock.restart();
        std::unique_ptr<SoundOutput> none = SoundOutput::connect();
        const qint64 tookNone = clock.elapsed();
        qputenv("PULSE_SERVER", saved);
        QVERIFY2(!none, "an output without a server");
        QVERIFY2(tookNone < 100, qPrintable(QStringLiteral("finding no server took %1 ms").arg(tookNone)));
    }

    // A start's sound is cut in the sample domain: hold() silences the
    // stream at once, openAt() makes the first sample heard the one at the
    // date, on its date. At 23.976 fps the point lies late in a frame: its
    // date is the frame's picture's date and the point's place in it.
    void cutsAStartAtItsDate()
    {
        SoundServer server;
        if (!server.isRunning())
            QSKIP(qPrintable(QStringLiteral("no sound server: %1").arg(server.error())));
        SoundCapture capture;
        QVERIFY2(capture.start(), qPrintable(capture.error()));
        std::unique_ptr<SoundOutput> output = SoundOutput::connect();
        QVERIFY(output);
        SoundOutputProbe probe(output.get());
        QCOMPARE(probe.setup(kRate, 1), 0);
        // Sample n is due at base + n / rate; libVLC hands it 0.8 s ahead.
        const int64_t base = libvlc_clock() + 300000;
        Feeder feeder(probe, base, 800000, 1024);
        feeder.start();
        QVERIFY(waitFor([&] { return libvlc_clock() > base + 1200000; }, 5000));

        // A start: held, the seek's flush, libVLC's sound of the new place
        // (here the same counter on), the point's date once its picture is
        // known.
        feeder.stop();
        const int64_t heldAt = libvlc_clock();
        output->hold();
        probe.flush();
        feeder.restartFrom((libvlc_clock() - base) * int64_t(kRate) / 1000000);
        feeder.start();
        const double frameMs = 1001.0 / 24;
        const int frame = 61;
        // The point 90 % into frame 61, its picture due 0.7 s from now.
        const double pointMs = (frame + 0.9) * frameMs;
        const int64_t pictureDate = libvlc_clock() + 700000;
        const int64_t cut = pictureDate + int64_t((pointMs - frame * frameMs) * 1000);
        QTest::qWait(300);
        output->openAt(cut);
        QVERIFY(waitFor([&] { return libvlc_clock() > cut + 1000000; }, 5000));
        feeder.stop();
        QTest::qWait(100);

        const std::vector<HeardSample> heard = heardCounter(capture, feeder, heldAt - 200000, cut + 900000);
        const QString text = heardPieces(heard, feeder, heldAt);
        // Silent from soon after the hold until the cut.
        int64_t heardAfterHold = 0;
        const HeardSample *first = nullptr;
        for (const HeardSample &s : heard) {
            if (s.n < 0)
                continue;
            if (s.at > heldAt + 30000 && s.at < cut - 20000)
                heardAfterHold += 1000000 / kRate;
            if (s.at >= cut - 20000 && !first)
                first = &s;
        }
        QVERIFY2(heardAfterHold == 0, qPrintable(QStringLiteral("%1 µs heard while held -- %2").arg(heardAfterHold).arg(text)));
        QVERIFY2(first, qPrintable(QStringLiteral("nothing heard after the cut -- ") + text));
        // The first sample heard is the first dated at or after the cut, to
        // a millisecond (the cut's own arithmetic is exact: see
        // placesBlocksOnTheirDates).
        const int64_t cutSample = (cut - base) * int64_t(kRate) / 1000000;
        QVERIFY2(first->n >= cutSample - 1 && first->n <= cutSample + int64_t(kRate) / 1000,
                 qPrintable(QStringLiteral("first sample heard %1, the cut's %2 (%3 ms after it) -- %4")
                                .arg(first->n).arg(cutSample).arg((first->n - cutSample) * 1000.0 / kRate).arg(text)));
        // On its date, and so is everything after it. The null sink's monitor
        // hears a sample as the sink mixes it, up to its 10 ms latency before
        // the sink plays it.
        const int64_t firstLate = lateness(*first, feeder);
        QVERIFY2(firstLate >= -15000 && firstLate <= 10000,
                 qPrintable(QStringLiteral("the first sample heard %1 ms after its date -- %2")
                                .arg(firstLate / 1000.0).arg(text)));
        int64_t worst = 0;
        for (const HeardSample &s : heard) {
            if (s.n >= 0 && s.at >= first->at && std::abs(lateness(s, feeder) - firstLate) > std::abs(worst))
                worst = lateness(s, feeder) - firstLate;
        }
        QVERIFY2(std::abs(worst) <= 5000,
                 qPrintable(QStringLiteral("a sample heard %1 ms off the first one's step -- %2").arg(worst / 1000.0).arg(text)));
        qInfo("first sample heard: %lld samples after the cut's, %.1f ms off its date", qlonglong(first->n - cutSample),
              firstLate / 1000.0);
        QVERIFY2(probe.longestUs < 20000, qPrintable(probe.longestText()));
    }

    // The end's drain plays what a start keeps: held, then opened while
    // libVLC already drains, every sample is heard before the drain returns.
    void drainPlaysWhatIsKept()
    {
        SoundServer server;
        if (!server.isRunning())
            QSKIP(qPrintable(QStringLiteral("no sound server: %1").arg(server.error())));
        SoundCapture capture;
        QVERIFY2(capture.start(), qPrintable(capture.error()));
        std::unique_ptr<SoundOutput> output = SoundOutput::connect();
        QVERIFY(output);
        SoundOutputProbe probe(output.get());
        QCOMPARE(probe.setup(kRate, 1), 0);
        QTest::qWait(200); // the stream is made

        output->hold();
        // The last 0.4 s of the media, due from 0.3 s on.
        const int64_t base = libvlc_clock() + 300000;
        Feeder feeder(probe, base, 0);
        std::vector<qint16> samples(19200);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = Counter::value(int64_t(i));
        for (std::size_t i = 0; i < samples.size(); i += 960)
            probe.play(samples.data() + i, 960, feeder.dateOf(int64_t(i)));
        std::thread gui([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            output->openAt(base);
        });
        const int64_t drained = libvlc_clock();
        probe.drain();
        const int64_t returned = libvlc_clock();
        gui.join();
        probe.cleanup();
        QTest::qWait(100);

        const std::vector<HeardSample> heard = heardCounter(capture, feeder, base - 200000, base + 800000);
        const QString text = heardPieces(heard, feeder, base);
        const auto count = std::count_if(heard.begin(), heard.end(), [](const HeardSample &s) { return s.n >= 0; });
        QVERIFY2(count >= int64_t(samples.size()) - 48,
                 qPrintable(QStringLiteral("%1 of %2 samples heard -- %3").arg(count).arg(samples.size()).arg(text)));
        QVERIFY2(returned >= feeder.dateOf(int64_t(samples.size())) - 20000,
                 qPrintable(QStringLiteral("the drain returned %1 ms before the last sample's date")
                                .arg((feeder.dateOf(int64_t(samples.size())) - returned) / 1000.0)));
        QVERIFY2(returned - drained < 1500000, qPrintable(QStringLiteral("the drain took %1 ms").arg((returned - drained) / 1000)));
    }

    // A pause while libVLC drains the end: libVLC tells its output of the
    // pause only once the drain is over, so the player's own word stops the
    // sound at once; what is left plays after Play, from where it stopped.
    void pauseWhileDraining()
    {
        SoundServer server;
        if (!server.isRunning())
            QSKIP(qPrintable(QStringLiteral("no sound server: %1").arg(server.error())));
        SoundCapture capture;
        QVERIFY2(capture.start(), qPrintable(capture.error()));
        std::unique_ptr<SoundOutput> output = SoundOutput::connect();
        QVERIFY(output);
        SoundOutputProbe probe(output.get());
        QCOMPARE(probe.setup(kRate, 1), 0);
        QTest::qWait(200); // the stream is made

        // The last second of the media, due from 0.2 s on, all handed over.
        const int64_t base = libvlc_clock() + 200000;
        Feeder feeder(probe, base, 0);
        std::vector<qint16> samples(kRate);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = Counter::value(int64_t(i));
        for (std::size_t i = 0; i < samples.size(); i += 960)
            probe.play(samples.data() + i, 960, feeder.dateOf(int64_t(i)));
        std::atomic<int64_t> pausedAt{0};
        std::thread gui([&] {
            std::this_thread::sleep_for(std::chrono::microseconds(base + 400000 - libvlc_clock()));
            pausedAt = libvlc_clock();
            output->playerPaused();
        });
        probe.drain();
        const int64_t returned = libvlc_clock();
        gui.join();
        // libVLC's own pause, after the drain, and its Play 0.4 s later.
        probe.pause(pausedAt);
        QTest::qWait(400);
        const int64_t resumedAt = libvlc_clock();
        probe.resume(resumedAt);
        QTest::qWait(900);
        probe.cleanup();
        QTest::qWait(100);

        QVERIFY2(returned - pausedAt < 60000,
                 qPrintable(QStringLiteral("the drain returned %1 ms after the pause").arg((returned - pausedAt) / 1000)));
        const std::vector<HeardSample> heard = heardCounter(capture, feeder, base - 100000, resumedAt + 900000);
        const QString text = heardPieces(heard, feeder, base);
        int64_t lastBefore = -1;
        int64_t firstAfter = -1;
        int heardInThePause = 0;
        for (const HeardSample &h : heard) {
            if (h.n < 0)
                continue;
            if (h.at < pausedAt + 50000)
                lastBefore = h.n;
            else if (h.at < resumedAt - 30000)
                ++heardInThePause;
            else if (h.at < resumedAt)
                continue;
            else if (firstAfter < 0)
                firstAfter = h.n;
        }
        QVERIFY2(heardInThePause == 0, qPrintable(QStringLiteral("%1 samples heard while paused -- %2").arg(heardInThePause).arg(text)));
        QVERIFY2(lastBefore > 0 && firstAfter > 0 && std::abs(firstAfter - lastBefore) < int64_t(kRate) / 20,
                 qPrintable(QStringLiteral("sample %1 last before the pause, %2 first after -- %3")
                                .arg(lastBefore).arg(firstAfter).arg(text)));
        const auto after = std::count_if(heard.begin(), heard.end(),
                                         [&](const HeardSample &h) { return h.n >= 0 && h.at >= resumedAt; });
        QVERIFY2(after >= int64_t(samples.size()) - firstAfter - 48,
                 qPrintable(QStringLiteral("%1 of the last %2 samples heard after the pause -- %3")
                                .arg(after).arg(int64_t(samples.size()) - firstAfter).arg(text)));
    }

    // The server stalls 6 s and answers again: no call from libVLC's side
    // waits for it meanwhile; once it answers nothing stale is heard and
    // the sound is in step within 0.5 s.
    void outlastsAStall()
    {
        SoundServer server;
        if (!server.isRunning())
            QSKIP(qPrintable(QStringLiteral("no sound server: %1").arg(server.error())));
        SoundCapture capture;
        QVERIFY2(capture.start(), qPrintable(capture.error()));
        std::unique_ptr<SoundOutput> output = SoundOutput::connect();
        QVERIFY(output);
        SoundOutputProbe probe(output.get());
        QCOMPARE(probe.setup(kRate, 1), 0);
        const int64_t base = libvlc_clock() + 200000;
        Feeder feeder(probe, base, 1500000, 1024);
        feeder.start();
        QVERIFY(waitFor([&] { return libvlc_clock() > base + 1500000; }, 5000));

        const int64_t frozen = libvlc_clock();
        server.freeze(true);
        QTest::qWait(6000);
        const int64_t thawed = libvlc_clock();
        server.freeze(false);
        QTest::qWait(1500);
        feeder.stop();
        const QString longest = probe.longestText();

        const std::vector<HeardSample> before = heardCounter(capture, feeder, base + 300000, frozen - 50000);
        std::vector<int64_t> beforeLate;
        for (const HeardSample &s : before) {
            if (s.n >= 0)
                beforeLate.push_back(lateness(s, feeder));
        }
        QVERIFY2(beforeLate.size() > kRate, "too little heard before the stall");
        const std::vector<HeardSample> after = heardCounter(capture, feeder, thawed, thawed + 1400000);
        const QString text = heardPieces(after, feeder, thawed);
        int64_t stale = 0;
        int64_t offStep = 0;
        int64_t heardInStep = 0;
        for (const HeardSample &s : after) {
            if (s.n < 0)
                continue;
            const int64_t late = lateness(s, feeder);
            if (late > 100000)
                stale += 1000000 / kRate;
            if (s.at >= thawed + 500000) {
                if (std::abs(late - median(beforeLate)) > 15000)
                    offStep += 1000000 / kRate;
                else
                    heardInStep += 1000000 / kRate;
            }
        }
        const auto back = std::find_if(after.begin(), after.end(), [&](const HeardSample &s) {
            return s.n >= 0 && std::abs(lateness(s, feeder) - median(beforeLate)) <= 15000;
        });
        if (back != after.end())
            qInfo("in step again %.0f ms after the server answers", (back->at - thawed) / 1000.0);
        QVERIFY2(stale == 0, qPrintable(QStringLiteral("%1 µs of stale sound heard -- %2").arg(stale).arg(text)));
        QVERIFY2(offStep == 0 && heardInStep > 800000,
                 qPrintable(QStringLiteral("from 0.5 s on: %1 µs off step, %2 µs in step -- %3")
                                .arg(offStep).arg(heardInStep).arg(text)));
        QVERIFY2(probe.longestUs < 20000, qPrintable(longest));
    }

    // The server restarts: the loss is said in the log, once, and the sound
    // is heard again from the next start on.
    void comesBackAfterARestart()
    {
        SoundServer server;
        if (!server.isRunning())
            QSKIP(qPrintable(QStringLiteral("no sound server: %1").arg(server.error())));
        std::unique_ptr<SoundOutput> output = SoundOutput::connect();
        QVERIFY(output);
        SoundOutputProbe probe(output.get());
        QCOMPARE(probe.setup(kRate, 1), 0);
        const int64_t base = libvlc_clock() + 200000;
        Feeder feeder(probe, base, 500000, 1024);
        feeder.start();
        QTest::qWait(800);

        LogWatch lost("sound server lost");
        QVERIFY2(server.restart(), qPrintable(server.error()));
        SoundCapture capture;
        QVERIFY2(capture.start(), qPrintable(capture.error()));
        QVERIFY2(waitFor([&] { return lost.seen() > 0; }, 2000), "the loss was not said in the log");
        // A start: the seek's flush, libVLC's sound of the new place.
        const int64_t started = libvlc_clock();
        probe.flush();
        QTest::qWait(1500);
        feeder.stop();
        QCOMPARE(lost.seen(), 1);

        const std::vector<HeardSample> heard = heardCounter(capture, feeder, started, started + 1400000);
        const QString text = heardPieces(heard, feeder, started);
        int64_t inStep = 0;
        for (const HeardSample &s : heard) {
            if (s.n >= 0 && s.at >= started + 500000 && std::abs(lateness(s, feeder)) <= 15000)
                inStep += 1000000 / kRate;
        }
        QVERIFY2(inStep >= 800000, qPrintable(QStringLiteral("%1 µs heard in step after the start -- %2").arg(inStep).arg(text)));
    }

    // libVLC playing a sound-only file hands its sound far ahead. Ten
    // seconds of it, from a seek as the player makes when it loads, heard
    // without a hole, a jump or a step: every window has tone, one stretch
    // of track, and one course against the clock throughout.
    void playsSoundOnlyWithoutHoles()
    {
        if (MediaFixture::ffmpeg().isEmpty())
            QSKIP("ffmpeg is not installed");
        const QString clip = m_media.make(QStringLiteral("tone-only.m4a"),
                                          {"-f", "lavfi", "-i",
                                           QStringLiteral("aevalsrc='%1':s=44100:d=12").arg(ToneCode::expression()),
                                           "-c:a", "aac"});
        QVERIFY2(!clip.isEmpty(), qPrintable(m_media.lastError()));
        SoundServer server;
        if (!server.isRunning())
            QSKIP(qPrintable(QStringLiteral("no sound server: %1").arg(server.error())));
        SoundCapture capture;
        QVERIFY2(capture.start(), qPrintable(capture.error()));
        std::unique_ptr<SoundOutput> output = SoundOutput::connect();
        QVERIFY(output);
        SoundOutputProbe probe(output.get());
        libvlc_instance_t *vlc = newLibVlc();
        QVERIFY(vlc);
        libvlc_media_t *m = libvlc_media_new_path(vlc, QFile::encodeName(clip).constData());
        libvlc_media_player_t *player = libvlc_media_player_new_from_media(m);
        libvlc_media_release(m);
        probe.attach(player);
        libvlc_media_player_play(player);
        QTest::qWait(400);
        const qint64 from = SoundCapture::nowUs();
        libvlc_media_player_set_time(player, 500);
        QTest::qWait(10500);
        const qint64 to = SoundCapture::nowUs();
        libvlc_media_player_stop(player);
        libvlc_media_player_release(player);
        libvlc_release(vlc);

        const std::vector<SoundWindow> windows = capture.windows();
        const StartSound s = analyseStart(windows, from, to, 500);
        const QString text = heardText(windows, from, to) + QStringLiteral(" -- ") + s.text();
        QVERIFY2(s.heard && s.gapMs < 500, qPrintable(text));
        // Ten seconds from the first sound on: tone in every window.
        const qint64 first = from + qint64(s.gapMs * 1000) + 20000;
        QStringList silent;
        for (const SoundWindow &w : windows) {
            if (w.at >= first && w.at <= first + 10000000 && w.quarter == ToneCode::kSilence)
                silent << QString::number((w.at - from) / 1000);
        }
        QVERIFY2(silent.isEmpty(), qPrintable(QStringLiteral("silent windows at %1 ms -- %2")
                                                 .arg(silent.join(QLatin1Char(' ')), text)));
        QVERIFY2(s.stretches == 1 && s.beforeMs == 0 && s.twiceMs == 0, qPrintable(text));
        // Every quarter's edge near their median course: an edge is placed
        // to 5 ms, and the start's course is followed a few ms at most.
        const std::vector<QuarterEdge> edges = quarterEdges(windows, from, to);
        QVERIFY2(edges.size() >= 35, qPrintable(text));
        std::vector<int64_t> courses;
        for (const QuarterEdge &e : edges)
            courses.push_back(e.at - qint64(e.quarter) * 250000);
        const int64_t course = median(courses);
        int64_t worst = 0;
        for (int64_t c : courses)
            worst = std::max(worst, std::abs(c - course));
        QVERIFY2(worst <= 15000, qPrintable(QStringLiteral("an edge %1 ms off the course -- %2").arg(worst / 1000.0).arg(text)));
        qInfo("%zu quarter edges within %.1f ms of their course", edges.size(), worst / 1000.0);
        QVERIFY2(probe.longestUs < 20000, qPrintable(probe.longestText()));
    }

    // Through libVLC: the server restarts while a video plays; the loss is
    // said once and the sound is back at the next start (a seek) and the
    // next media, in step.
    void libVlcThroughARestart()
    {
        const NumberedClip clip = ToneClip::make(m_media, QStringLiteral("mp4"), QStringLiteral("25"), 12);
        QVERIFY2(clip.isValid(), qPrintable(m_media.lastError()));
        SoundServer server;
        if (!server.isRunning())
            QSKIP(qPrintable(QStringLiteral("no sound server: %1").arg(server.error())));
        std::unique_ptr<SoundOutput> output = SoundOutput::connect();
        QVERIFY(output);
        SoundOutputProbe probe(output.get());
        libvlc_instance_t *vlc = newLibVlc();
        libvlc_media_t *m = libvlc_media_new_path(vlc, QFile::encodeName(clip.path).constData());
        libvlc_media_player_t *player = libvlc_media_player_new_from_media(m);
        probe.attach(player);
        libvlc_media_player_play(player);
        QTest::qWait(1500);

        LogWatch lost("sound server lost");
        QVERIFY2(server.restart(), qPrintable(server.error()));
        SoundCapture capture;
        QVERIFY2(capture.start(), qPrintable(capture.error()));
        QVERIFY2(waitFor([&] { return lost.seen() > 0; }, 2000), "the loss was not said in the log");
        // A seek.
        const qint64 seeked = SoundCapture::nowUs();
        libvlc_media_player_set_time(player, 6000);
        QTest::qWait(2000);
        // Another media.
        libvlc_media_player_stop(player);
        const qint64 opened = SoundCapture::nowUs();
        libvlc_media_player_set_media(player, m);
        libvlc_media_player_play(player);
        QTest::qWait(2000);
        const qint64 to = SoundCapture::nowUs();
        libvlc_media_player_stop(player);
        libvlc_media_player_release(player);
        libvlc_media_release(m);
        libvlc_release(vlc);
        QCOMPARE(lost.seen(), 1);

        const std::vector<SoundWindow> windows = capture.windows();
        // From the point on, one stretch of a second and more; the old place
        // may still sound a moment as the seek is made.
        const auto heardFrom = [&](qint64 fromUs, qint64 toUs, int pointMs) {
            const StartSound heard = analyseStart(windows, fromUs, toUs, pointMs);
            const QString text = heard.text() + QStringLiteral(" -- ") + heardText(windows, fromUs, toUs);
            if (!heard.heard)
                return QStringLiteral("nothing heard -- ") + text;
            const std::pair<int, int> last = heard.tracks.back();
            if (last.first > pointMs + 100 || last.second - last.first < 1000 || heard.twiceMs > 10)
                return text;
            int fromElsewhere = 0;
            for (std::size_t i = 0; i + 1 < heard.tracks.size(); ++i)
                fromElsewhere += heard.tracks[i].second - heard.tracks[i].first + 5;
            return fromElsewhere <= 30 ? QString() : text;
        };
        const QString atSeek = heardFrom(seeked, opened, 6000);
        QVERIFY2(atSeek.isEmpty(), qPrintable(QStringLiteral("the seek: ") + atSeek));
        const QString atOpen = heardFrom(opened, to, 0);
        QVERIFY2(atOpen.isEmpty(), qPrintable(QStringLiteral("the new media: ") + atOpen));
    }

    // Through libVLC: the server stalls 6 s while a video plays, and a
    // video is opened meanwhile. Its pictures come without waiting for the
    // server, no call from libVLC waits for it, and once it answers the
    // sound is in step with the pictures within 0.5 s, nothing stale heard.
    void libVlcThroughAStall()
    {
        const NumberedClip clip = ToneClip::make(m_media, QStringLiteral("mp4"), QStringLiteral("25"), 12);
        QVERIFY2(clip.isValid(), qPrintable(m_media.lastError()));
        SoundServer server;
        if (!server.isRunning())
            QSKIP(qPrintable(QStringLiteral("no sound server: %1").arg(server.error())));
        SoundCapture capture;
        QVERIFY2(capture.start(), qPrintable(capture.error()));
        std::unique_ptr<SoundOutput> output = SoundOutput::connect();
        QVERIFY(output);
        SoundOutputProbe probe(output.get());
        const char *args[] = {"--intf=dummy", "--no-video-title-show", "--no-stats"};
        libvlc_instance_t *vlc = libvlc_new(3, args);
        libvlc_media_t *m = libvlc_media_new_path(vlc, QFile::encodeName(clip.path).constData());
        libvlc_media_player_t *player = libvlc_media_player_new_from_media(m);
        probe.attach(player);
        // The pictures into memory: each one's number and the moment it was due.
        struct Pictures
        {
            std::vector<uint32_t> buffer = std::vector<uint32_t>(320 * 240);
            std::mutex mutex;
            std::vector<std::pair<int64_t, int>> shown;
        } pictures;
        libvlc_video_set_format(player, "RV32", 320, 240, 320 * 4);
        libvlc_video_set_callbacks(
            player, [](void *o, void **planes) -> void * {
                planes[0] = static_cast<Pictures *>(o)->buffer.data();
                return nullptr;
            },
            nullptr,
            [](void *o, void *) {
                auto *p = static_cast<Pictures *>(o);
                const QImage image(reinterpret_cast<const uchar *>(p->buffer.data()), 320, 240, 320 * 4,
                                   QImage::Format_RGB32);
                const int number = frameNumber(image, NumberedClip::kBits, 60);
                std::lock_guard<std::mutex> guard(p->mutex);
                p->shown.emplace_back(libvlc_clock(), number);
            },
            &pictures);
        libvlc_media_player_play(player);
        QTest::qWait(1500);

        const int64_t frozen = libvlc_clock();
        server.freeze(true);
        QTest::qWait(1000);
        // Another media opened during the stall.
        libvlc_media_player_stop(player);
        const int64_t opened = libvlc_clock();
        libvlc_media_player_set_media(player, m);
        libvlc_media_player_play(player);
        QTest::qWait(5000);
        const int64_t thawed = libvlc_clock();
        server.freeze(false);
        QTest::qWait(2000);
        const int64_t to = libvlc_clock();
        libvlc_media_player_stop(player);
        libvlc_media_player_release(player);
        libvlc_media_release(m);
        libvlc_release(vlc);
        Q_UNUSED(frozen)

        // The new media's pictures moved on during the stall.
        int lastBeforeThaw = -1;
        std::vector<int64_t> course; // µs: when a picture was due less its time
        {
            std::lock_guard<std::mutex> guard(pictures.mutex);
            for (const auto &p : pictures.shown) {
                if (p.first < opened || p.second < 0)
                    continue;
                if (p.first < thawed)
                    lastBeforeThaw = std::max(lastBeforeThaw, p.second);
                else
                    course.push_back(p.first - int64_t(p.second * clip.frameMs * 1000));
            }
        }
        QVERIFY2(lastBeforeThaw >= 75,
                 qPrintable(QStringLiteral("the media opened during the stall showed frame %1 at most in 5 s").arg(lastBeforeThaw)));
        QVERIFY2(course.size() > 20, "no pictures after the stall");
        const int64_t pictureCourse = median(course);

        // The sound against the pictures: each quarter's edge heard.
        const std::vector<SoundWindow> windows = capture.windows();
        QStringList offStep;
        int inStep = 0;
        for (const QuarterEdge &e : quarterEdges(windows, thawed, to)) {
            const int64_t off = (e.at - int64_t(e.quarter) * 250000) - pictureCourse;
            if (std::abs(off) <= 60000)
                ++inStep;
            else if (e.at >= thawed + 500000 || off > 0)
                offStep << QStringLiteral("q%1 at %2 ms: %3 ms off").arg(e.quarter).arg((e.at - thawed) / 1000).arg(off / 1000);
        }
        const QString text = heardText(windows, thawed, to);
        QVERIFY2(offStep.isEmpty(), qPrintable(offStep.join(QStringLiteral("; ")) + QStringLiteral(" -- ") + text));
        QVERIFY2(inStep >= 5, qPrintable(QStringLiteral("%1 edges in step -- %2").arg(inStep).arg(text)));
        QVERIFY2(probe.longestUs < 20000, qPrintable(probe.longestText()));
    }

    // The player's volume holds when libVLC starts its output anew (a stop
    // and a play, as MPEG-TS and MPEG-PS start afresh): every container at
    // the same level, the volume's own; outputVolume says the volume heard.
    void keepsThePlayersVolume_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("MP4, AAC") << "mp4";
        QTest::newRow("MPEG-TS, AC-3") << "ts";
    }

    void keepsThePlayersVolume()
    {
        QFETCH(QString, kind);
        const NumberedClip clip = ToneClip::make(m_media, kind, QStringLiteral("25"), 6);
        QVERIFY2(clip.isValid(), qPrintable(m_media.lastError()));
        SoundServer server;
        if (!server.isRunning())
            QSKIP(qPrintable(QStringLiteral("no sound server: %1").arg(server.error())));
        SoundCapture capture;
        QVERIFY2(capture.start(), qPrintable(capture.error()));
        VlcInstance instance(VlcCommon::args() << QStringLiteral("--vout=vdummy"));
        VlcMediaPlayer player(&instance);
        VlcMedia media(clip.path, true, &instance);
        player.audio()->setVolume(50);
        player.open(&media);
        QTest::qWait(700);
        const int firstVolume = player.audio()->outputVolume();
        player.audio()->setVolume(90);
        QTest::qWait(200);
        const qint64 firstFrom = SoundCapture::nowUs();
        QTest::qWait(600);
        const qint64 firstTo = SoundCapture::nowUs();
        player.stop();
        player.play();
        QTest::qWait(800);
        const qint64 againFrom = SoundCapture::nowUs();
        QTest::qWait(600);
        const qint64 againTo = SoundCapture::nowUs();
        player.stop();

        // The tone is 0.5 of full scale (-9.03 dB RMS); volume 90 is
        // 0.9^3 in amplitude on the server's scale (-2.75 dB), as libVLC's
        // own output sets it.
        const double expected = 20 * std::log10(0.5 / std::sqrt(2.0)) + 60 * std::log10(0.9);
        const double first = levelDb(capture.samples(firstFrom, firstTo));
        const double again = levelDb(capture.samples(againFrom, againTo));
        const QString text = QStringLiteral("%1 dB, after a stop and a play %2 dB, the volume's %3 dB")
                                 .arg(first, 0, 'f', 2).arg(again, 0, 'f', 2).arg(expected, 0, 'f', 2);
        qInfo("%s", qPrintable(text));
        QVERIFY2(std::fabs(first - expected) < 0.5 && std::fabs(again - expected) < 0.5, qPrintable(text));
        QCOMPARE(firstVolume, 50);
        QCOMPARE(player.audio()->outputVolume(), 90);
    }
};

CAPLUME_TEST_MAIN(TestSoundOutput)
#include "tst_soundoutput.moc"
