/*
 * Runs a subtitle burn-in export on a worker thread. It opens the source with FFmpeg and decodes
 * its video, in hardware through VAAPI when asked and available and otherwise in software. Each
 * picture is turned into the encoder's size and format, the cue due at that frame is painted on
 * it, and it is encoded with the chosen H.264 or H.265 encoder, while audio packets are copied
 * across with only their times moved. runJob drives the stages in order, each filling members the
 * next relies on, and any failure goes through failStage, which closes everything, removes the
 * partial file and reports. A separate probe tries hardware decoding on the same members, and
 * others open each hardware encoder on a throwaway context.
 */
#include "player/allcodecs.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTime>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>


#include "core/global.h"
#include "core/helpers.h"
#include "core/mediaprobe.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/hwcontext.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace {

// The surface format the decoder's format callback asks for; one job at a time.
std::atomic<int> s_hwSurfaceFormat{AV_PIX_FMT_NONE};

// Linux's hardware decoding device.
const char *const kHwDeviceName = "vaapi";

// FFmpeg's format callback: it walks the decoder's offered list, which ends at AV_PIX_FMT_NONE,
// and picks the hardware surface format that Init_HW_DecoderCodec stored in the shared atomic.
// When that format is not offered it answers AV_PIX_FMT_NONE, which FFmpeg takes as no usable
// format.
AVPixelFormat get_hw_format(AVCodecContext *, const AVPixelFormat *offered)
{
    const AVPixelFormat wanted = AVPixelFormat(s_hwSurfaceFormat.load());
    for (const AVPixelFormat *p = offered; *p != AV_PIX_FMT_NONE; ++p) {
        qDebug() << "get_hw_format" << __LINE__ << "get HW surface format  " << *p << " == " << wanted;
        if (*p == wanted)
            return *p;
    }
    qCritical() << "Failed to get HW surface format.";
    return AV_PIX_FMT_NONE;
}

// Wall-clock time with milliseconds and a trailing space, for the start and end lines sent as
// text.
QString clockText()
{
    return QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz "));
}

// FFmpeg takes paths as UTF-8 char strings. The returned array must outlive its constData pointer,
// and every caller here uses both within one full expression.
QByteArray utf8(const QString &path)
{
    return path.toUtf8();
}

// Prefers the average frame rate, then the base rate. Either counts only with a positive numerator
// and denominator, e.g. 30000/1001 gives about 29.97, and 0.0 stands for unknown.
double streamFrameRate(const AVStream *stream)
{
    if (stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0)
        return av_q2d(stream->avg_frame_rate);
    if (stream->r_frame_rate.num > 0 && stream->r_frame_rate.den > 0)
        return av_q2d(stream->r_frame_rate);
    return 0.0;
}

// Absolute paths are compared first, which also works for a file not yet made. Canonical paths
// then catch links and other spellings, but an empty canonical path, as for a missing file, never
// matches.
bool sameFile(const QString &a, const QString &b)
{
    const QFileInfo first(a);
    const QFileInfo second(b);
    if (first.absoluteFilePath() == second.absoluteFilePath())
        return true;
    const QString canonical = first.canonicalFilePath();
    return !canonical.isEmpty() && canonical == second.canonicalFilePath();
}

// A probe opens the encoder with its own temporary context.
bool probeEncoder(const char *name, bool quickSync, const char *label)
{
    // A missing encoder, a failed allocation and a failed open all log the same line and answer
    // false; only an open at this fixed 1280x720, 25 fps, 1 Mbit/s setting counts as support.
    const AVCodec *encoder = avcodec_find_encoder_by_name(name);
    if (!encoder) {
        qCritical() << label << "Hardware Enc is not support!!";
        return false;
    }
    AvCodecPtr context(avcodec_alloc_context3(encoder));
    if (!context) {
        qCritical() << label << "Hardware Enc is not support!!";
        return false;
    }
    context->codec_id = encoder->id;
    context->time_base = AVRational{1, 25};
    // The encoder's first listed pixel format, or NV12 when it lists none.
    context->pix_fmt = encoder->pix_fmts ? encoder->pix_fmts[0] : AV_PIX_FMT_NV12;
    context->width = 1280;
    context->height = 720;
    context->bit_rate = 1024000;
    // quickSync selects options of the h264_qsv encoder, otherwise options of the other hardware
    // encoders. av_opt_set on priv_data leaves out an option this encoder does not know, so both
    // sets can be given blindly.
    if (quickSync) {
        context->rc_max_rate = 0;
        av_opt_set(context->priv_data, "async_depth", "1", 0);
        av_opt_set(context->priv_data, "max_dec_frame_buffering", "1", 0);
        av_opt_set(context->priv_data, "look_ahead", "0", 0);
        av_opt_set(context->priv_data, "bitrate_limit", "1", 0);
    } else {
        av_opt_set(context->priv_data, "rc", "cbr", 0);
        av_opt_set(context->priv_data, "rc-lookahead", "0", 0);
        av_opt_set(context->priv_data, "delay", "0", 0);
        av_opt_set(context->priv_data, "zerolatency", "1", 0);
        av_opt_set(context->priv_data, "strict_gop", "1", 0);
    }
    av_opt_set(context->priv_data, "profile", "baseline", 0);
    if (avcodec_open2(context.get(), encoder, nullptr) < 0) {
        qCritical() << label << "Hardware Enc is not support!!";
        return false;
    }
    qDebug() << label << "Hardware Enc is support!!";
    return true;
}

} // namespace

AllCodecs::AllCodecs(QObject *parent)
    : QThread(parent)
{
}

// stop() and then wait(): the destructor returns only after run() has left, so no job works on
// members being destroyed.
AllCodecs::~AllCodecs()
{
    stop();
    wait();
}

// The codes are only stored here. init_File_decoder reads the decoder code, where 1 asks for
// hardware, and init_File_encoder the encoder code, when a job starts.
void AllCodecs::setCodecChoice(int decoderCode, int encoderCode)
{
    m_decoderCode = decoderCode;
    m_encoderCode = encoderCode;
    qDebug() << "dec_st====" << decoderCode << encoderCode;
}

// Also clears the stop flag, so a job set up after a cancelled one runs.
void AllCodecs::setPaths(const QString &inputPath, const QString &outputPath)
{
    m_inputPath = inputPath;
    m_outputPath = outputPath;
    m_stop = false;
}

// The cues and the subtitle look are copied in; the job works on this copy only.
void AllCodecs::setCues(const QVector<BurnInCue> &cues, const SubtitleRenderContext &look)
{
    m_cues = cues;
    m_look = look;
}

// Reads the global video list and subtitle settings on the calling thread before the worker
// starts, so the job itself reads only its copy.
void AllCodecs::takeSnapshot()
{
    setCues(burnInCuesFrom(Global::p_videolist), SubtitleRenderContext::fromGlobal(1.0f, 0));
}

