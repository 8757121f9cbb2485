#include "platform/startsettle.h"
#include "tests/support/testsupport.h"

namespace {

QString text(const StartSettle::Answer &answer)
{
    switch (answer.what) {
    case StartSettle::Answer::Do::Nothing:
        return QStringLiteral("-");
    case StartSettle::Answer::Do::Wait:
        return QStringLiteral("wait%1").arg(answer.timerMs);
    case StartSettle::Answer::Do::Release:
        return answer.pastThePoint ? QStringLiteral("past") : QStringLiteral("release");
    }
    return QStringLiteral("?");
}

} // namespace

// When libVLC's pictures, kept off the screen after a start where its own
// seek lands on the point, are there.
class TestStartSettle : public QObject
{
    Q_OBJECT

private slots:
    // Steps "call=answer": begin:<take first 0|1>:<next ms>; kept (a picture
    // kept off the screen) or kept:passed (the look found libVLC past our
    // picture at the point); timer:<at the point 0|1>:<compared 0|1>; stop;
    // next (the frame after the point's, once). Answers: "-" (the other
    // looks go on), wait<ms>, release, past (released on the frame after the
    // point's).
    void steps_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::newRow("the burst settles on a picture unlike the point's: the next one")
            << "begin:1:4640 kept=wait25 kept=wait25 timer:0:1=past next=4640 next=-1";
        QTest::newRow("the burst settles on the point's own frame: released with the picture after it")
            << "begin:1:4640 kept=wait25 timer:1:1=wait150 kept=past";
        QTest::newRow("the point's own frame, then nothing for long: a still picture, released as it is")
            << "begin:1:4640 kept=wait25 timer:1:1=wait150 timer:1:1=release";
        QTest::newRow("a flat picture tells nothing: released, not taken as past the point")
            << "begin:1:-1 kept=wait25 timer:0:0=release";
        QTest::newRow("the look passes the point first: released at once")
            << "begin:1:4640 kept:passed=past kept=- timer:0:1=-";
        QTest::newRow("libVLC sent before the point: the other looks decide")
            << "begin:0:4640 kept=- kept=- timer:0:1=- kept:passed=past next=4640";
        QTest::newRow("stopped (a pause, another start): nothing pending")
            << "begin:1:4640 kept=wait25 timer:1:1=wait150 stop timer:1:1=- kept=-";
        QTest::newRow("a new start forgets the last one's point")
            << "begin:1:4640 kept=wait25 timer:1:1=wait150 begin:0:9000 kept=- next=9000";
    }

    void steps()
    {
        QFETCH(QString, steps);
        StartSettle settle;
        for (const QString &step : steps.split(QLatin1Char(' '))) {
            const QStringList parts = step.split(QLatin1Char('='));
            const QStringList call = parts.first().split(QLatin1Char(':'));
            const QString expected = parts.value(1);
            QString got;
            if (call[0] == QLatin1String("begin")) {
                settle.begin(call[1] == QLatin1String("1"), call[2].toInt());
                continue;
            }
            if (call[0] == QLatin1String("stop")) {
                settle.stop();
                continue;
            }
            if (call[0] == QLatin1String("kept"))
                got = text(settle.pictureKept(call.value(1) == QLatin1String("passed")));
            else if (call[0] == QLatin1String("timer"))
                got = text(settle.timerRanOut(call[1] == QLatin1String("1"), call[2] == QLatin1String("1")));
            else if (call[0] == QLatin1String("next"))
                got = QString::number(settle.takeNextMs());
            else
                QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
            QVERIFY2(got == expected,
                     qPrintable(QStringLiteral("%1 answered %2 (steps: %3)").arg(step, got, steps)));
        }
    }
};

CAPLUME_TEST_MAIN(TestStartSettle)
#include "tst_startsettle.moc"
