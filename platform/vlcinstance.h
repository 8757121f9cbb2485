#ifndef VLCINSTANCE_H
#define VLCINSTANCE_H

#include <QObject>
#include <QStringList>

struct libvlc_instance_t;

// One libVLC instance, made from an argument list (usually VlcCommon::args()
// plus the caller's own arguments).
class VlcInstance : public QObject
{
    Q_OBJECT
public:
    explicit VlcInstance(const QStringList &args, QObject *parent = nullptr);
    ~VlcInstance() override;

    VlcInstance(const VlcInstance &) = delete;
    VlcInstance &operator=(const VlcInstance &) = delete;

    // False when libVLC could not start (bad argument, no plug-ins).
    bool isValid() const { return m_core != nullptr; }
    libvlc_instance_t *core() const { return m_core; }
    QStringList arguments() const { return m_arguments; }

    static QString version();

private:
    libvlc_instance_t *m_core = nullptr;
    QStringList m_arguments;
};

#endif // VLCINSTANCE_H
