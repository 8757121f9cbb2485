/*
 * Fetches the logged-in user's template list and hands the parsed records to MobanList on the GUI
 * thread. startFetch copies the globals into m_job before starting the thread, so run works only
 * from that copy, while singlerun takes a fresh snapshot and does the work inline. work fetches
 * the list, hands the batch over by a direct call or by the queued userListParsed, and then
 * downloads pictures for the user's records plus the catalogue's. When the thread finishes,
 * fetchAfterRun starts again if the login changed in the meantime.
 */
#include "style/custommobanthread.h"

#include "core/global.h"
#include "style/mobanthread.h"

CustomMobanThread::CustomMobanThread()
    : QThread(nullptr)
{
    // Registering the pointer type lets the queued userListParsed connection carry it between
    // threads.
    qRegisterMetaType<TemplateBatchPtr>();
    connect(this, &CustomMobanThread::userListParsed, this, &CustomMobanThread::takeUserList,
            Qt::QueuedConnection);
    connect(this, &QThread::finished, this, &CustomMobanThread::fetchAfterRun, Qt::QueuedConnection);
}

CustomMobanThread::~CustomMobanThread()
{
    // m_abort reaches the fetches through job.abort and fetchPictures; it is set before wait() so
    // that a running fetch can see it.
    m_abort = true;
    wait();
}

TemplateRules::ListJob CustomMobanThread::snapshot()
{
    TemplateRules::ListJob job;
    job.url = Global::customermobanUrl;
    job.openid = Global::m_openid;
    job.body = TemplateRules::userListBody(job.openid);
    job.folder = Global::appDataPathMoban;
    job.cacheFile = templateCacheFolder() + QStringLiteral("/customermoban.xml");
    job.listTimeoutMs = TemplateRules::limits().listMs;
    job.pictureTimeoutMs = TemplateRules::limits().pictureMs;
    job.otherPictures = TemplateRules::pictureJobs(MobanList::catalogue());
    job.abort = &m_abort;
    return job;
}

void CustomMobanThread::startFetch()
{
    // Nobody logged in: there is no user's list to fetch, and an answer for
    // an empty id would replace the templates of the user who just left.
    if (isRunning() || Global::m_openid.isEmpty())
        return;
    m_job = snapshot();
    start(QThread::InheritPriority);
}

void CustomMobanThread::fetchAfterRun()
{
    // If another id logged in during the run, the finished list belongs to the old id, so the
    // fetch runs again; this is skipped once the destructor has set m_abort.
    if (!m_abort && m_job.openid != Global::m_openid)
        startFetch();
}

void CustomMobanThread::singlerun()
{
    work(snapshot(), true);
}

void CustomMobanThread::run()
{
    work(m_job, false);
}

void CustomMobanThread::work(const TemplateRules::ListJob &job, bool direct)
{
    auto batch = TemplateBatchPtr::create();
    TemplateRules::fetchList(job, *batch);
    // Picture jobs are built from the records before the hand-over, because takeUserList calls
    // batch->take() on them.
    QList<TemplateRules::ListJob::Picture> pictures = TemplateRules::pictureJobs(batch->records);
    const bool fetched = batch->ok;
    if (direct) {
        takeUserList(batch);
    } else {
        // The records were made on the worker thread; they are moved to the thread this QThread
        // object lives in before the queued emit, so the receiving side can own them.
        for (mobanitem *record : qAsConst(batch->records))
            record->moveToThread(thread());
        emit userListParsed(batch);
    }
    // Drops this side's reference, so the receiver holds the last one.
    batch.reset();
    // A failed list fetch skips all pictures, the catalogue's included.
    if (!fetched)
        return;
    pictures.append(job.otherPictures);
    TemplateRules::fetchPictures(pictures, job.pictureTimeoutMs, &m_abort);
}

void CustomMobanThread::takeUserList(TemplateBatchPtr batch)
{
    if (batch->ok) {
        m_xmlversion = batch->xmlversion;
        m_softversion = batch->softversion;
        MobanList::replaceUserRecords(batch->take(), batch->openid);
    } else if (batch->openid != MobanList::userRecordsId()) {
        // Nothing of another user stays on a failed fetch.
        MobanList::replaceUserRecords({}, batch->openid);
    }
    // Runs on every outcome, so the link item follows each replacement.
    addCustomerItem();
}

void CustomMobanThread::addCustomerItem()
{
    MobanList::addCustomerItem();
}
