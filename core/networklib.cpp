#include "core/networklib.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QUrlQuery>

#include "core/appconfig.h"

namespace {

QNetworkReply *start(QNetworkAccessManager &manager, const QNetworkRequest &request, const QByteArray &method,
                     const QByteArray &body)
{
    if (method == "GET")
        return manager.get(request);
    if (method == "POST")
        return manager.post(request, body);
    if (method == "PUT")
        return manager.put(request, body);
    if (method == "HEAD")
        return manager.head(request);
    if (method == "DELETE" && body.isEmpty())
        return manager.deleteResource(request);
    return manager.sendCustomRequest(request, method, body);
}

// Runs one request to its end or its time-out. Every arriving chunk goes to
// the sink; a false answer from the sink aborts the transfer with sinkError.
NetworkLib::Result run(const NetworkLib::Request &request, const std::function<bool(const QByteArray &)> &sink,
                       const QString &sinkError, const NetworkLib::Progress &progress)
{
    NetworkLib::Result result;
    if (!request.url.isValid() || request.url.isRelative()) {
        result.errorText = QStringLiteral("invalid address: %1").arg(request.url.toString());
        return result;
    }

    QNetworkAccessManager manager;
    QNetworkReply *reply = start(manager, NetworkLib::prepare(request), request.method, request.body);

    bool sinkFailed = false;
    QObject::connect(reply, &QIODevice::readyRead, reply, [&] {
        if (sinkFailed)
            return;
        if (!sink(reply->readAll())) {
            sinkFailed = true;
            reply->abort();
        }
    });
    if (progress)
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, progress);

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        result.timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (request.timeoutMs > 0)
        timer.start(request.timeoutMs);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    timer.stop();

    if (!sinkFailed && !result.timedOut && reply->bytesAvailable() > 0 && !sink(reply->readAll()))
        sinkFailed = true;

    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.finalUrl = reply->url();
    if (result.timedOut)
        result.errorText = QStringLiteral("no complete answer within %1 ms").arg(request.timeoutMs);
    else if (sinkFailed)
        result.errorText = sinkError;
    else if (reply->error() != QNetworkReply::NoError)
        result.errorText = reply->errorString();
    else if (result.status < 200 || result.status >= 300)
        result.errorText = QStringLiteral("HTTP status %1").arg(result.status);
    reply->deleteLater();
    return result;
}

} // namespace

NetworkLib::NetworkLib(QObject *parent)
    : QObject(parent)
{
}

bool NetworkLib::verifiesPeer(const QUrl &url)
{
    const QString insecure = AppConfig::current().insecureHost.trimmed();
    return insecure.isEmpty() || url.host().compare(insecure, Qt::CaseInsensitive) != 0;
}

QNetworkRequest NetworkLib::prepare(const Request &request)
{
    QNetworkRequest out(request.url);
    out.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    if (!verifiesPeer(request.url)) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
        out.setSslConfiguration(ssl);
    }
    for (const auto &header : request.headers)
        out.setRawHeader(header.first, header.second);
    return out;
}

NetworkLib::Result NetworkLib::send(const Request &request)
{
    QByteArray body;
    Result result = run(request, [&body](const QByteArray &chunk) {
        body += chunk;
        return true;
    }, QString(), Progress());
    result.body = body;
    return result;
}

NetworkLib::Result NetworkLib::get(const QUrl &url, int timeoutMs)
{
    Request request;
    request.url = url;
    request.timeoutMs = timeoutMs;
    return send(request);
}

NetworkLib::Result NetworkLib::postJson(const QUrl &url, const QByteArray &json, int timeoutMs)
{
    Request request;
    request.url = url;
    request.method = "POST";
    request.body = json;
    request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    request.timeoutMs = timeoutMs;
    return send(request);
}

NetworkLib::Result NetworkLib::postForm(const QUrl &url, const QUrlQuery &fields, int timeoutMs)
{
    Request request;
    request.url = url;
    request.method = "POST";
    request.body = fields.query(QUrl::FullyEncoded).toUtf8();
    request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/x-www-form-urlencoded")));
    request.timeoutMs = timeoutMs;
    return send(request);
}

NetworkLib::Result NetworkLib::download(const QUrl &url, const QString &path, int timeoutMs,
                                        const Progress &progress)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        Result result;
        result.errorText = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return result;
    }
    Request request;
    request.url = url;
    request.timeoutMs = timeoutMs;
    Result result = run(request, [&file](const QByteArray &chunk) {
        return file.write(chunk) == chunk.size();
    }, QStringLiteral("cannot write %1").arg(path), progress);
    if (!result.ok()) {
        file.cancelWriting();
        return result;
    }
    if (!file.commit())
        result.errorText = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return result;
}

NetworkLib::Result NetworkLib::receive(const Request &request, const Sink &sink, const Progress &progress)
{
    return run(request, sink, QStringLiteral("the receiver refused the data"), progress);
}

QList<NetworkLib::Result> NetworkLib::getBatch(const QList<Request> &requests, int maxParallel,
                                               const std::atomic_bool *abort)
{
    Q_UNUSED(maxParallel);
    QList<Result> results;
    for (const Request &request : requests) {
        if (abort && abort->load()) {
            Result result;
            result.aborted = true;
            result.errorText = QStringLiteral("aborted");
            results.append(result);
            continue;
        }
        results.append(send(request));
    }
    return results;
}
