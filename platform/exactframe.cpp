#include "platform/exactframe.h"

#include <QFile>
#include <QMetaObject>

#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libswscale/swscale.h>
}

namespace {

// How a decode after a seek ended.
enum class Landing {
    Found,     // the frame at the target, or the first frame when the target is before it
    Late,      // the first frame decoded is later than the target: seek further back
    Failed,    // nothing to decode, or cancelled
};

// A late landing seeks again this far before the target, then twice as far
// each time.
constexpr int kFirstStepBackMs = 500;
// Frames this far before the target are decoded only when others refer to them.
constexpr int kSkipMarginMs = 1000;

} // namespace

struct ExactFrameDecoder::State
{
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    AVPacket *packet = nullptr;
    AVFrame *decoded = nullptr;
    AVFrame *best = nullptr;
    SwsContext *scale = nullptr;
    int stream = -1;
    AVRational timeBase{1, 1000};
    int64_t start = 0;
    double frameMs = 40.0;
    int64_t frameTicks = 0; // one frame in the stream's time base, 0 when unknown
    int64_t skipMargin = 0;

    ~State()
    {
        sws_freeContext(scale);
        av_frame_free(&best);
        av_frame_free(&decoded);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }

    int toMs(int64_t pts) const
    {
        return int(av_rescale_q(pts - start, timeBase, AVRational{1, 1000}));
    }

    // Stream containers (MPEG-TS, MPEG-PS) find a timestamp by bisection,
    // which may land past the first frame: their start is their first byte.
    bool seekToStart()
    {
        if ((format->iformat->flags & AVFMT_TS_DISCONT)
            && av_seek_frame(format, -1, 0, AVSEEK_FLAG_BYTE) >= 0)
            return true;
        return av_seek_frame(format, stream, start, AVSEEK_FLAG_BACKWARD) >= 0;
    }

    Landing decodeAfterSeek(int64_t target, bool fromStart, const std::function<bool()> &cancelled,
                            int64_t *bestPts, int64_t *nextPts);
};

ExactFrameDecoder::ExactFrameDecoder() = default;

ExactFrameDecoder::~ExactFrameDecoder() = default;

void ExactFrameDecoder::close()
{
    m_state.reset();
    m_path.clear();
}

bool ExactFrameDecoder::open(const QString &path)
{
    close();
    if (path.isEmpty())
        return false;
    auto state = std::make_unique<State>();
    if (avformat_open_input(&state->format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0
        || avformat_find_stream_info(state->format, nullptr) < 0)
        return false;
    const AVCodec *decoder = nullptr;
    state->stream = av_find_best_stream(state->format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (state->stream < 0 || !decoder)
        return false;
    AVStream *stream = state->format->streams[state->stream];
    // A cover picture is no video to seek in.
    if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC)
        return false;
    // Our pictures go where libVLC's go, unturned: a turned video keeps
    // libVLC's own.
    if (const uint8_t *matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr)) {
        const double angle = av_display_rotation_get(reinterpret_cast<const int32_t *>(matrix));
        if (std::isfinite(angle) && std::fabs(std::remainder(angle, 360.0)) > 0.5)
            return false;
    }
    state->codec = avcodec_alloc_context3(decoder);
    if (!state->codec || avcodec_parameters_to_context(state->codec, stream->codecpar) < 0)
        return false;
    // A paused seek far into a long group of pictures decodes every frame
    // from its key frame: on all cores, as many as FFmpeg chooses.
    state->codec->thread_count = 0;
    state->codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    if (avcodec_open2(state->codec, decoder, nullptr) < 0)
        return false;
    if (state->codec->width <= 0 || state->codec->height <= 0)
        return false;
    state->packet = av_packet_alloc();
    state->decoded = av_frame_alloc();
    state->best = av_frame_alloc();
    if (!state->packet || !state->decoded || !state->best)
        return false;
    state->timeBase = stream->time_base;
    state->skipMargin = av_rescale_q(kSkipMarginMs, AVRational{1, 1000}, state->timeBase);
    state->start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    const AVRational rate = av_guess_frame_rate(state->format, stream, nullptr);
    if (rate.num > 0 && rate.den > 0) {
        state->frameMs = 1000.0 * rate.den / rate.num;
        state->frameTicks = av_rescale_q(1, av_inv_q(rate), state->timeBase);
    }
    m_state = std::move(state);
    m_path = path;
    return true;
}

