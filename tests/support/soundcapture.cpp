#include "tests/support/soundcapture.h"

#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

using ToneCode::kWindow;
constexpr int kHop = kWindow / 2; // 5 ms
constexpr double kSilentRms = 0.01; // -40 dBFS
constexpr double kToneSlackHz = 10;
constexpr double kEdgeSlackMs = 6;     // a window's middle against its quarter
constexpr double kStretchGapMs = 30;   // longer without tone breaks a stretch
constexpr double kDriftPerMs = 0.01;   // libVLC may resample a little to keep in time
constexpr size_t kLeastTones = 3;
// The null sink renders up to 10 ms ahead of its clock: a sound that begins
// the moment it is asked for may arrive, and its first window be placed, a
// little before the start.
constexpr double kCaptureLeadMs = 15;

int toneQuarter(double hz)
{
    const long q = std::lround((hz - 300) / 40);
    if (q < 0 || q >= ToneCode::kQuarters || std::fabs(hz - (300 + 40.0 * q)) > kToneSlackHz)
        return ToneCode::kUnclear;
    return int(q);
}

// Starts `argv` with its stdin (childFd 0) or stdout (1) on a pipe whose
// other end comes back in `ours`; the child's other output goes nowhere.
pid_t spawn(const QByteArray &program, const QList<QByteArray> &args, int childFd, int *ours)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.constData()));
    for (const QByteArray &a : args)
        argv.push_back(const_cast<char *>(a.constData()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(childFd == 0 ? fds[0] : fds[1], childFd);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, childFd == 0 ? 1 : 0);
        dup2(null, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(childFd == 0 ? fds[0] : fds[1]);
    if (pid < 0) {
        close(childFd == 0 ? fds[1] : fds[0]);
        return -1;
    }
    *ours = childFd == 0 ? fds[1] : fds[0];
    return pid;
}

void endChild(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}

struct Tone
{
    double at; // ms
    int quarter;
};

// Unbroken stretches of track: one window follows another within
// kStretchGapMs and keeps the same track time against the clock, within
// the quarters' edges and a little drift.
struct Stretch
{
    std::vector<Tone> tones;
    double trackFirst = 0; // ms of track at the first window
    double uncertain = 0;
    double track(const Tone &t) const { return trackFirst + (t.at - tones.front().at); }
};

std::vector<Stretch> stretchesOf(const std::vector<Tone> &tones)
{
    std::vector<Stretch> out;
    double lo = 0;
    double hi = 0;
    for (const Tone &t : tones) {
        const double newLo = t.quarter * double(ToneCode::kQuarterMs) - t.at - kEdgeSlackMs;
        const double newHi = (t.quarter + 1) * double(ToneCode::kQuarterMs) - t.at + kEdgeSlackMs;
        bool joins = false;
        if (!out.empty()) {
            const double since = t.at - out.back().tones.back().at;
            const double drift = kDriftPerMs * since;
            joins = since <= kStretchGapMs && std::max(lo - drift, newLo) <= std::min(hi + drift, newHi);
            if (joins) {
                lo = std::max(lo - drift, newLo);
                hi = std::min(hi + drift, newHi);
            }
        }
        if (!joins) {
            out.emplace_back();
            lo = newLo;
            hi = newHi;
        }
        out.back().tones.push_back(t);
    }
    // A window or two alone is a glitch, not track heard.
    out.erase(std::remove_if(out.begin(), out.end(), [](const Stretch &s) { return s.tones.size() < kLeastTones; }),
              out.end());
    // Where each began: from its first quarter's end.
    for (Stretch &s : out) {
        const std::vector<Tone> &v = s.tones;
        bool found = false;
        for (size_t k = 0; k + 1 < v.size(); ++k) {
            if (v[k + 1].quarter == v[k].quarter)
                continue;
            if (v[k + 1].quarter == v[k].quarter + 1) {
                const double edgeAt = (v[k].at + v[k + 1].at) / 2;
                s.trackFirst = v[k + 1].quarter * double(ToneCode::kQuarterMs) - (edgeAt - v.front().at);
                s.uncertain = std::max(kWindow * 500.0 / ToneCode::kRate, (v[k + 1].at - v[k].at) / 2);
                found = true;
            }
            break;
        }
        if (!found) {
            // No edge: somewhere in the first quarter that leaves room for the rest.
            const double length = v.back().at - v.front().at;
            const double first = v.front().quarter * double(ToneCode::kQuarterMs);
            const double last = std::max(first, (v.back().quarter + 1) * double(ToneCode::kQuarterMs) - length);
            s.trackFirst = (first + last) / 2;
            s.uncertain = (last - first) / 2;
        }
    }
    return out;
}

// The quarter whose tone the zero crossings within [from, to) have, or
// kUnclear.
int frequencyQuarter(const std::vector<double> &crossings, size_t from, size_t to)
{
    std::vector<double> in;
    for (double c : crossings) {
        if (c >= from && c < to)
            in.push_back(c);
    }
    if (in.size() < 2)
        return ToneCode::kUnclear;
    const double half = (in.back() - in.front()) / double(in.size() - 1);
    for (size_t k = 1; k < in.size(); ++k) {
        if (std::fabs(in[k] - in[k - 1] - half) > 0.2 * half + 0.5)
            return ToneCode::kUnclear;
    }
    return toneQuarter(ToneCode::kRate / (2 * half));
}

} // namespace

