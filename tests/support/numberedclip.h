#ifndef NUMBEREDCLIP_H
#define NUMBEREDCLIP_H

#include <QElapsedTimer>
#include <QImage>
#include <QStringList>
#include <QtTest>

#include <cmath>
#include <vector>

#include "platform/vlcmediaplayer.h"
#include "player/mywidgetvideo.h"
#include "player/playerbottomform.h"
#include "player/videouiform.h"
#include "tests/support/framenumber.h"
#include "tests/support/mediafixture.h"

// Clips whose frames carry their own number as 11 black and white blocks
// across the top half of the picture, with a 440 Hz sine; key frames every second
// and B-frames, as cameras write them. The rate is ffmpeg's ("25",
// "30000/1001"); frame n starts at n × frameMs.
struct NumberedClip
{
    static constexpr int kBits = 11;

    QString path;
    double frameMs = 40.0;

    bool isValid() const { return !path.isEmpty(); }
    // The frame on screen during the millisecond `ms` (frame n starts at
    // n × frameMs, its cue at the first whole millisecond of it).
    int frameAt(int ms) const { return int(std::floor(ms / frameMs + 1e-9)); }
    // The frame of a time the file's own stamps give (Matroska rounds them
    // to the nearest millisecond, half a millisecond either way).
    int frameOfStamp(int ms) const { return int(std::floor((ms + 0.5) / frameMs)); }
    int startOf(int frame) const { return int(std::ceil(frame * frameMs - 1e-6)); }

    static double frameMsOf(const QString &rate)
    {
        const QStringList parts = rate.split(QLatin1Char('/'));
        const double num = parts.value(0).toDouble();
        const double den = parts.size() > 1 ? parts.value(1).toDouble() : 1.0;
        return num > 0 ? 1000.0 * den / num : 40.0;
    }

    // The H.264 MP4 all containers are muxed from; `darkFrames`: the first
    // frames are dark grain without a number (a dark opening).
    static NumberedClip mp4(MediaFixture &media, const QString &rate, int seconds, int darkFrames = 0)
    {
        NumberedClip clip;
        clip.frameMs = frameMsOf(rate);
        const QString name = QStringLiteral("numbered-%1-%2s-%3.mp4")
                                 .arg(QString(rate).replace(QLatin1Char('/'), QLatin1Char('_')))
                                 .arg(seconds).arg(darkFrames);
        if (QFile::exists(media.folder() + QLatin1Char('/') + name)) {
            clip.path = media.folder() + QLatin1Char('/') + name;
            return clip;
        }
        const QString number = QStringLiteral("if(lt(Y\\,H/2)\\,255*mod(floor(N/pow(2\\,floor(X*11/W)))\\,2)\\,128)");
        // Dark grain: a flat dark picture with noise that changes every frame.
        const QString lum = darkFrames > 0 ? QStringLiteral("if(lt(N\\,%1)\\,20\\,%2)").arg(darkFrames).arg(number) : number;
        const QString grain = darkFrames > 0
                                  ? QStringLiteral(",noise=alls=8:allf=t+u:enable='lt(n\\,%1)'").arg(darkFrames)
                                  : QString();
        clip.path = media.make(
            name, {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("color=c=gray:s=320x240:r=%1:d=%2,format=gray,geq=lum='%3'%4")
                       .arg(rate).arg(seconds).arg(lum, grain),
                   QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("sine=frequency=440:duration=%1").arg(seconds),
                   QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-g"),
                   QString::number(int(std::lround(1000.0 / clip.frameMs))), QStringLiteral("-bf"),
                   QStringLiteral("2"), QStringLiteral("-crf"), QStringLiteral("12"),
                   QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:a"),
                   QStringLiteral("aac"), QStringLiteral("-shortest")});
        return clip;
    }

    // The same pictures in another container, muxed the way `mux` says (the
    // muxer's own clock offsets included); the MP4 itself when `mux` is empty.
    static NumberedClip in(MediaFixture &media, const QString &name, const QStringList &mux,
                           const QString &rate = QStringLiteral("25"), int seconds = 6, int darkFrames = 0)
    {
        NumberedClip clip = mp4(media, rate, seconds, darkFrames);
        if (!clip.isValid() || mux.isEmpty())
            return clip;
        const QString made = media.folder() + QLatin1Char('/') + name;
        clip.path = QFile::exists(made) ? made : media.make(name, QStringList{QStringLiteral("-i"), clip.path} + mux);
        return clip;
    }
};

// A player window over its own top-level window.
struct PlayerWindow
{
    QWidget window;
    VideouiForm *player = nullptr;

    PlayerWindow()
    {
        window.resize(640, 480);
        player = new VideouiForm(&window);
        player->setGeometry(0, 0, 640, 480);
        window.show();
    }
};

// What one picture painted on the surface showed against what the player
// said at that moment.
struct PaintedSample
{
    int frame = -1;    // the frame the picture is
    int playhead = -1; // the play head's time, as the transport bar shows it
    QString cue;       // the overlay's text
    qint64 at = 0;     // when it was painted, on the watch's clock
};

// Every numbered picture painted while it lives, and every time the player
// handed on.
struct PaintedWatch
{
    std::vector<PaintedSample> samples;
    std::vector<std::pair<qint64, int>> times;
    QElapsedTimer clock;
    QMetaObject::Connection painted;
    QMetaObject::Connection timed;

