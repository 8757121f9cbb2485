// The subtitle-file roads of the program, one per run, so that a script can
// time each as a whole process beside a peer tool.
//   bench_srt load-write <in.srt> <out.srt>
//       loads the file as the track opens it and writes it back as its
//       autosave does; prints the number of cues loaded and written
//   bench_srt load-memory <in.srt>
//       loads the file as the track opens it; prints the cue count, the peak
//       resident growth and the settled resident growth in MB
//   bench_srt check <in.srt>
//       the two-language check alone: reads the file, builds and judges the
//       blocks, renders the preview's HTML; prints the milliseconds, the
//       blocks, the faults and the characters read
//   bench_srt bilingual-check <in.srt>
//       the two-language import dialog, shown, loads and checks the file;
//       prints the milliseconds until the dialog is idle again, the blocks,
//       the faults and the characters of the edit box
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QPlainTextEdit>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "core/bilingualcheck.h"
#include "core/global.h"
#include "core/srtreader.h"
#include "core/subtitledialog.h"
#include "core/subtitleentry.h"
#include "core/subtitlewriter.h"
#include "editor/trackmodel.h"
#include "editor/form.h"

namespace {

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// What the track does with an opened file before it holds the cues.
SrtReadResult loadLikeTheTrack(const QString &path, QList<SubtitleEntry *> *cues)
{
    const SrtReadResult result = Form::loadSrtFile(path, QByteArray(), cues);
    Global::m_maxLineCount = TrackModel::tidyLoadedCues(*cues);
    return result;
}

int loadWrite(const QString &in, const QString &out)
{
    QList<SubtitleEntry *> cues;
    const SrtReadResult result = loadLikeTheTrack(in, &cues);
    if (!result.opened || cues.isEmpty())
        return 1;
    if (!writeSrtFile(out, cues, QByteArrayLiteral("UTF-8")))
        return 1;
    std::printf("%d\n", int(cues.size()));
    qDeleteAll(cues);
    return 0;
}

int loadMemory(const QString &in)
{
    QList<SubtitleEntry *> cues;
    const double peakBefore = peakMegabytes();
    const double before = residentMegabytes();
    loadLikeTheTrack(in, &cues);
    const double settled = residentMegabytes() - before;
    const double peak = peakMegabytes() - peakBefore;
    if (cues.isEmpty())
        return 1;
    std::printf("%d %.1f %.1f\n", int(cues.size()), peak, settled);
    qDeleteAll(cues);
    return 0;
}

int checkOnly(const QString &in)
{
    QElapsedTimer clock;
    clock.start();
    SubtitleFileStatus status = SubtitleFileStatus::CannotOpen;
    const QString text = BilingualCheck::readFile(in, &status);
    const QList<SubtitleBlock> blocks = BilingualCheck::parseBlocks(text);
    const int faults = BilingualCheck::countFaults(blocks);
    const QString html = BilingualCheck::previewHtml(blocks);
    const double ms = clock.nsecsElapsed() / 1e6;
    if (status != SubtitleFileStatus::Read || html.isEmpty())
        return 1;
    std::printf("%.1f %d %d %d\n", ms, int(blocks.size()), faults, int(text.size()));
    return 0;
}

int bilingualCheck(const QString &in)
{
    SubtitleDialog dialog;
    dialog.show();
    dialog.resetDialog();
    QApplication::processEvents();
    QElapsedTimer clock;
    clock.start();
    dialog.loadSubtitleFile(in);
    QApplication::processEvents();
    const double ms = clock.nsecsElapsed() / 1e6;
    std::printf("%.1f %d %d %d\n", ms, int(dialog.currentBlocks().size()), dialog.faultCount(),
                int(dialog.findChild<QPlainTextEdit *>(QStringLiteral("textEdit"))->document()->characterCount()));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_srt load-write IN OUT | load-memory IN | check IN | bilingual-check IN\n");
        return 2;
    }
    const QString in = QString::fromLocal8Bit(argv[2]);
    if (std::strcmp(argv[1], "bilingual-check") == 0) {
        QApplication app(argc, argv);
        Global::m_scale = 1.0;
        return bilingualCheck(in);
    }
    QCoreApplication app(argc, argv);
    if (std::strcmp(argv[1], "load-write") == 0 && argc >= 4)
        return loadWrite(in, QString::fromLocal8Bit(argv[3]));
    if (std::strcmp(argv[1], "load-memory") == 0)
        return loadMemory(in);
    if (std::strcmp(argv[1], "check") == 0)
        return checkOnly(in);
    return 2;
}
