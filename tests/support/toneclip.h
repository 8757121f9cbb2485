#ifndef TONECLIP_H
#define TONECLIP_H

#include <QStringList>

#include "tests/support/mediafixture.h"
#include "tests/support/numberedclip.h"
#include "tests/support/soundcapture.h"

// Clips whose sound tells which quarter second of the track is heard (see
// ToneCode) and whose frames carry their number as NumberedClip's do, so
// picture and sound can both be read. Key frames every second, B-frames.
struct ToneClip
{
    // How each container users meet is written from the H.264/AAC MP4:
    // "mp4", "mkv", "ts" (AC-3), "ts-1.2" (a 1.2 s mux delay), "m2ts" (AC-3,
    // 0.5 s mux delay, m2ts packets), "vob" (MPEG-2, MP2).
    static QStringList mux(const QString &kind)
    {
        const QStringList ac3{QStringLiteral("-c:v"), QStringLiteral("copy"), QStringLiteral("-c:a"),
                              QStringLiteral("ac3"), QStringLiteral("-f"), QStringLiteral("mpegts")};
        if (kind == QLatin1String("mkv"))
            return {QStringLiteral("-c"), QStringLiteral("copy")};
        if (kind == QLatin1String("ts"))
            return ac3;
        if (kind == QLatin1String("ts-1.2"))
            return ac3 + QStringList{QStringLiteral("-muxdelay"), QStringLiteral("1.2")};
        if (kind == QLatin1String("m2ts"))
            return ac3 + QStringList{QStringLiteral("-mpegts_m2ts_mode"), QStringLiteral("1"),
                                     QStringLiteral("-muxdelay"), QStringLiteral("0.5")};
        if (kind == QLatin1String("vob"))
            return {QStringLiteral("-c:v"), QStringLiteral("mpeg2video"), QStringLiteral("-q:v"), QStringLiteral("2"),
                    QStringLiteral("-bf"), QStringLiteral("2"), QStringLiteral("-c:a"), QStringLiteral("mp2"),
                    QStringLiteral("-f"), QStringLiteral("vob")};
        return {};
    }

    // `kind` as mux() names it; the rate as ffmpeg's ("25", "30000/1001").
    // Invalid (empty path) when ffmpeg fails: media.lastError() says why.
    static NumberedClip make(MediaFixture &media, const QString &kind, const QString &rate = QStringLiteral("25"),
                             int seconds = 6)
    {
        NumberedClip clip;
        clip.frameMs = NumberedClip::frameMsOf(rate);
        const QString tag = QString(rate).replace(QLatin1Char('/'), QLatin1Char('_')) + QLatin1Char('-')
                            + QString::number(seconds);
        const QString base = media.folder() + QStringLiteral("/tone-%1.mp4").arg(tag);
        if (!QFile::exists(base)) {
            const QString number =
                QStringLiteral("if(lt(Y\\,H/2)\\,255*mod(floor(N/pow(2\\,floor(X*11/W)))\\,2)\\,128)");
            if (media.make(QStringLiteral("tone-%1.mp4").arg(tag),
                           {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                            QStringLiteral("color=c=gray:s=320x240:r=%1:d=%2,format=gray,geq=lum='%3'")
                                .arg(rate).arg(seconds).arg(number),
                            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                            QStringLiteral("aevalsrc='%1':s=48000:d=%2").arg(ToneCode::expression()).arg(seconds),
                            QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-g"),
                            QString::number(int(std::lround(1000.0 / clip.frameMs))), QStringLiteral("-bf"),
                            QStringLiteral("2"), QStringLiteral("-crf"), QStringLiteral("12"),
                            QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:a"),
                            QStringLiteral("aac"), QStringLiteral("-shortest")})
                    .isEmpty())
                return clip;
        }
        if (kind == QLatin1String("mp4")) {
            clip.path = base;
            return clip;
        }
        const QString suffix = kind == QLatin1String("vob")    ? QStringLiteral("vob")
                               : kind == QLatin1String("mkv")  ? QStringLiteral("mkv")
                               : kind == QLatin1String("m2ts") ? QStringLiteral("m2ts")
                                                               : QStringLiteral("ts");
        const QString name = QStringLiteral("tone-%1-%2.%3").arg(tag, kind, suffix);
        clip.path = media.make(name, QStringList{QStringLiteral("-i"), base} + mux(kind));
        return clip;
    }

