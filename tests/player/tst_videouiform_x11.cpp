#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSlider>
#include <QTemporaryFile>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QToolTip>

#include "core/global.h"
#include "core/subtitleentry.h"
#include "player/playerbottomform.h"
#include "editor/editorform.h"
#include "editor/form.h"
#include "editor/timelineform.h"
#include "widgets/inputautoform.h"
#include "platform/vlccommon.h"
#include "platform/vlcmediaplayer.h"
#include "player/mywidgetvideo.h"
#include "player/playertime.h"
#include "player/videtopform.h"
#include "player/videouiform.h"
#include "tests/support/framecues.h"
#include "tests/support/mediafixture.h"
#include "tests/support/testsupport.h"

#include <unistd.h>

namespace {

// A 4:3 clip whose left half is one colour and right half another, so a
// picture that is stretched, shifted or missing shows in the pixels.
const QColor kLeft(200, 40, 40);
const QColor kRight(40, 80, 200);

QString twoColourClip(const QString &folder)
{
    const QString path = folder + QStringLiteral("/halves.mp4");
    QProcess ffmpeg;
    ffmpeg.start(MediaFixture::ffmpeg(),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                  QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("color=c=0x%1:s=160x240:r=25:d=4").arg(kLeft.name().mid(1)),
                  QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("color=c=0x%1:s=160x240:r=25:d=4").arg(kRight.name().mid(1)),
                  QStringLiteral("-filter_complex"), QStringLiteral("[0][1]hstack"),
                  QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"),
                  QStringLiteral("yuv420p"), path});
    if (!ffmpeg.waitForFinished(30000) || ffmpeg.exitCode() != 0)
        return QString();
    return path;
}

bool near(QRgb pixel, const QColor &colour, int tolerance = 16)
{
    return qAbs(qRed(pixel) - colour.red()) <= tolerance
           && qAbs(qGreen(pixel) - colour.green()) <= tolerance
           && qAbs(qBlue(pixel) - colour.blue()) <= tolerance;
}

