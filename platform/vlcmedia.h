#ifndef VLCMEDIA_H
#define VLCMEDIA_H

#include <QObject>
#include <QString>

struct libvlc_media_t;
class VlcInstance;

// A media item: a local file (opened by its encoded path, so any file name
// the file system holds opens) or a location (URL).
class VlcMedia : public QObject
{
    Q_OBJECT
public:
    VlcMedia(const QString &location, bool localFile, VlcInstance *instance);
    ~VlcMedia() override;

    VlcMedia(const VlcMedia &) = delete;
    VlcMedia &operator=(const VlcMedia &) = delete;

    bool isValid() const { return m_core != nullptr; }
    libvlc_media_t *core() const { return m_core; }
    QString currentLocation() const { return m_location; }
    bool isLocalFile() const { return m_localFile; }

private:
    libvlc_media_t *m_core = nullptr;
    QString m_location;
    bool m_localFile = false;
};

#endif // VLCMEDIA_H
