// Figures of the home window with many drafts (see bench/home.sh).
//   bench_home setup <count> <frames folder>: <count> drafts in the store of
//     the data folder, each thumbnail a hard link to one of the frames.
//   bench_home first-paint [list]: milliseconds from new FirstForm until the
//     window has painted with every tile in view showing its picture; the
//     in-view tiles' picture files are written to `list`.
//   bench_home back-from-editor <picture>: milliseconds of recvmainsignals()
//     after the current draft's thumbnail became that picture, until the
//     strip shows the new one.
//   bench_home peer-first-paint <list>: the peer of first-paint, a plain Qt
//     window: one query over the drafts table, a label per listed picture,
//     each picture decoded, cropped and scaled on a pool of as many threads
//     as the program's loader has, the window painted once all arrived.
//   bench_home peer-back <list> <picture>: the peer of back-from-editor: the
//     same window shown again after the first listed picture became that
//     picture, which is decoded, cropped and scaled on the pool.
//   bench_home memory: resident kB once every picture has arrived.
//   bench_home serial-load: milliseconds of one plain query over the drafts
//     table and a load, crop and smooth scale of every thumbnail on one
//     thread (a side figure: it decodes far more than the window shows).
// Each prints its figures on one line, then "checked=<what was verified>".
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlTableModel>
#include <QStandardPaths>
#include <QThread>
#include <QThreadPool>

#include <cstdio>
#include <unistd.h>
#include <vector>

#include "core/global.h"
#include "core/sqlitedbaoperator.h"
#include "home/bottomlistform.h"
#include "home/bottomsegform.h"
#include "home/draftrules.h"
#include "home/firstform.h"
#include "home/historyrecord.h"
#include "home/homerules.h"
#include "home/thumbnailloader.h"

namespace {

QString dataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QLatin1Char('/');
}

// The tiles that the strip's viewport shows.
QList<BottomsegForm *> tilesInView(FirstForm &home)
{
    QList<BottomsegForm *> seen;
    BottomlistForm *strip = home.draftsStrip();
    QWidget *viewport = strip->scrollBar()->parentWidget()->parentWidget();
    const QRect view(QPoint(0, 0), viewport->size());
    for (const historyrecord *record : qAsConst(Global::m_historylist)) {
        BottomsegForm *tile = record->tile;
        const QRect at(tile->mapTo(viewport, QPoint(0, 0)), tile->size());
        if (tile->isVisible() && view.intersects(at))
            seen.append(tile);
    }
    return seen;
}

bool waitFor(const std::function<bool()> &done, int ms = 120000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

bool viewShowsPictures(FirstForm &home)
{
    const QList<BottomsegForm *> seen = tilesInView(home);
    if (seen.isEmpty())
        return Global::m_historylist.isEmpty() && home.isVisible();
    for (BottomsegForm *tile : seen) {
        if (tile->thumbnail().isNull())
            return false;
    }
    return true;
}

long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

int setup(int count, const QString &frames)
{
    const QString folder = dataFolder();
    QDir().mkpath(folder);
    const QStringList pictures = QDir(frames).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    if (count > 0 && pictures.isEmpty()) {
        std::fprintf(stderr, "no frames in %s\n", qPrintable(frames));
        return 1;
    }
    SqliteDBAOperator store;
    store.openDb();
    if (!store.existhistorytable())
        store.createhistorytable();
    store.selecthistorytable();
    const QDateTime base(QDate(2024, 1, 1), QTime(8, 0));
    QSqlDatabase db = QSqlDatabase::database();
    db.transaction();
    QSqlQuery insert(db);
    bool written = insert.prepare(QStringLiteral("insert into historytalbev3(filename,id,revideoname,"
                                                 "Isdoublelanguage) values(?,?,?,0)"));
    for (int i = 0; i < count; ++i) {
        const QString name = base.addSecs(i * 61).toString(QStringLiteral("yyyyMMddhhmmss"));
        insert.bindValue(0, name);
        insert.bindValue(1, i);
        insert.bindValue(2, QStringLiteral("draft %1").arg(i));
        written = written && insert.exec();
        const QString target = DraftRules::draftFile(folder, name, QStringLiteral(".png"));
        QFile::remove(target);
        const QString source = QDir(frames).filePath(pictures.at(i % pictures.size()));
        if (::link(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) != 0) {
            std::fprintf(stderr, "cannot link %s\n", qPrintable(target));
            return 1;
        }
    }
    insert.finish();
    if (!written || !db.commit()) {
        std::fprintf(stderr, "cannot write the drafts table\n");
        return 1;
    }
    store.closeDb();
    std::printf("drafts=%d\n", count);
    return 0;
}

int firstPaint(const QString &listFile)
{
    QElapsedTimer clock;
    clock.start();
    auto *home = new FirstForm;
    home->show();
    if (!waitFor([home] { return viewShowsPictures(*home); })) {
        std::fprintf(stderr, "the tiles in view never showed their pictures\n");
        return 1;
    }
    home->repaint();
    const double ms = clock.nsecsElapsed() / 1e6;
    const int tiles = Global::m_historylist.size();
    const int inView = tilesInView(*home).size();
    std::printf("%.1f\nchecked=tiles:%d,in-view-with-picture:%d\n", ms, tiles, inView);
    std::fflush(stdout);
    if (!listFile.isEmpty()) {
        QFile list(listFile);
        if (!list.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(listFile));
            return 1;
        }
        for (BottomsegForm *tile : tilesInView(*home)) {
            for (const historyrecord *record : qAsConst(Global::m_historylist)) {
                if (record->tile == tile)
                    list.write(QFile::encodeName(DraftRules::draftFile(dataFolder(), record->filename,
                                                                       QStringLiteral(".png")))
                               + '\n');
            }
        }
    }
    delete home;
    return 0;
}

