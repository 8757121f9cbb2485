#include "tests/support/testsupport.h"

#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>

#include <functional>

#include "core/displaytext.h"
#include "core/global.h"
#include "core/subtitleentry.h"
#include "editor/form.h"
#include "editor/trackpainter.h"
#include "player/overlayplacement.h"
#include "player/videtopform.h"

namespace {

using TestSupport::cue;

const QRgb Background = qRgb(36, 36, 38);
const QRgb Row1Fill = QColor("#253f4c").rgb();
const QRgb Row2Fill = QColor("#2F544F").rgb();
const QRgb RedFill = QColor("#66191b").rgb();

QImage renderWhole(Form &form)
{
    QImage image(form.size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    form.render(&image);
    return image;
}

// The part of the track the viewport shows.
QImage renderView(Form &form, int scroll, int viewWidth)
{
    QImage image(viewWidth, form.height(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    form.render(&image, QPoint(), QRegion(scroll, 0, viewWidth, form.height()));
    return image;
}

QRgb at(const QImage &image, int x, int y)
{
    return image.pixel(x, y) | 0xff000000;
}

} // namespace

// What the track looks like: rendered into an image and read at a few
// pixels inside the blocks, away from edges and texts.
class TestFormPaint : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        Global::Ismorelanguagesub = false;
        Global::m_allMoveMode = false;
    }

    void emptyTrack()
    {
        Form form;
        form.resize(1000, 160);
        form.setduration(100000);
        form.setviewwidth(1000);
        form.setcurtime(50000);
        const QImage image = renderWhole(form);
        QCOMPARE(at(image, 300, 150), Background);
        QCOMPARE(at(image, 330, 22), qRgb(31, 31, 33));
        QVERIFY(qRed(at(image, 300, 65)) < 34);
        // The play cursor (antialiased over two columns).
        QVERIFY(qBlue(at(image, 500, 100)) > 120);
        QCOMPARE(at(image, 500, 4), qRgb(41, 171, 226));
        // The hint text lies in the middle of the visible part.
        bool textInMiddle = false;
        for (int x = 440; x < 560 && !textInMiddle; ++x)
            for (int y = 40; y < 60 && !textInMiddle; ++y)
                textInMiddle = qRed(at(image, x, y)) > 100;
        QVERIFY(textInMiddle);
        QCOMPARE(at(image, 100, 48), Background);
    }

    // A gap under 20 ms shifts the second block one pixel right and makes
    // it one pixel narrower; 20 ms or more draws it where it is.
    void seamBetweenCloseBlocks()
    {
        auto render = [](int secondStart) {
            Form form;
            form.resize(1000, 160);
            form.setduration(100000);
            form.setviewwidth(1000);
            form.setcurtime(90000);
            form.model()->replaceCues({cue(10000, 20000), cue(secondStart, 30000)});
            return renderWhole(form);
        };
        const QImage gap10 = render(20010);
        const QImage gap20 = render(20020);
        const QImage oneRight = render(20100);
        // All three starts fall on pixel 200.
        QVERIFY(gap10 != gap20);
        QCOMPARE(gap10, oneRight);
        QCOMPARE(at(gap20, 250, 44), Row1Fill);
    }

    void selectedCueOutsideTheView()
    {
        Form form;
        form.resize(1000, 160);
        form.setduration(100000);
        form.setviewwidth(300);
        form.setcurtime(0);
        form.model()->replaceCues({cue(10000, 20000), cue(60000, 70000), cue(80000, 90000)});
        form.setcurtime(65000); // selects the middle cue
        QCOMPARE(form.model()->selIndex(), 1);
        const QImage image = renderWhole(form);
        QCOMPARE(at(image, 150, 44), Row1Fill);
        // Selected: white frame, inner box.
        QCOMPARE(at(image, 602, 30), qRgb(255, 255, 255));
        QCOMPARE(at(image, 680, 44), Row1Fill);
        // Out of view and not selected: not drawn.
        QCOMPARE(at(image, 850, 44), Background);
    }

    void cuePartlyInView()
    {
        Form form;
        form.resize(1000, 160);
        form.setduration(100000);
        form.setviewwidth(300);
        form.setcurtime(0);
        form.model()->replaceCues({cue(20000, 40000)});
        form.setscrollpos(300);
        // Starts left of the view, ends inside it.
        const QImage image = renderView(form, 300, 300);
        QCOMPARE(at(image, 50, 44), Row1Fill);
    }

    void placesAfterScrolling_data()
    {
        QTest::addColumn<int>("pps");
        QTest::newRow("100 px/s") << 100;
        QTest::newRow("200 px/s") << 200;
    }

    // Blocks follow the track's own mapping at every zoom.
    void placesAfterScrolling()
    {
        QFETCH(int, pps);
        const int duration = 150000;
        const int width = duration / 1000 * pps;
        Form form;
        form.resize(width, 160);
        form.setduration(duration);
        form.setpixelpersecond(pps);
        form.setviewwidth(1000);
        form.setcurtime(0);
        form.model()->replaceCues({cue(100000, 104000), cue(130000, 140000)});

        const int scroll = 100 * pps - 100;
        form.setscrollpos(scroll);
        QImage view = renderView(form, scroll, 1000);
        // The block of 100 s to 104 s starts 100 px into the view.
        QCOMPARE(at(view, 100 + 2 * pps, 44), Row1Fill);
        QCOMPARE(at(view, 90, 44), Background);
        QCOMPARE(at(view, 100 + 4 * pps + 10, 44), Background);
        // The second cue lies right of the view.
        const int secondX = 130 * pps - scroll + 50;
        if (secondX < 1000)
            QCOMPARE(at(view, secondX, 44), Background);
    }

    void stripsCoverTheirSeconds()
    {
        // Painter level: the pictures are handed in as they are cached.
        QImage strip(3000, 96, QImage::Format_ARGB32);
        strip.fill(Qt::red);
        QMap<int, QImage> strips;
        strips.insert(0, strip);
        QImage shortStrip(1500, 96, QImage::Format_ARGB32);
        shortStrip.fill(Qt::blue);
        strips.insert(120, shortStrip);

        for (int pps : {50, 100, 200}) {
            QList<SubtitleEntry *> cues;
            TrackPaintState s;
            s.width = 150 * pps;
            s.height = 160;
            s.duration = 150000;
            s.pixelPerSecond = pps;
            s.viewWidth = s.width;
            s.cues = &cues;
            s.strips = &strips;
            s.hasMedia = true;
            s.mediaSeconds = 150;
            QImage image(s.width, s.height, QImage::Format_ARGB32);
            QPainter painter(&image);
            TrackPainter::paint(painter, s, image.rect());
            painter.end();
            QCOMPARE(at(image, 60 * pps - 2, 140), qRgb(255, 0, 0));
            // Stretch 60 has no picture.
            QCOMPARE(at(image, 60 * pps + 2, 140), Background);
            QCOMPARE(at(image, 90 * pps, 140), Background);
            QCOMPARE(at(image, 120 * pps + 2, 140), qRgb(0, 0, 255));
            QCOMPARE(at(image, 150 * pps - 2, 140), qRgb(0, 0, 255));
        }
    }

    void redBlocks_data()
    {
        QTest::addColumn<bool>("twoLanguage");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("overlay");
        QTest::addColumn<QRgb>("row1");
        QTest::addColumn<QRgb>("row2");

        QTest::newRow("fits") << false << "ok" << true << Row1Fill << Background;
        QTest::newRow("too long") << false << "LONG" << true << RedFill << Background;
        QTest::newRow("no overlay, nothing red") << false << "LONG" << false << Row1Fill << Background;
        QTest::newRow("two rows, second too long") << true << "ok\nLONG" << true << Row1Fill << RedFill;
        QTest::newRow("three lines: both red") << true << "a\nb\nc" << true << RedFill << RedFill;
        QTest::newRow("three lines without overlay") << true << "a\nb\nc" << false << Row1Fill
                                                      << Row2Fill;
    }

    void redBlocks()
    {
        QFETCH(bool, twoLanguage);
        QFETCH(QString, text);
        QFETCH(bool, overlay);
        QFETCH(QRgb, row1);
        QFETCH(QRgb, row2);
        QList<SubtitleEntry *> cues{cue(10000, 60000, text)};
        TrackPaintState s;
        s.width = 1000;
        s.height = 160;
        s.duration = 100000;
        s.viewWidth = 1000;
        s.twoLanguage = twoLanguage;
        s.cues = &cues;
        if (overlay)
            s.exceeds = [](const QString &t) { return t.contains(QLatin1String("LONG")); };
        QImage image(s.width, s.height, QImage::Format_ARGB32);
        QPainter painter(&image);
        TrackPainter::paint(painter, s, image.rect());
        painter.end();
        qDeleteAll(cues);
        QCOMPARE(at(image, 550, 44), row1);
        QCOMPARE(at(image, 550, 90), row2);
    }

    // Blocks narrower than a pixel are filled per column span; the picture
    // is the one of filling every block, at every scale and scroll value,
    // with red blocks, a selection and wider blocks among them.
    void narrowBlocksMergeToTheSamePicture_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("scroll");
        QTest::addColumn<bool>("twoLanguage");
        QTest::addColumn<int>("shift");
        QTest::newRow("20 ms a pixel, start") << 30000 << 0 << false << 0;
        QTest::newRow("20 ms a pixel, middle, selected in view") << 30000 << 14000 << false << 0;
        QTest::newRow("5 ms a pixel") << 120000 << 61000 << false << 0;
        QTest::newRow("1 s a pixel: the whole track in view") << 600 << 0 << false << 0;
        QTest::newRow("two languages") << 30000 << 14500 << true << 0;
        QTest::newRow("during a move-all drag") << 30000 << 14000 << false << 2345;
    }

