/*
 * Unit tests for the style panel's rules, run on a bare StyleParam with no widgets. Slider values
 * go in and out through writeSlider and readSlider, keyed by a track number (1 to 5) and a slider
 * kind (1 to 10). The tests cover percent stepping, labels and maxima, clamping into slider range,
 * colour writes that keep the stored alpha, font toggles, positions, copying one track to the
 * others, and the resets. Data-driven cases pair each `_data` table with a slot of the same name
 * through QFETCH and QTEST.
 */
#include "tests/support/testsupport.h"

#include "core/styleparam.h"
#include "style/stylerules.h"

using namespace StyleRules;

// The style panel's arithmetic and tables, without widgets.
class TestStyleRules : public QObject
{
    Q_OBJECT

private slots:
    void percentStepsMoveOnePercent()
    {
        // Only the kinds shown as a percent of 255 are swept here; width, distance, angle and
        // position step by plain units and have their own rows below.
        for (int kind : {1, 2, 4, 5, 6, 7}) {
            for (int v = 0; v <= 255; ++v) {
                const int p = percentOf255(v);
                const int up = stepUp(kind, v);
                QVERIFY(up >= 0 && up <= 255);
                // A step must move the shown percent by exactly one, even where several raw values
                // share a percent. At the ends the percent stays put: 100 going up, 0 going down.
                QCOMPARE(percentOf255(up), p < 100 ? p + 1 : 100);
                const int down = stepDown(kind, v);
                QVERIFY(down >= 0 && down <= 255);
                QCOMPARE(percentOf255(down), p > 0 ? p - 1 : 0);
            }
        }
    }

