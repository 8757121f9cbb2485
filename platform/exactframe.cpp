#include "platform/exactframe.h"

#ifdef __GLIBC__
#include <deque>
#include <malloc.h>
#endif

#include <QFile>
#include <QMetaObject>

#include <cmath>

#include "platform/frameconverter.h"
#include "platform/keyframetrail.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

namespace {

// A decoder's frames and buffers are freed into the heap, which keeps the
// pages: give them back once it is closed.
void giveBackMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace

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
    FrameConverter convert;
    int stream = -1;
    AVRational timeBase{1, 1000};
    int64_t start = 0;
    double frameMs = 40.0;
    int64_t frameTicks = 0; // one frame in the stream's time base, 0 when unknown
    int64_t skipMargin = 0;
    // The container lists every key frame from the start (MP4, Matroska):
    // it tells whether a seek would land past where decoding has come.
    bool fullIndex = false;

    // The decoder runs on from one request to the next: a later time is
    // reached by decoding on, not by seeking back to the key frame and
    // decoding it all again. `live` while it was fed from a key frame on
    // and not drained.
    bool live = false;
    // The reading was moved away from the decoder's place by a seek that
    // found no key frame to decode from.
    bool displaced = false;
    // Decoded to the end of the file: `best` is its last frame.
    bool atEnd = false;
    int64_t sentDts = AV_NOPTS_VALUE; // the last packet fed
    int64_t sentPos = -1;             // its place in the file, -1 when unknown
    // After going back to `sentPos`, the packets up to it come again.
    int64_t skipThrough = -1;
    int64_t lastPts = AV_NOPTS_VALUE; // the last frame out
    // The end of the latest picture fed to be left out (nothing refers to
    // it): a request given up may leave such pictures in flight, and times
    // before this are never reached by decoding on.
    int64_t skippedUntil = AV_NOPTS_VALUE;
    // The key frame decoding started from was stamped in decode order only
    // (AVI), at `keyDts`.
    bool decodeOrderStamps = false;
    int64_t keyDts = AV_NOPTS_VALUE;
    // The key frames passed since decoding last started from one.
    KeyFrameTrail keys;
    // A packet of the stream was read: MPEG-PS gives a frame whose packet
    // has no time of its own the place of a pack inside it.
    void noteRead()
    {
        keys.read(packet->pos, packet->pts != AV_NOPTS_VALUE || !streamContainer());
    }
    // Where the reading starts after a seek, in the containers read again
    // from a byte.
    void landed() { keys.landed(streamContainer() && format->pb ? avio_tell(format->pb) : -1); }
    // The frames out so far: `best`, the last one at or before the last
    // time asked, and `ahead`, the one after it once it is out.
    AVFrame *best = nullptr;
    AVFrame *ahead = nullptr;
    int64_t bestPts = AV_NOPTS_VALUE;
    int64_t aheadPts = AV_NOPTS_VALUE;
    // The frames out before `best`, the latest last (kBefore at most), with
    // the time each was taken to show at.
    struct Earlier
    {
        AVFrame *frame = nullptr;
        int64_t pts = AV_NOPTS_VALUE;
    };
    std::deque<Earlier> earlier;
    // The last picture answered, and the time of the frame it shows.
    QImage picture;
    int64_t picturePts = AV_NOPTS_VALUE;

