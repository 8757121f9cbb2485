#include "platform/vlctimesource.h"
#include "tests/support/testsupport.h"

// The play-head time between libVLC's reports, driven by a fake clock.
class TestVlcTimeSource : public QObject
{
    Q_OBJECT

private slots:
    // Each step is "clock:call[:argument]=handed-on", "-" for nothing.
    void steps_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::newRow("reports every 250 ms, ticks between")
            << "0:start=- 5:tick=- 10:report:0=0 50:tick=40 150:tick=140 250:tick=240 "
               "260:report:250=250 261:tick=251 300:tick=290 510:report:500=500 520:tick=510";
        QTest::newRow("first report names the start, not the play call")
            << "0:start=- 300:tick=- 400:report:150=150 440:tick=190";
        QTest::newRow("a report behind holds until the estimate passes")
            << "0:start=- 0:report:0=0 600:tick=600 610:report:550=- 640:tick=- 660:tick=- "
               "670:tick=610 700:tick=640";
        QTest::newRow("a report ahead snaps forward")
            << "0:start=- 0:report:1000=1000 100:tick=1100 120:report:1300=1300 130:tick=1310";
        QTest::newRow("pause holds and is exact")
            << "0:start=- 0:report:0=0 300:tick=300 320:pause:310=310 400:tick=- 900:tick=- "
               "1000:start=- 1100:tick=- 1150:report:330=330 1200:tick=380";
        QTest::newRow("pause exact even behind")
            << "0:start=- 0:report:0=0 500:tick=500 505:pause:480=480 600:tick=-";
        QTest::newRow("a seek jumps back and drops the reports made before it")
            << "0:start=- 0:report:5000=5000 200:tick=5200 210:seek:1000=1000 220:tick=- "
               "230:report:5230=- 260:tick=- 300:report:1040=1040 340:tick=1080";
        QTest::newRow("a seek forward, reports near it")
            << "0:start=- 0:report:0=0 100:tick=100 110:seek:8000=8000 200:report:8000=- "
               "250:tick=8050";
        QTest::newRow("a seek whose reports never come near gives in")
            << "0:start=- 0:report:0=0 10:seek:2000=2000 500:report:9000=- 3100:report:9100=9100";
        QTest::newRow("a seek while paused reports exactly")
            << "0:start=- 0:report:0=0 100:pause:100=100 200:seek:50=50 300:report:50=- "
               "400:tick=- 500:report:60=60";
        QTest::newRow("a silent libVLC (buffering) stops the estimate a second on")
            << "0:start=- 0:report:2000=2000 900:tick=2900 2500:tick=3000 5000:tick=- "
               "5100:report:2100=- 6000:tick=- 6020:tick=3020";
        QTest::newRow("never past the length")
            << "0:length:1050=- 0:start=- 0:report:1000=1000 30:tick=1030 200:tick=1050 300:tick=-";
        QTest::newRow("double rate")
            << "0:start=- 0:report:0=0 100:tick=100 100:rate:2=- 150:tick=200 200:tick=300";
        QTest::newRow("stopped: nothing runs, the next report is handed on")
            << "0:start=- 0:report:4000=4000 100:tick=4100 110:stop=- 500:tick=- 600:report:0=0";
    }

    void steps()
    {
        QFETCH(QString, steps);
        qint64 now = 0;
        VlcTimeSource source([&now] { return now; });
        for (const QString &step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QStringList sides = step.split(QLatin1Char('='));
            const QStringList call = sides.at(0).split(QLatin1Char(':'));
            now = call.at(0).toLongLong();
            const QString name = call.at(1);
            const double argument = call.size() > 2 ? call.at(2).toDouble() : 0.0;
            int got = -1;
            if (name == QLatin1String("start"))
                source.started();
            else if (name == QLatin1String("report"))
                got = source.reported(int(argument));
            else if (name == QLatin1String("tick"))
                got = source.tick();
            else if (name == QLatin1String("pause"))
                got = source.paused(int(argument));
            else if (name == QLatin1String("seek"))
                got = source.seeked(int(argument));
            else if (name == QLatin1String("stop"))
                source.stopped();
            else if (name == QLatin1String("rate"))
                source.setRate(argument);
            else if (name == QLatin1String("length"))
                source.setLength(int(argument));
            else
                QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
            const int want = sides.at(1) == QLatin1String("-") ? -1 : sides.at(1).toInt();
            QVERIFY2(got == want, qPrintable(QStringLiteral("%1 gave %2").arg(step).arg(got)));
        }
    }

    // Whatever the reports, what is handed on while playing only grows.
    void neverBackwardsWhilePlaying()
    {
        qint64 now = 0;
        VlcTimeSource source([&now] { return now; });
        source.started();
        int last = -1;
        QRandomGenerator random(26);
        int media = 0;
        for (int i = 0; i < 5000; ++i) {
            now += random.bounded(1, 30);
            media += random.bounded(0, 30);
            const int got = random.bounded(8) == 0 ? source.reported(media + random.bounded(-200, 200))
                                                   : source.tick();
            if (got < 0)
                continue;
            QVERIFY2(got > last, qPrintable(QStringLiteral("%1 after %2").arg(got).arg(last)));
            last = got;
        }
        QVERIFY(last > 0);
    }
};

CAPLUME_TEST_MAIN(TestVlcTimeSource)
#include "tst_vlctimesource.moc"
