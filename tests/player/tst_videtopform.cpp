/*
 * Tests the subtitle overlay widget and the free functions it relies on: fitting the video picture
 * into the surface, turning a vertical drag into a position percent, and deciding whether text
 * overflows the border picture's room. Widget tests write the process-wide style in Global, drive
 * the overlay with synthetic mouse events, and check the rendered image pixel by pixel or against
 * a freshly built overlay. OverlayBorderFit is checked against overlayTextExceedsBorder over many
 * text lengths and overlay widths, so the quick answer and the overlay's own answer must stay
 * equal.
 */
#include "tests/support/testsupport.h"

#include <QFontMetrics>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "core/global.h"
#include "core/startup.h"
#include "player/overlayplacement.h"
#include "player/subtitlerenderer.h"
#include "player/videtopform.h"

namespace {

// QTest::mouseMove moves the real cursor, which reaches no hidden widget.
void moveMouse(QWidget *w, QPoint pos)
{
    // Buttons is LeftButton, so a handler that checks held buttons sees a drag; the global
    // position is mapped from the widget so both coordinates name the same point.
    QMouseEvent event(QEvent::MouseMove, pos, w->mapToGlobal(pos), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

} // namespace

class TestVidetopform : public QObject
{
    Q_OBJECT

private:
    // Holds the PNG files written by picture() for the whole test run; QTemporaryDir removes them
    // when the test object is destroyed.
    QTemporaryDir m_dir;

    // Writes a solid red picture of the given width and 20 pixels high, named by its width, and
    // returns its path so a style can point backimgfile1 at it.
    QString picture(int width)
    {
        const QString path = m_dir.filePath(QStringLiteral("border%1.png").arg(width));
        QImage img(width, 20, QImage::Format_ARGB32);
        img.fill(Qt::red);
        img.save(path);
        return path;
    }

private slots:
    void initTestCase()
    {
        // Installs the CJK font next to the test binary so text metrics and rendered glyphs do not
        // depend on the machine's fonts.
        Startup::installApplicationFont(QCoreApplication::applicationDirPath() + QStringLiteral("/font/zh-hans.ttf"));
        QVERIFY(m_dir.isValid());
    }

    void init()
    {
        // The overlay reads its style from these globals, so each test starts from a default
        // StyleParam; without this a test that changes the style would alter the ones after it.
        Global::m_config_StyleParam = StyleParam();
        Global::Isonelanguagesub = true;
    }

    void placement_data()
    {
        QTest::addColumn<QSize>("surface");
        QTest::addColumn<QSize>("video");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QPoint>("offset");
        QTest::addColumn<float>("scale");
        // 1920x1080 in 800x600 is limited by width: the picture is 800 wide, and the expected
        // 451-high picture leaves (600 - 451) / 2 = 74 rows above it.
        QTest::newRow("wide video fits by width") << QSize(800, 600) << QSize(1920, 1080) << QSize(800, 451)
                                                  << QPoint(0, 74) << 800.0f / 1920.0f;
        // Limited by height: 600 high and 338 wide, centred at (800 - 338) / 2 = 231.
        QTest::newRow("tall video fits by height") << QSize(800, 600) << QSize(1080, 1920) << QSize(338, 600)
                                                   << QPoint(231, 0) << 338.0f / 1080.0f;
        QTest::newRow("same ratio fits by height") << QSize(960, 540) << QSize(1920, 1080) << QSize(961, 540)
                                                   << QPoint(0, 0) << 961.0f / 1920.0f;
        // Without a video size the picture falls back to 100x100 at scale 1, centred at (800 -
        // 100) / 2 = 350 and (600 - 100) / 2 = 250.
        QTest::newRow("no video yet") << QSize(800, 600) << QSize(0, 0) << QSize(100, 100) << QPoint(350, 250)
                                      << 1.0f;
        QTest::newRow("width 0 keeps the scale") << QSize(800, 600) << QSize(0, 1080) << QSize(100, 100)
                                                 << QPoint(350, 250) << 1.0f;
    }
    void placement()
    {
        QFETCH(QSize, surface);
        QFETCH(QSize, video);
        QFETCH(QSize, picture);
        QFETCH(QPoint, offset);
        QFETCH(float, scale);
        const OverlayPlacement p = placeOverlayPicture(surface, video);
        QCOMPARE(p.pictureSize, picture);
        QCOMPARE(p.offset, offset);
        QCOMPARE(p.displayScale, scale);
    }

    void placementKeepsPreviousWhileVideoUnknown()
    {
        // A zero video width keeps the previous picture and scale passed in, re-centred in the new
        // surface: (1000 - 640) / 2 = 180 and (800 - 360) / 2 = 220.
        const OverlayPlacement p = placeOverlayPicture(QSize(1000, 800), QSize(0, 720), QSize(640, 360), 0.5f);
        QCOMPARE(p.pictureSize, QSize(640, 360));
        QCOMPARE(p.displayScale, 0.5f);
        QCOMPARE(p.offset, QPoint(180, 220));
    }

    void dragArithmetic_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<float>("pressPercent");
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("block");
        QTest::addColumn<float>("percent");
        // The percent counts up from the bottom: moving up 50 pixels on a 500-pixel overlay adds
        // 50 / 500 = 10 points, so 10 becomes 20.
        QTest::newRow("up by 50") << 500 << 10.0f << -50 << 40 << 20.0f;
        QTest::newRow("down by 25") << 500 << 20.0f << 25 << 40 << 15.0f;
        // Clamped so the block's centre stays inside: 500 - 60 / 2 = 470 pixels, which is 94
        // percent; dragging down stops at 30 pixels, which is 6 percent.
        QTest::newRow("past the top stops at half the block") << 500 << 10.0f << -1000 << 60 << 94.0f;
        QTest::newRow("past the bottom stops at H - half") << 500 << 10.0f << 1000 << 60 << 6.0f;
        // A zero height cannot give a percent, so the press percent comes back unchanged.
        QTest::newRow("no height") << 0 << 10.0f << -50 << 40 << 10.0f;
    }
    void dragArithmetic()
    {
        QFETCH(int, height);
        QFETCH(float, pressPercent);
        QFETCH(int, delta);
        QFETCH(int, block);
        QFETCH(float, percent);
        QCOMPARE(overlayDragPercent(height, pressPercent, delta, block), percent);
    }

    void emptyTextIsTransparent()
    {
        videtopform overlay;
        // Constructing the overlay registers it as the static instance; the display scale starts
        // at 1.
        QCOMPARE(videtopform::instance, &overlay);
        QCOMPARE(overlay.windowTitle(), QStringLiteral("阴影"));
        QCOMPARE(overlay.getDisplayScale(), 1.0f);
        overlay.resize(320, 180);
        overlay.setText(QString());
        const QImage &img = overlay.image();
        QCOMPARE(img.size(), QSize(320, 180));
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                QCOMPARE(img.pixel(x, y), qRgba(43, 43, 46, 1));

        // Dragging on an empty subtitle does nothing.
        QSignalSpy spy(&overlay, &videtopform::send_hanggao_change);
        QTest::mousePress(&overlay, Qt::LeftButton, Qt::NoModifier, QPoint(100, 160));
        moveMouse(&overlay, QPoint(100, 100));
        QTest::mouseRelease(&overlay, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
        QCOMPARE(spy.count(), 0);
        // 10 is the default height percent from the StyleParam reset in init().
        QCOMPARE(Global::m_config_StyleParam.track1.m_location_hanggao, 10.0f);

        overlay.setText(QStringLiteral("字幕"));
        QCOMPARE(overlay.text(), QStringLiteral("字幕"));
        bool painted = false;
        // Only needs one strongly opaque pixel to show that the glyphs were drawn.
        for (int y = 0; y < 180 && !painted; ++y)
            for (int x = 0; x < 320 && !painted; ++x)
                painted = qAlpha(overlay.image().pixel(x, y)) > 200;
        QVERIFY(painted);
        // clearImage drops the image completely, unlike empty text, which keeps a full-size image.
        overlay.clearImage();
        QVERIFY(overlay.image().isNull());
    }

    // A new cue repaints only where the last one was; the picture must be
    // the one a fresh overlay makes, whatever came before.
    void newCueLeavesNothingOfTheLast()
    {
        // Outline and shadow enlarge the painted area around the glyphs, so a repaint limited to
        // the last cue's area must cover them as well.
        Global::m_config_StyleParam.track1.outlineswitch = true;
        Global::m_config_StyleParam.track1.yinyingswitch = true;
        videtopform overlay;
        overlay.resize(480, 270);
        // Long two-line text, then a short cue, then empty text, so each repaint must clear the
        // area the previous, larger cue covered.
        const QStringList cues = {QStringLiteral("很长的第一条字幕，占满一行\n第二行"), QStringLiteral("短"),
                                  QString(), QStringLiteral("再来一条")};
        for (const QString &cue : cues) {
            overlay.setText(cue);
            videtopform fresh;
            fresh.resize(480, 270);
            fresh.setText(cue);
            QCOMPARE(overlay.image(), fresh.image());
        }
        QImage frame(480, 270, QImage::Format_RGB32);
        frame.fill(Qt::blue);
        // With a preview frame behind the text, the repaint must restore the frame where the old
        // text was, not leave a transparent area.
        overlay.setPreviewImage(frame);
        overlay.setText(QStringLiteral("短"));
        videtopform fresh;
        fresh.resize(480, 270);
        fresh.setText(QStringLiteral("短"));
        QCOMPARE(overlay.image(), fresh.image());
        // Restores the default style so no later code sees the outline and shadow switches.
        Global::m_config_StyleParam = StyleParam();
    }

    void dragMovesThePosition()
    {
        videtopform overlay;
        overlay.resize(400, 500);
        overlay.setText(QStringLiteral("字幕"));
        QSignalSpy spy(&overlay, &videtopform::send_hanggao_change);
        QTest::mousePress(&overlay, Qt::LeftButton, Qt::NoModifier, QPoint(200, 450));
        // The press at y 450 and the move to y 400 give a 50-pixel rise on a 500-high overlay: 10
        // becomes 20 percent and one signal is sent.
        moveMouse(&overlay, QPoint(200, 400));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(Global::m_config_StyleParam.track1.m_location_hanggao, 20.0f);
        // Far past the top the position stops where the text block's centre reaches the top edge,
        // half the block height below it, as computed from the same render context the overlay
        // uses at scale 1 and width 400.
        moveMouse(&overlay, QPoint(200, -2000));
        const SubtitleRenderContext ctx = SubtitleRenderContext::fromGlobal(1.0f, 400);
        const int half = SubtitleRenderer::textBlockHeight(QStringLiteral("字幕"), ctx) / 2;
        QCOMPARE(Global::m_config_StyleParam.track1.m_location_hanggao, float((500 - half) * 100) / 500.0f);
        QTest::mouseRelease(&overlay, Qt::LeftButton, Qt::NoModifier, QPoint(200, 0));
        moveMouse(&overlay, QPoint(200, 300));
        // Still two: the move after release sends nothing, so only moves while the button is held
        // emit.
        QCOMPARE(spy.count(), 2);
        // The position code is left alone.
        QCOMPARE(Global::m_config_StyleParam.track1.m_location, 1);
    }

    void previewImageScaledToOverlay()
    {
        videtopform overlay;
        overlay.resize(400, 300);
        QImage frame(1920, 1080, QImage::Format_RGB32);
        frame.fill(Qt::blue);
        overlay.setPreviewImage(frame);
        // 1920x1080 in 400x300 is limited by width: 1080 * 400 / 1920 = 225 rows.
        QCOMPARE(overlay.image().size(), QSize(400, 225));
    }

    void textExceedsBorder_data()
    {
        QTest::addColumn<int>("frameNum");
        QTest::addColumn<int>("pictureWidth"); // 0: no such file
        QTest::addColumn<bool>("twoLines");
        QTest::addColumn<bool>("exceeds");
        QTest::newRow("1920 gives the full width") << 1 << 1920 << false << false;
        QTest::newRow("3840 gives the full width") << 1 << 3840 << false << false;
        QTest::newRow("2560 gives 80 percent") << 1 << 2560 << false << true;
        QTest::newRow("missing picture gives 80 percent") << 1 << 0 << false << true;
        QTest::newRow("no border") << 0 << 2560 << false << false;
        QTest::newRow("side pictures") << 2 << 2560 << false << false;
        QTest::newRow("two lines always") << 0 << 1920 << true << true;
    }
    void textExceedsBorder()
    {
        QFETCH(int, frameNum);
        QFETCH(int, pictureWidth);
        QFETCH(bool, twoLines);
        QFETCH(bool, exceeds);
        videtopform overlay;
        overlay.resize(1000, 560);
        overlay.setDisplayScale(0.5f);
        StyleParam &st = Global::m_config_StyleParam;
        st.frameNum = frameNum;
        // A width of 0 points the style at a file that is never written, to test the
        // missing-picture case.
        st.backimgfile1 = pictureWidth ? picture(pictureWidth) : m_dir.filePath(QStringLiteral("none.png"));
        // A line between 80 % and 100 % of the overlay at the display scale.
        const QFontMetrics fm(SubtitleRenderer::scaledFont(st.track1.font, 0.5f));
        QString text;
        // Grows the line until it is at least 900 pixels wide: wider than 80 percent of the
        // 1000-pixel overlay but, as checked next, narrower than the overlay itself.
        while (fm.horizontalAdvance(text) < 900)
            text += QStringLiteral("字");
        QVERIFY(fm.horizontalAdvance(text) < 1000);
        if (twoLines)
            text = QStringLiteral("a\nb");
        QCOMPARE(overlay.textExceedsBorder(text), exceeds);
    }

    // The track asks for thousands of verdicts a repaint: the quick answer
    // must be the overlay's own for every length of text, most of all just
    // below and just above the border's room, in Latin with kerning and
    // ligatures, CJK, scripts that join or reorder glyphs, combining marks
    // and characters outside the basic plane.
    void borderFitAgreesWithTheOverlay_data()
    {
        QTest::addColumn<QString>("family"); // empty: the style's own font
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        QTest::addColumn<float>("scale");
        QTest::addColumn<int>("pictureWidth");
        QTest::addColumn<QString>("phrase");
        const QString mixed = QStringLiteral("第1句字幕 a line of subtitle text ");
        QTest::newRow("style font, mixed") << QString() << 40 << false << false << 1.0f << 2560 << mixed;
        QTest::newRow("style font, half scale, full width") << QString() << 40 << false << false << 0.5f << 1920 << mixed;
        QTest::newRow("serif ligatures") << QStringLiteral("DejaVu Serif") << 40 << false << false << 1.0f << 2560
                                         << QStringLiteral("Office affine fluffy waffle, difficult efficient ");
        QTest::newRow("sans kerning, bold") << QStringLiteral("DejaVu Sans") << 52 << true << false << 1.0f << 2560
                                            << QStringLiteral("AVATAR To Yo. Wave LT Tyrone's Vault ");
        QTest::newRow("serif italic") << QStringLiteral("DejaVu Serif") << 36 << false << true << 1.0f << 2560
                                      << QStringLiteral("Th fi fl ffi ffl ft st ct WAVE AWAY ");
        QTest::newRow("CJK punctuation and kana") << QStringLiteral("Noto Sans CJK SC") << 40 << false << false << 1.0f
                                                  << 2560 << QStringLiteral("“你好，世界！”——《测试》……「かな」カタカナ、");
        QTest::newRow("Hangul") << QStringLiteral("Noto Sans CJK KR") << 44 << false << false << 1.0f << 2560
                                << QStringLiteral("한국어 문장입니다. ");
        QTest::newRow("Arabic joins") << QStringLiteral("DejaVu Sans") << 40 << false << false << 1.0f << 2560
                                      << QStringLiteral("مرحبا بالعالم ");
        QTest::newRow("combining marks") << QStringLiteral("DejaVu Sans") << 40 << false << false << 1.0f << 2560
                                         << QStringLiteral("cafe\u0301 na\u0303o \u0061\u0308\u0323 ");
        QTest::newRow("outside the basic plane, tabs") << QString() << 40 << false << false << 1.0f << 2560
                                                       << QStringLiteral("\U0001F600 \U00020BB7\tx ");
    }
    void borderFitAgreesWithTheOverlay()
    {
        QFETCH(QString, family);
        QFETCH(int, pixelSize);
        QFETCH(bool, bold);
        QFETCH(bool, italic);
        QFETCH(float, scale);
        QFETCH(int, pictureWidth);
        QFETCH(QString, phrase);
        const int overlayWidth = 1000;
        StyleParam st;
        st.frameNum = 1;
        st.backimgfile1 = picture(pictureWidth);
        QFont font = st.track1.font;
        if (!family.isEmpty())
            font.setFamily(family);
        font.setPixelSize(pixelSize);
        font.setBold(bold);
        font.setItalic(italic);

        OverlayBorderFit fit;
        // Advances learnt under another font must not carry over.
        StyleParam other = st;
        other.track1.font.setPixelSize(pixelSize / 2);
        other.track1.font.setBold(!bold);
        fit.prepare(other, overlayWidth, scale);
        // Lengths 1, 8, 15, up to 57 characters of the repeated phrase.
        for (int n = 1; n < 60; n += 7)
            QCOMPARE(fit.exceeds(phrase.repeated(4).left(n)),
                     overlayTextExceedsBorder(phrase.repeated(4).left(n), overlayWidth, other, scale));

        st.track1.font = font;
        const QFontMetrics fm(SubtitleRenderer::scaledFont(font, scale));
        // Each length of text against overlays whose room for it ends a few
        // pixels short of its width to a few pixels past it.
        QString text;
        int fits = 0;
        int exceeds = 0;
        for (int i = 0; i < 4 * phrase.size(); ++i) {
            text += phrase.at(i % phrase.size());
            const int width = fm.horizontalAdvance(text);
            // With a 1920 picture the room is the whole overlay width, otherwise 80 percent of it,
            // so the overlay whose room equals the text's width is width / 0.8; for a 400-pixel
            // line that is 500, and widths 494 to 506 are tried.
            const int around = pictureWidth == 1920 ? width : int(width / 0.8);
            for (int w = around - 6; w <= around + 6; ++w) {
                // Re-prepared for every width, since the room depends on it.
                fit.prepare(st, w, scale);
                const bool expected = overlayTextExceedsBorder(text, w, st, scale);
                QVERIFY2(fit.exceeds(text) == expected,
                         qPrintable(QStringLiteral("%1 characters, overlay %2").arg(text.size()).arg(w)));
                ++(expected ? exceeds : fits);
            }
        }
        // Both outcomes must occur, so the comparison really crosses the border for this font and
        // phrase.
        QVERIFY(fits > 0 && exceeds > 0);
        fit.prepare(st, overlayWidth, scale);
        QVERIFY(fit.exceeds(QStringLiteral("a\nb")));
        // With no border, the 4-phrase text that exceeded some of the narrow overlays above fits a
        // 1000-pixel one.
        st.frameNum = 0;
        fit.prepare(st, overlayWidth, scale);
        QVERIFY(!fit.exceeds(text));
    }
};

CAPLUME_TEST_MAIN(TestVidetopform)
#include "tst_videtopform.moc"