    ~State()
    {
        forgetEarlier();
        av_frame_free(&ahead);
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

    bool haveBest() const { return bestPts != AV_NOPTS_VALUE; }
    bool haveAhead() const { return aheadPts != AV_NOPTS_VALUE; }
    // The last frame out of the decoder.
    int64_t reached() const { return haveAhead() ? aheadPts : bestPts; }
    // The pictures still to come from the decoder hold every frame after
    // the last one out up to the target.
    bool holdsOnTo(int64_t target) const
    {
        return reached() != AV_NOPTS_VALUE && target >= reached()
               && (skippedUntil == AV_NOPTS_VALUE || target >= skippedUntil);
    }

    void forgetEarlier()
    {
        for (Earlier &e : earlier)
            av_frame_free(&e.frame);
        earlier.clear();
    }

    // `best` makes way for a later frame: it joins the frames before.
    void keepBest()
    {
        if (!haveBest())
            return;
        Earlier kept;
        if (int(earlier.size()) >= ExactFrame::kBefore) {
            kept = earlier.front();
            earlier.pop_front();
            av_frame_unref(kept.frame);
        } else {
            kept.frame = av_frame_alloc();
        }
        if (!kept.frame)
            return;
        av_frame_move_ref(kept.frame, best);
        kept.pts = bestPts;
        earlier.push_back(kept);
    }

    void dropFrames()
    {
        forgetEarlier();
        av_frame_unref(best);
        av_frame_unref(ahead);
        bestPts = aheadPts = AV_NOPTS_VALUE;
    }

    // The frame after the last time asked is on screen from now on.
    void takeAhead()
    {
        keepBest();
        av_frame_unref(best);
        av_frame_move_ref(best, ahead);
        bestPts = aheadPts;
        aheadPts = AV_NOPTS_VALUE;
    }

    // Stream containers (MPEG-TS, MPEG-PS): no index, read again from a byte.
    bool streamContainer() const { return format->iformat->flags & AVFMT_TS_DISCONT; }

    // Stream containers find a timestamp by bisection, which may land past
    // the first frame: their start is their first byte.
    bool seekToStart()
    {
        if (streamContainer() && av_seek_frame(format, -1, 0, AVSEEK_FLAG_BYTE) >= 0)
            return true;
        return av_seek_frame(format, stream, start, AVSEEK_FLAG_BACKWARD) >= 0;
    }

    bool decodesOnTo(int64_t target) const;
    bool resume();
    Landing decodeAfterSeek(int64_t target, bool fromStart, const std::function<bool()> &cancelled);
    Landing decodeOn(int64_t target, bool fromStart, const std::function<bool()> &cancelled,
                     bool keyInHand = false);
    // `best` as a picture, converted once however often it is asked for.
    QImage bestPicture()
    {
        if (picturePts != bestPts || picture.isNull()) {
            picture = convert.picture(best);
            picturePts = bestPts;
        }
        return picture;
    }
    // Decodes until `best` is the frame on screen at `target`.
    bool position(int64_t target, const std::function<bool()> &cancelled);
    // The stream time at which the frame on screen at `ms` is looked for.
    int64_t targetOf(int ms) const;
    // The time `best` starts at, and the next frame's (a frame on at the end).
    int bestFromMs() const { return toMs(bestPts); }
    int bestUntilMs() const
    {
        return haveAhead() ? toMs(aheadPts) : toMs(bestPts) + qMax(1, int(frameMs));
    }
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
    // The pictures and key frames are those of the stream libVLC plays.
    state->stream = playedVideoStream(state->format);
    if (state->stream < 0)
        return false;
    AVStream *stream = state->format->streams[state->stream];
    const AVCodec *decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!decoder)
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
    // from its key frame: on all cores, as many as FFmpeg chooses. Each
    // frame thread holds pictures of its own (26 MB at 4K, 370 MB with
    // FFmpeg's nine threads on eight cores): huge pictures get as many
    // threads as four 4K pictures' pixels allow (four at 4K, one at 8K),
    // which reach a 4K frame 2 s past its key frame as fast (0.8 to 1 s).
    constexpr qint64 kFrameThreadPixels = 4LL * 3840 * 2160;
    const qint64 pixels = qMax<qint64>(1, qint64(state->codec->width) * state->codec->height);
    const qint64 fit = qMax<qint64>(1, kFrameThreadPixels / pixels);
    state->codec->thread_count = fit <= qint64(std::thread::hardware_concurrency()) ? int(fit) : 0;
    state->codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    if (avcodec_open2(state->codec, decoder, nullptr) < 0)
        return false;
    if (state->codec->width <= 0 || state->codec->height <= 0)
        return false;
    state->packet = av_packet_alloc();
    state->decoded = av_frame_alloc();
    state->best = av_frame_alloc();
    state->ahead = av_frame_alloc();
    if (!state->packet || !state->decoded || !state->best || !state->ahead)
        return false;
    state->timeBase = stream->time_base;
    state->skipMargin = av_rescale_q(kSkipMarginMs, AVRational{1, 1000}, state->timeBase);
    state->start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    const AVRational rate = av_guess_frame_rate(state->format, stream, nullptr);
    if (rate.num > 0 && rate.den > 0) {
        state->frameMs = 1000.0 * rate.den / rate.num;
        state->frameTicks = av_rescale_q(1, av_inv_q(rate), state->timeBase);
    }
    // Stream containers and those indexed while read know only the key
    // frames already passed.
    state->fullIndex = avformat_index_get_entries_count(stream) > 0
                       && !(state->format->iformat->flags
                            & (AVFMT_GENERIC_INDEX | AVFMT_TS_DISCONT));
    m_state = std::move(state);
    m_path = path;
    return true;
}

