#ifndef OSSMANAGER_H
#define OSSMANAGER_H

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <atomic>
#include <string>

// A small synchronous client of the object storage: uploads a file as one
// object and removes objects, over the storage service's REST protocol.
// Used by one thread at a time; each call blocks until the service answered.
// Failures are kept as the last error and written to the debug output.
class OssManager
{
public:
    static constexpr int kDefaultTimeoutMs = 30000;
    static constexpr int kDefaultStallMs = 60000;
    // An upload may take this long plus a second for every
    // kUploadFloorBytesPerSecond of the file: a slow line still gets through,
    // an answer that trickles in forever does not.
    static constexpr int kDefaultUploadTimeoutMs = 60000;
    static constexpr qint64 kUploadFloorBytesPerSecond = 32 * 1024;
    // The most the storage service's answer to an upload or delete may bring.
    static constexpr qint64 kReplyMaxBytes = 4 * 1024 * 1024;

    OssManager(const std::string &endpoint, const std::string &accessKeyId, const std::string &accessKeySecret,
               const std::string &bucket);
    ~OssManager();
    OssManager(const OssManager &) = delete;
    OssManager &operator=(const OssManager &) = delete;

    bool initialize();
    // An empty key stores the object under the file's name.
    bool uploadFile(const QString &localPath, const QString &objectKey);
    bool deleteObject(const QString &objectKey);
    void shutdown();
    std::string lastError() const { return m_lastError; }

    // Where objects live; empty: "https://" bucket "." endpoint.
    void setBaseUrl(const QString &baseUrl);
    // Upload stall limit, and the whole-request limit of a delete.
    void setLimits(int deleteTimeoutMs, int uploadStallMs);
    // The fixed part of the whole-upload limit (see kDefaultUploadTimeoutMs).
    void setUploadTimeout(int ms) { m_uploadTimeoutMs = ms; }
    // The whole-upload limit for a file of this size.
    int uploadTimeoutMs(qint64 fileBytes) const;
    // Another thread may set it to end the request in flight.
    void setAbortFlag(const std::atomic_bool *abort) { m_abort = abort; }

    // base + "/" + the key percent-encoded per path segment.
    QString objectUrl(const QString &objectKey) const;

    // Signing, exposed for the tests.
    static QByteArray httpDate(const QDateTime &utc);
    static QByteArray contentTypeFor(const QString &objectKey);
    static QByteArray signature(const QByteArray &secret, const QByteArray &method, const QByteArray &contentType,
                                const QByteArray &date, const QString &bucket, const QString &objectKey);
    static QString encodeKeyPath(const QString &objectKey);

private:
    void recordError(const std::string &text);

    std::string m_endpoint;
    std::string m_accessKeyId;
    std::string m_accessKeySecret;
    std::string m_bucket;
    std::string m_lastError;
    bool m_initialized = false;
    QString m_baseUrl;
    int m_deleteTimeoutMs = kDefaultTimeoutMs;
    int m_uploadStallMs = kDefaultStallMs;
    int m_uploadTimeoutMs = kDefaultUploadTimeoutMs;
    const std::atomic_bool *m_abort = nullptr;
};

#endif // OSSMANAGER_H
