/*
 * Tests OssManager, the object-storage client: request signatures, HTTP dates, content types by
 * suffix, percent-encoded object URLs and the parsing of error XML. Uploads and deletes run
 * against FakeStorage, with a chosen reply queued on the object's route. Each manager built by
 * manager() points at a given base URL, with short limits and a short upload timeout so that
 * stalled or trickling replies end within the test. initialize must succeed before uploadFile or
 * deleteObject, and lastError holds the text of the latest call.
 */
#include "tests/support/fakestorage.h"
#include "tests/support/testsupport.h"

#include "speech/ossmanager.h"
#include "speech/recognitionreplies.h"

#include <QCryptographicHash>
#include <QTemporaryDir>

#include <memory>

namespace {

// The reply given to the upload; Refused instead points the manager at an address where nothing
// listens.
enum class Fault { None, Xml403, Plain401, Error500, Refused, Stall, Trickle, Redirect, GarbageOk };

std::unique_ptr<OssManager> manager(const QString &base)
{
    // FakeStorage's own credentials are used so the fake can check each request's signature.
    std::unique_ptr<OssManager> oss(new OssManager("oss-region.example", FakeStorage::kKeyId.toStdString(),
                                                   FakeStorage::kSecret.toStdString(),
                                                   FakeStorage::kBucket.toStdString()));
    oss->setBaseUrl(base);
    oss->setLimits(1000, 400);
    oss->setUploadTimeout(1500);
    return oss;
}

QString writeFile(const QString &path, const QByteArray &bytes)
{
    // Returns an empty string when the file cannot be opened or is written short, so callers check
    // isEmpty.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

} // namespace

// Needed so Fault can be a QTest column type and be read back with QFETCH.
Q_DECLARE_METATYPE(Fault)

class TestOssManager : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void signature_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("put mp3") << QByteArray("PUT") << QStringLiteral("片段 1.mp3")
                                 << QByteArray("93pIxqSECxoq8jnqf9s/4E8QhW4=");
        QTest::newRow("delete") << QByteArray("DELETE") << QStringLiteral("片段 1.mp3")
                                << QByteArray("tzoFunk4MSimArDJY6Uh+PCjcBs=");
        QTest::newRow("put srt") << QByteArray("PUT") << QStringLiteral("upload/u42/20240101120000123.srt")
                                 << QByteArray("iZi1jLjtZcQuiHL+Swy7cm2M+cw=");
    }

    void signature()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, key);
        QFETCH(QByteArray, expected);
        // DELETE is signed with an empty content type, matching the delete request, which carries
        // no Content-Type header.
        const QByteArray type = method == "DELETE" ? QByteArray() : OssManager::contentTypeFor(key);
        QCOMPARE(OssManager::signature("test-secret-0123456789abcdefgh", method, type,
                                       "Thu, 17 Nov 2005 18:49:58 GMT", QStringLiteral("caplume-bucket"), key),
                 expected);
    }

    void dateAndAddress()
    {
        const QLocale saved;
        // httpDate must give English names and GMT whatever the default locale is; the default is
        // restored before the compare so a failure does not leave it changed.
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
        const QByteArray date = OssManager::httpDate(QDateTime(QDate(2005, 11, 17), QTime(18, 49, 58), Qt::UTC));
        QLocale::setDefault(saved);
        QCOMPARE(date, QByteArray("Thu, 17 Nov 2005 18:49:58 GMT"));

        // The suffix match ignores case, and unknown suffixes fall back to
        // application/octet-stream.
        QCOMPARE(OssManager::contentTypeFor(QStringLiteral("a.MP3")), QByteArray("audio/mpeg"));
        QCOMPARE(OssManager::contentTypeFor(QStringLiteral("a.srt")), QByteArray("application/x-subrip"));
        QCOMPARE(OssManager::contentTypeFor(QStringLiteral("a.json")), QByteArray("application/octet-stream"));

        OssManager oss("oss-region.example", "id", "secret", "caplume-bucket");
        // Without a base URL, the bucket is the first host label and the key is percent-encoded
        // from UTF-8, with a space as %20.
        QCOMPARE(oss.objectUrl(QStringLiteral("片段 1.mp3")),
                 QStringLiteral("https://caplume-bucket.oss-region.example/%E7%89%87%E6%AE%B5%201.mp3"));
        oss.setBaseUrl(QStringLiteral("http://127.0.0.1:9/store/"));
        // With a base URL, the key is appended to its path; '/' is kept while space, '#' and '?'
        // are encoded, so they stay part of the key instead of starting a fragment or query.
        QCOMPARE(oss.objectUrl(QStringLiteral("upload/u 1/a#b?.srt")),
                 QStringLiteral("http://127.0.0.1:9/store/upload/u%201/a%23b%3F.srt"));
    }

    void errorXml()
    {
        // A code and message come back only from a complete Error document; truncated XML, plain
        // text and another root all give an empty pair.
        QCOMPARE(storageError("<Error><Code>NoSuchKey</Code><Message>gone</Message></Error>"),
                 qMakePair(QStringLiteral("NoSuchKey"), QStringLiteral("gone")));
        QCOMPARE(storageError("<Error><Code>NoSuchKey</Code>"), (QPair<QString, QString>()));
        QCOMPARE(storageError("not xml"), (QPair<QString, QString>()));
        QCOMPARE(storageError("<Other><Code>X</Code></Other>"), (QPair<QString, QString>()));
    }

    // Uploads and deletes against the fake storage, clean and faulty.
    void requests_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("key");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("error"); // last error's start after the upload; empty: success
        // The error column is compared with startsWith, so rows give only the start of the
        // message.
        QTest::newRow("clean") << "a.mp3" << "a.mp3" << Fault::None << "";
        QTest::newRow("empty key uses the file name") << "音频 1.mp3" << "" << Fault::None << "";
        QTest::newRow("nested key") << "x.srt" << "upload/u42/x.srt" << Fault::None << "";
        QTest::newRow("garbage body on 200 is success") << "a.mp3" << "a.mp3" << Fault::GarbageOk << "";
        QTest::newRow("403 with XML")
            << "a.mp3" << "a.mp3" << Fault::Xml403
            << "Upload failed: SignatureDoesNotMatch, The request signature we calculated does not match";
        QTest::newRow("401 without body") << "a.mp3" << "a.mp3" << Fault::Plain401 << "Upload failed: HTTP 401, ";
        QTest::newRow("500") << "a.mp3" << "a.mp3" << Fault::Error500 << "Upload failed: InternalError, busy";
        QTest::newRow("refused") << "a.mp3" << "a.mp3" << Fault::Refused << "Upload failed: NetworkError, ";
        QTest::newRow("stall") << "a.mp3" << "a.mp3" << Fault::Stall << "Upload failed: NetworkError, ";
        // A byte now and then keeps the stall limit off; the whole upload has a limit too.
        QTest::newRow("answer trickles") << "a.mp3" << "a.mp3" << Fault::Trickle
                                         << "Upload failed: NetworkError, no complete answer within";
        QTest::newRow("redirect") << "a.mp3" << "a.mp3" << Fault::Redirect << "Upload failed: HTTP 302, ";
    }

    void requests()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, key);
        QFETCH(Fault, fault);
        QFETCH(QString, error);
        QTemporaryDir dir;
        // The file name is appended so each row's body, and so its SHA-1, is its own.
        QByteArray content(70000, 'x');
        content += fileName.toUtf8();
        const QString path = writeFile(dir.filePath(fileName), content);
        QVERIFY(!path.isEmpty());

        FakeStorage storage;
        const QString objectKey = key.isEmpty() ? fileName : key;
        // The reply is queued on the encoded key's route, so only the PUT gets it and the later
        // DELETE gets the default reply.
        const QByteArray route = "/" + OssManager::encodeKeyPath(objectKey).toLatin1();
        FakeHttpServer::Reply reply;
        reply.digestOnly = true;
        switch (fault) {
        case Fault::None: break;
        case Fault::Xml403:
            reply = FakeStorage::error(403, "SignatureDoesNotMatch",
                                       "The request signature we calculated does not match");
            break;
        case Fault::Plain401: reply.status = 401; break;
        case Fault::Error500: reply = FakeStorage::error(500, "InternalError", "busy"); break;
        case Fault::Refused: break;
        case Fault::Stall: reply.stall = true; break;
        case Fault::Trickle:
            reply = FakeHttpServer::drip(QByteArray(200, ' '), 1, 100);
            reply.digestOnly = true;
            break;
        case Fault::Redirect:
            reply.status = 302;
            reply.headers = {{"Location", storage.server().url("/elsewhere").toLatin1()}};
            break;
        case Fault::GarbageOk: reply.body = "\x01\x02<garbage"; break;
        }
        storage.server().enqueue(route, reply);

        // With the refused address, no request reaches storage.
        auto oss = manager(fault == Fault::Refused ? storage.server().refusedUrl() : storage.baseUrl());
        QVERIFY(oss->initialize());
        const bool ok = oss->uploadFile(path, key);
        QCOMPARE(ok, error.isEmpty());
        // VERIFY2 prints the actual error when the start does not match.
        QVERIFY2(QString::fromStdString(oss->lastError()).startsWith(error), oss->lastError().c_str());
        if (fault == Fault::Refused) {
            QVERIFY(storage.requests().isEmpty());
            return;
        }
        // One request only, even for the redirect: it is never followed.
        QCOMPARE(storage.requests().size(), 1);
        const FakeHttpServer::Request &put = storage.requests().first();
        QCOMPARE(put.method, QByteArray("PUT"));
        QCOMPARE(FakeStorage::keyOf(put), objectKey);
        // The fake recomputes the signature from the request as it was received.
        QVERIFY(storage.signatureMatches(put));
        QCOMPARE(put.header("Content-Type"), OssManager::contentTypeFor(objectKey));
        QCOMPARE(put.header("Content-Length"), QByteArray::number(content.size()));
        if (fault != Fault::Stall) {
            QCOMPARE(put.bodySize, qint64(content.size()));
            QCOMPARE(put.bodySha1, QCryptographicHash::hash(content, QCryptographicHash::Sha1));
        }

        // A following successful delete clears the last error.
        QVERIFY(oss->deleteObject(objectKey));
        QCOMPARE(oss->lastError(), std::string());
        const FakeHttpServer::Request &del = storage.requests().last();
        QCOMPARE(del.method, QByteArray("DELETE"));
        QCOMPARE(FakeStorage::keyOf(del), objectKey);
        QVERIFY(del.header("Content-Type").isEmpty());
        QVERIFY(storage.signatureMatches(del));
    }

    void refusals()
    {
        QTemporaryDir dir;
        const QString path = writeFile(dir.filePath(QStringLiteral("a.mp3")), "abc");
        FakeStorage storage;

        auto idle = manager(storage.baseUrl());
        // A manager that was not initialized refuses both calls with the same error; shutdown is
        // still allowed on it.
        QVERIFY(!idle->uploadFile(path, QString()));
        QCOMPARE(idle->lastError(), std::string("OSS Manager not initialized"));
        QVERIFY(!idle->deleteObject(QStringLiteral("a.mp3")));
        QCOMPARE(idle->lastError(), std::string("OSS Manager not initialized"));
        idle->shutdown();

        auto oss = manager(storage.baseUrl());
        QVERIFY(oss->initialize());
        const QString missing = dir.filePath(QStringLiteral("missing.mp3"));
        // The missing file is refused before any request is sent, and its path is named in the
        // error.
        QVERIFY(!oss->uploadFile(missing, QString()));
        QCOMPARE(QString::fromStdString(oss->lastError()), QStringLiteral("Local file does not exist: ") + missing);
        // Without a key the DELETE would address the bucket.
        QVERIFY(!oss->deleteObject(QString()));
        QCOMPARE(oss->lastError(), std::string("Delete failed: InvalidObjectName, empty object key"));
        // Only this delete reaches storage, so exactly one request is recorded; the 404's code and
        // message go into lastError.
        storage.server().enqueue("/gone.mp3", FakeStorage::error(404, "NoSuchKey", "The specified key does not exist."));
        QVERIFY(!oss->deleteObject(QStringLiteral("gone.mp3")));
        QCOMPARE(oss->lastError(), std::string("Delete failed: NoSuchKey, The specified key does not exist."));
        QCOMPARE(storage.requests().size(), 1);
    }
};

CAPLUME_TEST_MAIN(TestOssManager)
#include "tst_ossmanager.moc"
