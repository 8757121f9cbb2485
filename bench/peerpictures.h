#ifndef PEERPICTURES_H
#define PEERPICTURES_H

// Bare libVLC set up as the player sets it up, decoding into memory as a
// plain program would: 32-bit RGB pictures of the video's size into three
// buffers in turn, the number each presented picture carries handed on. For
// the bare-libVLC peers.
#include <vlc/vlc.h>

#include "peernumber.h"

#include <cstring>
#include <functional>
#include <vector>

namespace peer {

// libVLC with the player's own arguments, its sound going to `aout`
// ("--aout=pulse", "--aout=adummy"); null where libVLC fails.
inline libvlc_instance_t *playerVlc(const char *aout)
{
    const char *args[] = {"--intf=dummy", "--no-video-title-show", "--no-osd", "--no-stats", "--drop-late-frames",
                          aout};
    return libvlc_new(int(sizeof args / sizeof *args), args);
}

// A player of the file at `path`.
inline libvlc_media_player_t *playerOf(libvlc_instance_t *vlc, const char *path)
{
    libvlc_media_t *media = libvlc_media_new_path(vlc, path);
    libvlc_media_player_t *player = libvlc_media_player_new_from_media(media);
    libvlc_media_release(media);
    return player;
}

struct Pictures
{
    // Called on libVLC's thread with each presented picture's number (-1 for
    // none).
    std::function<void(int number)> shown;
    // Where a decoder hands over its padded size, take the track's instead.
    bool trackSize = false;

    void attach(libvlc_media_player_t *to)
    {
        player = to;
        libvlc_video_set_format_callbacks(player, setup, nullptr);
        libvlc_video_set_callbacks(player, lock, nullptr, display, this);
    }

private:
    libvlc_media_player_t *player = nullptr;
    unsigned width = 0;
    unsigned height = 0;
    std::vector<unsigned char> buffers[3];
    int next = 0;

    void takeTrackSize(unsigned *width, unsigned *height) const
    {
        libvlc_media_t *media = libvlc_media_player_get_media(player);
        if (!media)
            return;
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

    static unsigned setup(void **opaque, char *chroma, unsigned *width, unsigned *height, unsigned *pitches,
                          unsigned *lines)
    {
        auto *pictures = static_cast<Pictures *>(*opaque);
        if (pictures->trackSize)
            pictures->takeTrackSize(width, height);
        std::memcpy(chroma, "RV32", 4);
        pitches[0] = *width * 4;
        lines[0] = *height;
        pictures->width = *width;
        pictures->height = *height;
        for (auto &buffer : pictures->buffers)
            buffer.assign(size_t(*width) * *height * 4, 0);
        return 1;
    }

    static void *lock(void *opaque, void **planes)
    {
        auto *pictures = static_cast<Pictures *>(opaque);
        planes[0] = pictures->buffers[pictures->next].data();
        pictures->next = (pictures->next + 1) % 3;
        return planes[0];
    }

    static void display(void *opaque, void *picture)
    {
        auto *pictures = static_cast<Pictures *>(opaque);
        pictures->shown(numberOf(static_cast<const unsigned char *>(picture), pictures->width, pictures->height));
    }
};

} // namespace peer

#endif // PEERPICTURES_H
