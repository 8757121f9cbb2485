/*
 * Fakes an object store on a FakeHttpServer whose default reply answers every unscripted request
 * and keeps only the size and digest of each body. A test reads the recorded requests through
 * calls and checks each one with signatureMatches. error builds the scripted XML failures.
 */
#include "tests/support/fakestorage.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QUrl>

const QByteArray FakeStorage::kKeyId = "fake-key-id";
const QByteArray FakeStorage::kSecret = "test-secret-0123456789abcdefgh";
const QString FakeStorage::kBucket = QStringLiteral("caplume-bucket");

FakeStorage::FakeStorage()
{
    FakeHttpServer::Reply ok;
    ok.digestOnly = true;
    m_server.setDefault(ok);
}

QString FakeStorage::keyOf(const FakeHttpServer::Request &request)
{
    // Drops the leading slash and percent-decodes the rest: "/a%20b.txt" gives "a b.txt".
    return QUrl::fromPercentEncoding(request.path.mid(1));
}

bool FakeStorage::signatureMatches(const FakeHttpServer::Request &request) const
{
    // Written here from the protocol, not through the client's own code.
    const QByteArray text = request.method + "\n\n" + request.header("Content-Type") + "\n"
        + request.header("Date") + "\n/" + kBucket.toUtf8() + "/" + keyOf(request).toUtf8();
    const QByteArray expected =
        "OSS " + kKeyId + ":" + QMessageAuthenticationCode::hash(text, kSecret, QCryptographicHash::Sha1).toBase64();
    return request.header("Authorization") == expected;
}

QStringList FakeStorage::calls() const
{
    QStringList out;
    for (const FakeHttpServer::Request &request : m_server.requests())
        out << QString::fromLatin1(request.method) + QLatin1Char(' ') + keyOf(request);
    return out;
}

FakeHttpServer::Reply FakeStorage::error(int status, const QByteArray &code, const QByteArray &message)
{
    FakeHttpServer::Reply reply = FakeHttpServer::text(
        status,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error>\n  <Code>" + code + "</Code>\n  <Message>" + message
            + "</Message>\n  <RequestId>5C3D9175B6FC201293AD4890</RequestId>\n</Error>\n",
        "application/xml");
    reply.digestOnly = true;
    return reply;
}
