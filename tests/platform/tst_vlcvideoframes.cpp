#include <cstring>

#include "platform/vlcvideoframes.h"
#include "tests/support/testsupport.h"

namespace {

// libVLC's side: writes a picture of one grey level and presents it.
bool decode(VlcVideoFrames &frames, int level)
{
    uchar *buffer = frames.writeBuffer();
    std::memset(buffer, level, size_t(frames.size().width()) * frames.size().height() * 4);
    return frames.present(buffer) == VlcVideoFrames::Presented::Shown;
}

// The grey level of the picture shown; -1 for none.
int shownLevel(const VlcVideoFrames &frames)
{
    const QImage picture = frames.current();
    return picture.isNull() ? -1 : qBlue(picture.pixel(0, 0));
}

QImage still(int level)
{
    QImage picture(4, 2, QImage::Format_RGB32);
    picture.fill(qRgb(level, level, level));
    return picture;
}

} // namespace

// The pictures the surface shows: libVLC's, or one held in their place.
class TestVlcVideoFrames : public QObject
{
    Q_OBJECT

private slots:
    // A picture held for a restart stays until libVLC shows one of its own,
    // whatever comes in between.
    void heldUntilLibvlcsNextPicture_data()
    {
        QTest::addColumn<QString>("between");
        QTest::addColumn<int>("shownBetween");
        QTest::addColumn<bool>("stillHeld"); // libVLC's next picture is not shown
        QTest::newRow("nothing") << QString() << 99 << false;
        QTest::newRow("a release") << QStringLiteral("release") << 99 << false;
        QTest::newRow("a new hold") << QStringLiteral("hold") << 99 << true;
        QTest::newRow("a clear") << QStringLiteral("clear") << -1 << false;
    }

    void heldUntilLibvlcsNextPicture()
    {
        QFETCH(QString, between);
        QFETCH(int, shownBetween);
        QFETCH(bool, stillHeld);
        VlcVideoFrames frames;
        frames.setFormat(4, 2);
        QVERIFY(decode(frames, 10));
        frames.hold();
        QVERIFY(!decode(frames, 20));
        frames.showHeld(still(99));
        QCOMPARE(shownLevel(frames), 99);

        frames.releaseOnNextPicture();
        if (between == QLatin1String("release"))
            frames.release();
        else if (between == QLatin1String("hold"))
            frames.hold();
        else if (between == QLatin1String("clear"))
            frames.clear();
        // libVLC's last picture of the old run does not come back.
        QCOMPARE(shownLevel(frames), shownBetween);

        QCOMPARE(decode(frames, 30), !stillHeld);
        QCOMPARE(shownLevel(frames), stillHeld ? 99 : 30);
        // From then on libVLC's pictures show as they come.
        if (!stillHeld) {
            QVERIFY(decode(frames, 40));
            QCOMPARE(shownLevel(frames), 40);
        }
    }

    // While a picture of ours is held, libVLC's new pictures are still told
    // from the same one shown again: the player follows them unseen.
    void newPicturesWhileHeld()
    {
        VlcVideoFrames frames;
        frames.setFormat(4, 2);
        QVERIFY(decode(frames, 10));
        frames.hold();
        auto present = [&](int level) {
            uchar *buffer = frames.writeBuffer();
            std::memset(buffer, level, 4 * 2 * 4);
            return frames.present(buffer);
        };
        QCOMPARE(present(20), VlcVideoFrames::Presented::Held);
        QCOMPARE(present(20), VlcVideoFrames::Presented::Same);
        QCOMPARE(present(30), VlcVideoFrames::Presented::Held);
        QCOMPARE(shownLevel(frames), 10);
        frames.release();
        QCOMPARE(shownLevel(frames), 30);
        QCOMPARE(present(30), VlcVideoFrames::Presented::Same);
        QCOMPARE(present(40), VlcVideoFrames::Presented::Shown);
    }

    void nothingHeldNothingWaits()
    {
        VlcVideoFrames frames;
        frames.setFormat(4, 2);
        QVERIFY(decode(frames, 10));
        frames.releaseOnNextPicture();
        QCOMPARE(shownLevel(frames), 10);
        // A hold after it holds as ever.
        frames.hold();
        QVERIFY(!decode(frames, 20));
        QCOMPARE(shownLevel(frames), 10);
        frames.release();
        QCOMPARE(shownLevel(frames), 20);
    }
};

CAPLUME_TEST_MAIN(TestVlcVideoFrames)
#include "tst_vlcvideoframes.moc"