// Whether decoding on reaches the target with no more work than a seek:
// the key frame a seek would land on is already behind, or, where the
// key frames ahead are unknown, the target is near.
bool ExactFrameDecoder::State::decodesOnTo(int64_t target) const
{
    if (!live || displaced || !holdsOnTo(target))
        return false;
    if (fullIndex) {
        AVStream *video = format->streams[stream];
        const int key = av_index_search_timestamp(video, target, AVSEEK_FLAG_BACKWARD);
        if (key < 0)
            return true;
        const AVIndexEntry *entry = avformat_index_get_entry(video, key);
        return entry && sentDts != AV_NOPTS_VALUE && entry->timestamp <= sentDts;
    }
    return target - reached() <= skipMargin;
}

// Decodes from a seek on: from its first key frame only, since a seek by
// timestamp (MPEG-TS, MPEG-PS) may land on any packet.
Landing ExactFrameDecoder::State::decodeAfterSeek(int64_t target, bool fromStart,
                                                  const std::function<bool()> &cancelled)
{
    // The decoder is left as it is until a key frame is found: a landing
    // without one may still be decoded on from where it was.
    landed();
    for (;;) {
        if (cancelled && cancelled())
            return Landing::Failed;
        if (av_read_frame(format, packet) < 0)
            return fromStart ? Landing::Failed : Landing::Late;
        if (packet->stream_index != stream) {
            av_packet_unref(packet);
            continue;
        }
        noteRead();
        if (packet->flags & AV_PKT_FLAG_KEY)
            break;
        // Decoded after the target: so is every key frame to come.
        const bool late = packet->dts != AV_NOPTS_VALUE && packet->dts > target;
        av_packet_unref(packet);
        if (late && !fromStart)
            return Landing::Late;
    }
    avcodec_flush_buffers(codec);
    dropFrames();
    live = false;
    displaced = false;
    atEnd = false;
    sentDts = AV_NOPTS_VALUE;
    sentPos = -1;
    skipThrough = -1;
    lastPts = AV_NOPTS_VALUE;
    skippedUntil = AV_NOPTS_VALUE;
    keys.restart();
    // MPEG-PS leaves many key frames unstamped (DVDs): there the decode
    // time is not when the frame shows, and the decoder's guess from the
    // packets after it is right.
    decodeOrderStamps = !streamContainer() && packet->pts == AV_NOPTS_VALUE
                        && packet->dts != AV_NOPTS_VALUE;
    keyDts = packet->dts;
    return decodeOn(target, fromStart, cancelled, true);
}

// Reads on from the packet after the last one fed, after seeks that found
// no key frame between it and the target.
bool ExactFrameDecoder::State::resume()
{
    if (!live || !streamContainer() || sentPos < 0
        || av_seek_frame(format, -1, sentPos, AVSEEK_FLAG_BYTE) < 0)
        return false;
    displaced = false;
    skipThrough = sentPos;
    landed();
    return true;
}