QString ToneCode::expression(double amplitude)
{
    // Each quarter's tone starts at phase 0: 40 Hz steps over 0.25 s are
    // whole turns, so the sound has no click at the edges.
    return QStringLiteral("%1*sin(2*PI*(300+40*mod(floor(t*4)\\,%2))*(t-floor(t*4)/4))").arg(amplitude).arg(kQuarters);
}

int ToneCode::quarterOf(const qint16 *window)
{
    double power = 0;
    for (int i = 0; i < kWindow; ++i)
        power += double(window[i]) * window[i];
    if (std::sqrt(power / kWindow) / 32768.0 < kSilentRms)
        return kSilence;
    // The frequency from the zero crossings, placed between samples.
    std::vector<double> crossings;
    for (int i = 1; i < kWindow; ++i) {
        const int a = window[i - 1];
        const int b = window[i];
        if ((a < 0) != (b < 0))
            crossings.push_back(double(i - 1) + double(a) / (a - b));
    }
    // Both halves of the window must hear the same tone: one that holds a
    // quarter's edge, or a jump in the track, is unclear.
    const int first = frequencyQuarter(crossings, 0, kWindow / 2);
    return first >= 0 && first == frequencyQuarter(crossings, kWindow / 2, kWindow) ? first : kUnclear;
}

std::vector<SoundWindow> decodeTone(const std::vector<qint16> &pcm, qint64 firstUs)
{
    std::vector<SoundWindow> out;
    for (size_t s = 0; s + kWindow <= pcm.size(); s += kHop) {
        SoundWindow w;
        w.at = firstUs + qint64(s + kWindow / 2) * 1000000 / ToneCode::kRate;
        w.quarter = ToneCode::quarterOf(pcm.data() + s);
        out.push_back(w);
    }
    return out;
}

QString StartSound::text() const
{
    if (!heard)
        return QStringLiteral("offset - uncertain - gap - before %1 twice %2 old %3 heard 0 stretches 0 tracks -")
            .arg(beforeMs).arg(twiceMs).arg(oldMs);
    QStringList heardTracks;
    for (const auto &t : tracks)
        heardTracks << QStringLiteral("%1-%2").arg(t.first).arg(t.second);
    return QStringLiteral("offset %1 uncertain %2 gap %3 before %4 twice %5 old %6 heard %7 stretches %8 tracks %9")
        .arg(offsetMs, 0, 'f', 1).arg(uncertainMs, 0, 'f', 1).arg(gapMs, 0, 'f', 1)
        .arg(beforeMs).arg(twiceMs).arg(oldMs).arg(heardMs).arg(stretches).arg(heardTracks.join(QLatin1Char(',')));
}

