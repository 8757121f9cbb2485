/*
 * Qt Test cases for the player's bottom bar and its video surface: time text formatting, how a
 * play time in milliseconds maps onto a 0–300 slider, the skip buttons, click-to-seek with a held
 * handle, and the play and full-screen icons. Each case builds a fresh PlayerBottomForm and feeds
 * it setTotalTime and setCurrentTime. It then reads the bar's child widgets by object name and
 * spies on sig_curtimeSliderMoved, the signal through which the bar asks for a new play position
 * in milliseconds. The last case checks that MyWidgetVideo keeps its frameless overlay sized to
 * the picture and follows the surface's visibility.
 */
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>

#include "player/mywidgetvideo.h"
#include "player/playerbottomform.h"
#include "player/playertime.h"
#include "player/videtopform.h"
#include "tests/support/testsupport.h"

class TestPlayerBottomForm : public QObject
{
    Q_OBJECT

private:
    // Finds the time slider by object name; every case reads slider values through this, on a 0 to
    // 300 scale.
    static QSlider *slider(PlayerBottomForm &bar)
    {
        return bar.findChild<QSlider *>(QStringLiteral("m_curtime_slider"));
    }
    // Returns the text of the named QLabel child, so cases compare what the bar shows rather than
    // its stored time.
    static QString label(PlayerBottomForm &bar, const char *name)
    {
        return bar.findChild<QLabel *>(QLatin1String(name))->text();
    }

private slots:
    // Rows for PlayerTime::formatTime: milliseconds become HH:MM:SS, with the part below a second
    // dropped and never rounded up.
    void formatTime_data()
    {
        QTest::addColumn<int>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0 << "00:00:00";
        // 3723999 ms is 3723 s and 999 ms, which is 1 h, 2 min and 3 s; the 999 ms are dropped, so
        // the text is 01:02:03, not 01:02:04.
        QTest::newRow("remainder dropped") << 3723999 << "01:02:03";
        QTest::newRow("just under a minute") << 59999 << "00:00:59";
        QTest::newRow("exact hour") << 3600000 << "01:00:00";
        // 360000000 ms is exactly 100 h; the hours field widens to three digits instead of
        // wrapping or stopping at 99.
        QTest::newRow("over 99 hours") << 360000000 << "100:00:00";
    }
    void formatTime()
    {
        QFETCH(int, ms);
        QFETCH(QString, text);
        QCOMPARE(PlayerTime::formatTime(ms), text);
    }

    // A new bar shows zero for both times, has a slider range of 0 to 300 before any length is
    // known, and is 74 pixels high.
    void startsAtZeroWithTheShortRange()
    {
        PlayerBottomForm bar;
        QCOMPARE(label(bar, "m_curtime_lbl"), QStringLiteral("00:00:00"));
        QCOMPARE(label(bar, "m_fulltime_lbl"), QStringLiteral("00:00:00"));
        QCOMPARE(slider(bar)->maximum(), 300);
        QCOMPARE(bar.height(), 74);
    }