    void narrowBlocksMergeToTheSamePicture()
    {
        QFETCH(int, width);
        QFETCH(int, scroll);
        QFETCH(bool, twoLanguage);
        QFETCH(int, shift);
        const int duration = 600000;
        // Runs of dense short cues (3 to 9 ms apart), some long ones, gaps.
        QList<SubtitleEntry *> cues;
        int t = 0;
        for (int i = 0; t < duration - 5000; ++i) {
            const int length = i % 97 == 0 ? 2500 : 1 + i % 6;
            const QString text = (i % 13 == 0 ? QStringLiteral("LONG ") : QString()) + QString::number(i)
                                 + (twoLanguage ? QStringLiteral("\n第二行") : QString());
            cues << cue(t, t + length, text);
            t += length + (i % 211 == 0 ? 700 : 2 + i % 7);
        }
        TrackPaintState s;
        s.width = width;
        s.height = 160;
        s.duration = duration;
        s.scrollPos = scroll;
        s.viewWidth = qMin(1500, width);
        s.curTime = duration / 3;
        s.selIndex = 5001;
        s.twoLanguage = twoLanguage;
        s.track = twoLanguage ? 2 : 0;
        s.timeShift = shift;
        s.cues = &cues;
        s.exceeds = [](const QString &text) { return text.startsWith(QLatin1String("LONG")); };
        const QRect view(scroll, 0, s.viewWidth, s.height);
        auto render = [&](bool merge) {
            s.mergeNarrow = merge;
            QImage image(width, s.height, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::black);
            QPainter painter(&image);
            TrackPainter::paint(painter, s, view);
            painter.end();
            return image.copy(view);
        };
        const QImage merged = render(true);
        const QImage each = render(false);
        qDeleteAll(cues);
        // The view shows blocks, not only background.
        int blockPixels = 0;
        for (int x = 0; x < merged.width(); ++x)
            blockPixels += at(merged, x, 44) != Background;
        QVERIFY2(blockPixels > merged.width() / 4, qPrintable(QString::number(blockPixels)));
        QCOMPARE(merged, each);
    }