// Decodes on until `best` is the last frame at or before the target and
// `ahead` the one after it (none at the end of the file); `keyInHand`: the
// key frame to start from is in `packet`.
Landing ExactFrameDecoder::State::decodeOn(int64_t target, bool fromStart,
                                           const std::function<bool()> &cancelled,
                                           bool keyInHand)
{
    bool draining = false;
    // Nothing more comes: nothing at or before the target means a landing
    // after it, except from the start.
    const auto ended = [&] {
        live = false;
        atEnd = haveBest();
        return haveBest() ? Landing::Found : (fromStart ? Landing::Failed : Landing::Late);
    };
    for (;;) {
        if (cancelled && cancelled()) {
            // The key frame a seek found may still be in hand.
            av_packet_unref(packet);
            return Landing::Failed;
        }
        if (!draining) {
            const bool inHand = keyInHand;
            const int read = keyInHand ? 0 : av_read_frame(format, packet);
            keyInHand = false;
            if (read < 0) {
                if (!live)
                    return ended();
                draining = true;
                avcodec_send_packet(codec, nullptr);
            } else {
                if (packet->stream_index != stream) {
                    av_packet_unref(packet);
                    continue;
                }
                if (!inHand)
                    noteRead();
                if (skipThrough >= 0) {
                    const bool again = packet->pos >= 0 && packet->pos <= skipThrough;
                    if (again) {
                        av_packet_unref(packet);
                        continue;
                    }
                    skipThrough = -1;
                }
                live = true;
                if (packet->dts != AV_NOPTS_VALUE)
                    sentDts = packet->dts;
                sentPos = packet->pos;
                // The decoder hands a packet's place on to its frame: the
                // packet's number goes there, to tell the key frames out.
                packet->pos = keys.fed(packet->flags & AV_PKT_FLAG_KEY);
                // Pictures no other picture refers to are needed only near the
                // target; the margin covers a frame shown for long (a still
                // stretch of a variable-rate video).
                const bool skip = packet->pts != AV_NOPTS_VALUE
                                  && packet->pts < target - skipMargin;
                codec->skip_frame = skip ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
                if (skip) {
                    const int64_t end = packet->pts
                                        + (packet->duration > 0 ? packet->duration
                                                                : qMax<int64_t>(1, frameTicks));
                    if (skippedUntil == AV_NOPTS_VALUE || end > skippedUntil)
                        skippedUntil = end;
                }
                // Every frame ready is taken before the next packet goes in,
                // so the decoder never refuses one for being full: a refused
                // packet is a broken one, and is left out.
                const int sent = avcodec_send_packet(codec, packet);
                av_packet_unref(packet);
                if (sent < 0)
                    continue;
            }
        }
        for (;;) {
            const int got = avcodec_receive_frame(codec, decoded);
            if (got == AVERROR_EOF)
                return ended();
            if (got < 0) {
                // Drained with an error: nothing more comes.
                if (draining)
                    return ended();
                break;
            }
            int64_t pts = decoded->best_effort_timestamp;
            // Stamped in decode order only, a reordering decoder's frames
            // would take the stamps of later packets: they are counted from
            // the key frame instead, a frame apart.
            // (Their packets' durations are not to be trusted either.)
            const bool counted = decodeOrderStamps && decoded->pts == AV_NOPTS_VALUE
                                 && codec->has_b_frames > 0;
            if (counted)
                pts = lastPts == AV_NOPTS_VALUE ? keyDts : AV_NOPTS_VALUE;
            // MPEG-PS stamps a frame only now and then: the unstamped ones
            // follow the last one shown, a frame apart.
            if (pts == AV_NOPTS_VALUE && lastPts != AV_NOPTS_VALUE) {
                const int64_t duration = (counted && frameTicks > 0) || decoded->pkt_duration <= 0
                                             ? frameTicks
                                             : decoded->pkt_duration;
                if (duration > 0)
                    pts = lastPts + duration;
            }
            if (pts == AV_NOPTS_VALUE) {
                av_frame_unref(decoded);
                continue;
            }
            keys.out(decoded->pkt_pos, pts);
            lastPts = pts;
            if (pts > target && haveBest()) {
                av_frame_unref(ahead);
                av_frame_move_ref(ahead, decoded);
                aheadPts = pts;
                if (draining)
                    live = false;
                return Landing::Found;
            }
            if (pts > target && !fromStart) {
                av_frame_unref(decoded);
                return Landing::Late;
            }
            keepBest();
            av_frame_unref(best);
            av_frame_move_ref(best, decoded);
            bestPts = pts;
            // Before the first frame: the first frame is on screen.
            if (pts > target) {
                if (draining)
                    live = false;
                return Landing::Found;
            }
        }
    }
}