// Does nothing while a job runs; otherwise takes the snapshot, clears the stop flag and starts
// run() on this thread with the paths from setPaths.
void AllCodecs::startExport()
{
    if (isRunning())
        return;
    takeSnapshot();
    m_stop = false;
    start();
}

void AllCodecs::run()
{
    // The flag was cleared by startExport: a stop asked for before the thread
    // got here still counts.
    runJob(m_inputPath, m_outputPath);
}

// Common exit for every stage: logs the stage, lets go of every FFmpeg object, removes the partial
// output when a path is given, then sends the failed result with its reason and the same final 100
// as a success. It always answers false, so each stage can return it directly.
bool AllCodecs::failStage(const char *line, const QString &reason, const QString &partPath)
{
    qDebug() << line << reason;
    close_File_Codecs();
    if (!partPath.isEmpty())
        QFile::remove(partPath);
    emit sendresult(false, reason);
    emit sendvalue(100);
    return false;
}

// Runs the job on the calling thread without the snapshot startExport takes, so the cues must
// already be set through setCues.
bool AllCodecs::exportVideo(const QString &inputPath, const QString &outputPath)
{
    m_stop = false;
    return runJob(inputPath, outputPath);
}

// Stage order: check the target, open the source twice (the probe for count and rate, then FFmpeg
// for streams), check size and rate, open decoder, encoder and buffers, then the .part output and
// its header, convert speech files, write the body, and last the trailer and the rename. The order
// matters because each stage reads members the one before filled.
bool AllCodecs::runJob(const QString &inputPath, const QString &outputPath)
{
    emit sendtext(QStringLiteral("开始时间:") + clockText());
    m_frameCount = 0;
    // Lets go of whatever a previous job or probe left open.
    close_File_Codecs();

    // The output must not replace the video it is made from, nor be
    // written over it on the way.
    const QString partPath = outputPath + QStringLiteral(".part");
    // The .part name is checked too: a source with that name would otherwise be deleted by the
    // removal just below.
    if (outputPath.isEmpty() || sameFile(inputPath, outputPath) || sameFile(inputPath, partPath)) {
        emit sendtext(QStringLiteral("int OpenOutput error"));
        return failStage("init_AV_Format_Content_Output failture", QStringLiteral("导出文件不能覆盖原视频"));
    }
    // What a killed export left under this name goes, whatever this one
    // comes to.
    QFile::remove(partPath);
    // This opening only probes the file for its frame count and rate; the streams come from FFmpeg
    // in the next stage.
    if (!OpenCaptureVideo(inputPath)) {
        emit sendtext(QStringLiteral("opencv open error"));
        return failStage("OpenCaptureVideo failture", QStringLiteral("无法打开视频文件"));
    }
    if (!init_AV_Format_Content_Input(inputPath))
        return failStage("init_AV_Format_Content_Input failture", QStringLiteral("无法打开视频文件"));

    // The encoders' 4:2:0 takes even sizes: an odd picture loses its last
    // column or row, and the cues are placed on what is left.
    m_encWidth = width & ~1;
    m_encHeight = height & ~1;
    // Clearing the low bit rounds down to even, so 1921x1081 is encoded as 1920x1080; a side of 1
    // becomes 0 and the job stops here.
    if (m_encWidth < 2 || m_encHeight < 2) {
        emit sendtext(QStringLiteral("video size %1x%2 too small").arg(width).arg(height));
        return failStage("init_AV_Format_Content_Input failture",
                         QStringLiteral("视频画面太小（%1x%2），无法导出").arg(width).arg(height));
    }
    // The probe's rate and the stream's own go to burnInFrameRate; a result of 0 or less stops the
    // job, since the encoder's time base is the rate's inverse.
    m_fps = burnInFrameRate(m_fps, streamFrameRate(m_fc->streams[videoindex]));
    if (m_fps <= 0.0) {
        emit sendtext(QStringLiteral("no usable frame rate"));
        return failStage("OpenCaptureVideo failture", QStringLiteral("无法读取视频的帧率"));
    }

    qDebug() << "init_File_Decoder start";
    if (!init_File_Decoder())
        return failStage("init_File_Decoder failture", QStringLiteral("无法解码该视频"));
    qDebug() << "init_File_encoder start";
    // The encoder takes its bit rate from the decoder context, so it opens only after the decoder.
    if (!init_File_encoder())
        return failStage("init_File_encoder failture",
                         QStringLiteral("编码器无法处理该视频（%1x%2）").arg(m_encWidth).arg(m_encHeight));
    // The buffers need the encoder's pixel format, known only once it is open, and the painter
    // starts at the encoded size.
    if (!init_Frame_Buffers())
        return failStage("init_Frame_Buffers failture", QStringLiteral("内存不足，无法导出"));

    // Written beside the target and renamed at the end, so a failed job
    // never leaves a partial file nor destroys an earlier export.
    const QString unwritable = QStringLiteral("无法写入导出文件：%1").arg(displayPath(outputPath));
    qDebug() << "init_AV_Format_Content_Output start";
    // Opened after the encoder, because the output's video stream copies the encoder context's
    // parameters; bytes go to the .part file while the container follows the target's name.
    if (!init_AV_Format_Content_Output(partPath, outputPath))
        return failStage("init_AV_Format_Content_Output failture", unwritable, partPath);
    qDebug() << "export_H264_File_Header start";
    if (!export_H264_File_Header())
        return failStage("export_H264_File_Header failture", unwritable, partPath);
    qDebug() << "processSpeechMp3 Global::p_videolist->count() start";
    // Runs before the body; its failures are only logged and the export goes on.
    processSpeechMp3();
    qDebug() << "processSpeechMp3 success";

    // Whichever body step fails sets its own reason; when none did, such as a refused packet
    // write, the write failure text is reported.
    m_bodyFailure.clear();
    // A stop during the body ends the loop with ok still true, so m_stop is checked on its own to
    // report a cancel instead of a success.
    if (!export_H264_File_Body() || m_stop) {
        if (m_stop)
            return failStage("export_H264_File_Body stopped", QStringLiteral("导出已取消"), partPath);
        return failStage("export_H264_File_Body failture",
                         m_bodyFailure.isEmpty() ? unwritable : m_bodyFailure, partPath);
    }
    qDebug() << "export_H264_File_Body success";
    qDebug() << "close file disc success";
    // The trailer's result is kept and checked after close_File_Codecs, so the contexts are let go
    // on success and failure alike before the rename.
    const int trailer = av_write_trailer(m_ofc.get());
    qDebug() << "export_H264_File_trailer success";
    close_File_Codecs();
    // One rename replaces an earlier file at the target, so it is never lost
    // without the new one in its place.
    if (trailer < 0
        || std::rename(QFile::encodeName(partPath).constData(), QFile::encodeName(outputPath).constData()) != 0) {
        emit sendtext(QStringLiteral("int OpenOutput error"));
        return failStage("export_H264_File_trailer failture", unwritable, partPath);
    }

    emit sendtext(QStringLiteral("Video Process Finished!"));
    emit sendtext(QStringLiteral("结束时间:") + clockText());
    emit sendresult(true, QString());
    emit sendvalue(100);
    return true;
}

