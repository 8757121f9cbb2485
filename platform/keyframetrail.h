#ifndef KEYFRAMETRAIL_H
#define KEYFRAMETRAIL_H

#include <cstdint>
#include <map>
#include <optional>

// The key frames a decoder passes on its way through one stream, and where
// each starts in the file. A frame's group is that of the last key frame
// shown at or before it, which in an open group (DVDs) is not the one
// decoded just before it. Times are the stream's; places are bytes.
class KeyFrameTrail
{
public:
    struct Key
    {
        int64_t pts = 0;
        int64_t place = -1;   // -1 when not known
    };

    // Decoding starts afresh from a key frame: the frames before are gone.
    void restart();
    // A seek moved the reading to `place` (-1 when not known): no frame
    // read from then on starts before it.
    void landed(int64_t place);
    // A packet of the stream was read, from `pos` (-1 when not known).
    // `ownPlace`: its frame starts there; otherwise `pos` may lie inside
    // the frame (MPEG-PS gives a frame whose packet has no time of its own
    // the place of a pack inside it), and the place of the packet before
    // stands in, which is at or before the frame's start.
    void read(int64_t pos, bool ownPlace);
    // The packet read last goes into the decoder: the number it carries
    // through the decoder to its frame (in the packet's place field).
    int64_t fed(bool key);
    // A frame came out of the decoder with `number`, shown at `pts`.
    void out(int64_t number, int64_t pts);
    // The key frame of the group of the frame shown at `pts`; none when
    // decoding started after it. Those before it are forgotten: a later
    // answer is for a later frame, or decoding starts afresh.
    std::optional<Key> keyOf(int64_t pts);

private:
    int64_t m_readPlace = -1;
    int64_t m_lastPlace = -1;   // of the packets read since the landing
    int64_t m_fedCount = 0;
    // The key frames fed and not out yet, by number, with their places.
    std::map<int64_t, int64_t> m_fed;
    // The key frames out since the restart, by time, with their places.
    std::map<int64_t, int64_t> m_out;
};

#endif // KEYFRAMETRAIL_H
