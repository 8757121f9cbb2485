/*
 * Scripts PictureSearch step by step in the same format, on one object. setMedia picks the kind of
 * container, and newRun and pictureCame start a run. wantsLook says when to look, and look returns
 * the window of times to search around an estimate. answered, flat, lost and dropped report what
 * came of a look. The rows pin down the schedule, the window widths, when a found time is taken
 * and when a lock is lost.
 */
#include "platform/picturesearch.h"
#include "tests/support/testsupport.h"

// When and where the player looks for libVLC's picture among the file's
// frames, and which frames it takes.
class TestPictureSearch : public QObject
{
    Q_OBJECT

private slots:
    // Each step is "clock:call[:argument[:argument]]=answer" ("-" where the
    // call answers nothing): ts and ps set a stream container's media
    // (MPEG-TS's lead exact, MPEG-PS's not), indexed one that is neither;
    // run[:fresh] starts a run; pic, lost, dropped; wants answers 1 or 0;
    // look:<around>:<locked> answers the window "from..to";
    // answer:<ms>:<locked> answers 0 (the time stays), 1 (it locks) or 2
    // (the lock is lost), ms -1 for nothing close, -2 for several alike;
    // flat:<locked>.
    void steps_data()
    {
        QTest::addColumn<QString>("steps");
        // Unlocked, the window spans 900 ms on each side of the estimate (1000 gives 100..1900);
        // locked, it spans 200 ms (3000 gives 2800..3200). After the lock at 30, the next check is
        // due at 2030, two seconds after the answer.
        QTest::newRow("MPEG-PS: a run looks at its first picture, then checks the lock every two seconds")
            << "0:ps=- 0:run=- 0:wants=0 0:pic=- 0:wants=1 5:look:1000:0=100..1900 6:wants=0 "
               "30:answer:1040:0=1 31:pic=- 31:wants=0 2029:wants=0 2030:wants=1 "
               "2030:look:3000:1=2800..3200 2040:answer:3080:1=1 4039:wants=0 4040:wants=1";
        // A fresh run ignores the picture at 0; only the one at 40 makes wantsLook true.
        QTest::newRow("a start skips its first picture, shown before libVLC's clock reaches it")
            << "0:ps=- 0:run:1=- 0:pic=- 0:wants=0 40:pic=- 40:wants=1";
        QTest::newRow("MPEG-TS: libVLC's time already places the pictures: never")
            << "0:ts=- 0:run=- 0:pic=- 0:pic=- 0:wants=0 5000:wants=0";
        QTest::newRow("neither MPEG-TS nor MPEG-PS: never")
            << "0:indexed=- 0:run=- 0:pic=- 0:pic=- 0:wants=0";
        // An answer 600 ms from the estimate is not taken and another look is wanted; one 450 ms
        // away locks.
        QTest::newRow("a frame far from the estimate is not taken")
            << "0:ps=- 0:run=- 0:pic=- 0:look:1000:0=100..1900 10:answer:1600:0=0 10:wants=1 "
               "20:look:1000:0=100..1900 30:answer:1450:0=1";
        // Both far answers lie about 670 ms before their estimates, so the second agrees with the
        // first and is taken.
        QTest::newRow("...unless the next look finds one as far: the estimate is off")
            << "0:ps=- 0:run=- 0:pic=- 0:look:1000:0=100..1900 10:answer:320:0=0 "
               "40:look:1040:0=140..1940 50:answer:370:0=1";
        // 430 agrees with 320 but not with the 1800 just before it, and it is not taken either.
        QTest::newRow("far answers that disagree are not taken")
            << "0:ps=- 0:run=- 0:pic=- 0:look:1000:0=100..1900 10:answer:320:0=0 "
               "40:look:1040:0=140..1940 50:answer:1800:0=0 80:look:1080:0=180..1980 90:answer:430:0=0";
        // The first six empty answers leave wantsLook true. After the sixth, looks come 1 s, 2 s,
        // 4 s and again 4 s apart: at 1011, 3011, 7011 and 11011.
        QTest::newRow("not found: the next pictures, then once a second, then less and less often")
            << "0:ps=- 0:run=- 0:pic=- 0:look:0:0=-900..900 1:answer:-1:0=0 1:wants=1 "
               "2:look:0:0=-900..900 3:answer:-2:0=0 4:look:0:0=-900..900 5:answer:-1:0=0 "
               "6:look:0:0=-900..900 7:answer:-1:0=0 8:look:0:0=-900..900 9:answer:-1:0=0 "
               "10:look:0:0=-900..900 11:answer:-1:0=0 11:wants=0 1010:wants=0 1011:wants=1 "
               "1011:look:0:0=-900..900 1011:answer:-1:0=0 3010:wants=0 3011:wants=1 3011:look:0:0=-900..900 "
               "3011:answer:-1:0=0 7011:wants=1 7011:look:0:0=-900..900 7011:answer:-1:0=0 11010:wants=0 "
               "11011:wants=1";
        // A look answered 300 ms after it began puts the next check at 6300, not at 2300 as after
        // a quick look.
        QTest::newRow("a look that took long is made less often")
            << "0:ps=- 0:run=- 0:pic=- 0:look:1000:0=100..1900 300:answer:1000:0=1 6299:wants=0 "
               "6300:wants=1";
        // A flat picture at 2010 under the lock moves the next check to 4010, as a look would.
        QTest::newRow("a flat picture costs no decoding: a lock is checked as often as ever")
            << "0:ps=- 0:run=- 0:pic=- 0:look:0:0=-900..900 10:answer:0:0=1 2010:flat:1=- 4009:wants=0 "
               "4010:wants=1";
        // Flat pictures do not put off the check while a fresh run's lock has not yet been
        // confirmed by a look. Once the look at 120 confirms it, the flat picture at 170 counts
        // and the next check is at 2170.
        QTest::newRow("a lock no look has found (a start's guess over a dark opening) is checked as soon as a "
                      "picture is not flat")
            << "0:ps=- 0:run:1=- 0:pic=- 40:pic=- 40:flat:1=- 80:wants=1 80:flat:1=- 120:wants=1 "
               "120:look:1600:1=1400..1800 130:answer:1640:1=1 170:flat:1=- 2169:wants=0 2170:wants=1";
        // Without a lock, flat pictures put nothing off: wantsLook is still true after them.
        QTest::newRow("a flat opening, however long, leaves the next picture looked at")
            << "0:ps=- 0:run=- 0:pic=- 0:look:0:0=-900..900 10:answer:-1:0=0 60000:flat:0=- 60040:flat:0=- "
               "60080:flat:0=- 60120:flat:0=- 60160:flat:0=- 60200:flat:0=- 60240:flat:0=- 60240:wants=1";
        // While locked, -1 (nothing close) loses the lock and answered gives 2.
        QTest::newRow("a check that finds nothing near the lock loses it")
            << "0:ps=- 0:run=- 0:pic=- 0:look:0:0=-900..900 10:answer:0:0=1 2010:look:2000:1=1800..2200 "
               "2020:answer:-1:1=2";
        // While locked, -2 (several alike) keeps the lock, gives 0, and sets the next check two
        // seconds on.
        QTest::newRow("a check in a still stretch keeps the lock and comes again")
            << "0:ps=- 0:run=- 0:pic=- 0:look:0:0=-900..900 10:answer:0:0=1 2010:look:2000:1=1800..2200 "
               "2020:answer:-2:1=0 2021:wants=0 4020:wants=1";
        // The look was made locked but answered unlocked, so the answer is not taken and a look is
        // wanted again.
        QTest::newRow("a check answered after the lock was lost is not taken")
            << "0:ps=- 0:run=- 0:pic=- 0:look:1000:1=800..1200 10:answer:1000:0=0 10:wants=1";
        QTest::newRow("a gap loses the lock: looked at again at once")
            << "0:ps=- 0:run=- 0:pic=- 0:look:0:0=-900..900 10:answer:0:0=1 20:wants=0 30:lost=- 30:wants=1";
        QTest::newRow("a look given up: the next picture is looked at")
            << "0:ps=- 0:run=- 0:pic=- 0:look:0:0=-900..900 5:wants=0 10:dropped=- 10:wants=1";
        // newRun clears the back-off built by six empty answers, but still waits for a picture
        // before it wants a look.
        QTest::newRow("a new run starts afresh")
            << "0:ps=- 0:run=- 0:pic=- 0:look:0:0=-900..900 1:answer:-1:0=0 2:look:0:0=-900..900 "
               "3:answer:-1:0=0 4:look:0:0=-900..900 5:answer:-1:0=0 6:look:0:0=-900..900 7:answer:-1:0=0 "
               "8:look:0:0=-900..900 9:answer:-1:0=0 10:look:0:0=-900..900 11:answer:-1:0=0 11:wants=0 "
               "12:run=- 12:wants=0 12:pic=- 12:wants=1";
    }

