#ifndef MOBANTHREAD_H
#define MOBANTHREAD_H

#include <QThread>

#include <atomic>

#include "style/mobanitem.h"
#include "style/templaterules.h"

// Downloads the template catalogue once, hands its records to the GUI
// thread, then downloads the pictures of every record.
class MobanThread : public QThread
{
    Q_OBJECT
public:
    // Takes its snapshot of addresses, folders, limits and the pictures of
    // the user's records here, on the GUI thread.
    explicit MobanThread(QObject *parent = nullptr);
    // Stops a running download at once and waits for the thread.
    ~MobanThread() override;

    // Texts of the last good catalogue, kept as they came.
    QString m_xmlversion;
    QString m_softversion;

Q_SIGNALS:
    // Queued to the GUI thread with the parsed catalogue.
    void catalogueParsed(TemplateBatchPtr batch);

public Q_SLOTS:
    // The GUI thread's side of the hand-over.
    void takeCatalogue(TemplateBatchPtr batch);

protected:
    void run() override;

private:
    TemplateRules::ListJob m_job;
    std::atomic_bool m_abort{false};
};

// The cache folder of both lists.
QString templateCacheFolder();

#endif // MOBANTHREAD_H
