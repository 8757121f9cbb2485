/*
 * Tests the sound-analysis helpers and the capture setup with audio whose pitch tells the track
 * position. Synthetic PCM is built from tone pieces and silence, cut into windows by decodeTone,
 * and judged by analyseStart, quarterEdges and heardText. Other tests push the tone through ffmpeg
 * codecs, freeze and restart the sound server, and capture what libVLC plays. Times handed to the
 * analysers are microseconds on the monotonic clock, while track positions and the results are
 * milliseconds.
 */
#include "tests/support/testsupport.h"

#include <vlc/vlc.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <cmath>
#include <cstring>

#include "tests/support/mediafixture.h"
#include "tests/support/soundcapture.h"
#include "tests/support/toneclip.h"

namespace {

// The tone of track [fromMs, toMs) as the clip carries it, with a linear
// fade in over rampMs.
void appendTone(std::vector<qint16> &pcm, int fromMs, int toMs, int rampMs = 0)
{
    // These are the sample indices of the span at kRate samples per second. qint64 keeps
    // milliseconds times the rate from overflowing int.
    const qint64 first = qint64(fromMs) * ToneCode::kRate / 1000;
    const qint64 last = qint64(toMs) * ToneCode::kRate / 1000;
    for (qint64 s = first; s < last; ++s) {
        // t is the track position in seconds and q is the index of its quarter second, so 9.6 s
        // gives q = 38.
        const double t = double(s) / ToneCode::kRate;
        const int q = int(std::floor(t * 4));
        // The pitch rises 40 Hz per quarter from 300 Hz and repeats every kQuarters quarters, so
        // the pitch names the quarter.
        const double hz = 300 + 40 * (q % ToneCode::kQuarters);
        // The gain climbs linearly from 0 at the piece's first sample to 1 after rampMs. With
        // rampMs 0 the piece starts at full level.
        const double gain = rampMs > 0 ? std::min(1.0, (s - first) * 1000.0 / ToneCode::kRate / rampMs) : 1.0;
        // The phase restarts at each quarter's start (t - q/4). The amplitude is half of full
        // 16-bit scale, times the fade gain.
        pcm.push_back(qint16(16384 * gain * std::sin(2 * M_PI * hz * (t - q / 4.0))));
    }
}

void appendSilence(std::vector<qint16> &pcm, int ms)
{
    // Adds ms milliseconds of zero samples at kRate.
    pcm.insert(pcm.end(), size_t(ms) * ToneCode::kRate / 1000, 0);
}

// One piece of the clip: track span [fromMs, toMs) of tone, or toMs milliseconds of silence when
// fromMs is negative.
struct Piece
{
    int fromMs; // -1: silence for toMs
    int toMs;
};

} // namespace

// Registers the vector so it can serve as a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(std::vector<Piece>)

class TestSoundCapture : public QObject
{
    Q_OBJECT
private slots:
    // What a start sounded like, from sound made here: the stream begins at
    // 0 on the monotonic clock, the start at `startMs` into it.
    void analysesAStart_data()
    {
        QTest::addColumn<std::vector<Piece>>("pieces");
        QTest::addColumn<int>("startMs");
        QTest::addColumn<int>("targetMs");
        QTest::addColumn<double>("offsetMs");
        // beforeMs is track time heard from before the target, twiceMs is track time heard twice,
        // and oldMs is sound from the old place heard after the start.
        QTest::addColumn<int>("beforeMs");
        QTest::addColumn<int>("twiceMs");
        QTest::addColumn<int>("oldMs");
        QTest::addColumn<int>("stretches");

        QTest::newRow("at the point") << std::vector<Piece>{{-1, 200}, {9500, 11500}} << 0 << 9500 << 0.0 << 0 << 0 << 0 << 1;
        QTest::newRow("inside a quarter") << std::vector<Piece>{{-1, 150}, {9610, 11000}} << 0 << 9610 << 0.0 << 0 << 0 << 0 << 1;
        // The tone is heard from 9560 against a target of 9500, so the offset is +60. The 300 ms
        // of silence before it does not count toward the offset.
        QTest::newRow("late") << std::vector<Piece>{{-1, 300}, {9560, 11000}} << 0 << 9500 << 60.0 << 0 << 0 << 0 << 1;
        // Track 8900-9300 is 400 ms heard before the point. The offset is first heard position
        // minus target: 8900 - 9500 = -600. The jump to 9500 makes a second stretch.
        QTest::newRow("sound from before the point") << std::vector<Piece>{{-1, 100}, {8900, 9300}, {9500, 11000}}
                                                     << 0 << 9500 << -600.0 << 400 << 0 << 0 << 2;
        QTest::newRow("before, then on into the point") << std::vector<Piece>{{-1, 100}, {9100, 11000}}
                                                        << 0 << 9500 << -400.0 << 400 << 0 << 0 << 1;
        // Track 200-600 plays again after 0-600, so 400 ms are heard twice, in two stretches.
        QTest::newRow("a stretch heard twice") << std::vector<Piece>{{-1, 50}, {0, 600}, {200, 2500}}
                                               << 0 << 0 << 0.0 << 0 << 400 << 0 << 2;
        // Play after a pause is heard the instant it is asked for: the sink's
        // lead can place the first window a little before the start.
        QTest::newRow("heard at once") << std::vector<Piece>{{-1, 1000}, {3500, 5000}} << 1008 << 3500 << 0.0 << 0 << 0 << 0 << 1;
        // Track 12000-13040 fills stream 0-1040 ms. With the start at 1000 ms, 40 ms of the old
        // place is heard after it.
        QTest::newRow("the old place goes on") << std::vector<Piece>{{12000, 13040}, {15000, 16500}}
                                               << 1000 << 15000 << 0.0 << 0 << 0 << 40 << 1;
        // The old place runs to stream 1100, giving oldMs 100. Then 14700 is heard 300 ms before
        // the 15000 target, so the offset is -300.
        QTest::newRow("the old place, then before the point")
            << std::vector<Piece>{{12000, 13100}, {14700, 16500}} << 1000 << 15000 << -300.0 << 300 << 0 << 100 << 1;
    }

