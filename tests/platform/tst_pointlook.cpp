#include <QImage>
#include <QPainter>

#include "platform/pointlook.h"
#include "tests/support/testsupport.h"

namespace {

// A picture whose content moves with `shift`: neighbouring shifts look
// alike, far ones do not.
PictureThumb thumbOf(int shift)
{
    QImage image(320, 180, QImage::Format_RGB32);
    image.fill(Qt::darkGray);
    QPainter painter(&image);
    painter.fillRect(40 + shift, 40, 60, 100, Qt::white);
    painter.fillRect(200 - shift, 20, 50, 50, Qt::black);
    painter.end();
    return PictureThumb::fromRgb32(image.constBits(), image.width(), image.height(), image.bytesPerLine());
}

} // namespace

// When libVLC's pictures kept off the screen at a start have passed the
// start's point.
class TestPointLook : public QObject
{
    Q_OBJECT

private slots:
    void distances_data()
    {
        QTest::addColumn<QString>("distances");
        QTest::addColumn<int>("passedAt");
        QTest::addColumn<bool>("atThePoint");
        QTest::addColumn<bool>("compared");
        // The pictures' distances from the point's frame, in the order
        // libVLC shows them; the index of the first past the point, -1 for
        // none; then whether the last one is the point's own frame and
        // could be compared at all.
        QTest::newRow("closer up to the point's frame, then the next: past it")
            << "0.9 0.5 0.04 0.3 0.6" << 3 << false << true;
        QTest::newRow("the point's own frame last: not past it yet") << "0.9 0.4 0.03" << -1 << true << true;
        QTest::newRow("alike pictures (a still stretch) tell nothing") << "0.03 0.04 0.05 0.06" << -1 << true << true;
        QTest::newRow("farther, but not by enough") << "0.05 0.065" << -1 << true << true;
        QTest::newRow("never near the point: not past it") << "0.9 0.5 0.3 0.6" << -1 << false << true;
        QTest::newRow("flat pictures cannot be compared") << "-1 -1 -1" << -1 << false << false;
        QTest::newRow("a flat picture between: the next one starts again") << "0.04 -1 0.5" << -1 << false << true;
        QTest::newRow("once past, later pictures change nothing") << "0.05 0.5 0.04 0.9" << 1 << false << true;
    }

    void distances()
    {
        QFETCH(QString, distances);
        QFETCH(int, passedAt);
        QFETCH(bool, atThePoint);
        QFETCH(bool, compared);
        PointLook look;
        look.begin(thumbOf(0));
        QVERIFY(look.looking());
        int passed = -1;
        const QStringList steps = distances.split(QLatin1Char(' '));
        for (int i = 0; i < steps.size(); ++i) {
            if (look.distance(steps[i].toDouble()) && passed < 0)
                passed = i;
        }
        QCOMPARE(passed, passedAt);
        QCOMPARE(look.looking(), passedAt < 0);
        QCOMPARE(look.takePassed(), passedAt >= 0);
        QVERIFY(!look.takePassed());
        if (passedAt < 0) {
            QCOMPARE(look.atThePoint(), atThePoint);
            QCOMPARE(look.lastCompared(), compared);
        }
    }

    // Which of the frames before the point (and the point's own) a picture
    // on the way is: only one that stands out names its frame.
    void clearlyOne_data()
    {
        QTest::addColumn<QString>("distances");
        QTest::addColumn<int>("one");
        QTest::newRow("one close, the others far") << "0.9 0.02 0.6 0.8" << 1;
        QTest::newRow("the last one") << "0.9 0.7 0.5 0.01" << 3;
        QTest::newRow("none close enough") << "0.9 0.3 0.5 0.2" << -1;
        QTest::newRow("two alike (a slow picture)") << "0.9 0.03 0.05 0.8" << -1;
        QTest::newRow("all alike (a still stretch)") << "0.01 0.01 0.02 0.01" << -1;
        QTest::newRow("flat frames cannot be compared") << "-1 0.02 -1 0.6" << 1;
        QTest::newRow("nothing to compare") << "-1 -1" << -1;
    }

    void clearlyOne()
    {
        QFETCH(QString, distances);
        QFETCH(int, one);
        std::vector<double> values;
        for (const QString &d : distances.split(QLatin1Char(' ')))
            values.push_back(d.toDouble());
        QCOMPARE(PointLook::clearlyOne(values), one);
    }