StartSound analyseStart(const std::vector<SoundWindow> &windows, qint64 fromUs, qint64 toUs, int targetMs)
{
    // From a second before the start, so the old place's stretch shows as one.
    std::vector<Tone> tones;
    for (const SoundWindow &w : windows) {
        if (w.at >= fromUs - 1000000 && w.at <= toUs && w.quarter >= 0)
            tones.push_back({w.at / 1000.0, w.quarter});
    }
    const double from = fromUs / 1000.0;
    StartSound result;
    double latest = -1e9;
    const int hopMs = kHop * 1000 / ToneCode::kRate;
    for (const Stretch &s : stretchesOf(tones)) {
        if (s.tones.front().at < from - kCaptureLeadMs) {
            result.oldMs += int(std::max(0.0, s.tones.back().at - from));
            continue;
        }
        if (!result.heard) {
            result.heard = true;
            // The sound began within its first window: from that window's start.
            const double half = kWindow * 500.0 / ToneCode::kRate;
            result.offsetMs = s.trackFirst - half - targetMs;
            result.uncertainMs = s.uncertain;
            result.gapMs = s.tones.front().at - half - from;
        }
        ++result.stretches;
        result.tracks.emplace_back(int(std::lround(s.trackFirst)), int(std::lround(s.track(s.tones.back()))));
        for (const Tone &t : s.tones) {
            const double track = s.track(t);
            result.heardMs += hopMs;
            if (track < targetMs - kEdgeSlackMs)
                result.beforeMs += hopMs;
            if (track < latest - 2 * kEdgeSlackMs - s.uncertain)
                result.twiceMs += hopMs;
            latest = std::max(latest, track);
        }
    }
    return result;
}

std::vector<QuarterEdge> quarterEdges(const std::vector<SoundWindow> &windows, qint64 fromUs, qint64 toUs)
{
    // Two windows straddle the edge and read unclear; a longer gap is a
    // break in the sound, not an edge heard.
    constexpr qint64 kEdgeGapUs = 20000;
    std::vector<QuarterEdge> out;
    const SoundWindow *last = nullptr;
    for (const SoundWindow &w : windows) {
        if (w.at < fromUs || w.at > toUs || w.quarter < 0)
            continue;
        if (last && w.quarter == last->quarter + 1 && w.at - last->at <= kEdgeGapUs)
            out.push_back({(last->at + w.at) / 2, w.quarter});
        last = &w;
    }
    return out;
}

QString heardText(const std::vector<SoundWindow> &windows, qint64 fromUs, qint64 toUs)
{
    constexpr qint64 kLeastUs = 20000;
    struct Piece
    {
        int quarter;
        qint64 from;
        qint64 to;
    };
    std::vector<Piece> pieces;
    for (const SoundWindow &w : windows) {
        if (w.at < fromUs || w.at > toUs)
            continue;
        if (!pieces.empty() && pieces.back().quarter == w.quarter)
            pieces.back().to = w.at;
        else
            pieces.push_back({w.quarter, w.at, w.at});
    }
    // Short pieces of no tone are the edges' own; a quarter on either side
    // of one joins up again.
    std::vector<Piece> kept;
    for (const Piece &p : pieces) {
        if (p.quarter < 0 && p.to - p.from < kLeastUs)
            continue;
        if (!kept.empty() && kept.back().quarter == p.quarter)
            kept.back().to = p.to;
        else
            kept.push_back(p);
    }
    constexpr int kShown = 20;
    QStringList out;
    for (const Piece &p : kept) {
        if (out.size() == kShown) {
            out << QStringLiteral("...");
            break;
        }
        const QString what = p.quarter == ToneCode::kSilence ? QStringLiteral("silence")
                             : p.quarter == ToneCode::kUnclear ? QStringLiteral("unclear")
                                                               : QStringLiteral("q%1").arg(p.quarter);
        out << QStringLiteral("%1 %2-%3").arg(what).arg((p.from - fromUs) / 1000).arg((p.to - fromUs) / 1000);
    }
    return out.join(QStringLiteral(", "));
}

SoundServer::SoundServer()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder for the sound server: %1").arg(m_dir.errorString());
        return;
    }
    // QTemporaryDir makes it 0700, as the server wants its runtime folder.
    const QString dir = m_dir.path();
    QFile script(dir + QStringLiteral("/capture.pa"));
    if (!script.open(QIODevice::WriteOnly)
        || script.write(QByteArray("load-module module-null-sink sink_name=") + sinkName()
                        + " rate=48000\nset-default-sink " + sinkName()
                        + "\nload-module module-native-protocol-unix auth-anonymous=1\n")
               <= 0) {
        m_error = QStringLiteral("the sound server's script could not be written");
        return;
    }
    script.close();
    if (!launch())
        return;
    m_runtimeDir = qgetenv("XDG_RUNTIME_DIR");
    m_hadRuntimeDir = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    m_envSet = true;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir));
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(dir + QStringLiteral("/pulse/native")));
}