    // A huge cue reaches the border check (and the block's text) cut to its
    // beginning, in both layouts; the cue keeps its whole text.
    void hugeTextIsCheckedCut_data()
    {
        QTest::addColumn<bool>("twoLanguage");
        QTest::newRow("one language") << false;
        QTest::newRow("two languages") << true;
    }

    void hugeTextIsCheckedCut()
    {
        QFETCH(bool, twoLanguage);
        const QString text = QString(2000000, QLatin1Char('w')) + QStringLiteral("\nsecond");
        QList<SubtitleEntry *> cues{cue(10000, 60000, text)};
        TrackPaintState s;
        s.width = 1000;
        s.height = 160;
        s.duration = 100000;
        s.viewWidth = 1000;
        s.twoLanguage = twoLanguage;
        s.cues = &cues;
        int longest = 0;
        s.exceeds = [&longest](const QString &t) {
            longest = qMax(longest, int(t.size()));
            return false;
        };
        QImage image(s.width, s.height, QImage::Format_ARGB32);
        QPainter painter(&image);
        TrackPainter::paint(painter, s, image.rect());
        painter.end();
        QCOMPARE(cues.first()->text, text);
        qDeleteAll(cues);
        QVERIFY(longest > 0);
        QVERIFY2(longest <= kDisplayTextChars, qPrintable(QString::number(longest)));
    }

