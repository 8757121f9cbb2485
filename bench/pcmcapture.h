#ifndef PCMCAPTURE_H
#define PCMCAPTURE_H

// The sound heard through the null sink of a SoundServer (see
// tests/support/soundcapture.h), kept sample by sample: the benchmarks time
// a start's first sample and follow the tone's phase over a long play, finer
// than the capture's 10 ms windows tell.
#include <QString>
#include <QtGlobal>

#include <mutex>
#include <thread>
#include <vector>

#include "tests/support/soundcapture.h"

class PcmCapture
{
public:
    PcmCapture() = default;
    ~PcmCapture();
    PcmCapture(const PcmCapture &) = delete;
    PcmCapture &operator=(const PcmCapture &) = delete;

    // Records the sink's monitor (mono, 16-bit, ToneCode::kRate) from a
    // running server; false with error() otherwise.
    bool start();
    void stop();
    QString error() const { return m_error; }

    // What was recorded so far, and when its first sample arrived (µs,
    // monotonic as SoundCapture::nowUs): the earliest arrival less the
    // sample's place, since scheduling delays only make blocks later.
    std::vector<qint16> samples(qint64 *firstUs) const;
    // Windows (ToneCode) of what was recorded from `fromUs` on.
    std::vector<SoundWindow> windows(qint64 fromUs = 0) const;

private:
    void read();

    int m_pid = -1;
    int m_fd = -1;
    std::thread m_reader;
    mutable std::mutex m_mutex;
    std::vector<qint16> m_pcm;
    QByteArray m_partial;
    qint64 m_clock = -1;
    QString m_error;
};

#endif // PCMCAPTURE_H
