#ifndef SOUNDOUTPUT_H
#define SOUNDOUTPUT_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

struct libvlc_media_player_t;
struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;

// libVLC's sound kept with its dates, and the frames a stream is given so
// that each sample is heard at its date. Plain arithmetic: the output hands
// it what the server says and writes what it fills.
//
// A run is the stream playing without a break: its frame n is heard at
// start + n / rate, reckoned from the frame count, so no rounding adds up.
// libVLC's blocks are placed on that timeline: silence before a block that
// comes early, its late part dropped, blocks that follow each other written
// back to back. The server's clock may drift from libVLC's: a small error
// it reports is followed a frame at a time (one dropped or doubled), a large
// one that lasts is made up in one step.
class SoundSchedule
{
public:
    // A block is placed where its date falls, to the frame; libVLC rounds
    // its dates to the microsecond.
    static constexpr int64_t kSlackFrames = 1;
    // Below this error the server's word is left alone; following stops
    // once the error is below kQuietUs.
    static constexpr int64_t kDeadUs = 2000;
    static constexpr int64_t kQuietUs = 500;
    // At most one frame in this many is dropped or doubled to follow.
    static constexpr int64_t kFollowEvery = 200;
    // An error beyond kStepUs in every reading for kStepAfterUs is made up in
    // one step.
    static constexpr int64_t kStepUs = 50000;
    static constexpr int64_t kStepAfterUs = 500000;
    // The server's word counts from this long after a resume or a step.
    static constexpr int64_t kSettleUs = 200000;
    // Readings are smoothed over about this long.
    static constexpr int64_t kSmoothUs = 500000;
    // Sound kept at most (libVLC hands it over up to two seconds ahead).
    static constexpr int64_t kKeptUs = 4000000;

    void setFormat(unsigned rate, std::size_t frameBytes);
    unsigned rate() const { return m_rate; }
    std::size_t frameBytes() const { return m_frameBytes; }

    // libVLC hands over `frames` frames, the first due at `date`.
    void push(const char *data, std::size_t frames, int64_t date);
    // Drops every block that ends before `date` (too late to be heard).
    void dropEndedBefore(int64_t date);
    void clear();
    bool empty() const { return m_blocks.empty(); }
    // The date after the last frame kept; `none` when nothing is kept.
    int64_t keptUntil(int64_t none) const;
    // libVLC's dates moved on (a pause): everything kept, the run's dates
    // and the cut move `us` later.
    void shift(int64_t us, int64_t now);
    // Frames dated before `date` are dropped, up to the first one written.
    void cut(int64_t date);
    void uncut() { m_cutting = false; }

    // A run starts: its next frame is heard at `date`.
    void start(int64_t date, int64_t now);
    void stop() { m_running = false; }
    bool running() const { return m_running; }
    // When the run's frame `frame` is heard; the next one to be written.
    int64_t dateOf(int64_t frame) const;
    int64_t nextDate() const { return dateOf(m_written); }
    int64_t written() const { return m_written; }

    // Fills up to `frames` frames into `out`, in the run: silence until the
    // date of the next frame kept, the frames kept on their dates. Fewer when
    // nothing more is kept.
    std::size_t fill(char *out, std::size_t frames);

    // The server says the next frame written will be heard at `date`. Its
    // first word in a run places the run where no sound was written yet:
    // until then no sound is written past the run's first 10 ms.
    void heard(int64_t date, int64_t now);
    bool heardYet() const { return m_heardYet; }
    // Frames dropped or doubled to follow, and steps, since the format was
    // set.
    int64_t followed() const { return m_followed; }
    int steps() const { return m_steps; }

private:
    struct Block
    {
        int64_t date;
        std::size_t frames;
        std::size_t first; // frames written or dropped
        bool placed;       // its next frame follows the last one written
        std::vector<char> data;
    };
    // The run's frame at which a sample dated `date` is heard.
    int64_t frameOf(int64_t date) const;
    void unplace();

    unsigned m_rate = 48000;
    std::size_t m_frameBytes = 2;
    std::deque<Block> m_blocks;
    bool m_cutting = false;
    int64_t m_cutDate = 0;

    bool m_running = false;
    // Frame m_anchorFrame of the run is heard at m_anchorDate.
    int64_t m_anchorDate = 0;
    int64_t m_anchorFrame = 0;
    int64_t m_written = 0;
    bool m_soundWritten = false;
    bool m_heardYet = false;
    int64_t m_settleUntil = 0;
    // Following the server: its smoothed error (µs, > 0: heard later than
    // reckoned), the frames still to drop (> 0) or double (< 0).
    bool m_smoothing = false;
    double m_error = 0;
    int64_t m_lastReading = 0;
    int64_t m_follow = 0;
    int64_t m_sinceFollow = 0;
    int64_t m_bigSince = -1;
    bool m_bigLater = false;
    int64_t m_followed = 0;
    int m_steps = 0;
};

// The player's sound, taken from libVLC's audio callbacks and played through
// the PulseAudio server (PipeWire's too), each sample at the moment libVLC
// dates it.
//
// No call made on libVLC's threads or the GUI thread waits for the server:
// libVLC's sound is kept here and written as the server asks for it, the
// stream is made and the server reached again in the background. A server
// that stops answering plays nothing meanwhile; a server lost is said in the
// log and reached again at the next start, the next media, or while sound
// keeps coming.
//
// libVLC calls it on its sound threads, the volume and mute also on the
// caller's; every PulseAudio call runs under the threaded main loop's lock,
// which guards the rest too.
class SoundOutput
{
public:
    // A sound server is there (it may not answer yet): a sound output for one
    // player. Null when there is none (libVLC's own output plays then).
    static std::unique_ptr<SoundOutput> connect();
    ~SoundOutput();
    SoundOutput(const SoundOutput &) = delete;
    SoundOutput &operator=(const SoundOutput &) = delete;

