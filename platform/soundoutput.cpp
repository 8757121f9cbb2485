#include "platform/soundoutput.h"

#include <pulse/pulseaudio.h>
#include <vlc/vlc.h>

#include <QDebug>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

namespace {
// libVLC converts its sound to this; more than two channels are mixed down.
constexpr unsigned kMaxChannels = 2;
constexpr unsigned kFallbackRate = 48000;
// A server's socket takes the connection at once, whether the server
// answers or not; without a server the attempt fails at once.
constexpr int kFindMs = 250;
// A lost server is tried again at most this often while sound keeps coming.
constexpr int64_t kReachEveryUs = 1000000;
// A server that has not answered about a playing stream for this long has
// stalled: what it holds is stale by the time it answers.
constexpr int64_t kStallUs = 1000000;
// The server's word on the stream's timing counts while it is this fresh.
constexpr int64_t kFreshUs = 300000;
// The way to the server takes no longer than this: a longer one measured
// is a reply held up (a stall), not the way.
constexpr int64_t kMostTransportUs = 50000;
// libVLC's sound this late is never heard: it is not kept.
constexpr int64_t kStaleUs = 1000000;
// The end's drain waits at most this long, and this long past the last
// sample's date.
constexpr int64_t kDrainMostUs = 4000000;
constexpr int64_t kDrainAfterUs = 50000;
// About this much is queued in the server; it starts playing a run once
// this much is written.
constexpr int64_t kTargetUs = 100000;
constexpr int64_t kPrebufUs = 10000;

int64_t floorDiv(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

int64_t ceilDiv(int64_t a, int64_t b)
{
    return -floorDiv(-a, b);
}

// The server's volume for libVLC's (1 is as recorded), as libVLC's own
// PulseAudio output sets it.
pa_volume_t serverVolume(float volume)
{
    return pa_volume_t(std::min<double>(PA_VOLUME_MAX, double(volume) * PA_VOLUME_NORM));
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

// Which output each libVLC player hands its sound to.
struct Attached
{
    std::mutex mutex;
    std::vector<std::pair<libvlc_media_player_t *, SoundOutput *>> outputs;
};

Attached &attached()
{
    static Attached all;
    return all;
}
} // namespace

void SoundSchedule::setFormat(unsigned rate, std::size_t frameBytes)
{
    m_rate = rate > 0 ? rate : kFallbackRate;
    m_frameBytes = frameBytes > 0 ? frameBytes : 2;
    clear();
    m_running = false;
    m_followed = 0;
    m_steps = 0;
}

void SoundSchedule::push(const char *data, std::size_t frames, int64_t date)
{
    if (frames == 0)
        return;
    m_blocks.push_back({date, frames, 0, false, std::vector<char>(data, data + frames * m_frameBytes)});
    // Bounded: the oldest goes first.
    while (m_blocks.size() > 1 && keptUntil(0) - m_blocks.front().date > kKeptUs)
        m_blocks.pop_front();
}

void SoundSchedule::dropEndedBefore(int64_t date)
{
    while (!m_blocks.empty()) {
        const Block &b = m_blocks.front();
        if (b.date + floorDiv(int64_t(b.frames) * 1000000, m_rate) >= date)
            break;
        m_blocks.pop_front();
    }
}

void SoundSchedule::clear()
{
    m_blocks.clear();
}

int64_t SoundSchedule::keptUntil(int64_t none) const
{
    if (m_blocks.empty())
        return none;
    const Block &b = m_blocks.back();
    return b.date + floorDiv(int64_t(b.frames) * 1000000, m_rate);
}

void SoundSchedule::shift(int64_t us, int64_t now)
{
    for (Block &b : m_blocks)
        b.date += us;
    m_cutDate += us;
    if (m_running) {
        m_anchorDate += us;
        m_settleUntil = now + kSettleUs;
        m_bigSince = -1;
    }
}

void SoundSchedule::cut(int64_t date)
{
    m_cutting = true;
    m_cutDate = date;
    unplace();
}

void SoundSchedule::unplace()
{
    if (!m_blocks.empty())
        m_blocks.front().placed = false;
}

void SoundSchedule::start(int64_t date, int64_t now)
{
    m_running = true;
    m_anchorDate = date;
    m_anchorFrame = 0;
    m_written = 0;
    m_soundWritten = false;
    m_heardYet = false;
    m_settleUntil = now;
    m_smoothing = false;
    m_follow = 0;
    m_sinceFollow = 0;
    m_bigSince = -1;
    unplace();
}

int64_t SoundSchedule::dateOf(int64_t frame) const
{
    return m_anchorDate + floorDiv((frame - m_anchorFrame) * 1000000, m_rate);
}

int64_t SoundSchedule::frameOf(int64_t date) const
{
    return m_anchorFrame + floorDiv((date - m_anchorDate) * int64_t(m_rate) * 2 + 1000000, 2000000);
}

std::size_t SoundSchedule::fill(char *out, std::size_t frames)
{
    const std::size_t size = m_frameBytes;
    const double frameUs = 1e6 / m_rate;
    std::size_t done = 0;
    while (done < frames && !m_blocks.empty()) {
        Block &b = m_blocks.front();
        if (!b.placed) {
            if (m_cutting) {
                const int64_t before = ceilDiv((m_cutDate - b.date) * int64_t(m_rate), 1000000);
                if (before >= int64_t(b.frames)) {
                    m_blocks.pop_front();
                    continue;
                }
                b.first = std::max<std::size_t>(b.first, std::size_t(std::max<int64_t>(before, 0)));
            }
            const int64_t early = frameOf(b.date) + int64_t(b.first) - m_written;
            if (early > kSlackFrames) {
                // Silence until its date.
                const std::size_t n = std::size_t(std::min<int64_t>(early, int64_t(frames - done)));
                std::memset(out + done * size, 0, n * size);
                done += n;
                m_written += int64_t(n);
                continue;
            }
            if (early < -kSlackFrames) {
                // Its late part is never heard.
                b.first += std::size_t(-early);
                if (b.first >= b.frames) {
                    m_blocks.pop_front();
                    continue;
                }
            }
            b.placed = true;
            m_cutting = false;
        }
        std::size_t n = std::min(b.frames - b.first, frames - done);
        if (!m_heardYet) {
            // The server's first word places the run: sound waits for it,
            // but for what is due at once.
            const int64_t room = m_rate / 100 - m_written;
            if (room <= 0)
                break;
            n = std::min<std::size_t>(n, std::size_t(room));
        }
        if (m_follow != 0) {
            if (m_sinceFollow >= kFollowEvery) {
                m_sinceFollow = 0;
                ++m_followed;
                if (m_follow > 0) {
                    // Heard later than reckoned: a frame fewer, and the
                    // run's frames are heard a frame later.
                    ++b.first;
                    --m_anchorFrame;
                    --m_follow;
                    m_error -= frameUs;
                    if (b.first >= b.frames)
                        m_blocks.pop_front();
                } else {
                    // Heard sooner: this frame twice.
                    std::memcpy(out + done * size, b.data.data() + b.first * size, size);
                    ++done;
                    ++m_written;
                    ++m_anchorFrame;
                    ++m_follow;
                    m_error += frameUs;
                    m_soundWritten = true;
                }
                continue;
            }
            n = std::min<std::size_t>(n, std::size_t(kFollowEvery - m_sinceFollow));
        }
        std::memcpy(out + done * size, b.data.data() + b.first * size, n * size);
        done += n;
        m_written += int64_t(n);
        m_sinceFollow += int64_t(n);
        m_soundWritten = true;
        b.first += n;
        if (b.first >= b.frames)
            m_blocks.pop_front();
    }
    return done;
}

void SoundSchedule::heard(int64_t date, int64_t now)
{
    if (!m_running)
        return;
    if (!m_heardYet) {
        m_heardYet = true;
        // Only silence written so far: the run is where the server says.
        if (!m_soundWritten) {
            m_anchorDate = date;
            m_anchorFrame = m_written;
            unplace();
            return;
        }
    }
    if (now < m_settleUntil)
        return;
    const int64_t error = date - nextDate();
    if (std::abs(error) > kStepUs) {
        // A reading far off is taken only when they all are, for a while.
        const bool later = error > 0;
        if (m_bigSince < 0 || later != m_bigLater) {
            m_bigSince = now;
            m_bigLater = later;
            return;
        }
        if (now - m_bigSince < kStepAfterUs)
            return;
        m_anchorDate = date;
        m_anchorFrame = m_written;
        m_smoothing = false;
        m_follow = 0;
        m_bigSince = -1;
        m_settleUntil = now + kSettleUs;
        ++m_steps;
        unplace();
        return;
    }
    m_bigSince = -1;
    if (!m_smoothing) {
        m_smoothing = true;
        m_error = double(error);
    } else {
        const double k = std::min(1.0, double(now - m_lastReading) / double(kSmoothUs));
        m_error += k * (double(error) - m_error);
    }
    m_lastReading = now;
    const double limit = m_follow != 0 ? double(kQuietUs) : double(kDeadUs);
    m_follow = std::fabs(m_error) > limit ? std::llround(m_error * m_rate / 1e6) : 0;
}

std::unique_ptr<SoundOutput> SoundOutput::connect()
{
    std::unique_ptr<SoundOutput> output(new SoundOutput);
    if (!output->begin())
        return nullptr;
    return output;
}

bool SoundOutput::begin()
{
    m_loop = pa_threaded_mainloop_new();
    if (!m_loop || pa_threaded_mainloop_start(m_loop) < 0)
        return false;
    Locked lock(m_loop);
    reach();
    // Waits for the socket, not for the server's answer.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFindMs);
    while (m_context && pa_context_get_state(m_context) <= PA_CONTEXT_CONNECTING
           && std::chrono::steady_clock::now() < until) {
        pa_threaded_mainloop_unlock(m_loop);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        pa_threaded_mainloop_lock(m_loop);
    }
    return m_context && PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context));
}

