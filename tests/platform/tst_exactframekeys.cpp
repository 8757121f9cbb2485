#include <QFile>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/exactframe.h"
#include "tests/support/framenumber.h"
#include "tests/support/mediafixture.h"
#include "tests/support/testsupport.h"

namespace {

constexpr qint64 kNoTime = std::numeric_limits<qint64>::min();

// The key frames of a file's video stream, as ffprobe lists its
// packets: where each starts in the file and when it is shown.
struct KeyList
{
    struct Key
    {
        qint64 pts = 0;
        qint64 pos = -1;
    };
    qint64 start = 0;
    qint64 num = 1;
    qint64 den = 1;
    QVector<Key> keys;   // in the order they are shown
    // Every packet's presentation time, in decode order; after each key
    // frame, those shown before it are its group's leading frames.
    QVector<qint64> packets;
    QVector<bool> keyFlags;
    // Key frames listed without their time or place (MPEG-PS packs several
    // small frames in one packet).
    int unplaced = 0;
    QString error;

    static KeyList read(const QString &path, const QString &stream = QStringLiteral("v:0"))
    {
        KeyList list;
        const QString ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
        if (ffprobe.isEmpty()) {
            list.error = QStringLiteral("no ffprobe");
            return list;
        }
        QProcess process;
        process.start(ffprobe, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                stream, QStringLiteral("-show_entries"),
                                QStringLiteral("stream=time_base,start_pts:packet=pts,pos,flags"),
                                QStringLiteral("-of"), QStringLiteral("compact"), path});
        if (!process.waitForFinished(60000) || process.exitCode() != 0) {
            list.error = QString::fromLocal8Bit(process.readAllStandardError());
            return list;
        }
        bool haveStream = false;
        const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
        for (const QByteArray &line : lines) {
            const QList<QByteArray> fields = line.trimmed().split('|');
            QHash<QByteArray, QByteArray> values;
            for (const QByteArray &field : fields) {
                const int equals = field.indexOf('=');
                if (equals > 0)
                    values.insert(field.left(equals), field.mid(equals + 1));
            }
            if (fields.first() == "stream") {
                const QList<QByteArray> base = values.value("time_base").split('/');
                list.num = base.value(0).toLongLong();
                list.den = base.value(1).toLongLong();
                list.start = values.value("start_pts").toLongLong(&haveStream);
            } else if (fields.first() == "packet") {
                bool stamped = false;
                const qint64 pts = values.value("pts").toLongLong(&stamped);
                const bool key = values.value("flags").startsWith('K');
                bool placed = false;
                const qint64 pos = values.value("pos").toLongLong(&placed);
                if (key && (!stamped || !placed))
                    ++list.unplaced;
                else if (key)
                    list.keys.append(Key{pts, pos});
                list.packets.append(stamped ? pts : kNoTime);
                list.keyFlags.append(key);
            }
        }
        if (!haveStream || list.num <= 0 || list.den <= 0 || list.keys.isEmpty())
            list.error = QStringLiteral("no video stream or no key frame");
        std::sort(list.keys.begin(), list.keys.end(),
                  [](const Key &a, const Key &b) { return a.pts < b.pts; });
        return list;
    }

    // The stream time a request for `ms` looks for (as the decoder counts:
    // from the first frame, rounded down).
    qint64 ticksOf(int ms) const { return start + qint64(std::floor(double(ms) * den / (1000.0 * num))); }
    int msOf(qint64 pts) const { return qRound(double(pts - start) * 1000.0 * num / den); }
    // The first millisecond on which `pts` is on screen.
    int firstMsOf(qint64 pts) const { return int(std::ceil(double(pts - start) * 1000.0 * num / den)); }

    // The key frame of the group whose frame is on screen at `ms`: the last
    // one shown at or before that frame (the first one before the start).
    Key keyAt(int ms) const
    {
        const qint64 target = ticksOf(ms);
        Key found = keys.first();
        for (const Key &key : keys) {
            if (key.pts <= target)
                found = key;
        }
        return found;
    }

