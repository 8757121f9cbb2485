#ifndef MEDIACLOCK_H
#define MEDIACLOCK_H

#include <QString>

// How libVLC's time in a file stands against its pictures.
struct MediaClock
{
    // The file was read.
    bool known = false;
    // libVLC's time follows the stream's clock reference (MPEG-TS, MPEG-PS):
    // it runs ahead of the pictures by `leadMs`.
    bool streamClock = false;
    // The lead comes from the clock reference itself (MPEG-TS), not from an
    // estimate over the packs (MPEG-PS, whose libVLC time wanders with its
    // reading ahead).
    bool exactLead = false;
    // libVLC's time minus the time of the picture it shows, in ms.
    int leadMs = 0;
};

struct AVFormatContext;

// The video stream libVLC plays: the first marked as the default one
// (Matroska's default flag, MP4's enabled track), else the first in the
// file's order (MPEG-TS lists its streams as the programme table does,
// MPEG-PS as they come, as libVLC does); a cover picture left out, -1 when
// there is none.
int playedVideoStream(const AVFormatContext *format);

// Reads the file's start with FFmpeg (as the exact-frame decoder opens it)
// and its first bytes for the clock reference. Blocking: not for the GUI
// thread.
MediaClock probeMediaClock(const QString &path);

#endif // MEDIACLOCK_H
