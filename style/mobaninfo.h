#ifndef MOBANINFO_H
#define MOBANINFO_H

#include <QObject>

class MobanThread;

// The catalogue holder of the home window: starts the download at once and
// winds it down when it goes.
class MobanInfo : public QObject
{
    Q_OBJECT
public:
    explicit MobanInfo(QObject *parent = nullptr);
    ~MobanInfo() override;

    MobanThread *thread() const { return m_thread; }

private:
    MobanThread *m_thread;
};

#endif // MOBANINFO_H
