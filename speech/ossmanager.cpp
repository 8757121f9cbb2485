/*
 * Signs and sends single REST requests to the object storage: a PUT that streams a local file up
 * as one object, and a DELETE of one object. Each request carries a Date header and an "OSS
 * id:signature" Authorization computed from the method, content type, date, bucket and key, so the
 * headers sent must match what was signed. initialize must run first, because both calls refuse to
 * work until it has; shutdown only clears that flag. Every failure is stored through recordError,
 * and every success clears the stored error.
 */
#include "speech/ossmanager.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMessageAuthenticationCode>
#include <QUrl>
#include <QtDebug>

#include <limits>

#include "core/networklib.h"
#include "speech/recognitionreplies.h"

// Stores the settings only; no request is made until uploadFile or deleteObject.
OssManager::OssManager(const std::string &endpoint, const std::string &accessKeyId,
                       const std::string &accessKeySecret, const std::string &bucket)
    : m_endpoint(endpoint), m_accessKeyId(accessKeyId), m_accessKeySecret(accessKeySecret), m_bucket(bucket)
{
}

OssManager::~OssManager()
{
    if (m_initialized)
        shutdown();
}

void OssManager::recordError(const std::string &text)
{
    m_lastError = text;
    qDebug() << "OSS Error:" << QString::fromStdString(text);
}

// There is no SDK to set up: the REST client needs nothing but the settings.
bool OssManager::initialize()
{
    m_initialized = true;
    m_lastError.clear();
    qDebug() << "OSS Manager initialized successfully";
    return true;
}

void OssManager::shutdown()
{
    qDebug() << "==shutdown===";
    if (!m_initialized)
        return;
    m_initialized = false;
    qDebug() << "OSS Manager shutdown";
}

void OssManager::setBaseUrl(const QString &baseUrl)
{
    m_baseUrl = baseUrl;
    // Trailing slashes are removed so that the "/" objectUrl adds is not doubled; a base ending in
    // "//" loses both.
    while (m_baseUrl.endsWith(QLatin1Char('/')))
        m_baseUrl.chop(1);
}

void OssManager::setLimits(int deleteTimeoutMs, int uploadStallMs)
{
    m_deleteTimeoutMs = deleteTimeoutMs;
    m_uploadStallMs = uploadStallMs;
}

int OssManager::uploadTimeoutMs(qint64 fileBytes) const
{
    // A fixed allowance plus one second per 32 KiB of file. For 3 MiB with the default 60000 ms
    // that is 60000 + 3145728 * 1000 / 32768 = 156000 ms. A negative size counts as zero, and the
    // sum is capped at the largest int.
    const qint64 ms = qint64(m_uploadTimeoutMs) + qMax<qint64>(fileBytes, 0) * 1000 / kUploadFloorBytesPerSecond;
    return int(qMin<qint64>(ms, std::numeric_limits<int>::max()));
}

QString OssManager::encodeKeyPath(const QString &objectKey)
{
    // Splitting on "/" keeps the separators unencoded while reserved characters inside a segment
    // are escaped, so "a b/c.mp3" becomes "a%20b/c.mp3".
    const QStringList segments = objectKey.split(QLatin1Char('/'));
    QStringList encoded;
    encoded.reserve(segments.size());
    for (const QString &segment : segments)
        encoded << QString::fromLatin1(QUrl::toPercentEncoding(segment));
    return encoded.join(QLatin1Char('/'));
}

QString OssManager::objectUrl(const QString &objectKey) const
{
    const QString base = m_baseUrl.isEmpty() ? QStringLiteral("https://") + QString::fromStdString(m_bucket)
            + QLatin1Char('.') + QString::fromStdString(m_endpoint)
                                              : m_baseUrl;
    return base + QLatin1Char('/') + encodeKeyPath(objectKey);
}