SoundOutput::~SoundOutput()
{
    {
        Attached &all = attached();
        std::lock_guard<std::mutex> guard(all.mutex);
        all.outputs.erase(std::remove_if(all.outputs.begin(), all.outputs.end(),
                                         [this](const auto &entry) { return entry.second == this; }),
                          all.outputs.end());
    }
    if (!m_loop)
        return;
    pa_threaded_mainloop_lock(m_loop);
    dropStream();
    dropContext();
    pa_threaded_mainloop_unlock(m_loop);
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
}

void SoundOutput::attach(libvlc_media_player_t *player)
{
    {
        Attached &all = attached();
        std::lock_guard<std::mutex> guard(all.mutex);
        all.outputs.emplace_back(player, this);
    }
    libvlc_audio_set_callbacks(player, &SoundOutput::play, &SoundOutput::pause, &SoundOutput::resume,
                               &SoundOutput::flush, &SoundOutput::drain, this);
    libvlc_audio_set_format_callbacks(player, &SoundOutput::setup, &SoundOutput::cleanup);
    libvlc_audio_set_volume_callback(player, &SoundOutput::volumeChanged);
}

SoundOutput *SoundOutput::attachedTo(libvlc_media_player_t *player)
{
    Attached &all = attached();
    std::lock_guard<std::mutex> guard(all.mutex);
    for (const auto &entry : all.outputs) {
        if (entry.first == player)
            return entry.second;
    }
    return nullptr;
}

