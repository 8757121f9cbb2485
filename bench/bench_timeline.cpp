// Figures of the timeline track.
//   bench_timeline repaint [rounds] [cues]: median time of one repaint of
//     the visible 1920 px of a 2-hour track with 2,000 cues (or `cues`,
//     spread evenly: 1,000,000 puts 5,333 in view, several per pixel
//     column) and a border style (every text asked whether it fits), at 50
//     pixels per second; "plain" leaves the border out, so the overlay
//     answers without measuring. Fails unless the repaint shows blocks.
//   bench_timeline strips <sound file> <seconds>: wall time of the
//     one-after-another waveform runs over the whole file.
//   bench_timeline autosave <cues> [rounds]: the GUI thread's time inside
//     one timer autosave of a list of that many cues (ours: the copy handed
//     to the worker), beside the same autosave written on the GUI thread as
//     the program did before; each write is checked by reading the file back.
// Each prints one number: milliseconds for repaint, seconds for strips;
// autosave prints "ours before" in milliseconds (medians).
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/global.h"
#include "core/srtreader.h"
#include "core/subtitlewriter.h"
#include "core/subtitleentry.h"
#include "editor/form.h"
#include "editor/waveformstrips.h"
#include "player/videtopform.h"

namespace {

int repaint(int rounds, int count, bool withBorder)
{
    QTemporaryDir dir;
    QImage border(1280, 200, QImage::Format_ARGB32);
    border.fill(Qt::transparent);
    const QString borderFile = dir.filePath(QStringLiteral("border.png"));
    border.save(borderFile);
    Global::m_config_StyleParam.frameNum = withBorder ? 1 : 0;
    Global::m_config_StyleParam.backimgfile1 = borderFile;

    videtopform overlay;
    overlay.resize(1280, 720);

    const int duration = 2 * 3600 * 1000;
    const int viewWidth = 1920;
    Form form;
    form.resize(duration / 20, 160);
    form.setduration(duration);
    form.setviewwidth(viewWidth);
    QList<SubtitleEntry *> cues;
    cues.reserve(count);
    for (int i = 0; i < count; ++i) {
        auto *c = new SubtitleEntry;
        const int start = int(qint64(i) * duration / count);
        const int step = int(qint64(i + 1) * duration / count) - start;
        c->setStart(start);
        c->setEnd(start + step * 5 / 6);
        c->text = QStringLiteral("第%1句字幕 a line of subtitle text").arg(i);
        cues << c;
    }
    form.model()->replaceCues(cues);
    form.setcurtime(duration / 2 + 1);

    QImage image(viewWidth, 160, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> times;
    const int maxScroll = form.width() - viewWidth;
    for (int r = 0; r < rounds; ++r) {
        const int scroll = int(qint64(maxScroll) * r / qMax(1, rounds - 1));
        form.setscrollpos(scroll);
        QElapsedTimer clock;
        clock.start();
        form.render(&image, QPoint(), QRegion(scroll, 0, viewWidth, 160));
        times.push_back(clock.nsecsElapsed() / 1e6);
        int blocks = 0;
        for (int x = 0; x < viewWidth; ++x)
            blocks += (image.pixel(x, 44) | 0xff000000) != qRgb(36, 36, 38);
        if (blocks < viewWidth / 4) {
            std::fprintf(stderr, "repaint at %d shows %d block pixels\n", scroll, blocks);
            return 1;
        }
    }
    std::sort(times.begin(), times.end());
    std::printf("%.3f\n", times[times.size() / 2]);
    return 0;
}

int strips(const QString &file, double seconds)
{
    QTemporaryDir dir;
    WaveformStrips strips(dir.path() + QLatin1Char('/'));
    QEventLoop loop;
    QObject::connect(&strips, &WaveformStrips::finished, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    strips.start(file, seconds, 50);
    if (strips.isRunning())
        loop.exec();
    const double elapsed = clock.nsecsElapsed() / 1e9;
    const int expected = int((seconds + 59) / 60);
    if (strips.pictures().size() != expected) {
        std::fprintf(stderr, "made %d of %d pictures\n", int(strips.pictures().size()), expected);
        return 1;
    }
    std::printf("%.3f\n", elapsed);
    return 0;
}

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// True when the file holds the cues texts "c0" .. "c<n-1>" in order.
bool holdsAll(const QString &path, int count)
{
    QList<SubtitleEntry *> read;
    Form::loadSrtFile(path, QByteArray(), &read);
    bool ok = read.size() == count;
    for (int i = 0; ok && i < count; i += qMax(1, count / 100))
        ok = read.at(i)->text == QStringLiteral("c%1").arg(i);
    ok = ok && read.last()->text == QStringLiteral("c%1").arg(count - 1);
    qDeleteAll(read);
    return ok;
}

int autosave(int count, int rounds)
{
    QTemporaryDir dir;
    Form form;
    QList<SubtitleEntry *> cues;
    for (int i = 0; i < count; ++i) {
        auto *cue = new SubtitleEntry;
        cue->setStart(i * 100);
        cue->setEnd(i * 100 + 80);
        cue->text = QStringLiteral("c%1").arg(i);
        cues.append(cue);
    }
    form.model()->replaceCues(cues);
    // Only the autosaves timed here.
    form.autosaveTimer()->stop();
    QString told;
    QEventLoop written;
    QObject::connect(&form, &Form::sendautosave, &written, [&](const QString &text) {
        told = text;
        written.quit();
    });
    std::vector<double> ours;
    std::vector<double> before;
    for (int r = 0; r < rounds; ++r) {
        Global::m_currentsrtfile = dir.filePath(QStringLiteral("ours%1.srt").arg(r));
        QElapsedTimer clock;
        clock.start();
        form.autosaveInBackground();
        ours.push_back(clock.nsecsElapsed() / 1e6);
        told.clear();
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &written, &QEventLoop::quit);
        limit.start(60000);
        written.exec();
        if (!told.endsWith(QStringLiteral("自动保存成功"))
            || !holdsAll(Global::m_currentsrtfile, count)) {
            std::fprintf(stderr, "the background autosave did not write all %d cues\n", count);
            return 1;
        }
        // Before: the whole list written on the GUI thread.
        const QString beforeFile = dir.filePath(QStringLiteral("before%1.srt").arg(r));
        clock.restart();
        const bool written = writeSrtFile(beforeFile, *form.model()->list(), Global::codecName);
        before.push_back(clock.nsecsElapsed() / 1e6);
        if (!written || !holdsAll(beforeFile, count)) {
            std::fprintf(stderr, "the GUI-thread write did not write all %d cues\n", count);
            return 1;
        }
    }
    std::printf("%.3f %.3f\n", medianOf(ours), medianOf(before));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    Global::m_scale = 1.0;
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == QLatin1String("repaint"))
        return repaint(argc > 2 ? atoi(argv[2]) : 200, argc > 3 ? atoi(argv[3]) : 2000,
                       !(argc > 4 && QLatin1String(argv[4]) == QLatin1String("plain")));
    if (mode == QLatin1String("strips") && argc > 3)
        return strips(QString::fromLocal8Bit(argv[2]), atof(argv[3]));
    if (mode == QLatin1String("autosave") && argc > 2)
        return autosave(atoi(argv[2]), argc > 3 ? atoi(argv[3]) : 5);
    std::fprintf(stderr, "usage: bench_timeline repaint [rounds] [cues] [plain] | strips <file> <seconds>"
                         " | autosave <cues> [rounds]\n");
    return 2;
}