    // Each row gives a kind, a start value and the expected results of one step up and one step
    // down.
    void stepPoints_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("up");
        QTest::addColumn<int>("down");
        // 205 shows 80%. 207 is the smallest value showing 81%, and 202 the smallest showing 79%.
        QTest::newRow("205 opacity") << 2 << 205 << 207 << 202;
        // 0 to 3 because 2 still shows 0% (2*100/255 truncates to 0) and 3 shows 1%.
        QTest::newRow("0") << 2 << 0 << 3 << 0;
        // From 255 (100%) down lands on 253, the smallest value that shows 99%.
        QTest::newRow("255") << 4 << 255 << 255 << 253;
        QTest::newRow("1") << 6 << 1 << 3 << 0;
        QTest::newRow("2") << 6 << 2 << 3 << 0;
        // Font size uses the same percent rule: 40 shows 15%, 41 shows 16%, and 36 is the smallest
        // value showing 14%.
        QTest::newRow("font 40 px") << 1 << 40 << 41 << 36;
        // A size above 255 cannot step up, but stepping down still moves one percent: 300 shows
        // 117%, and 296 is the smallest value showing 116%.
        QTest::newRow("font above range") << 1 << 300 << 300 << 296;
        // Width steps by one within 0 to 100 and stops at the top.
        QTest::newRow("width") << 3 << 6 << 7 << 5;
        QTest::newRow("width at top") << 3 << 100 << 100 << 99;
        QTest::newRow("position") << 10 << 10 << 11 << 9;
        // Distance steps by one and stops at 255.
        QTest::newRow("distance") << 8 << 254 << 255 << 253;
        QTest::newRow("distance at top") << 8 << 255 << 255 << 254;
        QTest::newRow("angle") << 9 << 359 << 360 << 358;
        QTest::newRow("angle at top") << 9 << 360 << 360 << 359;
        // An angle past 360 moves in neither direction.
        QTest::newRow("angle beyond") << 9 << 400 << 400 << 400;
    }

    void stepPoints()
    {
        QFETCH(int, kind);
        QFETCH(int, from);
        QTEST(stepUp(kind, from), "up");
        QTEST(stepDown(kind, from), "down");
    }

    // Each row gives a kind, a value, the expected label text and the expected slider maximum.
    void labelsAndRanges_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("maximum");
        QTest::newRow("opacity 255") << 2 << 255 << "100%" << 255;
        // Percent labels truncate: 254 would round to 100 but shows 99%. Likewise 191 shows 74%
        // and 40 shows 15% in the rows below.
        QTest::newRow("opacity 254") << 4 << 254 << "99%" << 255;
        QTest::newRow("opacity 0") << 5 << 0 << "0%" << 255;
        QTest::newRow("box 191") << 5 << 191 << "74%" << 255;
        QTest::newRow("shadow 205") << 6 << 205 << "80%" << 255;
        QTest::newRow("font 40 px") << 1 << 40 << "15%" << 255;
        QTest::newRow("font 96 px") << 1 << 96 << "37%" << 255;
        QTest::newRow("blur 85") << 7 << 85 << "33%" << 255;
        // Width and position show their raw number with a percent sign, since their slider only
        // reaches 100.
        QTest::newRow("width") << 3 << 6 << "6%" << 100;
        // Distance uses a pixel suffix instead of a percent sign.
        QTest::newRow("distance") << 8 << 5 << "5像素" << 255;
        QTest::newRow("angle") << 9 << 45 << "45°" << 360;
        QTest::newRow("position") << 10 << 90 << "90%" << 100;
    }

    void labelsAndRanges()
    {
        QFETCH(int, kind);
        QFETCH(int, value);
        QTEST(sliderLabel(kind, value), "label");
        QTEST(sliderMaximum(kind), "maximum");
    }

    // writeSlider takes the style, track, kind and value. readSlider takes the same keys plus a
    // fallback value.
    void writesReachOnlyTheAddressedTrack()
    {
        StyleParam style;
        style.track2.fontcolor = QColor(10, 20, 30, 255);
        // Writing an opacity also sets the alpha of that track's matching colour, while the RGB
        // stays as it was.
        writeSlider(style, 2, 2, 128);
        QCOMPARE(style.track2.fontalpha, 128);
        QCOMPARE(style.track2.fontcolor, QColor(10, 20, 30, 128));
        QCOMPARE(style.track1, StyleParam().track1);

        // The position belongs to track 1 whatever the current track.
        writeSlider(style, 2, 10, 37);
        QCOMPARE(style.track1.m_location_hanggao, 37.0f);
        // Kind 10 is read from track 1 as well, so any valid track number reads the shared
        // position.
        QCOMPARE(readSlider(style, 2, 10, -1), 37);

        // Outside 1 to 5 there is no record: nothing changes, reads keep.
        const StyleParam before = style;
        // This includes kind 10, so even the shared position needs the given track number to be in
        // 1 to 5.
        for (int kind = 1; kind <= 10; ++kind)
            writeSlider(style, 6, kind, 3);
        writeSlider(style, 0, 2, 3);
        QCOMPARE(style, before);
        // With no record, readSlider returns the fallback it was given.
        QCOMPARE(readSlider(style, 0, 2, 77), 77);
        QVERIFY(!currentTrack(style, 0));
        QVERIFY(!currentTrack(style, 6));
        // currentTrack returns a pointer into the style for tracks 1 to 5 and null otherwise.
        QCOMPARE(currentTrack(style, 5), &style.track5);

        // A font size of 0 keeps the previous size.
        writeSlider(style, 1, 1, 0);
        // 40 is the size of a default-built track. A zero write leaves it unchanged, while 96
        // below is accepted.
        QCOMPARE(style.track1.font.pixelSize(), 40);
        writeSlider(style, 1, 1, 96);
        QCOMPARE(style.track1.font.pixelSize(), 96);
    }

    // Every slider number on every track comes back into its slider's
    // range; the other tracks and the in-range numbers stay as they were.
    void clampBringsEveryNumberIntoRange_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("track");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("bounded");
        // For each kind, `above` is an out-of-range value to store and `maximum` is what clamping
        // should bring it to.
        const struct
        {
            int kind;
            const char *name;
            int above;
            int maximum;
        } kinds[] = {
            {1, "font size", 5000, 255},   {2, "text opacity", 300, 255},  {3, "outline width", 5000, 100},
            {4, "outline opacity", 999, 255}, {5, "box opacity", 256, 255}, {6, "shadow opacity", 4096, 255},
            {7, "blur", 100000, 255},      {8, "distance", 70000, 255},    {9, "angle", 400, 360},
        };
        for (const auto &k : kinds) {
            for (int track = 1; track <= 5; ++track) {
                const QByteArray name = QByteArray(k.name) + ", track " + QByteArray::number(track);
                QTest::newRow(name + ", above") << k.kind << track << k.above << k.maximum;
                // A font size below 1 is never stored (the font refuses it).
                if (k.kind != 1)
                    QTest::newRow(name + ", below") << k.kind << track << -7 << 0;
            }
        }
        // Position is stored on track 1 only, so it gets its own two rows.
        QTest::newRow("position, above") << 10 << 1 << 250 << 100;
        QTest::newRow("position, below") << 10 << 1 << -20 << 0;
    }

    void clampBringsEveryNumberIntoRange()
    {
        QFETCH(int, kind);
        QFETCH(int, track);
        QFETCH(int, stored);
        QFETCH(int, bounded);
        StyleParam style;
        writeSlider(style, track, kind, stored);
        // A slider write stores values outside the slider range unchanged; only clampToSliders
        // bounds them.
        QCOMPARE(readSlider(style, track, kind, -1), stored);
        StyleParam expected = style;
        // The expected style is built with a slider write of the bounded value, so it carries the
        // same colour alpha a write would set.
        writeSlider(expected, track, kind, bounded);

        clampToSliders(style);
        QCOMPARE(readSlider(style, track, kind, -1), bounded);
        // An opacity takes its colour's alpha along, as a slider write does.
        QCOMPARE(style, expected);

        // In range, nothing moves.
        const StyleParam inRange = style;
        // A second clamp must leave the already-bounded style unchanged.
        clampToSliders(style);
        QCOMPARE(style, inRange);
    }

    // writeColor takes the track and a colour slot (1 is the text colour, 4 the shadow colour) and
    // returns the swatch's style sheet.
    void colourKeepsTheTrackOpacity()
    {
        StyleParam style;
        style.track2.fontalpha = 128;
        const QString sheet = writeColor(style, 2, 1, QColor(255, 0, 0));
        // The alpha comes from the stored fontalpha (128), not from the opaque colour passed in.
        QCOMPARE(style.track2.fontcolor, QColor(255, 0, 0, 128));
        QCOMPARE(sheet, QStringLiteral("background-color: rgba(255, 0, 0, 128);"));
        QCOMPARE(style.track1, StyleParam().track1);
        // swatchSheetFor rebuilds the same sheet from the stored style.
        QCOMPARE(swatchSheetFor(style, 2, 1), sheet);

        const StyleParam before = style;
        // A track outside 1 to 5 or an unknown slot returns an empty sheet and writes nothing.
        QVERIFY(writeColor(style, 7, 1, Qt::green).isEmpty());
        QVERIFY(writeColor(style, 1, 5, Qt::green).isEmpty());
        QCOMPARE(style, before);
        QVERIFY(swatchSheetFor(style, 1, 0).isEmpty());

        style.track3.yinyingcoloralpha = 60;
        writeColor(style, 3, 4, QColor(1, 2, 3));
        // The shadow colour takes its alpha from yinyingcoloralpha in the same way.
        QCOMPARE(style.track3.yinyingcolor, QColor(1, 2, 3, 60));
    }

    void fontToggles_data()
    {
        QTest::addColumn<int>("weight");
        QTest::addColumn<int>("slant");
        QTest::addColumn<bool>("underline");
        QTest::addColumn<int>("toggle");
        QTest::addColumn<int>("weightAfter");
        QTest::addColumn<int>("slantAfter");
        QTest::addColumn<bool>("underlineAfter");
        const int normal = QFont::StyleNormal, italic = QFont::StyleItalic, oblique = QFont::StyleOblique;
        const int bold = int(FontToggle::Bold), it = int(FontToggle::Italic), un = int(FontToggle::Underline);
        // Weight 63 already counts as bold, so toggling bold turns it off and leaves weight 50.
        QTest::newRow("63 counts as bold") << 63 << normal << false << bold << 50 << normal << false;
        // Toggling italic also brings a weight counted as bold to exactly 75.
        QTest::newRow("63 kept bold at 75") << 63 << normal << false << it << 75 << italic << false;
        // 57 is below the bold test, so toggling bold sets 75.
        QTest::newRow("57 is not bold") << 57 << normal << false << bold << 75 << normal << false;
        QTest::newRow("oblique counts as italic") << 50 << oblique << false << it << 50 << normal << false;
        // Any toggle rewrites an oblique slant as italic, because oblique counts as italic.
        QTest::newRow("oblique becomes italic") << 50 << oblique << false << bold << 75 << italic << false;
        QTest::newRow("underline on") << 50 << oblique << false << un << 50 << italic << true;
        // Toggling underline off leaves weight and slant as they were.
        QTest::newRow("underline off") << 75 << normal << true << un << 75 << normal << false;
    }

    void fontToggles()
    {
        QFETCH(int, weight);
        QFETCH(int, slant);
        QFETCH(bool, underline);
        QFETCH(int, toggle);
        QFont font(QStringLiteral("微软雅黑"));
        font.setWeight(weight);
        font.setStyle(QFont::Style(slant));
        font.setUnderline(underline);
        toggleFont(font, FontToggle(toggle));
        QTEST(font.weight(), "weightAfter");
        QTEST(int(font.style()), "slantAfter");
        QTEST(font.underline(), "underlineAfter");
    }

    void positions_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<float>("percent");
        // Position codes 1, 2 and 3 map to 10, 50 and 90 percent, all stored on track 1.
        QTest::newRow("bottom") << 1 << 10.0f;
        QTest::newRow("middle") << 2 << 50.0f;
        QTest::newRow("top") << 3 << 90.0f;
    }

    void positions()
    {
        QFETCH(int, code);
        StyleParam style;
        setPosition(style, code);
        QCOMPARE(style.track1.m_location, code);
        QTEST(style.track1.m_location_hanggao, "percent");
        // Setting the position must not touch any other track.
        QCOMPARE(style.track2, StyleParam().track2);
    }

    void applyToAllCopiesTheListedFields()
    {
        StyleParam style;
        TrackStyle &src = style.track2;
        src.font = QFont(QStringLiteral("Some Face"));
        src.font.setPixelSize(77);
        src.font.setWeight(75);
        src.font.setUnderline(true);
        src.fontcolor = QColor(1, 2, 3, 90);
        src.fontalpha = 90;
        src.outlineswitch = true;
        src.outlinecolor = QColor(4, 5, 6, 80);
        src.outlinealpha = 80;
        src.outlinesize = 9;
        src.borderswitch = true;
        src.m_bordersubflag = true;
        src.m_borderscreenflag = false;
        src.bordercolor = QColor(7, 8, 9, 70);
        src.borderalpha = 70;
        src.yinyingswitch = true;
        src.yinyingcolor = QColor(10, 11, 12, 60);
        src.yinyingcoloralpha = 60;
        src.yinyingblurnum = 12;
        src.yinyingdistance = 13;
        src.yinyingangle = 140;
        style.track3.font.setItalic(true);
        style.track1.m_location = 3;
        style.track1.m_location_hanggao = 90.0f;

        // Tracks 1, 3, 4 and 5 take track 2's values. Of the font, only family and pixel size are
        // copied; bold, italic and underline stay as each target had them.
        applyToAll(style, 2);
        for (int n : {1, 3, 4, 5}) {
            const TrackStyle &t = style.track(n);
            QCOMPARE(t.font.pixelSize(), 77);
            QCOMPARE(t.font.family(), QStringLiteral("Some Face"));
            QCOMPARE(t.font.weight(), 50);
            QVERIFY(!t.font.underline());
            // Only track 3 was italic before the copy, and it keeps that.
            QCOMPARE(t.font.italic(), n == 3);
            QCOMPARE(t.fontcolor, src.fontcolor);
            QCOMPARE(t.fontalpha, 90);
            QVERIFY(t.outlineswitch);
            QCOMPARE(t.outlinecolor, src.outlinecolor);
            QCOMPARE(t.outlinealpha, 80);
            QCOMPARE(t.outlinesize, 9);
            QVERIFY(t.borderswitch);
            QVERIFY(t.m_bordersubflag);
            QVERIFY(!t.m_borderscreenflag);
            QCOMPARE(t.bordercolor, src.bordercolor);
            QCOMPARE(t.borderalpha, 70);
            QVERIFY(t.yinyingswitch);
            QCOMPARE(t.yinyingcolor, src.yinyingcolor);
            QCOMPARE(t.yinyingcoloralpha, 60);
            QCOMPARE(t.yinyingblurnum, 12);
            QCOMPARE(t.yinyingdistance, 13);
            QCOMPARE(t.yinyingangle, 140);
        }
        // The position on track 1 is not part of the copy.
        QCOMPARE(style.track1.m_location, 3);
        QCOMPARE(style.track1.m_location_hanggao, 90.0f);

        // No source record: nothing is copied.
        const StyleParam before = style;
        // A source outside 1 to 5 copies nothing.
        applyToAll(style, 0);
        applyToAll(style, 6);
        QCOMPARE(style, before);
    }

    void resets_data()
    {
        // Each reset restores only its own group of fields.
        QTest::addColumn<int>("which"); // 0 outline, 1 box, 2 shadow
        QTest::newRow("outline") << 0;
        QTest::newRow("box") << 1;
        QTest::newRow("shadow") << 2;
    }

    void resets()
    {
        QFETCH(int, which);
        TrackStyle t;
        t.outlineswitch = t.borderswitch = t.yinyingswitch = true;
        t.outlinecolor = QColor(1, 1, 1, 9);
        t.outlinealpha = 9;
        t.outlinesize = 30;
        t.bordercolor = QColor(2, 2, 2, 9);
        t.borderalpha = 9;
        // setBorderFit is called here so the box reset has fit flags to restore.
        setBorderFit(t, true);
        t.yinyingcolor = QColor(3, 3, 3, 9);
        t.yinyingcoloralpha = 9;
        t.yinyingblurnum = t.yinyingdistance = t.yinyingangle = 9;
        TrackStyle expected = t;
        if (which == 0) {
            resetOutline(t);
            // The outline reset gives white, while resetToDefault gives a black outline colour.
            expected.outlinecolor = QColor(255, 255, 255, 255);
            expected.outlinealpha = 255;
            expected.outlinesize = 6;
        } else if (which == 1) {
            resetBorder(t);
            // The box reset restores alpha 191 in both the colour and its alpha field, and puts
            // the fit flags back to not-sub and screen.
            expected.bordercolor = QColor(0, 0, 0, 191);
            expected.borderalpha = 191;
            expected.m_bordersubflag = false;
            expected.m_borderscreenflag = true;
        } else {
            resetShadow(t);
            expected.yinyingcolor = QColor(0, 0, 0, 205);
            expected.yinyingcoloralpha = 205;
            expected.yinyingblurnum = 85;
            expected.yinyingdistance = 5;
            expected.yinyingangle = 45;
        }
        // The switch itself stays.
        QCOMPARE(t, expected);
    }

    void resetToDefaultLook()
    {
        StyleParam style;
        style.frameNum = 2;
        style.backimgfile1 = QStringLiteral("/tmp/border.png");
        style.nametitle = QStringLiteral("template");
        for (int n = 1; n <= 5; ++n) {
            TrackStyle &t = style.track(n);
            t.font = QFont(QStringLiteral("Other %1").arg(n));
            t.font.setPixelSize(20 + n);
            t.font.setWeight(75);
            t.font.setItalic(true);
            t.font.setUnderline(true);
            t.fontcolor = QColor(200, 100, 50, 10);
            t.fontalpha = 10;
            t.outlineswitch = t.borderswitch = t.yinyingswitch = true;
            t.outlinesize = 30;
            setBorderFit(t, true);
            t.yinyingangle = 300;
        }
        style.track1.m_location = 3;
        style.track1.m_location_hanggao = 77.0f;

        // resetToDefault resets every track's look and the position, but keeps frameNum, the
        // background file and the title.
        resetToDefault(style);
        QCOMPARE(style.frameNum, 2);
        QCOMPARE(style.backimgfile1, QStringLiteral("/tmp/border.png"));
        QCOMPARE(style.nametitle, QStringLiteral("template"));
        QCOMPARE(style.track1.m_location, 1);
        QCOMPARE(style.track1.m_location_hanggao, 10.0f);
        for (int n = 1; n <= 5; ++n) {
            const TrackStyle &t = style.track(n);
            // Only tracks 1 and 2 get the default family and 40-pixel size; tracks 3 to 5 keep
            // theirs. Weight, italic and underline are cleared on all five.
            QCOMPARE(t.font.family(), n <= 2 ? QStringLiteral("微软雅黑") : QStringLiteral("Other %1").arg(n));
            QCOMPARE(t.font.pixelSize(), n <= 2 ? 40 : 20 + n);
            QCOMPARE(t.font.weight(), 50);
            QVERIFY(!t.font.italic());
            QVERIFY(!t.font.underline());
            // Text and outline colours reset to opaque black. Box and shadow get their own default
            // alphas of 191 and 205.
            QCOMPARE(t.fontcolor, QColor(0, 0, 0, 255));
            QCOMPARE(t.fontalpha, 255);
            QVERIFY(!t.outlineswitch);
            QCOMPARE(t.outlinecolor, QColor(0, 0, 0, 255));
            QCOMPARE(t.outlinealpha, 255);
            QCOMPARE(t.outlinesize, 6);
            QVERIFY(!t.borderswitch);
            QVERIFY(!t.m_bordersubflag);
            QVERIFY(t.m_borderscreenflag);
            QCOMPARE(t.bordercolor, QColor(0, 0, 0, 191));
            QCOMPARE(t.borderalpha, 191);
            QVERIFY(!t.yinyingswitch);
            QCOMPARE(t.yinyingcolor, QColor(0, 0, 0, 205));
            QCOMPARE(t.yinyingcoloralpha, 205);
            QCOMPARE(t.yinyingblurnum, 85);
            QCOMPARE(t.yinyingdistance, 5);
            QCOMPARE(t.yinyingangle, 45);
        }
    }
};

CAPLUME_TEST_MAIN(TestStyleRules)
#include "tst_stylerules.moc"
