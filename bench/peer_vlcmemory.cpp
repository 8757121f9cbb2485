// Bare libVLC playing a file once into memory, as a plain program would:
// 32-bit RGB pictures of the video's own size into three buffers, the
// same libVLC arguments as the player, no sound output.
//   peer_vlcmemory <clip>
// Prints "once pictures <distinct frames presented> ended <0|1> wall <s>
// cpu <s>", the frames read from the number the clip carries in its
// picture (11 bits and a white block along the top, see overlaysync.sh);
// then "peak <kB>", the process's peak resident memory (VmHWM).
#include <vlc/vlc.h>

#include "peernumber.h"

#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

using peer::numberOf;

struct Peer
{
    libvlc_media_player_t *player = nullptr;
    unsigned width = 0;
    unsigned height = 0;
    std::vector<unsigned char> buffers[3];
    int next = 0;
    std::set<int> presented;
    std::mutex mutex;
    std::condition_variable done;
    bool ended = false;
};


unsigned setup(void **opaque, char *chroma, unsigned *width, unsigned *height, unsigned *pitches, unsigned *lines)
{
    auto *peer = static_cast<Peer *>(*opaque);
    // A decoder may hand over its padded size: the track names the picture's.
    if (libvlc_media_t *media = libvlc_media_player_get_media(peer->player)) {
        libvlc_media_track_t **tracks = nullptr;
        const unsigned count = libvlc_media_tracks_get(media, &tracks);
        for (unsigned i = 0; i < count; ++i) {
            if (tracks[i]->i_type != libvlc_track_video || !tracks[i]->video)
                continue;
            const unsigned w = tracks[i]->video->i_width;
            const unsigned h = tracks[i]->video->i_height;
            if (w > 0 && h > 0 && w <= *width && h <= *height && *width - w < 64 && *height - h < 64)
                *width = w, *height = h;
            break;
        }
        libvlc_media_tracks_release(tracks, count);
        libvlc_media_release(media);
    }
    std::memcpy(chroma, "RV32", 4);
    pitches[0] = *width * 4;
    lines[0] = *height;
    peer->width = *width;
    peer->height = *height;
    for (auto &buffer : peer->buffers)
        buffer.assign(size_t(*width) * *height * 4, 0);
    return 1;
}

void *lock(void *opaque, void **planes)
{
    auto *peer = static_cast<Peer *>(opaque);
    planes[0] = peer->buffers[peer->next].data();
    peer->next = (peer->next + 1) % 3;
    return planes[0];
}

void display(void *opaque, void *picture)
{
    auto *peer = static_cast<Peer *>(opaque);
    const int number = numberOf(static_cast<const unsigned char *>(picture), peer->width, peer->height);
    if (number >= 0)
        peer->presented.insert(number);
}

void onEvent(const libvlc_event_t *, void *opaque)
{
    auto *peer = static_cast<Peer *>(opaque);
    std::lock_guard<std::mutex> guard(peer->mutex);
    peer->ended = true;
    peer->done.notify_all();
}

long peakKb()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: peer_vlcmemory <clip>\n");
        return 2;
    }
    // The player's own arguments.
    const char *args[] = {"--intf=dummy", "--no-video-title-show", "--no-osd", "--no-stats",
                          "--drop-late-frames", "--aout=adummy"};
    libvlc_instance_t *vlc = libvlc_new(int(sizeof args / sizeof *args), args);
    if (!vlc) {
        std::fprintf(stderr, "libvlc_new failed\n");
        return 1;
    }
    libvlc_media_t *media = libvlc_media_new_path(vlc, argv[1]);
    Peer peer;
    peer.player = libvlc_media_player_new_from_media(media);
    libvlc_media_release(media);
    libvlc_video_set_format_callbacks(peer.player, setup, nullptr);
    libvlc_video_set_callbacks(peer.player, lock, nullptr, display, &peer);
    libvlc_event_manager_t *events = libvlc_media_player_event_manager(peer.player);
    libvlc_event_attach(events, libvlc_MediaPlayerEndReached, onEvent, &peer);
    libvlc_event_attach(events, libvlc_MediaPlayerEncounteredError, onEvent, &peer);

    const auto start = std::chrono::steady_clock::now();
    libvlc_media_player_play(peer.player);
    bool ended;
    {
        std::unique_lock<std::mutex> guard(peer.mutex);
        ended = peer.done.wait_for(guard, std::chrono::minutes(2), [&] { return peer.ended; });
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const bool failed = libvlc_media_player_get_state(peer.player) == libvlc_Error;
    libvlc_event_detach(events, libvlc_MediaPlayerEndReached, onEvent, &peer);
    libvlc_event_detach(events, libvlc_MediaPlayerEncounteredError, onEvent, &peer);
    libvlc_media_player_stop(peer.player);
    libvlc_media_player_release(peer.player);
    libvlc_release(vlc);
    // The process's whole CPU time, libVLC's threads joined.
    std::printf("once pictures %zu ended %d wall %.2f cpu %.3f\n", peer.presented.size(), ended && !failed ? 1 : 0,
                wall, cpuSeconds());
    std::printf("peak %ld\n", peakKb());
    return 0;
}