    // Notes in `wrong` an answer for `ms` whose key frame is not the
    // expected one.
    void check(const ExactFrame &exact, int ms, QStringList *wrong) const
    {
        if (!exact.ok) {
            *wrong << QStringLiteral("%1 ms: none").arg(ms);
            return;
        }
        const Key key = keyAt(ms);
        if (exact.keyBytes != key.pos || qAbs(exact.keyMs - msOf(key.pts)) > 1)
            *wrong << QStringLiteral("%1 ms: key at %2 bytes, %3 ms, not %4 bytes, %5 ms")
                          .arg(ms).arg(exact.keyBytes).arg(exact.keyMs).arg(key.pos).arg(msOf(key.pts));
    }
};

QString summary(const QStringList &wrong, int asked)
{
    return QStringLiteral("%1 of %2 wrong: %3")
        .arg(wrong.size())
        .arg(asked)
        .arg(QStringList(wrong.mid(0, 8)).join(QStringLiteral("; ")));
}

QStringList lavfi(const QString &source)
{
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source};
}

// Small H.264 clips: a key frame every 12 frames, two B-frames.
QStringList h264(const QString &rate, int seconds)
{
    return lavfi(QStringLiteral("testsrc2=s=192x108:r=%1:d=%2").arg(rate).arg(seconds))
           + QStringList{QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-g"),
                         QStringLiteral("12"), QStringLiteral("-keyint_min"), QStringLiteral("12"),
                         QStringLiteral("-sc_threshold"), QStringLiteral("0"), QStringLiteral("-bf"),
                         QStringLiteral("2"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};
}

// DVD video: MPEG-2 at DVD size and rate in MPEG-PS. The picture is busy,
// so that each frame spans several packs and FFmpeg places every key frame.
QStringList dvd(const QString &size, const QString &rate, int group, bool open)
{
    QStringList arguments = lavfi(QStringLiteral("testsrc2=s=%1:r=%2:d=3,noise=alls=30:allf=t").arg(size, rate))
                            + QStringList{QStringLiteral("-c:v"), QStringLiteral("mpeg2video"),
                                          QStringLiteral("-b:v"), QStringLiteral("5M"),
                                          QStringLiteral("-maxrate"), QStringLiteral("9M"),
                                          QStringLiteral("-bufsize"), QStringLiteral("1835k"),
                                          QStringLiteral("-bf"), QStringLiteral("2"), QStringLiteral("-g"),
                                          QString::number(group), QStringLiteral("-pix_fmt"),
                                          QStringLiteral("yuv420p"), QStringLiteral("-f"), QStringLiteral("vob")};
    if (open)
        arguments << QStringLiteral("-flags") << QStringLiteral("-cgop");
    return arguments;
}

// H.264 with open groups, as broadcasts have.
QStringList openH264()
{
    return lavfi(QStringLiteral("testsrc2=s=192x108:r=25:d=3"))
           + QStringList{QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-x264-params"),
                         QStringLiteral("open-gop=1:keyint=11:min-keyint=11:scenecut=0:b-adapt=0"),
                         QStringLiteral("-bf"), QStringLiteral("2"), QStringLiteral("-pix_fmt"),
                         QStringLiteral("yuv420p")};
}

// H.265 with a key frame every 2 s, in open groups.
QStringList hevc()
{
    return lavfi(QStringLiteral("testsrc2=s=192x108:r=25:d=5"))
           + QStringList{QStringLiteral("-c:v"), QStringLiteral("libx265"), QStringLiteral("-x265-params"),
                         QStringLiteral("keyint=50:min-keyint=50:scenecut=0:bframes=3:b-adapt=0:open-gop=1:log-level=error"),
                         QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};
}

const QStringList kTs{QStringLiteral("-f"), QStringLiteral("mpegts")};
const QStringList kM2ts{QStringLiteral("-f"), QStringLiteral("mpegts"), QStringLiteral("-mpegts_m2ts_mode"),
                        QStringLiteral("1")};
const QStringList kMuxDelay{QStringLiteral("-muxdelay"), QStringLiteral("0.5")};

// A clip opened for exact frames, with the key frames of the stream libVLC
// plays.
struct KeyClip
{
    QString path;
    KeyList keys;
    ExactFrameDecoder decoder;
};

} // namespace