    void analysesAStart()
    {
        QFETCH(std::vector<Piece>, pieces);
        QFETCH(int, startMs);
        QFETCH(int, targetMs);
        QFETCH(double, offsetMs);
        QFETCH(int, beforeMs);
        QFETCH(int, twiceMs);
        QFETCH(int, oldMs);
        QFETCH(int, stretches);

        std::vector<qint16> pcm;
        for (const Piece &p : pieces) {
            if (p.fromMs < 0)
                appendSilence(pcm, p.toMs);
            else
                appendTone(pcm, p.fromMs, p.toMs);
        }
        // Trailing silence makes the last piece end well inside the stream end passed to
        // analyseStart.
        appendSilence(pcm, 100);
        // A clock origin of 50 s in microseconds keeps the times away from zero; decodeTone stamps
        // its windows from it.
        const qint64 zero = 50'000'000;
        // The start becomes zero + startMs*1000 µs. The end is the sample count times 1e6 / kRate
        // µs past zero.
        const StartSound s = analyseStart(decodeTone(pcm, zero), zero + startMs * 1000,
                                          zero + qint64(pcm.size()) * 1000000 / ToneCode::kRate, targetMs);
        QVERIFY2(s.heard, qPrintable(s.text()));
        // The offset may miss by 8 ms plus whatever the analysis itself reports as uncertain.
        QVERIFY2(std::fabs(s.offsetMs - offsetMs) <= 8 + s.uncertainMs, qPrintable(s.text()));
        QVERIFY2(s.uncertainMs <= 10, qPrintable(s.text()));
        QVERIFY2(std::abs(s.beforeMs - beforeMs) <= 40, qPrintable(s.text()));
        QVERIFY2(std::abs(s.twiceMs - twiceMs) <= 40, qPrintable(s.text()));
        QVERIFY2(std::abs(s.oldMs - oldMs) <= 40, qPrintable(s.text()));
        QCOMPARE(s.stretches, stretches);
    }

    // A start heard only as silence, or a fade in: silence counts for nothing,
    // a fade's body is the tone.
    void silenceAndFades()
    {
        std::vector<qint16> pcm;
        appendSilence(pcm, 500);
        // Silence alone is not heard.
        QVERIFY(!analyseStart(decodeTone(pcm, 0), 0, 500000, 0).heard);
        appendTone(pcm, 9500, 10500, 30);
        // The tone follows 500 ms of silence, so gapMs comes out near 500. The 30 ms fade still
        // counts as tone at the start, keeping the offset within -8..15 ms.
        const StartSound s = analyseStart(decodeTone(pcm, 0), 0, 2000000, 9500);
        QVERIFY2(s.heard && s.offsetMs >= -8 && s.offsetMs <= 15 && s.beforeMs == 0 && s.stretches == 1,
                 qPrintable(s.text()));
        QVERIFY2(std::fabs(s.gapMs - 500) <= 15, qPrintable(s.text()));
    }