    // libVLC hands this player's sound here from its next start on.
    void attach(libvlc_media_player_t *player);
    // The output attached to libVLC's player, if any.
    static SoundOutput *attachedTo(libvlc_media_player_t *player);

    // From now on nothing more is heard: what is queued in the server is
    // dropped at once, what libVLC hands over is kept (bounded) with its
    // dates.
    void hold();
    // The held sound comes on: samples dated before `date` (libvlc_clock()
    // µs) are dropped, the rest play on their dates (silence before the
    // first). A date already past: what is too late is dropped, the rest
    // plays in step.
    void openAt(int64_t date);
    // As openAt, from the first sample libVLC hands over (media without
    // pictures).
    void openNow();
    // As openAt, from the point `pointUs` (the file's time) in the first
    // block of sound libVLC hands over after its next flush: its seek to
    // the point's time lands on the block that holds it (blocks as long as
    // that one from the file's start), where no picture tells when the
    // point comes (a still picture). Until then an openAt or openNow opens
    // as usual; once open from the landing they leave it as it is. hold()
    // undoes it.
    void openAtLanding(int64_t pointUs);
    // How long libVLC's blocks of sound last, from the last one it handed
    // over (0 before the first).
    int64_t blockUs() const;
    // Where to send libVLC's seek (ms, the file's time) for a landing at the
    // point `pointMs` with blocks of `blockUs`: a point within a few
    // milliseconds of a block's edge is moved into its block, so that the
    // seek does not land on the neighbour.
    static int64_t landingSeekMs(int64_t pointMs, int64_t blockUs);
    static constexpr int64_t kLandingMarginUs = 3000;

    // The player was paused. libVLC tells its output of a pause only once
    // its end's drain is over: meanwhile the sound stops here, and the rest
    // waits for libVLC's Play.
    void playerPaused();

    // The player's volume (1 is as recorded). From then on the volume libVLC
    // tells is not taken: each new output of its own (after every stop)
    // starts at 1 and says so. Its mute is.
    void setVolume(float volume);
    float volume() const { return m_volume; }

private:
    friend struct SoundOutputProbe;
    SoundOutput() = default;
    bool begin();

    static int setup(void **opaque, char *format, unsigned *rate, unsigned *channels);
    static void cleanup(void *opaque);
    static void play(void *opaque, const void *samples, unsigned count, int64_t pts);
    static void pause(void *opaque, int64_t pts);
    static void resume(void *opaque, int64_t pts);
    static void flush(void *opaque, int64_t pts);
    static void drain(void *opaque);
    static void volumeChanged(void *opaque, float volume, bool mute);

    static void contextChanged(pa_context *context, void *opaque);
    static void streamChanged(pa_stream *stream, void *opaque);
    static void writable(pa_stream *stream, std::size_t bytes, void *opaque);
    static void ranDry(pa_stream *stream, void *opaque);
    static void timingUpdated(pa_stream *stream, void *opaque);
    static void timingAnswered(pa_stream *stream, int success, void *opaque);

    // The server is reached (again) when it is lost; a stream is made for
    // libVLC's format when there is none.
    void reach();
    void dropContext();
    void createStream();
    void dropStream();
    // The stream stops playing and drops what it holds: a new run follows.
    void stopRun();
    // Writes what the server asks for; a run starts once the sound may be
    // heard and there is sound.
    void writeSome();
    void cork(bool corked);
    void applyVolume();
    // The server is asked where the stream is now; its answer counts.
    void askTiming();
    // From writing a run's first sample to hearing it, as far as is known
    // before the server says: the way to the server. A sink takes a new
    // stream in at once, rewinding what it mixed ahead; its own delay, which
    // can be seconds when no stream asks for less, would only drop sound.
    int64_t startDelay() const;

    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    // The context reached the server (a loss is told once).
    bool m_connected = false;
    int64_t m_lastReach = 0;
    bool m_reachOnPlay = false;
    pa_stream *m_stream = nullptr;
    bool m_streamReady = false;
    // The server answered about the stream since it was made, and since
    // the last time it was asked.
    bool m_timingKnown = false;
    bool m_timingFresh = false;
    int m_timingAsked = 0;
    // When the server last answered about the stream, and whether it is
    // taken for stalled.
    int64_t m_lastAnswer = 0;
    bool m_stalled = false;
    // libVLC waits in the end's drain.
    bool m_draining = false;
    // The format libVLC set up; 0 when none.
    unsigned m_rate = 0;
    unsigned m_channels = 0;
    SoundSchedule m_schedule;
    bool m_held = false;
    // openAtLanding: waiting for libVLC's flush, then for its first sample,
    // then open from it.
    enum class Landing { None, Armed, Flushed, Open };
    Landing m_landing = Landing::None;
    int64_t m_landingPoint = 0;
    int64_t m_blockUs = 0;
    bool m_paused = false;
    int64_t m_pausedAt = 0;
    bool m_corked = true;
    bool m_dry = false;
    // The player set the volume here: libVLC's word on it is not taken.
    bool m_playerVolume = false;
    std::atomic<float> m_volume{1.0f};
    bool m_mute = false;
    libvlc_media_player_t *m_player = nullptr;
};

#endif // SOUNDOUTPUT_H