    // The tone clip as a DVD holds it: 720x480 pictures shown at 16:9 with
    // film grain (as costly to decode as a real one), MPEG-2 with a key
    // frame every half second, AC-3 sound, in MPEG-PS.
    static NumberedClip dvd(MediaFixture &media, const QString &rate = QStringLiteral("30000/1001"), int seconds = 6)
    {
        NumberedClip clip = make(media, QStringLiteral("mp4"), rate, seconds);
        if (!clip.isValid())
            return clip;
        const QString name = QStringLiteral("dvd-%1-%2.vob")
                                 .arg(QString(rate).replace(QLatin1Char('/'), QLatin1Char('_'))).arg(seconds);
        const QString made = media.folder() + QLatin1Char('/') + name;
        const int gop = int(std::lround(500.0 / clip.frameMs));
        clip.path = QFile::exists(made)
                        ? made
                        : media.make(name, {QStringLiteral("-i"), clip.path, QStringLiteral("-vf"),
                                            QStringLiteral("scale=720:480:flags=neighbor,setdar=16/9,noise=alls=10:allf=t+u"),
                                            QStringLiteral("-c:v"), QStringLiteral("mpeg2video"),
                                            QStringLiteral("-b:v"), QStringLiteral("8M"), QStringLiteral("-maxrate"),
                                            QStringLiteral("9M"), QStringLiteral("-bufsize"), QStringLiteral("1835k"),
                                            QStringLiteral("-g"), QString::number(gop), QStringLiteral("-bf"), QStringLiteral("2"),
                                            QStringLiteral("-c:a"), QStringLiteral("ac3"), QStringLiteral("-f"),
                                            QStringLiteral("vob")});
        return clip;
    }

    // A clip with a key frame every 10 s, as screen recordings are written
    // (x264's default): numbered pictures, or `still` one picture that never
    // changes (a slide, a still scene). `kind`: "ts" (MPEG-TS, AC-3), "mp4"
    // or "mkv" (AAC).
    static NumberedClip longGroups(MediaFixture &media, bool still, int seconds = 12,
                                   const QString &kind = QStringLiteral("ts"))
    {
        NumberedClip clip;
        clip.frameMs = 40;
        const QString name = QStringLiteral("groups10-%1-%2.%3")
                                 .arg(still ? QStringLiteral("still") : QStringLiteral("numbered"))
                                 .arg(seconds)
                                 .arg(kind);
        const QString made = media.folder() + QLatin1Char('/') + name;
        if (QFile::exists(made)) {
            clip.path = made;
            return clip;
        }
        const QString number = QStringLiteral("if(lt(Y\\,H/2)\\,255*mod(floor(N/pow(2\\,floor(X*11/W)))\\,2)\\,128)");
        const QString pictures = still ? QStringLiteral("smptebars=s=640x360:r=25:d=%1").arg(seconds)
                                       : QStringLiteral("color=c=gray:s=320x240:r=25:d=%1,format=gray,geq=lum='%2'")
                                             .arg(seconds).arg(number);
        QStringList arguments{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), pictures,
                              QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                              QStringLiteral("aevalsrc='%1':s=48000:d=%2").arg(ToneCode::expression()).arg(seconds),
                              QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-g"), QStringLiteral("250"),
                              QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};
        if (still)
            arguments << QStringLiteral("-tune") << QStringLiteral("stillimage");
        else
            arguments << QStringLiteral("-bf") << QStringLiteral("2") << QStringLiteral("-crf") << QStringLiteral("12");
        if (kind == QLatin1String("ts"))
            arguments << QStringLiteral("-c:a") << QStringLiteral("ac3") << QStringLiteral("-shortest")
                      << QStringLiteral("-f") << QStringLiteral("mpegts");
        else
            arguments << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-shortest");
        clip.path = media.make(name, arguments);
        return clip;
    }

    // A picture that does not move but has grain in every frame (colour
    // bars with noise, as a DVD's still menu or a scanned card), 720x576
    // MPEG-2 in MPEG-PS, over the tone: only the sound tells where it plays.
    static QString stillWithGrain(MediaFixture &media, int seconds = 8)
    {
        const QString name = QStringLiteral("grain-%1.vob").arg(seconds);
        const QString made = media.folder() + QLatin1Char('/') + name;
        if (QFile::exists(made))
            return made;
        return media.make(name, {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                 QStringLiteral("smptebars=s=720x576:r=25:d=%1,noise=alls=12:allf=t+u").arg(seconds),
                                 QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                 QStringLiteral("aevalsrc='%1':s=48000:d=%2").arg(ToneCode::expression()).arg(seconds),
                                 QStringLiteral("-c:v"), QStringLiteral("mpeg2video"), QStringLiteral("-b:v"),
                                 QStringLiteral("6M"), QStringLiteral("-g"), QStringLiteral("12"),
                                 QStringLiteral("-bf"), QStringLiteral("2"), QStringLiteral("-c:a"),
                                 QStringLiteral("mp2"), QStringLiteral("-f"), QStringLiteral("vob")});
    }
};

#endif // TONECLIP_H