// Uses probeMedia rather than FFmpeg for the frame count and rate; a count of 0 turns the percent
// reports off later.
bool AllCodecs::OpenCaptureVideo(const QString &path)
{
    const MediaProbe probe = probeMedia(path);
    if (!probe.opened) {
        emit sendtext(QStringLiteral("opencv open error"));
        return false;
    }
    // The progress divides by the count: one out of range counts as unknown.
    m_frameCount = probe.frameCount > 0 && probe.frameCount < 2000000000 ? int(probe.frameCount) : 0;
    // The rate may be 0 here; runJob settles it with the stream's own rate.
    m_fps = probe.fps;
    qDebug() << "fFPS=================" << m_fps;
    emit sendtext(QString::number(m_frameCount) + QStringLiteral(" video frame count"));
    return true;
}

bool AllCodecs::init_AV_Format_Content_Input(const QString &path)
{
    if (OpenInput(utf8(path).constData()) < 0) {
        qDebug() << "init_AV_Format_Content_Input  error";
        emit sendtext(QStringLiteral("int OpenInput error"));
        return false;
    }
    emit sendtext(QStringLiteral("in OpenInput success"));
    return true;
}

// Opens the container, reads stream info and records the first video stream and every audio
// stream, answering 0 or a negative FFmpeg error. The context goes to m_fc as soon as it opens, so
// each later error return still leaves it owned and let go of by close_File_Codecs.
int AllCodecs::OpenInput(const char *path)
{
    AVFormatContext *context = nullptr;
    int ret = avformat_open_input(&context, path, nullptr, nullptr);
    if (ret < 0) {
        emit sendtext(QStringLiteral("int avformat_open_input error"));
        qCritical() << "AllCodecs::OpenInput" << __LINE__ << "error " << ret << "in avformat_open_input";
        return ret;
    }
    m_fc.reset(context);
    ret = avformat_find_stream_info(context, nullptr);
    if (ret < 0) {
        emit sendtext(QStringLiteral("int avformat_find_stream_info error"));
        qCritical() << "AllCodecs::OpenInput" << __LINE__ << "error " << ret << "in avformat_find_stream_info";
        return ret;
    }
    av_dump_format(context, 0, path, 0);

    // audioindex is the first audio stream and audioindex2 the last one after it, while
    // m_audioIndexes keeps all of them in file order and alone drives the audio copy. With video,
    // audio, audio, audio at 0 to 3: audioindex 1, audioindex2 3, list 1, 2, 3.
    videoindex = audioindex = audioindex2 = -1;
    m_audioIndexes.clear();
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVMediaType type = context->streams[i]->codecpar->codec_type;
        qDebug() << "====================" << i << type;
        // Only the first video stream is used; later ones are neither decoded nor copied, and
        // their packets are dropped by write_Audio_Packet.
        if (type == AVMEDIA_TYPE_VIDEO && videoindex == -1) {
            videoindex = int(i);
            qDebug() << "====================videoindex=" << videoindex;
        } else if (type == AVMEDIA_TYPE_AUDIO) {
            if (audioindex == -1)
                audioindex = int(i);
            else
                audioindex2 = int(i);
            m_audioIndexes.append(int(i));
            qDebug() << "====================audioindex=" << audioindex << audioindex2;
        }
    }
    if (videoindex == -1) {
        qCritical() << "AllCodecs::OpenInput" << __LINE__ << "can't find video stream";
        return -1;
    }
    const AVStream *video = context->streams[videoindex];
    width = video->codecpar->width;
    height = video->codecpar->height;
    // The turn is not applied to pixels here: it goes to the painter and back into the output as a
    // display matrix.
    m_rotate = get_Rotate_Angle(video);
    // The sample aspect FFmpeg judges right from stream and codec; it reaches the encoder only
    // when it stretches the picture.
    const AVRational aspect = av_guess_sample_aspect_ratio(context, context->streams[videoindex], nullptr);
    m_sampleAspect = SampleAspect{aspect.num, aspect.den};
    // Audio is shifted back by this start so it lines up with the video, whose frames are
    // renumbered from 0.
    m_videoStartPts = video->start_time != AV_NOPTS_VALUE ? video->start_time : 0;
    qDebug() << "====================width=" << width << height;
    return 0;
}

// The hardware probe treats any AV1 video stream as unsupported; every other codec passes this
// check.
bool AllCodecs::Is_HW_format() const
{
    for (unsigned i = 0; i < m_fc->nb_streams; ++i) {
        const AVCodecParameters *parameters = m_fc->streams[i]->codecpar;
        if (parameters->codec_type == AVMEDIA_TYPE_VIDEO && parameters->codec_id == AV_CODEC_ID_AV1) {
            qDebug() << "AllCodecs::Is_HW_format" << __LINE__ << "find AV_CODEC_ID_AV1 Video Format";
            return false;
        }
    }
    return true;
}

// Reads packets up to the first video one and answers whether the opened decoder accepts it.
// Packets of other streams are unreferenced and skipped, and a file that ends before any video
// packet answers true.
bool AllCodecs::Is_Read_HW_Packet()
{
    AvPacketPtr packet(av_packet_alloc());
    if (!packet)
        return false;
    while (av_read_frame(m_fc.get(), packet.get()) >= 0) {
        if (packet->stream_index == videoindex)
            return avcodec_send_packet(m_ctx.get(), packet.get()) >= 0;
        av_packet_unref(packet.get());
    }
    return true;
}

bool AllCodecs::HwCodec_Is_HwH264Dec_Support(const QString &path)
{
    // The probe works on the job's own members.
    if (isRunning())
        return false;
    // Closing before and after means the probe sees nothing from an earlier job and leaves nothing
    // open behind it.
    close_File_Codecs();
    bool ok = OpenInput(utf8(path).constData()) >= 0;
    if (!ok)
        qDebug() << "================" << "AllCodecs::HwCodec_Is_HwH264Dec_Support" << __LINE__;
    // Each step runs only while the ones before it passed.
    ok = ok && Is_HW_format();
    ok = ok && Init_HW_DecoderCodec(width, height);
    ok = ok && Is_Read_HW_Packet();
    if (!ok)
        qDebug() << "================" << "AllCodecs::HwCodec_Is_HwH264Dec_Support" << __LINE__;
    close_File_Codecs();
    return ok;
}