void SoundOutput::reach()
{
    if (m_context && PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context))) {
        if (pa_context_get_state(m_context) == PA_CONTEXT_READY && m_rate > 0 && !m_stream)
            createStream();
        return;
    }
    dropStream();
    dropContext();
    m_lastReach = libvlc_clock();
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "Caplume");
    if (!m_context)
        return;
    pa_context_set_state_callback(m_context, &SoundOutput::contextChanged, this);
    // No server started on our behalf: without one, libVLC's own output.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        dropContext();
}

void SoundOutput::dropContext()
{
    if (!m_context)
        return;
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
    m_connected = false;
}

void SoundOutput::contextChanged(pa_context *context, void *opaque)
{
    auto *self = static_cast<SoundOutput *>(opaque);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        self->m_connected = true;
        if (self->m_rate > 0 && !self->m_stream)
            self->createStream();
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        if (self->m_connected)
            qWarning() << "sound server lost:" << pa_strerror(pa_context_errno(context));
        self->m_connected = false;
        // What libVLC hands over meanwhile is kept, and placed on its dates
        // once the server is back.
        self->dropStream();
        self->m_schedule.stop();
        break;
    default:
        break;
    }
}

void SoundOutput::createStream()
{
    dropStream();
    pa_sample_spec sample;
    sample.format = PA_SAMPLE_S16NE;
    sample.rate = m_rate;
    sample.channels = uint8_t(m_channels);
    m_stream = pa_stream_new(m_context, "Caplume", &sample, nullptr);
    if (!m_stream)
        return;
    pa_stream_set_state_callback(m_stream, &SoundOutput::streamChanged, this);
    pa_stream_set_write_callback(m_stream, &SoundOutput::writable, this);
    pa_stream_set_underflow_callback(m_stream, &SoundOutput::ranDry, this);
    pa_stream_set_latency_update_callback(m_stream, &SoundOutput::timingUpdated, this);
    // Written as the server asks: about its target queued, no more (what
    // is queued there is past recall). Run dry, the stream waits for a
    // little sound again instead of running on.
    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(pa_usec_to_bytes(kTargetUs, &sample));
    attr.prebuf = uint32_t(pa_usec_to_bytes(kPrebufUs, &sample));
    attr.minreq = uint32_t(-1);
    attr.fragsize = uint32_t(-1);
    pa_cvolume volume;
    pa_cvolume_set(&volume, sample.channels, serverVolume(m_volume));
    const auto flags = pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_NOT_MONOTONIC | PA_STREAM_AUTO_TIMING_UPDATE
                                         | PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED
                                         | (m_mute ? PA_STREAM_START_MUTED : 0));
    m_corked = true;
    m_stalled = false;
    m_dry = false;
    m_schedule.stop();
    if (pa_stream_connect_playback(m_stream, nullptr, &attr, flags, &volume, nullptr) < 0)
        dropStream();
}

