/*
 * Drives a real TimelineForm on screen and checks how its scroll area, header, toolbar and track
 * work together. The tests cover the layout and the UI scale, the pixels per second picked for a
 * medium's length, how the view follows the play cursor and the mouse wheel, zooming, the
 * two-language swap, and how track and toolbar actions reach the form's signals and Global state.
 * Frame builds a form whose scroll area is 800 pixels wide. init resets the globals that the tests
 * change and the form reads.
 */
#include "tests/support/testsupport.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QUndoStack>
#include <qpa/qwindowsysteminterface.h>

#include "core/global.h"
#include "core/subtitleentry.h"
#include "editor/form.h"
#include "editor/timelineform.h"
#include "editor/timelinescale.h"
#include "editor/timlinebuttonsform.h"
#include "editor/titlebarform.h"

namespace {

using TestSupport::cue;

// A frame whose scroll area is 800 pixels wide.
struct Frame
{
    // Members are built in declaration order, so form must come before area, bar and track, which
    // are looked up in it.
    TimelineForm form;
    QScrollArea *area = form.findChild<QScrollArea *>("scrollArea");
    QScrollBar *bar = area->horizontalScrollBar();
    Form *track = form.track();

    Frame()
    {
        // Two 12-pixel margins, the 60-pixel header and the 800-pixel scroll area add up to this
        // width; processEvents lets the layout settle before sizes are read.
        form.resize(12 + 60 + 800 + 12, 222);
        form.show();
        QCoreApplication::processEvents();
    }
};

} // namespace

