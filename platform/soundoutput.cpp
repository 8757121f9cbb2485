#include "platform/soundoutput.h"

#include <pulse/pulseaudio.h>
#include <vlc/vlc.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <thread>

namespace {
// libVLC converts its sound to this; more than two channels are mixed down.
constexpr unsigned kMaxChannels = 2;
constexpr unsigned kFallbackRate = 48000;
// A drain at the end waits this long at most.
constexpr int kDrainWaitMs = 3000;
// The server answers a connection or a new stream within this time.
constexpr int kAnswerMs = 2000;

// Waits, the loop locked, until `settled` tells the wait is over, `ms` at
// most: a server that stops answering holds neither the window nor libVLC.
// True when it settled.
template <typename Settled>
bool waitLocked(pa_threaded_mainloop *loop, int ms, Settled settled)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!settled()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        pa_threaded_mainloop_unlock(loop);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        pa_threaded_mainloop_lock(loop);
    }
    return true;
}

// The server's volume for libVLC's (1 is as recorded).
pa_volume_t serverVolume(float volume)
{
    return pa_volume_t(std::min<double>(PA_VOLUME_MAX, double(volume) * PA_VOLUME_NORM));
}

// Lets the operation run its course, the loop locked, `ms` at most.
void finish(pa_threaded_mainloop *loop, pa_operation *operation, int ms)
{
    if (!operation)
        return;
    const auto done = [operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; };
    if (!waitLocked(loop, ms, done))
        pa_operation_cancel(operation);
    pa_operation_unref(operation);
}

class Locked
{
public:
    explicit Locked(pa_threaded_mainloop *loop) : m_loop(loop) { pa_threaded_mainloop_lock(m_loop); }
    ~Locked() { pa_threaded_mainloop_unlock(m_loop); }
    Locked(const Locked &) = delete;
    Locked &operator=(const Locked &) = delete;

private:
    pa_threaded_mainloop *m_loop;
};

void forget(pa_operation *operation)
{
    if (operation)
        pa_operation_unref(operation);
}
} // namespace

std::unique_ptr<SoundOutput> SoundOutput::connect()
{
    std::unique_ptr<SoundOutput> output(new SoundOutput);
    if (!output->open())
        return nullptr;
    return output;
}

bool SoundOutput::open()
{
    m_loop = pa_threaded_mainloop_new();
    if (!m_loop)
        return false;
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "Caplume");
    if (!m_context)
        return false;
    // No server started on our behalf: without one, libVLC's own output.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return false;
    if (pa_threaded_mainloop_start(m_loop) < 0)
        return false;
    Locked lock(m_loop);
    waitLocked(m_loop, kAnswerMs, [this] { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context))
                                                   || pa_context_get_state(m_context) == PA_CONTEXT_READY; });
    return pa_context_get_state(m_context) == PA_CONTEXT_READY;
}