void SoundOutput::dropStream()
{
    m_streamReady = false;
    m_timingKnown = false;
    m_timingFresh = false;
    m_timingAsked = 0;
    if (!m_stream)
        return;
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_set_write_callback(m_stream, nullptr, nullptr);
    pa_stream_set_underflow_callback(m_stream, nullptr, nullptr);
    pa_stream_set_latency_update_callback(m_stream, nullptr, nullptr);
    pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
    m_stream = nullptr;
}

void SoundOutput::streamChanged(pa_stream *stream, void *opaque)
{
    auto *self = static_cast<SoundOutput *>(opaque);
    if (stream != self->m_stream)
        return;
    switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY:
        self->m_streamReady = true;
        self->m_lastAnswer = libvlc_clock();
        self->applyVolume();
        // The first sample is placed by the stream's delay: known before it.
        self->askTiming();
        break;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED:
        self->dropStream();
        self->m_schedule.stop();
        break;
    default:
        break;
    }
}

void SoundOutput::askTiming()
{
    if (!m_streamReady)
        return;
    pa_operation *asked = pa_stream_update_timing_info(m_stream, &SoundOutput::timingAnswered, this);
    if (!asked)
        return;
    pa_operation_unref(asked);
    m_timingFresh = false;
    ++m_timingAsked;
}