// Decodes from the seek on and keeps in `best` the last frame at or before
// the target. Decoding starts at a key frame: a seek by timestamp (MPEG-TS,
// MPEG-PS) may land on any packet.
Landing ExactFrameDecoder::State::decodeAfterSeek(int64_t target, bool fromStart,
                                                  const std::function<bool()> &cancelled,
                                                  int64_t *bestPts, int64_t *nextPts)
{
    State &s = *this;
    avcodec_flush_buffers(s.codec);
    av_frame_unref(s.best);
    bool keyed = false;
    bool have = false;
    bool draining = false;
    int64_t lastPts = AV_NOPTS_VALUE;
    // Nothing more comes: nothing at or before the target means a landing
    // after it, except from the start.
    const auto ended = [&] {
        return have ? Landing::Found : (fromStart ? Landing::Failed : Landing::Late);
    };
    for (;;) {
        if (cancelled && cancelled())
            return Landing::Failed;
        if (!draining) {
            const int read = av_read_frame(s.format, s.packet);
            if (read < 0) {
                if (!keyed)
                    return ended();
                draining = true;
                avcodec_send_packet(s.codec, nullptr);
            } else {
                if (s.packet->stream_index != s.stream) {
                    av_packet_unref(s.packet);
                    continue;
                }
                if (!keyed && !(s.packet->flags & AV_PKT_FLAG_KEY)) {
                    // Decoded after the target: so is every key frame to come.
                    const bool late = s.packet->dts != AV_NOPTS_VALUE && s.packet->dts > target;
                    av_packet_unref(s.packet);
                    if (late && !fromStart)
                        return Landing::Late;
                    continue;
                }
                keyed = true;
                // A frame is decoded no later than it is shown: once a packet
                // decoded after the target is in, every frame at or before it
                // is too, and draining gives them without waiting for the
                // frame threads to fill up.
                const bool past = s.packet->dts != AV_NOPTS_VALUE && s.packet->dts > target;
                // Pictures no other picture refers to are needed only near the
                // target; the margin covers a frame shown for long (a still
                // stretch of a variable-rate video).
                s.codec->skip_frame = s.packet->pts != AV_NOPTS_VALUE
                                              && s.packet->pts < target - s.skipMargin
                                          ? AVDISCARD_NONREF
                                          : AVDISCARD_DEFAULT;
                // Every frame ready is taken before the next packet goes in,
                // so the decoder never refuses one for being full: a refused
                // packet is a broken one, and is left out.
                const int sent = avcodec_send_packet(s.codec, s.packet);
                av_packet_unref(s.packet);
                if (sent < 0)
                    continue;
                if (past) {
                    draining = true;
                    avcodec_send_packet(s.codec, nullptr);
                }
            }
        }
        for (;;) {
            const int got = avcodec_receive_frame(s.codec, s.decoded);
            if (got == AVERROR_EOF)
                return ended();
            if (got < 0) {
                // Drained with an error: nothing more comes.
                if (draining)
                    return ended();
                break;
            }
            int64_t pts = s.decoded->best_effort_timestamp;
            // MPEG-PS stamps a frame only now and then: the unstamped ones
            // follow the last one shown, a frame apart.
            if (pts == AV_NOPTS_VALUE && lastPts != AV_NOPTS_VALUE) {
                const int64_t duration = s.decoded->pkt_duration > 0 ? s.decoded->pkt_duration
                                                                     : s.frameTicks;
                if (duration > 0)
                    pts = lastPts + duration;
            }
            if (pts == AV_NOPTS_VALUE) {
                av_frame_unref(s.decoded);
                continue;
            }
            lastPts = pts;
            if (have && pts > target) {
                *nextPts = pts;
                av_frame_unref(s.decoded);
                return Landing::Found;
            }
            if (!have && pts > target && !fromStart) {
                av_frame_unref(s.decoded);
                return Landing::Late;
            }
            av_frame_unref(s.best);
            av_frame_move_ref(s.best, s.decoded);
            *bestPts = pts;
            // Before the first frame: the first frame is on screen.
            const bool first = !have && pts > target;
            have = true;
            if (first)
                return Landing::Found;
        }
    }
}

