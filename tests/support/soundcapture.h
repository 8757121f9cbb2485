#ifndef SOUNDCAPTURE_H
#define SOUNDCAPTURE_H

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <mutex>
#include <thread>
#include <vector>

class QProcess;

// The program's real sound, heard through a null sink of a PulseAudio server
// private to this process, and the tone clip's code read back from it.
//
// Times are microseconds on the monotonic clock (steady_clock, the clock
// QElapsedTimer reads on Linux), so sound compares with the moment pictures
// were painted in the same process or another.

// The tone clip carries 300 + 40·q Hz in quarter second q (q < kQuarters), its
// phase continuous across quarters; the 40 Hz steps stay apart through AAC,
// AC-3 and MP2.
namespace ToneCode {
constexpr int kQuarterMs = 250;
constexpr int kQuarters = 80; // 20 s of distinct quarters
constexpr int kRate = 48000;
constexpr int kSilence = -1;
constexpr int kUnclear = -2; // sound, but no single tone (a quarter's edge, a glitch)
constexpr int kWindow = kRate / 100; // the samples of one window, 10 ms
// ffmpeg's aevalsrc expression of the tone.
QString expression(double amplitude = 0.5);
// The quarter one window of mono 16-bit PCM at kRate (kWindow samples)
// holds, or kSilence / kUnclear. Loudness below -40 dBFS is silence (a mute
// ramp's tail reads as silence, its body as the tone).
int quarterOf(const qint16 *window);
} // namespace ToneCode

// One 10 ms window of the captured sound, 5 ms apart.
struct SoundWindow
{
    qint64 at = 0;                   // its middle, when it arrived (µs, monotonic)
    int quarter = ToneCode::kSilence; // the quarter second heard, or kSilence / kUnclear
};

// Turns mono 16-bit PCM at kRate whose first sample arrived at `firstUs`
// into windows (ToneCode::quarterOf).
std::vector<SoundWindow> decodeTone(const std::vector<qint16> &pcm, qint64 firstUs);

// Where the sound of one start went: every window from `fromUs` (the Play or
// the seek) to `toUs`, against the track time `targetMs` asked for.
struct StartSound
{
    bool heard = false;     // any tone after the start
    double offsetMs = 0;    // the first sound's track time against the target
    double uncertainMs = 0; // ± on offsetMs (no quarter's edge heard in its first stretch)
    double gapMs = 0;       // from the start to the first sound heard
    int beforeMs = 0;       // sound from before the target heard after the start
    int twiceMs = 0;        // sound heard again after a later stretch
    int oldMs = 0;          // the old place's sound going on after the start
    int heardMs = 0;        // tone heard after the start
    int stretches = 0;      // unbroken stretches of track heard
    // Each stretch's first and last track time (ms), in the order heard.
    std::vector<std::pair<int, int>> tracks;
    QString text() const;   // "offset 12.0 uncertain 5.0 gap 80.0 before 0 ... tracks 0-3400"
};
StartSound analyseStart(const std::vector<SoundWindow> &windows, qint64 fromUs, qint64 toUs, int targetMs);

// A quarter second's edge heard: the last window of quarter - 1 and the
// first of `quarter`, close enough that nothing came between them.
struct QuarterEdge
{
    qint64 at = 0; // µs, monotonic: between the two windows
    int quarter = 0;
};
std::vector<QuarterEdge> quarterEdges(const std::vector<SoundWindow> &windows, qint64 fromUs, qint64 toUs);

// What was heard from `fromUs` to `toUs`, in ms after `fromUs`, stretch by
// stretch: "q0 71-316, q1 321-566, silence 931-1701, ..." (a moment of
// unclear tone or silence at a quarter's edge is left out).
QString heardText(const std::vector<SoundWindow> &windows, qint64 fromUs, qint64 toUs);

// A PulseAudio server for this process alone: a temporary XDG_RUNTIME_DIR,
// a null sink "caplume_capture" as the default sink. PULSE_SERVER and
// XDG_RUNTIME_DIR point this process (and its children, libVLC's pulse
// output among them) at it. pulseaudio runs in the foreground as our child,
// since it refuses to daemonize as root.
class SoundServer
{
public:
    SoundServer();
    ~SoundServer();
    SoundServer(const SoundServer &) = delete;
    SoundServer &operator=(const SoundServer &) = delete;

    bool isRunning() const { return m_error.isEmpty(); }
    // Why there is no server ("pulseaudio is not installed", its own words).
    QString error() const { return m_error; }
    static const char *sinkName() { return "caplume_capture"; }

    // Stops the server and starts it again on the same socket, as a crash and a
    // restart by the user would; false with error() when it did not come back.
    bool restart();
    // SIGSTOP (true) or SIGCONT (false) to the server process: it stops answering.
    void freeze(bool frozen);

private:
    // Starts pulseaudio on the folder's socket and waits until it answers.
    bool launch();

    QTemporaryDir m_dir;
    QProcess *m_process = nullptr;
    QString m_error;
    QByteArray m_runtimeDir; // put back when the server goes
    bool m_hadRuntimeDir = false;
    bool m_envSet = false;
    bool m_frozen = false;
};

// Records the null sink's monitor with parec, stamping each block with its
// arrival; the sample clock is the earliest arrival seen (scheduling delays
// only ever make blocks later), so a sample's time is exact to the stream.
class SoundCapture
{
public:
    SoundCapture() = default;
    ~SoundCapture();
    SoundCapture(const SoundCapture &) = delete;
    SoundCapture &operator=(const SoundCapture &) = delete;

    // Starts recording from a running server; false with error() otherwise.
    bool start();
    void stop();
    QString error() const { return m_error; }

    // Times are when a sample arrived here, as the stream's own clock
    // places it (the earliest arrival of any block, since scheduling delays
    // only ever make blocks later). The null sink renders up to its latency
    // (10 ms, as parec asks) ahead of its clock and hands each block on at
    // once: a sample arrives within 10 ms of the moment the sink plays it.
    //
    // The loopback: a click written by a client with a 10 ms buffer (pacat,
    // its stream run dry) to its arrival here, the least of three; it shows
    // what the path costs a client that writes just in time. False with
    // error() when no click came back.
    bool measureLatency();
    qint64 latencyUs() const { return m_latencyUs; }
    // Windows of everything recorded so far.
    std::vector<SoundWindow> windows() const;
    // Microseconds recorded so far.
    qint64 recordedUs() const;
    // The samples recorded from `fromUs` to `toUs` (monotonic µs, as
    // windows() places them), and the time of the first.
    std::vector<qint16> samples(qint64 fromUs, qint64 toUs, qint64 *firstUs = nullptr) const;

    static qint64 nowUs();

private:
    void read();

    int m_pid = -1;
    int m_fd = -1;
    std::thread m_reader;
    mutable std::mutex m_mutex;
    std::vector<qint16> m_pcm;
    QByteArray m_partial;
    qint64 m_clock = -1; // arrival less sample time, least seen
    qint64 m_latencyUs = 0; // the loopback
    QString m_error;
};

#endif // SOUNDCAPTURE_H