void SoundOutput::timingAnswered(pa_stream *stream, int, void *opaque)
{
    auto *self = static_cast<SoundOutput *>(opaque);
    if (stream != self->m_stream || !self->m_streamReady)
        return;
    self->m_lastAnswer = libvlc_clock();
    self->m_timingKnown = true;
    // Answers come in the order asked: the last one is fresh.
    if (self->m_timingAsked > 0 && --self->m_timingAsked > 0)
        return;
    self->m_timingFresh = true;
    if (self->m_stalled) {
        // The server answers again: what it held was dropped, the sound
        // goes on in step from now.
        self->m_stalled = false;
        self->m_dry = true;
    }
    self->writeSome();
}

void SoundOutput::timingUpdated(pa_stream *stream, void *opaque)
{
    auto *self = static_cast<SoundOutput *>(opaque);
    if (stream != self->m_stream || !self->m_streamReady)
        return;
    self->m_lastAnswer = libvlc_clock();
    // After a stall the server's first answers were asked before it: its
    // timing is asked afresh.
    if (self->m_stalled) {
        if (self->m_timingAsked == 0)
            self->askTiming();
        return;
    }
    self->writeSome();
}

void SoundOutput::writable(pa_stream *stream, std::size_t, void *opaque)
{
    timingUpdated(stream, opaque);
}

void SoundOutput::ranDry(pa_stream *stream, void *opaque)
{
    auto *self = static_cast<SoundOutput *>(opaque);
    if (stream != self->m_stream)
        return;
    self->m_dry = true;
    self->m_lastAnswer = libvlc_clock();
}

int64_t SoundOutput::startDelay() const
{
    const pa_timing_info *timing = m_stream ? pa_stream_get_timing_info(m_stream) : nullptr;
    return timing ? std::min<int64_t>(int64_t(timing->transport_usec), kMostTransportUs) : 0;
}

void SoundOutput::writeSome()
{
    if (!m_streamReady || !m_timingKnown || m_paused || m_held || m_stalled || m_schedule.empty())
        return;
    const std::size_t size = m_schedule.frameBytes();
    std::size_t bytes = pa_stream_writable_size(m_stream);
    if (bytes == std::size_t(-1) || bytes < size)
        return;
    const int64_t now = libvlc_clock();
    bool started = false;
    if (!m_schedule.running() || m_dry || m_schedule.nextDate() < now) {
        // A start, or run dry (libVLC's sound came late, the server
        // stalled): what is written now is heard as soon as it gets there,
        // as near as is known before the server says.
        m_dry = false;
        m_schedule.start(now + startDelay(), now);
        started = true;
    } else if (!m_corked && m_timingFresh && now - m_lastAnswer < kFreshUs) {
        pa_usec_t latency = 0;
        int negative = 0;
        if (pa_stream_get_latency(m_stream, &latency, &negative) == 0)
            m_schedule.heard(now + (negative ? -int64_t(latency) : int64_t(latency)), now);
    }
    // No word from the server before the stream runs out: the run stays
    // where it is reckoned.
    if (!started && !m_schedule.heardYet() && m_schedule.nextDate() - now < kPrebufUs)
        m_schedule.heard(m_schedule.nextDate(), now);
    void *data = nullptr;
    if (pa_stream_begin_write(m_stream, &data, &bytes) < 0 || !data)
        return;
    const std::size_t frames = m_schedule.fill(static_cast<char *>(data), bytes / size);
    if (frames == 0) {
        pa_stream_cancel_write(m_stream);
        return;
    }
    pa_stream_write(m_stream, data, frames * size, nullptr, 0, PA_SEEK_RELATIVE);
    if (m_corked)
        cork(false);
    else if (started)
        askTiming();
}

void SoundOutput::cork(bool corked)
{
    if (m_corked == corked)
        return;
    m_corked = corked;
    if (!m_streamReady)
        return;
    forget(pa_stream_cork(m_stream, corked ? 1 : 0, nullptr, nullptr));
    if (!corked) {
        m_lastAnswer = libvlc_clock();
        // Where the stream is once it plays.
        askTiming();
    }
}

void SoundOutput::stopRun()
{
    m_schedule.stop();
    m_dry = false;
    if (!m_streamReady)
        return;
    cork(true);
    forget(pa_stream_flush(m_stream, nullptr, nullptr));
}