int backFromEditor(const QString &picture)
{
    FirstForm home;
    home.show();
    ThumbnailLoader *loader = home.draftsStrip()->loader();
    if (!waitFor([&] { return loader->pendingCount() == 0 && viewShowsPictures(home); })) {
        std::fprintf(stderr, "pictures never arrived\n");
        return 1;
    }
    historyrecord *current = Global::m_historylist.first();
    Global::m_currentdraftname = current->filename;
    Global::m_currentimgfile = DraftRules::draftFile(Global::appDataPath, current->filename, QStringLiteral(".png"));
    const QImage before = current->tile->thumbnail().toImage();
    // The editor rewrote the draft's thumbnail: a new file, a new time.
    QFile::remove(Global::m_currentimgfile);
    QImage frame(picture);
    if (frame.isNull() || !frame.save(Global::m_currentimgfile, "PNG")) {
        std::fprintf(stderr, "cannot write the changed thumbnail\n");
        return 1;
    }
    const int decodes = loader->decodeCount();
    home.hide();
    QElapsedTimer clock;
    clock.start();
    home.recvmainsignals();
    if (!waitFor([&] { return loader->pendingCount() == 0; })) {
        std::fprintf(stderr, "the changed picture never arrived\n");
        return 1;
    }
    home.repaint();
    const double ms = clock.nsecsElapsed() / 1e6;
    const bool changed = current->tile->thumbnail().toImage() != before;
    std::printf("%.1f\nchecked=decoded:%d,changed:%s,visible:%s\n", ms, loader->decodeCount() - decodes,
                changed ? "yes" : "no", home.isVisible() ? "yes" : "no");
    return changed ? 0 : 1;
}

int memory()
{
    FirstForm home;
    home.show();
    ThumbnailLoader *loader = home.draftsStrip()->loader();
    const int count = Global::m_historylist.size();
    // Every tile asked for its picture while the window was built.
    if (!waitFor([&] { return loader->pendingCount() == 0 && home.isVisible(); })) {
        std::fprintf(stderr, "pictures never arrived\n");
        return 1;
    }
    int withPicture = 0;
    for (const historyrecord *record : qAsConst(Global::m_historylist))
        withPicture += record->tile->thumbnail().isNull() ? 0 : 1;
    std::printf("%ld\nchecked=drafts:%d,pictures:%d\n", residentKb(), count, withPicture);
    return 0;
}