// Only whether h264_qsv opens with the fixed probe settings; a job opens its encoder again with
// its own.
bool AllCodecs::HwCodec_Is_QsvH264Enc_Support()
{
    return probeEncoder("h264_qsv", true, "Qsv");
}

bool AllCodecs::HwCodec_Is_NviH264Enc_Support()
{
    return probeEncoder("h264_nvenc", false, "Nvi");
}

bool AllCodecs::HwCodec_Is_amfH264Enc_Support()
{
    return probeEncoder("h264_amf", false, "Amf");
}

// Maps a device type to the pixel format its frames carry out of the decoder. A type outside the
// five cases, such as AV_HWDEVICE_TYPE_NONE for an unknown device name, gives AV_PIX_FMT_NONE.
int AllCodecs::find_fmt_by_hw_type(int type)
{
    switch (type) {
    case AV_HWDEVICE_TYPE_VDPAU:
        return AV_PIX_FMT_VDPAU;
    case AV_HWDEVICE_TYPE_VAAPI:
        return AV_PIX_FMT_VAAPI;
    case AV_HWDEVICE_TYPE_DXVA2:
        return AV_PIX_FMT_DXVA2_VLD;
    case AV_HWDEVICE_TYPE_VIDEOTOOLBOX:
        return AV_PIX_FMT_VIDEOTOOLBOX;
    case AV_HWDEVICE_TYPE_D3D11VA:
        return AV_PIX_FMT_D3D11;
    default:
        qCritical() << "find_fmt_by_hw_type with invalid type:" << type;
        return AV_PIX_FMT_NONE;
    }
}

// Hardware is tried only for decoder code 1, and its failure falls back to software; with any
// other code software is the only try. Audio decoders open afterwards, whichever video path won.
bool AllCodecs::init_File_Decoder()
{
    bool opened = false;
    if (m_decoderCode == 1) {
        opened = Init_HW_DecoderCodec(width, height);
        // A machine without the device decodes in software.
        if (!opened)
            qDebug() << "hardware decoding unavailable, decoding in software";
    }
    if (!opened && !Init_Soft_DecoderCodec()) {
        emit sendtext(m_decoderCode == 1 ? QStringLiteral("int InitDEcoderCodec error")
                                         : QStringLiteral("int InitsoftwareDEcoderCodec error"));
        return false;
    }
    // The audio decoders are used only for the sample format, channel count and rate that
    // processSpeechMp3 reads; audio packets themselves are copied, not decoded.
    init_Audio_Decoders();
    emit sendtext(QStringLiteral("in InitDEcoderCodec success"));
    return true;
}

// Builds the decoder in a local context and moves it into m_ctx only once it opens, so a failure
// leaves m_ctx as it was.
bool AllCodecs::Init_Soft_DecoderCodec()
{
    const AVStream *stream = m_fc->streams[videoindex];
    m_decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    AvCodecPtr context(m_decoder ? avcodec_alloc_context3(m_decoder) : nullptr);
    if (!context || avcodec_parameters_to_context(context.get(), stream->codecpar) < 0) {
        qCritical() << "AllCodecs::Init_Soft_DecoderCodec" << __LINE__ << "Init_Soft_DecoderCodec error";
        m_decoder = nullptr;
        return false;
    }
    // Lets the decoder read packet time stamps in the stream's units.
    context->pkt_timebase = stream->time_base;
    // Each frame thread holds a picture of its own, so large pictures get
    // fewer; one alone decodes with slice threads, which hold none.
    const int frameThreads = burnInFramesHeld(width, height, std::min(16, QThread::idealThreadCount() + 1));
    if (frameThreads > 1) {
        context->thread_count = frameThreads;
    } else {
        // A thread count of 0 lets FFmpeg pick how many slice threads to use.
        context->thread_count = 0;
        context->thread_type = FF_THREAD_SLICE;
    }
    if (avcodec_open2(context.get(), m_decoder, nullptr) < 0) {
        qCritical() << "AllCodecs::Init_Soft_DecoderCodec" << __LINE__ << "Init_Soft_DecoderCodec error";
        m_decoder = nullptr;
        return false;
    }
    m_ctx = std::move(context);
    // No hardware surface format: processFrame then never tries a transfer from device memory.
    m_hwPixFmt = AV_PIX_FMT_NONE;
    return true;
}

// Finds the VAAPI device type and its surface format, publishes that format for get_hw_format,
// then builds the decoder context with a hardware device attached. Each failure after the context
// is made resets the context, decoder and device, so software decoding can follow from a clean
// state.
bool AllCodecs::Init_HW_DecoderCodec(int frameWidth, int frameHeight)
{
    const AVHWDeviceType type = av_hwdevice_find_type_by_name(kHwDeviceName);
    const int surface = find_fmt_by_hw_type(type);
    m_hwPixFmt = surface;
    // Stored before the decoder opens, since get_hw_format reads it when FFmpeg negotiates the
    // output format.
    s_hwSurfaceFormat = surface;
    if (surface == AV_PIX_FMT_NONE) {
        qCritical() << "find_fmt_by_hw_type failed!!";
        return false;
    }
    const AVStream *stream = m_fc->streams[videoindex];
    m_decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    qDebug() << "m_fc->streams[videoindex]->codec->codec_id==" << stream->codecpar->codec_id;
    if (!m_decoder) {
        qCritical() << "avcodec_find_decoder find h264 failed!!!!";
        return false;
    }
    m_ctx.reset(avcodec_alloc_context3(m_decoder));
    if (!m_ctx || avcodec_parameters_to_context(m_ctx.get(), stream->codecpar) < 0) {
        m_ctx.reset();
        m_decoder = nullptr;
        return false;
    }
    // Both callers pass the video stream's own size.
    m_ctx->width = frameWidth;
    m_ctx->height = frameHeight;
    m_ctx->pkt_timebase = stream->time_base;
    m_ctx->get_format = get_hw_format;
    if (mf_hw_decode_init(type) < 0) {
        qCritical() << "hw_decoder_init failed!!!!";
        m_ctx.reset();
        m_decoder = nullptr;
        m_hwDevice.reset();
        return false;
    }
    if (avcodec_open2(m_ctx.get(), m_decoder, nullptr) < 0) {
        qCritical() << "avcodec_open2 failed!!!!";
        m_ctx.reset();
        m_decoder = nullptr;
        m_hwDevice.reset();
        return false;
    }
    return true;
}