bool SoundServer::launch()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (program.isEmpty()) {
        m_error = QStringLiteral("pulseaudio is not installed");
        return false;
    }
    const QString dir = m_dir.path();
    delete m_process;
    m_process = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("PULSE_SERVER"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir);
    // Its cookie and state stay in the temporary folder.
    env.insert(QStringLiteral("HOME"), dir);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir + QStringLiteral("/config"));
    m_process->setProcessEnvironment(env);
    m_process->setStandardOutputFile(dir + QStringLiteral("/log"), QIODevice::Append);
    m_process->setStandardErrorFile(dir + QStringLiteral("/log"), QIODevice::Append);
    m_process->start(program, {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                               QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                               QStringLiteral("--log-target=stderr"), QStringLiteral("-F"),
                               dir + QStringLiteral("/capture.pa")});
    if (!m_process->waitForStarted(5000)) {
        m_error = QStringLiteral("pulseaudio could not be started: %1").arg(m_process->errorString());
        return false;
    }
    // Up once it takes a client: a socket left by a server that died takes none.
    const QString socket = dir + QStringLiteral("/pulse/native");
    bool ready = false;
    for (int i = 0; i < 200 && !ready && m_process->state() == QProcess::Running; ++i) {
        QLocalSocket probe;
        probe.connectToServer(socket);
        ready = probe.waitForConnected(50);
        if (!ready)
            QThread::msleep(25);
    }
    if (!ready) {
        QFile log(dir + QStringLiteral("/log"));
        log.open(QIODevice::ReadOnly);
        m_error = QStringLiteral("pulseaudio did not come up: %1").arg(QString::fromLocal8Bit(log.readAll()).trimmed());
        return false;
    }
    m_error.clear();
    return true;
}

bool SoundServer::restart()
{
    if (!m_process)
        return false;
    freeze(false);
    // As a crash: no goodbye to its clients.
    m_process->kill();
    m_process->waitForFinished(5000);
    return launch();
}

void SoundServer::freeze(bool frozen)
{
    if (!m_process || m_process->state() != QProcess::Running || m_frozen == frozen)
        return;
    m_frozen = frozen;
    kill(pid_t(m_process->processId()), frozen ? SIGSTOP : SIGCONT);
}

SoundServer::~SoundServer()
{
    if (!m_process)
        return;
    if (m_envSet) {
        qunsetenv("PULSE_SERVER");
        if (m_hadRuntimeDir)
            qputenv("XDG_RUNTIME_DIR", m_runtimeDir);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }
    // A stopped server would take the end only once it runs again.
    freeze(false);
    m_process->terminate();
    if (!m_process->waitForFinished(3000)) {
        m_process->kill();
        m_process->waitForFinished(3000);
    }
    delete m_process;
}

qint64 SoundCapture::nowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

SoundCapture::~SoundCapture()
{
    stop();
}

bool SoundCapture::start()
{
    const QString parec = QStandardPaths::findExecutable(QStringLiteral("parec"));
    if (parec.isEmpty()) {
        m_error = QStringLiteral("parec is not installed (pulseaudio-utils)");
        return false;
    }
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER")) {
        m_error = QStringLiteral("no sound server runs for this process");
        return false;
    }
    m_pid = spawn(QFile::encodeName(parec),
                  {QByteArray("--device=") + SoundServer::sinkName() + ".monitor", "--format=s16le", "--rate=48000",
                   "--channels=1", "--raw", "--latency-msec=10"},
                  1, &m_fd);
    if (m_pid < 0) {
        m_error = QStringLiteral("parec could not be started");
        return false;
    }
    m_reader = std::thread([this] { read(); });
    // Recording has begun once the first block came.
    for (int i = 0; i < 300 && recordedUs() == 0; ++i)
        QThread::msleep(10);
    if (recordedUs() == 0) {
        m_error = QStringLiteral("parec recorded nothing from %1.monitor").arg(QLatin1String(SoundServer::sinkName()));
        stop();
        return false;
    }
    return true;
}