    // The track answers the border question itself, once a text: the red
    // blocks and columns it draws are those the overlay's own verdict
    // gives, at zooms from several cues a pixel to whole texts in view.
    void borderMarksFollowTheOverlay_data()
    {
        QTest::addColumn<int>("msPerPixel");
        QTest::addColumn<bool>("twoLanguage");
        QTest::newRow("dense, 20 ms a pixel") << 20 << false;
        QTest::newRow("5 ms a pixel") << 5 << false;
        QTest::newRow("1 ms a pixel, texts in the blocks") << 1 << false;
        QTest::newRow("two languages, 20 ms a pixel") << 20 << true;
        QTest::newRow("two languages, 2 ms a pixel") << 2 << true;
    }
    void borderMarksFollowTheOverlay()
    {
        QFETCH(int, msPerPixel);
        QFETCH(bool, twoLanguage);
        Global::Ismorelanguagesub = twoLanguage;
        QTemporaryDir dir;
        QImage border(2560, 100, QImage::Format_ARGB32);
        border.fill(Qt::transparent);
        const QString borderFile = dir.filePath(QStringLiteral("border.png"));
        QVERIFY(border.save(borderFile));
        const StyleParam saved = Global::m_config_StyleParam;
        Global::m_config_StyleParam.frameNum = 1;
        Global::m_config_StyleParam.backimgfile1 = borderFile;
        videtopform overlay;
        overlay.resize(640, 360);

        // Texts of every length around the border's room, ten cues every
        // 40 ms: several a pixel column at the coarsest zoom.
        const QString phrase = QStringLiteral("第1句字幕 Office waffle, AVATAR To Yo. ");
        const int duration = 120000;
        QList<SubtitleEntry *> cues;
        for (int i = 0; i < 3000; ++i) {
            QString text = phrase.repeated(2).left(8 + i % 40);
            if (twoLanguage)
                text = phrase.left(i % 7) + QLatin1Char('\n') + text;
            cues << cue(i * 40, i * 40 + 4 + i % 30, text);
        }
        Form form;
        form.resize(duration / msPerPixel, 160);
        form.setduration(duration);
        form.setviewwidth(1500);
        form.setcurtime(duration - 1000);
        form.model()->replaceCues(cues);
        const int scroll = qMax(0, form.width() / 3 - 700);
        form.setscrollpos(scroll);
        const QRect view(scroll, 0, 1500, 160);

        QImage shown(view.size(), QImage::Format_ARGB32_Premultiplied);
        shown.fill(Qt::black);
        form.render(&shown, QPoint(), QRegion(view));

        // The same track painted with the overlay asked for every text.
        TrackPaintState s;
        s.width = form.width();
        s.height = form.height();
        s.duration = duration;
        s.curTime = form.getcurtime();
        s.selIndex = form.model()->selIndex();
        s.track = form.model()->track();
        s.pixelPerSecond = 50;
        s.scrollPos = scroll;
        s.viewWidth = 1500;
        s.twoLanguage = twoLanguage;
        s.cues = form.model()->list();
        s.exceeds = [&overlay](const QString &text) { return overlay.textExceedsBorder(text); };
        QImage expected(view.size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::black);
        QPainter painter(&expected);
        painter.setFont(form.font());
        painter.translate(-scroll, 0);
        TrackPainter::paint(painter, s, view);
        painter.end();
        Global::m_config_StyleParam = saved;

        // Both red and plain blocks are in view.
        const QRgb redOutline = QColor("#920f10").rgb();
        int red = 0;
        int plain = 0;
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb c = at(shown, x, twoLanguage ? 85 : 44);
            if (c == RedFill || c == redOutline)
                ++red;
            else if (c != Background && c != qRgb(38, 38, 41) && c != qRgb(48, 48, 51))
                ++plain;
        }
        QVERIFY2(red > 20 && plain > 20, qPrintable(QStringLiteral("%1 red, %2 plain").arg(red).arg(plain)));
        QCOMPARE(shown, expected);
    }

    void borderVerdictsAreCached()
    {
        BorderFitCache cache;
        int asked = 0;
        auto ask = [&asked](const QString &t) {
            ++asked;
            return t.size() > 3;
        };
        StyleParam style;
        cache.update(style, QStringLiteral("a.srt"), 800, 1.0f);
        QVERIFY(cache.exceeds(QStringLiteral("long"), ask));
        QVERIFY(!cache.exceeds(QStringLiteral("ok"), ask));
        QVERIFY(cache.exceeds(QStringLiteral("long"), ask));
        cache.update(style, QStringLiteral("a.srt"), 800, 1.0f);
        QVERIFY(!cache.exceeds(QStringLiteral("ok"), ask));
        QCOMPARE(asked, 2);

        // Every change of what the verdict depends on asks again.
        cache.update(style, QStringLiteral("a.srt"), 640, 1.0f);
        cache.exceeds(QStringLiteral("ok"), ask);
        cache.update(style, QStringLiteral("a.srt"), 640, 0.5f);
        cache.exceeds(QStringLiteral("ok"), ask);
        cache.update(style, QStringLiteral("b.srt"), 640, 0.5f);
        cache.exceeds(QStringLiteral("ok"), ask);
        style.track1.outlinesize += 4;
        cache.update(style, QStringLiteral("b.srt"), 640, 0.5f);
        cache.exceeds(QStringLiteral("ok"), ask);
        QCOMPARE(asked, 6);
    }

    void twoLanguageRowsAndMoveAll()
    {
        Global::Ismorelanguagesub = true;
        Form form;
        form.resize(1000, 160);
        form.setduration(100000);
        form.setviewwidth(1000);
        form.setcurtime(0);
        form.model()->replaceCues({cue(10000, 30000, QStringLiteral("a\nb")),
                                   cue(50000, 70000, QStringLiteral("c\nd"))});
        form.settrack(2);
        QImage image = renderWhole(form);
        // Row backgrounds: the chosen row is the lighter one.
        QCOMPARE(at(image, 900, 30), qRgb(38, 38, 41));
        QCOMPARE(at(image, 900, 80), qRgb(48, 48, 51));
        QCOMPARE(at(image, 250, 44), Row1Fill);
        QCOMPARE(at(image, 250, 90), Row2Fill);
        // The second separator darkens its row.
        QVERIFY(qRed(at(image, 620, 107)) < 34);

        // Move-all: every block in its selected style (white frame).
        Global::m_allMoveMode = true;
        image = renderWhole(form);
        QCOMPARE(at(image, 250, 44), Row1Fill);
        const QRgb frame = at(image, 502, 30);
        QVERIFY(qRed(frame) > 150 && qGreen(frame) > 150);
    }

    // At a fractional scale the selected inner box starts at int(27 s) and
    // int(68 s), not one scaled pixel below the block's own top.
    void selectedInnerBoxAtFractionalScale()
    {
        Global::m_scale = 1.75;
        QList<SubtitleEntry *> cues{cue(10000, 60000, QString())};
        TrackPaintState s;
        s.width = 1000;
        s.height = 240;
        s.duration = 100000;
        s.viewWidth = 1000;
        s.selIndex = 0;
        s.twoLanguage = true;
        s.cues = &cues;
        QImage image(s.width, s.height, QImage::Format_ARGB32);
        QPainter painter(&image);
        TrackPainter::paint(painter, s, image.rect());
        painter.end();
        qDeleteAll(cues);
        Global::m_scale = 1.0;
        // Row 1: frame top at 45, inner box from 47; row 2: frame at 117,
        // inner box from 119. The pixel above each box is half white.
        for (int top : {47, 119}) {
            QVERIFY2(qRed(at(image, 550, top - 1)) > 100, qPrintable(QString::number(top)));
            QCOMPARE(qRed(at(image, 550, top + 2)), qRed(top < 100 ? Row1Fill : Row2Fill));
        }
    }

    // The play cursor, the text box and drags repaint only part of the
    // track: what the window shows afterwards must be what a whole repaint
    // draws.
    void partialRepaintsLeaveTheWholePicture_data()
    {
        QTest::addColumn<bool>("twoLanguage");
        QTest::newRow("one language") << false;
        QTest::newRow("two languages") << true;
    }
    void partialRepaintsLeaveTheWholePicture()
    {
        QFETCH(bool, twoLanguage);
        Global::Ismorelanguagesub = twoLanguage;
        Form form;
        form.setFixedSize(1000, 160);
        form.setduration(100000);
        form.setviewwidth(1000);
        form.setcurtime(0);
        form.settrack(1);
        // Touching neighbours (seams), a gap of 10 ms and a free cue.
        form.model()->replaceCues({cue(10000, 20000, QStringLiteral("一\nfirst")),
                                   cue(20000, 30000, QStringLiteral("二\nsecond")),
                                   cue(30010, 40000, QStringLiteral("三\nthird")),
                                   cue(60000, 70000, QStringLiteral("四\nfourth"))});
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        // Each event is painted before the next, as in the event loop.
        auto mouseAt = [&form](QEvent::Type type, int x, int y) {
            TestSupport::sendMouse(&form, type, QPoint(x, y), form.mapToGlobal(QPoint(x, y)));
            QCoreApplication::processEvents();
        };
        auto mouse = [&mouseAt](QEvent::Type type, int x) { mouseAt(type, x, 44); };
        const QList<QPair<QString, std::function<void()>>> steps{
            {QStringLiteral("play into a cue"), [&] { form.setcurtime(25000); }},
            {QStringLiteral("play to another cue"), [&] { form.setcurtime(65000); }},
            {QStringLiteral("play into a gap"), [&] { form.setcurtime(50000); }},
            {QStringLiteral("type"), [&] { form.setsegmenttext(QStringLiteral("改\nchanged text")); }},
            {QStringLiteral("play time only"), [&] { form.model()->setPlayTime(5000); }},
            {QStringLiteral("drag a block"),
             [&] {
                 mouse(QEvent::MouseButtonPress, 650);
                 for (int x = 640; x >= 420; x -= 20)
                     mouse(QEvent::MouseMove, x);
                 mouse(QEvent::MouseButtonRelease, 420);
             }},
            // The moved block now touches the third one; pulling the third
            // one's end back frees its neighbour of the seam.
            {QStringLiteral("stretch an end away from a neighbour"),
             [&] {
                 mouse(QEvent::MouseButtonPress, 400);
                 for (int x = 395; x >= 350; x -= 5)
                     mouse(QEvent::MouseMove, x);
                 mouse(QEvent::MouseButtonRelease, 350);
             }},
            {QStringLiteral("drag the play cursor"),
             [&] {
                 const int x = int(qint64(form.getcurtime()) * 1000 / 100000);
                 mouseAt(QEvent::MouseButtonPress, x, 4);
                 for (int to = x + 30; to <= x + 300; to += 30)
                     mouseAt(QEvent::MouseMove, to, 4);
                 mouseAt(QEvent::MouseButtonRelease, x + 300, 4);
             }},
        };
        for (const auto &step : steps) {
            step.second();
            QCoreApplication::processEvents();
            const QImage shown = form.screen()->grabWindow(form.winId()).toImage().convertToFormat(QImage::Format_RGB32);
            const QImage whole = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
            QVERIFY2(shown == whole, qPrintable(step.first));
        }
        // The steps did change the cues.
        QCOMPARE(form.model()->list()->at(3)->text, QStringLiteral("改\nchanged text"));
        QCOMPARE(form.model()->list()->at(3)->start, 40000);
        QCOMPARE(form.model()->list()->at(2)->end, 35000);
    }

    void rulerLabels()
    {
        QCOMPARE(TrackPainter::mstorulertext(0), QStringLiteral("00:00:00"));
        QCOMPARE(TrackPainter::mstorulertext(3723000), QStringLiteral("01:02:03"));
        QCOMPARE(TrackPainter::mstorulertext(86400000 + 5000), QStringLiteral("00:00:05"));
    }

    void firstVisibleCue()
    {
        QList<SubtitleEntry *> cues{cue(0, 1000), cue(1000, 2000), cue(5000, 6000)};
        QCOMPARE(TrackPainter::firstCueEndingFrom(cues, 0), 0);
        QCOMPARE(TrackPainter::firstCueEndingFrom(cues, 1000), 0);
        QCOMPARE(TrackPainter::firstCueEndingFrom(cues, 1001), 1);
        QCOMPARE(TrackPainter::firstCueEndingFrom(cues, 3000), 2);
        QCOMPARE(TrackPainter::firstCueEndingFrom(cues, 7000), 3);
        qDeleteAll(cues);
    }
};

CAPLUME_TEST_MAIN(TestFormPaint)
#include "tst_formpaint.moc"
