#include "platform/mediaclock.h"

#include <QFile>

#include "platform/clockreference.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

// The first bytes read for a clock reference: a clock reference comes at
// least every 100 ms, and a stream needs more than 4 MB for that only above
// 300 Mbit/s.
constexpr qint64 kHeadBytes = 4 * 1024 * 1024;

int ticksToMs(qint64 ticks)
{
    return int(ticks * 1000 / ClockReference::kTicksPerSecond);
}

} // namespace

int playedVideoStream(const AVFormatContext *format)
{
    int first = -1;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream *stream = format->streams[i];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO
            || (stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            continue;
        if (stream->disposition & AV_DISPOSITION_DEFAULT)
            return int(i);
        if (first < 0)
            first = int(i);
    }
    return first;
}

MediaClock probeMediaClock(const QString &path)
{
    MediaClock clock;
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return clock;
    struct Close
    {
        AVFormatContext **format;
        ~Close() { avformat_close_input(format); }
    } close{&format};
    if (avformat_find_stream_info(format, nullptr) < 0)
        return clock;
    clock.known = true;
    const QByteArray name(format->iformat->name);
    const bool ts = name == "mpegts";
    const bool ps = name == "mpeg";
    if (!ts && !ps)
        return clock;
    // Whatever else is known, libVLC's time here is the stream's clock.
    clock.streamClock = true;
    // The pictures' times count from the video's first stamp (as the
    // exact-frame decoder counts them); a file without video from its sound's.
    int index = playedVideoStream(format);
    if (index < 0)
        index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0)
        return clock;
    const AVStream *stream = format->streams[index];
    if (stream->start_time == AV_NOPTS_VALUE)
        return clock;
    const qint64 start = av_rescale_q(stream->start_time, stream->time_base,
                                      AVRational{1, int(ClockReference::kTicksPerSecond)});
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return clock;
    const QByteArray head = file.read(kHeadBytes);
    if (ts) {
        // The clock of the program that holds the stream.
        int pcrPid = -1;
        for (unsigned p = 0; p < format->nb_programs && pcrPid < 0; ++p) {
            const AVProgram *program = format->programs[p];
            for (unsigned s = 0; s < program->nb_stream_indexes; ++s) {
                if (int(program->stream_index[s]) == index) {
                    pcrPid = program->pcr_pid > 0 ? program->pcr_pid : -1;
                    break;
                }
            }
        }
        // No clock reference near the start (a cut recording): libVLC goes
        // by the stamps it meets, and the pictures found tell the rest.
        const qint64 pcr = ClockReference::firstPcr(head, pcrPid);
        clock.exactLead = pcr >= 0;
        clock.leadMs = pcr < 0 ? 0 : ticksToMs(ClockReference::unwrapped(start - pcr));
        return clock;
    }
    const qint64 lead = ClockReference::packLead(head);
    clock.leadMs = lead < 0 ? 0 : ticksToMs(lead);
    return clock;
}
