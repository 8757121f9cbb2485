#include "platform/exactframe.h"
#include "tests/support/mediafixture.h"
#include "tests/support/processmemory.h"
#include "tests/support/testsupport.h"

// What the exact-frame decoder holds while its file is open: it stays open
// while the player plays.
class TestExactFrameMemory : public QObject
{
    Q_OBJECT

private:
    MediaFixture m_media;

private slots:
    // Each frame thread holds pictures of its own; with as many as FFmpeg
    // picks on eight cores a 4K H.264 file holds 286 MB.
    void hugePicturesHoldFewFrames()
    {
        const QString clip = m_media.make(
            QStringLiteral("uhd.mp4"),
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("testsrc2=s=3840x2160:r=25:d=1"), QStringLiteral("-c:v"),
             QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
             QStringLiteral("-g"), QStringLiteral("25"), QStringLiteral("-pix_fmt"),
             QStringLiteral("yuv420p")});
        QVERIFY2(!clip.isEmpty(), qPrintable(m_media.lastError()));

        const qint64 before = heapInUse();
        {
            ExactFrameDecoder decoder;
            QVERIFY(decoder.open(clip));
            // The last frame: the whole group of pictures goes through.
            const ExactFrame frame = decoder.frameAt(960);
            QVERIFY(frame.ok);
            QCOMPARE(frame.picture.size(), QSize(3840, 2160));
            const qint64 held = heapInUse() - before;
            QVERIFY2(held < 200LL * 1024 * 1024,
                     qPrintable(QStringLiteral("%1 MB held").arg(held / (1024 * 1024))));
        }
        const qint64 kept = heapInUse() - before;
        QVERIFY2(kept < 1024 * 1024, qPrintable(QStringLiteral("%1 kB kept").arg(kept / 1024)));
    }
};

CAPLUME_TEST_MAIN(TestExactFrameMemory)

#include "tst_exactframememory.moc"