bool ExactFrameDecoder::State::position(int64_t target, const std::function<bool()> &cancelled)
{
    const bool onScreen = haveBest() && target >= bestPts
                          && (haveAhead() ? target < aheadPts : atEnd);
    if (!onScreen) {
        Landing landing = Landing::Late;
        if (decodesOnTo(target)) {
            if (haveAhead())
                takeAhead();
            landing = decodeOn(target, false, cancelled);
        }
        // A seek lands on a key frame at or before the target only in
        // indexed containers; elsewhere it may land after it. Each late
        // landing seeks again twice as far back, down to the file's start,
        // or, once back where the decoder is with no key frame found on the
        // way, decodes on from there.
        const int64_t firstStep = av_rescale_q(kFirstStepBackMs, AVRational{1, 1000}, timeBase);
        int64_t back = 0;
        bool resumed = false;
        while (landing == Landing::Late) {
            if (!resumed && displaced && holdsOnTo(target) && sentDts != AV_NOPTS_VALUE
                && target - back <= sentDts && resume()) {
                resumed = true;
                if (haveAhead())
                    takeAhead();
                landing = decodeOn(target, false, cancelled);
                continue;
            }
            const bool fromStart = target - back <= start;
            displaced = true;
            const bool seeked = fromStart ? seekToStart()
                                          : av_seek_frame(format, stream, target - back,
                                                          AVSEEK_FLAG_BACKWARD) >= 0;
            if (seeked)
                landing = decodeAfterSeek(target, fromStart, cancelled);
            if (landing == Landing::Late && fromStart)
                landing = Landing::Failed;
            back = back == 0 ? firstStep : back * 2;
        }
        // Read elsewhere since: what the decoder holds can no longer be
        // decoded on.
        if (displaced)
            live = false;
        if (landing == Landing::Failed)
            return false;
    }
    return true;
}

int64_t ExactFrameDecoder::State::targetOf(int ms) const
{
    // Rounded down: in a time base of whole frames (AVI, Ogg) the time just
    // before a frame is still the frame before's.
    return start + av_rescale_q_rnd(qMax(0, ms), AVRational{1, 1000}, timeBase, AV_ROUND_DOWN);
}

ExactFrame ExactFrameDecoder::frameAt(int ms, const std::function<bool()> &cancelled)
{
    ExactFrame result;
    if (!m_state)
        return result;
    State &s = *m_state;
    if (!s.position(s.targetOf(ms), cancelled))
        return result;
    const QImage picture = s.bestPicture();
    if (picture.isNull())
        return result;
    const int from = s.bestFromMs();
    const int until = s.bestUntilMs();
    result.ok = true;
    result.picture = picture;
    result.timeMs = qBound(from, ms, qMax(from, until - 1));
    result.fromMs = from;
    result.untilMs = until;
    if (const auto key = s.keys.keyOf(s.bestPts)) {
        result.keyBytes = key->place;
        result.keyMs = s.toMs(key->pts);
    }
    if (s.format->pb)
        result.fileBytes = avio_size(s.format->pb);
    for (const State::Earlier &e : s.earlier) {
        ExactFrame::Before before;
        before.fromMs = s.toMs(e.pts);
        if (before.fromMs >= from)
            continue;
        before.thumb = s.convert.thumb(e.frame);
        result.before.push_back(std::move(before));
    }
    return result;
}

