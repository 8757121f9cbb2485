#include <QEventLoop>
#include <QSignalSpy>
#include <QTimer>

#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "platform/vlccommon.h"
#include "platform/vlcmediaplayer.h"
#include "player/mywidgetvideo.h"
#include "player/playerbottomform.h"
#include "player/videouiform.h"
#include "player/videtopform.h"
#include "tests/support/framecues.h"
#include "tests/support/framenumber.h"
#include "tests/support/mediafixture.h"
#include "tests/support/numberedclip.h"
#include "tests/support/testsupport.h"

namespace {

constexpr int kSeconds = 6;
constexpr double kFrameMs = 40.0;
// The frame number: 11 bits and a block always white, along the top eighth.
constexpr int kBits = 11;
// The test pattern's six colour bars are flat in its upper part: their
// colours are looked at there, away from its moving lines.
constexpr int kBars = 6;
constexpr int kPatch = 16;

// The frame a 4K picture carries, -1 for none.
int frameOf(const QImage &picture)
{
    const int read = frameNumber(picture, kBits + 1, picture.height() / 16);
    return read < 0 || !(read & (1 << kBits)) ? -1 : read & ((1 << kBits) - 1);
}

// The mean colour of a patch in the middle of each bar, at a fifth and two
// fifths of the height.
std::vector<QRgb> colours(const QImage &picture)
{
    std::vector<QRgb> out;
    for (int fifth = 1; fifth <= 2; ++fifth) {
        for (int bar = 0; bar < kBars; ++bar) {
            const int x0 = (2 * bar + 1) * picture.width() / (2 * kBars);
            const int y0 = fifth * picture.height() / 5;
            int r = 0, g = 0, b = 0;
            for (int y = y0; y < y0 + kPatch; ++y) {
                for (int x = x0; x < x0 + kPatch; ++x) {
                    const QRgb c = picture.pixel(x, y);
                    r += qRed(c);
                    g += qGreen(c);
                    b += qBlue(c);
                }
            }
            constexpr int n = kPatch * kPatch;
            out.push_back(qRgb((r + n / 2) / n, (g + n / 2) / n, (b + n / 2) / n));
        }
    }
    return out;
}

int largestDifference(const std::vector<QRgb> &a, const std::vector<QRgb> &b)
{
    int most = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        most = qMax(most, qAbs(qRed(a[i]) - qRed(b[i])));
        most = qMax(most, qAbs(qGreen(a[i]) - qGreen(b[i])));
        most = qMax(most, qAbs(qBlue(a[i]) - qBlue(b[i])));
    }
    return most;
}

struct Painted
{
    int frame = -1;
    qint64 at = 0; // µs
    int playhead = -1;
    std::vector<QRgb> colours;
};

// Every numbered picture the surface paints, and when the overlay first
// paints each cue.
class Watch : public QObject
{
public:
    std::vector<Painted> pictures;
    std::map<QString, qint64> cueShown; // µs
    // The sizes of all pictures painted, numbered or not.
    std::set<std::pair<int, int>> sizes;
    QElapsedTimer clock;

    explicit Watch(VideouiForm *player)
        : m_overlay(player->videoSurface()->overlayWindow())
    {
        clock.start();
        PlayerBottomForm *bar = player->bottomBar();
        connect(player->videoSurface(), &VlcWidgetVideo::picturePainted, this, [this, bar](const QImage &picture) {
            sizes.emplace(picture.width(), picture.height());
            const int frame = frameOf(picture);
            if (frame < 0 || (!pictures.empty() && pictures.back().frame == frame))
                return;
            pictures.push_back({frame, now(), bar->currentTime(), colours(picture)});
        });
        m_overlay->installEventFilter(this);
    }

    qint64 now() const { return clock.nsecsElapsed() / 1000; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_overlay && event->type() == QEvent::Paint && !m_overlay->text().isEmpty())
            cueShown.emplace(m_overlay->text(), now());
        return false;
    }

private:
    videtopform *m_overlay;
};

// Runs the event loop until a picture of `frame` or later is painted.
bool playUntil(const Watch &watch, int frame, int timeoutMs)
{
    const auto reached = [&] { return !watch.pictures.empty() && watch.pictures.back().frame >= frame; };
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (reached())
            loop.quit();
    });
    poll.start(20);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return reached();
}

} // namespace