int SoundOutput::setup(void **opaque, char *format, unsigned *rate, unsigned *channels)
{
    auto *self = static_cast<SoundOutput *>(*opaque);
    std::memcpy(format, "S16N", 4);
    if (*rate == 0 || *rate > PA_RATE_MAX)
        *rate = kFallbackRate;
    *channels = std::min(std::max(*channels, 1u), kMaxChannels);
    Locked lock(self->m_loop);
    self->m_rate = *rate;
    self->m_channels = *channels;
    self->m_schedule.setFormat(*rate, *channels * sizeof(int16_t));
    self->m_paused = false;
    // The stream is made in the background: libVLC goes on meanwhile, its
    // sound kept until the stream takes it.
    self->dropStream();
    self->reach();
    return 0;
}

void SoundOutput::cleanup(void *opaque)
{
    auto *self = static_cast<SoundOutput *>(opaque);
    Locked lock(self->m_loop);
    self->dropStream();
    self->m_rate = 0;
    self->m_schedule.clear();
    self->m_schedule.stop();
    self->m_paused = false;
}

void SoundOutput::play(void *opaque, const void *samples, unsigned count, int64_t pts)
{
    auto *self = static_cast<SoundOutput *>(opaque);
    Locked lock(self->m_loop);
    if (count == 0 || self->m_rate == 0)
        return;
    const int64_t now = libvlc_clock();
    self->m_schedule.push(static_cast<const char *>(samples), count, pts);
    self->m_blockUs = int64_t(count) * 1000000 / self->m_rate;
    if (self->m_landing == Landing::Flushed) {
        // The first sound of where libVLC's seek landed.
        self->m_landing = Landing::Open;
        self->m_held = false;
        self->m_schedule.cut(pts + (self->m_blockUs > 0 ? self->m_landingPoint % self->m_blockUs : 0));
        self->m_reachOnPlay = true;
    }
    if (!self->m_paused)
        self->m_schedule.dropEndedBefore(now - kStaleUs);
    if (self->m_reachOnPlay || (!self->m_stream && now - self->m_lastReach >= kReachEveryUs)) {
        self->m_reachOnPlay = false;
        self->reach();
    }
    if (self->m_streamReady && self->m_schedule.running() && !self->m_corked && !self->m_stalled
        && now - self->m_lastAnswer > kStallUs) {
        // The server stopped answering: what it holds is stale by the time
        // it answers.
        self->m_stalled = true;
        forget(pa_stream_flush(self->m_stream, nullptr, nullptr));
    }
    self->writeSome();
}

void SoundOutput::pause(void *opaque, int64_t pts)
{
    auto *self = static_cast<SoundOutput *>(opaque);
    Locked lock(self->m_loop);
    if (self->m_paused)
        return;
    self->m_paused = true;
    self->m_pausedAt = pts > 0 ? pts : libvlc_clock();
    self->cork(true);
}

void SoundOutput::resume(void *opaque, int64_t pts)
{
    auto *self = static_cast<SoundOutput *>(opaque);
    Locked lock(self->m_loop);
    if (!self->m_paused)
        return;
    self->m_paused = false;
    const int64_t now = libvlc_clock();
    // What is queued plays as much later as the pause lasted, as do
    // libVLC's dates of what it handed over and of a start's cut, also
    // while held (a start made ready while paused).
    self->m_schedule.shift(std::max<int64_t>(0, (pts > 0 ? pts : now) - self->m_pausedAt), now);
    if (self->m_schedule.running())
        self->cork(false);
    self->writeSome();
}

void SoundOutput::flush(void *opaque, int64_t)
{
    auto *self = static_cast<SoundOutput *>(opaque);
    Locked lock(self->m_loop);
    self->m_schedule.clear();
    self->stopRun();
    // A start: a server lost meanwhile is reached again.
    self->m_reachOnPlay = true;
    if (self->m_landing == Landing::Armed)
        self->m_landing = Landing::Flushed;
}

