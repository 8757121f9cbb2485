// How bench_overlaysync and peer_vlcsound read what was painted and heard,
// on made-up pictures and sound whose answer is known.
#include <QtTest>

#include <cmath>
#include <vector>

#include "runpictures.h"
#include "tonephase.h"

using RunPictures::Picture;

namespace {

// Pictures painted 40 ms apart from `at` on, one per frame number given.
std::vector<Picture> painted(const std::vector<int> &frames, qint64 at = 0)
{
    std::vector<Picture> out;
    for (int f : frames) {
        Picture p;
        p.frame = f;
        p.at = at;
        p.us = at;
        out.push_back(p);
        at += 40000;
    }
    return out;
}

std::vector<int> counting(int from, int to)
{
    std::vector<int> out;
    for (int f = from; f <= to; ++f)
        out.push_back(f);
    return out;
}

// The clip's tone as heard: silence, then the track from trackMs on at
// sample `at`, loudness 0.5 (as the clips carry it).
void heard(std::vector<qint16> &pcm, size_t at, double trackMs, size_t samples)
{
    if (pcm.size() < at + samples)
        pcm.resize(at + samples, 0);
    for (size_t i = 0; i < samples; ++i)
        pcm[at + i] = qint16(std::lround(16384 * TonePhase::valueAt(trackMs + i * 1000.0 / ToneCode::kRate)));
}

constexpr qint64 kFirstUs = 1000000000;

qint64 usOf(size_t index)
{
    return kFirstUs + qint64(index) * 1000000 / ToneCode::kRate;
}

} // namespace

class TestOverlayReading : public QObject
{
    Q_OBJECT
private slots:
    // A seek back while playing: a picture of the old place painted just
    // after the seek lies past every cue of the new place; it must not
    // stand for their moments.
    void cueMomentsAfterASeekBack()
    {
        std::vector<Picture> pictures = painted({288, 289});
        const std::vector<Picture> place = painted(counting(150, 212), 80000);
        pictures.insert(pictures.end(), place.begin(), place.end());
        RunPictures::Place seek;
        seek.askedFrame = 150;
        seek.onScreenFrame = 288;
        for (int cue : {155, 170, 185, 200}) {
            const RunPictures::CueMoment m = RunPictures::cueMoment(pictures, 0, pictures.size(), seek, cue, 212);
            QVERIFY2(m.at >= 0, qPrintable(QStringLiteral("cue at %1: %2").arg(cue).arg(m.miss)));
            QCOMPARE(m.frame, cue);
            QCOMPARE(m.at, 80000 + (cue - 150) * 40000);
        }
        // A cue whose frames were skipped is told, not taken from a later one.
        std::vector<Picture> skipped = painted({150, 151, 152, 153, 154, 158, 159});
        const RunPictures::CueMoment m = RunPictures::cueMoment(skipped, 0, skipped.size(), seek, 155, 159);
        QCOMPARE(m.at, qint64(-1));
        QVERIFY(m.miss.contains(QLatin1String("158 came first")));
    }

    // The picture moves on from the point only when the pictures go on: the
    // point's own frame and one step that then stands do not count.
    void picturesMoveOn()
    {
        std::vector<Picture> pictures = painted({237, 238});
        // 238 stands for a second, then playing goes on.
        const std::vector<Picture> on = painted(counting(239, 250), 40000 + 1000000);
        pictures.insert(pictures.end(), on.begin(), on.end());
        QCOMPARE(RunPictures::movesOn(pictures, 0, pictures.size(), 237, 125, 320000), 2L);
        // Pictures of the old place do not move on from the point.
        const std::vector<Picture> old = painted(counting(80, 100));
        QCOMPARE(RunPictures::movesOn(old, 0, old.size(), 237, 125, 320000), -1L);
    }

    // The sound back after the server answers again: stale sound first
    // (2 s behind the picture), a break, then sound in step. It is in step
    // from the fresh sound's first window, and the stale sound is told.
    void soundBackInStep()
    {
        const qint64 t0 = 1000000000;
        // Pictures of frame n painted at t0 + n·40 ms.
        const std::vector<Picture> pictures = painted(counting(0, 200), t0);
        std::vector<SoundWindow> windows;
        auto tone = [&](qint64 fromUs, qint64 toUs, double trackLeadMs) {
            for (qint64 at = fromUs; at < toUs; at += 5000) {
                const double track = (at - t0) / 1000.0 + trackLeadMs;
                windows.push_back({at, int(std::floor(track / 250)) % ToneCode::kQuarters});
            }
        };
        const qint64 event = t0 + 2000000;
        tone(t0 + 500000, t0 + 1000000, 0);            // before the event: not counted
        tone(event + 50000, event + 350000, -2000);    // stale
        tone(event + 400000, event + 3000000, 10);     // in step
        const std::vector<RunPictures::EdgeLead> leads =
            RunPictures::edgeLeads(windows, pictures, 25, t0, event + 3000000);
        QVERIFY(!leads.empty());
        const RunPictures::BackInStep back = RunPictures::backInStep(windows, leads, event, event, event + 3000000);
        QVERIFY(back.inStepUs >= 0);
        QVERIFY2(std::llabs(back.inStepUs - (event + 400000)) <= 5000,
                 qPrintable(QString::number((back.inStepUs - event) / 1000.0)));
        QCOMPARE(back.outOfStepMs, 300);
        QCOMPARE(back.heardMs, 300 + 2600);
        // Never in step: no time, everything heard out of step.
        windows.clear();
        tone(event + 50000, event + 3000000, -2000);
        const RunPictures::BackInStep never = RunPictures::backInStep(
            windows, RunPictures::edgeLeads(windows, pictures, 25, t0, event + 3000000), event, event, event + 3000000);
        QCOMPARE(never.inStepUs, qint64(-1));
        QCOMPARE(never.outOfStepMs, never.heardMs);
    }

