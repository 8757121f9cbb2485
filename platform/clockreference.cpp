#include "platform/clockreference.h"

#include <algorithm>
#include <vector>

namespace ClockReference {

namespace {

constexpr qint64 kWrap = qint64(1) << 33;
constexpr uchar kSync = 0x47;
// Packets in a row that make a packet size certain.
constexpr int kSyncsInARow = 5;
// Video packets whose leads are taken.
constexpr int kLeadSamples = 151;

uint8_t at(const QByteArray &bytes, qint64 i)
{
    return uint8_t(bytes.at(int(i)));
}

// The packet layout of MPEG-TS bytes: where the first sync byte is and how
// far apart they stand.
struct Layout
{
    qint64 first = -1;
    int size = 0;
};

bool syncsFrom(const QByteArray &head, qint64 from, int size, int count)
{
    for (int k = 0; k < count; ++k) {
        const qint64 i = from + qint64(k) * size;
        if (i >= head.size() || at(head, i) != kSync)
            return false;
    }
    return true;
}

// The first place from `from` on where `size`-byte packets follow each
// other; fewer in a row will do where the bytes end first.
qint64 nextSync(const QByteArray &head, qint64 from, int size)
{
    for (qint64 i = from; i + 188 <= head.size(); ++i) {
        if (at(head, i) != kSync)
            continue;
        const int room = int((head.size() - i - 188) / size) + 1;
        if (syncsFrom(head, i, size, qMin(kSyncsInARow, room)))
            return i;
    }
    return -1;
}

Layout layoutOf(const QByteArray &head)
{
    // A 192-byte packet's sync byte comes after its 4-byte time code.
    for (int size : {188, 192, 204}) {
        for (qint64 i = 0; i < qMin<qint64>(head.size(), 2 * 204); ++i) {
            if (at(head, i) == kSync && syncsFrom(head, i, size, kSyncsInARow))
                return {i, size};
        }
    }
    return {};
}

// A 33-bit time stamp in the 5-byte form of PES headers and MPEG-1 packs.
qint64 stamp(const QByteArray &bytes, qint64 i)
{
    return (qint64((at(bytes, i) >> 1) & 0x07) << 30) | (qint64(at(bytes, i + 1)) << 22)
           | (qint64(at(bytes, i + 2) >> 1) << 15) | (qint64(at(bytes, i + 3)) << 7)
           | (at(bytes, i + 4) >> 1);
}

} // namespace

qint64 unwrapped(qint64 ticks)
{
    qint64 value = ticks % kWrap;
    if (value < 0)
        value += kWrap;
    return value >= kWrap / 2 ? value - kWrap : value;
}

qint64 firstPcr(const QByteArray &head, int pid)
{
    const Layout layout = layoutOf(head);
    if (layout.first < 0)
        return -1;
    qint64 i = layout.first;
    while (i >= 0 && i + 188 <= head.size()) {
        if (at(head, i) != kSync) {
            i = nextSync(head, i + 1, layout.size);
            continue;
        }
        const bool error = at(head, i + 1) & 0x80;
        const int packetPid = ((at(head, i + 1) & 0x1f) << 8) | at(head, i + 2);
        const bool adaptation = at(head, i + 3) & 0x20;
        const int length = at(head, i + 4);
        if (!error && adaptation && length >= 7 && (at(head, i + 5) & 0x10)
            && (pid < 0 || pid == packetPid)) {
            return (qint64(at(head, i + 6)) << 25) | (qint64(at(head, i + 7)) << 17)
                   | (qint64(at(head, i + 8)) << 9) | (qint64(at(head, i + 9)) << 1)
                   | (at(head, i + 10) >> 7);
        }
        i += layout.size;
    }
    return -1;
}

qint64 packLead(const QByteArray &head)
{
    std::vector<qint64> leads;
    qint64 scr = -1;
    qint64 i = 0;
    const qint64 size = head.size();
    while (i + 4 <= size && int(leads.size()) < kLeadSamples) {
        if (at(head, i) != 0 || at(head, i + 1) != 0 || at(head, i + 2) != 1) {
            ++i;
            continue;
        }
        const uint8_t id = at(head, i + 3);
        if (id == 0xba) {
            // MPEG-2 pack: '01', then the base in 3 + 15 + 15 bits with
            // marker bits; MPEG-1 pack: '0010' and the 5-byte stamp form.
            if (i + 14 > size)
                break;
            const uint8_t b = at(head, i + 4);
            if ((b >> 6) == 1) {
                scr = (qint64((b >> 3) & 0x07) << 30) | (qint64(b & 0x03) << 28)
                      | (qint64(at(head, i + 5)) << 20) | (qint64(at(head, i + 6) >> 3) << 15)
                      | (qint64(at(head, i + 6) & 0x03) << 13) | (qint64(at(head, i + 7)) << 5)
                      | (at(head, i + 8) >> 3);
                i += 14 + (at(head, i + 13) & 0x07);
            } else if ((b >> 4) == 2) {
                scr = stamp(head, i + 4);
                i += 12;
            } else {
                i += 4;
            }
            continue;
        }
        if (id < 0xbb) {
            i += 4;
            continue;
        }
        if (i + 6 > size)
            break;
        const qint64 length = (qint64(at(head, i + 4)) << 8) | at(head, i + 5);
        const qint64 end = i + 6 + length;
        if (id >= 0xe0 && id <= 0xef && scr >= 0) {
            qint64 p = i + 6;
            qint64 pts = -1;
            if (p < size && (at(head, p) >> 6) == 2) {
                // MPEG-2 PES header: the stamp follows the flags and length.
                if (p + 8 <= size && (at(head, p + 1) & 0x80) && p + 3 + 5 <= end)
                    pts = stamp(head, p + 3);
            } else {
                // MPEG-1: stuffing, an optional buffer size, then the stamp.
                while (p < size && p < end && at(head, p) == 0xff)
                    ++p;
                if (p < size && (at(head, p) >> 6) == 1)
                    p += 2;
                if (p + 5 <= size && p + 5 <= end && ((at(head, p) >> 4) == 2 || (at(head, p) >> 4) == 3))
                    pts = stamp(head, p);
            }
            if (pts >= 0)
                leads.push_back(unwrapped(pts - scr));
        }
        i = qMax(i + 4, end);
    }
    if (leads.empty())
        return -1;
    std::nth_element(leads.begin(), leads.begin() + leads.size() / 2, leads.end());
    return qMax<qint64>(0, leads[leads.size() / 2]);
}

} // namespace ClockReference
