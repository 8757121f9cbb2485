/*
 * Runs one catalogue fetch on a worker thread. The constructor snapshots its settings on the
 * creating thread. run fetches and parses the list, queues the records to the thread that owns
 * this object, then fetches the pictures of the new records and of the user's records.
 * takeCatalogue runs on the owning thread; it keeps the version texts and replaces the catalogue.
 */
#include "style/mobanthread.h"

#include <QDir>
#include <QStandardPaths>

#include "core/global.h"

QString templateCacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}

MobanThread::MobanThread(QObject *parent)
    : QThread(parent)
{
    qRegisterMetaType<TemplateBatchPtr>();
    m_job.url = Global::mobanlistUrl;
    m_job.folder = Global::appDataPathMoban;
    m_job.cacheFile = templateCacheFolder() + QStringLiteral("/moban.xml");
    m_job.listTimeoutMs = TemplateRules::limits().listMs;
    m_job.pictureTimeoutMs = TemplateRules::limits().pictureMs;
    m_job.otherPictures = TemplateRules::pictureJobs(MobanList::userRecords());
    m_job.abort = &m_abort;
    // Queued, so takeCatalogue runs on this object's own thread, not inside run.
    connect(this, &MobanThread::catalogueParsed, this, &MobanThread::takeCatalogue, Qt::QueuedConnection);
}

MobanThread::~MobanThread()
{
    m_abort = true;
    wait();
}

void MobanThread::run()
{
    auto batch = TemplateBatchPtr::create();
    TemplateRules::fetchList(m_job, *batch);
    QList<TemplateRules::ListJob::Picture> pictures;
    if (batch->ok) {
        pictures = TemplateRules::pictureJobs(batch->records);
        for (mobanitem *record : qAsConst(batch->records))
            record->moveToThread(thread());
        emit catalogueParsed(batch);
        // Only the queued signal still holds the batch after this.
        batch.reset();
    }
    // The user's pictures are fetched even when the list fetch failed.
    pictures.append(m_job.otherPictures);
    TemplateRules::fetchPictures(pictures, m_job.pictureTimeoutMs, &m_abort);
}

void MobanThread::takeCatalogue(TemplateBatchPtr batch)
{
    m_xmlversion = batch->xmlversion;
    m_softversion = batch->softversion;
    MobanList::replaceCatalogue(batch->take());
}
