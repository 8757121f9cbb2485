#ifndef EXACTFRAME_H
#define EXACTFRAME_H

#include <QImage>
#include <QObject>
#include <QString>

#include <condition_variable>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/mediaclock.h"
#include "platform/picturethumb.h"

// The picture a file shows at a given time, decoded by us. libVLC's paused
// seeks land on the picture its fast seek reaches, often a few frames before
// the time asked for; a paused picture must be the one at the play head.
struct ExactFrame
{
    bool ok = false;
    // 32-bit RGB at the video's own size, the form libVLC's pictures have.
    QImage picture;
    // The time the picture stands for: the one asked for, kept inside the
    // picture's display interval (before the first or past the last frame).
    int timeMs = -1;
    // Where the key frame of the picture's group starts in the file (the
    // last key frame shown at or before the picture: reading from there
    // shows it), and the file's size; -1 when not known.
    qint64 keyBytes = -1;
    qint64 fileBytes = -1;
    // When that key frame is shown, on the clock of `timeMs`; -1 when not
    // known.
    int keyMs = -1;
    // When the picture's frame starts, and gives way to the next one.
    int fromMs = -1;
    int untilMs = -1;
    // The frames shown just before it, the latest last, each with the time
    // it starts (up to kBefore; fewer at the start of the file or where
    // decoding began at a key frame close before): what comes on screen
    // before the picture when playing towards it.
    struct Before
    {
        int fromMs = -1;
        PictureThumb thumb;
    };
    static constexpr int kBefore = 3;
    std::vector<Before> before;
};

// Opens one file and decodes the frame on screen at a time: from the key
// frame before it up to the frame whose display interval holds the time,
// or on from the last answer when that is no more work (a later time in the
// same group of pictures, a step to the next frame).
// Not thread-safe: one thread uses it.
class ExactFrameDecoder
{
public:
    ExactFrameDecoder();
    ~ExactFrameDecoder();
    ExactFrameDecoder(const ExactFrameDecoder &) = delete;
    ExactFrameDecoder &operator=(const ExactFrameDecoder &) = delete;

    // False when the file is not one we can decode ourselves the way libVLC
    // shows it: no video, an unknown codec, a rotated picture.
    bool open(const QString &path);
    // Lets go of the file and everything decoded from it.
    void close();
    QString path() const { return m_path; }
    // Not ok when decoding failed or `cancelled` answered true on the way.
    ExactFrame frameAt(int ms, const std::function<bool()> &cancelled = {});
    // The time of the frame between `fromMs` and `toMs` (from the one on
    // screen at `fromMs` to the last starting by `toMs`) that `thumb` was
    // taken from; ThumbMatch's kNothingClose or kSeveralAlike when none is
    // clearly it.
    int matchFrame(const PictureThumb &thumb, int fromMs, int toMs,
                   const std::function<bool()> &cancelled = {});

private:
    struct State;

    std::unique_ptr<State> m_state;
    QString m_path;
};

// Decodes exact frames, and finds which frame a picture is, on a thread of
// its own. Only the newest request counts: a newer one drops an older one
// not yet answered (a drag asks for many), and an answer comes back on the
// owner's thread with its number.
class ExactFrameFetcher : public QObject
{
    Q_OBJECT
public:
    explicit ExactFrameFetcher(QObject *parent = nullptr);
    ~ExactFrameFetcher() override;

    // The request's number, never 0. A file is opened again when `media`
    // changes: the same path may hold another file by then.
    int request(const QString &path, int media, int ms);
    // Which frame between `fromMs` and `toMs` the picture of `thumb` is.
    int requestMatch(const QString &path, int media, const PictureThumb &thumb, int fromMs, int toMs);
    // Drops every request not answered yet.
    void cancel();
    // Drops what is asked and closes the file, giving its decoder's memory
    // back (the player puts its media away).
    void closeDecoder();
    // Reads how the media's clock stands (see MediaClock), ahead of the
    // requests; no request drops it.
    void probe(const QString &path, int media);

signals:
    void ready(int request, const ExactFrame &frame);
    // The matched frame's time; when none is clearly the picture,
    // ThumbMatch's kNothingClose or kSeveralAlike.
    void matched(int request, int ms);
    void probed(int media, const MediaClock &clock);

private:
    void run();
    int next(const QString &path, int media);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    int m_counter = 0;
    int m_latest = 0;   // the newest request, 0 when none
    bool m_close = false;
    int m_taken = 0;    // the newest request the thread has taken
    QString m_path;
    int m_media = 0;
    int m_ms = 0;
    // A match asked: the thumb and the window's end (`m_ms` its start).
    PictureThumb m_thumb;
    int m_untilMs = -1;
    // A probe asked.
    bool m_probe = false;
    QString m_probePath;
    int m_probeMedia = 0;
    bool m_stop = false;
    std::thread m_thread;
};

Q_DECLARE_METATYPE(ExactFrame)
Q_DECLARE_METATYPE(MediaClock)

#endif // EXACTFRAME_H
