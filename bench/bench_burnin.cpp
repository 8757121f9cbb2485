// Burns the benchmark cues into a video with the export job.
//   bench_burnin --srt <file> <fps> <seconds>   writes the cues as SRT for the peer tool;
//                                               prints the number of frames with a cue
//   bench_burnin <input> <output> <fps>         exports; prints the wall time in seconds
//   bench_burnin --caps <input> <output> <fps>  exports one cue "HHHH" over the whole clip,
//                                               without outline, to measure the text size
//   bench_burnin --none <input> <output> <fps>  exports without cues: the same job's own
//                                               decoding and encoding
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <cstdio>

#include "core/startup.h"
#include "player/allcodecs.h"

namespace {

struct Cue
{
    int startMs;
    int endMs;
    QString text;
};

// Twenty cues that cover most of the clip, one and two lines.
QVector<Cue> benchCues(double seconds)
{
    QVector<Cue> cues;
    const int count = 20;
    const int slot = int(seconds * 1000 / count);
    for (int i = 0; i < count; ++i) {
        QString text = QStringLiteral("第%1条字幕 Subtitle number %1").arg(i + 1);
        if (i % 2)
            text += QStringLiteral("\nSecond line of cue %1").arg(i + 1);
        cues.append({i * slot + 50, (i + 1) * slot - 100, text});
    }
    return cues;
}

QString srtTime(int ms)
{
    return QStringLiteral("%1:%2:%3,%4")
        .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
        .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Startup::installApplicationFont(QCoreApplication::applicationDirPath() + QStringLiteral("/font/zh-hans.ttf"));
    const QStringList args = app.arguments();
    if (args.size() == 5 && args.at(1) == QLatin1String("--srt")) {
        QFile file(args.at(2));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 1;
        QTextStream out(&file);
        out.setCodec("UTF-8");
        int number = 1;
        const double fps = args.at(3).toDouble();
        int frames = 0;
        for (const Cue &cue : benchCues(args.at(4).toDouble())) {
            out << number++ << "\n" << srtTime(cue.startMs) << " --> " << srtTime(cue.endMs) << "\n" << cue.text << "\n\n";
            frames += int(cue.endMs * fps / 1000.0) - int(cue.startMs * fps / 1000.0) + 1;
        }
        std::printf("%d\n", frames);
        return 0;
    }
    const bool caps = args.size() == 5 && args.at(1) == QLatin1String("--caps");
    const bool none = args.size() == 5 && args.at(1) == QLatin1String("--none");
    if (args.size() != 4 && !caps && !none) {
        std::fprintf(stderr,
                     "usage: bench_burnin [--caps | --none] <input> <output> <fps> | --srt <file> <fps> <seconds>\n");
        return 2;
    }
    const QStringList jobArgs = caps || none ? args.mid(2) : args.mid(1);
    const double fps = jobArgs.at(2).toDouble();
    QVector<BurnInCue> cues;
    if (caps)
        cues.append({0, 1000000, QStringLiteral("HHHH"), QString()});
    else if (!none)
        for (const Cue &cue : benchCues(30))
            cues.append({int(cue.startMs * fps / 1000.0), int(cue.endMs * fps / 1000.0), cue.text, QString()});

    // The look of the peer's force_style: 40 px text with a 3 px outline
    // round the glyphs (a 6 px pen, half of it outside), one language.
    SubtitleRenderContext look;
    look.oneLanguage = true;
    look.style.track1.font.setFamily(QStringLiteral("Noto Sans CJK SC"));
    look.style.track1.font.setPixelSize(40);
    look.style.track1.fontcolor = QColor(255, 255, 255);
    look.style.track1.outlineswitch = !caps;
    look.style.track1.outlinesize = 6;

    AllCodecs job;
    job.setCodecChoice(0, AllCodecs::AV_SOFTWARE_H264);
    job.setCues(cues, look);
    QElapsedTimer timer;
    timer.start();
    const bool ok = job.exportVideo(jobArgs.at(0), jobArgs.at(1));
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (!ok) {
        std::fprintf(stderr, "bench_burnin: export failed\n");
        return 1;
    }
    std::printf("%.2f\n", seconds);
    return 0;
}
