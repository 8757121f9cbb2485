/*
 * Checks a subtitle burn-in export job: it reads a video, paints the cue chosen for each frame,
 * encodes the picture again and carries the audio into the output. Its pure rules (cue choice, bit
 * rate, frame-rate fallback, frames held, PCM words, I420 to NV12) are checked against data
 * tables. Whole exports run on clips made by MediaFixture or the ffmpeg command line, and their
 * results are read back with libavformat probes, OpenCV decoding and ffmpeg's own rendering. Most
 * checks compare a painted export with a plain export of the same input, so only the cue's pixels
 * may differ; runExport drives exportVideo on the test thread, while the thread tests use
 * setPaths, start and QThread::finished.
 */
#include "tests/support/testsupport.h"

#include <algorithm>

#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "core/global.h"
#include "core/subtitleentry.h"
#include "player/allcodecs.h"
#include "player/burninrules.h"
#include "tests/support/globalguard.h"
#include "tests/support/mediafixture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace {

// What probe reads from a file: one entry per stream in the container's order in types and codecs,
// plus a few fields of the video and the first audio stream.
struct StreamInfo
{
    // Stored as int so they compare directly with QList<int> literals built from AVMEDIA_TYPE_*
    // and AV_CODEC_ID_* values.
    QList<int> types;    // AVMediaType per stream
    QList<int> codecs;   // AVCodecID per stream
    // Degrees as AllCodecs::get_Rotate_Angle reports them; the rotation test requires a multiple
    // of 90.
    int rotation = 0;
    QSize videoSize;
    // Sample aspect of the first video stream as the container says it and
    // as its bitstream says it (num x den; 0 x 1 when unknown).
    QSize containerAspect;
    QSize codecAspect;
    // Start times in seconds; a stream with no start time counts as 0.
    double videoStart = 0;
    double audioStart = 0;
    // Set only once avformat_find_stream_info succeeds, so a file that opens but cannot be read
    // keeps empty lists and ok false.
    bool ok = false;
};

// Opens the file, reads its stream info and closes it on every path; a file that cannot be opened
// gives a default StreamInfo with ok false.
StreamInfo probe(const QString &path)
{
    StreamInfo info;
    AVFormatContext *context = nullptr;
    // The path goes in as UTF-8, so names with non-ASCII characters open as well.
    if (avformat_open_input(&context, path.toUtf8().constData(), nullptr, nullptr) < 0)
        return info;
    // When stream info cannot be found the loop is skipped but the context is still closed below.
    if (avformat_find_stream_info(context, nullptr) >= 0) {
        info.ok = true;
        bool audioSeen = false;
        for (unsigned i = 0; i < context->nb_streams; ++i) {
            const AVStream *stream = context->streams[i];
            info.types << stream->codecpar->codec_type;
            info.codecs << stream->codecpar->codec_id;
            // start_time is in time_base units; for example 126000 in a time base of 1/90000 gives
            // 1.4 seconds.
            const double start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time * av_q2d(stream->time_base);
            // Each video stream writes these fields again, so with several video streams the
            // values of the last one remain.
            if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
                info.rotation = AllCodecs::get_Rotate_Angle(stream);
                info.videoSize = QSize(stream->codecpar->width, stream->codecpar->height);
                info.containerAspect = QSize(stream->sample_aspect_ratio.num, stream->sample_aspect_ratio.den);
                info.codecAspect = QSize(stream->codecpar->sample_aspect_ratio.num,
                                         stream->codecpar->sample_aspect_ratio.den);
                info.videoStart = start;
            } else if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && !audioSeen) {
                info.audioStart = start;
                audioSeen = true;
            }
        }
    }
    avformat_close_input(&context);
    return info;
}

// The reference frames the first video stream's sequence header declares
// (known once a frame is decoded); -1 when it cannot be read.
int declaredReferences(const QString &path)
{
    // Each step below depends on the one before; a failure leaves refs at -1, and the cleanup at
    // the end runs whatever failed.
    AVFormatContext *context = nullptr;
    if (avformat_open_input(&context, path.toUtf8().constData(), nullptr, nullptr) < 0)
        return -1;
    int refs = -1;
    // av_find_best_stream is asked only when stream info was found; otherwise index -1 leaves
    // decoder and codec null and decoding is skipped.
    const int index = avformat_find_stream_info(context, nullptr) >= 0
                          ? av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
                          : -1;
    const AVCodec *decoder = index >= 0 ? avcodec_find_decoder(context->streams[index]->codecpar->codec_id) : nullptr;
    AVCodecContext *codec = decoder ? avcodec_alloc_context3(decoder) : nullptr;
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    if (codec && avcodec_parameters_to_context(codec, context->streams[index]->codecpar) >= 0
        && avcodec_open2(codec, decoder, nullptr) >= 0) {
        // Packets are read only until the first frame comes out; by then the decoder has parsed
        // the sequence header and codec->refs holds its count.
        while (refs < 0 && av_read_frame(context, packet) >= 0) {
            // Packets of other streams, and packets that give no frame yet, are passed over
            // without ending the loop.
            if (packet->stream_index == index && avcodec_send_packet(codec, packet) >= 0
                && avcodec_receive_frame(codec, frame) >= 0)
                refs = codec->refs;
            // Every packet is unreferenced, used or not, so the one AVPacket can be filled again
            // by av_read_frame.
            av_packet_unref(packet);
        }
        // A decoder that holds frames back may give none before the file ends; sending a null
        // packet drains it and its first buffered frame carries the count.
        if (refs < 0 && avcodec_send_packet(codec, nullptr) >= 0 && avcodec_receive_frame(codec, frame) >= 0)
            refs = codec->refs;
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&context);
    return refs;
}

// Every decoded frame as grey pictures (stored orientation).
QVector<cv::Mat> decodeFrames(const QString &path)
{
    // Frames are grey single-channel Mats in decoding order, so the tests can count frames and
    // compare them pixel by pixel.
    QVector<cv::Mat> frames;
    cv::VideoCapture capture(path.toStdString(), cv::CAP_FFMPEG);
    // Orientation is not applied, so a painted and a plain export of a turned file decode to the
    // same stored shape.
    capture.set(cv::CAP_PROP_ORIENTATION_AUTO, 0);
    cv::Mat frame;
    while (capture.read(frame)) {
        cv::Mat grey;
        // OpenCV hands frames in BGR order; grey keeps one channel for absdiff and mean.
        cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
        frames.append(grey);
    }
    return frames;
}

// Mean absolute grey difference over the full width from row top to the bottom; both Mats must
// have the same size. With top 160 on the 240-row clip the rows 160 to 239 are compared, where the
// cue is drawn; identical frames give 0.
double bandDifference(const cv::Mat &a, const cv::Mat &b, int top)
{
    const cv::Rect band(0, top, a.cols, a.rows - top);
    cv::Mat diff;
    cv::absdiff(a(band), b(band), diff);
    return cv::mean(diff)[0];
}

// ffmpeg's own first displayed picture (display rotation applied) as grey.
cv::Mat displayedFrame(const QString &video, const QString &png)
{
    // ffmpeg renders the first video frame to a PNG as a player would, with the display rotation
    // applied, unlike decodeFrames.
    QProcess process;
    process.start(MediaFixture::ffmpeg(), {"-hide_banner", "-loglevel", "error", "-y", "-i", video,
                                           "-frames:v", "1", png});
    // Waits up to 60 seconds; a timeout or a non-zero exit gives an empty Mat, which callers test
    // with empty().
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return cv::Mat();
    QImage picture(png);
    picture = picture.convertToFormat(QImage::Format_Grayscale8);
    // The Mat wraps the QImage's bytes with its own stride and is cloned, so it still holds its
    // pixels once picture is destroyed.
    return cv::Mat(picture.height(), picture.width(), CV_8UC1, picture.bits(), picture.bytesPerLine()).clone();
}

