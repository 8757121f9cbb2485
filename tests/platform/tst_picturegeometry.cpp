/*
 * Checks two pure functions of PictureGeometry through data rows. displaySize turns a stored
 * picture size and a SampleAspect fraction into the size it is shown at. fitted places a picture
 * of that display size, centred, inside an area. Each row gives the inputs and the exact expected
 * result, so the rounding of widths and offsets is pinned down.
 */
#include "platform/picturegeometry.h"
#include "tests/support/testsupport.h"

// Registers SampleAspect with Qt's meta-type system, so addColumn and QFETCH can carry it in data
// rows.
Q_DECLARE_METATYPE(SampleAspect)

// Stored pictures shown at their display aspect: the sizes players show the
// files users meet, and headers that cannot be trusted.
class TestPictureGeometry : public QObject
{
    Q_OBJECT

private slots:
    void displaySize_data()
    {
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<SampleAspect>("aspect");
        QTest::addColumn<QSize>("display");
        // The height stays and only the width is scaled: 720 × 32 / 27 = 853.3, kept as 853. The
        // next row's 8/9 gives 640, so a fraction below one narrows the picture.
        QTest::newRow("16:9 NTSC DVD") << QSize(720, 480) << SampleAspect{32, 27} << QSize(853, 480);
        QTest::newRow("4:3 NTSC DVD narrows") << QSize(720, 480) << SampleAspect{8, 9} << QSize(640, 480);
        QTest::newRow("4:3 PAL DVD") << QSize(720, 576) << SampleAspect{16, 15} << QSize(768, 576);
        QTest::newRow("16:9 PAL DVD") << QSize(720, 576) << SampleAspect{64, 45} << QSize(1024, 576);
        QTest::newRow("HDV") << QSize(1440, 1080) << SampleAspect{4, 3} << QSize(1920, 1080);
        QTest::newRow("DVCPRO HD 720p") << QSize(960, 720) << SampleAspect{4, 3} << QSize(1280, 720);
        QTest::newRow("anamorphic 2x lens") << QSize(1920, 1080) << SampleAspect{2, 1} << QSize(3840, 1080);
        // Square or unknown: the stored size, whatever the fraction says.
        QTest::newRow("square") << QSize(1920, 1080) << SampleAspect{1, 1} << QSize(1920, 1080);
        QTest::newRow("square, unreduced") << QSize(640, 360) << SampleAspect{7, 7} << QSize(640, 360);
        QTest::newRow("unknown 0:1") << QSize(720, 480) << SampleAspect{0, 1} << QSize(720, 480);
        QTest::newRow("no denominator") << QSize(720, 480) << SampleAspect{32, 0} << QSize(720, 480);
        QTest::newRow("negative") << QSize(720, 480) << SampleAspect{-32, 27} << QSize(720, 480);
        // A fraction this far from one is treated like an unknown one and leaves the stored size.
        QTest::newRow("broken header, far too wide") << QSize(720, 480) << SampleAspect{65535, 1}
                                                     << QSize(720, 480);
        QTest::newRow("broken header, far too narrow") << QSize(720, 480) << SampleAspect{1, 65535}
                                                       << QSize(720, 480);
        // 720 × 2000000000 does not fit in 32 bits; the expected 1280 is 720 × 16 / 9, the
        // fraction in lowest terms.
        QTest::newRow("huge terms, no overflow") << QSize(720, 480) << SampleAspect{2000000000, 1125000000}
                                                 << QSize(1280, 480);
        QTest::newRow("no picture") << QSize(0, 0) << SampleAspect{32, 27} << QSize(0, 0);
        // 1 × 1 / 3 would give a zero width; the row expects the stored size back instead.
        QTest::newRow("one pixel wide, narrowed") << QSize(1, 480) << SampleAspect{1, 3} << QSize(1, 480);
    }
    void displaySize()
    {
        QFETCH(QSize, stored);
        QFETCH(SampleAspect, aspect);
        QTEST(PictureGeometry::displaySize(stored, aspect), "display");
    }

    void fitted_data()
    {
        QTest::addColumn<QSize>("area");
        QTest::addColumn<QSize>("display");
        QTest::addColumn<QRect>("rect");
        // The width limits here: 800 / 853 scales the height of 480 to 450, and (600 − 450) / 2 =
        // 75 centres it.
        QTest::newRow("wide picture, bars above and below") << QSize(800, 600) << QSize(853, 480)
                                                            << QRect(0, 75, 800, 450);
        // The height limits here: 853 × 402 / 480 = 714.4, kept as 714, and (1000 − 714) / 2 =
        // 143.
        QTest::newRow("narrow picture, bars beside") << QSize(1000, 402) << QSize(853, 480)
                                                     << QRect(143, 0, 714, 402);
        QTest::newRow("same shape fills") << QSize(640, 480) << QSize(768, 576) << QRect(0, 0, 640, 480);
        // An empty display size and an empty area both give an empty rectangle.
        QTest::newRow("no picture") << QSize(640, 480) << QSize(0, 0) << QRect();
        QTest::newRow("no area") << QSize(0, 0) << QSize(853, 480) << QRect(0, 0, 0, 0);
    }
    void fitted()
    {
        QFETCH(QSize, area);
        QFETCH(QSize, display);
        QTEST(PictureGeometry::fitted(area, display), "rect");
    }
};

CAPLUME_TEST_MAIN(TestPictureGeometry)
#include "tst_picturegeometry.moc"