// A 4K picture is painted at its own size, with its own play head and cue,
// as a 1080p one is, and looks the same paused as playing.
class TestPlaybackUhdX11 : public QObject
{
    Q_OBJECT

private:
    MediaFixture m_media;
    QString m_clip;
    QString m_hd;

private slots:
    void initTestCase()
    {
        VlcCommon::setExtraArgs({QStringLiteral("--aout=adummy")});
        // The test pattern's colours under the frame number, in HEVC in
        // MPEG-TS, as 4K files come; a key frame every 2 s.
        const QString number =
            QStringLiteral("color=c=gray:s=384x27:r=25:d=%1,format=gray,"
                           "geq=lum='if(gte(floor(X*12/W)\\,11)\\,255\\,255*mod(floor(N/pow(2\\,floor(X*12/W)))\\,2))',"
                           "scale=3840:270:flags=neighbor")
                .arg(kSeconds);
        m_clip = m_media.make(
            QStringLiteral("uhd.ts"),
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("testsrc2=s=3840x2160:r=25:d=%1").arg(kSeconds), QStringLiteral("-f"),
             QStringLiteral("lavfi"), QStringLiteral("-i"), number, QStringLiteral("-f"), QStringLiteral("lavfi"),
             QStringLiteral("-i"), QStringLiteral("sine=frequency=440:duration=%1").arg(kSeconds),
             QStringLiteral("-filter_complex"), QStringLiteral("[0:v][1:v]overlay=0:0,format=yuv420p[v]"),
             QStringLiteral("-map"), QStringLiteral("[v]"), QStringLiteral("-map"), QStringLiteral("2:a"),
             QStringLiteral("-c:v"), QStringLiteral("libx265"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
             QStringLiteral("-g"), QStringLiteral("50"), QStringLiteral("-x265-params"),
             QStringLiteral("log-level=error"), QStringLiteral("-c:a"), QStringLiteral("ac3"), QStringLiteral("-f"),
             QStringLiteral("mpegts")});
        QVERIFY2(!m_clip.isEmpty(), qPrintable(m_media.lastError()));
        m_hd = m_media.make(QStringLiteral("hd.ts"),
                            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                             QStringLiteral("testsrc2=s=1920x1080:r=25:d=3"), QStringLiteral("-c:v"),
                             QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                             QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-f"),
                             QStringLiteral("mpegts")});
        QVERIFY2(!m_hd.isEmpty(), qPrintable(m_media.lastError()));
    }

    // Playing, the picture has the video's own size, as paused: libVLC is
    // not left to stretch it to its decoder's padded size (2176 rows for
    // 2160, 1088 for 1080), which also takes it several times as long.
    void pictureHasTheVideosOwnSize_data()
    {
        QTest::addColumn<QString>("clip");
        QTest::addColumn<QSize>("size");
        QTest::newRow("4K HEVC, MPEG-TS") << m_clip << QSize(3840, 2160);
        QTest::newRow("1080p H.264, MPEG-TS") << m_hd << QSize(1920, 1080);
    }

    void pictureHasTheVideosOwnSize()
    {
        QFETCH(QString, clip);
        QFETCH(QSize, size);
        PlayerWindow shown;
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        Watch watch(shown.player);
        shown.player->slot_openFile2(clip);
        QTRY_VERIFY_WITH_TIMEOUT(!watch.sizes.empty(), 10000);
        QSignalSpy shownFrames(shown.player->mediaPlayer(), &VlcMediaPlayer::frameReady);
        shown.player->slot_play();
        QTRY_VERIFY_WITH_TIMEOUT(shownFrames.count() >= 25, 15000);
        shown.player->slot_stop();
        QStringList painted;
        for (const auto &s : watch.sizes)
            painted << QStringLiteral("%1x%2").arg(s.first).arg(s.second);
        QCOMPARE(painted.join(QStringLiteral(", ")), QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));
    }

    // Each picture that comes in its turn is painted with the play head on
    // its frame, and the overlay draws the cue of that frame with it, not a
    // frame before or after: a 4K picture libVLC shows late takes a later
    // time, which moves the play head and the cue a frame ahead of it.
    void cueDrawnWithItsPicture()
    {
        const FrameCues cues(kSeconds * 25, kFrameMs);
        PlayerWindow shown;
        shown.window.resize(1000, 640);
        shown.player->setGeometry(0, 0, 1000, 640);
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        Watch watch(shown.player);
        shown.player->slot_openFile2(m_clip);
        QTRY_VERIFY_WITH_TIMEOUT(!watch.pictures.empty() && watch.pictures.back().frame == 0, 10000);

        shown.player->slot_play();
        // The first second settles the start; three seconds are looked at.
        // The program's own event loop: a test's wait sleeps between its
        // looks, which a player never does.
        QVERIFY(playUntil(watch, 100, 15000));
        shown.player->slot_stop();

        int inTurn = 0;
        QStringList wrong;
        for (size_t i = 1; i < watch.pictures.size(); ++i) {
            const Painted &p = watch.pictures[i];
            const Painted &before = watch.pictures[i - 1];
            // A picture after a stall or a dropped one stands for no pace.
            const qint64 gap = p.at - before.at;
            if (p.frame < 25 || p.frame > 100 || p.frame != before.frame + 1 || gap < 20000 || gap > 60000)
                continue;
            ++inTurn;
            const int playheadFrame = int(std::floor(p.playhead / kFrameMs));
            const auto cue = watch.cueShown.find(QString::number(p.frame));
            const qint64 lag = cue == watch.cueShown.end() ? -1 : cue->second - p.at;
            // A frame off shows as 40 ms.
            if (playheadFrame != p.frame || cue == watch.cueShown.end() || qAbs(lag) > 30000)
                wrong << QStringLiteral("frame %1 with the play head at %2 ms, its cue drawn %3")
                             .arg(p.frame)
                             .arg(p.playhead)
                             .arg(cue == watch.cueShown.end() ? QStringLiteral("never")
                                                              : QStringLiteral("%1 ms after it").arg(lag / 1000.0));
        }
        QVERIFY2(inTurn >= 30, qPrintable(QStringLiteral("only %1 pictures came in their turn").arg(inTurn)));
        // A busy machine may hold a picture back now and then.
        QVERIFY2(wrong.size() * 10 <= inTurn,
                 qPrintable(QStringLiteral("%1 of %2 pictures out of step with their cue: %3")
                                .arg(wrong.size())
                                .arg(inTurn)
                                .arg(wrong.mid(0, 5).join(QStringLiteral("; ")))));
    }

    // Paused, the surface shows our own decoder's exact frame: it has the
    // colours the playing picture of that frame had.
    void pausedPictureKeepsItsColours()
    {
        PlayerWindow shown;
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        Watch watch(shown.player);
        VlcMediaPlayer *vlc = shown.player->mediaPlayer();
        shown.player->slot_openFile2(m_clip);
        QTRY_VERIFY_WITH_TIMEOUT(!watch.pictures.empty() && watch.pictures.back().frame == 0, 10000);

        shown.player->slot_play();
        QTRY_VERIFY_WITH_TIMEOUT(!watch.pictures.empty() && watch.pictures.back().frame >= 30, 15000);
        // Paused on a frame painted while playing (a click on it).
        const size_t played = watch.pictures.size();
        const int asked = watch.pictures[played - 5].frame;
        QSignalSpy exact(vlc, &VlcMediaPlayer::exactFrameShown);
        shown.player->slot_pause(asked * 40 + 20);
        QVERIFY(exact.wait(5000));
        // The exact frame is painted after the signal: what is watched so
        // far is libVLC's.
        const QImage paused = vlc->frames()->current();
        const int frame = frameOf(paused);
        QCOMPARE(frame, asked);
        QVERIFY2(frame > 0, "the paused picture carries no frame number");
        const Painted *playing = nullptr;
        for (size_t i = 0; i < played; ++i) {
            if (watch.pictures[i].frame == frame)
                playing = &watch.pictures[i];
        }
        QVERIFY2(playing, qPrintable(QStringLiteral("frame %1 was not painted while playing").arg(frame)));
        // The same decoder's pixels; another colour matrix moves each bar's
        // colour by 14 to 40 levels.
        const int difference = largestDifference(colours(paused), playing->colours);
        QVERIFY2(difference <= 4, qPrintable(QStringLiteral("frame %1 paused differs from it playing by %2 levels")
                                                 .arg(frame)
                                                 .arg(difference)));
        shown.player->slot_stop();
    }
};

CAPLUME_TEST_MAIN(TestPlaybackUhdX11)
#include "tst_playbackuhd_x11.moc"
