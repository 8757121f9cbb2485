#ifndef SOUNDOUTPUT_H
#define SOUNDOUTPUT_H

#include <cstdint>
#include <memory>
#include <vector>

struct libvlc_media_player_t;
struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;

// The player's sound, taken from libVLC's audio callbacks and played through
// the PulseAudio server (PipeWire's too), each sample at the moment libVLC
// dates it.
//
// libVLC's own PulseAudio output starts its stream as soon as the sound it
// was handed (dated ahead, from its buffering) covers the time to wait: at
// every start in MPEG-TS and M2TS (their clock lead puts the sound ~0.8 s
// ahead), and at libVLC's own start of any file, the first stretch plays at
// once over a picture that stands, then silence while the pictures catch
// up. Here the stream waits with silence until the first sample's date, and
// sound that comes too late for its date is dropped, so the sound is in step
// with the pictures from the first sample.
//
// libVLC calls it on its sound threads, the volume and mute also on the
// caller's; every PulseAudio call runs under the threaded main loop's lock.
class SoundOutput
{
public:
    // The server answers: a sound output for one player. Null when there is
    // none (libVLC's own output plays then).
    static std::unique_ptr<SoundOutput> connect();
    ~SoundOutput();
    SoundOutput(const SoundOutput &) = delete;
    SoundOutput &operator=(const SoundOutput &) = delete;

    // libVLC hands this player's sound here from its next start on.
    void attach(libvlc_media_player_t *player);

    // How far a sample may be heard off its date before it is placed again
    // (silence written, or sound dropped), once playing; a start is placed
    // exactly.
    static constexpr int64_t kDriftUs = 30000;
    // The server's word on where the stream is counts from this long after
    // it was let go.
    static constexpr int64_t kSettleUs = 500000;
    // A start keeps this many of libVLC's blocks at most while paused.
    static constexpr std::size_t kMaxKept = 1000;

private:
    SoundOutput() = default;
    bool open();

    static int setup(void **opaque, char *format, unsigned *rate, unsigned *channels);
    static void cleanup(void *opaque);
    static void play(void *opaque, const void *samples, unsigned count, int64_t pts);
    static void pause(void *opaque, int64_t pts);
    static void resume(void *opaque, int64_t pts);
    static void flush(void *opaque, int64_t pts);
    static void drain(void *opaque);
    static void volume(void *opaque, float volume, bool mute);

    bool createStream(unsigned rate, unsigned channels);
    void dropStream();
    void applyVolume();
    void cork(bool corked);
    // A start's sound, kept until the stream is let go.
    struct Block
    {
        int64_t pts;
        std::vector<char> data;
    };
    // Places what a start kept on its dates and lets the stream go.
    void letGo();
    // Writes `us` of silence, or `frames` of sound from `pts` on, dropping
    // what is too late for its date (beyond `tolerance`, µs); the end's date
    // moves on.
    void place(const char *data, std::size_t frames, int64_t pts, int64_t tolerance);
    // Writes `us` of silence, or `frames` of sound; the end's date moves on.
    void writeSilence(int64_t us);
    void writeSound(const char *data, std::size_t frames);
    // From the moment the server takes a sample to when it is heard.
    int64_t sinkDelay() const;
    // When a sample written now would be heard, as the server tells; -1
    // when it does not know yet.
    int64_t heardAtNow() const;

    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    pa_stream *m_stream = nullptr;
    unsigned m_rate = 0;
    std::size_t m_frameBytes = 0;
    // A run starts (a new stream, after a flush): the stream waits, corked
    // and empty, its sound kept until it is let go (libVLC may hand it over
    // while still paused), then placed on its dates exactly.
    bool m_starting = true;
    std::vector<Block> m_kept;
    // libVLC paused.
    bool m_paused = false;
    int64_t m_pausedAt = 0;
    bool m_corked = true;
    // When the stream was last let go: the server's timing lags a while.
    int64_t m_uncorkedAt = 0;
    // When the end of what was written will be heard (libVLC's clock, µs).
    int64_t m_endDate = 0;
    float m_volume = 1.0f;
    bool m_mute = false;
    std::vector<char> m_silence;
};

#endif // SOUNDOUTPUT_H
