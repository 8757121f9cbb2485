#ifndef NETWORKLIB_H
#define NETWORKLIB_H

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>

class QNetworkRequest;
class QUrlQuery;

// The program's one blocking HTTP helper. Every call makes its own
// QNetworkAccessManager on the calling thread and waits in a nested event
// loop, so it works the same on the GUI thread and on worker threads.
// Each request has a time-out that aborts it; redirects are followed; only a
// 2xx answer counts as success; TLS peer verification is on unless the
// configuration names the request's host as insecure; Qt's default protocol
// set is used.
class NetworkLib : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDefaultTimeoutMs = 9000;

    struct Request
    {
        QUrl url;
        QByteArray method = "GET";
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        int timeoutMs = kDefaultTimeoutMs;
    };

    struct Result
    {
        int status = 0;    // HTTP status of the final answer; 0 when none came
        QByteArray body;   // what arrived; only meaningful when ok()
        QString errorText; // empty on success
        bool timedOut = false;
        QUrl finalUrl;     // after redirects

        bool ok() const { return errorText.isEmpty() && !timedOut && status >= 200 && status < 300; }
    };

    // Called while a download runs: bytes received and total (-1 unknown).
    using Progress = std::function<void(qint64 received, qint64 total)>;

    explicit NetworkLib(QObject *parent = nullptr);

    static Result send(const Request &request);
    static Result get(const QUrl &url, int timeoutMs = kDefaultTimeoutMs);
    static Result postJson(const QUrl &url, const QByteArray &json, int timeoutMs = kDefaultTimeoutMs);
    static Result postForm(const QUrl &url, const QUrlQuery &fields, int timeoutMs = kDefaultTimeoutMs);

    // GET into a file. The file is replaced only after a complete, successful
    // transfer; on any failure an existing file keeps its content. The result's
    // body stays empty.
    static Result download(const QUrl &url, const QString &path, int timeoutMs = kDefaultTimeoutMs,
                           const Progress &progress = Progress());

    // The request as it goes out: redirect policy and TLS settings applied.
    static QNetworkRequest prepare(const Request &request);
    // False only for the host the configuration marks as insecure.
    static bool verifiesPeer(const QUrl &url);
};

#endif // NETWORKLIB_H
