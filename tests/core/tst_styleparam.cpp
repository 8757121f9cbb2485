/*
 * Checks the defaults of StyleParam and its five TrackStyle tracks, plain assignment and equality,
 * copyTrackStyle and swapTracks12. The helpers build a StyleParam in which every field differs
 * from its default, and each track differs from the others because its own index seeds its values.
 * The tests then compare whole values with ==, so any field that a copy or swap drops or misplaces
 * makes the comparison fail.
 */
#include "tests/support/testsupport.h"

#include "core/styleparam.h"

namespace {

// Every field of a track set to a value that no default has.
void scramble(TrackStyle &t, int seed)
{
    // The seed offsets every number so the tracks stay distinct; for seed 3 the pixel size is 23,
    // fontalpha 103 and outlinesize 12.
    QFont font(QStringLiteral("Serif"));
    font.setPixelSize(20 + seed);
    font.setBold(true);
    font.setItalic(true);
    font.setUnderline(true);
    t.font = font;
    t.fontcolor = QColor(seed, 1, 2);
    t.fontalpha = 100 + seed;
    t.outlineswitch = true;
    t.outlinecolor = QColor(3, seed, 4);
    t.outlinealpha = 50 + seed;
    t.outlinesize = 9 + seed;
    t.borderswitch = true;
    t.bordercolor = QColor(5, 6, seed);
    t.borderalpha = 60 + seed;
    t.m_bordersubflag = true;
    // Negated rather than set, because the default is false on track 1 and true on tracks 2 to 5,
    // so only a flip differs from the default on every track.
    t.m_borderscreenflag = !t.m_borderscreenflag;
    t.yinyingswitch = true;
    t.yinyingcolor = QColor(7, 8, 9, seed);
    t.yinyingcoloralpha = 70 + seed;
    t.yinyingblurnum = 11 + seed;
    t.yinyingdistance = 12 + seed;
    t.yinyingangle = 13 + seed;
    t.m_location = 3;
    // Gives 89 on track 1 and 85 on track 5, each away from the track 1 default of 10.
    t.m_location_hanggao = 90.0f - seed;
}

StyleParam scrambled()
{
    StyleParam s;
    s.mobantype = 7;
    s.nametitle = QStringLiteral("模板");
    s.itemversion = QStringLiteral("2");
    s.backimgfile1 = QStringLiteral("a.png");
    s.backimgfileB = QStringLiteral("b.png");
    s.backimgfileC = QStringLiteral("c.png");
    s.backimgfileD = QStringLiteral("d.png");
    s.backimgfileE = QStringLiteral("e.png");
    s.frameNum = 2;
    s.IsZoom = true;
    s.width = 640;
    s.height = 120;
    s.subwidth = 500;
    s.subheight = 80;
    s.startx = 70;
    s.starty = 20;
    s.baoliutext1 = QStringLiteral("thumb.png");
    // The loop index is the seed, so no two tracks compare equal; fontcolor alone already differs
    // between them.
    for (int n = 1; n <= 5; ++n)
        scramble(s.track(n), n);
    return s;
}

} // namespace

class TestStyleParam : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Track 1 is the only track with white text and a false m_borderscreenflag; the other four
    // share black text and a true flag.
    void defaults()
    {
        const StyleParam s;
        QCOMPARE(s.mobantype, 0);
        QVERIFY(s.nametitle.isEmpty() && s.backimgfile1.isEmpty() && s.baoliutext1.isEmpty());
        QCOMPARE(s.frameNum, 0);
        QVERIFY(!s.IsZoom);
        QCOMPARE(s.width + s.height + s.subwidth + s.subheight + s.startx + s.starty, 0);
        for (int n = 1; n <= 5; ++n) {
            const TrackStyle &t = s.track(n);
            QCOMPARE(t.font.family(), QStringLiteral("微软雅黑"));
            QCOMPARE(t.font.pixelSize(), 40);
            QVERIFY(!t.font.bold() && !t.font.italic() && !t.font.underline());
            QCOMPARE(t.fontcolor, n == 1 ? QColor(255, 255, 255) : QColor(0, 0, 0));
            QCOMPARE(t.fontalpha, 255);
            QVERIFY(!t.outlineswitch && !t.borderswitch && !t.yinyingswitch);
            QCOMPARE(t.outlinecolor, QColor(0, 0, 0));
            QCOMPARE(t.outlinealpha, 255);
            QCOMPARE(t.outlinesize, 6);
            QCOMPARE(t.bordercolor, QColor(0, 0, 0));
            QCOMPARE(t.borderalpha, 255);
            QVERIFY(!t.m_bordersubflag);
            QCOMPARE(t.m_borderscreenflag, n != 1);
            QCOMPARE(t.yinyingcolor, QColor(0, 0, 0, 205));
            QCOMPARE(t.yinyingcoloralpha, 205);
            QCOMPARE(t.yinyingblurnum, 85);
            QCOMPARE(t.yinyingdistance, 5);
            QCOMPARE(t.yinyingangle, 45);
        }
        QCOMPARE(s.track1.m_location, 1);
        QCOMPARE(s.track1.m_location_hanggao, 10.0f);
    }

    void fullCopyTakesEverything()
    {
        const StyleParam source = scrambled();
        StyleParam target;
        // Asserting the difference first shows that the equality after the assignment comes from
        // the assignment itself.
        QVERIFY(target != source);
        target = source;
        QVERIFY(target == source);
        QCOMPARE(target.track5.font.family(), QStringLiteral("Serif"));
        QCOMPARE(target.track1.m_location_hanggao, source.track1.m_location_hanggao);
    }

    void trackCopyKeepsPosition()
    {
        const StyleParam source = scrambled();
        StyleParam target;
        // copyTrackStyle takes every field except m_location and m_location_hanggao, so track 1
        // keeps its default position of 1 and 10 while gaining track 3's look.
        copyTrackStyle(target.track1, source.track3);
        QCOMPARE(target.track1.m_location, 1);
        QCOMPARE(target.track1.m_location_hanggao, 10.0f);
        // The expected value is track 3 with the target's position put back, so == proves that
        // every other field was copied.
        TrackStyle expected = source.track3;
        expected.m_location = 1;
        expected.m_location_hanggao = 10.0f;
        QVERIFY(target.track1 == expected);
    }

    void swapTwiceRestoresAndNeverMovesPosition()
    {
        StyleParam s = scrambled();
        // Position values distinct from track 2's 3 and 88, so a swap that moved them would show.
        s.track1.m_location = 2;
        s.track1.m_location_hanggao = 37.5f;
        const StyleParam original = s;

        // The swap exchanges the styles while each track keeps its own position fields.
        s.swapTracks12();
        QCOMPARE(s.track1.m_location, 2);
        QCOMPARE(s.track1.m_location_hanggao, 37.5f);
        QCOMPARE(s.track1.fontcolor, original.track2.fontcolor);
        QCOMPARE(s.track2.font, original.track1.font);
        QCOMPARE(s.track2.m_location, original.track2.m_location);
        QVERIFY(s.track3 == original.track3);

        // A second swap restores every field, position included.
        s.swapTracks12();
        QVERIFY(s == original);
    }
};

CAPLUME_TEST_MAIN(TestStyleParam)
#include "tst_styleparam.moc"