SoundOutput::~SoundOutput()
{
    if (m_loop) {
        pa_threaded_mainloop_lock(m_loop);
        dropStream();
        if (m_context) {
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        pa_threaded_mainloop_unlock(m_loop);
        pa_threaded_mainloop_stop(m_loop);
        pa_threaded_mainloop_free(m_loop);
    } else if (m_context) {
        pa_context_unref(m_context);
    }
}

void SoundOutput::attach(libvlc_media_player_t *player)
{
    libvlc_audio_set_callbacks(player, &SoundOutput::play, &SoundOutput::pause, &SoundOutput::resume,
                               &SoundOutput::flush, &SoundOutput::drain, this);
    libvlc_audio_set_format_callbacks(player, &SoundOutput::setup, &SoundOutput::cleanup);
    libvlc_audio_set_volume_callback(player, &SoundOutput::volume);
}

int SoundOutput::setup(void **opaque, char *format, unsigned *rate, unsigned *channels)
{
    auto *self = static_cast<SoundOutput *>(*opaque);
    std::memcpy(format, "S16N", 4);
    if (*rate == 0 || *rate > PA_RATE_MAX)
        *rate = kFallbackRate;
    *channels = std::min(std::max(*channels, 1u), kMaxChannels);
    Locked lock(self->m_loop);
    return self->createStream(*rate, *channels) ? 0 : -1;
}

void SoundOutput::cleanup(void *opaque)
{
    auto *self = static_cast<SoundOutput *>(opaque);
    Locked lock(self->m_loop);
    self->dropStream();
}

bool SoundOutput::createStream(unsigned rate, unsigned channels)
{
    dropStream();
    if (pa_context_get_state(m_context) != PA_CONTEXT_READY)
        return false;
    pa_sample_spec sample;
    sample.format = PA_SAMPLE_S16NE;
    sample.rate = rate;
    sample.channels = uint8_t(channels);
    m_stream = pa_stream_new(m_context, "Caplume", &sample, nullptr);
    if (!m_stream)
        return false;
    // A start waits corked until its first sample is written; run dry, the
    // stream waits for a little sound again instead of running on (what is
    // written then would fall behind what it played).
    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(pa_usec_to_bytes(100000, &sample));
    attr.prebuf = uint32_t(pa_usec_to_bytes(10000, &sample));
    attr.minreq = uint32_t(-1);
    attr.fragsize = uint32_t(-1);
    pa_cvolume volume;
    pa_cvolume_set(&volume, sample.channels, serverVolume(m_volume));
    const auto flags = pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE
                                         | PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED
                                         | (m_mute ? PA_STREAM_START_MUTED : 0));
    if (pa_stream_connect_playback(m_stream, nullptr, &attr, flags, &volume, nullptr) < 0) {
        dropStream();
        return false;
    }
    waitLocked(m_loop, kAnswerMs, [this] { return !PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream))
                                                   || pa_stream_get_state(m_stream) == PA_STREAM_READY; });
    if (pa_stream_get_state(m_stream) != PA_STREAM_READY) {
        dropStream();
        return false;
    }
    // The first sample is placed by the stream's delay: known before it.
    finish(m_loop, pa_stream_update_timing_info(m_stream, nullptr, nullptr), kAnswerMs);
    m_rate = rate;
    m_frameBytes = pa_frame_size(&sample);
    m_starting = true;
    m_kept.clear();
    m_corked = true;
    m_paused = false;
    return true;
}

void SoundOutput::dropStream()
{
    if (!m_stream)
        return;
    pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
    m_stream = nullptr;
}

void SoundOutput::writeSilence(int64_t us)
{
    std::size_t bytes = std::size_t(us * m_rate / 1000000) * m_frameBytes;
    m_endDate += us;
    while (bytes > 0) {
        if (m_silence.empty())
            m_silence.assign(64 * 1024, 0);
        const std::size_t chunk = std::min(bytes, m_silence.size() / m_frameBytes * m_frameBytes);
        pa_stream_write(m_stream, m_silence.data(), chunk, nullptr, 0, PA_SEEK_RELATIVE);
        bytes -= chunk;
    }
}

void SoundOutput::writeSound(const char *data, std::size_t frames)
{
    pa_stream_write(m_stream, data, frames * m_frameBytes, nullptr, 0, PA_SEEK_RELATIVE);
    m_endDate += int64_t(frames) * 1000000 / m_rate;
}

int64_t SoundOutput::sinkDelay() const
{
    const pa_timing_info *timing = pa_stream_get_timing_info(m_stream);
    return timing ? int64_t(timing->sink_usec + timing->transport_usec) : 0;
}

int64_t SoundOutput::heardAtNow() const
{
    pa_usec_t latency = 0;
    int negative = 0;
    if (pa_stream_get_latency(m_stream, &latency, &negative) != 0)
        return -1;
    return libvlc_clock() + (negative ? -int64_t(latency) : int64_t(latency));
}

void SoundOutput::place(const char *data, std::size_t frames, int64_t pts, int64_t tolerance)
{
    const int64_t early = pts - m_endDate;
    if (early > tolerance) {
        // Too early (a start, a gap in libVLC's dates): silence until its date.
        writeSilence(early);
    } else if (early < -tolerance) {
        // Too late: its late part is never heard.
        const std::size_t late = std::size_t(-early * m_rate / 1000000);
        if (late >= frames)
            return;
        data += late * m_frameBytes;
        frames -= late;
    }
    writeSound(data, frames);
}

void SoundOutput::letGo()
{
    // The stream stands empty: its first sample is heard the sink's own
    // delay after it is let go, now.
    m_endDate = libvlc_clock() + sinkDelay();
    for (const Block &block : m_kept)
        place(block.data.data(), block.data.size() / m_frameBytes, block.pts, 0);
    m_kept.clear();
    m_starting = false;
    cork(false);
}