// Runs the ffmpeg command line to build inputs; -y overwrites an existing file and only errors are
// logged.
bool runFfmpeg(const QStringList &arguments)
{
    QProcess process;
    process.start(MediaFixture::ffmpeg(), QStringList{"-hide_banner", "-loglevel", "error", "-y"} + arguments);
    // Success needs the process to finish within 120 seconds, to exit normally rather than crash,
    // and to return 0.
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit
           && process.exitCode() == 0;
}

// A fixed look for painted exports: starting from the global settings, one language, a 28-pixel
// font and a 3-pixel outline, so pixel counts and boxes do not depend on the stored configuration.
SubtitleRenderContext testLook()
{
    SubtitleRenderContext look = SubtitleRenderContext::fromGlobal(1.0f, 0);
    look.oneLanguage = true;
    look.style.track1.font.setPixelSize(28);
    look.style.track1.outlineswitch = true;
    look.style.track1.outlinesize = 3;
    return look;
}

// Builds a cue table from (start frame, end frame, text) triples, leaving the fourth field of each
// BurnInCue empty.
QVector<BurnInCue> cues(std::initializer_list<std::tuple<int, int, const char *>> list)
{
    QVector<BurnInCue> result;
    for (const auto &c : list)
        result.append({std::get<0>(c), std::get<1>(c), QString::fromUtf8(std::get<2>(c)), QString()});
    return result;
}

// returned is exportVideo's return value; results and reasons hold sendresult's two arguments in
// emission order; values holds every progress value from sendvalue.
struct Outcome
{
    bool returned = false;
    QList<bool> results;
    QStringList reasons;
    QList<int> values;
};

// The spies exist before exportVideo runs on this thread, so every signal it emits during the call
// is recorded by the time it returns.
Outcome runExport(AllCodecs &job, const QString &in, const QString &out)
{
    QSignalSpy results(&job, &AllCodecs::sendresult);
    QSignalSpy values(&job, &AllCodecs::sendvalue);
    Outcome outcome;
    outcome.returned = job.exportVideo(in, out);
    for (const QList<QVariant> &args : results) {
        outcome.results << args.at(0).toBool();
        outcome.reasons << args.at(1).toString();
    }
    for (const QList<QVariant> &args : values)
        outcome.values << args.at(0).toInt();
    return outcome;
}

} // namespace

using CueTable = QVector<BurnInCue>;
// Lets a QTest data column hold a CueTable; the alias gives QFETCH a one-word type name.
Q_DECLARE_METATYPE(CueTable)

class TestAllCodecs : public QObject
{
    Q_OBJECT

private:
    MediaFixture m_media;
    // Made once in initTestCase and shared by the tests that need a plain clip; 4 seconds at 25
    // fps gives the 100 frames endToEnd counts.
    QString m_clip;   // 4 s, 320 x 240, 25 fps, B-frames, AAC

private Q_SLOTS:
    void initTestCase()
    {
        m_clip = m_media.video("clip.mp4", 4.0, 320, 240, 25, true);
        // An empty path means MediaFixture could not make the clip; its last error is shown in the
        // failure.
        QVERIFY2(!m_clip.isEmpty(), qPrintable(m_media.lastError()));
    }

    // Rules the rows fix: start and end are both inclusive, of overlapping cues the later one in
    // the list wins, and a cue ending before it starts is never chosen, even at its start. In the
    // overlap list frame 15 falls in both cues and index 1 is expected; at frame 21 in the last
    // but one list the second cue has ended, so index 0 is expected.
    void cueChoice_data()
    {
        QTest::addColumn<CueTable>("list");
        QTest::addColumn<int>("frame");
        QTest::addColumn<int>("expected");
        const CueTable overlap = cues({{10, 20, "a"}, {15, 30, "b"}});
        QTest::newRow("empty list") << CueTable() << 0 << -1;
        QTest::newRow("before all") << overlap << 9 << -1;
        QTest::newRow("start inclusive") << overlap << 10 << 0;
        QTest::newRow("overlap: later wins") << overlap << 15 << 1;
        QTest::newRow("end inclusive") << overlap << 30 << 1;
        QTest::newRow("after all") << overlap << 31 << -1;
        QTest::newRow("later in list, earlier start") << cues({{40, 50, "a"}, {0, 45, "b"}}) << 42 << 1;
        QTest::newRow("earlier in list wins when later ended") << cues({{0, 100, "a"}, {10, 20, "b"}}) << 21 << 0;
        QTest::newRow("end before start never drawn") << cues({{20, 10, "a"}}) << 15 << -1;
        QTest::newRow("end before start at its start") << cues({{20, 10, "a"}}) << 20 << -1;
        QTest::newRow("single frame") << cues({{5, 5, "a"}}) << 5 << 0;
    }

    // burnInCueAt is checked against the expected index, then a BurnInCueCursor is walked frame by
    // frame from 0 and must agree with it at each step.
    void cueChoice()
    {
        QFETCH(CueTable, list);
        QFETCH(int, frame);
        QFETCH(int, expected);
        QCOMPARE(burnInCueAt(list, frame), expected);
        // The moving cursor walks every frame up to this one and agrees.
        BurnInCueCursor cursor(list);
        for (int f = 0; f < frame; ++f)
            QCOMPARE(cursor.cueAt(f), burnInCueAt(list, f));
        QCOMPARE(cursor.cueAt(frame), expected);
    }

    // Random cues are checked against the plain scan over a walk long enough to pass every cue's
    // end.
    void cursorMatchesScan()
    {
        CueTable list;
        // A fixed seed makes the list the same on every run, so a failure can be repeated.
        QRandomGenerator random(7);
        for (int i = 0; i < 40; ++i) {
            const int start = random.bounded(500);
            // Starts below 500 and lengths from -5 to 59 frames; negative lengths give cues ending
            // before they start, and the last end is at most 558, inside the walk up to 599.
            list.append({start, start + random.bounded(-5, 60), QString::number(i), QString()});
        }
        BurnInCueCursor cursor(list);
        for (int f = 0; f < 600; ++f)
            QCOMPARE(cursor.cueAt(f), burnInCueAt(list, f));
        // Going back starts the walk again.
        QCOMPARE(cursor.cueAt(100), burnInCueAt(list, 100));
    }

    // Rates below 1,000,000 are raised to it, the buffer is twice the rate; for example 8,000,000
    // gives a buffer of 16,000,000, and 0 for an unknown source rate gives 1,000,000 with
    // 2,000,000.
    void bitRate_data()
    {
        QTest::addColumn<qint64>("source");
        QTest::addColumn<qint64>("rate");
        QTest::addColumn<int>("buffer");
        QTest::newRow("unknown") << qint64(0) << qint64(1000000) << 2000000;
        QTest::newRow("999999") << qint64(999999) << qint64(1000000) << 2000000;
        QTest::newRow("1000000") << qint64(1000000) << qint64(1000000) << 2000000;
        QTest::newRow("8 Mbit") << qint64(8000000) << qint64(8000000) << 16000000;
    }

