#include "player/videouiform.h"
#include "ui_videouiform.h"

#include <utility>

#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QScreen>
#include <QStandardPaths>
#include <QTime>
#include <QTimer>

#include <opencv2/imgproc.hpp>

#include "core/global.h"
#include "core/helpers.h"
#include "core/mediaprobe.h"
#include "core/prompts.h"
#include "core/subtitleentry.h"
#include "widgets/savedialog.h"
#include "platform/vlcaudio.h"
#include "platform/vlccommon.h"
#include "platform/vlcinstance.h"
#include "platform/vlcmedia.h"
#include "platform/vlcmediaplayer.h"
#include "player/allcodecs.h"
#include "player/playerrules.h"
#include "player/saveprocess.h"
#include "player/savevideodialog.h"
#include "player/videtopform.h"

VideouiForm::VideouiForm(QWidget *parent)
    : QWidget(parent), ui(new Ui::VideouiForm)
{
    ui->setupUi(this);
    resize(scaled(681), scaled(453));
    ui->verticalLayout->setContentsMargins(scaled(12), scaled(12), scaled(12), scaled(12));
    ui->widget_bottom->setMaximumSize(16777215, scaled(87));
    ui->widget_bottom->setFixedHeight(scaled(74));

    m_instance = new VlcInstance(VlcCommon::args() << QStringLiteral("--no-sub-autodetect-file")
                                                   << QStringLiteral("--sub-track-id=0")
                                                   << QStringLiteral("--quiet"),
                                 this);
    m_player = new VlcMediaPlayer(m_instance);
    m_player->setVideoWidget(ui->video);

    connect(ui->video, &MyWidgetVideo::send_hanggao_change, this, &VideouiForm::send_hanggao_change);
    PlayerBottomForm *bar = ui->widget_bottom;
    connect(bar, &PlayerBottomForm::sig_lastBtnClicked, this, &VideouiForm::slot_last);
    connect(bar, &PlayerBottomForm::sig_playBtnClicked, this, &VideouiForm::slot_play);
    connect(bar, &PlayerBottomForm::sig_stopBtnClicked, this, &VideouiForm::slot_stop);
    connect(bar, &PlayerBottomForm::sig_nextBtnClicked, this, &VideouiForm::slot_next);
    connect(bar, &PlayerBottomForm::sig_volumeBtnClicked, this, &VideouiForm::slot_volume);
    connect(bar, &PlayerBottomForm::sig_playorderBtnClicked, this, &VideouiForm::slot_playorder);
    connect(bar, &PlayerBottomForm::sig_curtimeSliderMoved, this, &VideouiForm::slot_curtimeMoved);
    connect(bar, &PlayerBottomForm::sig_volumePliderMoved, this, &VideouiForm::slot_volumeMoved);
    connect(bar, &PlayerBottomForm::sig_showmax, this, &VideouiForm::slot_showmax);
    connect(m_player, &VlcMediaPlayer::playing, this, &VideouiForm::slot_playing);
    connect(m_player, &VlcMediaPlayer::timeChanged, this, &VideouiForm::slot_timeChanged);
    connect(m_player, &VlcMediaPlayer::end, this, &VideouiForm::slot_end);
    connect(m_player, &VlcMediaPlayer::error, this, &VideouiForm::slot_error);

    m_saveDialog = new SaveDialog();
    m_saveProcess = new SaveProcess(this);
    connect(m_saveProcess, &SaveProcess::sendtext, m_saveDialog, &SaveDialog::recvlabeltext);
    connect(m_saveProcess, &SaveProcess::sendfailed, m_saveDialog, &SaveDialog::setFailed);
    m_saveVideoDialog = new SaveVideoDialog();
    connect(m_saveVideoDialog, &SaveVideoDialog::sendstartcommand, this,
            &VideouiForm::recvstartcommand);
    connect(m_saveVideoDialog, &SaveVideoDialog::sendstopcommand, this,
            &VideouiForm::recvstopcommand);
    m_allCodecs = new AllCodecs(this);
    connect(m_allCodecs, &AllCodecs::sendtext, this, &VideouiForm::recvtext);
    connect(m_allCodecs, &AllCodecs::sendvalue, m_saveVideoDialog, &SaveVideoDialog::recvprovalue);
    connect(m_allCodecs, &AllCodecs::sendresult, m_saveVideoDialog, &SaveVideoDialog::recvresult);
    connect(m_allCodecs, &AllCodecs::sendresult, this, [this](bool ok) { m_jobWroteFile = ok; });
    connect(m_allCodecs, &QThread::finished, this, &VideouiForm::recvfinishcommand);
}