    void steps()
    {
        QFETCH(QString, steps);
        PictureSearch search;
        for (const QString &step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QStringList sides = step.split(QLatin1Char('='));
            const QStringList call = sides.at(0).split(QLatin1Char(':'));
            const qint64 now = call.at(0).toLongLong();
            const QString name = call.at(1);
            const int first = call.size() > 2 ? call.at(2).toInt() : 0;
            // Only the text "1" in the fourth field counts as locked; for flat, the flag is the
            // third field, read where flat is called.
            const bool locked = call.size() > 3 && call.at(3) == QLatin1String("1");
            QString got = QStringLiteral("-");
            // ts passes (true, true), ps (true, false) and indexed (false, false) to setMedia.
            if (name == QLatin1String("ts"))
                search.setMedia(true, true);
            else if (name == QLatin1String("ps"))
                search.setMedia(true, false);
            else if (name == QLatin1String("indexed"))
                search.setMedia(false, false);
            else if (name == QLatin1String("run"))
                search.newRun(first == 1);
            else if (name == QLatin1String("pic"))
                search.pictureCame();
            else if (name == QLatin1String("lost"))
                search.lost();
            else if (name == QLatin1String("dropped"))
                search.dropped();
            else if (name == QLatin1String("wants"))
                got = QString::number(int(search.wantsLook(now)));
            else if (name == QLatin1String("look")) {
                // The window bounds are milliseconds and may be negative, as -900..900 around 0
                // shows.
                const PictureSearch::Window window = search.look(now, first, locked);
                got = QStringLiteral("%1..%2").arg(window.fromMs).arg(window.toMs);
            } else if (name == QLatin1String("answer"))
                got = QString::number(int(search.answered(now, first, locked)));
            else if (name == QLatin1String("flat"))
                search.flat(now, call.size() > 2 && call.at(2) == QLatin1String("1"));
            else
                QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
            QVERIFY2(got == sides.at(1), qPrintable(QStringLiteral("%1 gave %2").arg(step, got)));
        }
    }
};

CAPLUME_TEST_MAIN(TestPictureSearch)
#include "tst_picturesearch.moc"