    // Average, minimum and maximum rates must be the same value, a constant rate.
    void bitRate()
    {
        QFETCH(qint64, source);
        QFETCH(qint64, rate);
        QFETCH(int, buffer);
        const BurnInBitRate result = burnInBitRate(source);
        QCOMPARE(result.bitRate, rate);
        QCOMPARE(result.minRate, rate);
        QCOMPARE(result.maxRate, rate);
        QCOMPARE(result.bufferSize, buffer);
    }

    // Planar and packed forms of a sample format give the same word; AV_SAMPLE_FMT_NONE gives an
    // empty string.
    void pcmFormatWord()
    {
        QCOMPARE(burnInPcmFormatWord(AV_SAMPLE_FMT_U8P), QString("u8"));
        QCOMPARE(burnInPcmFormatWord(AV_SAMPLE_FMT_S16), QString("s16le"));
        QCOMPARE(burnInPcmFormatWord(AV_SAMPLE_FMT_S32P), QString("s32le"));
        QCOMPARE(burnInPcmFormatWord(AV_SAMPLE_FMT_DBLP), QString("f32le"));
        QCOMPARE(burnInPcmFormatWord(AV_SAMPLE_FMT_S64), QString("f64le"));
        QCOMPARE(burnInPcmFormatWord(AV_SAMPLE_FMT_NONE), QString());
    }

    // The measured rate is used when it is usable, otherwise the stream's rate; a measured 0.5
    // with a stream rate of 30 gives 30, and when both are below one the result is 0.
    void frameRateFallback_data()
    {
        QTest::addColumn<double>("measured");
        QTest::addColumn<double>("stream");
        QTest::addColumn<double>("expected");
        QTest::newRow("measured") << 29.97 << 25.0 << 29.97;
        QTest::newRow("zero falls back") << 0.0 << 25.0 << 25.0;
        QTest::newRow("below one falls back") << 0.5 << 30.0 << 30.0;
        QTest::newRow("nothing usable") << 0.0 << 0.2 << 0.0;
    }

    void frameRateFallback()
    {
        QFETCH(double, measured);
        QFETCH(double, stream);
        QFETCH(double, expected);
        QCOMPARE(burnInFrameRate(measured, stream), expected);
    }

    // Frames the job lets the decoder and the encoder hold at once: what is
    // wanted up to 4K, fewer above it so that the pixels held stay those of
    // five 4K frames, never fewer than one.
    void framesHeld_data()
    {
        // Worked from the rows: five 4K frames are 5 x 3840 x 2160 = 41,472,000 pixels. At 4096 x
        // 2160 (8,847,360 pixels per frame) that is 4.69 frames, giving 4; at 5120 x 2880 it is
        // 2.81, giving 2; at 8K it is 1.25, giving 1. At 16K it is 0.31, which is raised to 1.
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("wanted");
        QTest::addColumn<int>("held");
        QTest::newRow("1080p, 9 wanted") << 1920 << 1080 << 9 << 9;
        QTest::newRow("1080p, 17 wanted") << 1920 << 1080 << 17 << 17;
        QTest::newRow("4K, 5 wanted") << 3840 << 2160 << 5 << 5;
        QTest::newRow("4K, 9 wanted") << 3840 << 2160 << 9 << 5;
        QTest::newRow("4096 x 2160") << 4096 << 2160 << 9 << 4;
        QTest::newRow("5K") << 5120 << 2880 << 9 << 2;
        QTest::newRow("8K") << 7680 << 4320 << 9 << 1;
        QTest::newRow("8K, 5 wanted") << 7680 << 4320 << 5 << 1;
        QTest::newRow("16K never 0") << 15360 << 8640 << 9 << 1;
        // 100000 x 100000 is past the range of int, yet the result stays 1.
        QTest::newRow("product past int") << 100000 << 100000 << 9 << 1;
        // An unknown size of 0 x 0 leaves what is wanted unchanged, and a want of 0 is raised to
        // 1.
        QTest::newRow("unknown size") << 0 << 0 << 9 << 9;
        QTest::newRow("nothing wanted") << 1920 << 1080 << 0 << 1;
    }

