#ifndef FAKESTORAGE_H
#define FAKESTORAGE_H

#include <QByteArray>
#include <QString>

#include "tests/support/fakehttpserver.h"

// The object storage on 127.0.0.1: a FakeHttpServer whose every request
// (PUT, DELETE) is answered 200 unless the test scripts otherwise, with
// bodies kept as length and SHA-1 only. It checks each request's signature
// against its own key pair and bucket.
class FakeStorage
{
public:
    static const QByteArray kKeyId;
    static const QByteArray kSecret;
    static const QString kBucket;

    FakeStorage();

    FakeHttpServer &server() { return m_server; }
    // The storage's base address ("[storage] baseUrl").
    QString baseUrl() const { return m_server.url(); }
    const QList<FakeHttpServer::Request> &requests() const { return m_server.requests(); }

    // The object key a request addressed (its path decoded, without the "/").
    static QString keyOf(const FakeHttpServer::Request &request);
    // The Authorization header is "OSS <key id>:<signature>" over the
    // request's method, Content-Type, Date, bucket and key.
    bool signatureMatches(const FakeHttpServer::Request &request) const;
    // "METHOD key" for each request, in order.
    QStringList calls() const;

    // The service's XML error answer.
    static FakeHttpServer::Reply error(int status, const QByteArray &code, const QByteArray &message);

private:
    FakeHttpServer m_server;
};

#endif // FAKESTORAGE_H
