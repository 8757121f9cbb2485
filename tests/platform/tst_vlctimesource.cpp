/*
 * Tests VlcTimeSource, which turns libVLC's sparse time reports, shown pictures, pauses, seeks and
 * locks into a play-head time that runs between reports. The clock is a lambda over a local now,
 * so every step fixes the time it happens at. Scripted rows check each call's handed-on value (-1
 * standing for "-"). Two further tests check that the time follows pictures where libVLC's reports
 * stand still, and that the handed-on time never goes back in a long random run.
 */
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
        // Each word is "now:call[:argument[:at]]=expected", and "-" means nothing is handed on.
        QTest::addColumn<QString>("steps");
        // The tick at 5 answers nothing before any report. After the report of 0 at 10, the tick
        // at 50 gives 0 + (50 − 10) = 40.
        QTest::newRow("reports every 250 ms, ticks between")
            << "0:start=- 5:tick=- 10:report:0=0 50:tick=40 150:tick=140 250:tick=240 "
               "260:report:250=250 261:tick=251 300:tick=290 510:report:500=500 520:tick=510";
        // The run's start comes from the first report (150 at 400), so 440 gives 190 and not 440.
        QTest::newRow("first report names the start, not the play call")
            << "0:start=- 300:tick=- 400:report:150=150 440:tick=190";
        // At 610 the report of 550 is behind the 600 already handed on. The estimate from it gives
        // 580 at 640 and 600 at 660, neither above 600, and 610 at 670.
        QTest::newRow("a report behind holds until the estimate passes")
            << "0:start=- 0:report:0=0 600:tick=600 610:report:550=- 640:tick=- 660:tick=- "
               "670:tick=610 700:tick=640";
        // At 120 the estimate is 1120, and the report of 1300 replaces it at once.
        QTest::newRow("a report ahead snaps forward")
            << "0:start=- 0:report:1000=1000 100:tick=1100 120:report:1300=1300 130:tick=1310";
        // Pause hands on its exact 310, and ticks answer nothing until the first report after the
        // restart (330 at 1150). 1200 then gives 380.
        QTest::newRow("pause holds and is exact")
            << "0:start=- 0:report:0=0 300:tick=300 320:pause:310=310 400:tick=- 900:tick=- "
               "1000:start=- 1100:tick=- 1150:report:330=330 1200:tick=380";
        // A pause hands on 480 even though 500 was already handed on.
        QTest::newRow("pause exact even behind")
            << "0:start=- 0:report:0=0 500:tick=500 505:pause:480=480 600:tick=-";
        // The report of 5230 is far from the seek's 1000, so it is taken as older and dropped. The
        // report of 1040 is followed, and 340 gives 1080.
        QTest::newRow("a seek jumps back and drops the reports made before it")
            << "0:start=- 0:report:5000=5000 200:tick=5200 210:seek:1000=1000 220:tick=- "
               "230:report:5230=- 260:tick=- 300:report:1040=1040 340:tick=1080";
        // The report of 8000 at 200 places the time without handing anything on, and 250 gives
        // 8050.
        QTest::newRow("a seek forward, reports near it")
            << "0:start=- 0:report:0=0 100:tick=100 110:seek:8000=8000 200:report:8000=- "
               "250:tick=8050";
        // A far-off report is dropped at 500, but one at 3100, long after the seek, is taken.
        QTest::newRow("a seek whose reports never come near gives in")
            << "0:start=- 0:report:0=0 10:seek:2000=2000 500:report:9000=- 3100:report:9100=9100";
        // While paused, a report equal to the time hands on nothing and one that moves (60) is
        // handed on exactly.
        QTest::newRow("a seek while paused reports exactly")
            << "0:start=- 0:report:0=0 100:pause:100=100 200:seek:50=50 300:report:50=- "
               "400:tick=- 500:report:60=60";
        // The estimate stops 1000 past the last report: 3000 at 2500. After the report of 2100 at
        // 5100, 6020 gives 3020, the first value above 3000.
        QTest::newRow("a silent libVLC (buffering) stops the estimate a second on")
            << "0:start=- 0:report:2000=2000 900:tick=2900 2500:tick=3000 5000:tick=- "
               "5100:report:2100=- 6000:tick=- 6020:tick=3020";
        // 200 would be 1200, but the length caps it at 1050, and after that nothing more is handed
        // on.
        QTest::newRow("never past the length")
            << "0:length:1050=- 0:start=- 0:report:1000=1000 30:tick=1030 200:tick=1050 300:tick=-";
        // From 100 on, time runs twice as fast: 150 gives 100 + 2 × 50 = 200.
        QTest::newRow("double rate")
            << "0:start=- 0:report:0=0 100:tick=100 100:rate:2=- 150:tick=200 200:tick=300";
        // After stop the next report is handed on even though it is lower.
        QTest::newRow("stopped: nothing runs, the next report is handed on")
            << "0:start=- 0:report:4000=4000 100:tick=4100 110:stop=- 500:tick=- 600:report:0=0";

        // The lead of a stream container's clock is taken off libVLC's time.
        QTest::newRow("a lead is taken off the reports")
            << "0:lead:780=- 0:start=- 10:report:1780=1000 50:tick=1040 60:report:300=- 70:pause:-1=- "
               "80:pauseat:310:80=310 90:seek:2000=2000";
        // Pictures: a run's time waits for its first picture.
        QTest::newRow("MP4: the first picture stands for the run's start")
            << "0:pictures=- 0:start:0=- 5:tick=- 30:picture=0 70:picture=40 300:report:260=260 "
               "330:picture=290";
        // The report at 10 hands on nothing, and the picture at 50 gives 40.
        QTest::newRow("MP4: a report before the first picture places it")
            << "0:pictures=- 0:start:0=- 10:report:0=- 50:picture=40 90:picture=80";
        // With the first picture late and a lead, nothing is handed on before a picture. The
        // picture at 400 gives 0, and 900 gives 420, 120 ms after the picture at 780 that gave
        // 300.
        QTest::newRow("MPEG-TS: reports before the first picture hand on nothing")
            << "0:pictures=- 0:late=- 0:lead:780=- 0:start:0=- 10:report:300=- 200:tick=- "
               "300:report:600=- 400:picture=0 780:picture=300 900:picture=420 910:tick=430";
        // Near the end libVLC's clock stands before the start (its last
        // clock reference): the pictures kept off until the point, the time
        // runs from the point's picture.
        QTest::newRow("MPEG-TS near the end: the time runs from the point's picture")
            << "0:pictures=- 0:late=- 0:lead:1200=- 0:start:4900=- 100:withheld=- 2640:report:5920=- "
               "2720:withheld=- 2720:picture=4900 2760:picture=4940 2800:picture=4980 2840:tick=5020";
        // With wandering reports, the report far ahead is not followed and the first picture gives
        // nothing. The next one, at 640, gives 6040, and 700 gives 6100.
        QTest::newRow("MPEG-PS: a start's pictures kept off, libVLC's reports far ahead: the point's picture "
                      "places the time")
            << "0:pictures=- 0:late=- 0:wander=- 0:lead:100=- 0:start:6000=- 0:seek:6000=6000 50:withheld=- "
               "100:report:6800=- 130:withheld=- 250:tick=- 400:withheld=- 500:tick=- 600:picture=- "
               "640:picture=6040 700:tick=6100";
        QTest::newRow("MPEG-PS: a start made out of sight goes on: a report far ahead before its first picture "
                      "places nothing")
            << "0:pictures=- 0:late=- 0:wander=- 0:lead:100=- 0:start:9500=- 0:seek:9500=9500 100:report:9930=- "
               "150:tick=- 400:tick=- 600:withheld=- 700:picture=- 740:picture=9540";
        // Once libVLC's clock runs, 820 − 780 lead = 40, and the picture at 910 gives 50.
        QTest::newRow("MPEG-TS: a start's first picture comes before libVLC's clock")
            << "0:pictures=- 0:late=- 0:lead:780=- 0:start:0=- 30:picture=0 100:tick=- 200:picture=- "
               "300:report:0=- 820:picture=- 900:report:820=40 910:picture=50";
        // After stop and start at 0, the first picture goes back to 0 instead of going on from
        // 4020.
        QTest::newRow("play again at the end: the first picture goes back to the start")
            << "0:pictures=- 0:start:0=- 10:picture=0 4000:report:3990=3990 4030:picture=4020 4040:stop=- "
               "4050:start:0=- 4060:tick=- 4080:picture=0 4120:picture=40";
        // Locked to the pictures: the reports are not followed.
        QTest::newRow("locked, the pictures lead")
            << "0:pictures=- 0:start:0=- 10:picture=0 50:picture=40 60:lock:100:50=110 "
               "100:report:5000=- 130:picture=180 200:tick=250 300:lock:90:250=- 420:tick=260";
        // Locked at 500 when the time was 10, giving 510. unlock(true) places the time by the
        // report of 100 at 200, so 310 gives 210, below 510.
        QTest::newRow("a gap at a locked picture: where the reports put it, also behind")
            << "0:pictures=- 0:start:0=- 10:picture=0 20:lock:500:10=510 200:report:100=- "
               "300:unlockat=- 310:picture=210 350:picture=250";
        // After unlock at 1500 the report of 100 at 100 leads, but the estimate stops 1000 past
        // it: 1100 at 1600, then nothing.
        QTest::newRow("a stall: unlocked, the reports lead")
            << "0:pictures=- 0:start:0=- 0:picture=0 0:lock:0:0=- 100:report:100=- 1500:unlock=- "
               "1600:tick=1100 1700:tick=- 1800:report:200=- 2000:tick=- 2100:tick=-";
        // A pause and playing on: libVLC's clock goes on from where it stopped.
        QTest::newRow("playing on after a pause")
            << "0:pictures=- 0:start:0=- 0:picture=0 40:picture=40 60:pause:-1=- 70:pauseat:50:70=50 "
               "1000:resume=- 1005:running:1020=- 1010:tick=- 1030:picture=80 1070:picture=120";
        // After the resume the report of 200 at 1010 is followed until a lock, and the picture at
        // 1030 gives 220.
        QTest::newRow("locked, playing on after a pause follows the reports until locked again")
            << "0:pictures=- 0:start:0=- 0:picture=0 10:lock:0:0=10 60:pause:-1=- 70:pauseat:50:70=50 "
               "1000:resume=- 1000:running:1000=- 1010:report:200=- 1030:picture=220";
        // With no new picture after the resume, ticks answer nothing until 5060, which gives 1070
        // = 1010 + 60. After that, reports and pictures carry the time on.
        QTest::newRow("a still picture: after a pause the time goes on without a new picture")
            << "0:pictures=- 0:start:0=- 0:picture=0 1000:report:1000=1000 1010:pause:-1=- "
               "1020:pauseat:1010:1010=1010 5000:resume=- 5000:running:5000=- 5040:tick=- 5059:tick=- "
               "5060:tick=1070 5500:tick=1510 6000:report:2000=2000 6500:tick=2500 6540:picture=2540";
        // With lead 700 and start at 3000, the report of 3600 means 2900 and is not handed on.
        // 3800 means 3100, which is past the start, and is handed on.
        QTest::newRow("a still picture: a restart goes on from where it starts once the clock passes it")
            << "0:pictures=- 0:late=- 0:lead:700=- 0:start:3000=- 0:seek:3000=3000 100:tick=- "
               "200:report:3600=- 300:tick=- 900:report:3800=3100 1000:tick=3200";
        // After the seek while paused, the reports of 9000, 2900 and 2890 and the early pictures
        // hand on nothing. The picture at 1300 gives 3040.
        QTest::newRow("a seek while paused: a new run from there")
            << "0:pictures=- 0:start:0=- 0:picture=0 60:pause:-1=- 70:pauseat:60:70=60 "
               "100:seek:3000=3000 1000:resume=- 1010:report:9000=- 1020:tick=- 1050:picture=- "
               "1100:report:2900=- 1140:picture=- 1150:report:2890=- 1180:picture=- 1230:picture=- 1300:picture=3040";
        // 4600 − 1580 lead = 3020. The earlier report of 9000 after the seek is ignored.
        QTest::newRow("MPEG-TS: a seek's reports are near libVLC's own target")
            << "0:pictures=- 0:late=- 0:lead:1580=- 0:start:0=- 0:report:0=- 0:picture=0 "
               "100:seek:3000=3000 150:report:9000=- 200:report:3200=- 250:picture=- 1600:report:4600=3020 1630:picture=3050";
    }

    // The lambda reads now by reference, so each step sets the clock before calling.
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
            // A missing argument reads as 0 and a missing fourth part as -1. "pause" and "pauseat"
            // differ in whether that at is passed.
            const double argument = call.size() > 2 ? call.at(2).toDouble() : 0.0;
            const qint64 at = call.size() > 3 ? call.at(3).toLongLong() : -1;
            // Calls that return nothing leave -1, so they can only match "-".
            int got = -1;
            if (name == QLatin1String("start"))
                source.started(int(argument));
            else if (name == QLatin1String("lead"))
                source.setLead(int(argument));
            else if (name == QLatin1String("pictures"))
                source.setPictures(true);
            else if (name == QLatin1String("late"))
                source.setFirstPictureOnTime(false);
            else if (name == QLatin1String("wander"))
                source.setReportsWander(true);
            else if (name == QLatin1String("picture"))
                got = source.pictureShown(now);
            else if (name == QLatin1String("withheld"))
                source.pictureWithheld(now);
            else if (name == QLatin1String("lock"))
                got = source.locked(int(argument), at);
            else if (name == QLatin1String("unlock"))
                source.unlock();
            else if (name == QLatin1String("unlockat"))
                source.unlock(true);
            else if (name == QLatin1String("resume"))
                source.resumed();
            else if (name == QLatin1String("running"))
                source.runningFrom(qint64(argument));
            else if (name == QLatin1String("pauseat"))
                got = source.paused(int(argument), at);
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
            // Each word must have an '=' part, since sides.at(1) is read.
            const int want = sides.at(1) == QLatin1String("-") ? -1 : sides.at(1).toInt();
            QVERIFY2(got == want, qPrintable(QStringLiteral("%1 gave %2").arg(step).arg(got)));
        }
    }

    // At the end of a stream container libVLC has read the whole file and
    // its time stands still (its reports run ahead by the lead) while the
    // last second of pictures plays: the time follows the pictures to the
    // last one, frame by frame, past the second the estimate would run on
    // from a report alone.
    void followsThePicturesWhereTheReportsStand_data()
    {
        // The lead taken off libVLC's reports, 0 for MP4.
        QTest::addColumn<int>("lead");
        QTest::newRow("MP4") << 0;
        QTest::newRow("MPEG-TS, 1.2 s lead") << 1200;
    }

    void followsThePicturesWhereTheReportsStand()
    {
        QFETCH(int, lead);
        qint64 now = 0;
        VlcTimeSource source([&now] { return now; });
        source.setLead(lead);
        source.setPictures(true);
        source.setLength(30000);
        source.started(0);
        // The first picture at 0 places the time, so the report of lead at the same moment has
        // nothing new to hand on.
        QCOMPARE(source.pictureShown(0), 0);
        QCOMPARE(source.reported(lead), -1);
        QStringList wrong;
        // One picture every 40 ms up to 3000. The reports stop moving at 960, so after that only
        // the pictures can carry the time.
        for (now = 40; now <= 3000; now += 40) {
            // libVLC reports every quarter second; after 960 ms its time
            // stands.
            int handed = -1;
            // Reports come at 240, 480, 720 and 960, and every later one repeats 960 plus the
            // lead.
            if (now % 240 == 0)
                handed = source.reported(int(qMin<qint64>(now, 960)) + lead);
            // The later of the report's and the picture's values counts, and it must equal the
            // picture's time exactly.
            handed = qMax(handed, source.pictureShown(now));
            if (handed != now && wrong.size() < 5)
                wrong << QStringLiteral("picture at %1 ms handed on %2").arg(now).arg(handed);
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
        // Paused there and played on: libVLC says its standing time again,
        // which places nothing; the pictures go on from the paused one.
        source.paused(-1);
        // The loop leaves now at 3040. 3000 was already handed on, so the pause hands on nothing.
        QCOMPARE(source.paused(3000, now), -1);
        now = 3800;
        source.resumed(3040);
        // The same standing report after the resume is not taken as a new place.
        QCOMPARE(source.reported(960 + lead), -1);
        for (int i = 0; i < 10; ++i, now += 40) {
            // Every third frame also repeats the standing report. The pictures alone must give
            // 3040, 3080 and so on up to 3400.
            const int handed = qMax(source.pictureShown(now), i % 3 == 0 ? source.reported(960 + lead) : -1);
            QCOMPARE(handed, 3040 + 40 * i);
        }
        // A report that moves again (libVLC played on) is followed.
        now = 4300;
        // 5000 plus the lead, with the lead taken off, gives 5000, so a moving report is followed
        // again.
        QCOMPARE(source.reported(5000 + lead), 5000);
    }

    // Whatever the reports, what is handed on while playing only grows.
    void neverBackwardsWhilePlaying()
    {
        qint64 now = 0;
        VlcTimeSource source([&now] { return now; });
        source.started();
        int last = -1;
        // A fixed seed keeps the random run the same from one test run to the next.
        QRandomGenerator random(26);
        int media = 0;
        for (int i = 0; i < 5000; ++i) {
            now += random.bounded(1, 30);
            media += random.bounded(0, 30);
            // About one call in eight is a report, jittered by ±200 around a media time that grows
            // by 0 to 29 per step. The rest are ticks.
            const int got = random.bounded(8) == 0 ? source.reported(media + random.bounded(-200, 200))
                                                   : source.tick();
            // -1 means nothing was handed on, so it is skipped and not compared.
            if (got < 0)
                continue;
            QVERIFY2(got > last, qPrintable(QStringLiteral("%1 after %2").arg(got).arg(last)));
            last = got;
        }
        // At least one value above 0 must have been handed on, so the check above cannot pass on
        // an empty run.
        QVERIFY(last > 0);
    }
};

CAPLUME_TEST_MAIN(TestVlcTimeSource)
#include "tst_vlctimesource.moc"