void SoundOutput::drain(void *opaque)
{
    auto *self = static_cast<SoundOutput *>(opaque);
    Locked lock(self->m_loop);
    const int64_t began = libvlc_clock();
    self->m_draining = true;
    for (;;) {
        // Paused meanwhile: what is left plays after libVLC's Play, while
        // its pictures go on to the end.
        if (self->m_paused)
            break;
        self->writeSome();
        if (!self->m_streamReady)
            break;
        const int64_t now = libvlc_clock();
        const bool running = self->m_schedule.running();
        if (self->m_schedule.empty() && (!running || now >= self->m_schedule.nextDate()))
            break;
        // Sound kept for a start waits for it, until its own dates.
        const int64_t end = std::max(self->m_schedule.keptUntil(now), running ? self->m_schedule.nextDate() : now);
        if (now >= end + kDrainAfterUs || now - began >= kDrainMostUs)
            break;
        pa_threaded_mainloop_unlock(self->m_loop);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        pa_threaded_mainloop_lock(self->m_loop);
    }
    self->m_draining = false;
}

void SoundOutput::playerPaused()
{
    Locked lock(m_loop);
    if (!m_draining || m_paused)
        return;
    m_paused = true;
    m_pausedAt = libvlc_clock();
    cork(true);
}

void SoundOutput::volumeChanged(void *opaque, float volume, bool mute)
{
    auto *self = static_cast<SoundOutput *>(opaque);
    Locked lock(self->m_loop);
    if (!self->m_playerVolume)
        self->m_volume = volume;
    self->m_mute = mute;
    self->applyVolume();
}

void SoundOutput::setVolume(float volume)
{
    Locked lock(m_loop);
    m_playerVolume = true;
    m_volume = std::max(0.0f, volume);
    applyVolume();
}

void SoundOutput::applyVolume()
{
    if (!m_streamReady || !m_context)
        return;
    const uint32_t index = pa_stream_get_index(m_stream);
    pa_cvolume volume;
    pa_cvolume_set(&volume, pa_stream_get_sample_spec(m_stream)->channels, serverVolume(m_volume));
    forget(pa_context_set_sink_input_volume(m_context, index, &volume, nullptr, nullptr));
    forget(pa_context_set_sink_input_mute(m_context, index, m_mute ? 1 : 0, nullptr, nullptr));
}

void SoundOutput::hold()
{
    Locked lock(m_loop);
    m_held = true;
    m_landing = Landing::None;
    stopRun();
}

void SoundOutput::openAt(int64_t date)
{
    Locked lock(m_loop);
    if (std::exchange(m_landing, Landing::None) == Landing::Open) {
        m_landing = Landing::Open;
        return;
    }
    m_held = false;
    m_schedule.cut(date);
    reach();
    writeSome();
}

void SoundOutput::openNow()
{
    Locked lock(m_loop);
    if (std::exchange(m_landing, Landing::None) == Landing::Open) {
        m_landing = Landing::Open;
        return;
    }
    m_held = false;
    m_schedule.uncut();
    reach();
    writeSome();
}

int64_t SoundOutput::blockUs() const
{
    Locked lock(m_loop);
    return m_blockUs;
}

int64_t SoundOutput::landingSeekMs(int64_t pointMs, int64_t blockUs)
{
    if (pointMs <= 0 || blockUs <= 4 * kLandingMarginUs)
        return pointMs;
    const int64_t pointUs = pointMs * 1000;
    const int64_t into = pointUs % blockUs;
    // The file's times are whole milliseconds: rounded into the block.
    if (into < kLandingMarginUs)
        return (pointUs - into + kLandingMarginUs + 999) / 1000;
    if (into > blockUs - kLandingMarginUs)
        return (pointUs - into + blockUs - kLandingMarginUs) / 1000;
    return pointMs;
}

void SoundOutput::openAtLanding(int64_t pointUs)
{
    Locked lock(m_loop);
    if (!m_held)
        return;
    m_landing = Landing::Armed;
    m_landingPoint = std::max<int64_t>(0, pointUs);
}
