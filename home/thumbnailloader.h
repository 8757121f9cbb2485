#ifndef THUMBNAILLOADER_H
#define THUMBNAILLOADER_H

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>

// Draft thumbnails, decoded off the GUI thread. A worker of a small pool gets
// only a path and the label size, crops the picture to the tiles' aspect and
// scales it smoothly; the GUI thread takes the result by a queued call. Only
// label-sized pictures are kept, one per file with the file's modification
// time and size, so a refresh decodes only files that changed.
class ThumbnailLoader : public QObject
{
    Q_OBJECT

public:
    using Deliver = std::function<void(const QPixmap &)>;

    explicit ThumbnailLoader(QObject *parent = nullptr);
    ~ThumbnailLoader() override;

    // The worker's whole job: decode, crop, scale. A null image when the
    // file is missing or cannot be decoded, or the crop is empty.
    static QImage loadScaled(const QString &path, const QSize &size);

    // Asks for the picture of path at size for the target. An unchanged
    // cached picture or a missing file (null picture) is delivered at once;
    // otherwise the file is decoded on the pool, urgent requests first, and
    // delivered later unless the target asked again or is gone. A newer
    // request for the same target replaces an older one.
    void request(QObject *target, const QString &path, const QSize &size, bool urgent, Deliver deliver);

    // Requests not yet delivered.
    int pendingCount() const { return m_pending.size(); }
    // Decodes started since construction (cache misses).
    int decodeCount() const { return m_decodes; }
    // Pictures held.
    int cachedCount() const { return m_cache.size(); }

Q_SIGNALS:
    // The last pending request was delivered or dropped.
    void idle();

private:
    struct Entry
    {
        QDateTime modified;
        qint64 bytes = -1;
        QSize size;
        QPixmap picture;
    };
    struct Pending
    {
        quint64 ticket = 0;
        QString path;
        std::shared_ptr<std::atomic_bool> cancelled;
        Deliver deliver;
    };

    void watch(QObject *target);
    void forget(QObject *target);
    void arrive(QObject *target, quint64 ticket, const QImage &image, const Entry &stamp);
    void dropPending(QObject *target);

    QThreadPool m_pool;
    QHash<QString, Entry> m_cache;
    QHash<QObject *, Pending> m_pending;
    QHash<QObject *, QString> m_lastPath;
    quint64 m_nextTicket = 1;
    int m_decodes = 0;
};

#endif // THUMBNAILLOADER_H