int serialLoad()
{
    QElapsedTimer clock;
    clock.start();
    int loaded = 0;
    int rows = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peer"));
        db.setDatabaseName(SqliteDBAOperator::databasePath());
        db.open();
        QSqlQuery query(QStringLiteral("select filename from historytalbev3"), db);
        const QSize label(112, 60);
        while (query.next()) {
            ++rows;
            const QImage image(DraftRules::draftFile(dataFolder(), query.value(0).toString(), QStringLiteral(".png")));
            const QRect crop = DraftRules::cropRect(image.size());
            const QImage thumb = image.copy(crop).scaled(label, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            loaded += thumb.isNull() ? 0 : 1;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("peer"));
    std::printf("%.1f\nchecked=rows:%d,pictures:%d\n", clock.nsecsElapsed() / 1e6, rows, loaded);
    return 0;
}

QStringList readList(const QString &listFile)
{
    QFile list(listFile);
    if (!list.open(QIODevice::ReadOnly))
        return {};
    QStringList paths;
    for (const QByteArray &line : list.readAll().split('\n')) {
        if (!line.isEmpty())
            paths << QFile::decodeName(line);
    }
    return paths;
}

// The peer's window: a row of labels the size of the program's tiles, and
// a pool of as many threads as its loader uses, each job decoding, cropping
// and scaling one picture, handed to the GUI thread by a queued call.
class PeerWindow
{
public:
    explicit PeerWindow(int count)
    {
        auto *row = new QHBoxLayout(&m_window);
        // The program's tile picture size at this screen's scale.
        Global::m_scale = HomeRules::scaleForDpi(m_window.logicalDpiX(), m_window.logicalDpiY());
        for (int i = 0; i < count; ++i) {
            auto *label = new QLabel;
            label->setFixedSize(scaled(112), scaled(60));
            row->addWidget(label);
            m_labels << label;
        }
        m_pool.setMaxThreadCount(qBound(1, QThread::idealThreadCount() / 2, 3));
    }

    void load(int index, const QString &path)
    {
        QLabel *label = m_labels.at(index);
        const QSize size = label->size();
        ++m_waiting;
        m_pool.start([this, label, path, size] {
            const QImage image(path);
            QImage thumb;
            if (!image.isNull())
                thumb = image.copy(DraftRules::cropRect(image.size()))
                            .scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            QMetaObject::invokeMethod(label, [this, label, thumb] {
                label->setPixmap(QPixmap::fromImage(thumb));
                m_loaded += thumb.isNull() ? 0 : 1;
                --m_waiting;
            }, Qt::QueuedConnection);
        });
    }

    bool waitAll()
    {
        return waitFor([this] { return m_waiting == 0; });
    }

    QWidget m_window;
    QList<QLabel *> m_labels;
    QThreadPool m_pool;
    int m_waiting = 0;
    int m_loaded = 0;
};

int peerFirstPaint(const QString &listFile)
{
    const QStringList paths = readList(listFile);
    if (paths.isEmpty()) {
        std::fprintf(stderr, "no pictures listed in %s\n", qPrintable(listFile));
        return 1;
    }
    QElapsedTimer clock;
    clock.start();
    int rows = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peer"));
        db.setDatabaseName(SqliteDBAOperator::databasePath());
        db.open();
        QSqlQuery query(QStringLiteral("select filename,videoname,revideoname,subtitlename,Isdoublelanguage "
                                       "from historytalbev3"),
                        db);
        while (query.next())
            ++rows;
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("peer"));
    PeerWindow peer(paths.size());
    peer.m_window.show();
    for (int i = 0; i < paths.size(); ++i)
        peer.load(i, paths.at(i));
    if (!peer.waitAll()) {
        std::fprintf(stderr, "the peer's pictures never arrived\n");
        return 1;
    }
    peer.m_window.repaint();
    const double ms = clock.nsecsElapsed() / 1e6;
    std::printf("%.1f\nchecked=rows:%d,in-view-with-picture:%d\n", ms, rows, peer.m_loaded);
    return 0;
}

int peerBack(const QString &listFile, const QString &picture)
{
    const QStringList paths = readList(listFile);
    if (paths.isEmpty()) {
        std::fprintf(stderr, "no pictures listed in %s\n", qPrintable(listFile));
        return 1;
    }
    PeerWindow peer(paths.size());
    peer.m_window.show();
    for (int i = 0; i < paths.size(); ++i)
        peer.load(i, paths.at(i));
    if (!peer.waitAll()) {
        std::fprintf(stderr, "the peer's pictures never arrived\n");
        return 1;
    }
    const QImage before = peer.m_labels.first()->pixmap(Qt::ReturnByValue).toImage();
    const QString changed = paths.first();
    QFile::remove(changed);
    QImage frame(picture);
    if (frame.isNull() || !frame.save(changed, "PNG")) {
        std::fprintf(stderr, "cannot write the changed thumbnail\n");
        return 1;
    }
    peer.m_window.hide();
    const int loaded = peer.m_loaded;
    QElapsedTimer clock;
    clock.start();
    peer.m_window.show();
    peer.load(0, changed);
    if (!peer.waitAll()) {
        std::fprintf(stderr, "the changed picture never arrived\n");
        return 1;
    }
    peer.m_window.repaint();
    const double ms = clock.nsecsElapsed() / 1e6;
    const bool differs = peer.m_labels.first()->pixmap(Qt::ReturnByValue).toImage() != before;
    std::printf("%.1f\nchecked=decoded:%d,changed:%s,visible:%s\n", ms, peer.m_loaded - loaded,
                differs ? "yes" : "no", peer.m_window.isVisible() ? "yes" : "no");
    return differs ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setOrganizationName(QStringLiteral("tarnwick"));
    QCoreApplication::setApplicationName(QStringLiteral("orvane"));
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\nqt.*=false\njs=false"));
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    if (mode == QLatin1String("setup"))
        return setup(args.value(2).toInt(), args.value(3));
    if (mode == QLatin1String("first-paint"))
        return firstPaint(args.value(2));
    if (mode == QLatin1String("back-from-editor"))
        return backFromEditor(args.value(2));
    if (mode == QLatin1String("memory"))
        return memory();
    if (mode == QLatin1String("serial-load"))
        return serialLoad();
    if (mode == QLatin1String("peer-first-paint"))
        return peerFirstPaint(args.value(2));
    if (mode == QLatin1String("peer-back"))
        return peerBack(args.value(2), args.value(3));
    std::fprintf(stderr, "usage: bench_home setup|first-paint|back-from-editor|memory|serial-load"
                         "|peer-first-paint|peer-back\n");
    return 2;
}