// What the screen shows over the surface, as the X server has it.
QImage screenOf(QWidget *widget)
{
    const QPoint at = widget->mapToGlobal(QPoint(0, 0));
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, at.x(), at.y(), widget->width(), widget->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Empty when the screen shows the two halves in the picture's place and
// black bars beside it; otherwise what is wrong. A margin of a few pixels
// at the edges is left out for the scaling's blur.
QString checkPicture(MyWidgetVideo *surface)
{
    const QImage shown = screenOf(surface);
    const QRect picture = surface->pictureRect(QSize(320, 240));
    if (picture.isEmpty())
        return QStringLiteral("no picture size");
    const int margin = 4;
    int wrong = 0;
    QString first;
    for (int y = 0; y < shown.height(); y += 3) {
        for (int x = 0; x < shown.width(); x += 3) {
            const QRgb pixel = shown.pixel(x, y);
            const QPoint p(x, y);
            QColor want;
            if (!picture.adjusted(-margin, -margin, margin, margin).contains(p))
                want = Qt::black;
            else if (picture.adjusted(margin, margin, -margin, -margin).contains(p))
                want = x < picture.center().x() - margin ? kLeft
                       : x > picture.center().x() + margin ? kRight : QColor();
            if (!want.isValid() || near(pixel, want))
                continue;
            if (++wrong == 1)
                first = QStringLiteral("(%1,%2) is %3, not %4")
                            .arg(x).arg(y).arg(QColor(pixel).name(), want.name());
        }
    }
    return wrong ? QStringLiteral("%1 wrong pixels, first %2").arg(wrong).arg(first) : QString();
}

// The picture is back within 100 ms of the expose.
QString checkSoon(MyWidgetVideo *surface)
{
    QElapsedTimer clock;
    clock.start();
    QString problem;
    do {
        QTest::qWait(10);
        problem = checkPicture(surface);
    } while (!problem.isEmpty() && clock.elapsed() < 100);
    return problem;
}

// Waits until no new picture has come for 300 ms: after opening, libVLC's
// first picture and then the exact frame of the paused start arrive.
bool waitUntilSettled(VlcMediaPlayer *vlc)
{
    QSignalSpy frames(vlc, &VlcMediaPlayer::frameReady);
    QElapsedTimer clock;
    clock.start();
    int seen = -1;
    while (clock.elapsed() < 5000) {
        seen = frames.count();
        QTest::qWait(300);
        if (frames.count() == seen)
            return true;
    }
    return false;
}

// The same stream in another container: MPEG-PS takes H.264 only in its
// stream form, Ogg takes Theora.
QString inContainer(MediaFixture &media, const QString &mp4, const QString &container)
{
    if (container == QLatin1String("mp4"))
        return mp4;
    const QString name = QFileInfo(mp4).completeBaseName() + QLatin1Char('.') + container;
    const QString path = media.folder() + QLatin1Char('/') + name;
    if (QFile::exists(path))
        return path;
    QStringList copy{QStringLiteral("-i"), mp4, QStringLiteral("-c"), QStringLiteral("copy")};
    if (container == QLatin1String("mpg"))
        copy << QStringLiteral("-bsf:v") << QStringLiteral("h264_mp4toannexb");
    if (container == QLatin1String("ogv"))
        copy = QStringList{QStringLiteral("-i"), mp4, QStringLiteral("-c:v"), QStringLiteral("libtheora"),
                           QStringLiteral("-g"), QStringLiteral("10"), QStringLiteral("-q:v"), QStringLiteral("8")};
    return media.make(name, copy);
}

// A clip whose frame n is grey level 16 + 4n (video range) up to frame 54,
// then 2 s more at that level, so playing on has frames to show even on a
// loaded machine;
// a key frame every 10 frames and B-frames: a seek lands between key frames.
// Other containers hold a copy of the same stream.
QString greyStepClip(MediaFixture &media, const QString &container)
{
    const QString mp4 = media.folder() + QStringLiteral("/steps.mp4");
    if (!QFile::exists(mp4)
        && media.make(QStringLiteral("steps.mp4"),
                      {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                       QStringLiteral("color=c=black:s=320x240:r=25:d=4,"
                                      "geq=lum='16+4*min(N\\,54)':cb=128:cr=128"),
                       QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-g"),
                       QStringLiteral("10"), QStringLiteral("-bf"), QStringLiteral("2"),
                       QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")})
               .isEmpty())
        return QString();
    return inContainer(media, mp4, container);
}

// The frame number the surface shows in its middle, read back from the grey.
int frameShown(MyWidgetVideo *surface)
{
    const QImage shown = screenOf(surface);
    const int grey = qGray(shown.pixel(shown.width() / 2, shown.height() / 2));
    return qRound((grey * 219.0 / 255.0) / 4.0);
}

// A 6 s clip whose frame number shows as 11 black and white blocks across
// its top half, bit 0 on the left; the bottom half is grey. Other containers
// hold a copy of the same stream.
constexpr int kNumberedFrames = 150;
QString numberedClip(MediaFixture &media, const QString &container = QStringLiteral("mp4"))
{
    const QString mp4 = media.folder() + QStringLiteral("/numbered.mp4");
    if (!QFile::exists(mp4)
        && media.make(QStringLiteral("numbered.mp4"),
                      {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                       QStringLiteral("color=c=gray:s=320x240:r=25:d=6,format=gray,"
                                      "geq=lum='if(lt(Y\\,H/2)\\,255*mod(floor(N/pow(2\\,"
                                      "floor(X*11/W)))\\,2)\\,128)'"),
                       QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-g"),
                       QStringLiteral("25"), QStringLiteral("-bf"), QStringLiteral("2"),
                       QStringLiteral("-crf"), QStringLiteral("12"),
                       QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")})
               .isEmpty())
        return QString();
    return inContainer(media, mp4, container);
}

// The number of the numbered clip's frame on the surface; -1 when unclear.
int numberShown(MyWidgetVideo *surface)
{
    const QImage shown = screenOf(surface);
    const QRect picture = surface->pictureRect(QSize(320, 240));
    if (picture.isEmpty())
        return -1;
    int number = 0;
    for (int bit = 0; bit < 11; ++bit) {
        const int x = picture.left() + int((bit + 0.5) * picture.width() / 11);
        const int level = qGray(shown.pixel(x, picture.top() + picture.height() / 4));
        if (level > 64 && level < 192)
            return -1;
        if (level >= 192)
            number |= 1 << bit;
    }
    return number;
}

// What disagrees, in the editor, between the numbered clip's frame on the
// surface, the player's time, the readout, the slider and the timeline's
// play head; empty when all of them stand for `frame`.
QString disagreement(EditorForm &editor, int frame)
{
    VideouiForm *player = editor.player();
    PlayerBottomForm *bar = player->bottomBar();
    const auto *slider = bar->findChild<QSlider *>(QStringLiteral("m_curtime_slider"));
    const auto *readout = bar->findChild<QLabel *>(QStringLiteral("m_curtime_lbl"));
    const int ms = player->mediaPlayer()->time();
    QStringList wrong;
    const int shown = numberShown(player->videoSurface());
    if (shown != frame)
        wrong << QStringLiteral("the picture is frame %1").arg(shown);
    if (qMin(ms / 40, kNumberedFrames - 1) != frame)
        wrong << QStringLiteral("the time is %1 ms").arg(ms);
    if (bar->currentTime() != ms)
        wrong << QStringLiteral("the bar is at %1 ms").arg(bar->currentTime());
    if (readout->text() != PlayerTime::formatTime(ms))
        wrong << QStringLiteral("the readout says %1").arg(readout->text());
    // libVLC's length of an MPEG-PS file is an estimate: the slider may
    // stand at its end before the last frame.
    if (slider->value() != qMin(slider->maximum(), PlayerTime::sliderValue(ms, bar->totalTime(), slider->maximum())))
        wrong << QStringLiteral("the slider is at %1 of %2 for %3 ms")
                     .arg(slider->value()).arg(slider->maximum()).arg(bar->totalTime());
    if (editor.timeline()->track()->getcurtime() != ms)
        wrong << QStringLiteral("the timeline is at %1 ms").arg(editor.timeline()->track()->getcurtime());
    return wrong.isEmpty() ? QString()
                           : QStringLiteral("frame %1: %2").arg(frame).arg(wrong.join(QStringLiteral(", ")));
}

// The editor window, shown, with a video opened as a user opens one.
struct ShownEditor
{
    EditorForm editor;

    bool open(const QString &clip, const QString &draftFolder)
    {
        Global::m_currentsrtfile = draftFolder + QStringLiteral("/draft.srt");
        editor.showMaxLayout();
        editor.show();
        if (!QTest::qWaitForWindowExposed(&editor))
            return false;
        editor.openFile(clip);
        editor.inputAutoForm()->close();
        return true;
    }
};

// A player panel in a window, shown as the editor shows it.
struct ShownPlayer
{
    QWidget editor;
    VideouiForm *player;

    explicit ShownPlayer(QSize window, QSize panel = QSize())
        : player(new VideouiForm(&editor))
    {
        editor.resize(window);
        player->setGeometry(QRect(QPoint(0, 0), panel.isValid() ? panel : window));
        editor.show();
    }
    bool exposed() { return QTest::qWaitForWindowExposed(&editor); }
};

} // namespace

// The picture libVLC decodes, as the video surface shows it on an X display.
class TestVideouiFormX11 : public QObject
{
    Q_OBJECT

private:
    MediaFixture m_media;
    QString m_numbered;

private slots:
    void initTestCase()
    {
        // A real picture; only the sound goes nowhere.
        VlcCommon::setExtraArgs({QStringLiteral("--aout=adummy")});
    }

    void pausedPictureSurvivesExposes()
    {
        const QString clip = twoColourClip(m_media.folder());
        QVERIFY(!clip.isEmpty());

        ShownPlayer shown(QSize(900, 500));
        QVERIFY(shown.exposed());
        VideouiForm *player = shown.player;
        MyWidgetVideo *surface = player->videoSurface();
        VlcMediaPlayer *vlc = player->mediaPlayer();

        player->slot_openFile2(clip);
        QCOMPARE(vlc->state(), Vlc::Paused);
        // The overlay window stays out of the way: no text, nothing drawn.
        player->setOverlayText(QString());
        QTRY_VERIFY_WITH_TIMEOUT(!vlc->frames()->current().isNull(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(checkPicture(surface), QString(), 3000);
        // Wide surface: black bars left and right of the 4:3 picture.
        const QRect picture = surface->pictureRect(QSize(320, 240));
        QVERIFY(picture.left() > 50 && surface->width() - picture.right() > 50);

        // Paused and nothing exposed: nothing is painted again.
        QVERIFY(waitUntilSettled(vlc));
        QSignalSpy painted(surface, &VlcWidgetVideo::picturePainted);
        QSignalSpy frames(vlc, &VlcMediaPlayer::frameReady);
        QTest::qWait(600);
        QCOMPARE(painted.count(), 0);
        QCOMPARE(frames.count(), 0);

        // A menu over the picture, opened and closed.
        QMenu menu;
        for (int i = 0; i < 8; ++i)
            menu.addAction(QStringLiteral("菜单项 %1").arg(i));
        menu.popup(surface->mapToGlobal(picture.center() - QPoint(60, 60)));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        QTest::qWait(50);
        menu.close();
        QCOMPARE(checkSoon(surface), QString());

        // A message box over it.
        QMessageBox box(QMessageBox::Information, QStringLiteral("提示"),
                        QStringLiteral("一个盖在画面上的提示框"), QMessageBox::Ok);
        box.move(surface->mapToGlobal(picture.topLeft()));
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QTest::qWait(50);
        box.close();
        QCOMPARE(checkSoon(surface), QString());

        // A tool tip, and a resize.
        QToolTip::showText(surface->mapToGlobal(picture.center()), QStringLiteral("提示文字"), surface);
        QTest::qWait(100);
        QToolTip::hideText();
        QCOMPARE(checkSoon(surface), QString());
        player->setGeometry(0, 0, 800, 480);
        QCOMPARE(checkSoon(surface), QString());

        // A seek while paused shows the new position's picture.
        frames.clear();
        player->slot_pause(2000);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(vlc->time() - 2000) < 100, 3000);
        QCOMPARE(checkSoon(surface), QString());

        // Stopped: black.
        player->slot_stop();
        QTRY_VERIFY(vlc->frames()->current().isNull());
        QTest::qWait(50);
        const QImage stopped = screenOf(surface);
        QVERIFY(near(stopped.pixel(stopped.width() / 2, stopped.height() / 2), Qt::black));
    }


    // A seek while paused shows the frame the play head is on, also between
    // and across key frames, in indexed containers and in stream ones (where
    // a seek lands by timestamp), in AVI (stamped in decode order) and Ogg
    // (stamped in whole frames), and reports the time of that frame.
    void pausedSeekShowsThePlayheadFrame_data()
    {
        QTest::addColumn<QString>("container");
        QTest::addColumn<int>("ms");
        QTest::addColumn<int>("frame");
        QTest::newRow("between key frames") << "mp4" << 1000 << 25;
        QTest::newRow("inside a frame") << "mp4" << 1519 << 37;
        QTest::newRow("backwards") << "mp4" << 500 << 12;
        QTest::newRow("last frame of the first 2 s") << "mp4" << 1990 << 49;
        QTest::newRow("key frame") << "mp4" << 0 << 0;
        QTest::newRow("just after the key frame") << "mp4" << 41 << 1;
        for (const char *container : {"mkv", "ts", "m2ts", "mpg", "avi", "ogv"}) {
            QTest::addRow("%s: between key frames", container) << container << 1000 << 25;
            QTest::addRow("%s: just before a key frame", container) << container << 1190 << 29;
            QTest::addRow("%s: backwards", container) << container << 500 << 12;
            QTest::addRow("%s: last frame of the first 2 s", container) << container << 1990 << 49;
        }
    }

    void pausedSeekShowsThePlayheadFrame()
    {
        QFETCH(QString, container);
        QFETCH(int, ms);
        QFETCH(int, frame);
        const QString clip = greyStepClip(m_media, container);
        QVERIFY2(!clip.isEmpty(), qPrintable(m_media.lastError()));

        ShownPlayer shown(QSize(640, 480));
        QVERIFY(shown.exposed());
        VideouiForm *player = shown.player;
        MyWidgetVideo *surface = player->videoSurface();
        VlcMediaPlayer *vlc = player->mediaPlayer();
        player->slot_openFile2(clip);
        player->setOverlayText(QString());
        // Opened: the first frame at time 0.
        QTRY_COMPARE_WITH_TIMEOUT(frameShown(surface), 0, 5000);
        QCOMPARE(vlc->time(), 0);

        // Seeks from afar first, as a drag ends: only the last one counts.
        for (int away : {1800, 300, 1200})
            player->slot_curtimeMoved(away);
        player->slot_pause(ms);
        QCOMPARE(vlc->state(), Vlc::Paused);
        QTRY_COMPARE_WITH_TIMEOUT(frameShown(surface), frame, 3000);
        QCOMPARE(vlc->time(), ms);
        // It stays: nothing older paints over it, and the play head stays.
        QTest::qWait(300);
        QCOMPARE(frameShown(surface), frame);
        QCOMPARE(vlc->time(), ms);
        QCOMPARE(player->bottomBar()->currentTime(), ms);

        // Playing again shows libVLC's pictures, going on from there: no
        // picture before it, and the next one soon after it (libVLC may land
        // a little later in the stream containers). In MPEG-PS libVLC's own
        // seek may fail and end the playback: what is ours there is the
        // paused picture.
        QList<int> painted;
        const QMetaObject::Connection watch = connect(surface, &VlcWidgetVideo::picturePainted, this, [&] {
            const int now = frameShown(surface);
            if (painted.isEmpty() || painted.last() != now)
                painted << now;
        });
        player->slot_play();
        if (container != QLatin1String("mpg") && frame < 49) {
            QTRY_VERIFY_WITH_TIMEOUT(!painted.isEmpty() && painted.last() > frame, 3000);
            // libVLC lands on the key frame's group in AVI and Ogg.
            const int slack = container == QLatin1String("avi") || container == QLatin1String("ogv") ? 3 : 0;
            int next = -1;
            for (int n : painted) {
                QVERIFY2(n >= frame - slack, qPrintable(QStringLiteral("frame %1 painted after %2").arg(n).arg(frame)));
                if (next < 0 && n > frame)
                    next = n;
            }
            QVERIFY2(next <= frame + 15, qPrintable(QStringLiteral("frame %1 next after %2").arg(next).arg(frame)));
        }
        disconnect(watch);
        player->slot_stop();
    }

    // Play, then pause: the picture on screen, the play head, the readout
    // and the cue shown all stand for the same frame.
    void pauseKeepsPictureAndTimeTogether_data()
    {
        QTest::addColumn<int>("playMs");
        QTest::newRow("after a second") << 1000;
        QTest::newRow("after two seconds") << 2000;
        QTest::newRow("after three seconds") << 3000;
    }

    void pauseKeepsPictureAndTimeTogether()
    {
        QFETCH(int, playMs);
        if (m_numbered.isEmpty())
            m_numbered = numberedClip(m_media);
        QVERIFY2(!m_numbered.isEmpty(), qPrintable(m_media.lastError()));
        const FrameCues cues(150, 40);

        ShownPlayer shown(QSize(640, 480));
        QVERIFY(shown.exposed());
        VideouiForm *player = shown.player;
        MyWidgetVideo *surface = player->videoSurface();
        VlcMediaPlayer *vlc = player->mediaPlayer();
        QSignalSpy times(player, &VideouiForm::frameChanged);
        player->slot_openFile2(m_numbered);
        QTRY_COMPARE_WITH_TIMEOUT(numberShown(surface), 0, 5000);

        player->slot_play();
        QTRY_VERIFY_WITH_TIMEOUT(vlc->state() == Vlc::Playing && vlc->time() >= playMs, 8000);
        // Paused: the exact frame at the paused time is asked for; its
        // answer settles the picture, which then reaches the screen.
        QSignalSpy exact(vlc, &VlcMediaPlayer::exactFrameShown);
        player->slot_play();
        QCOMPARE(vlc->state(), Vlc::Paused);
        QVERIFY(exact.wait(5000));
        const int ms = vlc->time();
        QCOMPARE(exact.last().at(0).toInt(), ms);
        QTRY_COMPARE_WITH_TIMEOUT(numberShown(surface), ms / 40, 3000);
        const int number = ms / 40;
        QVERIFY(number > 0);
        QCOMPARE(player->bottomBar()->currentTime(), ms);
        QVERIFY(!times.isEmpty());
        QCOMPARE(times.last().at(0).toInt(), ms);
        QCOMPARE(surface->currentOverlayText(), QString::number(number));

        player->slot_stop();
    }

    // Played to the end, and after every jump from there: the picture on
    // screen, the time, the readout, the slider and the timeline's play head
    // stand for one frame, the last one at the end. Playing again goes on
    // from the play head, or from the start when it is still at the end.
    void endAndJumpsFromIt_data()
    {
        QTest::addColumn<QString>("container");
        QTest::addColumn<QString>("jump");
        for (const char *container : {"mp4", "mpg"})
            for (const char *jump : {"none", "back 5 s", "slider", "timeline", "forward 5 s"})
                QTest::addRow("%s: %s", container, jump) << container << jump;
    }

    void endAndJumpsFromIt()
    {
        QFETCH(QString, container);
        QFETCH(QString, jump);
        const QString clip = numberedClip(m_media, container);
        QVERIFY2(!clip.isEmpty(), qPrintable(m_media.lastError()));

        ShownEditor shown;
        QVERIFY(shown.open(clip, m_media.folder()));
        EditorForm &editor = shown.editor;
        VideouiForm *player = editor.player();
        MyWidgetVideo *surface = player->videoSurface();
        VlcMediaPlayer *vlc = player->mediaPlayer();
        PlayerBottomForm *bar = player->bottomBar();
        player->setOverlayText(QString());
        QTRY_COMPARE_WITH_TIMEOUT(numberShown(surface), 0, 5000);

        // The last second, played to its end.
        QSignalSpy ended(vlc, &VlcMediaPlayer::end);
        player->slot_pause(5000);
        player->slot_play();
        QVERIFY(ended.wait(8000));
        QTRY_COMPARE_WITH_TIMEOUT(disagreement(editor, kNumberedFrames - 1), QString(), 3000);
        const auto *slider = bar->findChild<QSlider *>(QStringLiteral("m_curtime_slider"));
        QVERIFY2(slider->value() >= slider->maximum() - 1, qPrintable(QString::number(slider->value())));

        int target = vlc->time();
        if (jump == QLatin1String("back 5 s")) {
            target = qMax(0, target - 5000);
            QTest::mouseClick(bar->findChild<QPushButton *>(QStringLiteral("pushButton_pre")), Qt::LeftButton);
        } else if (jump == QLatin1String("forward 5 s")) {
            target = qMin(bar->totalTime(), target + 5000);
            QTest::mouseClick(bar->findChild<QPushButton *>(QStringLiteral("pushButton_next")), Qt::LeftButton);
        } else if (jump == QLatin1String("slider")) {
            const int x = slider->width() / 3;
            target = PlayerTime::timeForSlider(
                PlayerTime::clickValue(x, slider->width(), slider->minimum(), slider->maximum()),
                bar->totalTime(), slider->maximum());
            QTest::mouseClick(const_cast<QSlider *>(slider), Qt::LeftButton, Qt::NoModifier,
                              QPoint(x, slider->height() / 2));
        } else if (jump == QLatin1String("timeline")) {
            target = 0;
            editor.timeline()->slot_pause(0);
        }
        const int frame = qMin(target / 40, kNumberedFrames - 1);
        QTRY_COMPARE_WITH_TIMEOUT(disagreement(editor, frame), QString(), 3000);
        // It stays.
        QTest::qWait(200);
        QCOMPARE(disagreement(editor, frame), QString());

        // Play: from the play head, or from the start at the end. (libVLC's
        // own seeks in MPEG-PS land where they land, and its length there is
        // an estimate: what is ours there is the still picture.)
        if (container == QLatin1String("mpg")) {
            editor.recvclose();
            return;
        }
        const bool atEnd = frame == kNumberedFrames - 1;
        player->slot_play();
        QTRY_COMPARE_WITH_TIMEOUT(vlc->state(), Vlc::Playing, 5000);
        int playing = -1;
        QTRY_VERIFY_WITH_TIMEOUT((playing = numberShown(surface)) >= 0
                                     && (atEnd ? playing < frame : playing > frame), 5000);
        QVERIFY2(playing < (atEnd ? 0 : frame) + 50,
                 qPrintable(QStringLiteral("frame %1 after playing from %2").arg(playing).arg(frame)));
        QVERIFY2(qAbs(vlc->time() / 40 - playing) < 10,
                 qPrintable(QStringLiteral("frame %1 at %2 ms").arg(playing).arg(vlc->time())));
        editor.recvclose();
    }

    // In the editor: a subtitle file loaded over a paused video leaves the
    // picture on the surface.
    void pictureAfterLoadingSubtitles()
    {
        const QString clip = twoColourClip(m_media.folder());
        QVERIFY(!clip.isEmpty());
        const QString srt = m_media.folder() + QStringLiteral("/later.srt");
        TestSupport::writeBytes(srt, "1\r\n00:00:03,000 --> 00:00:03,500\r\nlater\r\n\r\n");

        ShownEditor shown;
        QVERIFY(shown.open(clip, m_media.folder()));
        EditorForm &editor = shown.editor;
        VideouiForm *player = editor.player();
        MyWidgetVideo *surface = player->videoSurface();
        QTRY_VERIFY_WITH_TIMEOUT(!player->mediaPlayer()->frames()->current().isNull(), 5000);
        player->setOverlayText(QString());
        QTRY_COMPARE_WITH_TIMEOUT(checkPicture(surface), QString(), 3000);

        editor.recvsinglesubtitle(srt);
        QCOMPARE(editor.timeline()->track()->model()->list()->size(), 1);
        QCOMPARE(player->mediaPlayer()->state(), Vlc::Paused);
        QCOMPARE(checkSoon(surface), QString());
        editor.recvclose();
    }

    // A 16:9 DVD picture, stored 720 x 480, fills a 16:9 rectangle on the
    // screen, whether libVLC's picture or the exact frame of a paused seek,
    // and the overlay lies over that rectangle. Turned a quarter, it stands
    // 9:16.
    void anamorphicPictureIsShownWide_data()
    {
        QTest::addColumn<int>("turn");
        QTest::addColumn<QSize>("shape");
        QTest::newRow("16:9 DVD") << 0 << QSize(16, 9);
        QTest::newRow("16:9 DVD turned a quarter") << 90 << QSize(9, 16);
    }
    void anamorphicPictureIsShownWide()
    {
        QFETCH(int, turn);
        QFETCH(QSize, shape);
        const QColor fill(60, 180, 90);
        QString clip = m_media.make(
            QStringLiteral("wide.vob"),
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("color=c=0x%1:s=720x480:r=25:d=3").arg(fill.name().mid(1)),
             QStringLiteral("-c:v"), QStringLiteral("mpeg2video"), QStringLiteral("-q:v"), QStringLiteral("2"),
             QStringLiteral("-aspect"), QStringLiteral("16:9"), QStringLiteral("-f"), QStringLiteral("vob")});
        QVERIFY2(!clip.isEmpty(), qPrintable(m_media.lastError()));
        if (turn != 0)
            clip = m_media.make(QStringLiteral("turned.mp4"),
                                {QStringLiteral("-i"), clip, QStringLiteral("-c"), QStringLiteral("copy"),
                                 QStringLiteral("-metadata:s:v:0"), QStringLiteral("rotate=%1").arg(turn)});
        QVERIFY2(!clip.isEmpty(), qPrintable(m_media.lastError()));

        ShownPlayer shown(QSize(1000, 500));
        QVERIFY(shown.exposed());
        VideouiForm *player = shown.player;
        MyWidgetVideo *surface = player->videoSurface();
        VlcMediaPlayer *vlc = player->mediaPlayer();
        player->slot_openFile2(clip);
        player->setOverlayText(QString());
        QTRY_VERIFY_WITH_TIMEOUT(!vlc->frames()->current().isNull(), 5000);
        const QSize wide = shape.scaled(surface->size(), Qt::KeepAspectRatio);
        const QRect expected(QPoint((surface->width() - wide.width()) / 2, (surface->height() - wide.height()) / 2),
                             wide);
        // Where the picture's colour is on the screen.
        const auto painted = [&] {
            const QImage screen = screenOf(surface);
            QRect found;
            for (int y = 0; y < screen.height(); ++y) {
                for (int x = 0; x < screen.width(); ++x) {
                    if (near(screen.pixel(x, y), fill, 24))
                        found |= QRect(x, y, 1, 1);
                }
            }
            return found;
        };
        const auto off = [&](const QRect &rect) {
            return qAbs(rect.left() - expected.left()) + qAbs(rect.top() - expected.top())
                       + qAbs(rect.right() - expected.right()) + qAbs(rect.bottom() - expected.bottom())
                   > 8;
        };
        const auto describe = [](const QRect &rect) {
            return QStringLiteral("%1 x %2 at %3, %4").arg(rect.width()).arg(rect.height()).arg(rect.x()).arg(rect.y());
        };
        QRect picture;
        if (!QTest::qWaitFor([&] { return !off(picture = painted()); }, 3000))
            picture = painted();
        QVERIFY2(!off(picture), qPrintable(QStringLiteral("painted %1, the picture is %2")
                                                .arg(describe(picture), describe(expected))));

        // A paused seek shows an exact frame, stored size too.
        QVERIFY(waitUntilSettled(vlc));
        player->slot_pause(1400);
        QVERIFY(waitUntilSettled(vlc));
        picture = painted();
        QVERIFY2(!off(picture), qPrintable(QStringLiteral("after a seek painted %1, the picture is %2")
                                                .arg(describe(picture), describe(expected))));

        player->placeOverlay();
        const QWidget *overlay = surface->overlayWindow();
        const QRect over(surface->mapFromGlobal(overlay->pos()), overlay->size());
        QVERIFY2(!off(over), qPrintable(QStringLiteral("the overlay is %1 over a picture at %2")
                                             .arg(describe(over), describe(expected))));
        player->slot_stop();
    }

    void fullScreenKeepsThePicture()
    {
        const QString clip = m_media.video(QStringLiteral("clip.mp4"), 4.0, 320, 240, 25, true);
        QVERIFY2(!clip.isEmpty(), qPrintable(m_media.lastError()));

        ShownPlayer shown(QSize(800, 600), QSize(700, 500));
        QVERIFY(shown.exposed());
        VideouiForm *player = shown.player;
        MyWidgetVideo *surface = player->videoSurface();
        VlcMediaPlayer *vlc = player->mediaPlayer();

        QSignalSpy maxWindow(player, &VideouiForm::sendmaxwindow);
        player->slot_openFile2(clip);
        QCOMPARE(vlc->state(), Vlc::Paused);
        player->slot_play();
        QTRY_COMPARE_WITH_TIMEOUT(vlc->state(), Vlc::Playing, 5000);

        for (bool full : {true, false}) {
            player->slot_showmax();
            QCOMPARE(player->isFullScreenMode(), full);
            QCOMPARE(surface->isFullScreenMode(), full);
            QCOMPARE(player->isFullScreen(), full);
            QTRY_VERIFY(player->isVisible());
            QCOMPARE(maxWindow.count(), full ? 0 : 1);
            // Still playing, and the pictures reach the surface.
            QSignalSpy painted(surface, &VlcWidgetVideo::picturePainted);
            const int before = vlc->time();
            QTRY_VERIFY_WITH_TIMEOUT(vlc->time() > before, 3000);
            QTRY_VERIFY_WITH_TIMEOUT(painted.count() > 3, 3000);
            QCOMPARE(vlc->state(), Vlc::Playing);
        }
        QCOMPARE(maxWindow.first().at(0).toBool(), false);
        QVERIFY(!player->isWindow());
        player->slot_stop();
    }

    // With the machine's own sound output (none here: libVLC's sound library
    // fails to find a card at every start), nothing reaches standard error:
    // libVLC's messages go to the debug output, each once a minute.
    void nothingOnStandardError()
    {
        const QString clip = m_media.video(QStringLiteral("sound.mp4"), 3.0, 160, 120, 25, true);
        QVERIFY2(!clip.isEmpty(), qPrintable(m_media.lastError()));
        VlcCommon::setExtraArgs({});

        QTemporaryFile captured;
        QVERIFY(captured.open());
        {
            // Standard error goes to the file until the end of the block,
            // also when a check fails.
            struct Redirect
            {
                int saved;
                explicit Redirect(int into) : saved(dup(STDERR_FILENO))
                {
                    fflush(stderr);
                    dup2(into, STDERR_FILENO);
                }
                ~Redirect()
                {
                    fflush(stderr);
                    dup2(saved, STDERR_FILENO);
                    close(saved);
                }
            } redirect(captured.handle());
            ShownPlayer shown(QSize(640, 480));
            QVERIFY(shown.exposed());
            VideouiForm *player = shown.player;
            VlcMediaPlayer *vlc = player->mediaPlayer();
            player->slot_openFile2(clip);
            // Several starts, a seek and a run to the end.
            for (int round = 0; round < 3; ++round) {
                player->slot_play();
                QVERIFY(QTest::qWaitFor([&] { return vlc->time() > 800; }, 4000));
                player->slot_curtimeMoved(2500);
                QVERIFY(QTest::qWaitFor([&] { return vlc->state() == Vlc::Ended; }, 4000));
                player->slot_stop();
            }
        }
        VlcCommon::setExtraArgs({QStringLiteral("--aout=adummy")});

        QFile read(captured.fileName());
        QVERIFY(read.open(QIODevice::ReadOnly));
        const QByteArray text = read.readAll();
        QVERIFY2(text.isEmpty(), text.left(2000).constData());
    }
};

CAPLUME_TEST_MAIN(TestVideouiFormX11)
#include "tst_videouiform_x11.moc"