    void framesHeld()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, wanted);
        QFETCH(int, held);
        QCOMPARE(burnInFramesHeld(width, height, wanted), held);
    }

    // The job's encoder keeps the slow preset's references up to 4K and
    // fewer above, so a large picture's memory is bounded.
    void encoderReferencesBounded_data()
    {
        // 1920 x 1080 keeps all five references; 4096 x 2160 is cut to four, the same count
        // framesHeld gives for that size.
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("references");
        QTest::newRow("1080p keeps five") << QSize(1920, 1080) << 5;
        QTest::newRow("4096 x 2160 four") << QSize(4096, 2160) << 4;
    }

    void encoderReferencesBounded()
    {
        QFETCH(QSize, size);
        QFETCH(int, references);
        QTemporaryDir dir;
        const QString in = dir.filePath("large.mkv");
        // 0.08 seconds at 25 fps makes a two-frame source of the requested size, enough for the
        // encoder to write its sequence header.
        QVERIFY(runFfmpeg({"-f", "lavfi", "-i",
                           QString("testsrc=duration=0.08:rate=25:size=%1x%2").arg(size.width()).arg(size.height()),
                           "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", in}));
        AllCodecs job;
        job.setCues(cues({{0, 1, "x"}}), testLook());
        const QString out = dir.filePath("out.mp4");
        QVERIFY(runExport(job, in, out).returned);
        // The export keeps the stored size, so the reference count reflects the large picture and
        // not a scaled-down one.
        QCOMPARE(probe(out).videoSize, size);
        // Read back from the output's first decoded frame by declaredReferences.
        QCOMPARE(declaredReferences(out), references);
    }

    // Random I420 bytes converted by I420_To_NV12 must match swscale's byte for byte; seed 3 keeps
    // the data the same on each run.
    void i420ToNv12MatchesSwscale()
    {
        const int w = 320, h = 240;
        QByteArray i420(w * h * 3 / 2, Qt::Uninitialized);
        QRandomGenerator random(3);
        for (char &c : i420)
            c = char(random.bounded(256));
        QByteArray ours(i420.size(), 0);
        AllCodecs::I420_To_NV12(reinterpret_cast<const uchar *>(i420.constData()),
                                reinterpret_cast<uchar *>(ours.data()), w, h);

        QByteArray theirs(i420.size(), 0);
        uint8_t *src[4];
        int srcStride[4];
        uint8_t *dst[4];
        int dstStride[4];
        // Alignment 1 packs the planes with no padding between rows, the same layout I420_To_NV12
        // reads and writes.
        av_image_fill_arrays(src, srcStride, reinterpret_cast<const uint8_t *>(i420.constData()), AV_PIX_FMT_YUV420P,
                             w, h, 1);
        av_image_fill_arrays(dst, dstStride, reinterpret_cast<uint8_t *>(theirs.data()), AV_PIX_FMT_NV12, w, h, 1);
        // SWS_POINT takes chroma samples without filtering, so the two conversions can agree
        // exactly.
        SwsContext *sws = sws_getContext(w, h, AV_PIX_FMT_YUV420P, w, h, AV_PIX_FMT_NV12, SWS_POINT, nullptr,
                                         nullptr, nullptr);
        QVERIFY(sws);
        sws_scale(sws, src, srcStride, 0, h, dst, dstStride);
        sws_freeContext(sws);
        QVERIFY(ours == theirs);
    }

    // 6 x 3 is 18 luma bytes, and 18 / 4 rounds down to 4 chroma samples per plane: U is read from
    // bytes 18 to 21 and V from 22 to 25.
    void i420ToNv12TruncatesChroma()
    {
        // 6 x 3: n = 18, q = 4 chroma pairs.
        QByteArray src;
        for (int i = 0; i < 18 + 8; ++i)
            src.append(char(i));
        // All 26 bytes start as 0x7f, so any byte left unwritten would show in the comparison.
        QByteArray dst(26, char(0x7f));
        AllCodecs::I420_To_NV12(reinterpret_cast<const uchar *>(src.constData()), reinterpret_cast<uchar *>(dst.data()),
                                6, 3);
        // Luma is copied unchanged as the first 18 bytes.
        QCOMPARE(dst.left(18), src.left(18));
        // NV12 interleaves the planes as U0 V0 U1 V1 and so on: bytes 18 and 22 first, then 19 and
        // 23.
        const char pairs[] = {18, 22, 19, 23, 20, 24, 21, 25};
        QCOMPARE(dst.mid(18), QByteArray(pairs, 8));
    }

    // The cue lands on exactly its frames; nothing is lost at the end; the
    // streams and their codecs survive; the object can run again.
    void endToEnd()
    {
        QTemporaryDir dir;
        const QString plain = dir.filePath("plain.mp4");
        const QString painted = dir.filePath("painted.mp4");

        // The cue covers frames 25 to 49, that is, seconds 1 to 2 of the 25 fps clip.
        QList<SubtitleEntry *> list;
        auto *entry = new SubtitleEntry;
        entry->startframe = 25;
        entry->endframe = 49;
        entry->text = QString::fromUtf8("字幕 Subtitle");
        list.append(entry);
        AllCodecs job;
        {
            GlobalGuard guard(Global::p_videolist, Global::Isonelanguagesub);
            Global::p_videolist = &list;
            Global::Isonelanguagesub = true;
            Global::m_config_StyleParam.track1.font.setPixelSize(28);
            Global::m_config_StyleParam.track1.outlineswitch = true;
            // Codec choice 0, 0 is set while the global cue list and style are in place, and
            // takeSnapshot copies them into the job inside this block.
            job.setCodecChoice(0, 0);
            job.takeSnapshot();
        }
        // The job paints what was taken, whatever Global holds afterwards.
        qDeleteAll(list);

        // First run with the cue; the same job is reused for the plain run afterwards.
        const Outcome first = runExport(job, m_clip, painted);
        QVERIFY(first.returned);
        QCOMPARE(first.results, QList<bool>{true});
        // The final progress value is 100 and every earlier one is 99 or less, so 100 marks only
        // the end.
        QCOMPARE(first.values.last(), 100);
        for (int i = 0; i + 1 < first.values.size(); ++i)
            QVERIFY(first.values.at(i) <= 99);
        // The temporary name out + .part must be gone once the export succeeded.
        QVERIFY(!QFileInfo::exists(painted + ".part"));

        // Empty cues with the same look give a plain reference encoded the same way, so only the
        // cue makes frames differ.
        job.setCues({}, testLook());
        QVERIFY(runExport(job, m_clip, plain).returned);

        const QVector<cv::Mat> input = decodeFrames(m_clip);
        const QVector<cv::Mat> withCue = decodeFrames(painted);
        const QVector<cv::Mat> without = decodeFrames(plain);
        // 4 seconds at 25 fps is 100 frames; both exports must keep every one.
        QCOMPARE(input.size(), 100);
        QCOMPARE(withCue.size(), input.size());
        QCOMPARE(without.size(), input.size());
        for (int f = 0; f < withCue.size(); ++f) {
            // Rows 160 to 239 of the 240-row picture: frames with the cue must differ by a mean
            // above 3, others by below 1, which allows for encoding noise only.
            const double diff = bandDifference(withCue.at(f), without.at(f), 160);
            const bool inCue = f >= 25 && f <= 49;
            QVERIFY2(inCue ? diff > 3.0 : diff < 1.0, qPrintable(QString("frame %1 difference %2").arg(f).arg(diff)));
        }

        const StreamInfo in = probe(m_clip);
        const StreamInfo out = probe(painted);
        QVERIFY(in.ok && out.ok);
        QCOMPARE(out.types, in.types);
        // The first stream is encoded again as H.264; the streams after it keep their codec ids.
        QCOMPARE(out.codecs.at(0), int(AV_CODEC_ID_H264));
        QCOMPARE(out.codecs.mid(1), in.codecs.mid(1));
        QCOMPARE(probe(plain).types, in.types);
    }

    // The copy of a file whose pixels are not square keeps the stored size
    // and says the sample aspect in its stream and its container, so players
    // show it at the source's display aspect; square pixels stay square.
    void sampleAspectKept_data()
    {
        // Worked sample aspects: 720 x 480 shown at 16:9 needs (16 x 480) / (9 x 720) = 32/27; 720
        // x 576 shown at 4:3 needs (4 x 576) / (3 x 720) = 16/15.
        QTest::addColumn<QStringList>("source");
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<QSize>("aspect");
        const QStringList dvd{"-c:v", "mpeg2video", "-f", "vob"};
        QTest::newRow("16:9 NTSC DVD") << QStringList{"-f", "lavfi", "-i", "testsrc=d=1:s=720x480:r=30000/1001",
                                                      "-aspect", "16:9"} + dvd
                                       << QSize(720, 480) << QSize(32, 27);
        QTest::newRow("4:3 PAL MPEG-PS") << QStringList{"-f", "lavfi", "-i", "testsrc=d=1:s=720x576:r=25",
                                                        "-aspect", "4:3"} + dvd
                                         << QSize(720, 576) << QSize(16, 15);
        QTest::newRow("square MP4") << QStringList{"-f", "lavfi", "-i", "testsrc=d=1:s=320x240:r=25", "-c:v",
                                                   "libx264", "-pix_fmt", "yuv420p", "-f", "mp4"}
                                    << QSize(320, 240) << QSize(1, 1);
    }
    void sampleAspectKept()
    {
        QFETCH(QStringList, source);
        QFETCH(QSize, stored);
        QFETCH(QSize, aspect);
        QTemporaryDir dir;
        // The DVD rows are written with -f vob and get a .vob name; the square row gets .mp4.
        const QString input = dir.filePath(source.contains("vob") ? "source.vob" : "source.mp4");
        QVERIFY(runFfmpeg(source + QStringList{input}));
        // The source must keep its stored size, so the aspect alone makes its pixels non-square.
        QCOMPARE(probe(input).videoSize, stored);

        AllCodecs job;
        job.setCues(cues({{0, 10, "Wide"}}), testLook());
        const QString output = dir.filePath("burnt.mp4");
        QVERIFY(runExport(job, input, output).returned);
        const StreamInfo out = probe(output);
        QVERIFY(out.ok);
        // The copy is not scaled: its stored size equals the source's.
        QCOMPARE(out.videoSize, stored);
        // A square source says nothing or 1:1.
        const auto same = [&](const QSize &said) {
            // For a square source, any ratio with equal terms, or an unknown one with numerator 0,
            // passes; otherwise the exact ratio is required.
            return aspect.width() == aspect.height() ? said.width() == said.height() || said.width() == 0
                                                     : said == aspect;
        };
        QVERIFY2(same(out.codecAspect), qPrintable(QString("stream says %1:%2")
                                                       .arg(out.codecAspect.width()).arg(out.codecAspect.height())));
        QVERIFY2(same(out.containerAspect), qPrintable(QString("container says %1:%2")
                                                           .arg(out.containerAspect.width())
                                                           .arg(out.containerAspect.height())));
    }

    // The subtitle burnt into a file whose pixels are not square has, as a
    // player shows the copy, the shape it has on a square file of that
    // display size (and in the preview): drawn narrower in stored pixels.
    void subtitleShapeOnStretchedPixels()
    {
        QTemporaryDir dir;
        const QString stretched = dir.filePath("stretched.mp4");
        const QString square = dir.filePath("square.mp4");
        // 480 x 270 stored with a sample aspect of 4/3 is shown 640 x 270, the same as the square
        // file made next.
        QVERIFY(runFfmpeg({"-f", "lavfi", "-i", "color=c=gray:s=480x270:r=25:d=0.2", "-vf", "setsar=4/3", "-c:v",
                           "libx264", "-pix_fmt", "yuv420p", stretched}));
        QVERIFY(runFfmpeg({"-f", "lavfi", "-i", "color=c=gray:s=640x270:r=25:d=0.2", "-c:v", "libx264",
                           "-pix_fmt", "yuv420p", square}));
        // The painted text's box in stored pixels.
        const auto textBox = [&](const QString &input, const QString &name) {
            AllCodecs job;
            job.setCues(cues({{0, 10, "Wide subtitle"}}), testLook());
            const QString painted = dir.filePath(name + "-painted.mp4");
            const QString plain = dir.filePath(name + "-plain.mp4");
            if (!runExport(job, input, painted).returned)
                return QRect();
            job.setCues({}, testLook());
            if (!runExport(job, input, plain).returned)
                return QRect();
            const cv::Mat a = displayedFrame(painted, dir.filePath(name + "-a.png"));
            const cv::Mat b = displayedFrame(plain, dir.filePath(name + "-b.png"));
            // A size mismatch would make absdiff fail, so it counts as no box.
            if (a.empty() || a.size() != b.size())
                return QRect();
            cv::Mat diff;
            cv::absdiff(a, b, diff);
            cv::threshold(diff, diff, 40, 255, cv::THRESH_BINARY);
            const cv::Rect box = cv::boundingRect(diff);
            return QRect(box.x, box.y, box.width, box.height);
        };
        const QRect onStretched = textBox(stretched, "stretched");
        const QRect onSquare = textBox(square, "square");
        QVERIFY(!onStretched.isEmpty() && !onSquare.isEmpty());
        // 4/3 is the sample aspect set above: the stored width times 4/3 is the width a player
        // shows, which must be within 5% of the square file's box.
        const double shownWidth = onStretched.width() * 4.0 / 3.0;
        QVERIFY2(qAbs(shownWidth - onSquare.width()) <= onSquare.width() * 0.05,
                 qPrintable(QString("shown %1 pixels wide, %2 on square pixels")
                                .arg(shownWidth).arg(onSquare.width())));
        // Sample aspect only stretches sideways, so the box's rows must match the square file's
        // within 2 pixels.
        QVERIFY2(qAbs(onStretched.height() - onSquare.height()) <= 2 && qAbs(onStretched.top() - onSquare.top()) <= 2,
                 qPrintable(QString("rows %1+%2, %3+%4 on square pixels")
                                .arg(onStretched.top()).arg(onStretched.height())
                                .arg(onSquare.top()).arg(onSquare.height())));
        // Centred in the stored picture as in the square one.
        QVERIFY(qAbs(onStretched.center().x() - 240) <= 3);
    }

    void threeAudioStreamsAndStartOffset()
    {
        // A transport stream starts well above 0 and carries three audio streams.
        QTemporaryDir dir;
        const QString ts = dir.filePath("three.ts");
        // Input 1 is mapped twice, so the file holds one video and three audio streams at 300, 500
        // and 300 Hz.
        QVERIFY(runFfmpeg({"-f", "lavfi", "-i", "testsrc=duration=1:size=160x120:rate=25", "-f", "lavfi", "-i",
                           "sine=frequency=300:duration=1", "-f", "lavfi", "-i", "sine=frequency=500:duration=1",
                           "-map", "0", "-map", "1", "-map", "2", "-map", "1", "-c:v", "libx264", "-pix_fmt",
                           "yuv420p", "-c:a", "mp2", ts}));
        const StreamInfo in = probe(ts);
        // The transport stream's video starts above half a second, so an offset the export does
        // not carry over correctly would show.
        QVERIFY(in.videoStart > 0.5);
        AllCodecs job;
        job.setCues({}, testLook());
        const QString out = dir.filePath("out.mp4");
        QVERIFY(runExport(job, ts, out).returned);
        const StreamInfo result = probe(out);
        // The output keeps the video first and all three audio streams after it.
        QCOMPARE(result.types, (QList<int>{AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO, AVMEDIA_TYPE_AUDIO,
                                           AVMEDIA_TYPE_AUDIO}));
        // Audio keeps its place relative to the picture.
        QVERIFY2(qAbs((result.audioStart - result.videoStart) - (in.audioStart - in.videoStart)) < 0.05,
                 qPrintable(QString("in %1/%2 out %3/%4").arg(in.videoStart).arg(in.audioStart)
                                .arg(result.videoStart).arg(result.audioStart)));
        // The output's video starts near 0 while the audio keeps its distance to the video within
        // 50 ms.
        QVERIFY(result.videoStart < 0.1);
    }

    void encoderCodes_data()
    {
        // code is passed as the second argument of setCodecChoice; code 7 must come out as H.264,
        // and codes 1 to 3 may fail to open on this machine, so mustOpen is false for them.
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("codec");
        QTest::addColumn<bool>("mustOpen");
        QTest::newRow("0 libx264") << 0 << int(AV_CODEC_ID_H264) << true;
        QTest::newRow("4 libx265") << 4 << int(AV_CODEC_ID_HEVC) << true;
        QTest::newRow("7 as libx264") << 7 << int(AV_CODEC_ID_H264) << true;
        QTest::newRow("1 quick sync") << 1 << int(AV_CODEC_ID_H264) << false;
        QTest::newRow("2 amf") << 2 << int(AV_CODEC_ID_H264) << false;
        QTest::newRow("3 nvenc") << 3 << int(AV_CODEC_ID_H264) << false;
    }

    void encoderCodes()
    {
        QFETCH(int, code);
        QFETCH(int, codec);
        QFETCH(bool, mustOpen);
        QTemporaryDir dir;
        // A 0.4-second clip keeps each encoder's run short.
        const QString clip = m_media.video("short.mp4", 0.4, 160, 120, 25, true);
        QVERIFY(!clip.isEmpty());
        AllCodecs job;
        job.setCodecChoice(0, code);
        job.setCues(cues({{0, 5, "H"}}), testLook());
        const QString out = dir.filePath("out.mp4");
        const Outcome outcome = runExport(job, clip, out);
        // Whether the export succeeds or not, exactly one result is sent and it matches the return
        // value; progress ends at 100 either way.
        QCOMPARE(outcome.results, QList<bool>{outcome.returned});
        QCOMPARE(outcome.values.last(), 100);
        if (mustOpen)
            QVERIFY(outcome.returned);
        if (outcome.returned) {
            const StreamInfo info = probe(out);
            // value(0) gives 0 when the output has no streams, which fails the comparison instead
            // of crashing.
            QCOMPARE(info.codecs.value(0), codec);
            QCOMPARE(decodeFrames(out).size(), decodeFrames(clip).size());
        } else {
            // A failed export leaves neither the target nor its temporary file.
            QVERIFY(!QFileInfo::exists(out));
            QVERIFY(!QFileInfo::exists(out + ".part"));
        }
    }

    void hardwareDecodingFallsBack()
    {
        AllCodecs job;
        // No device here: the probe says no and the job decodes in software.
        const bool probed = job.HwCodec_Is_HwH264Dec_Support(m_clip);
        if (QFileInfo::exists("/dev/dri"))
            QSKIP("this machine has a render device");
        QVERIFY(!probed);
        QVERIFY(!AllCodecs::HwCodec_Is_amfH264Enc_Support());
        QTemporaryDir dir;
        // With hardware decoding asked for and the probe saying no, the export must still write
        // all 100 frames.
        job.setCodecChoice(1, 0);
        job.setCues({}, testLook());
        QVERIFY(runExport(job, m_clip, dir.filePath("hw.mp4")).returned);
        QCOMPARE(decodeFrames(dir.filePath("hw.mp4")).size(), 100);
    }

    void rotation_data()
    {
        QTest::addColumn<int>("tag");
        QTest::newRow("0") << 0;
        QTest::newRow("90") << 90;
        QTest::newRow("180") << 180;
        QTest::newRow("270") << 270;
    }

    // The turn is written back and the subtitle sits upright at the bottom
    // of the picture as a player shows it.
    void rotation()
    {
        QFETCH(int, tag);
        QTemporaryDir dir;
        const QString base = m_media.video("upright.mp4", 0.4, 320, 240, 25, false);
        QVERIFY(!base.isEmpty());
        // Tag 0 uses the clip unchanged; other tags copy the streams and only set the rotate
        // metadata on the video.
        QString input = base;
        if (tag != 0) {
            input = dir.filePath("turned.mp4");
            QVERIFY(runFfmpeg({"-i", base, "-c", "copy", "-metadata:s:v:0", QString("rotate=%1").arg(tag), input}));
        }
        const int angle = probe(input).rotation;
        // The angle read back must be a multiple of 90 and non-zero exactly when a tag was
        // written.
        QCOMPARE(angle % 90, 0);
        QCOMPARE(angle != 0, tag != 0);

        AllCodecs job;
        job.setCues(cues({{0, 100, "Upright"}}), testLook());
        const QString painted = dir.filePath("painted.mp4");
        const QString plain = dir.filePath("plain.mp4");
        QVERIFY(runExport(job, input, painted).returned);
        job.setCues({}, testLook());
        QVERIFY(runExport(job, input, plain).returned);
        // The painted copy carries the same rotation as its input.
        QCOMPARE(probe(painted).rotation, angle);

        const cv::Mat a = displayedFrame(painted, dir.filePath("a.png"));
        const cv::Mat b = displayedFrame(plain, dir.filePath("b.png"));
        QVERIFY(!a.empty() && a.size() == b.size());
        // The 320 x 240 base is shown wider than tall only at 0 and 180 degrees; at 90 and 270
        // ffmpeg renders it 240 x 320.
        QCOMPARE(a.cols > a.rows, angle % 180 == 0);
        cv::Mat diff;
        cv::absdiff(a, b, diff);
        cv::threshold(diff, diff, 40, 255, cv::THRESH_BINARY);
        // Moments of the binary difference image: m00 counts the changed pixels, m10 / m00 and m01
        // / m00 give their centre, and mu20 against mu02 compares their spread across and down.
        const cv::Moments m = cv::moments(diff, true);
        QVERIFY(m.m00 > 200);
        const double cx = m.m10 / m.m00;
        const double cy = m.m01 / m.m00;
        // Text runs along the bottom edge: centred, low, spread sideways.
        QVERIFY2(cy > a.rows * 0.7, qPrintable(QString("centre y %1 of %2").arg(cy).arg(a.rows)));
        QVERIFY2(qAbs(cx - a.cols / 2.0) < a.cols / 8.0, qPrintable(QString("centre x %1").arg(cx)));
        // A sideways spread above four times the vertical one means the text runs horizontally as
        // displayed, whatever the stored turn.
        QVERIFY2(m.mu20 > 4 * m.mu02, qPrintable(QString("spread %1 / %2").arg(m.mu20).arg(m.mu02)));
    }

    void failures_data()
    {
        // Each kind sets up one reason for the export to fail before any picture is written.
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing input") << "missing";
        QTest::newRow("1 x 1 picture") << "tiny";
        QTest::newRow("encoder does not open") << "encoder";
        QTest::newRow("output is the input") << "same";
        QTest::newRow("output's temporary file is the input") << "part";
        QTest::newRow("output folder missing") << "folder";
    }

    void failures()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        QString in = m_clip;
        QString out = dir.filePath("out.mp4");
        AllCodecs job;
        job.setCues(cues({{0, 100, "x"}}), testLook());
        if (kind == "missing") {
            in = dir.filePath("nothing.mp4");
        } else if (kind == "tiny") {
            in = dir.filePath("tiny.mkv");
            // ffv1 with yuv444p can store a 1 x 1 picture.
            QVERIFY(runFfmpeg({"-f", "lavfi", "-i", "testsrc=duration=0.2:size=1x1:rate=25", "-c:v", "ffv1",
                               "-pix_fmt", "yuv444p", in}));
        } else if (kind == "encoder") {
            if (avcodec_find_encoder_by_name("h264_amf"))
                QSKIP("this FFmpeg has h264_amf");
            // Only reached when this FFmpeg has no h264_amf, so opening that encoder must fail.
            job.setCodecChoice(0, AllCodecs::AV_HARDWARE_H264_AMF);
        } else if (kind == "same") {
            in = dir.filePath("same.mp4");
            // The input is a copy, so the check below can show that it was left untouched.
            QVERIFY(QFile::copy(m_clip, in));
            // The /./ spells the input's path differently, so the same file cannot be recognised
            // by comparing the two strings.
            out = dir.path() + "/./same.mp4";
        } else if (kind == "part") {
            in = dir.filePath("same.mp4.part");
            // The input takes the name the job would give its temporary file, out + .part.
            QVERIFY(QFile::copy(m_clip, in));
            out = dir.filePath("same.mp4");
        } else if (kind == "folder") {
            // Several missing folders, so the output cannot be created.
            out = dir.filePath("no/such/folder/out.mp4");
        }
        const qint64 sizeBefore = QFileInfo(in).size();
        const Outcome outcome = runExport(job, in, out);
        QVERIFY(!outcome.returned);
        QCOMPARE(outcome.results, QList<bool>{false});
        // No progress is sent before the failure, only the final 100.
        QCOMPARE(outcome.values, QList<int>{100});
        // The user is told why, not only that it failed.
        QVERIFY2(!outcome.reasons.value(0).trimmed().isEmpty(), "no reason given");
        // For the two same-file kinds the input must keep its size and every byte.
        if (kind == "same" || kind == "part") {
            QCOMPARE(QFileInfo(in).size(), sizeBefore);
            QCOMPARE(TestSupport::readBytes(in), TestSupport::readBytes(m_clip));
        } else {
            QVERIFY(!QFileInfo::exists(out));
        }
        // For the part kind the temporary name is the input itself and must still exist.
        if (kind != "part")
            QVERIFY(!QFileInfo::exists(out + ".part"));
    }

    // The encoder's 4:2:0 takes even sizes only: an odd picture loses its
    // last column or row and the cue is placed on what is left; a picture
    // with nothing left, or one the encoder refuses, fails with its reason.
    void oddSizes_data()
    {
        // The encoder's 4:2:0 needs even sizes, so an odd side loses one pixel: 651 x 363 becomes
        // 650 x 362 and 3 x 3 becomes 2 x 2. A side of 1 leaves 0 and fails; 5 x 5 becomes 4 x 4,
        // which the H.265 encoder refuses.
        QTest::addColumn<QSize>("input");
        QTest::addColumn<int>("encoder");
        QTest::addColumn<QSize>("output"); // empty: fails
        const int x264 = AllCodecs::AV_SOFTWARE_H264;
        const int x265 = AllCodecs::AV_HARDWARE_H265;
        QTest::newRow("321 x 241") << QSize(321, 241) << x264 << QSize(320, 240);
        QTest::newRow("320 x 241") << QSize(320, 241) << x264 << QSize(320, 240);
        QTest::newRow("321 x 240") << QSize(321, 240) << x264 << QSize(320, 240);
        QTest::newRow("651 x 363") << QSize(651, 363) << x264 << QSize(650, 362);
        QTest::newRow("321 x 241, H.265") << QSize(321, 241) << x265 << QSize(320, 240);
        QTest::newRow("3 x 3") << QSize(3, 3) << x264 << QSize(2, 2);
        QTest::newRow("1 x 1") << QSize(1, 1) << x264 << QSize();
        QTest::newRow("1 x 240") << QSize(1, 240) << x264 << QSize();
        QTest::newRow("320 x 1") << QSize(320, 1) << x264 << QSize();
        QTest::newRow("5 x 5, H.265 refuses it") << QSize(5, 5) << x265 << QSize();
    }

    void oddSizes()
    {
        QFETCH(QSize, input);
        QFETCH(int, encoder);
        QFETCH(QSize, output);
        QTemporaryDir dir;
        const QString in = dir.filePath("odd.mkv");
        const QString size = QString("%1x%2").arg(input.width()).arg(input.height());
        // ffv1 stores the odd size exactly, as the probe then confirms.
        QVERIFY(runFfmpeg({"-f", "lavfi", "-i", "testsrc=duration=0.4:rate=25:size=" + size, "-c:v", "ffv1",
                           "-pix_fmt", "yuv420p", in}));
        QCOMPARE(probe(in).videoSize, input);

        AllCodecs job;
        job.setCodecChoice(0, encoder);
        job.setCues(cues({{0, 9, "字幕 Cue"}}), testLook());
        const QString painted = dir.filePath("painted.mp4");
        const Outcome outcome = runExport(job, in, painted);
        // No temporary file is left whether the export succeeded or failed.
        QVERIFY(!QFileInfo::exists(painted + ".part"));
        if (output.isEmpty()) {
            QVERIFY(!outcome.returned);
            QCOMPARE(outcome.results, QList<bool>{false});
            QVERIFY2(!outcome.reasons.value(0).trimmed().isEmpty(), "no reason given");
            QVERIFY(!QFileInfo::exists(painted));
            return;
        }
        QVERIFY(outcome.returned);
        QCOMPARE(outcome.results, QList<bool>{true});
        QCOMPARE(probe(painted).videoSize, output);
        const QVector<cv::Mat> withCue = decodeFrames(painted);
        // 0.4 seconds at 25 fps is 10 frames.
        QCOMPARE(withCue.size(), 10);
        // Pictures under 100 rows are too small for the pixel checks below.
        if (output.height() < 100)
            return;

        // The cue is drawn where the picture's lower part is, and the rest
        // is the input's picture, its first columns and rows unmoved.
        job.setCues({}, testLook());
        const QString plain = dir.filePath("plain.mp4");
        QVERIFY(runExport(job, in, plain).returned);
        const QVector<cv::Mat> without = decodeFrames(plain);
        const QVector<cv::Mat> source = decodeFrames(in);
        QCOMPARE(without.size(), 10);
        for (int f = 0; f < 10; ++f) {
            // Pixels the cue's letters change outright, in the lower half.
            const cv::Rect lower(0, output.height() / 2, output.width(), output.height() - output.height() / 2);
            cv::Mat diff;
            cv::absdiff(withCue.at(f)(lower), without.at(f)(lower), diff);
            // Counts pixels changed by more than 40 grey levels; more than 300 means letters were
            // drawn and not just noise.
            const int drawn = cv::countNonZero(diff > 40);
            QVERIFY2(drawn > 300, qPrintable(QString("frame %1: %2 pixels of the cue").arg(f).arg(drawn)));
            // The top-left part of the source that has the output's size: the output must equal
            // it, so the lost pixels came off the last column and row, with nothing scaled or
            // shifted.
            const cv::Rect kept(0, 0, output.width(), output.height());
            QCOMPARE(without.at(f).size(), cv::Size(output.width(), output.height()));
            const double moved = bandDifference(without.at(f), source.at(f)(kept), 0);
            // A mean difference under 4 allows for encoding loss only.
            QVERIFY2(moved < 4.0, qPrintable(QString("frame %1 off the input by %2").arg(f).arg(moved)));
        }
    }

    // A killed export leaves its temporary file; the next export to the
    // same name removes it, whether it ends well or not.
    void leftoverPartIsRemoved_data()
    {
        // Every next export, whether it ends well, fails or is stopped, must remove the leftover
        // temporary file.
        QTest::addColumn<QString>("next");
        QTest::newRow("next export ends well") << "ok";
        QTest::newRow("next export cannot open the input") << "missing";
        QTest::newRow("next export's encoder does not open") << "encoder";
        QTest::newRow("next export stopped") << "stopped";
    }

    void leftoverPartIsRemoved()
    {
        QFETCH(QString, next);
        QTemporaryDir dir;
        const QString out = dir.filePath("killed.mp4");
        // What a killed export leaves: the start of a file and no target.
        QVERIFY(runFfmpeg({"-i", m_clip, "-t", "0.5", "-c", "copy", "-f", "mp4", out + ".part"}));
        QVERIFY(QFileInfo(out + ".part").size() > 0);

        AllCodecs job;
        job.setCues(cues({{0, 100, "x"}}), testLook());
        QString in = m_clip;
        if (next == "missing")
            in = dir.filePath("nothing.mp4");
        if (next == "encoder") {
            if (avcodec_find_encoder_by_name("h264_amf"))
                QSKIP("this FFmpeg has h264_amf");
            job.setCodecChoice(0, AllCodecs::AV_HARDWARE_H264_AMF);
        }
        if (next == "stopped")
            connect(&job, &AllCodecs::sendvalue, &job, [&job](int) { job.stop(); }, Qt::DirectConnection);
        const Outcome outcome = runExport(job, in, out);
        // Only the export that ends well leaves a target file.
        QCOMPARE(outcome.returned, next == "ok");
        QCOMPARE(QFileInfo::exists(out), next == "ok");
        QVERIFY(!QFileInfo::exists(out + ".part"));
    }

    void stopAfterFirstProgress()
    {
        QTemporaryDir dir;
        const QString out = dir.filePath("stopped.mp4");
        AllCodecs job;
        job.setCues(cues({{0, 100, "x"}}), testLook());
        job.setPaths(m_clip, out);
        QSignalSpy results(&job, &AllCodecs::sendresult);
        QSignalSpy values(&job, &AllCodecs::sendvalue);
        // start runs the job as a thread, so its end is awaited through QThread::finished.
        QSignalSpy finished(&job, &QThread::finished);
        // A direct connection calls stop on the job's own thread at its first progress value.
        connect(&job, &AllCodecs::sendvalue, &job, [&job](int) { job.stop(); }, Qt::DirectConnection);
        job.start();
        QVERIFY(finished.wait(60000));
        QVERIFY(job.isStopped());
        QCOMPARE(results.size(), 1);
        QCOMPARE(results.at(0).at(0).toBool(), false);
        QCOMPARE(values.last().at(0).toInt(), 100);
        // The stop ends the job within a few progress values, and the last one is still 100.
        QVERIFY(values.size() <= 3);
        QVERIFY(!QFileInfo::exists(out));
        QVERIFY(!QFileInfo::exists(out + ".part"));

        // A new job on the same object runs to the end.
        disconnect(&job, &AllCodecs::sendvalue, &job, nullptr);
        // Paths are given again before the second start.
        job.setPaths(m_clip, out);
        job.start();
        QVERIFY(finished.wait(60000));
        QCOMPARE(results.last().at(0).toBool(), true);
        QVERIFY(QFileInfo::exists(out));
    }

    // An audio packet the muxer refuses (its time stamp repeats the one
    // before) is dropped; the export still ends with the whole picture.
    void repeatedAudioTimeStamp()
    {
        QTemporaryDir dir;
        const QString mkv = dir.filePath("repeat.mkv");
        // The setts filter gives the sixth audio packet the time stamp of the packet before it.
        QVERIFY(runFfmpeg({"-f", "lavfi", "-i", "testsrc=duration=1:size=160x120:rate=25", "-f", "lavfi", "-i",
                           "sine=frequency=300:duration=1", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac",
                           "-bsf:a", "setts=ts='if(eq(N\\,5)\\,PREV_INPTS\\,PTS)'", mkv}));
        AllCodecs job;
        job.setCues(cues({{0, 10, "x"}}), testLook());
        const QString out = dir.filePath("out.mp4");
        const Outcome outcome = runExport(job, mkv, out);
        QVERIFY(outcome.returned);
        QCOMPARE(outcome.results, QList<bool>{true});
        QCOMPARE(probe(out).types, (QList<int>{AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO}));
        // The second of video at 25 fps must come out whole: 25 frames.
        QCOMPARE(decodeFrames(out).size(), 25);
    }

    // A raw stream has no length the frame count can come from: no progress
    // until the final 100, and every frame still written.
    void unknownFrameCountSendsOnlyTheEnd()
    {
        QTemporaryDir dir;
        const QString raw = dir.filePath("raw.h264");
        // A raw H.264 stream, which has no container length to derive a frame count from.
        QVERIFY(runFfmpeg({"-f", "lavfi", "-i", "testsrc=duration=0.6:size=160x120:rate=25", "-c:v", "libx264",
                           "-pix_fmt", "yuv420p", raw}));
        AllCodecs job;
        job.setCues(cues({{0, 5, "x"}}), testLook());
        const QString out = dir.filePath("out.mp4");
        QSignalSpy texts(&job, &AllCodecs::sendtext);
        const Outcome outcome = runExport(job, raw, out);
        QVERIFY(outcome.returned);
        QVERIFY(std::any_of(texts.cbegin(), texts.cend(), [](const QList<QVariant> &args) {
            // The job reports the unknown count as this text through sendtext.
            return args.at(0).toString() == "0 video frame count";
        }));
        // With no count, no progress is sent until the final 100.
        QCOMPARE(outcome.values, QList<int>{100});
        // 0.6 seconds at 25 fps is 15 frames, all of which must be written.
        QCOMPARE(decodeFrames(out).size(), 15);
    }

    // A file already at the target survives a stopped job untouched and is
    // replaced by a finished one.
    void earlierFileAtTarget()
    {
        QTemporaryDir dir;
        const QString out = dir.filePath("earlier.mp4");
        // Bytes that are not a video, so an unchanged target can be recognised byte for byte.
        const QByteArray earlier("an earlier export");
        {
            QFile file(out);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(earlier);
        }
        AllCodecs job;
        job.setCues(cues({{0, 100, "x"}}), testLook());
        job.setPaths(m_clip, out);
        QSignalSpy results(&job, &AllCodecs::sendresult);
        QSignalSpy finished(&job, &QThread::finished);
        connect(&job, &AllCodecs::sendvalue, &job, [&job](int) { job.stop(); }, Qt::DirectConnection);
        job.start();
        QVERIFY(finished.wait(60000));
        // A job stopped at its first progress value reports failure and leaves the earlier file as
        // it was.
        QCOMPARE(results.last().at(0).toBool(), false);
        QFile kept(out);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), earlier);
        kept.close();

        disconnect(&job, &AllCodecs::sendvalue, &job, nullptr);
        // A full export to the same name then replaces the earlier file and leaves no temporary
        // file behind.
        QVERIFY(runExport(job, m_clip, out).returned);
        QVERIFY(!QFileInfo::exists(out + ".part"));
        QCOMPARE(decodeFrames(out).size(), 100);
    }

    // Only the first video stream and the audio streams are written: a
    // second video stream and a subtitle stream are dropped.
    void otherStreamsDropped()
    {
        QTemporaryDir dir;
        const QString srt = dir.filePath("cues.srt");
        {
            QFile file(srt);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("1\n00:00:00,000 --> 00:00:00,500\nhello\n\n");
        }
        const QString mkv = dir.filePath("many.mkv");
        // Four inputs mapped in order: a 160 x 120 video, a 96 x 64 video, a tone and the SRT cue.
        QVERIFY(runFfmpeg({"-f", "lavfi", "-i", "testsrc=duration=0.6:size=160x120:rate=25", "-f", "lavfi", "-i",
                           "testsrc2=duration=0.6:size=96x64:rate=25", "-f", "lavfi", "-i",
                           "sine=frequency=300:duration=0.6", "-i", srt, "-map", "0", "-map", "1", "-map", "2",
                           "-map", "3", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-c:s", "srt",
                           mkv}));
        QCOMPARE(probe(mkv).types, (QList<int>{AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO,
                                               AVMEDIA_TYPE_SUBTITLE}));
        AllCodecs job;
        job.setCues({}, testLook());
        const QString out = dir.filePath("out.mp4");
        QVERIFY(runExport(job, mkv, out).returned);
        QCOMPARE(probe(out).types, (QList<int>{AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO}));
        const QVector<cv::Mat> frames = decodeFrames(out);
        QCOMPARE(frames.size(), 15);
        // The picture kept is the first video stream's 160 x 120, not the second's 96 x 64.
        QCOMPARE(frames.first().size(), cv::Size(160, 120));
    }

    void attachedAudioIsExtracted()
    {
        QTemporaryDir dir;
        const QString attached = m_media.audio("voice.wav", 0.3);
        QVERIFY(!attached.isEmpty());
        // The extracted audio is looked for next to the attached file with the extension .pcm; it
        // is removed first so only this test's export can create it.
        const QString pcm = QFileInfo(attached).absolutePath() + "/voice.pcm";
        QFile::remove(pcm);
        CueTable list = cues({{0, 5, "a"}});
        // The cue carries the attached file that the export extracts.
        list[0].attachedfile = attached;

        AllCodecs job;
        job.setCues(list, testLook());
        const QString silent = m_media.video("silent.mp4", 0.4, 160, 120, 25, false);
        QVERIFY(runExport(job, silent, dir.filePath("a.mp4")).returned);
        // The silent input leads to no file being written.
        QVERIFY2(!QFileInfo::exists(pcm), "no audio decoder: the step is skipped");

        QVERIFY(runExport(job, m_clip, dir.filePath("b.mp4")).returned);
        // With the clip that has audio, the PCM file is written and is not empty.
        QVERIFY(QFileInfo(pcm).size() > 0);
    }
};

CAPLUME_TEST_MAIN(TestAllCodecs)
#include "tst_allcodecs.moc"