VideouiForm::~VideouiForm()
{
    if (m_allCodecs->isRunning()) {
        m_allCodecs->stop();
        m_allCodecs->wait();
    }
    m_saveProcess->stop();
    m_saveProcess->wait();
    delete m_player;
    delete m_media;
    delete m_instance;
    delete m_saveVideoDialog;
    delete m_saveDialog;
    delete ui;
}

MyWidgetVideo *VideouiForm::videoSurface() const
{
    return ui->video;
}

PlayerBottomForm *VideouiForm::bottomBar() const
{
    return ui->widget_bottom;
}

VideoProbe VideouiForm::probe() const
{
    VideoProbe p;
    p.frameCount = frameCount;
    p.fps = fFPS;
    p.width = curVideoWidth;
    p.height = curVideoHeight;
    p.durationMs = durationMs;
    p.sampleAspect = m_sampleAspect;
    return p;
}

QImage VideouiForm::probeVideo(const QString &path, VideoProbe *probe, cv::VideoCapture *capture)
{
    *probe = VideoProbe();
    const MediaProbe media = probeMedia(path, capture);
    if (!media.opened)
        return QImage();
    probe->frameCount = int(media.frameCount);
    probe->fps = media.fps;
    probe->width = media.width;
    probe->height = media.height;
    // The player truncates the probed duration (the editor rounds it).
    probe->durationMs = PlayerRules::durationMs(media.durationMs);
    probe->sampleAspect = probeSampleAspect(path);
    qDebug() << "curVideoWidth===============fFPS===" << probe->width << probe->height << probe->fps;

    // Read in order rather than seek: a seek in MPEG-TS lands without the
    // frames a picture refers to (open GOP) and decodes grey smears.
    for (int skipped = 0; skipped < 10; ++skipped) {
        if (!capture->grab())
            return QImage();
    }
    cv::Mat frame;
    if (!capture->read(frame) || frame.empty())
        return QImage();
    // OpenCV gives the stored picture; the thumbnail and the overlay's
    // preview show it as a player does.
    const QImage stored = ASM::cvMatToQImage(frame);
    const QSize display = PictureGeometry::displaySize(stored.size(), probe->sampleAspect);
    if (display == stored.size())
        return stored;
    return stored.scaled(display, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void VideouiForm::slot_last() {}
void VideouiForm::slot_next() {}
void VideouiForm::slot_playorder() {}
void VideouiForm::slot_pause_cur() {}

void VideouiForm::openMedia()
{
    VlcMedia *previous = m_media;
    m_media = new VlcMedia(videoPath, true, m_instance);
    m_player->open(m_media);
    delete previous;
}

void VideouiForm::slot_play()
{
    if (!QFileInfo::exists(videoPath)) {
        slot_openFile();
        return;
    }
    // Pressed while the video loads: it plays once loaded (pressed again,
    // it stays at the start).
    if (m_loading) {
        m_playWhenLoaded = !m_playWhenLoaded;
        ui->widget_bottom->setPlayIcon(m_playWhenLoaded ? 2 : 1);
        return;
    }
    if (m_media) {
        const Vlc::State state = m_player->state();
        if (state == Vlc::Playing) {
            m_player->pause();
            ui->widget_bottom->setPlayIcon(1);
            return;
        }
        if (state == Vlc::Paused) {
            m_player->resume();
            ui->widget_bottom->setPlayIcon(2);
            return;
        }
        // From the play head: the start when it is still at the end.
        if (state == Vlc::Ended) {
            m_player->play();
            ui->widget_bottom->setPlayIcon(2);
            return;
        }
    }
    // Playing again after a stop shows the subtitles again.
    followPlayback = true;
    if (m_media)
        ui->widget_bottom->setPlayIcon(2);
    openMedia();
    ui->widget_bottom->setCurrentTime(0);
}

void VideouiForm::slot_stop()
{
    followPlayback = false;
    m_player->stop();
    ui->widget_bottom->setTotalTime(0);
    ui->widget_bottom->setCurrentTime(0);
    ui->video->setOverlayText(QString());
    ui->widget_bottom->setPlayIcon(1);
}

void VideouiForm::releaseMedia()
{
    slot_stop();
    m_player->release();
    delete m_media;
    m_media = nullptr;
}

void VideouiForm::slot_volume(int volume)
{
    m_player->audio()->setVolume(volume);
}

void VideouiForm::slot_volumeMoved(int volume)
{
    m_player->audio()->setVolume(volume);
}

void VideouiForm::slot_curtimeMoved(int ms)
{
    m_player->setTime(ms);
    // A paused libVLC reports no time change for a seek.
    if (standsStill())
        showCueAt(ms);
}

void VideouiForm::slot_playing()
{
    const int length = m_player->length();
    qDebug() << "==curVideoLength====" << length;
    ui->widget_bottom->setTotalTime(length);
    // A pause asked while the media was opening is made now: keep "play".
    ui->widget_bottom->setPlayIcon(m_player->state() == Vlc::Paused ? 1 : 2);
}

void VideouiForm::slot_timeChanged(int ms)
{
    if (m_loading)
        return;
    ui->widget_bottom->setCurrentTime(ms);
    emit frameChanged(ms);
    showCueAt(ms);
}

void VideouiForm::showCueAt(int ms)
{
    const QList<SubtitleEntry *> *list = Global::p_videolist;
    if (!followPlayback || !list || list->isEmpty()) {
        showPlaybackText(QString());
        return;
    }
    const int index = PlayerRules::cueIndexAt(list, ms);
    if (index < 0) {
        showPlaybackText(QString());
        return;
    }
    showPlaybackText(list->at(index)->text);
    emit sendsubindex(index);
}

void VideouiForm::showPlaybackText(const QString &text)
{
    // The time comes with every picture while playing. The same text on an
    // overlay of the same size is drawn again only a few times a second, so
    // a changed style or an edit still shows soon.
    const QSize size = ui->video->overlayWindow()->size();
    if (m_playbackDrawn.isValid() && m_playbackDrawn.elapsed() < kSameTextRedrawMs
        && text == m_playbackText && size == m_playbackSize
        && text == ui->video->currentOverlayText())
        return;
    ui->video->setOverlayText(text);
    m_playbackText = text;
    m_playbackSize = size;
    m_playbackDrawn.start();
}

void VideouiForm::refreshOverlayAtCurrentTime()
{
    // Played to the end stands still as a pause does.
    if (!standsStill())
        return;
    const QList<SubtitleEntry *> *list = Global::p_videolist;
    const int index = PlayerRules::cueIndexAtTimeOfDay(list, m_player->time());
    // No cue under the play head (deleted or moved away): no stale text.
    ui->video->setOverlayText(index < 0 ? QString() : list->at(index)->text);
}

void VideouiForm::slot_end()
{
    // The time stays at the end, with the last picture.
    ui->widget_bottom->setPlayIcon(1);
}

void VideouiForm::slot_error()
{
    Prompts::information(this, QStringLiteral("播放异常"), QStringLiteral("请更换视频源后重试"),
                         QMessageBox::Ok);
}

void VideouiForm::slot_openFile()
{
    QString start = Global::lastOpenPath;
    if (start.isEmpty())
        start = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    const QString file = Prompts::getOpenFileName(
        this, QStringLiteral("打开视频文件"), start,
        QStringLiteral("音视频文件(*.mp4 *.avi *.mpeg *.wmv *.mov *.webm *.asf *.flv *.mkv)"));
    if (file.isEmpty())
        return;
    videoPath = file;
    loadVideo();
}

void VideouiForm::slot_openFile2(QString path)
{
    if (path.isEmpty())
        return;
    videoPath = path;
    loadVideo();
}

void VideouiForm::loadVideo()
{
    // The preview stays until the time draws a text.
    m_playbackDrawn.invalidate();
    followPlayback = true;
    emit fileChanged(videoPath);
    ui->widget_bottom->setCurrentTime(0);
    ui->widget_bottom->setPlayIcon(1);

    VideoProbe probe;
    const QImage preview = probeVideo(videoPath, &probe, &m_capture);
    frameCount = probe.frameCount;
    fFPS = probe.fps;
    curVideoWidth = probe.width;
    curVideoHeight = probe.height;
    durationMs = probe.durationMs;
    m_sampleAspect = probe.sampleAspect;
    // A thumbnail that cannot be written keeps the old one.
    QString error;
    if (!preview.isNull() && !Global::m_currentimgfile.isEmpty() && (!m_thumbnailGate || m_thumbnailGate())
        && !saveImageAtomically(preview, Global::m_currentimgfile, nullptr, &error))
        qWarning() << "thumbnail not written:" << Global::m_currentimgfile << error;
    m_capture.release();

    ui->video->setVideoSize(curVideoWidth, curVideoHeight);
    ui->video->setSampleAspect(m_sampleAspect);
    ui->video->placeOverlay();
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        ui->video->placeOverlayIn(available.width() - scaled(443),
                                  available.height() - scaled(459));
    }
    ui->video->setPreviewImage(preview);

    openMedia();
    m_player->audio()->setVolume(0);
    // What libVLC plays before it stands at the start is not shown: the
    // picture and the play head stay at the start.
    m_player->holdPicture();
    m_loading = true;
    m_playWhenLoaded = false;

    QEventLoop loop;
    QTimer::singleShot(200, &loop, &QEventLoop::quit);
    loop.exec();

    m_loading = false;
    slot_pause(0);
    ui->widget_bottom->setPlayIcon(1);
    m_player->audio()->setVolume(90);
    if (std::exchange(m_playWhenLoaded, false))
        slot_play();
}

void VideouiForm::slot_pause(int ms)
{
    qDebug() << "start slot_pause===============" << ms;
    const bool wasStill = standsStill();
    if (m_media) {
        const Vlc::State state = m_player->state();
        if (state == Vlc::Idle || state == Vlc::Opening || state == Vlc::Buffering
            || state == Vlc::Playing) {
            m_player->pause();
            ui->widget_bottom->setPlayIcon(1);
        }
    }
    ui->widget_bottom->setCurrentTime(ms);
    m_player->setTime(ms);
    // A paused libVLC reports no time change for a seek: the cue of the new
    // position is shown here instead of the old one staying on the picture.
    if (wasStill)
        showCueAt(ms);
    qDebug() << "end slot_pause===============" << ms;
}

bool VideouiForm::standsStill() const
{
    if (!m_media)
        return false;
    const Vlc::State state = m_player->state();
    return state == Vlc::Paused || state == Vlc::Ended;
}

void VideouiForm::playFromCurrent()
{
    m_player->play();
    ui->widget_bottom->setPlayIcon(2);
}

void VideouiForm::slot_showmax()
{
    m_fullScreen = !m_fullScreen;
    ui->video->setFullScreen(m_fullScreen);
    if (m_fullScreen) {
        setWindowFlags(Qt::Window);
        showFullScreen();
    } else {
        setWindowFlags(Qt::SubWindow);
        showNormal();
    }
    ui->video->repaint();
    placeOverlay();
    ui->widget_bottom->setFullScreenIcon(m_fullScreen);
    if (!m_fullScreen)
        emit sendmaxwindow(false);
    refreshOverlayAtCurrentTime();
}

void VideouiForm::slotImagesize(int width, int height)
{
    if (curVideoWidth != width)
        curVideoWidth = width;
    if (curVideoHeight != height)
        curVideoHeight = height;
}

void VideouiForm::recvtext(QString text)
{
    qDebug() << "=========" << text;
}

void VideouiForm::recvvalue(int value)
{
    qDebug() << "=========" << value;
}

void VideouiForm::placeOverlay()
{
    ui->video->placeOverlay();
}

void VideouiForm::hideOverlay()
{
    ui->video->hideOverlay();
}

void VideouiForm::closeOverlay()
{
    ui->video->closeOverlay();
}

void VideouiForm::clearOverlayImage()
{
    ui->video->clearOverlayImage();
}

void VideouiForm::setOverlayText(const QString &text)
{
    ui->video->setOverlayText(text);
}

bool VideouiForm::refuseWithoutVideo()
{
    if (!videoPath.isEmpty() && QFileInfo::exists(videoPath))
        return false;
    Prompts::information(this, QStringLiteral("提示"), QStringLiteral("请先打开视频文件"));
    return true;
}

void VideouiForm::showExportVideoDialog()
{
    if (refuseWithoutVideo())
        return;
    // The dialog was closed while a burn-in runs: it shows that burn-in again.
    if (m_allCodecs->isRunning()) {
        m_saveVideoDialog->exec();
        return;
    }
    if (QList<SubtitleEntry *> *list = Global::p_videolist) {
        for (SubtitleEntry *cue : *list) {
            cue->startframe = PlayerRules::frameAt(QTime(0, 0).msecsTo(cue->starttime), fFPS);
            cue->endframe = PlayerRules::frameAt(QTime(0, 0).msecsTo(cue->endtime), fFPS);
        }
    }
    QRandomGenerator random(quint32(QTime(0, 0).secsTo(QTime::currentTime())));
    exportPath = PlayerRules::exportPathFor(videoPath, random);
    m_saveVideoDialog->setPath(exportPath);
    m_saveVideoDialog->exec();
}

void VideouiForm::recvstartcommand(QString path, bool hardwareDecoding, bool hardwareEncoding,
                                   int codecIndex)
{
    if (m_allCodecs->isRunning())
        return;
    int decodeProbe = 0;
    if (m_allCodecs->HwCodec_Is_HwH264Dec_Support(videoPath)) {
        qDebug() << "Videofile support dxva2 decoder!";
        decodeProbe = 1;
    } else {
        qDebug() << "Videofile support libx264 decoder!";
    }
    int encodeProbe = AllCodecs::AV_SOFTWARE_H264;
    if (AllCodecs::HwCodec_Is_QsvH264Enc_Support()) {
        encodeProbe = AllCodecs::AV_HARDWARE_H264_QSV;
        qDebug() << "Videofile support h264_qsv encoder!";
    } else if (AllCodecs::HwCodec_Is_NviH264Enc_Support()) {
        encodeProbe = AllCodecs::AV_HARDWARE_H264_NVENC;
        qDebug() << "Videofile support h264_nvenc encoder!";
    } else if (AllCodecs::HwCodec_Is_amfH264Enc_Support()) {
        encodeProbe = AllCodecs::AV_HARDWARE_H264_AMF;
        qDebug() << "Videofile support h264_amf encoder!";
    } else {
        qDebug() << "Videofile support libx264 encoder!";
    }
    slot_pause(0);
    qDebug() << "deflag================" << hardwareDecoding << hardwareEncoding;

    const int decoder = hardwareDecoding ? decodeProbe : 0;
    int encoder = AllCodecs::AV_SOFTWARE_H264;
    if (codecIndex == 1)
        encoder = AllCodecs::AV_HARDWARE_H265;
    else if (hardwareEncoding)
        encoder = encodeProbe;

    exportPath = path;
    qDebug() << "dec_st==================" << decoder << encoder;
    m_jobWroteFile = false;
    m_allCodecs->setCodecChoice(decoder, encoder);
    m_allCodecs->setPaths(videoPath, path);
    m_allCodecs->startExport();
}

void VideouiForm::recvstopcommand()
{
    if (!m_allCodecs->isRunning())
        m_saveVideoDialog->close();
    m_allCodecs->stop();
}

void VideouiForm::recvfinishcommand()
{
    // A job that ended by itself leaves the dialog open on its result
    // ("导出已完成" or "导出失败").
    if (!m_allCodecs->isStopped())
        return;
    // Only a file this job wrote is removed: a stopped job writes none, and
    // a file already at the path belongs to the user.
    if (m_jobWroteFile && QFileInfo::exists(exportPath))
        QFile::remove(exportPath);
    m_saveVideoDialog->close();
}

void VideouiForm::exportPngSequence()
{
    if (refuseWithoutVideo())
        return;
    // One export at a time; the previous one is still removing what it
    // wrote. Never a wait here: the window stays alive.
    if (m_saveProcess->isRunning()) {
        Prompts::information(this, QStringLiteral("提示"), QStringLiteral("正在导出，请稍后再试。"));
        return;
    }
    QString start = Global::lastOpenPath;
    if (start.isEmpty())
        start = Global::lastSubtitlePath;
    if (start.isEmpty())
        start = Global::desktopPath;
    const QString chosen =
        Prompts::getExistingDirectory(this, QStringLiteral("保存位置"), start);
    if (chosen.isEmpty())
        return;
    const QString base = QFileInfo(videoPath).baseName();
    const QString folder = chosen + QLatin1Char('/') + base;
    qDebug() << "====setinfo=====" << folder << base;
    // Square pictures of the size a player shows, as the edit list says:
    // the cues keep the shape and size they have over the preview.
    const QSize pictures =
        PictureGeometry::displaySize(QSize(curVideoWidth, curVideoHeight), m_sampleAspect);
    // The worker makes the folder, so that a stopped export can tell
    // whether the folder is its own to remove.
    if (!m_saveProcess->setInfo(pictures.width(), pictures.height(), folder, fFPS, frameCount))
        return;
    m_saveProcess->start(QThread::InheritPriority);

    centerWidget(m_saveDialog);
    m_saveDialog->setPath(folder);
    m_saveDialog->setSaving();
    m_saveDialog->exec();
    // The box was closed before the end (or the program quits): the
    // export stops and takes its unfinished output with it.
    if (m_saveProcess->isRunning())
        m_saveProcess->stop();
}

void VideouiForm::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!m_fullScreen) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 10, 10);
        painter.setClipPath(path);
    }
    painter.setPen(Qt::NoPen);
    painter.fillRect(rect(), QColor(43, 43, 46, 255));
}
