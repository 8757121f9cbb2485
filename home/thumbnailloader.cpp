#include "home/thumbnailloader.h"

#include <QFileInfo>
#include <QImageReader>
#include <QRunnable>
#include <QThread>

#include "core/wholefilewriter.h"
#include "home/draftrules.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// The workers' full-size pictures are freed into their threads' heaps, which
// keep the pages: give them back once the last picture has arrived.
void releaseDecodeMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace

ThumbnailLoader::ThumbnailLoader(QObject *parent)
    : QObject(parent)
{
    // A full-size frame takes some megabytes while it is decoded: a few
    // threads keep the first pictures quick without piling decodes up.
    m_pool.setMaxThreadCount(qBound(1, QThread::idealThreadCount() / 2, 3));
}

ThumbnailLoader::~ThumbnailLoader()
{
    m_pool.clear();
    m_pool.waitForDone();
}

QImage ThumbnailLoader::loadScaled(const QString &path, const QSize &size)
{
    // The program's own file: a link or anything but a regular file in its
    // place shows nothing.
    if (size.isEmpty() || !ownFileProblem(path).isEmpty())
        return QImage();
    QImageReader reader(path);
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return QImage();
    const QRect crop = DraftRules::cropRect(image.size());
    if (crop.isEmpty())
        return QImage();
    // Palette pictures are made plain so that a part of them can be viewed.
    if (image.format() == QImage::Format_Indexed8 || image.depth() < 8)
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // The crop is a view into the decoded picture: no second full-size copy.
    const QImage part(image.constScanLine(crop.y()) + crop.x() * (image.depth() / 8), crop.width(), crop.height(),
                      image.bytesPerLine(), image.format());
    return part.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

void ThumbnailLoader::watch(QObject *target)
{
    if (m_lastPath.contains(target))
        return;
    m_lastPath.insert(target, QString());
    connect(target, &QObject::destroyed, this, [this, target] { forget(target); });
}

void ThumbnailLoader::forget(QObject *target)
{
    dropPending(target);
    // The tile goes with its draft: its picture is not needed again.
    const QString path = m_lastPath.take(target);
    if (!path.isEmpty())
        m_cache.remove(path);
}

void ThumbnailLoader::dropPending(QObject *target)
{
    auto it = m_pending.find(target);
    if (it == m_pending.end())
        return;
    it->cancelled->store(true);
    m_pending.erase(it);
    if (m_pending.isEmpty())
        Q_EMIT idle();
}

void ThumbnailLoader::request(QObject *target, const QString &path, const QSize &size, bool urgent, Deliver deliver)
{
    watch(target);
    m_lastPath[target] = path;
    auto older = m_pending.find(target);
    if (older != m_pending.end()) {
        older->cancelled->store(true);
        m_pending.erase(older);
    }

    const QFileInfo info(path);
    Entry stamp;
    stamp.modified = info.lastModified();
    stamp.bytes = info.exists() ? info.size() : -1;
    stamp.size = size;
    if (!info.isFile()) {
        m_cache.remove(path);
        deliver(QPixmap());
        return;
    }
    const auto cached = m_cache.constFind(path);
    if (cached != m_cache.constEnd() && cached->modified == stamp.modified && cached->bytes == stamp.bytes
        && cached->size == size) {
        deliver(cached->picture);
        return;
    }

    Pending pending;
    pending.ticket = m_nextTicket++;
    pending.path = path;
    pending.cancelled = std::make_shared<std::atomic_bool>(false);
    pending.deliver = std::move(deliver);
    m_pending.insert(target, pending);
    ++m_decodes;

    const quint64 ticket = pending.ticket;
    const std::shared_ptr<std::atomic_bool> cancelled = pending.cancelled;
    // The destructor waits for the pool, so the loader outlives every job;
    // a result still queued when it goes is discarded with it.
    m_pool.start(QRunnable::create([this, target, ticket, cancelled, path, size, stamp] {
                     if (cancelled->load())
                         return;
                     const QImage image = loadScaled(path, size);
                     if (cancelled->load())
                         return;
                     QMetaObject::invokeMethod(
                         this, [this, target, ticket, image, stamp] { arrive(target, ticket, image, stamp); },
                         Qt::QueuedConnection);
                 }),
                 urgent ? 1 : 0);
}

void ThumbnailLoader::arrive(QObject *target, quint64 ticket, const QImage &image, const Entry &stamp)
{
    auto it = m_pending.find(target);
    if (it == m_pending.end() || it->ticket != ticket)
        return;
    const Pending pending = *it;
    m_pending.erase(it);
    Entry entry = stamp;
    entry.picture = QPixmap::fromImage(image);
    if (entry.picture.isNull())
        m_cache.remove(pending.path);
    else
        m_cache.insert(pending.path, entry);
    pending.deliver(entry.picture);
    if (m_pending.isEmpty()) {
        releaseDecodeMemory();
        Q_EMIT idle();
    }
}
