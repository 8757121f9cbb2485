#include <QFile>
#include <QSignalSpy>

#include "platform/exactframe.h"
#include "tests/support/mediafixture.h"
#include "tests/support/testsupport.h"

namespace {

// Frame n of the clip is grey level 16 + 4n (video range); one key frame at
// the start and B-frames, so most frames are reached only by decoding on.
QStringList greyStepArguments()
{
    return QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                       QStringLiteral("color=c=black:s=320x240:r=25:d=2,"
                                      "geq=lum='16+4*N':cb=128:cr=128"),
                       QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-g"),
                       QStringLiteral("250"), QStringLiteral("-bf"), QStringLiteral("2"),
                       QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};
}

// The frame number a picture of the clip shows.
int frameOf(const QImage &picture)
{
    const int grey = qGray(picture.pixel(picture.width() / 2, picture.height() / 2));
    return qRound((grey * 219.0 / 255.0) / 4.0);
}

} // namespace

// The frame at a time, decoded by us for a paused seek.
class TestExactFrame : public QObject
{
    Q_OBJECT

private:
    MediaFixture m_media;
    QString m_clip;

private slots:
    void initTestCase()
    {
        m_clip = m_media.make(QStringLiteral("steps.mp4"), greyStepArguments());
        QVERIFY2(!m_clip.isEmpty(), qPrintable(m_media.lastError()));
    }

    // One decoder answers the requests in this order: forwards, backwards,
    // and outside the file's frames.
    void frameAtTime_data()
    {
        QTest::addColumn<int>("ms");
        QTest::addColumn<int>("frame");
        QTest::addColumn<int>("timeMs");
        QTest::newRow("first frame") << 0 << 0 << 0;
        QTest::newRow("between key frames") << 1000 << 25 << 1000;
        QTest::newRow("last moment of a frame") << 1039 << 25 << 1039;
        QTest::newRow("backwards, inside a frame") << 521 << 13 << 521;
        QTest::newRow("just after the key frame") << 40 << 1 << 40;
        QTest::newRow("last frame") << 1999 << 49 << 1999;
        QTest::newRow("past the end: the last frame and its time") << 5000 << 49 << 1999;
        QTest::newRow("before the start: the first frame") << -300 << 0 << 0;
    }

    void frameAtTime()
    {
        QFETCH(int, ms);
        QFETCH(int, frame);
        QFETCH(int, timeMs);
        static ExactFrameDecoder decoder;
        if (decoder.path() != m_clip)
            QVERIFY(decoder.open(m_clip));
        const ExactFrame exact = decoder.frameAt(ms);
        QVERIFY(exact.ok);
        QCOMPARE(exact.picture.size(), QSize(320, 240));
        QCOMPARE(exact.picture.format(), QImage::Format_RGB32);
        QCOMPARE(frameOf(exact.picture), frame);
        QCOMPARE(exact.timeMs, timeMs);
    }

    // Files we do not decode the way libVLC shows them are left to libVLC.
    void refusedFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("not media") << "text";
        QTest::newRow("sound only") << "sound";
        QTest::newRow("turned picture") << "turned";
        QTest::newRow("missing") << "missing";
    }

    void refusedFiles()
    {
        QFETCH(QString, kind);
        QString path;
        if (kind == QLatin1String("text")) {
            path = m_media.folder() + QStringLiteral("/notes.mp4");
            TestSupport::writeBytes(path, QByteArray("no video here\n").repeated(100));
        } else if (kind == QLatin1String("sound")) {
            path = m_media.audio(QStringLiteral("tone.wav"), 1.0);
        } else if (kind == QLatin1String("turned")) {
            path = m_media.make(QStringLiteral("turned.mp4"),
                                {QStringLiteral("-i"), m_clip, QStringLiteral("-c"),
                                 QStringLiteral("copy"), QStringLiteral("-metadata:s:v:0"),
                                 QStringLiteral("rotate=90")});
        } else {
            path = m_media.folder() + QStringLiteral("/gone.mp4");
        }
        QVERIFY2(!path.isEmpty(), qPrintable(m_media.lastError()));
        ExactFrameDecoder decoder;
        QVERIFY(!decoder.open(path));
        QVERIFY(!decoder.frameAt(1000).ok);
    }

    // A burst of requests (a drag) gets one answer: the newest. A file that
    // cannot be decoded is answered too, as not ok.
    void onlyTheNewestIsAnswered()
    {
        ExactFrameFetcher fetcher;
        QSignalSpy ready(&fetcher, &ExactFrameFetcher::ready);
        int last = 0;
        for (int ms : {1900, 100, 1500, 300, 1200, 760})
            last = fetcher.request(m_clip, 1, ms);
        QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, 5000);
        QTest::qWait(300);
        QCOMPARE(ready.count(), 1);
        QCOMPARE(ready.first().at(0).toInt(), last);
        const auto frame = ready.first().at(1).value<ExactFrame>();
        QVERIFY(frame.ok);
        QCOMPARE(frameOf(frame.picture), 19);

        // Cancelled: no answer.
        ready.clear();
        fetcher.request(m_clip, 1, 1000);
        fetcher.cancel();
        QTest::qWait(500);
        QCOMPARE(ready.count(), 0);

        const int missing = fetcher.request(m_media.folder() + QStringLiteral("/gone.mp4"), 1, 0);
        QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, 5000);
        QCOMPARE(ready.first().at(0).toInt(), missing);
        QVERIFY(!ready.first().at(1).value<ExactFrame>().ok);
    }

    // Another media at the same path (a video made again under its old
    // name) is read afresh, not from the file opened before.
    void anotherMediaAtTheSamePath()
    {
        const QString white = m_media.make(
            QStringLiteral("white.mp4"),
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("color=c=white:s=320x240:r=25:d=2"), QStringLiteral("-c:v"),
             QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
        QVERIFY2(!white.isEmpty(), qPrintable(m_media.lastError()));
        const QString path = m_media.folder() + QStringLiteral("/remade.mp4");
        QVERIFY(QFile::copy(white, path));

        ExactFrameFetcher fetcher;
        QSignalSpy ready(&fetcher, &ExactFrameFetcher::ready);
        fetcher.request(path, 1, 1000);
        QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, 5000);
        QCOMPARE(qGray(ready.first().at(1).value<ExactFrame>().picture.pixel(5, 5)), 255);

        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::copy(m_clip, path));
        fetcher.request(path, 2, 1000);
        QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 2, 5000);
        const auto frame = ready.last().at(1).value<ExactFrame>();
        QVERIFY(frame.ok);
        QCOMPARE(frameOf(frame.picture), 25);
    }
};

CAPLUME_TEST_MAIN(TestExactFrame)
#include "tst_exactframe.moc"