void SoundOutput::play(void *opaque, const void *samples, unsigned count, int64_t pts)
{
    auto *self = static_cast<SoundOutput *>(opaque);
    Locked lock(self->m_loop);
    pa_stream *stream = self->m_stream;
    if (!stream || pa_stream_get_state(stream) != PA_STREAM_READY || count == 0)
        return;
    const auto *data = static_cast<const char *>(samples);
    if (self->m_starting) {
        const std::size_t bytes = count * self->m_frameBytes;
        // Bounded: libVLC hands over a second or two ahead.
        if (self->m_kept.size() < kMaxKept)
            self->m_kept.push_back({pts, std::vector<char>(data, data + bytes)});
        if (!self->m_paused)
            self->letGo();
        return;
    }
    int64_t tolerance = kDriftUs;
    if (!self->m_corked) {
        // Run dry (libVLC late with its sound): what is written now plays
        // after the sink's own delay, not where the last sound ended.
        const int64_t now = libvlc_clock();
        const int64_t soonest = now + self->sinkDelay();
        if (self->m_endDate < soonest) {
            self->m_endDate = soonest;
            tolerance = 0;
        } else if (now - self->m_uncorkedAt > kSettleUs) {
            // The server's word on where the end is, when it strays from
            // ours (the sound card's clock).
            const int64_t heard = self->heardAtNow();
            if (heard >= 0 && std::abs(heard - self->m_endDate) > kDriftUs) {
                self->m_endDate = heard;
                tolerance = 0;
            }
        }
    }
    self->place(data, count, pts, tolerance);
}

void SoundOutput::cork(bool corked)
{
    if (!m_stream || m_corked == corked)
        return;
    m_corked = corked;
    if (!corked)
        m_uncorkedAt = libvlc_clock();
    forget(pa_stream_cork(m_stream, corked ? 1 : 0, nullptr, nullptr));
}

void SoundOutput::pause(void *opaque, int64_t)
{
    auto *self = static_cast<SoundOutput *>(opaque);
    Locked lock(self->m_loop);
    self->m_paused = true;
    self->m_pausedAt = libvlc_clock();
    self->cork(true);
}

void SoundOutput::resume(void *opaque, int64_t)
{
    auto *self = static_cast<SoundOutput *>(opaque);
    Locked lock(self->m_loop);
    if (!self->m_paused)
        return;
    self->m_paused = false;
    if (self->m_starting) {
        if (!self->m_kept.empty())
            self->letGo();
        return;
    }
    // What is queued plays as much later as the pause lasted, as do
    // libVLC's dates.
    self->m_endDate += libvlc_clock() - self->m_pausedAt;
    self->cork(false);
}

void SoundOutput::flush(void *opaque, int64_t)
{
    auto *self = static_cast<SoundOutput *>(opaque);
    Locked lock(self->m_loop);
    if (!self->m_stream)
        return;
    self->cork(true);
    forget(pa_stream_flush(self->m_stream, nullptr, nullptr));
    self->m_kept.clear();
    self->m_starting = true;
}

void SoundOutput::drain(void *opaque)
{
    auto *self = static_cast<SoundOutput *>(opaque);
    Locked lock(self->m_loop);
    if (!self->m_stream || self->m_corked)
        return;
    finish(self->m_loop, pa_stream_drain(self->m_stream, nullptr, nullptr), kDrainWaitMs);
}

void SoundOutput::volume(void *opaque, float volume, bool mute)
{
    auto *self = static_cast<SoundOutput *>(opaque);
    Locked lock(self->m_loop);
    self->m_volume = volume;
    self->m_mute = mute;
    self->applyVolume();
}

void SoundOutput::applyVolume()
{
    if (!m_stream || pa_stream_get_state(m_stream) != PA_STREAM_READY)
        return;
    const uint32_t index = pa_stream_get_index(m_stream);
    pa_cvolume volume;
    pa_cvolume_set(&volume, pa_stream_get_sample_spec(m_stream)->channels, serverVolume(m_volume));
    // The server applies both to what it mixes from now on, not to what is
    // queued ahead: a start's mute falls where it is asked.
    forget(pa_context_set_sink_input_volume(m_context, index, &volume, nullptr, nullptr));
    forget(pa_context_set_sink_input_mute(m_context, index, m_mute ? 1 : 0, nullptr, nullptr));
}