// Creates the device, keeps one reference in m_hwDevice and gives the decoder a second through
// av_buffer_ref, so each owner drops its own; a failed reference answers ENOMEM.
int AllCodecs::mf_hw_decode_init(int type)
{
    AVBufferRef *device = nullptr;
    const int ret = av_hwdevice_ctx_create(&device, AVHWDeviceType(type), nullptr, nullptr, 0);
    if (ret < 0) {
        qCritical() << "AllCodecs::mf_hw_decode_init" << __LINE__ << "Failed to create specified HW device="
                    << type;
        return ret;
    }
    m_hwDevice.reset(device);
    m_ctx->hw_device_ctx = av_buffer_ref(device);
    return m_ctx->hw_device_ctx ? 0 : AVERROR(ENOMEM);
}

// Opens a decoder for each audio stream in list order and appends it, so the front entry belongs
// to the first audio stream.
void AllCodecs::init_Audio_Decoders()
{
    for (const int index : qAsConst(m_audioIndexes)) {
        const AVStream *stream = m_fc->streams[index];
        const AVCodec *decoder = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!decoder) {
            qWarning() << "Unsupported audio codec for stream" << index;
            return;
        }
        AvCodecPtr context(avcodec_alloc_context3(decoder));
        if (!context || avcodec_parameters_to_context(context.get(), stream->codecpar) < 0
            || avcodec_open2(context.get(), decoder, nullptr) < 0) {
            qWarning() << "Could not open audio codec for stream" << index;
            return;
        }
        m_audioDecoders.push_back(std::move(context));
    }
}

// Allocates both packets, the decoded and system-memory frames, and one encoder-sized picture that
// every frame is converted into and encoded from, then starts the painter. It succeeds only when
// all five allocations did.
bool AllCodecs::init_Frame_Buffers()
{
    m_inPacket.reset(av_packet_alloc());
    m_outPacket.reset(av_packet_alloc());
    m_frame.reset(av_frame_alloc());
    m_swFrame.reset(av_frame_alloc());
    m_encFrame = alloc_picture(m_encoderFormat, m_encWidth, m_encHeight);
    m_frameCounter = 0;
    m_lastPercent = 0;
    m_painter.start(m_encWidth, m_encHeight, m_encoderFormat, m_rotate, m_look, m_sampleAspect);
    return m_inPacket && m_outPacket && m_frame && m_swFrame && m_encFrame;
}

// An empty pointer stands for any failure; callers check it.
AvFramePtr AllCodecs::alloc_picture(int format, int width, int height)
{
    AvFramePtr picture(av_frame_alloc());
    if (!picture)
        return picture;
    picture->format = format;
    picture->width = width;
    picture->height = height;
    // FFmpeg picks the alignment its SIMD code wants for this machine.
    if (av_frame_get_buffer(picture.get(), 0) < 0) {
        qCritical() << "alloc_picture" << __LINE__ << "Could not allocate frame data.";
        picture.reset();
    }
    return picture;
}

// Any code other than the four named ones, AV_SOFTWARE_H264 included, opens libx264.
bool AllCodecs::init_File_encoder()
{
    bool opened = false;
    switch (m_encoderCode) {
    case AV_HARDWARE_H264_QSV:
        qDebug() << "AV_HARDWARE_H264_QSV";
        opened = openEncoder("h264_qsv", AV_HARDWARE_H264_QSV);
        break;
    case AV_HARDWARE_H264_AMF:
        qDebug() << "AV_HARDWARE_H264_AMF";
        opened = openEncoder("h264_amf", AV_HARDWARE_H264_AMF);
        break;
    case AV_HARDWARE_H264_NVENC:
        qDebug() << "AV_HARDWARE_H264_NVENC";
        opened = openEncoder("h264_nvenc", AV_HARDWARE_H264_NVENC);
        break;
    case AV_HARDWARE_H265:
        qDebug() << "AV_HARDWARE_H265";
        opened = openEncoder("libx265", AV_HARDWARE_H265);
        if (opened)
            qDebug() << "===265 encoder success===";
        break;
    default:
        qDebug() << "Init_H264_EncoderCodec";
        opened = openEncoder("libx264", AV_SOFTWARE_H264);
        break;
    }
    if (opened)
        emit sendtext(QStringLiteral("in InitEncoderCodec success"));
    return opened;
}