class TestTimelineForm : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Runs before every test, since the tests change these globals and the form reads them.
        Global::Ismorelanguagesub = false;
        Global::m_allMoveMode = false;
        Global::m_maxLineCount = 1;
        Global::m_config_StyleParam = StyleParam();
    }

    void builtWithItsParts()
    {
        Frame f;
        // The track learns the scroll area's width as its view width.
        QCOMPARE(f.area->width(), 800);
        QCOMPARE(f.track->viewWidth(), 800);
        QCOMPARE(f.form.height(), 222);
        QCOMPARE(f.area->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(f.area->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QVERIFY(f.bar->styleSheet().startsWith(QLatin1String(
            "QScrollBar:horizontal{background:rgba(0,0,0,0%);height:3px;")));
        // Every picture the sheet names is there to be drawn.
        const QRegularExpression url(QStringLiteral("url\\(([^)]*)\\)"));
        for (auto it = url.globalMatch(f.bar->styleSheet()); it.hasNext();) {
            const QString picture = it.next().captured(1);
            QVERIFY2(QFile::exists(picture), qPrintable(picture));
        }
        QVERIFY(f.track->parentWidget() == f.area->widget());
        // Samples the form's own colour at a point near its top edge.
        QCOMPARE(f.form.grab().toImage().pixelColor(400, 5), QColor(43, 43, 46));
    }

    // On a high-density screen every fixed size of the frame, its toolbar and
    // its header grows with the UI scale; the header's audio row does not.
    void sizesFollowTheUiScale()
    {
        // The scale is read when the form is built, so resetting it right away still leaves a form
        // laid out at scale 2.
        Global::m_scale = 2.0f;
        TimelineForm form;
        Global::m_scale = 1.0f;
        form.resize(1200, 444);
        form.show();
        QCoreApplication::processEvents();
        // With 24-pixel margins the height is 24 + 64 for the toolbar + 332 for the area + 24 =
        // 444.
        QCOMPARE(form.height(), 444);
        QCOMPARE(form.toolbar()->height(), 64);
        QCOMPARE(form.toolbar()->geometry().topLeft(), QPoint(24, 24));
        QCOMPARE(form.titlebar()->size(), QSize(120, 332));
        QScrollArea *area = form.findChild<QScrollArea *>("scrollArea");
        QCOMPARE(area->height(), 332);
        QVERIFY(area->horizontalScrollBar()->styleSheet().contains(QLatin1String("height:6px;")));
        QCOMPARE(form.toolbar()->findChild<QPushButton *>("pushButton_time_add")->maximumSize(), QSize(74, 40));
        QCOMPARE(form.titlebar()->findChild<QLabel *>("label_titlebar")->height(), 80);
        QCOMPARE(form.titlebar()->findChild<QLabel *>("label_titlebar_2")->height(), 96);
        QCOMPARE(form.titlebar()->findChild<QFrame *>("frame")->height(), 2);
    }

    void scaleForTheMedium_data()
    {
        QTest::addColumn<int>("duration");
        QTest::addColumn<int>("pixelPerSecond");
        QTest::addColumn<int>("width");
        // Pixels per second is 50 when the medium fills at least one 800-pixel view at 20 ms per
        // pixel, 100 when it fills one at 10 ms, and 200 otherwise. The width is duration × rate /
        // 1000 with the fraction dropped: 15999 × 100 / 1000 = 1599.
        QTest::newRow("fills a view at 20 ms") << 16000 << 50 << 800;
        QTest::newRow("just short of it") << 15999 << 100 << 1599;
        QTest::newRow("fills a view at 10 ms") << 8000 << 100 << 800;
        QTest::newRow("just short of that") << 7999 << 200 << 1599;
        QTest::newRow("long medium") << 100000 << 50 << 5000;
        QTest::newRow("subtitles without video") << 7200000 << 50 << 360000;
        QTest::newRow("very short") << 1000 << 200 << 200;
    }

    void scaleForTheMedium()
    {
        QFETCH(int, duration);
        QFETCH(int, pixelPerSecond);
        QFETCH(int, width);
        Frame f;
        f.form.settimeline(duration);
        QCOMPARE(f.track->pixelPerSecond(), pixelPerSecond);
        QCOMPARE(f.track->width(), width);
        QCOMPARE(f.track->getduration(), duration);
        // The scroll range already knows the new width.
        QCOMPARE(f.bar->maximum(), qMax(0, width - 800));
    }

    void followsThePlayCursor_data()
    {
        QTest::addColumn<int>("duration");
        QTest::addColumn<int>("scroll");
        QTest::addColumn<int>("time");
        QTest::addColumn<int>("expected");
        // 20 ms per pixel.
        QTest::newRow("right edge of the view") << 100000 << 0 << 16000 << 0;
        // 16001 ms is pixel 800.05, just past the view, so the view jumps to start at the cursor,
        // 800; 31999 ms, pixel 1599, does the same.
        QTest::newRow("just right of the view") << 100000 << 0 << 16001 << 800;
        QTest::newRow("end of the next view") << 100000 << 0 << 31999 << 1599;
        QTest::newRow("exactly two views on") << 100000 << 0 << 32000 << 0;
        // Further right the view centres on the cursor: 32001 ms is pixel 1600, and taking off
        // half of 800 gives 1200.
        QTest::newRow("beyond the next view") << 100000 << 0 << 32001 << 1200;
        QTest::newRow("inside the view") << 100000 << 2000 << 50000 << 2000;
        // Left of the view the view also centres: 30000 ms is pixel 1500, giving 1100. At 0 ms the
        // result of -400 is held at 0 by the scroll bar.
        QTest::newRow("left of the view") << 100000 << 2000 << 30000 << 1100;
        QTest::newRow("back at the start") << 100000 << 2000 << 0 << 0;
        // 10 and 5 ms per pixel: a track 1500 wide, scroll range 0 .. 700.
        QTest::newRow("100 px/s, just right") << 15000 << 0 << 8001 << 700;
        QTest::newRow("100 px/s, inside") << 15000 << 0 << 7999 << 0;
        QTest::newRow("100 px/s, left") << 15000 << 700 << 6000 << 200;
        QTest::newRow("200 px/s, just right") << 7500 << 0 << 4001 << 700;
        QTest::newRow("200 px/s, left") << 7500 << 700 << 3000 << 200;
    }

    void followsThePlayCursor()
    {
        QFETCH(int, duration);
        QFETCH(int, scroll);
        QFETCH(int, time);
        QFETCH(int, expected);
        Frame f;
        f.form.settimeline(duration);
        f.bar->setValue(scroll);
        QCOMPARE(f.bar->value(), scroll);
        // The bar and the track's own scroll position must agree after the follow.
        f.form.setcurtime(time);
        QCOMPARE(f.track->getcurtime(), time);
        QCOMPARE(f.bar->value(), expected);
        QCOMPARE(f.track->scrollPos(), expected);
    }

    void followRuleAtEveryScale_data()
    {
        QTest::addColumn<int>("time");
        QTest::addColumn<int>("scroll");
        QTest::addColumn<int>("trackWidth");
        QTest::addColumn<int>("duration");
        QTest::addColumn<int>("expected"); // -1: the view stays
        // The rule by itself returns an unclamped target, as the -200 row shows; the rows with no
        // width or no duration return nothing.
        QTest::newRow("10 ms/px just right") << 8001 << 0 << 3000 << 30000 << 800;
        QTest::newRow("10 ms/px two views on") << 16000 << 0 << 3000 << 30000 << -1;
        QTest::newRow("10 ms/px beyond") << 16010 << 0 << 3000 << 30000 << 1201;
        QTest::newRow("5 ms/px just right") << 4001 << 0 << 3000 << 15000 << 800;
        QTest::newRow("5 ms/px left, centred") << 1000 << 1000 << 3000 << 15000 << -200;
        // 8000 pixels over 16000 ms is 2 ms per pixel, so 1700 ms is pixel 850, which lies inside
        // the next view and becomes the target.
        QTest::newRow("zoomed 2 ms/px") << 1700 << 0 << 8000 << 16000 << 850;
        QTest::newRow("no width") << 5000 << 0 << 0 << 16000 << -1;
        QTest::newRow("no duration") << 5000 << 0 << 800 << 0 << -1;
    }

    void followRuleAtEveryScale()
    {
        QFETCH(int, time);
        QFETCH(int, scroll);
        QFETCH(int, trackWidth);
        QFETCH(int, duration);
        QFETCH(int, expected);
        // 800 is the view width.
        const std::optional<int> target = TimelineScale::followScroll(time, scroll, 800, trackWidth, duration);
        QCOMPARE(target.value_or(-1), expected);
        QCOMPARE(target.has_value(), expected != -1);
    }

    void wheelScrollsTheTrack()
    {
        Frame f;
        f.form.settimeline(100000);
        f.bar->setValue(500);
        // A wheel turn over the form moves the bar by the vertical angle delta in pixels, with the
        // opposite sign: +120 takes 500 to 380.
        QWheelEvent away(QPointF(400, 100), f.form.mapToGlobal(QPoint(400, 100)), QPoint(), QPoint(0, 120),
                         Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&f.form, &away);
        QVERIFY(away.isAccepted());
        QCOMPARE(f.bar->value(), 380);
        QCOMPARE(f.track->scrollPos(), 380);
        QWheelEvent toward(QPointF(400, 100), f.form.mapToGlobal(QPoint(400, 100)), QPoint(), QPoint(0, -240),
                           Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // -240 moves it the other way, from 380 to 620.
        QApplication::sendEvent(&f.form, &toward);
        QCOMPARE(f.bar->value(), 620);

        // A turn over the track itself passes the scroll area and reaches the frame.
        QVERIFY(QTest::qWaitForWindowExposed(&f.form));
        const QPoint overTrack = f.track->mapTo(&f.form, QPoint(100, 40));
        // Sent through the window system so that Qt routes it to the widget under the point, here
        // the track: +120 takes 620 back to 500.
        QWindowSystemInterface::handleWheelEvent(f.form.windowHandle(), overTrack,
                                                 f.form.mapToGlobal(overTrack), QPoint(), QPoint(0, 120));
        QCoreApplication::processEvents();
        QCOMPARE(f.bar->value(), 500);
        QCOMPARE(f.track->scrollPos(), 500);
    }

    void zoomKeepsThePlayTimeInView()
    {
        Frame f;
        f.form.settimeline(100000);
        f.track->setcurtime(50000);
        // At the new width of 8000 the range is 8000 - 800 = 7200. The view is set to the same
        // share of the range as the play time's share of the duration: 7200 × 50000 / 100000 =
        // 3600.
        f.form.slot_scale(10);
        QCOMPARE(f.track->width(), 8000);
        QCOMPARE(f.bar->maximum(), 7200);
        QCOMPARE(f.bar->value(), 3600);
        // A zero duration gives 0, and a play time at the end of the medium gives the whole range.
        QCOMPARE(TimelineScale::zoomScroll(7200, 50000, 0), 0);
        QCOMPARE(TimelineScale::zoomScroll(7200, 100000, 100000), 7200);

        // The toolbar's hidden zoom slider still reaches the frame.
        f.form.toolbar()->findChild<QSlider *>("horizontalSlider")->setValue(4);
        // A width of 3200 gives a range of 2400, and the view takes the same half of it, 1200.
        QCOMPARE(f.track->width(), 3200);
        QCOMPARE(f.bar->maximum(), 2400);
        QCOMPARE(f.bar->value(), 1200);
    }

    void languageSwapTwiceRestores()
    {
        Global::Ismorelanguagesub = true;
        // style is a reference to the global, so the swap's changes show through it.
        StyleParam &style = Global::m_config_StyleParam;
        style.track1.fontcolor = QColor(Qt::red);
        style.track1.outlinesize = 3;
        style.track2.fontcolor = QColor(Qt::green);
        style.track2.yinyingangle = 90;
        style.track1.m_location = 3;
        style.track1.m_location_hanggao = 30.0f;
        const StyleParam before = style;

        Frame f;
        f.track->model()->replaceCues({cue(0, 1000, "A\nB"), cue(1000, 2000, "one"), cue(2000, 3000, "a\nb\nc"),
                                       cue(3000, 4000, "\nB"), cue(4000, 5000, "")});
        f.form.setdoublelanguage(true);
        f.form.settrack(2);
        QSignalSpy row1(&f.form, &TimelineForm::sendselecttrack1);
        QSignalSpy row2(&f.form, &TimelineForm::sendselecttrack2);
        QSignalSpy texts(&f.form, &TimelineForm::sendtxtchange);
        QPushButton *swap = f.form.titlebar()->findChild<QPushButton *>("pushButton_titlebar");

        // One swap exchanges the two lines of every two-line cue, so "\nB" gives "B\n"; one-line,
        // three-line and empty texts stay as they are.
        swap->click();
        QStringList now;
        for (const SubtitleEntry *c : *Global::p_videolist)
            now << c->text;
        QCOMPARE(now, QStringList({"B\nA", "one", "a\nb\nc", "B\n", ""}));
        // Colour, outline and shadow angle change places between the two track styles, while the
        // position set on track 1 stays on track 1.
        QCOMPARE(style.track1.fontcolor, QColor(Qt::green));
        QCOMPARE(style.track2.fontcolor, QColor(Qt::red));
        QCOMPARE(style.track1.yinyingangle, 90);
        QCOMPARE(style.track2.outlinesize, 3);
        QCOMPARE(style.track1.m_location, 3);
        QCOMPARE(style.track1.m_location_hanggao, 30.0f);
        // Track 2 was selected, so only its signal fires, and the text change is announced once
        // per swap.
        QCOMPARE(row1.count(), 0);
        QCOMPARE(row2.count(), 1);
        QCOMPARE(texts.count(), 1);

        // A second swap restores every text and the whole style.
        swap->click();
        now.clear();
        for (const SubtitleEntry *c : *Global::p_videolist)
            now << c->text;
        QCOMPARE(now, QStringList({"A\nB", "one", "a\nb\nc", "\nB", ""}));
        QVERIFY(style == before);
        QCOMPARE(row2.count(), 2);
        QCOMPARE(texts.count(), 2);
    }

    // An undo after the swap must not put one cue back in the old language
    // order while all others stay swapped.
    void languageSwapDropsStaleUndoSteps()
    {
        Global::Ismorelanguagesub = true;
        Frame f;
        QUndoStack stack;
        f.form.setundostack(&stack);
        f.form.settimeline(100000);
        // setcurtime(500) falls inside the first cue, so setsegmenttext edits it to "A\nX" as one
        // undo step.
        f.track->model()->replaceCues({cue(0, 1000, "A\nB"), cue(1000, 2000, "C\nD")});
        f.form.setcurtime(500);
        f.form.setsegmenttext(QStringLiteral("A\nX"));
        QCOMPARE(stack.count(), 1);

        // The swap empties the undo stack, so the undo does nothing and both cues stay swapped,
        // the edited one included.
        f.form.recvswitchsubinfo();
        stack.undo();
        QStringList now;
        for (const SubtitleEntry *c : *Global::p_videolist)
            now << c->text;
        QCOMPARE(now, QStringList({"X\nA", "D\nC"}));
        QVERIFY(!stack.canUndo());
    }

    void oneLanguageSwapOnlyReEmits()
    {
        // init turned the second language off, so the swap has nothing to exchange.
        Global::m_config_StyleParam.track1.fontcolor = QColor(Qt::red);
        const StyleParam before = Global::m_config_StyleParam;
        Frame f;
        QUndoStack stack;
        f.form.setundostack(&stack);
        f.track->model()->replaceCues({cue(0, 1000, "A\nB")});
        f.form.setcurtime(500);
        f.form.setsegmenttext(QStringLiteral("A\nX"));
        QCOMPARE(stack.count(), 1);
        f.form.settrack(1);
        QSignalSpy row1(&f.form, &TimelineForm::sendselecttrack1);
        QSignalSpy row2(&f.form, &TimelineForm::sendselecttrack2);
        QSignalSpy texts(&f.form, &TimelineForm::sendtxtchange);
        // Only the row selection signal and the text signal fire, once each.
        f.form.recvswitchsubinfo();
        QCOMPARE(Global::p_videolist->first()->text, QStringLiteral("A\nX"));
        QVERIFY(Global::m_config_StyleParam == before);
        // Nothing was swapped, so the edit stays undoable.
        QCOMPARE(stack.count(), 1);
        QCOMPARE(row1.count(), 1);
        QCOMPARE(row2.count(), 0);
        QCOMPARE(texts.count(), 1);
    }

    void trackRowReachesTheHeader()
    {
        Frame f;
        f.form.setdoublelanguage(true);
        auto *frame1 = f.form.titlebar()->findChild<QFrame *>("frame_2");
        auto *frame2 = f.form.titlebar()->findChild<QFrame *>("frame_3");
        f.form.settrack(2);
        // settrack(3) is ignored: the model stays on track 2, and the header keeps its highlight.
        QCOMPARE(f.track->model()->track(), 2);
        QCOMPARE(frame2->styleSheet(), QStringLiteral("QFrame{background-color:rgb(48,48,51)}"));
        f.form.settrack(3);
        QCOMPARE(f.track->model()->track(), 2);
        QCOMPARE(frame2->styleSheet(), QStringLiteral("QFrame{background-color:rgb(48,48,51)}"));

        // A press in the track's first row marks it through the track's signal.
        Global::Ismorelanguagesub = true;
        f.form.settimeline(100000);
        QSignalSpy row1(&f.form, &TimelineForm::sendselecttrack1);
        QSignalSpy pauses(&f.form, &TimelineForm::sendpause);
        // Point (100, 40) lies in the first row; at 20 ms per pixel its x is 2000 ms, which is the
        // time sent with the pause.
        QTest::mouseClick(f.track, Qt::LeftButton, Qt::NoModifier, QPoint(100, 40));
        QCOMPARE(row1.count(), 1);
        // The selected row's frame gets the lighter colour, and the other row's frame the darker
        // one.
        QCOMPARE(frame1->styleSheet(), QStringLiteral("QFrame{background-color:rgb(48,48,51)}"));
        QCOMPARE(frame2->styleSheet(), QStringLiteral("QFrame{background-color:rgb(31,31,33)}"));
        QCOMPARE(pauses.count(), 1);
        QCOMPARE(pauses.first().at(0).toInt(), 2000);
    }

    void toolbarReachesTheTrackAndTheEditor()
    {
        Frame f;
        f.form.settimeline(100000);
        QUndoStack stack;
        f.form.setundostack(&stack);
        TimlineButtonsForm *bar = f.form.toolbar();
        QSignalSpy adddel(&f.form, &TimelineForm::sendadddelsubtitle);
        QSignalSpy split(&f.form, &TimelineForm::sendsplit);
        QSignalSpy pre(&f.form, &TimelineForm::sendpre);
        QSignalSpy next(&f.form, &TimelineForm::sendnext);
        QSignalSpy undo(&f.form, &TimelineForm::sendundo);
        QSignalSpy redo(&f.form, &TimelineForm::sendredo);

        // The add button puts one cue into the shared list and reports true through
        // sendadddelsubtitle.
        QTest::mouseClick(bar->findChild<QPushButton *>("pushButton_time_add"), Qt::LeftButton);
        QCOMPARE(Global::p_videolist->size(), 1);
        QCOMPARE(adddel.count(), 1);
        QCOMPARE(adddel.first().at(0).toBool(), true);
        // Each of these buttons only has to raise its own form signal once.
        for (const char *name : {"pushButton_time_split", "pushButton_time_pre", "pushButton_time_next",
                                 "pushButton_undo", "pushButton_redo"})
            QTest::mouseClick(bar->findChild<QPushButton *>(name), Qt::LeftButton);
        QCOMPARE(split.count(), 1);
        QCOMPARE(pre.count(), 1);
        QCOMPARE(next.count(), 1);
        QCOMPARE(undo.count(), 1);
        QCOMPARE(redo.count(), 1);

        // The all-move button turns the global mode on, and resetallmove turns it off.
        QTest::mouseClick(bar->findChild<QPushButton *>("pushButton_allmove"), Qt::LeftButton);
        QVERIFY(Global::m_allMoveMode);
        f.form.resetallmove();
        QVERIFY(!Global::m_allMoveMode);
    }

    void clearingScrollsBackAndEmpties()
    {
        Frame f;
        f.form.settimeline(100000);
        f.track->model()->replaceCues({cue(0, 1000, "a"), cue(2000, 3000, "b")});
        // Scrolls first so that clearing has a position to reset.
        f.bar->setValue(3000);
        QCOMPARE(f.track->scrollPos(), 3000);
        // Clearing empties the shared list and puts both the view and the play time back at 0.
        f.form.clearsubtitle();
        QCOMPARE(f.bar->value(), 0);
        QCOMPARE(f.track->scrollPos(), 0);
        QVERIFY(Global::p_videolist->isEmpty());
        QCOMPARE(f.track->getcurtime(), 0);
    }

    void resizeHandsTheViewWidthOn()
    {
        Frame f;
        // The scroll area shrinks to 500 and hands that width on to the track.
        f.form.resize(12 + 60 + 500 + 12, 222);
        QCoreApplication::processEvents();
        QCOMPARE(f.area->width(), 500);
        QCOMPARE(f.track->viewWidth(), 500);
    }
};

CAPLUME_TEST_MAIN(TestTimelineForm)
#include "tst_timelineform.moc"
