// The template stages a user's start runs, timed in-process or as a whole
// process by bench/moban.sh:
//   bench_moban catalogue <list.xml> <rounds>
//     parse, hand-over to the shared list and the first grid layout; prints
//     the median in ms and the number of records.
//   bench_moban pictures <list.xml> <folder> [serial]
//     the picture stage of the catalogue's records into the folder, six at a
//     time as the program runs it (or one at a time, as a reference); prints
//     the files written.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/global.h"
#include "core/networklib.h"
#include "style/listmobanform.h"
#include "style/mobanitem.h"
#include "style/mobanthread.h"
#include "style/templaterules.h"

namespace {

QByteArray readAll(const char *path)
{
    QFile file(QString::fromLocal8Bit(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int catalogue(const QByteArray &xml, int rounds)
{
    ListMobanForm grid;
    grid.resize(348, 320);
    MobanThread thread; // never started: its GUI-thread side takes the batch
    std::vector<double> times;
    int records = 0;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        auto batch = TemplateBatchPtr::create();
        if (!TemplateRules::parseList(xml, QStringLiteral("/bench/moban/"), *batch))
            return 1;
        batch->ok = true;
        thread.takeCatalogue(batch);
        grid.showAllTypes(0);
        times.push_back(clock.nsecsElapsed() / 1e6);
        records = Global::m_listinfo.size();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::sort(times.begin(), times.end());
    std::printf("catalogue_ms %.3f\nrecords %d\n", times[times.size() / 2], records);
    MobanList::clear();
    return 0;
}

int pictures(const QByteArray &xml, const QString &folder, bool serial)
{
    TemplateBatch batch;
    if (!TemplateRules::parseList(xml, folder, batch))
        return 1;
    const QList<TemplateRules::ListJob::Picture> jobs = TemplateRules::pictureJobs(batch.records);
    int written = 0;
    if (!serial) {
        written = TemplateRules::fetchPictures(jobs, 4000, nullptr).written;
    } else {
        // One picture after the other, each waited for, as a reference.
        QStringList done;
        for (const auto &job : jobs) {
            if (done.contains(job.localPath) || !TemplateRules::needsFetch(job))
                continue;
            done << job.localPath;
            const NetworkLib::Result r = NetworkLib::get(QUrl(job.url), 4000);
            QSaveFile file(job.localPath);
            if (r.ok() && TemplateRules::acceptablePicture(r.body) && file.open(QIODevice::WriteOnly)
                && file.write(r.body) == r.body.size() && file.commit())
                ++written;
        }
    }
    std::printf("written %d\n", written);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Global::m_scale = 1.0f;
    if (argc >= 4 && qstrcmp(argv[1], "catalogue") == 0)
        return catalogue(readAll(argv[2]), qMax(1, atoi(argv[3])));
    if (argc >= 4 && qstrcmp(argv[1], "pictures") == 0)
        return pictures(readAll(argv[2]), QString::fromLocal8Bit(argv[3]) + QLatin1Char('/'),
                        argc >= 5 && qstrcmp(argv[4], "serial") == 0);
    std::fprintf(stderr, "usage: bench_moban catalogue <xml> <rounds> | pictures <xml> <folder> [serial]\n");
    return 2;
}