    // A start's first sample against the point, to a fraction of a ms,
    // at low and high tones, starting inside a quarter, on its edge, before
    // the point (sound from before it), or right after other sound.
    void startOnsets_data()
    {
        QTest::addColumn<int>("pointMs");
        QTest::addColumn<double>("startsAtMs"); // track time of the first sample, against the point
        QTest::addColumn<bool>("afterOtherSound");
        QTest::newRow("low tone, late") << 1130 << 3.4 << false;
        QTest::newRow("mid tone, on time") << 9500 << 0.0 << false;
        QTest::newRow("high tone, early") << 18300 << -4.2 << false;
        QTest::newRow("high tone, late") << 19520 << 7.7 << false;
        QTest::newRow("from the start of the track") << 0 << 0.0 << false;
        QTest::newRow("right after the old place's sound") << 6020 << 2.5 << true;
        QTest::newRow("lost 60 ms") << 12300 << 60.0 << false;
    }
    void startOnsets()
    {
        QFETCH(int, pointMs);
        QFETCH(double, startsAtMs);
        QFETCH(bool, afterOtherSound);
        std::vector<qint16> pcm(ToneCode::kRate, 0); // a second of silence
        const size_t at = pcm.size() - 1000;
        if (afterOtherSound)
            heard(pcm, 0, 11500, at); // the old place, cut at the new one's first sample
        heard(pcm, at, pointMs + startsAtMs, ToneCode::kRate);
        const std::vector<SoundWindow> windows = decodeTone(pcm, kFirstUs);
        const TonePhase::StartOnset onset = TonePhase::startOnset(pcm, kFirstUs, windows, usOf(at) - 100000,
                                                                  usOf(pcm.size()), pointMs);
        QVERIFY2(onset.found, qPrintable(onset.why));
        QVERIFY2(std::fabs(onset.offsetMs - startsAtMs) < 0.1,
                 qPrintable(QStringLiteral("read %1 ms, started %2 ms").arg(onset.offsetMs).arg(startsAtMs)));
        QVERIFY(std::fabs(onset.atUs - usOf(at)) < 100);
    }

    // A long play heard whole: a clean one has every quarter's edge in
    // place; a jump of the phase, a break and a quarter heard twice are
    // each told.
    void longPlays_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("holes");
        QTest::addColumn<int>("twice");
        QTest::newRow("clean") << "" << 0 << 0 << 0;
        QTest::newRow("1 ms dropped") << "drop" << 1 << 0 << 0;
        QTest::newRow("30 ms of silence") << "hole" << 0 << 1 << 0;
        QTest::newRow("a quarter again") << "again" << 0 << 0 << 1;
    }
    void longPlays()
    {
        QFETCH(QString, fault);
        QFETCH(int, steps);
        QFETCH(int, holes);
        QFETCH(int, twice);
        // 25 s of track from 3 s on: the code comes round once.
        const double perMs = ToneCode::kRate / 1000.0;
        std::vector<qint16> pcm;
        auto play = [&](double fromMs, double toMs) {
            heard(pcm, pcm.size(), fromMs, size_t((toMs - fromMs) * perMs));
        };
        auto rest = [&](double ms) { pcm.resize(pcm.size() + size_t(ms * perMs), 0); };
        rest(200);
        if (fault == QLatin1String("drop")) {
            play(3000, 14100);
            play(14101, 28000);
        } else if (fault == QLatin1String("hole")) {
            play(3000, 14100);
            rest(30);
            play(14130, 28000);
        } else if (fault == QLatin1String("again")) {
            play(3000, 14000);
            play(13750, 28000);
        } else {
            play(3000, 28000);
        }
        rest(200);
        const std::vector<SoundWindow> windows = decodeTone(pcm, kFirstUs);
        const TonePhase::Continuity c = TonePhase::continuity(pcm, kFirstUs, windows, kFirstUs, usOf(pcm.size()));
        QCOMPARE(c.steps, steps);
        QCOMPARE(c.holes, holes);
        QCOMPARE(c.twice, twice);
        QVERIFY2(c.edges >= c.expected - (fault.isEmpty() ? 0 : 2) && c.expected >= 99,
                 qPrintable(QStringLiteral("%1 edges of %2").arg(c.edges).arg(c.expected)));
        QCOMPARE(c.firstFault.isEmpty(), fault.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestOverlayReading)
#include "tst_overlayreading.moc"