// The routine name only labels log lines. The context is built locally and stored in m_outctx only
// once it opens; its pixel format then becomes m_encoderFormat, which the encoder picture and the
// painter use.
bool AllCodecs::openEncoder(const char *name, int code)
{
    const char *routine = "AllCodecs::Init_H264_EncoderCodec";
    if (code == AV_HARDWARE_H265)
        routine = "AllCodecs::Init_H265_EncoderCodec";
    else if (code == AV_HARDWARE_H264_NVENC)
        routine = "AllCodecs::Init_H264_NVENC_EncoderCodec";
    else if (code == AV_HARDWARE_H264_QSV)
        routine = "AllCodecs::Init_H264_QSV_EncoderCodec";
    else if (code == AV_HARDWARE_H264_AMF)
        routine = "AllCodecs::Init_H264_amf_EncoderCodec";
    const AVCodec *encoder = avcodec_find_encoder_by_name(name);
    if (!encoder) {
        qCritical().noquote() << routine << __LINE__
                              << QStringLiteral(" avcodec_find_encoder_by_name %1 fail").arg(QLatin1String(name));
        return false;
    }
    if (code == AV_SOFTWARE_H264)
        emit sendtext(QStringLiteral("Init_H264_EncoderCodec===="));
    else if (code == AV_HARDWARE_H265)
        emit sendtext(QStringLiteral("Init_H265_EncoderCodec===="));

    AvCodecPtr context(avcodec_alloc_context3(encoder));
    if (!context)
        return false;
    context->codec_id = encoder->id;
    context->width = m_encWidth;
    context->height = m_encHeight;
    // Target, bounds and buffer all come from the source's bit rate as the decoder context gives
    // it.
    const BurnInBitRate rate = burnInBitRate(m_ctx->bit_rate);
    context->bit_rate = rate.bitRate;
    context->rc_min_rate = rate.minRate;
    context->rc_max_rate = rate.maxRate;
    context->rc_buffer_size = rate.bufferSize;
    // libx265 takes no NV12; it gets planar 4:2:0.
    context->pix_fmt = code == AV_HARDWARE_H265 ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_NV12;
    // With a global header the codec setup goes into the stream's extradata once, as containers
    // such as MP4 take it.
    context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Players show the copy at the source's display aspect.
    if (PictureGeometry::stretches(m_sampleAspect))
        context->sample_aspect_ratio = AVRational{m_sampleAspect.num, m_sampleAspect.den};
    // Frames carry their index as time stamp, so one tick is one frame.
    const AVRational frameRate = av_d2q(m_fps, 1000000);
    // For example, 25.0 gives 25/1 and a time base of 1/25 s, so a frame with pts 50 is two
    // seconds in.
    context->time_base = av_inv_q(frameRate);
    context->framerate = frameRate;

    AVDictionary *options = nullptr;
    // Only the two software encoders get these presets and private parameters.
    const bool software = code == AV_SOFTWARE_H264 || code == AV_HARDWARE_H265;
    if (software) {
        context->qmin = 0;
        context->qmax = 69;
        const bool hevc = code == AV_HARDWARE_H265;
        // libx265 runs on the ultrafast preset, libx264 on slow.
        av_dict_set(&options, "preset", hevc ? "ultrafast" : "slow", 0);
        av_dict_set(&options, "tune", hevc ? "zero-latency" : "zerolatency", 0);
        av_dict_set(&options, "profile", hevc ? "main" : "high", 0);
        av_dict_set(&options, hevc ? "x265-params" : "x264-params", "nal-hrd=cbr:force-cfr=1", 0);
        av_dict_set(&options, "rc", "cbr", 0);
        av_opt_set(context->priv_data, "tune", "zerolatency", 0);
        // Each reference is a whole picture and more the encoder keeps:
        // above 4K fewer than the slow preset's five (an 8K picture one).
        const int slowPresetReferences = 5;
        const int references = burnInFramesHeld(m_encWidth, m_encHeight, slowPresetReferences);
        // Only libx264 takes the reference cap; libx265 keeps its own.
        if (!hevc && references < slowPresetReferences)
            context->refs = references;
    } else {
        // No B-frames on the hardware encoders, so their packets leave in display order.
        context->max_b_frames = 0;
        context->has_b_frames = 0;
        context->qmin = code == AV_HARDWARE_H264_QSV ? 0 : 20;
        context->qmax = code == AV_HARDWARE_H264_QSV ? 31 : 51;
        av_dict_set(&options, "preset", code == AV_HARDWARE_H264_QSV ? "slow" : "medium", 0);
        av_dict_set(&options, "tune", "zerolatency", 0);
        av_dict_set(&options, "profile", "main", 0);
        av_opt_set(context->priv_data, "look_ahead", "0", 0);
        qDebug() << "m_ctx->bit_rate===" << m_ctx->bit_rate << m_fc->bit_rate;
        if (code == AV_HARDWARE_H264_QSV) {
            qDebug() << (m_ctx->bit_rate >= 1000000 ? "============>>>>>>>>>>" : "============<<<<<<<");
            qDebug() << "==m_ctx->framerate.den===" << context->time_base.num << context->time_base.den
                     << context->framerate.num << context->framerate.den << context->bit_rate;
            emit sendtext(QStringLiteral("Init_H264_QSV_EncoderCodec===="));
        }
    }
    // Options the encoder did not take stay in the dictionary and are freed here without a check.
    const int ret = avcodec_open2(context.get(), encoder, &options);
    av_dict_free(&options);
    if (ret < 0) {
        qCritical() << routine << __LINE__ << "avcodec_open2 error" << ret;
        return false;
    }
    m_encoderFormat = context->pix_fmt;
    m_outctx = std::move(context);
    return true;
}

bool AllCodecs::init_AV_Format_Content_Output(const QString &path, const QString &formatPath)
{
    if (OpenOutput(utf8(path).constData(), utf8(formatPath).constData()) < 0) {
        emit sendtext(QStringLiteral("int OpenOutput error"));
        return false;
    }
    emit sendtext(QStringLiteral("in OpenOutput success"));
    return true;
}

// Builds the output: the container from the target's name, the .part file opened for writing, the
// video stream from the encoder context with its rotation, then one copied audio stream per source
// audio stream. Each early error return leaves the context in m_ofc, which close_File_Codecs lets
// go of through failStage.
int AllCodecs::OpenOutput(const char *path, const char *formatPath)
{
    // The container follows the target's name, not the temporary one's.
    const AVOutputFormat *format = av_guess_format(nullptr, formatPath, nullptr);
    if (!format) {
        qDebug() << "ret===============" << "AllCodecs::OpenOutput" << __LINE__ << "no container for" << formatPath;
        return AVERROR_MUXER_NOT_FOUND;
    }
    AVFormatContext *out = nullptr;
    int ret = avformat_alloc_output_context2(&out, format, nullptr, path);
    if (ret < 0 || !out) {
        qDebug() << "ret===============" << "AllCodecs::OpenOutput" << __LINE__ << ret;
        return ret < 0 ? ret : AVERROR(ENOMEM);
    }
    m_ofc.reset(out);
    ret = avio_open2(&out->pb, path, AVIO_FLAG_WRITE, nullptr, nullptr);
    if (ret < 0) {
        qDebug() << "ret===============" << "AllCodecs::OpenOutput" << __LINE__ << ret;
        return ret;
    }
    m_videoStream = avformat_new_stream(out, nullptr);
    if (!m_videoStream)
        return AVERROR(ENOMEM);
    // 90 kHz ticks; encodeFrame rescales packet times from frame ticks into the base the stream
    // has after the header is written.
    m_videoStream->time_base = AVRational{1, 90000};
    m_videoStream->avg_frame_rate = m_outctx->framerate;
    // The container says it too (MP4's pixel aspect box and track width).
    m_videoStream->sample_aspect_ratio = m_outctx->sample_aspect_ratio;
    ret = avcodec_parameters_from_context(m_videoStream->codecpar, m_outctx.get());
    if (ret < 0)
        return ret;
    // Only a turned source carries a display matrix; unturned videos get none.
    if (m_rotate != 0) {
        auto *matrix = reinterpret_cast<int32_t *>(
            av_stream_new_side_data(m_videoStream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
        if (!matrix)
            return AVERROR(ENOMEM);
        // In this FFmpeg a matrix set for angle a reads back as -a.
        av_display_rotation_set(matrix, m_rotate);
    }
    init_Audio_Streams();
    // A shorter list means some audio stream could not be made; the output then fails here instead
    // of losing that audio.
    if (m_audioStreams.size() != m_audioIndexes.size())
        return AVERROR(ENOMEM);
    av_dump_format(out, 0, path, 1);
    qDebug() << "open output stream successfully";
    return 0;
}

// codec_tag is cleared so the new container picks its own tag for the copied codec; the input time
// base is kept and each packet is rescaled later.
void AllCodecs::init_Audio_Streams()
{
    qDebug() << "=====line=" << __LINE__;
    for (const int index : qAsConst(m_audioIndexes)) {
        AVStream *stream = avformat_new_stream(m_ofc.get(), nullptr);
        if (!stream) {
            qWarning() << "Could not create output audio stream" << m_audioStreams.size();
            return;
        }
        const AVStream *input = m_fc->streams[index];
        if (avcodec_parameters_copy(stream->codecpar, input->codecpar) < 0) {
            qWarning() << "Could not create output audio stream" << m_audioStreams.size();
            return;
        }
        stream->codecpar->codec_tag = 0;
        stream->time_base = input->time_base;
        m_audioStreams.append(stream);
    }
}

bool AllCodecs::export_H264_File_Header()
{
    if (avformat_write_header(m_ofc.get(), nullptr) < 0) {
        emit sendtext(QStringLiteral("int avformat_write_header error"));
        return false;
    }
    return true;
}

void AllCodecs::processSpeechMp3()
{
    if (m_cues.isEmpty() || m_audioDecoders.empty())
        return;
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) {
        qDebug() << "processSpeechMp3: ffmpeg not found";
        return;
    }
    const AVCodecContext *audio = m_audioDecoders.front().get();
    const QString format = burnInPcmFormatWord(audio->sample_fmt);
    for (const BurnInCue &cue : qAsConst(m_cues)) {
        if (cue.attachedfile.isEmpty())
            continue;
        const QFileInfo attached(cue.attachedfile);
        const QString target = attached.absolutePath() + QLatin1Char('/') + attached.baseName()
                               + QStringLiteral(".pcm");
        // A .pcm already there is kept whatever its contents, so later exports skip the
        // conversion.
        if (QFileInfo::exists(target))
            continue;
        QStringList arguments{QStringLiteral("-i"), cue.attachedfile};
        if (!format.isEmpty())
            arguments << QStringLiteral("-f") << format;
        arguments << QStringLiteral("-ac") << QString::number(audio->ch_layout.nb_channels)
                  << QStringLiteral("-ar") << QString::number(audio->sample_rate) << target;
        qDebug() << "command==" << ffmpeg << arguments;
        QProcess process;
        process.start(ffmpeg, arguments);
        if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit
            || process.exitCode() != 0) {
            qDebug() << "processSpeechMp3 failed for" << cue.attachedfile << process.errorString();
            if (process.state() != QProcess::NotRunning) {
                process.kill();
                process.waitForFinished(1000);
            }
        }
    }
}

