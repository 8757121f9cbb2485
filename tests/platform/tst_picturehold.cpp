/*
 * Drives PictureHold through scripted steps, each a clock reading, a call and the expected answer,
 * checked in order on one object. Two ways of starting a hold are covered. untilFound waits while
 * a picture is looked for, and untilTime waits for a picture placed at the time asked. withheld
 * then answers wait, look or release for each picture, and found, stop, shown and active are
 * checked between those calls.
 */
#include "platform/picturehold.h"
#include "tests/support/testsupport.h"

// When libVLC's pictures wait off the screen at a run's start, and when
// they show again.
class TestPictureHold : public QObject
{
    Q_OBJECT

private slots:
    // Each step is "clock:call[:argument[:argument]]=answer" ("-" where the
    // call answers nothing): found[:second[:until]] and time:<ms> start
    // waiting; placed:<ms> (a picture found there) answers 1 when shown again;
    // stop; shown answers 1 when the pictures after it wait; active
    // answers 1 or 0; held:<due>:<placed> answers wait, look or release.
    void steps_data()
    {
        QTest::addColumn<QString>("steps");
        // The last look is at 610 and the release comes one millisecond later, so a search may
        // keep pictures back only for a bounded time.
        QTest::newRow("waiting for a picture to be found: each one is looked for, shown at last")
            << "0:found=- 0:active=1 10:held:10:-1=look 400:held:400:-1=look 610:held:610:-1=look "
               "611:held:611:-1=release 611:active=0";
        QTest::newRow("found: shown again")
            << "0:found=- 10:held:10:-1=look 50:stop=- 50:active=0 60:held:60:-1=release";
        QTest::newRow("a fresh start's first picture shows, the next ones wait")
            << "0:found:1=- 0:shown=1 40:shown=0 40:stop=- 80:shown=0";
        // The 920 ms gap between 30 and 950 does not bring the release closer: the hold still
        // answers look at 1550, far past the first row's 611.
        QTest::newRow("libVLC's own stall after its first pictures is no time the search had")
            << "0:found=- 10:held:10:-1=look 30:held:30:-1=look 950:held:950:-1=look "
               "1300:held:1300:-1=look 1550:held:1550:-1=look 1551:held:1551:-1=release";
        // Pictures placed before 4600 wait; the first one placed at 4600 releases the hold.
        QTest::newRow("a start at a time: shown once a picture there comes")
            << "0:time:4600=- 40:held:40:-1=wait 700:held:700:4480=wait 840:held:840:4600=release 840:active=0";
        // The pictures are still short of 4600, yet the hold gives up at 1541.
        QTest::newRow("a start at a time waits no longer than its limit")
            << "0:time:4600=- 40:held:40:-1=wait 1540:held:1540:3600=wait 1541:held:1541:3620=release";
        QTest::newRow("a start at a time shows no first picture at once")
            << "0:time:4600=- 0:shown=0";
        // placed:4400 falls short of the 4600 asked, so found answers 0 and the hold stays active,
        // now waiting rather than looking.
        QTest::newRow("found before the time asked: waits on until a picture there comes")
            << "0:found:0:4600=- 40:held:40:-1=look 80:placed:4400=0 80:active=1 120:held:120:4440=wait "
               "300:held:300:4600=release";
        QTest::newRow("found at the time asked: shown at once")
            << "0:found:0:4600=- 40:held:40:-1=look 80:placed:4600=1 80:active=0";
        QTest::newRow("found with no time to wait for: shown at once")
            << "0:found=- 40:held:40:-1=look 80:placed:100=1";
        QTest::newRow("not waiting: shown")
            << "0:active=0 0:held:0:-1=release 0:shown=0";
    }

    void steps()
    {
        QFETCH(QString, steps);
        PictureHold hold;
        for (const QString &step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QStringList sides = step.split(QLatin1Char('='));
            const QStringList call = sides.at(0).split(QLatin1Char(':'));
            const qint64 now = call.at(0).toLongLong();
            const QString name = call.at(1);
            // Missing arguments default to 0 and -1. A bare found therefore calls
            // untilFound(false, -1), and held without a place passes -1, the value the rows use
            // for a picture with no place.
            const int first = call.size() > 2 ? call.at(2).toInt() : 0;
            const int second = call.size() > 3 ? call.at(3).toInt() : -1;
            QString got = QStringLiteral("-");
            if (name == QLatin1String("placed")) {
                got = QString::number(int(hold.found(first)));
            } else if (name == QLatin1String("found")) {
                hold.untilFound(first == 1, second);
            } else if (name == QLatin1String("time")) {
                hold.untilTime(first);
            } else if (name == QLatin1String("stop")) {
                hold.stop();
            } else if (name == QLatin1String("shown")) {
                got = QString::number(int(hold.shown()));
            } else if (name == QLatin1String("active")) {
                got = QString::number(int(hold.active()));
            } else if (name == QLatin1String("held")) {
                // The clock goes in first, then the step's two numbers; each Step value maps to
                // the word the rows expect.
                switch (hold.withheld(now, first, second)) {
                case PictureHold::Step::Wait: got = QStringLiteral("wait"); break;
                case PictureHold::Step::Look: got = QStringLiteral("look"); break;
                case PictureHold::Step::Release: got = QStringLiteral("release"); break;
                }
            } else {
                // QFAIL returns from the test function, so an unknown step ends the row instead of
                // being skipped.
                QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
            }
            // Every step is compared, including those answering nothing, whose got stays "-".
            QVERIFY2(got == sides.at(1), qPrintable(QStringLiteral("%1 gave %2").arg(step, got)));
        }
    }
};

CAPLUME_TEST_MAIN(TestPictureHold)
#include "tst_picturehold.moc"
