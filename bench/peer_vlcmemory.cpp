// Bare libVLC playing a file once into memory, as a plain program would:
// 32-bit RGB pictures of the video's own size into three buffers, the
// same libVLC arguments as the player, no sound output.
//   peer_vlcmemory <clip>
// Prints "once pictures <distinct frames presented> ended <0|1> wall <s>
// cpu <s>", the frames read from the number the clip carries in its
// picture (11 bits and a white block along the top, see overlaysync.sh);
// then "peak <kB>", the process's peak resident memory (VmHWM).
#include <vlc/vlc.h>

#include "peerpictures.h"

#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

struct Peer
{
    libvlc_media_player_t *player = nullptr;
    peer::Pictures pictures;
    std::set<int> presented;
    std::mutex mutex;
    std::condition_variable done;
    bool ended = false;
};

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
    libvlc_instance_t *vlc = peer::playerVlc("--aout=adummy");
    if (!vlc) {
        std::fprintf(stderr, "libvlc_new failed\n");
        return 1;
    }
    Peer peer;
    peer.player = peer::playerOf(vlc, argv[1]);
    peer.pictures.trackSize = true;
    peer.pictures.shown = [&peer](int number) {
        if (number >= 0)
            peer.presented.insert(number);
    };
    peer.pictures.attach(peer.player);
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