// Written in the C locale: a Chinese default locale would name the day and
// month in Chinese and break the signature.
QByteArray OssManager::httpDate(const QDateTime &utc)
{
    return QLocale::c().toString(utc.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss")).toLatin1() + " GMT";
}

QByteArray OssManager::contentTypeFor(const QString &objectKey)
{
    const QString lower = objectKey.toLower();
    if (lower.endsWith(QLatin1String(".mp3")))
        return "audio/mpeg";
    if (lower.endsWith(QLatin1String(".srt")))
        return "application/x-subrip";
    return "application/octet-stream";
}

QByteArray OssManager::signature(const QByteArray &secret, const QByteArray &method, const QByteArray &contentType,
                                 const QByteArray &date, const QString &bucket, const QString &objectKey)
{
    // The signed text is the method, an empty line where a Content-MD5 would go, the content type,
    // the date and "/bucket/key", each on its own line. The key is signed unencoded even though
    // the URL carries it percent-encoded.
    const QByteArray text = method + "\n\n" + contentType + "\n" + date + "\n/" + bucket.toUtf8() + "/"
        + objectKey.toUtf8();
    return QMessageAuthenticationCode::hash(text, secret, QCryptographicHash::Sha1).toBase64();
}

namespace {

// "Code, Message" of a failed reply.
std::string failureText(const NetworkLib::Result &result)
{
    // Without a usable HTTP answer there is no error body to read, so the network-level reason is
    // reported.
    if (result.status == 0 || result.aborted || result.timedOut || result.stalled) {
        const QString reason = result.errorText.isEmpty() ? QStringLiteral("no reply") : result.errorText;
        return "NetworkError, " + reason.toStdString();
    }
    // An HTTP failure first looks for the storage service's XML Code and Message, and falls back
    // to the status and error text only when none is found.
    const QPair<QString, QString> error = storageError(result.body);
    if (!error.first.isEmpty())
        return error.first.toStdString() + ", " + error.second.toStdString();
    return "HTTP " + std::to_string(result.status) + ", "
        + (result.errorText.isEmpty() ? std::string("no error body") : result.errorText.toStdString());
}

} // namespace

bool OssManager::uploadFile(const QString &localPath, const QString &objectKey)
{
    if (!m_initialized) {
        recordError("OSS Manager not initialized");
        return false;
    }
    const QFileInfo info(localPath);
    if (!info.exists() || !info.isFile()) {
        recordError("Local file does not exist: " + localPath.toStdString());
        return false;
    }
    // This one key drives the content type, the URL and the signature alike, so all three name the
    // same object.
    const QString key = objectKey.isEmpty() ? info.fileName() : objectKey;
    QFile file(info.absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly)) {
        recordError("Failed to open file: " + localPath.toStdString());
        return false;
    }
    const QByteArray type = contentTypeFor(key);
    const QByteArray date = httpDate(QDateTime::currentDateTimeUtc());
    NetworkLib::Request request;
    // Parsed in strict mode, so a malformed address becomes invalid instead of being tolerated.
    request.url = QUrl(objectUrl(key), QUrl::StrictMode);
    request.method = "PUT";
    request.bodyDevice = &file;
    // Grows with the file's size; see uploadTimeoutMs.
    request.timeoutMs = uploadTimeoutMs(file.size());
    request.stallMs = m_uploadStallMs;
    // Qt re-sends a redirected PUT as a GET, whose 200 would pass for an upload.
    request.redirects = NetworkLib::Redirects::None;
    request.maxBytes = kReplyMaxBytes;
    request.abort = m_abort;
    // The Content-Type sent here must be the same type signed below, or the service computes a
    // different signature.
    request.headers = {
        {"Date", date},
        {"Content-Type", type},
        {"Content-Length", QByteArray::number(file.size())},
        {"Authorization",
         "OSS " + QByteArray::fromStdString(m_accessKeyId) + ":"
             + signature(QByteArray::fromStdString(m_accessKeySecret), "PUT", type, date,
                         QString::fromStdString(m_bucket), key)},
    };
    const NetworkLib::Result result = NetworkLib::send(request);
    if (!result.ok()) {
        recordError("Upload failed: " + failureText(result));
        return false;
    }
    // The helper keeps no reply headers: the line names the object instead of its ETag.
    qDebug() << "Upload success, ETag:" << key;
    m_lastError.clear();
    return true;
}

bool OssManager::deleteObject(const QString &objectKey)
{
    if (!m_initialized) {
        recordError("OSS Manager not initialized");
        return false;
    }
    // A DELETE without a key would address the bucket itself.
    if (objectKey.isEmpty()) {
        recordError("Delete failed: InvalidObjectName, empty object key");
        return false;
    }
    const QByteArray date = httpDate(QDateTime::currentDateTimeUtc());
    NetworkLib::Request request;
    request.url = QUrl(objectUrl(objectKey), QUrl::StrictMode);
    request.method = "DELETE";
    request.timeoutMs = m_deleteTimeoutMs;
    request.redirects = NetworkLib::Redirects::None;
    request.maxBytes = kReplyMaxBytes;
    request.abort = m_abort;
    request.headers = {
        {"Date", date},
        {"Content-Length", "0"},
        {"Authorization",
         "OSS " + QByteArray::fromStdString(m_accessKeyId) + ":"
             + signature(QByteArray::fromStdString(m_accessKeySecret), "DELETE", QByteArray(), date,
                         QString::fromStdString(m_bucket), objectKey)},
    };
    const NetworkLib::Result result = NetworkLib::send(request);
    if (!result.ok()) {
        recordError("Delete failed: " + failureText(result));
        return false;
    }
    qDebug() << "Delete success for object:" << objectKey;
    m_lastError.clear();
    return true;
}