void SoundCapture::stop()
{
    if (m_pid > 0) {
        endChild(m_pid);
        m_pid = -1;
    }
    if (m_reader.joinable())
        m_reader.join();
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
}

void SoundCapture::read()
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n <= 0)
            return;
        const qint64 now = nowUs();
        std::lock_guard<std::mutex> guard(m_mutex);
        m_partial.append(buffer, int(n));
        const int samples = m_partial.size() / 2;
        for (int i = 0; i < samples; ++i) {
            const auto lo = quint8(m_partial[2 * i]);
            const auto hi = quint8(m_partial[2 * i + 1]);
            m_pcm.push_back(qint16(quint16(lo | (hi << 8))));
        }
        m_partial.remove(0, samples * 2);
        // The block's last sample arrived now.
        const qint64 clock = now - qint64(m_pcm.size()) * 1000000 / ToneCode::kRate;
        if (m_clock < 0 || clock < m_clock)
            m_clock = clock;
    }
}

qint64 SoundCapture::recordedUs() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return qint64(m_pcm.size()) * 1000000 / ToneCode::kRate;
}

std::vector<SoundWindow> SoundCapture::windows() const
{
    std::vector<qint16> pcm;
    qint64 first;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        pcm = m_pcm;
        first = m_clock;
    }
    return decodeTone(pcm, first);
}

std::vector<qint16> SoundCapture::samples(qint64 fromUs, qint64 toUs, qint64 *firstUs) const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    const auto indexAt = [this](qint64 us) {
        const qint64 i = (us - m_clock) * ToneCode::kRate / 1000000;
        return size_t(std::clamp<qint64>(i, 0, qint64(m_pcm.size())));
    };
    const size_t from = indexAt(fromUs);
    const size_t to = std::max(from, indexAt(toUs));
    if (firstUs)
        *firstUs = m_clock + qint64(from) * 1000000 / ToneCode::kRate;
    return std::vector<qint16>(m_pcm.begin() + qint64(from), m_pcm.begin() + qint64(to));
}

bool SoundCapture::measureLatency()
{
    const QString pacat = QStandardPaths::findExecutable(QStringLiteral("pacat"));
    if (pacat.isEmpty()) {
        m_error = QStringLiteral("pacat is not installed (pulseaudio-utils)");
        return false;
    }
    int fd = -1;
    const pid_t pid = spawn(QFile::encodeName(pacat),
                            {"--playback", "--raw", "--format=s16le", "--rate=48000", "--channels=1",
                             "--latency-msec=10"},
                            0, &fd);
    if (pid < 0) {
        m_error = QStringLiteral("pacat could not be started");
        return false;
    }
    // pacat gone would end the process on the next write.
    const auto pipeHandler = signal(SIGPIPE, SIG_IGN);
    // A click and a little silence, written at once into a stream that has
    // run dry, so nothing waits before it in the pipe or the stream.
    std::vector<qint16> click(4 * 240, 0);
    for (int i = 0; i < 480; ++i)
        click[size_t(i)] = qint16(16000 * std::sin(2 * M_PI * 1000.0 * i / ToneCode::kRate));
    qint64 best = 0;
    bool measured = false;
    // The first round waits for pacat to connect: not counted.
    for (int round = 0; round < 4; ++round) {
        size_t from;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            from = m_pcm.size();
        }
        const qint64 written = nowUs();
        if (::write(fd, click.data(), click.size() * 2) < 0)
            break;
        qint64 arrived = -1;
        for (int wait = 0; wait < 300 && arrived < 0; ++wait) {
            QThread::msleep(10);
            std::lock_guard<std::mutex> guard(m_mutex);
            for (size_t i = from; i < m_pcm.size(); ++i) {
                if (std::abs(int(m_pcm[i])) > 4000) {
                    arrived = m_clock + qint64(i) * 1000000 / ToneCode::kRate;
                    break;
                }
            }
        }
        if (round > 0 && arrived >= 0 && (!measured || arrived - written < best)) {
            best = arrived - written;
            measured = true;
        }
        // Lets the stream run dry again.
        QThread::msleep(200);
    }
    close(fd);
    endChild(pid);
    signal(SIGPIPE, pipeHandler);
    if (!measured) {
        m_error = QStringLiteral("the click played through pacat never came back from the monitor");
        return false;
    }
    m_latencyUs = best;
    return true;
}