    // The slider value is current × 300 ÷ total, truncated. For 2 h 30 of 3 h, 9000000 × 300 =
    // 2700000000 is past the int limit of 2147483647, and dividing by 10800000 gives 250.
    void sliderFollowsTime_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("value");
        // 3 h × 300 overflows 32 bits: the product must be formed in 64.
        QTest::newRow("2h30 of 3h") << 10800000 << 9000000 << 250;
        // With no length, total 0 must give value 0 rather than a division by zero, while the
        // labels still show the times given.
        QTest::newRow("no length yet") << 0 << 5000 << 0;
        QTest::newRow("at the end") << 4000 << 4000 << 300;
        // 1999 × 300 ÷ 3000 = 199.9, truncated to 199.
        QTest::newRow("truncated") << 3000 << 1999 << 199;
    }
    void sliderFollowsTime()
    {
        QFETCH(int, total);
        QFETCH(int, current);
        QFETCH(int, value);
        PlayerBottomForm bar;
        bar.setTotalTime(total);
        // The length is set first here; the opposite order is covered by the late bar in the next
        // case.
        bar.setCurrentTime(current);
        QCOMPARE(slider(bar)->value(), value);
        QCOMPARE(label(bar, "m_curtime_lbl"), PlayerTime::formatTime(current));
        QCOMPARE(label(bar, "m_fulltime_lbl"), PlayerTime::formatTime(total));
        // currentTime returns the value last given, not one computed back from the slider.
        QCOMPARE(bar.currentTime(), current);
    }

    // Played to the end, the time may pass the length libVLC gave (the last
    // picture's time plus its duration, a length from the stream's rate):
    // the bar never shows a time past the length it shows.
    void timeAtTheEndNeverPassesTheLength_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("current");
        QTest::addColumn<QString>("currentText");
        QTest::addColumn<QString>("totalText");
        QTest::newRow("29.97 fps, 900 frames past a short length") << 29989 << 30030 << "00:00:29" << "00:00:29";
        QTest::newRow("29.97 fps, ends on the length") << 29996 << 29996 << "00:00:29" << "00:00:29";
        QTest::newRow("29.97 fps, an hour") << 3599596 << 3600000 << "00:59:59" << "00:59:59";
        QTest::newRow("25 fps, 749 frames") << 29960 << 30000 << "00:00:29" << "00:00:29";
        QTest::newRow("25 fps, before the end") << 29960 << 12040 << "00:00:12" << "00:00:29";
        QTest::newRow("exact seconds") << 30000 << 30000 << "00:00:30" << "00:00:30";
        QTest::newRow("exact seconds, one frame past") << 30000 << 30040 << "00:00:30" << "00:00:30";
        QTest::newRow("no length yet") << 0 << 5000 << "00:00:05" << "00:00:00";
    }
    void timeAtTheEndNeverPassesTheLength()
    {
        QFETCH(int, total);
        QFETCH(int, current);
        QFETCH(QString, currentText);
        QFETCH(QString, totalText);
        // shownTime caps the time at the length when one is known. Against a length of 29989,
        // 30030 is shown as 29989, which is 00:00:29. With length 0 the time passes through, so
        // 5000 shows as 00:00:05.
        QCOMPARE(PlayerTime::formatTime(PlayerTime::shownTime(current, total)), currentText);
        // The cap is checked only when a length exists, since with total 0 any time is shown as
        // given.
        QVERIFY(total == 0 || PlayerTime::shownTime(current, total) <= total);
        PlayerBottomForm bar;
        bar.setTotalTime(total);
        bar.setCurrentTime(current);
        QCOMPARE(label(bar, "m_curtime_lbl"), currentText);
        QCOMPARE(label(bar, "m_fulltime_lbl"), totalText);
        // The play head itself keeps the time it was given.
        QCOMPARE(bar.currentTime(), current);
        // The length may come after the last time.
        PlayerBottomForm late;
        // Here the current time comes before the length, so setTotalTime must itself redo the
        // current label. Otherwise 30030 against 29989 would keep the uncapped 00:00:30.
        late.setCurrentTime(current);
        late.setTotalTime(total);
        QCOMPARE(label(late, "m_curtime_lbl"), currentText);
    }

    // Skip rows: each click moves the play time by 5 s (20000 goes back to 15000 or forward to
    // 25000), and the target is clamped to between 0 and the length.
    void skipButtons_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("current");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("target");
        // 3000 − 5000 would be −2000, so it is clamped to 0.
        QTest::newRow("back at 3 s") << 60000 << 3000 << "pushButton_pre" << 0;
        QTest::newRow("back in the middle") << 60000 << 20000 << "pushButton_pre" << 15000;
        QTest::newRow("forward in the middle") << 60000 << 20000 << "pushButton_next" << 25000;
        // 58000 + 5000 = 63000 would pass the 60000 length, so the target is 60000.
        QTest::newRow("forward near the end") << 60000 << 58000 << "pushButton_next" << 60000;
        // With no length the upper bound is 0, so even a forward skip targets 0.
        QTest::newRow("forward without length") << 0 << 0 << "pushButton_next" << 0;
    }
    void skipButtons()
    {
        QFETCH(int, total);
        QFETCH(int, current);
        QFETCH(QString, button);
        QFETCH(int, target);
        PlayerBottomForm bar;
        bar.setTotalTime(total);
        bar.setCurrentTime(current);
        // The spy is attached after the times are set, so it counts only the click's emission.
        QSignalSpy moved(&bar, &PlayerBottomForm::sig_curtimeSliderMoved);
        bar.findChild<QPushButton *>(button)->click();
        QCOMPARE(moved.count(), 1);
        QCOMPARE(moved.at(0).at(0).toInt(), target);
        // The bar takes the target as its own time at once, without waiting for the player to
        // report it back.
        QCOMPARE(bar.currentTime(), target);
        QCOMPARE(label(bar, "m_curtime_lbl"), PlayerTime::formatTime(target));
    }

    // The bar is shown and exposed so the slider has a real width for mouse events and for mapping
    // pixels to values.
    void clickJumpsAndHoldIgnoresTimeReports()
    {
        PlayerBottomForm bar;
        bar.resize(600, 74);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        bar.setTotalTime(300000);
        bar.setCurrentTime(0);
        QSlider *s = slider(bar);
        QSignalSpy moved(&bar, &PlayerBottomForm::sig_curtimeSliderMoved);

        const QPoint middle(s->width() / 2, s->height() / 2);
        // clickValue maps a pixel x across the slider's width onto 0..300. With a 300000 ms length
        // each step is 1000 ms, which is why the emitted time is expected × 1000.
        const int expected = PlayerTime::clickValue(middle.x(), s->width(), 0, 300);
        QTest::mousePress(s, Qt::LeftButton, Qt::NoModifier, middle);
        QCOMPARE(moved.count(), 1);
        QCOMPARE(moved.at(0).at(0).toInt(), expected * 1000);
        QCOMPARE(s->value(), expected);
        // The slider's own press handling ran too: the handle is held.
        QVERIFY(s->isSliderDown());
        // isSliderPressed is the bar's own flag, set by the press; while it is set, time reports
        // do not move the slider.
        QVERIFY(bar.isSliderPressed());

        // A time report during the hold changes neither the slider nor the current-time label,
        // which keeps the clicked time.
        bar.setCurrentTime(10000);
        QCOMPARE(s->value(), expected);
        QCOMPARE(label(bar, "m_curtime_lbl"), PlayerTime::formatTime(expected * 1000));

        QTest::mouseRelease(s, Qt::LeftButton, Qt::NoModifier, middle);
        QVERIFY(!bar.isSliderPressed());
        // The release sends a second sig_curtimeSliderMoved, and after it the flag is cleared.
        QCOMPARE(moved.count(), 2);
        bar.setCurrentTime(10000);
        // After the release, reports are followed again: 10000 × 300 ÷ 300000 = 10.
        QCOMPARE(s->value(), 10);

        // A click where the slider already is: nothing from the filter.
        moved.clear();
        // x is one pixel past the handle's position on the 0..300 scale, chosen so that clickValue
        // lands on the current value, as the next line checks.
        const int x = int(double(s->value()) / 300 * s->width()) + 1;
        QCOMPARE(PlayerTime::clickValue(x, s->width(), 0, 300), s->value());
        QTest::mousePress(s, Qt::LeftButton, Qt::NoModifier, QPoint(x, s->height() / 2));
        // The press maps to the value the slider already holds, so no seek is requested.
        QCOMPARE(moved.count(), 0);
        QTest::mouseRelease(s, Qt::LeftButton, Qt::NoModifier, QPoint(x, s->height() / 2));
    }

    void dragWithoutLengthEmitsNothing()
    {
        PlayerBottomForm bar;
        QSignalSpy moved(&bar, &PlayerBottomForm::sig_curtimeSliderMoved);
        // Dragging with no length still moves the slider to 120 but emits nothing, since there is
        // no length to turn the value into milliseconds.
        bar.on_m_curtime_slider_sliderMoved(120);
        QCOMPARE(moved.count(), 0);
        QCOMPARE(slider(bar)->value(), 120);

        bar.setTotalTime(60000);
        // With a 60000 ms length, 150 of 300 becomes 150 × 60000 ÷ 300 = 30000 ms, which is
        // emitted and shown as 00:00:30.
        bar.on_m_curtime_slider_sliderMoved(150);
        QCOMPARE(moved.count(), 1);
        QCOMPARE(moved.at(0).at(0).toInt(), 30000);
        QCOMPARE(label(bar, "m_curtime_lbl"), QStringLiteral("00:00:30"));
    }

    void icons()
    {
        PlayerBottomForm bar;
        QPushButton *play = bar.findChild<QPushButton *>(QStringLiteral("m_play_btn"));
        // setPlayIcon takes a state number: 2 gives the pause picture and its tooltip, 1 gives the
        // play picture. The style sheet names the picture by its path.
        bar.setPlayIcon(2);
        QCOMPARE(play->toolTip(), QStringLiteral("暂停"));
        QVERIFY(play->styleSheet().contains(QLatin1String("image/pause.png")));
        bar.setPlayIcon(1);
        QCOMPARE(play->toolTip(), QStringLiteral("播放"));
        QVERIFY(play->styleSheet().contains(QLatin1String("image/play.png")));

        QPushButton *max = bar.findChild<QPushButton *>(QStringLiteral("pushButton_showmax"));
        // true switches to showmax1.png, and false switches back to showmax.png.
        bar.setFullScreenIcon(true);
        QVERIFY(max->styleSheet().contains(QLatin1String("image/showmax1.png")));
        bar.setFullScreenIcon(false);
        QVERIFY(max->styleSheet().contains(QLatin1String("image/showmax.png")));
        // Every picture the bar names is in the resources.
        for (const char *name : {"play", "pause", "preplay", "nextplay", "showmax", "showmax1"})
            QVERIFY2(!QImage(QStringLiteral(":/editor/player/bottom/image/%1.png")
                                 .arg(QLatin1String(name))).isNull(), name);
    }

    void surfaceKeepsOverlayOverThePicture()
    {
        QWidget window;
        window.resize(500, 400);
        // The surface is a child of window. overlayWindow returns its frameless overlay, which
        // starts hidden.
        auto *surface = new MyWidgetVideo(&window);
        surface->setGeometry(20, 10, 400, 300);
        videtopform *overlay = surface->overlayWindow();
        QVERIFY(overlay->isHidden());
        QCOMPARE(overlay->windowTitle(), QStringLiteral("字幕背景"));
        QVERIFY(overlay->windowFlags() & Qt::FramelessWindowHint);

        // Before any video: the 100 × 100 picture, centred.
        surface->placeOverlay();
        // placeOverlay shows the overlay; with no video size set, the overlay is 100 × 100.
        QVERIFY(overlay->isVisible());
        QCOMPARE(overlay->size(), QSize(100, 100));

        // A 16:9 video in a 400 × 300 surface fits by width.
        surface->setVideoSize(1920, 1080);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        surface->placeOverlay();
        // Once the video size is known, the overlay takes the picture's size inside the 400 × 300
        // surface: full width and 226 rows.
        QCOMPARE(overlay->size(), QSize(400, 226));
        // The overlay's position is compared in screen coordinates: the surface's point (0, 37),
        // where 37 = (300 − 226) ÷ 2, mapped to global.
        QCOMPARE(overlay->pos(), surface->mapToGlobal(QPoint(0, (300 - 226) / 2)));
        // getDisplayScale is the surface width over the video width, 400 ÷ 1920.
        QCOMPARE(overlay->getDisplayScale(), 400.0f / 1920.0f);

        // Hiding the surface hides the overlay; a resize brings it back.
        surface->hide();
        QVERIFY(overlay->isHidden());
        surface->show();
        // Showing the surface again does not bring the overlay back; only a resize, which places
        // it again, does.
        QVERIFY(overlay->isHidden());
        surface->resize(300, 300);
        QVERIFY(overlay->isVisible());
        // At width 300 the overlay keeps the 16:9 shape, at 300 × 169.
        QCOMPARE(overlay->size(), QSize(300, 169));

        surface->setOverlayText(QStringLiteral("字幕"));
        QCOMPARE(overlay->text(), QStringLiteral("字幕"));
        QCOMPARE(surface->currentOverlayText(), QStringLiteral("字幕"));
        // The surface re-emits the overlay's send_hanggao_change as its own, once for each
        // emission.
        QSignalSpy relayed(surface, &MyWidgetVideo::send_hanggao_change);
        emit overlay->send_hanggao_change();
        QCOMPARE(relayed.count(), 1);
        surface->hideOverlay();
        QVERIFY(overlay->isHidden());
    }
};

CAPLUME_TEST_MAIN(TestPlayerBottomForm)
#include "tst_playerbottomform.moc"