// Where the key frame of an exact frame's group is, and when it is shown:
// libVLC is started there to reach the frame.
class TestExactFrameKeys : public QObject
{
    Q_OBJECT

private:
    MediaFixture m_media;

    // The row's clip made and opened; the test fails where a key frame is
    // listed without its time or place.
    void openRowClip(KeyClip *clip, const QString &stream = QStringLiteral("v:0"))
    {
        QFETCH(QString, name);
        QFETCH(QStringList, encode);
        clip->path = m_media.make(name, encode);
        QVERIFY2(!clip->path.isEmpty(), qPrintable(m_media.lastError()));
        clip->keys = KeyList::read(clip->path, stream);
        QVERIFY2(clip->keys.error.isEmpty(), qPrintable(clip->keys.error));
        QVERIFY2(clip->keys.unplaced == 0, "key frames listed without their time or place");
        QVERIFY(clip->decoder.open(clip->path));
    }

private slots:
    // Each container and rate a user meets, with closed and open groups.
    void sequentialTargets_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("encode");
        QTest::addColumn<int>("seconds");
        const QString pal = QStringLiteral("25");
        const QString ntsc = QStringLiteral("30000/1001");
        const QString film = QStringLiteral("24000/1001");
        QTest::newRow("MP4") << "keys.mp4" << h264(pal, 3) << 3;
        QTest::newRow("MP4, 29.97 fps") << "keys2997.mp4" << h264(ntsc, 3) << 3;
        QTest::newRow("MP4, open groups") << "keysopen.mp4" << openH264() << 3;
        QTest::newRow("Matroska") << "keys.mkv" << h264(pal, 3) << 3;
        QTest::newRow("Matroska, open groups") << "keysopen.mkv" << openH264() << 3;
        QTest::newRow("Matroska, 23.976 fps") << "keys23976.mkv" << h264(film, 3) << 3;
        QTest::newRow("MPEG-TS") << "keys.ts" << h264(pal, 3) + kTs << 3;
        QTest::newRow("MPEG-TS, 29.97 fps") << "keys2997.ts" << h264(ntsc, 3) + kTs << 3;
        QTest::newRow("MPEG-TS, 23.976 fps") << "keys23976.ts" << h264(film, 3) + kTs << 3;
        QTest::newRow("MPEG-TS, open groups") << "keysopen.ts" << openH264() + kTs << 3;
        QTest::newRow("MPEG-TS, HEVC, a key every 2 s") << "keyshevc.ts" << hevc() + kTs << 5;
        QTest::newRow("M2TS") << "keys.m2ts" << h264(pal, 3) + kM2ts << 3;
        QTest::newRow("M2TS, 0.5 s mux delay") << "keysdelay.m2ts" << h264(pal, 3) + kM2ts + kMuxDelay << 3;
        QTest::newRow("M2TS, 23.976 fps, 0.5 s mux delay")
            << "keysdelay23976.m2ts" << h264(film, 3) + kM2ts + kMuxDelay << 3;
        QTest::newRow("MPEG-PS, PAL DVD, open groups")
            << "keyspal.vob" << dvd(QStringLiteral("720x576"), pal, 15, true) << 3;
        QTest::newRow("MPEG-PS, PAL DVD, closed groups")
            << "keyspalclosed.vob" << dvd(QStringLiteral("720x576"), pal, 12, false) << 3;
        QTest::newRow("MPEG-PS, NTSC DVD, open groups")
            << "keysntsc.vob" << dvd(QStringLiteral("720x480"), ntsc, 18, true) << 3;
    }

    // Stepping forward through the file, as playing on from pauses does:
    // the decoder decodes on from its last answer, within a group and into
    // the next, and every answer names the key frame of its own group.
    void sequentialTargets()
    {
        QFETCH(int, seconds);
        KeyClip clip;
        openRowClip(&clip);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(clip.keys.keys.size() >= 2);
        QStringList wrong;
        int asked = 0;
        for (int ms = 0; ms < seconds * 1000 + 200; ms += 70, ++asked)
            clip.keys.check(clip.decoder.frameAt(ms), ms, &wrong);
        QVERIFY2(wrong.isEmpty(), qPrintable(summary(wrong, asked)));
    }

    // The same files asked in a scrambled order, some requests given up on
    // the way: seeks back and forth, decoding on, and decoding on after a
    // request given up all name the answer's own key frame.
    void scrambledTargets_data() { sequentialTargets_data(); }

    void scrambledTargets()
    {
        QFETCH(int, seconds);
        KeyClip clip;
        openRowClip(&clip);
        if (QTest::currentTestFailed())
            return;
        const int targets = seconds * 1000 / 70;
        QStringList wrong;
        for (int i = 0; i < targets; ++i) {
            const int ms = ((i * 17) % targets) * 70 + i % 40;
            if (i % 5 == 4) {
                int looks = 0;
                clip.decoder.frameAt(ms + 900, [&] { return ++looks > 3 + i % 20; });
            }
            clip.keys.check(clip.decoder.frameAt(ms), ms, &wrong);
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(summary(wrong, targets)));
    }

    // Open groups: the frames shown before their group's key frame (decoded
    // after it, referring to the group before) belong to the group before,
    // whose key frame libVLC must start from. Each is asked by a decoder of
    // its own (a seek) and all by one in a scrambled order.
    void openGroupLeadingFrames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("encode");
        QTest::newRow("MPEG-PS, PAL DVD") << "leadpal.vob"
                                          << dvd(QStringLiteral("720x576"), QStringLiteral("25"), 15, true);
        QTest::newRow("MPEG-PS, NTSC DVD")
            << "leadntsc.vob" << dvd(QStringLiteral("720x480"), QStringLiteral("30000/1001"), 18, true);
        QTest::newRow("MPEG-TS, H.264") << "leadopen.ts" << openH264() + kTs;
        QTest::newRow("MP4, H.264") << "leadopen.mp4" << openH264();
        QTest::newRow("Matroska, H.264") << "leadopen.mkv" << openH264();
        QTest::newRow("MPEG-TS, HEVC") << "leadhevc.ts" << hevc() + kTs;
    }

    void openGroupLeadingFrames()
    {
        KeyClip clip;
        openRowClip(&clip);
        if (QTest::currentTestFailed())
            return;
        const KeyList &keys = clip.keys;
        QVector<int> leading;
        qint64 keyPts = kNoTime;
        for (int i = 0; i < keys.packets.size(); ++i) {
            const qint64 pts = keys.packets.at(i);
            if (keys.keyFlags.at(i))
                keyPts = pts;
            else if (pts != kNoTime && keyPts != kNoTime && pts < keyPts)
                leading << keys.firstMsOf(pts);
        }
        QVERIFY2(leading.size() >= 2, "the clip has no open groups");
        QStringList alone;
        for (int ms : leading) {
            ExactFrameDecoder decoder;
            QVERIFY(decoder.open(clip.path));
            keys.check(decoder.frameAt(ms), ms, &alone);
        }
        QStringList scrambled;
        for (int i = 0; i < leading.size(); ++i) {
            const int ms = leading.at((i * 7) % leading.size());
            keys.check(clip.decoder.frameAt(ms), ms, &scrambled);
        }
        QVERIFY2(alone.isEmpty(), qPrintable(QStringLiteral("alone, ") + summary(alone, leading.size())));
        QVERIFY2(scrambled.isEmpty(),
                 qPrintable(QStringLiteral("scrambled, ") + summary(scrambled, leading.size())));
    }

    // Two video streams: libVLC plays the one marked as the default, else
    // the first in stream order, so the pictures are that stream's and the
    // key frames its own. The frames of the one played carry their numbers;
    // the other, at 50 fps, has more frames in the file's first second
    // (which makes it FFmpeg's pick of the best stream where none is
    // marked) and groups of another length.
    void twoVideoStreams_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("encode");
        QTest::addColumn<QString>("played");
        QTest::addColumn<int>("width");
        const QString numbers = QStringLiteral(
            "color=c=gray:s=%1:r=25:d=3,format=gray,"
            "geq=lum='if(lt(Y\\,H/2)\\,255*mod(floor(N/pow(2\\,floor(X*11/W)))\\,2)\\,255*random(1))'");
        const QString busy = QStringLiteral("testsrc2=s=%1:r=50:d=3,noise=alls=30:allf=t");
        const QStringList both{QStringLiteral("-map"), QStringLiteral("0:v"), QStringLiteral("-map"),
                               QStringLiteral("1:v")};
        const QStringList h264{QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-bf"),
                               QStringLiteral("2"), QStringLiteral("-g:v:0"), QStringLiteral("12"),
                               QStringLiteral("-g:v:1"), QStringLiteral("15"), QStringLiteral("-pix_fmt"),
                               QStringLiteral("yuv420p")};
        const QStringList secondMarked{QStringLiteral("-disposition:v:0"), QStringLiteral("0"),
                                       QStringLiteral("-disposition:v:1"), QStringLiteral("default")};
        // DVD sizes, so that FFmpeg places every key frame.
        QTest::newRow("MPEG-PS")
            << "two.vob"
            << lavfi(numbers.arg(QStringLiteral("720x576"))) + lavfi(busy.arg(QStringLiteral("704x576"))) + both
                   + QStringList{QStringLiteral("-c:v"), QStringLiteral("mpeg2video"), QStringLiteral("-b:v:0"),
                                 QStringLiteral("3M"), QStringLiteral("-b:v:1"), QStringLiteral("8M"),
                                 QStringLiteral("-maxrate"), QStringLiteral("9M"), QStringLiteral("-bufsize"),
                                 QStringLiteral("1835k"), QStringLiteral("-bf"), QStringLiteral("2"),
                                 QStringLiteral("-g:v:0"), QStringLiteral("12"), QStringLiteral("-g:v:1"),
                                 QStringLiteral("15"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                                 QStringLiteral("-f"), QStringLiteral("vob")}
            << "v:0" << 720;
        const QStringList numbersFirst = lavfi(numbers.arg(QStringLiteral("320x240")))
                                         + lavfi(busy.arg(QStringLiteral("352x288"))) + both + h264;
        const QStringList numbersSecond = lavfi(busy.arg(QStringLiteral("352x288")))
                                          + lavfi(numbers.arg(QStringLiteral("320x240"))) + both + h264;
        QTest::newRow("MPEG-TS") << "two.ts" << numbersFirst + kTs << "v:0" << 320;
        QTest::newRow("Matroska, none marked")
            << "twonone.mkv"
            << numbersFirst + QStringList{QStringLiteral("-disposition:v:0"), QStringLiteral("0"),
                                          QStringLiteral("-disposition:v:1"), QStringLiteral("0")}
            << "v:0" << 320;
        QTest::newRow("Matroska, the second marked") << "two.mkv" << numbersSecond + secondMarked << "v:1" << 320;
        QTest::newRow("MP4, the second marked") << "two.mp4" << numbersSecond + secondMarked << "v:1" << 320;
    }

    void twoVideoStreams()
    {
        QFETCH(QString, played);
        QFETCH(int, width);
        KeyClip clip;
        openRowClip(&clip, played);
        if (QTest::currentTestFailed())
            return;
        QStringList pictures;
        QStringList wrong;
        int asked = 0;
        for (int ms = 0; ms < 3000; ms += 70, ++asked) {
            const ExactFrame exact = clip.decoder.frameAt(ms);
            clip.keys.check(exact, ms, &wrong);
            if (!exact.ok)
                continue;
            const int shown = frameNumber(exact.picture, 11, exact.picture.height() / 4);
            if (exact.picture.width() != width || shown != ms / 40)
                pictures << QStringLiteral("%1 ms: frame %2 at %3 wide").arg(ms).arg(shown).arg(exact.picture.width());
        }
        QVERIFY2(pictures.isEmpty(), qPrintable(QStringLiteral("pictures, ") + summary(pictures, asked)));
        QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("key frames, ") + summary(wrong, asked)));
    }

    // Small frames in MPEG-PS, with sound: several share a packet, and
    // FFmpeg gives many key frames neither time nor place. The place
    // answered is then at or before where the key frame starts (its
    // sequence header), so that reading from there shows it, and past the
    // key frame before; the time is that of the group's first frame. Asked
    // stepping forward, and each by a decoder of its own.
    void keyFramesWithoutTheirPlace_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("encode");
        QTest::addColumn<int>("group");
        QTest::addColumn<double>("frameMs");
        auto mpeg = [](const char *codec, const QString &rate, int group, bool open, const char *format) {
            QStringList arguments = lavfi(QStringLiteral("testsrc=s=160x120:r=%1:d=4").arg(rate))
                                    + lavfi(QStringLiteral("sine=d=4"))
                                    + QStringList{QStringLiteral("-c:a"), QStringLiteral("mp2"),
                                                  QStringLiteral("-c:v"), QLatin1String(codec),
                                                  QStringLiteral("-q:v"), QStringLiteral("2"),
                                                  QStringLiteral("-bf"), QStringLiteral("2"),
                                                  QStringLiteral("-g"), QString::number(group),
                                                  QStringLiteral("-sc_threshold"), QStringLiteral("1000000000"),
                                                  QStringLiteral("-f"), QLatin1String(format)};
            if (open)
                arguments << QStringLiteral("-flags") << QStringLiteral("-cgop");
            return arguments;
        };
        QTest::newRow("MPEG-2, open groups")
            << "smallopen.vob" << mpeg("mpeg2video", QStringLiteral("25"), 15, true, "vob") << 15 << 40.0;
        QTest::newRow("MPEG-2, closed groups, 29.97 fps")
            << "smallclosed.vob" << mpeg("mpeg2video", QStringLiteral("30000/1001"), 18, false, "vob") << 18
            << 1001.0 / 30.0;
        QTest::newRow("MPEG-1") << "small.mpg" << mpeg("mpeg1video", QStringLiteral("25"), 12, false, "mpeg")
                                << 12 << 40.0;
    }

    void keyFramesWithoutTheirPlace()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, encode);
        QFETCH(int, group);
        QFETCH(double, frameMs);
        const QString clip = m_media.make(name, encode);
        QVERIFY2(!clip.isEmpty(), qPrintable(m_media.lastError()));
        const KeyList listed = KeyList::read(clip);
        QVERIFY2(listed.error.isEmpty(), qPrintable(listed.error));
        QVERIFY2(listed.unplaced > 0, "every key frame has its place: no case for this test");
        // Each key frame starts with a sequence header.
        QFile file(clip);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const QByteArray header("\x00\x00\x01\xb3", 4);
        QVector<qint64> starts;
        for (int at = bytes.indexOf(header); at >= 0; at = bytes.indexOf(header, at + 4))
            starts << at;
        const int frames = int(4000 / frameMs);
        QCOMPARE(starts.size(), (frames + group - 1) / group);
        auto check = [&](ExactFrameDecoder &decoder, int ms, QStringList *wrong) {
            const ExactFrame exact = decoder.frameAt(ms);
            const int key = qMin(int(ms / frameMs), frames - 1) / group;
            const int keyMs = qRound(key * group * frameMs);
            const qint64 after = key > 0 ? starts.at(key - 1) : -1;
            if (!exact.ok || exact.keyBytes > starts.at(key) || exact.keyBytes <= after
                || qAbs(exact.keyMs - keyMs) > 1)
                *wrong << QStringLiteral("%1 ms: key at %2 bytes, %3 ms, not in %4 to %5 bytes, %6 ms")
                              .arg(ms).arg(exact.keyBytes).arg(exact.keyMs).arg(after + 1)
                              .arg(starts.at(key)).arg(keyMs);
        };
        QStringList onward;
        ExactFrameDecoder decoder;
        QVERIFY(decoder.open(clip));
        int asked = 0;
        for (int ms = 0; ms < 4000; ms += 70, ++asked)
            check(decoder, ms, &onward);
        QStringList alone;
        int askedAlone = 0;
        for (int ms = 20; ms < 4000; ms += 290, ++askedAlone) {
            ExactFrameDecoder own;
            QVERIFY(own.open(clip));
            check(own, ms, &alone);
        }
        QVERIFY2(onward.isEmpty(), qPrintable(QStringLiteral("onward, ") + summary(onward, asked)));
        QVERIFY2(alone.isEmpty(), qPrintable(QStringLiteral("alone, ") + summary(alone, askedAlone)));
    }
};

CAPLUME_TEST_MAIN(TestExactFrameKeys)
#include "tst_exactframekeys.moc"