    // The quarters' edges heard, and none where the track jumps; what was
    // heard, stretch by stretch.
    void tellsEdgesAndStretches()
    {
        std::vector<qint16> pcm;
        appendSilence(pcm, 100);
        appendTone(pcm, 0, 600);
        appendSilence(pcm, 300);
        appendTone(pcm, 9000, 9600);
        appendSilence(pcm, 100);
        const qint64 zero = 50'000'000;
        const std::vector<SoundWindow> windows = decodeTone(pcm, zero);

        // Stream layout: silence 0-100, track 0-600 at 100-700, silence to 1000, then track
        // 9000-9600 at 1000-1600. Quarter 1 starts at 100+250 = 350 and quarter 2 at 600. Quarter
        // 37 starts at 1000+250 = 1250 and quarter 38 at 1500. The jump from q2 to q36 comes after
        // silence and gives no edge.
        const std::vector<std::pair<int, int>> expected{{1, 350}, {2, 600}, {37, 1250}, {38, 1500}};
        const std::vector<QuarterEdge> edges = quarterEdges(windows, zero, zero + 1700000);
        QStringList heard;
        for (const QuarterEdge &e : edges)
            heard << QStringLiteral("%1@%2").arg(e.quarter).arg((e.at - zero) / 1000.0);
        QCOMPARE(edges.size(), expected.size());
        for (size_t i = 0; i < edges.size(); ++i) {
            QVERIFY2(edges[i].quarter == expected[i].first
                         && std::abs((edges[i].at - zero) / 1000.0 - expected[i].second) <= 5,
                     qPrintable(heard.join(QLatin1Char(' '))));
        }
        // Only the edges inside the span asked.
        QCOMPARE(quarterEdges(windows, zero + 1000000, zero + 1700000).size(), size_t(2));

        // Each piece from its first window's middle to its last's.
        QCOMPARE(heardText(windows, zero, zero + 1700000),
                 QStringLiteral("silence 5-95, q0 105-345, q1 355-595, q2 605-695, silence 705-995, "
                                "q36 1005-1245, q37 1255-1495, q38 1505-1595, silence 1605-1695"));
    }

