#ifndef ALLCODECS_H
#define ALLCODECS_H

#include <QList>
#include <QString>
#include <QThread>
#include <QVector>

#include <atomic>
#include <vector>


#include "player/burninpainter.h"
#include "player/burninrules.h"
#include "player/codecholders.h"
#include "player/subtitlerenderer.h"
#include "platform/picturegeometry.h"

struct AVCodec;
struct AVStream;

// Burn-in export: decodes the opened video, paints the cue of each frame into
// it, encodes it again and copies the audio streams into a new MP4. One object
// lives as long as the player and runs one job at a time on its own thread.
class AllCodecs : public QThread
{
    Q_OBJECT
public:
    enum EncoderCode {
        AV_SOFTWARE_H264 = 0,
        AV_HARDWARE_H264_QSV = 1,
        AV_HARDWARE_H264_AMF = 2,
        AV_HARDWARE_H264_NVENC = 3,
        AV_HARDWARE_H265 = 4
    };

    explicit AllCodecs(QObject *parent = nullptr);
    ~AllCodecs() override;

    void setCodecChoice(int decoderCode, int encoderCode);
    void setPaths(const QString &inputPath, const QString &outputPath);
    // The cues and the look the job paints; taken on the GUI thread.
    void setCues(const QVector<BurnInCue> &cues, const SubtitleRenderContext &look);
    // Copies the cue list, the style and the language flag from Global.
    void takeSnapshot();
    // Snapshot, stop flag cleared, thread started; nothing when one runs.
    void startExport();

    void stop() { m_stop = true; }
    bool isStopped() const { return m_stop; }

    // Clears the stop flag and runs the whole job on the calling thread; true
    // only when the output file was written completely. A failed or stopped
    // job leaves no file.
    bool exportVideo(const QString &inputPath, const QString &outputPath);

    // Probes; they use the job's own members, so only while no job runs.
    bool HwCodec_Is_HwH264Dec_Support(const QString &path);
    static bool HwCodec_Is_QsvH264Enc_Support();
    static bool HwCodec_Is_NviH264Enc_Support();
    static bool HwCodec_Is_amfH264Enc_Support();

    // The clockwise angle a player turns the stream's pictures by, 0 to 359.
    static int get_Rotate_Angle(const AVStream *stream);
    // Interleaves planar I420 (width x height luma, then U, then V) into NV12.
    static void I420_To_NV12(const unsigned char *src, unsigned char *dst, int width, int height);
    // A frame of the pixel format (an AVPixelFormat) and size with its own
    // buffers; empty when they cannot be had.
    static AvFramePtr alloc_picture(int format, int width, int height);
    // The hardware surface format of a device type (an AVHWDeviceType).
    static int find_fmt_by_hw_type(int type);

signals:
    void sendtext(QString text);
    void sendvalue(int value);
    // Sent just before the final sendvalue(100): true only for a complete
    // file; a failure carries the reason the user is shown.
    void sendresult(bool ok, QString reason);

protected:
    void run() override;

private:
    bool runJob(const QString &inputPath, const QString &outputPath);
    bool OpenCaptureVideo(const QString &path);
    bool init_AV_Format_Content_Input(const QString &path);
    int OpenInput(const char *path);
    bool Is_HW_format() const;
    bool Is_Read_HW_Packet();
    bool init_File_Decoder();
    bool Init_Soft_DecoderCodec();
    bool Init_HW_DecoderCodec(int width, int height);
    int mf_hw_decode_init(int type);
    void init_Audio_Decoders();
    bool init_Frame_Buffers();
    bool init_File_encoder();
    bool openEncoder(const char *name, int code);
    bool init_AV_Format_Content_Output(const QString &path, const QString &formatPath);
    int OpenOutput(const char *path, const char *formatPath);
    void init_Audio_Streams();
    bool export_H264_File_Header();
    void processSpeechMp3();
    bool export_H264_File_Body();
    bool decodeVideo(const AVPacket *packet);
    bool processFrame(AVFrame *decoded);
    bool encodeFrame(AVFrame *frame);
    bool write_Audio_Packet();
    void close_File_Codecs();
    bool failStage(const char *line, const QString &reason, const QString &partPath = QString());

    // Job settings, set on the GUI thread while no job runs.
    int m_decoderCode = 0;
    int m_encoderCode = 0;
    QString m_inputPath;
    QString m_outputPath;
    QVector<BurnInCue> m_cues;
    SubtitleRenderContext m_look;
    std::atomic_bool m_stop{false};

    // Per job.
    double m_fps = 0.0;
    int m_frameCount = 0;
    int m_lastPercent = 0;
    qint64 m_frameCounter = 0;
    int m_rotate = 0;
    // The shape of the input's stored pixels, written into the output.
    SampleAspect m_sampleAspect;
    int videoindex = -1;
    int audioindex = -1;
    int audioindex2 = -1;
    int width = 0;
    int height = 0;
    // The encoded size: the picture's, cut to even numbers.
    int m_encWidth = 0;
    int m_encHeight = 0;
    // Why the frame loop failed, for the user.
    QString m_bodyFailure;
    int m_encoderFormat = -1;
    qint64 m_videoStartPts = 0;
    bool m_videoStartKnown = false;

    AvInputPtr m_fc;
    AvCodecPtr m_ctx;
    const AVCodec *m_decoder = nullptr;
    AvBufferPtr m_hwDevice;
    int m_hwPixFmt = -1;
    AvCodecPtr m_outctx;
    AvOutputPtr m_ofc;
    AVStream *m_videoStream = nullptr;
    AvPacketPtr m_inPacket;
    AvPacketPtr m_outPacket;
    AvFramePtr m_frame;
    AvFramePtr m_swFrame;
    AvFramePtr m_encFrame;
    SwsPtr m_toEncoder;
    BurnInPainter m_painter;
    BurnInCueCursor *m_cursor = nullptr;
    QList<int> m_audioIndexes;
    std::vector<AvCodecPtr> m_audioDecoders;
    QList<AVStream *> m_audioStreams;
};

#endif // ALLCODECS_H
