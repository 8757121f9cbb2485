/*
 * Drives the timeline button bar through its push buttons and public slots. It checks the signals
 * the bar emits, the shared Global flags it reads and changes, its time labels, its hidden zoom
 * controls, its button pictures and its painted corners. Every test builds a fresh bar. init
 * resets Global::m_maxLineCount and Global::m_allMoveMode first, because the bar reads and writes
 * them and one test would otherwise leak into the next. The split tests script the bar's own tip
 * dialog before clicking, since the question is asked during the click itself.
 */
#include "tests/support/testsupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSlider>

#include "core/global.h"
#include "editor/timlinebuttonsform.h"
#include "widgets/tipdialog.h"

namespace {

// Finds a push button by object name. In debug builds a renamed or missing button trips the
// assertion here rather than a null dereference later in the caller.
QPushButton *button(TimlineButtonsForm &bar, const char *name)
{
    QPushButton *b = bar.findChild<QPushButton *>(QLatin1String(name));
    Q_ASSERT(b);
    return b;
}

} // namespace

class TestTimlineButtons : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function: one subtitle line and linked moving off, the baseline that
    // the split and move-all tests expect.
    void init()
    {
        Global::m_maxLineCount = 1;
        Global::m_allMoveMode = false;
    }

    // Each row writes lineCount into Global::m_maxLineCount and scripts answer as the reply to the
    // question, with empty meaning nothing is scripted. asked says whether the question must
    // appear and split whether sendsplit fires. Only counts above one raise the question, and zero
    // splits straight away like a single line.
    void splitAsksOnlyForMultiLineSubtitles_data()
    {
        QTest::addColumn<int>("lineCount");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("split");
        QTest::newRow("one line: no question") << 1 << QString() << false << true;
        QTest::newRow("no subtitles yet") << 0 << QString() << false << true;
        QTest::newRow("two lines, ok") << 2 << "ok" << true << true;
        QTest::newRow("two lines, cancel") << 2 << "cancel" << true << false;
    }

    void splitAsksOnlyForMultiLineSubtitles()
    {
        QFETCH(int, lineCount);
        QFETCH(QString, answer);
        QFETCH(bool, asked);
        QFETCH(bool, split);
        Global::m_maxLineCount = lineCount;
        TimlineButtonsForm bar;
        QSignalSpy splits(&bar, &TimlineButtonsForm::sendsplit);
        int questions = 0;
        // Only rows that expect a question script a reply; the others keep questions at zero, and
        // the comparison below needs that.
        if (!answer.isEmpty())
            TestSupport::answerTipLater(bar.tipDialog(), answer, &questions);
        QTest::mouseClick(button(bar, "pushButton_time_split"), Qt::LeftButton);
        QCOMPARE(questions > 0, asked);
        QCOMPARE(splits.count(), split ? 1 : 0);
        // When asked, the bar's tip dialog must hold the split warning text.
        if (asked)
            QCOMPARE(bar.tipDialog()->text(), QStringLiteral("多语字幕拆分后，需手动校正字幕内容."));
    }

    // Cancels with the no-more-tips box ticked. The first split is refused, and the box then stops
    // later questions for this bar, so two more clicks give two splits while questions stays at
    // one.
    void noMoreTipsStopsTheQuestion()
    {
        Global::m_maxLineCount = 3;
        TimlineButtonsForm bar;
        QSignalSpy splits(&bar, &TimlineButtonsForm::sendsplit);
        int questions = 0;
        TestSupport::answerTipLater(bar.tipDialog(), QStringLiteral("tick-cancel"), &questions);
        QTest::mouseClick(button(bar, "pushButton_time_split"), Qt::LeftButton);
        QCOMPARE(questions, 1);
        QCOMPARE(splits.count(), 0);
        // Ticked once: later splits go ahead without asking.
        QTest::mouseClick(button(bar, "pushButton_time_split"), Qt::LeftButton);
        QTest::mouseClick(button(bar, "pushButton_time_split"), Qt::LeftButton);
        QCOMPARE(questions, 1);
        QCOMPARE(splits.count(), 2);
    }

    void buttonsEmitTheirSignals()
    {
        TimlineButtonsForm bar;
        QSignalSpy add(&bar, &TimlineButtonsForm::sendAdd);
        QSignalSpy del(&bar, &TimlineButtonsForm::sendDel);
        QSignalSpy pre(&bar, &TimlineButtonsForm::sendpre);
        QSignalSpy next(&bar, &TimlineButtonsForm::sendnext);
        QSignalSpy undo(&bar, &TimlineButtonsForm::sendundo);
        QSignalSpy redo(&bar, &TimlineButtonsForm::sendredo);
        QTest::mouseClick(button(bar, "pushButton_time_add"), Qt::LeftButton);
        QTest::mouseClick(button(bar, "pushButton_time_del"), Qt::LeftButton);
        QTest::mouseClick(button(bar, "pushButton_time_pre"), Qt::LeftButton);
        QTest::mouseClick(button(bar, "pushButton_time_next"), Qt::LeftButton);
        QTest::mouseClick(button(bar, "pushButton_undo"), Qt::LeftButton);
        QTest::mouseClick(button(bar, "pushButton_redo"), Qt::LeftButton);
        // The hidden small buttons still reach add and delete.
        button(bar, "pushButton")->click();
        button(bar, "pushButton_2")->click();
        // Add and delete count two each: one from the visible button and one from the hidden one.
        QCOMPARE(add.count(), 2);
        QCOMPARE(del.count(), 2);
        QCOMPARE(pre.count(), 1);
        QCOMPARE(next.count(), 1);
        QCOMPARE(undo.count(), 1);
        QCOMPARE(redo.count(), 1);
    }

    // Move-all toggles Global::m_allMoveMode. Each click flips the flag, swaps the border image
    // between allmove2 (off) and allmove1 (on) and emits sendrepaint, so two clicks give two
    // repaints and the original stylesheet back.
    void moveAllTogglesAndResets()
    {
        TimlineButtonsForm bar;
        QPushButton *allMove = button(bar, "pushButton_allmove");
        const QString offLook = allMove->styleSheet();
        QVERIFY(offLook.startsWith(QLatin1String("QPushButton{border-image:url(:/editor/subtitle/img/allmove2.jpg)")));
        QSignalSpy repaints(&bar, &TimlineButtonsForm::sendrepaint);

        QTest::mouseClick(allMove, Qt::LeftButton);
        QVERIFY(Global::m_allMoveMode);
        QVERIFY(allMove->styleSheet().startsWith(
            QLatin1String("QPushButton{border-image:url(:/editor/subtitle/img/allmove1.jpg)")));
        QTest::mouseClick(allMove, Qt::LeftButton);
        QVERIFY(!Global::m_allMoveMode);
        QCOMPARE(allMove->styleSheet(), offLook);
        QCOMPARE(repaints.count(), 2);

        // Turns the mode on again, then resetallmove must restore the off flag, stylesheet,
        // tooltip and pointing-hand cursor; the tooltip is blanked first to prove reset writes it
        // again.
        QTest::mouseClick(allMove, Qt::LeftButton);
        allMove->setToolTip(QString());
        bar.resetallmove();
        QVERIFY(!Global::m_allMoveMode);
        QCOMPARE(allMove->styleSheet(), offLook);
        QCOMPARE(allMove->toolTip(), QStringLiteral("字幕联动"));
        QCOMPARE(allMove->cursor().shape(), Qt::PointingHandCursor);
        // Already off: stays off.
        bar.resetallmove();
        QVERIFY(!Global::m_allMoveMode);
    }

    // The tip dialog has no QObject parent, yet the QPointer shows it is deleted when the bar
    // leaves scope, so the bar itself must delete it.
    void questionBoxDiesWithTheToolbar()
    {
        QPointer<TipDialog> dialog;
        {
            TimlineButtonsForm bar;
            dialog = bar.tipDialog();
            QVERIFY(dialog);
            QVERIFY(!dialog->parent());
        }
        QVERIFY(dialog.isNull());
    }

    // recvsegtime joins start and end into label_2 with a spaced slash, and recvslottime puts a
    // single time into label. A pair of empty times clears label_2 and leaves no lone slash.
    void timeLabels()
    {
        TimlineButtonsForm bar;
        bar.recvsegtime(QStringLiteral("00:00:01.000"), QStringLiteral("00:00:02.500"));
        QCOMPARE(bar.findChild<QLabel *>("label_2")->text(), QStringLiteral("00:00:01.000  /  00:00:02.500"));
        bar.recvslottime(QStringLiteral("00:01:00.000"));
        QCOMPARE(bar.findChild<QLabel *>("label")->text(), QStringLiteral("00:01:00.000"));
        // No cue selected: the times go.
        bar.recvsegtime(QString(), QString());
        QCOMPARE(bar.findChild<QLabel *>("label_2")->text(), QString());
    }

    // The zoom slider and its two step buttons are hidden and disabled, yet the step slots still
    // move the slider by one inside 1..100. Stepping down from 1 stays at 1 and stepping up gives
    // 2. sendscale counts two, matching the real changes of value (to 2, then to 100), with the
    // last carrying 100; a step that cannot move emits nothing.
    void hiddenZoomGroupStillSteps()
    {
        TimlineButtonsForm bar;
        bar.show();
        auto *slider = bar.findChild<QSlider *>("horizontalSlider");
        for (QWidget *w : {static_cast<QWidget *>(slider), static_cast<QWidget *>(button(bar, "pushButton_3")),
                           static_cast<QWidget *>(button(bar, "pushButton_4"))}) {
            QVERIFY(w->isHidden());
            QVERIFY(!w->isEnabled());
        }
        QVERIFY(button(bar, "pushButton")->isHidden());
        QVERIFY(bar.findChild<QLabel *>("label")->isHidden());
        QVERIFY(bar.findChild<QLabel *>("label_2")->isVisible());
        QCOMPARE(slider->minimum(), 1);
        QCOMPARE(slider->maximum(), 100);

        QSignalSpy scales(&bar, &TimlineButtonsForm::sendscale);
        bar.on_pushButton_3_clicked();
        QCOMPARE(slider->value(), 1);
        QCOMPARE(scales.count(), 0);
        bar.on_pushButton_4_clicked();
        QCOMPARE(slider->value(), 2);
        slider->setValue(100);
        bar.on_pushButton_4_clicked();
        QCOMPARE(slider->value(), 100);
        QCOMPARE(scales.count(), 2);
        QCOMPARE(scales.last().at(0).toInt(), 100);
    }

    // Every push button's stylesheet must name at least one url(...) whose path, captured up to
    // the first ')', loads as a pixmap, and must end with the focus-outline rule.
    void everyButtonPictureExists()
    {
        TimlineButtonsForm bar;
        const QRegularExpression url(QStringLiteral("url\\(([^)]*)\\)"));
        for (QPushButton *b : bar.findChildren<QPushButton *>()) {
            auto it = url.globalMatch(b->styleSheet());
            QVERIFY2(it.hasNext(), qPrintable(b->objectName()));
            while (it.hasNext()) {
                const QString path = it.next().captured(1);
                QVERIFY2(!QPixmap(path).isNull(), qPrintable(path));
            }
            QVERIFY(b->styleSheet().endsWith(QLatin1String("QPushButton:focus{outline: none;}")));
        }
        // The mode-on look is a picture too.
        QTest::mouseClick(button(bar, "pushButton_allmove"), Qt::LeftButton);
        QVERIFY(!QPixmap(":/editor/subtitle/img/allmove1.jpg").isNull());
    }

    // At 600x32 the middle and both bottom corner pixels are the panel colour, while both top
    // corner pixels differ, so only the top corners are rounded.
    void onlyTheTopCornersAreRounded()
    {
        TimlineButtonsForm bar;
        bar.resize(600, 32);
        const QImage image = bar.grab().toImage();
        const QColor panel(43, 43, 46);
        QCOMPARE(image.pixelColor(300, 28), panel);
        QCOMPARE(image.pixelColor(0, 31), panel);
        QCOMPARE(image.pixelColor(599, 31), panel);
        QVERIFY(image.pixelColor(0, 0) != panel);
        QVERIFY(image.pixelColor(599, 0) != panel);
    }
};

CAPLUME_TEST_MAIN(TestTimlineButtons)
#include "tst_timlinebuttons.moc"