ExactFrame ExactFrameDecoder::frameAt(int ms, const std::function<bool()> &cancelled)
{
    ExactFrame result;
    if (!m_state)
        return result;
    State &s = *m_state;
    const int64_t target = s.start + av_rescale_q(qMax(0, ms), AVRational{1, 1000}, s.timeBase);

    // A seek lands on a key frame at or before the target only in indexed
    // containers; elsewhere it may land after it. Each late landing seeks
    // again twice as far back, down to the file's start.
    const int64_t firstStep = av_rescale_q(kFirstStepBackMs, AVRational{1, 1000}, s.timeBase);
    int64_t back = 0;
    int64_t bestPts = 0;
    int64_t nextPts = AV_NOPTS_VALUE;
    for (;;) {
        const bool fromStart = target - back <= s.start;
        const bool seeked = fromStart ? s.seekToStart()
                                      : av_seek_frame(s.format, s.stream, target - back,
                                                      AVSEEK_FLAG_BACKWARD) >= 0;
        if (seeked) {
            nextPts = AV_NOPTS_VALUE;
            const Landing landing = s.decodeAfterSeek(target, fromStart, cancelled, &bestPts,
                                                      &nextPts);
            if (landing == Landing::Found)
                break;
            if (landing == Landing::Failed)
                return result;
        }
        if (fromStart)
            return result;
        back = back == 0 ? firstStep : back * 2;
    }

    const int width = s.best->width;
    const int height = s.best->height;
    // swscale's vector code writes past the end of a row: room for it in
    // a wider, taller picture, cut to size afterwards.
    QImage scaled((width + 63) / 64 * 64, height + 2, QImage::Format_RGB32);
    const auto pixelFormat = AVPixelFormat(s.best->format);
    s.scale = sws_getCachedContext(s.scale, width, height, pixelFormat, width, height,
                                   AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (scaled.isNull() || !s.scale)
        return result;
    // The colour matrix and range the file gives; unmarked high-definition
    // pictures take BT.709 as players do.
    int space = s.best->colorspace;
    if (space == AVCOL_SPC_UNSPECIFIED || space == AVCOL_SPC_RESERVED)
        space = height > 576 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    const int fullRange = s.best->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
    const int *coefficients = sws_getCoefficients(space);
    sws_setColorspaceDetails(s.scale, coefficients, fullRange, coefficients, 1, 0, 1 << 16,
                             1 << 16);
    uint8_t *planes[4] = {scaled.bits(), nullptr, nullptr, nullptr};
    int strides[4] = {int(scaled.bytesPerLine()), 0, 0, 0};
    if (sws_scale(s.scale, s.best->data, s.best->linesize, 0, height, planes, strides) != height)
        return result;
    const QImage picture = scaled.copy(0, 0, width, height);
    av_frame_unref(s.best);

    const int from = s.toMs(bestPts);
    const int until = nextPts != AV_NOPTS_VALUE ? s.toMs(nextPts) : from + qMax(1, int(s.frameMs));
    result.ok = true;
    result.picture = picture;
    result.timeMs = qBound(from, ms, qMax(from, until - 1));
    return result;
}

ExactFrameFetcher::ExactFrameFetcher(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<ExactFrame>();
    m_thread = std::thread([this] { run(); });
}

ExactFrameFetcher::~ExactFrameFetcher()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

int ExactFrameFetcher::request(const QString &path, int media, int ms)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_counter = m_counter == std::numeric_limits<int>::max() ? 1 : m_counter + 1;
    m_latest = m_counter;
    m_path = path;
    m_media = media;
    m_ms = ms;
    m_wake.notify_all();
    return m_latest;
}

void ExactFrameFetcher::cancel()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_latest = 0;
}

void ExactFrameFetcher::run()
{
    ExactFrameDecoder decoder;
    int openedMedia = 0;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || (m_latest != 0 && m_latest != m_taken); });
        if (m_stop)
            return;
        const int id = m_latest;
        m_taken = id;
        const QString path = m_path;
        const int media = m_media;
        const int ms = m_ms;
        lock.unlock();

        auto outdated = [this, id] {
            std::lock_guard<std::mutex> hold(m_mutex);
            return m_stop || m_latest != id;
        };
        ExactFrame frame;
        const bool opened = decoder.path() == path && openedMedia == media;
        if (opened || decoder.open(path)) {
            openedMedia = media;
            frame = decoder.frameAt(ms, outdated);
        }

        lock.lock();
        if (m_stop)
            return;
        if (m_latest != id)
            continue;
        QMetaObject::invokeMethod(this, [this, id, frame] { emit ready(id, frame); },
                                  Qt::QueuedConnection);
    }
}