int ExactFrameDecoder::matchFrame(const PictureThumb &thumb, int fromMs, int toMs,
                                  const std::function<bool()> &cancelled)
{
    if (!m_state || !thumb.isValid())
        return -1;
    State &s = *m_state;
    ThumbMatch match;
    int ms = qMax(0, fromMs);
    for (;;) {
        if (!s.position(s.targetOf(ms), cancelled))
            return ThumbMatch::kNothingClose;
        const int from = s.bestFromMs();
        const int until = s.bestUntilMs();
        match.add(from, thumb.distance(s.convert.thumb(s.best)));
        // The last frame, or past the window.
        if (until > toMs || (!s.haveAhead() && s.atEnd) || until < ms)
            break;
        // A frame that lasts no whole number of milliseconds (29.97 fps)
        // ends within the millisecond asked: the next one starts after it.
        ms = until > ms ? until : ms + 1;
    }
    return match.match();
}

ExactFrameFetcher::ExactFrameFetcher(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<ExactFrame>();
    qRegisterMetaType<MediaClock>();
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

// Under the lock: a new request replaces whatever was asked before.
int ExactFrameFetcher::next(const QString &path, int media)
{
    m_counter = m_counter == std::numeric_limits<int>::max() ? 1 : m_counter + 1;
    m_latest = m_counter;
    m_path = path;
    m_media = media;
    m_wake.notify_all();
    return m_latest;
}

int ExactFrameFetcher::request(const QString &path, int media, int ms)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ms = ms;
    m_untilMs = -1;
    m_thumb = PictureThumb();
    return next(path, media);
}

int ExactFrameFetcher::requestMatch(const QString &path, int media, const PictureThumb &thumb,
                                    int fromMs, int toMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ms = fromMs;
    m_untilMs = qMax(fromMs, toMs);
    m_thumb = thumb;
    return next(path, media);
}

void ExactFrameFetcher::probe(const QString &path, int media)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_probe = true;
    m_probePath = path;
    m_probeMedia = media;
    m_wake.notify_all();
}

void ExactFrameFetcher::cancel()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_latest = 0;
}

void ExactFrameFetcher::closeDecoder()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_latest = 0;
    m_close = true;
    m_wake.notify_all();
}

void ExactFrameFetcher::run()
{
    ExactFrameDecoder decoder;
    int openedMedia = 0;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] {
            return m_stop || m_close || m_probe || (m_latest != 0 && m_latest != m_taken);
        });
        if (m_stop)
            return;
        if (m_close) {
            m_close = false;
            lock.unlock();
            decoder.close();
            openedMedia = 0;
            giveBackMemory();
            lock.lock();
            continue;
        }
        if (m_probe) {
            m_probe = false;
            const QString path = m_probePath;
            const int media = m_probeMedia;
            lock.unlock();
            const MediaClock clock = probeMediaClock(path);
            QMetaObject::invokeMethod(this, [this, media, clock] { emit probed(media, clock); },
                                      Qt::QueuedConnection);
            lock.lock();
            continue;
        }
        const int id = m_latest;
        m_taken = id;
        const QString path = m_path;
        const int media = m_media;
        const int ms = m_ms;
        const int untilMs = m_untilMs;
        const PictureThumb thumb = m_thumb;
        lock.unlock();

        auto outdated = [this, id] {
            std::lock_guard<std::mutex> hold(m_mutex);
            return m_stop || m_latest != id;
        };
        const bool matching = untilMs >= 0;
        ExactFrame frame;
        int matchedMs = -1;
        const bool opened = decoder.path() == path && openedMedia == media;
        if (opened || decoder.open(path)) {
            openedMedia = media;
            if (matching)
                matchedMs = decoder.matchFrame(thumb, ms, untilMs, outdated);
            else
                frame = decoder.frameAt(ms, outdated);
        }

        lock.lock();
        if (m_stop)
            return;
        if (m_latest != id)
            continue;
        if (matching)
            QMetaObject::invokeMethod(this, [this, id, matchedMs] { emit matched(id, matchedMs); },
                                      Qt::QueuedConnection);
        else
            QMetaObject::invokeMethod(this, [this, id, frame] { emit ready(id, frame); },
                                      Qt::QueuedConnection);
    }
}
