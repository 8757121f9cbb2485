#ifndef VIDEOUIFORM_H
#define VIDEOUIFORM_H

#include <QElapsedTimer>
#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>

#include <opencv2/videoio.hpp>

#include "platform/picturegeometry.h"

class AllCodecs;
class SaveDialog;
class SaveProcess;
class SaveVideoDialog;
class VlcInstance;
class VlcMedia;
class VlcMediaPlayer;
class MyWidgetVideo;
class PlayerBottomForm;

namespace Ui {
class VideouiForm;
}

// What the probe of a video gives; all 0 when the file does not open.
struct VideoProbe
{
    int frameCount = 0;
    double fps = 0.0;
    int width = 0;
    int height = 0;
    int durationMs = 0;
    // The shape of the stored pixels; width and height are the stored size.
    SampleAspect sampleAspect;
};

// The player panel: plays the opened video into the video surface, drives
// the transport bar, keeps the cue under the play head in the overlay and
// launches the PNG and burn-in exports.
class VideouiForm : public QWidget
{
    Q_OBJECT
public:
    explicit VideouiForm(QWidget *parent = nullptr);
    ~VideouiForm() override;

    // Probes the file with OpenCV's FFmpeg back end and the pixels' shape
    // with FFmpeg; the frame 10 at its display aspect (null when it cannot
    // be read).
    static QImage probeVideo(const QString &path, VideoProbe *probe, cv::VideoCapture *capture);

    void refreshOverlayAtCurrentTime();
    void placeOverlay();
    void hideOverlay();
    void closeOverlay();
    void clearOverlayImage();
    void setOverlayText(const QString &text);
    void showExportVideoDialog();
    void exportPngSequence();
    void setSegmentIndex(int index) { segmentIndex = index; }
    void playFromCurrent();
    // Stops and lets go of the video and all the player holds for it (its
    // pictures, its decoders); Play opens it again.
    void releaseMedia();

    bool isFullScreenMode() const { return m_fullScreen; }
    VlcMediaPlayer *mediaPlayer() const { return m_player; }
    MyWidgetVideo *videoSurface() const;
    PlayerBottomForm *bottomBar() const;
    SaveVideoDialog *exportDialog() const { return m_saveVideoDialog; }
    VideoProbe probe() const;
    QString currentExportPath() const { return exportPath; }
    // Asked before the current draft's thumbnail is written: false while
    // another copy of the program may hold the draft.
    void setThumbnailGate(std::function<bool()> gate) { m_thumbnailGate = std::move(gate); }

    QString exportPath;
    QString videoPath;

signals:
    void fileChanged(QString path);
    void frameChanged(int ms);
    void totalframe(int frame);
    void sendsubindex(int index);
    void sendmaxwindow(bool max);
    void send_hanggao_change();

public slots:
    void slot_last();
    void slot_next();
    void slot_playorder();
    void slot_pause_cur();
    void slot_play();
    void slot_stop();
    void slot_volume(int volume);
    void slot_volumeMoved(int volume);
    void slot_curtimeMoved(int ms);
    void slot_playing();
    void slot_timeChanged(int ms);
    void slot_end();
    void slot_error();
    void slot_openFile();
    void slot_openFile2(QString path);
    void slot_pause(int ms);
    void slot_showmax();
    void slotImagesize(int width, int height);
    void recvtext(QString text);
    void recvvalue(int value);
    void recvstartcommand(QString path, bool hardwareDecoding, bool hardwareEncoding, int codecIndex);
    void recvstopcommand();
    void recvfinishcommand();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void loadVideo();
    void openMedia();
    // The cue under the time in the overlay; none after a stop.
    void showCueAt(int ms);
    void showPlaybackText(const QString &text);
    bool refuseWithoutVideo();
    // Paused or played to the end: libVLC reports no time for a seek.
    bool standsStill() const;

    cv::VideoCapture m_capture;
    Ui::VideouiForm *ui;
    VlcInstance *m_instance = nullptr;
    VlcMedia *m_media = nullptr;
    VlcMediaPlayer *m_player = nullptr;
    int frameCount = 0;
    double fFPS = 0.0;
    int durationMs = 0;
    int curVideoWidth = 0;
    int curVideoHeight = 0;
    SampleAspect m_sampleAspect;
    int segmentIndex = -1;
    bool followPlayback = true;
    // A video loads: it plays a moment out of sight, then stands at its
    // start; Play pressed meanwhile plays it once loaded.
    bool m_loading = false;
    bool m_playWhenLoaded = false;
    // What the time last drew on the overlay, at which size, and when.
    static constexpr int kSameTextRedrawMs = 250;
    QString m_playbackText;
    QSize m_playbackSize;
    QElapsedTimer m_playbackDrawn;
    bool m_fullScreen = false;
    bool m_jobWroteFile = false; // the running burn-in reported success
    SaveDialog *m_saveDialog = nullptr;
    SaveProcess *m_saveProcess = nullptr;
    SaveVideoDialog *m_saveVideoDialog = nullptr;
    AllCodecs *m_allCodecs = nullptr;
    std::function<bool()> m_thumbnailGate;
};

#endif // VIDEOUIFORM_H
