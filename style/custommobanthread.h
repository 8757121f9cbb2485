#ifndef CUSTOMMOBANTHREAD_H
#define CUSTOMMOBANTHREAD_H

#include <QThread>

#include <atomic>

#include "style/mobanitem.h"
#include "style/templaterules.h"

// Fetches the logged-in user's own templates: on its thread after a login
// (the home window's instance) or on the calling thread (the grid's
// refresh). The list always gets the link item to the template web page.
class CustomMobanThread : public QThread
{
    Q_OBJECT
public:
    CustomMobanThread();
    // Stops a running fetch at once and waits for the thread.
    ~CustomMobanThread() override;

    // Takes the snapshot for the current user and starts the thread; nothing
    // while nobody is logged in. While it runs a login of another id is
    // fetched once it ends.
    void startFetch();
    // The same steps on the calling thread; the GUI thread keeps painting in
    // the network helper's nested event loop.
    void singlerun();

    void addCustomerItem();

    QString m_xmlversion;
    QString m_softversion;

Q_SIGNALS:
    // Queued to the GUI thread with the parsed user list.
    void userListParsed(TemplateBatchPtr batch);

public Q_SLOTS:
    // The GUI thread's side of the hand-over: the user part follows the
    // fetch's outcome and the link item is there exactly once.
    void takeUserList(TemplateBatchPtr batch);

protected:
    void run() override;

private:
    TemplateRules::ListJob snapshot();
    void fetchAfterRun();
    // The list, then the hand-over (queued or direct), then the pictures.
    void work(const TemplateRules::ListJob &job, bool direct);

    TemplateRules::ListJob m_job;
    std::atomic_bool m_abort{false};
};

#endif // CUSTOMMOBANTHREAD_H