// Reads packets in file order: video goes to the decoder, every other stream to the audio copy.
// The cursor lives on this stack frame and m_cursor points at it only for the loop, for
// processFrame to find each frame's cue. After the end of the file the decoder and then the
// encoder are drained with null input.
bool AllCodecs::export_H264_File_Body()
{
    BurnInCueCursor cursor(m_cues);
    m_cursor = &cursor;
    bool ok = true;
    for (;;) {
        // A stop is seen between packets; the loop then ends without draining.
        if (m_stop)
            break;
        const int read = av_read_frame(m_fc.get(), m_inPacket.get());
        if (read == AVERROR_EOF)
            break;
        if (read < 0) {
            qCritical() << "AllCodecs::export_H264_File_Body" << __LINE__ << "av_read_frame" << read;
            m_bodyFailure = QStringLiteral("读取视频出错");
            ok = false;
            break;
        }
        if (m_inPacket->stream_index == videoindex)
            ok = decodeVideo(m_inPacket.get());
        else
            ok = write_Audio_Packet();
        // Each packet is unreferenced before the next read fills it again.
        av_packet_unref(m_inPacket.get());
        if (!ok)
            break;
    }
    // The frames the decoder and the encoder still hold.
    if (ok && !m_stop)
        ok = decodeVideo(nullptr) && encodeFrame(nullptr);
    m_cursor = nullptr;
    return ok;
}

// Sends one packet, or null to drain, and takes every frame it yields. EAGAIN means the decoder is
// full: frames are taken and the same packet is sent again, and a round that yields no frame fails
// the job. While draining, AVERROR_EOF from the send means already drained and counts as no error.
bool AllCodecs::decodeVideo(const AVPacket *packet)
{
    for (;;) {
        const int sent = avcodec_send_packet(m_ctx.get(), packet);
        const bool again = sent == AVERROR(EAGAIN);
        if (sent < 0 && !again && !(packet == nullptr && sent == AVERROR_EOF)) {
            qCritical() << "AllCodecs::export_H264_File_Body" << __LINE__ << "int Error during decoding1 error"
                        << sent;
            emit sendtext(QStringLiteral("int Error during decoding1 error"));
            m_bodyFailure = QStringLiteral("视频解码出错");
            return false;
        }
        int received = 0;
        for (;;) {
            const int ret = avcodec_receive_frame(m_ctx.get(), m_frame.get());
            if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
                break;
            if (ret < 0) {
                qCritical() << "AllCodecs::export_H264_File_Body" << __LINE__ << "Error avcodec_receive_frame" << ret;
                m_bodyFailure = QStringLiteral("视频解码出错");
                return false;
            }
            ++received;
            const bool ok = processFrame(m_frame.get());
            av_frame_unref(m_frame.get());
            if (!ok)
                return false;
        }
        if (!again)
            return true;
        if (received == 0)
            return false;
    }
}

// Moves a hardware frame to system memory first, converts it into the one encoder picture, paints
// the cue due at this frame on it, stamps it with its index and sends it to the encoder.
bool AllCodecs::processFrame(AVFrame *decoded)
{
    const AVFrame *source = decoded;
    if (m_hwPixFmt != AV_PIX_FMT_NONE && decoded->format == m_hwPixFmt) {
        av_frame_unref(m_swFrame.get());
        if (av_hwframe_transfer_data(m_swFrame.get(), decoded, 0) < 0) {
            qCritical() << "Error transferring the data to system memory";
            m_bodyFailure = QStringLiteral("视频解码出错");
            return false;
        }
        source = m_swFrame.get();
    }
    // The encoder may still hold a reference to the picture sent before; making it writable gives
    // it fresh data then, so the queued frame is not changed.
    if (av_frame_make_writable(m_encFrame.get()) < 0)
        return false;
    // Follows each frame's size and format; same size and format costs a
    // copy. A frame of the stream's size is cut to the encoded size (its
    // odd last column or row left out), never scaled to it.
    const int sourceWidth = source->width == width ? m_encWidth : source->width;
    // For example, a 1921x1081 stream reads 1920x1080 of each frame, while a frame of another
    // size, say 1280x720 after a change mid-stream, is scaled to 1920x1080.
    const int sourceHeight = source->height == height ? m_encHeight : source->height;
    // sws_getCachedContext keeps the same context while nothing changed, else frees it and makes a
    // new one; release() hands it over so the smart pointer does not free it as well.
    m_toEncoder.reset(sws_getCachedContext(m_toEncoder.release(), sourceWidth, sourceHeight,
                                           AVPixelFormat(source->format), m_encWidth, m_encHeight,
                                           AVPixelFormat(m_encoderFormat), SWS_BICUBIC, nullptr, nullptr,
                                           nullptr));
    if (!m_toEncoder) {
        m_bodyFailure = QStringLiteral("视频处理出错");
        return false;
    }
    sws_scale(m_toEncoder.get(), source->data, source->linesize, 0, sourceHeight, m_encFrame->data,
              m_encFrame->linesize);

    // The cue comes from the frame counter, not the stream's time stamps: the nth decoded frame is
    // frame n.
    const int cue = m_cursor->cueAt(m_frameCounter);
    if (cue >= 0 && !m_painter.paint(m_encFrame.get(), cue, m_cues.at(cue).text)) {
        m_bodyFailure = QStringLiteral("视频处理出错");
        return false;
    }

    // pts counts frames from 0, which the encoder's 1/fps time base turns into time.
    m_encFrame->pts = m_frameCounter;
    ++m_frameCounter;
    if (m_frameCount > 0) {
        // The real end is reported by the final 100 only.
        const int percent = int(std::min<qint64>(99, m_frameCounter * 100 / m_frameCount));
        if (percent > m_lastPercent) {
            m_lastPercent = percent;
            emit sendvalue(percent);
        }
    }
    return encodeFrame(m_encFrame.get());
}

