/*
 * Records the sound server sink's monitor by running parec as a child process that writes raw mono
 * 16-bit little-endian samples into a pipe. A reader thread turns the bytes into samples under the
 * mutex and keeps the earliest estimate of when the first sample arrived. start() returns once
 * samples flow, samples() and windows() copy under the same mutex, and stop() ends the child so
 * the reader sees end of stream and can be joined.
 */
#include "pcmcapture.h"

#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

PcmCapture::~PcmCapture()
{
    stop();
}

bool PcmCapture::start()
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
    const QByteArray program = QFile::encodeName(parec);
    const QByteArray device = QByteArray("--device=") + SoundServer::sinkName() + ".monitor";
    const char *argv[] = {program.constData(), device.constData(), "--format=s16le", "--rate=48000",
                          "--channels=1", "--raw", "--latency-msec=10", nullptr};
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        m_error = QStringLiteral("no pipe for parec");
        return false;
    }
    m_pid = fork();
    if (m_pid == 0) {
        // dup2 leaves the new stdout open across execv, while O_CLOEXEC closes the pipe's original
        // descriptors there.
        dup2(fds[1], 1);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 2);
        execv(argv[0], const_cast<char **>(argv));
        // Reached only if execv failed; _exit skips the parent's exit handlers in the copied
        // process.
        _exit(127);
    }
    // The parent's write end is closed so that read() returns 0 once parec exits.
    close(fds[1]);
    if (m_pid < 0) {
        close(fds[0]);
        m_error = QStringLiteral("parec could not be started");
        return false;
    }
    m_fd = fds[0];
    m_reader = std::thread([this] { read(); });
    // Recording has begun once the first block came.
    for (int i = 0; i < 300; ++i) {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            if (!m_pcm.empty())
                return true;
        }
        QThread::msleep(10);
    }
    m_error = QStringLiteral("parec recorded nothing from %1.monitor").arg(QLatin1String(SoundServer::sinkName()));
    stop();
    return false;
}

void PcmCapture::stop()
{
    if (m_pid > 0) {
        // The child is killed and reaped before the join, since the reader blocks in read() until
        // the pipe's writer is gone.
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
    }
    if (m_reader.joinable())
        m_reader.join();
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
}

void PcmCapture::read()
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n <= 0)
            return;
        const qint64 now = SoundCapture::nowUs();
        std::lock_guard<std::mutex> guard(m_mutex);
        m_partial.append(buffer, int(n));
        // An odd trailing byte stays in m_partial: 4097 bytes give 2048 samples and keep 1 byte.
        const int count = m_partial.size() / 2;
        const auto *bytes = reinterpret_cast<const uchar *>(m_partial.constData());
        for (int i = 0; i < count; ++i)
            m_pcm.push_back(qint16(quint16(bytes[2 * i] | (bytes[2 * i + 1] << 8))));
        m_partial.remove(0, count * 2);
        // The block's last sample arrived now.
        const qint64 clock = now - qint64(m_pcm.size()) * 1000000 / ToneCode::kRate;
        // The smallest estimate is kept, because a late block only makes the estimate later.
        if (m_clock < 0 || clock < m_clock)
            m_clock = clock;
    }
}

std::vector<qint16> PcmCapture::samples(qint64 *firstUs) const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    *firstUs = m_clock;
    return m_pcm;
}

std::vector<SoundWindow> PcmCapture::windows(qint64 fromUs) const
{
    std::vector<qint16> pcm;
    qint64 first;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        first = m_clock;
        // Turns the time offset into samples; with nothing recorded (first < 0) none are skipped,
        // and a skip past the end leaves pcm empty.
        const qint64 skip = first < 0 ? 0 : qMax<qint64>(0, (fromUs - first) * ToneCode::kRate / 1000000);
        if (skip < qint64(m_pcm.size()))
            pcm.assign(m_pcm.begin() + skip, m_pcm.end());
        first += skip * 1000000 / ToneCode::kRate;
    }
    return decodeTone(pcm, first);
}