    // Pictures on the way to the point are told apart with the moment they
    // were shown; pictures of elsewhere, or before the way is known, leave
    // the last one told.
    void approaching()
    {
        PointLook look;
        look.approaching(thumbOf(0), 100);
        QCOMPARE(look.seen().fromMs, -1);
        look.begin(thumbOf(60), {{880, thumbOf(0)}, {920, thumbOf(20)}, {960, thumbOf(40)}}, 1000);
        QVERIFY(look.knowsTheWay());
        look.approaching(thumbOf(-80), 100);
        QCOMPARE(look.seen().fromMs, -1);
        look.approaching(thumbOf(20), 200);
        QCOMPARE(look.seen().fromMs, 920);
        QCOMPARE(look.seen().dateUs, 200);
        look.approaching(thumbOf(-80), 300);
        QCOMPARE(look.seen().fromMs, 920);
        QCOMPARE(look.seen().after, 1);
        look.approaching(thumbOf(60), 400);
        QCOMPARE(look.seen().fromMs, 1000);
        QCOMPARE(look.seen().dateUs, 400);
        QCOMPARE(look.seen().after, 0);
        // Without the frames before it (the point's frame is a key frame),
        // the point's own frame is told; without its start, nothing.
        look.begin(thumbOf(60), {}, 1000);
        QVERIFY(look.knowsTheWay());
        look.approaching(thumbOf(60), 500);
        QCOMPARE(look.seen().fromMs, 1000);
        look.begin(thumbOf(60));
        QVERIFY(!look.knowsTheWay());
        QCOMPARE(look.seen().fromMs, -1);
    }

    // Frames that look alike (grain, a still) tell nothing: the pictures
    // are then placed from where libVLC was sent, a place a look that tells
    // overrides.
    void placedWhereTheWayLooksAlike()
    {
        PointLook look;
        look.begin(thumbOf(60), {{880, thumbOf(0)}, {920, thumbOf(20)}, {960, thumbOf(40)}}, 1000);
        QVERIFY(look.tellsTheWayApart());
        look.begin(thumbOf(20), {{880, thumbOf(0)}, {920, thumbOf(20)}, {960, thumbOf(20)}}, 1000);
        QVERIFY(!look.tellsTheWayApart());
        look.begin(thumbOf(20), {}, 1000);
        QVERIFY(!look.tellsTheWayApart());

        look.begin(thumbOf(60), {{880, thumbOf(0)}, {920, thumbOf(20)}, {960, thumbOf(40)}}, 1000);
        look.place(600, 100);
        QCOMPARE(look.seen().fromMs, 600);
        look.place(640, 140);
        QCOMPARE(look.seen().fromMs, 600);
        look.approaching(thumbOf(40), 300);
        QCOMPARE(look.seen().fromMs, 960);
        QCOMPARE(look.seen().dateUs, 300);
        // Without a way to look along, each picture counts on from the place.
        look.begin(thumbOf(20));
        look.place(600, 100);
        look.approaching(thumbOf(20), 140);
        QCOMPARE(look.seen().fromMs, 600);
        QCOMPARE(look.seen().after, 1);
    }

    // Real pictures: the point's frame, then the frame after it.
    void pictures()
    {
        PointLook look;
        look.begin(thumbOf(10));
        QVERIFY(!look.picture(thumbOf(-60)));
        QVERIFY(!look.atThePoint());
        QVERIFY(!look.picture(thumbOf(10)));
        QVERIFY(look.atThePoint());
        QVERIFY(look.picture(thumbOf(40)));
        QVERIFY(!look.looking());
        QVERIFY(look.takePassed());

        // A new start forgets the last one; nothing to look for without a
        // picture of the point.
        look.begin(PictureThumb());
        QVERIFY(!look.looking());
        QVERIFY(!look.lastCompared());
        QVERIFY(!look.picture(thumbOf(10)));
        look.begin(thumbOf(10));
        QVERIFY(look.looking());
        look.end();
        QVERIFY(!look.picture(thumbOf(10)));
        QVERIFY(!look.takePassed());
    }
};

CAPLUME_TEST_MAIN(TestPointLook)
#include "tst_pointlook.moc"