// The same loop as decodeVideo on the encoder side: each packet gets a duration of at least one
// frame, is moved from frame ticks to the stream's time base, is bound to the video stream and is
// written interleaved with the audio.
bool AllCodecs::encodeFrame(AVFrame *frame)
{
    for (;;) {
        const int sent = avcodec_send_frame(m_outctx.get(), frame);
        const bool again = sent == AVERROR(EAGAIN);
        if (sent < 0 && !again && !(frame == nullptr && sent == AVERROR_EOF)) {
            qDebug() << "ret========" << sent << "AllCodecs::export_H264_File_Body" << __LINE__;
            m_bodyFailure = QStringLiteral("视频编码出错");
            return false;
        }
        int received = 0;
        for (;;) {
            int ret = avcodec_receive_packet(m_outctx.get(), m_outPacket.get());
            if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
                break;
            if (ret < 0) {
                qDebug() << "ret========" << ret << "AllCodecs::export_H264_File_Body" << __LINE__;
                m_bodyFailure = QStringLiteral("视频编码出错");
                return false;
            }
            ++received;
            // At least one tick, which is one frame in this time base.
            if (m_outPacket->duration <= 0)
                m_outPacket->duration = 1;
            av_packet_rescale_ts(m_outPacket.get(), m_outctx->time_base, m_videoStream->time_base);
            m_outPacket->stream_index = m_videoStream->index;
            // -1: no position in a source file belongs to this packet.
            m_outPacket->pos = -1;
            ret = av_interleaved_write_frame(m_ofc.get(), m_outPacket.get());
            if (ret < 0) {
                qDebug() << "ret========" << ret << "AllCodecs::export_H264_File_Body" << __LINE__;
                return false;
            }
            // Each packet is pushed out to the file at once.
            avio_flush(m_ofc->pb);
        }
        if (!again)
            return true;
        if (received == 0)
            return false;
    }
}

// Packets of streams outside the audio list, or without an output stream, are dropped while the
// job goes on. Kept packets are shifted by the video's start, rescaled to the output stream's base
// and written interleaved.
bool AllCodecs::write_Audio_Packet()
{
    const int k = m_audioIndexes.indexOf(m_inPacket->stream_index);
    if (k < 0 || k >= m_audioStreams.size())
        return true;
    const AVStream *input = m_fc->streams[m_inPacket->stream_index];
    AVStream *output = m_audioStreams.at(k);
    // The video starts at 0 in the output; the audio moves with it.
    const int64_t shift = av_rescale_q(m_videoStartPts, m_fc->streams[videoindex]->time_base, input->time_base);
    if (m_inPacket->pts != AV_NOPTS_VALUE)
        m_inPacket->pts -= shift;
    if (m_inPacket->dts != AV_NOPTS_VALUE)
        m_inPacket->dts -= shift;
    av_packet_rescale_ts(m_inPacket.get(), input->time_base, output->time_base);
    m_inPacket->stream_index = output->index;
    m_inPacket->pos = -1;
    // A refused audio packet (a repeated time stamp) is dropped; the picture
    // goes on, and a failing file shows in the video writes and the trailer.
    const int ret = av_interleaved_write_frame(m_ofc.get(), m_inPacket.get());
    if (ret < 0)
        qDebug() << "audio write" << ret;
    return true;
}

// Lets go of every FFmpeg object and the per-job counters. Resetting what is already empty does
// nothing, so it runs at each job's start, in every failure and before the rename.
void AllCodecs::close_File_Codecs()
{
    m_ctx.reset();
    m_decoder = nullptr;
    m_hwDevice.reset();
    m_ofc.reset();
    m_videoStream = nullptr;
    m_audioStreams.clear();
    m_inPacket.reset();
    m_outPacket.reset();
    m_frame.reset();
    m_swFrame.reset();
    m_encFrame.reset();
    m_frameCount = 0;
    m_frameCounter = 0;
    m_toEncoder.reset();
    m_painter.reset();
    m_outctx.reset();
    m_audioDecoders.clear();
    m_fc.reset();
    m_audioIndexes.clear();
}

// Reads the display matrix first and the older rotate tag only without one, then folds the angle
// into 0 to 359. A matrix reading 90 gives -90, then 270; a tag of 450 gives 90.
int AllCodecs::get_Rotate_Angle(const AVStream *stream)
{
    double angle = 0.0;
    const uint8_t *matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (matrix) {
        // The matrix holds the counter-clockwise turn; players turn clockwise.
        angle = -av_display_rotation_get(reinterpret_cast<const int32_t *>(matrix));
    } else if (const AVDictionaryEntry *tag = av_dict_get(stream->metadata, "rotate", nullptr, AV_DICT_MATCH_CASE)) {
        // atoi gives 0 for a tag that is not a number.
        angle = std::atoi(tag->value);
    }
    // A matrix without a usable angle, which yields NaN, counts as no turn.
    if (!std::isfinite(angle))
        return 0;
    int degrees = int(std::lround(angle)) % 360;
    if (degrees < 0)
        degrees += 360;
    return degrees;
}

// Copies the Y plane, then interleaves the U and V bytes into NV12's single chroma plane. The
// planes must be tightly packed, each chroma plane a quarter of the luma size: for 4x2, 8 Y bytes,
// then U and V of 2 bytes each become UVUV.
void AllCodecs::I420_To_NV12(const unsigned char *src, unsigned char *dst, int frameWidth, int frameHeight)
{
    const size_t n = size_t(frameWidth) * size_t(frameHeight);
    const size_t q = n / 4;
    std::memcpy(dst, src, n);
    const unsigned char *u = src + n;
    const unsigned char *v = src + n + q;
    unsigned char *uv = dst + n;
    for (size_t i = 0; i < q; ++i) {
        uv[2 * i] = u[i];
        uv[2 * i + 1] = v[i];
    }
}