    // Every quarter reads back through each codec the containers carry (MP2
    // delays the sound by 11 ms: windows near a quarter's edge are not asked).
    void readsThroughTheCodecs_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("codec");
        QTest::newRow("aac") << "tone.m4a" << "aac";
        QTest::newRow("ac3") << "tone.ac3" << "ac3";
        QTest::newRow("mp2") << "tone.mp2" << "mp2";
    }

    void readsThroughTheCodecs()
    {
        QFETCH(QString, file);
        QFETCH(QString, codec);
        MediaFixture media;
        if (MediaFixture::ffmpeg().isEmpty())
            QSKIP("ffmpeg is not installed");
        const QString coded = media.make(file, {"-f", "lavfi", "-i",
                                                QStringLiteral("aevalsrc='%1':s=48000:d=6").arg(ToneCode::expression()),
                                                "-c:a", codec});
        QVERIFY2(!coded.isEmpty(), qPrintable(media.lastError()));
        // Decodes back to mono signed 16-bit at 48 kHz, the same form the synthetic tests give
        // decodeTone.
        const QString raw = media.make("tone.raw", {"-i", coded, "-f", "s16le", "-ac", "1", "-ar", "48000"});
        QVERIFY2(!raw.isEmpty(), qPrintable(media.lastError()));
        QFile in(raw);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = in.readAll();
        // Two bytes per sample; an odd trailing byte is dropped.
        std::vector<qint16> pcm(size_t(bytes.size() / 2));
        std::memcpy(pcm.data(), bytes.constData(), pcm.size() * 2);

        // The windows are timed from 0, so w.at / 1000 is milliseconds into the clip.
        const std::vector<SoundWindow> windows = decodeTone(pcm, 0);
        int read = 0;
        int wrong = 0;
        for (const SoundWindow &w : windows) {
            const double ms = w.at / 1000.0;
            const double edge = std::fmod(ms, 250.0);
            // Skips the first and last 50 ms of the 6 s, and every window within 20 ms of a 250 ms
            // edge, where a codec's delay can place it in the neighbouring quarter.
            if (ms < 50 || ms > 5950 || edge < 20 || edge > 230)
                continue;
            // The expected quarter comes from the position: 1300 ms gives quarter 5.
            if (w.quarter == int(ms / 250))
                ++read;
            else
                ++wrong;
        }
        // Allows at most one misread window per 50 read correctly; for example, 1000 read allows
        // 20 wrong.
        QVERIFY2(wrong * 50 <= read, qPrintable(QStringLiteral("%1 windows misread, %2 read").arg(wrong).arg(read)));
        const StartSound s = analyseStart(windows, 0, 6000000, 0);
        QVERIFY2(s.heard && std::fabs(s.offsetMs) <= 15 && s.beforeMs == 0 && s.twiceMs == 0 && s.stretches == 1,
                 qPrintable(s.text()));
    }

    // The server stalls while frozen and answers again once let go; it
    // restarts on the same socket, and a capture started afresh hears it.
    void freezesAndRestartsTheServer()
    {
        SoundServer server;
        if (!server.isRunning())
            QSKIP(qPrintable(QStringLiteral("no sound server: %1").arg(server.error())));
        const QString pactl = QStandardPaths::findExecutable(QStringLiteral("pactl"));
        if (pactl.isEmpty())
            QSKIP("pactl is not installed (pulseaudio-utils)");
        // True only if pactl info exits with 0 within ms. Otherwise the process is killed and
        // reaped, so a stuck pactl does not outlive the check.
        const auto answers = [&](int ms) {
            QProcess info;
            info.start(pactl, {QStringLiteral("info")});
            const bool done = info.waitForFinished(ms) && info.exitCode() == 0;
            if (!done) {
                info.kill();
                info.waitForFinished(3000);
            }
            return done;
        };
        QVERIFY(answers(5000));
        server.freeze(true);
        // A frozen server should not answer at all, so a short wait keeps the test quick.
        QVERIFY2(!answers(700), "a frozen server answered");
        server.freeze(false);
        QVERIFY(answers(5000));

        QVERIFY2(server.restart(), qPrintable(server.error()));
        QVERIFY(server.isRunning());
        QVERIFY(answers(5000));
        // A capture started after the restart must reach the restarted server on its socket.
        SoundCapture capture;
        QVERIFY2(capture.start(), qPrintable(capture.error()));
    }

    // Bare libVLC playing the tone clip from the start is heard through the
    // null sink quarter after quarter, from the first.
    void hearsLibVlcFromTheStart()
    {
        SoundServer server;
        if (!server.isRunning())
            QSKIP(qPrintable(QStringLiteral("no sound server: %1").arg(server.error())));
        SoundCapture capture;
        if (!capture.start())
            QSKIP(qPrintable(QStringLiteral("no sound capture: %1").arg(capture.error())));
        // The loopback latency must be under 100 ms (100000 µs) either way, or the timings below
        // mean little.
        QVERIFY2(capture.measureLatency(), qPrintable(capture.error()));
        QVERIFY2(std::abs(capture.latencyUs()) < 100000,
                 qPrintable(QStringLiteral("loopback %1 µs").arg(capture.latencyUs())));

        MediaFixture media;
        const NumberedClip clip = ToneClip::make(media, QStringLiteral("mp4"), QStringLiteral("25"), 4);
        QVERIFY2(clip.isValid(), qPrintable(media.lastError()));

        const char *args[] = {"--intf=dummy", "--aout=pulse", "--vout=vdummy", "--no-video-title-show"};
        // The count 4 must match the number of entries in args.
        libvlc_instance_t *vlc = libvlc_new(4, args);
        QVERIFY(vlc);
        libvlc_media_t *m = libvlc_media_new_path(vlc, QFile::encodeName(clip.path).constData());
        libvlc_media_player_t *player = libvlc_media_player_new_from_media(m);
        // The player holds its own reference to the media, so the test's reference can be released
        // here.
        libvlc_media_release(m);
        // The clock is read just before play, so the analysed span starts before any sound and the
        // delay to the first tone shows as gapMs.
        const qint64 from = SoundCapture::nowUs();
        libvlc_media_player_play(player);
        QTest::qWait(3000);
        const qint64 to = SoundCapture::nowUs();
        libvlc_media_player_stop(player);
        libvlc_media_player_release(player);
        libvlc_release(vlc);

        const StartSound s = analyseStart(capture.windows(), from, to, 0);
        QVERIFY2(s.heard, "nothing heard");
        QVERIFY2(s.beforeMs == 0 && s.twiceMs == 0 && s.stretches == 1, qPrintable(s.text()));
        QVERIFY2(std::fabs(s.offsetMs) <= 40, qPrintable(s.text()));
        // At least 1.5 s of tone must be heard in the 3 s, and the first sound must come within 2
        // s of play.
        QVERIFY2(s.heardMs >= 1500, qPrintable(s.text()));
        QVERIFY2(s.gapMs < 2000, qPrintable(s.text()));
    }
};

CAPLUME_TEST_MAIN(TestSoundCapture)
#include "tst_soundcapture.moc"