    explicit PaintedWatch(VideouiForm *player)
    {
        clock.start();
        VlcMediaPlayer *vlc = player->mediaPlayer();
        MyWidgetVideo *surface = player->videoSurface();
        PlayerBottomForm *bar = player->bottomBar();
        painted = QObject::connect(surface, &VlcWidgetVideo::picturePainted, surface, [=](const QImage &picture) {
            const int frame = frameNumber(picture, NumberedClip::kBits, picture.height() / 4);
            // A numbered picture's lower half is mid grey (a dark opening's
            // would read as frame 0).
            if (frame < 0 || qAbs(qGray(picture.pixel(picture.width() / 2, picture.height() * 3 / 4)) - 128) > 24)
                return;
            if (!samples.empty() && samples.back().frame == frame)
                return;
            samples.push_back({frame, bar->currentTime(), surface->currentOverlayText(), clock.elapsed()});
        });
        timed = QObject::connect(vlc, &VlcMediaPlayer::timeChanged, vlc,
                                 [=](int ms) { times.emplace_back(clock.elapsed(), ms); });
    }
    ~PaintedWatch()
    {
        QObject::disconnect(painted);
        QObject::disconnect(timed);
    }

    int lastFrame() const { return samples.empty() ? -1 : samples.back().frame; }

    // Waits until `count` new pictures have been painted since `from`.
    bool paintedMore(size_t from, size_t count, int timeout = 6000) const
    {
        return QTest::qWaitFor([&] { return samples.size() >= from + count; }, timeout);
    }

    // Where the play head went back among the times handed on since `since`
    // (watch clock); empty when it never did.
    QString stepBack(qint64 since) const
    {
        int last = -1;
        for (const auto &t : times) {
            if (t.first < since)
                continue;
            if (last >= 0 && t.second < last)
                return QStringLiteral("the play head went back from %1 to %2 ms").arg(last).arg(t.second);
            last = t.second;
        }
        return QString();
    }
};

// libVLC's own seeks in MPEG-PS may show a few pictures it still had, or
// broken ones, before the new place's: a run counts from its last step
// back, within its first pictures.
constexpr size_t kSettlingPictures = 8;

// Empty when every picture painted after `from` was shown with the play
// head and the cue of that picture, give or take one frame (at least half
// of them exactly: a machine busy with other work shows some pictures late),
// save one picture in twenty, shown late by at most three frames (the play
// head runs on the clock while a busy machine holds a picture back);
// otherwise what went wrong, picture by picture.
inline QString outOfStep(const NumberedClip &clip, const std::vector<PaintedSample> &samples, size_t from,
                         const char *what, size_t settling = kSettlingPictures)
{
    size_t settled = from;
    for (size_t i = from + 1; i < samples.size() && i <= from + settling; ++i) {
        if (samples[i].frame < samples[i - 1].frame)
            settled = i;
    }
    // A run's first pictures may come before the time has found them (a
    // stream container's first look, a burst after libVLC's own wait):
    // counted from the last out of step among them.
    const auto inStep = [&](const PaintedSample &s) {
        return qAbs(clip.frameAt(s.playhead) - s.frame) <= 1 && !s.cue.isEmpty()
               && qAbs(s.cue.toInt() - s.frame) <= 1;
    };
    const size_t settleBy = settled + settling;
    for (size_t i = settled; i < samples.size() && i < settleBy; ++i) {
        if (!inStep(samples[i]))
            settled = i + 1;
    }
    QStringList wrong;
    QStringList inexact;
    int exact = 0;
    int counted = 0;
    int farOff = 0;
    for (size_t i = settled; i < samples.size(); ++i) {
        const PaintedSample &s = samples[i];
        const int playheadFrame = clip.frameAt(s.playhead);
            ++counted;
        if (playheadFrame == s.frame && s.cue == QString::number(s.frame))
            ++exact;
        else if (inexact.size() < 4)
            inexact << QStringLiteral("frame %1 at %2 ms, cue \"%3\"").arg(s.frame).arg(s.playhead).arg(s.cue);
        if (!inStep(s)) {
            wrong << QStringLiteral("frame %1 with the play head at %2 ms and the cue \"%3\"")
                         .arg(s.frame).arg(s.playhead).arg(s.cue);
            const int behind = playheadFrame - s.frame;
            if (behind < 0 || behind > 3 || s.cue.isEmpty() || qAbs(s.cue.toInt() - playheadFrame) > 1)
                ++farOff;
        }
    }
    if (counted < 10)
        return QStringLiteral("%1: only %2 pictures painted").arg(what).arg(counted);
    const bool lateOnly = farOff == 0 && wrong.size() * 20 <= counted;
    if (!wrong.isEmpty() && !lateOnly) {
        QStringList first;
        for (size_t i = from; i < samples.size() && i < from + 10; ++i)
            first << QStringLiteral("%1@%2").arg(samples[i].frame).arg(samples[i].playhead);
        return QStringLiteral("%1: %2 of %3 pictures out of step (the run's first pictures: %4), first: %5")
            .arg(what).arg(wrong.size()).arg(counted).arg(first.join(QLatin1Char(' ')))
            .arg(wrong.mid(0, 4).join(QStringLiteral("; ")));
    }
    if (exact * 2 < counted)
        return QStringLiteral("%1: only %2 of %3 pictures exactly in step (%4)")
            .arg(what).arg(exact).arg(counted).arg(inexact.join(QStringLiteral("; ")));
    return QString();
}

#endif // NUMBEREDCLIP_H
