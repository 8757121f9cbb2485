#ifndef CLOCKREFERENCE_H
#define CLOCKREFERENCE_H

#include <QByteArray>
#include <QtGlobal>

// Stream containers (MPEG-TS, M2TS, MPEG-PS) carry a clock reference of
// their own, which the muxer sends ahead of the pictures' presentation
// times: by its mux delay (ffmpeg's default is 0.7 s; cameras and
// broadcasters choose their own). libVLC's time in such a file follows that
// clock, so it runs ahead of the picture on screen by as much, while our
// exact frames are placed by the pictures' own times.
namespace ClockReference {

// 90 kHz ticks: the MPEG systems clock.
constexpr qint64 kTicksPerSecond = 90000;

// The first program clock reference carried on `pid` (on any PID when -1)
// in the MPEG-TS bytes `head`: 188-byte packets, 192-byte ones (M2TS, a
// time code before each) or 204-byte ones (with error correction). In
// ticks; -1 when there is none (or the bytes are not MPEG-TS).
qint64 firstPcr(const QByteArray &head, int pid);

// MPEG-PS (MPEG-1 or MPEG-2 packs): how far the presentation times of the
// video packets run ahead of the system clock reference of the packs that
// carry them, the median over the first ones in `head`. In ticks; -1 when
// there is none.
qint64 packLead(const QByteArray &head);

// `ticks` taken modulo the 33-bit wrap of the clock, as the nearest value
// to 0 (a clock may wrap between two stamps).
qint64 unwrapped(qint64 ticks);

} // namespace ClockReference

#endif // CLOCKREFERENCE_H
