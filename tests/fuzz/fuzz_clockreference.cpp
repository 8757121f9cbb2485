// Feeds arbitrary bytes to the stream containers' clock readers (the first
// bytes of a video file the user opens) and checks what they promise: a
// clock value fits the 33-bit clock, a lead is none or at least 0, and the
// PID asked for narrows the first clock reference found.
// Start it on the file heads in tests/fuzz/corpus/clockreference:
//   fuzz_clockreference corpus/ tests/fuzz/corpus/clockreference
#include "platform/clockreference.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    constexpr qint64 wrap = qint64(1) << 33;
    const qint64 any = ClockReference::firstPcr(bytes, -1);
    if (any < -1 || any >= wrap)
        std::abort();
    const int pid = size >= 2 ? ((data[0] & 0x1f) << 8) | data[1] : 0;
    const qint64 onPid = ClockReference::firstPcr(bytes, pid);
    if (onPid < -1 || onPid >= wrap || (onPid >= 0 && any < 0))
        std::abort();
    const qint64 lead = ClockReference::packLead(bytes);
    if (lead < -1 || lead >= wrap / 2)
        std::abort();
    const qint64 value = size >= 8 ? qint64(data[0]) << 40 | qint64(data[3]) << 16 | data[7] : 0;
    const qint64 unwrapped = ClockReference::unwrapped(value - (wrap >> 1));
    if (unwrapped < -(wrap / 2) || unwrapped >= wrap / 2)
        std::abort();
    return 0;
}
