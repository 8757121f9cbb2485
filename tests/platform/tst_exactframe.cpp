#include <QFile>
#include <QHash>
#include <QSignalSpy>

#include <cmath>
#include <map>
#include <memory>

#include "platform/exactframe.h"
#include "platform/pointlook.h"
#include "tests/support/framenumber.h"
#include "tests/support/mediafixture.h"
#include "tests/support/processmemory.h"
#include "tests/support/testsupport.h"

namespace {

// Frame n of the clip is grey level 16 + 4n (video range); a key frame every
// 10 frames and B-frames, so most frames are reached only by decoding on
// from a key frame, and a seek may have to cross one.
QStringList greyStepArguments()
{
    return QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                       QStringLiteral("color=c=black:s=320x240:r=25:d=2,"
                                      "geq=lum='16+4*N':cb=128:cr=128"),
                       QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-g"),
                       QStringLiteral("10"), QStringLiteral("-bf"), QStringLiteral("2"),
                       QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};
}

// The containers a paused seek meets: indexed ones, and the broadcast and
// camera ones where a seek lands by timestamp and may overshoot. "vob" is
// MPEG-PS with MPEG-2 video, as on a DVD; "open.ts" has open groups of
// pictures, whose first frames need the group before, as broadcasts do;
// AVI stamps packets in decode order only, Ogg in whole frames; "webm" is
// VP9 with its hidden frames, "wmv" and "flv" older web and desktop video,
// "hevc.mkv" H.265 with B-frames.
const char *const kContainers[] = {"mp4", "mkv", "ts",  "m2ts", "mpg", "vob",     "open.ts",
                                   "avi", "ogv", "webm", "wmv",  "flv", "hevc.mkv"};

// How the copy of the clip in `container` is made: the clip's own stream
// copied, or encoded anew where the container needs another codec.
QStringList copyArguments(const QString &clip, const char *container)
{
    const QStringList input{QStringLiteral("-i"), clip};
    auto encoded = [&](const char *codec, const QStringList &more) {
        return input + QStringList{QStringLiteral("-c:v"), QLatin1String(codec)} + more;
    };
    const QString q = QStringLiteral("-q:v");
    const QString g = QStringLiteral("-g");
    const QString ten = QStringLiteral("10");
    if (qstrcmp(container, "vob") == 0)
        return encoded("mpeg2video", {q, QStringLiteral("2"), g, ten, QStringLiteral("-bf"),
                                      QStringLiteral("2"), QStringLiteral("-f"), QStringLiteral("mpeg")});
    if (qstrcmp(container, "open.ts") == 0)
        return encoded("libx264", {QStringLiteral("-x264-params"),
                                   QStringLiteral("open-gop=1:keyint=11:min-keyint=11:scenecut=0:b-adapt=0"),
                                   QStringLiteral("-bf"), QStringLiteral("2")});
    if (qstrcmp(container, "ogv") == 0)
        return encoded("libtheora", {g, ten, q, QStringLiteral("8")});
    if (qstrcmp(container, "webm") == 0)
        return encoded("libvpx-vp9", {g, ten, QStringLiteral("-b:v"), QStringLiteral("1M")});
    if (qstrcmp(container, "wmv") == 0)
        return encoded("wmv2", {g, ten, q, QStringLiteral("2"), QStringLiteral("-f"), QStringLiteral("asf")});
    if (qstrcmp(container, "hevc.mkv") == 0)
        return encoded("libx265", {QStringLiteral("-x265-params"),
                                   QStringLiteral("keyint=10:min-keyint=10:bframes=2:log-level=error")});
    QStringList copy = input + QStringList{QStringLiteral("-c"), QStringLiteral("copy")};
    // MPEG-PS takes H.264 only in its stream form, which its muxer does not
    // make by itself from MP4's.
    if (qstrcmp(container, "mpg") == 0)
        copy << QStringLiteral("-bsf:v") << QStringLiteral("h264_mp4toannexb");
    return copy;
}

// The frame number a picture of the clip shows.
int frameOf(const QImage &picture)
{
    const int grey = qGray(picture.pixel(picture.width() / 2, picture.height() / 2));
    return qRound((grey * 219.0 / 255.0) / 4.0);
}

// Asks for the picture at `ms` and notes in `wrong` an answer that is not
// `frame` at that time.
void checkAnswer(ExactFrameDecoder &decoder, int ms, int frame, QStringList *wrong)
{
    const ExactFrame exact = decoder.frameAt(ms);
    if (!exact.ok)
        *wrong << QStringLiteral("%1 ms: none").arg(ms);
    else if (frameOf(exact.picture) != frame || exact.timeMs != ms)
        *wrong << QStringLiteral("%1 ms: frame %2 at %3 ms")
                      .arg(ms).arg(frameOf(exact.picture)).arg(exact.timeMs);
}

// A clip of long groups of pictures: 8 s at 25 fps, a key frame every 4 s,
// three B-frames between references. Frame n's number is written in two
// grey levels, n mod 50 on the left half and n / 50 on the right.
constexpr int kLongFrames = 200;
constexpr int kLongGroup = 100;
QStringList longGroupArguments()
{
    return QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                       QStringLiteral("color=c=black:s=160x120:r=25:d=8,"
                                      "geq=lum='if(lt(X,W/2),16+4*mod(N,50),16+4*floor(N/50))'"
                                      ":cb=128:cr=128"),
                       QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-g"),
                       QStringLiteral("100"), QStringLiteral("-keyint_min"), QStringLiteral("100"),
                       QStringLiteral("-sc_threshold"), QStringLiteral("0"), QStringLiteral("-bf"),
                       QStringLiteral("3"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};
}

// The frame number a picture of the long clip shows.
int longFrameOf(const QImage &picture)
{
    const auto level = [&](int x) {
        const int grey = qGray(picture.pixel(x, picture.height() / 2));
        return qRound((grey * 219.0 / 255.0) / 4.0);
    };
    return level(picture.width() / 4) + 50 * level(picture.width() * 3 / 4);
}

// Frames that carry their number as 11 black and white blocks across the
// top half of the picture (see framenumber.h), at `rate` for `seconds`.
constexpr int kNumberBits = 11;
QStringList numberedArguments(const QString &rate, int seconds)
{
    return QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                       QStringLiteral("color=c=gray:s=320x240:r=%1:d=%2,format=gray,"
                                      "geq=lum='if(lt(Y\\,H/2)\\,255*mod(floor(N/pow(2\\,floor(X*11/W)))\\,2)\\,128)'")
                           .arg(rate).arg(seconds)};
}

} // namespace

// The frame at a time, decoded by us for a paused seek.
class TestExactFrame : public QObject
{
    Q_OBJECT

private:
    MediaFixture m_media;
    QString m_clip;
    QHash<QString, QString> m_clips;
    // One decoder per container, kept from row to row.
    std::map<QString, std::unique_ptr<ExactFrameDecoder>> m_decoders;

    // The clip made from `encode` as MP4, or its stream copied into another
    // container; made once.
    QString clipIn(const QString &name, const QStringList &encode, const QString &container)
    {
        const QString mp4 = m_media.folder() + QLatin1Char('/') + name + QStringLiteral(".mp4");
        if (!QFile::exists(mp4) && m_media.make(name + QStringLiteral(".mp4"), encode).isEmpty())
            return QString();
        if (container == QLatin1String("mp4"))
            return mp4;
        const QString copy = name + QLatin1Char('.') + container;
        if (QFile::exists(m_media.folder() + QLatin1Char('/') + copy))
            return m_media.folder() + QLatin1Char('/') + copy;
        return m_media.make(copy, {QStringLiteral("-i"), mp4, QStringLiteral("-c"), QStringLiteral("copy")});
    }

    ExactFrameDecoder *decoderFor(const QString &container)
    {
        std::unique_ptr<ExactFrameDecoder> &decoder = m_decoders[container];
        if (!decoder) {
            decoder = std::make_unique<ExactFrameDecoder>();
            if (!decoder->open(m_clips.value(container)))
                return nullptr;
        }
        return decoder.get();
    }

private slots:
    void initTestCase()
    {
        m_clip = m_media.make(QStringLiteral("steps.mp4"), greyStepArguments());
        QVERIFY2(!m_clip.isEmpty(), qPrintable(m_media.lastError()));
        for (const char *container : kContainers) {
            const QString name = QStringLiteral("copy.") + QLatin1String(container);
            const QStringList copy = copyArguments(m_clip, container);
            const QString path = m_media.make(name, copy);
            QVERIFY2(!path.isEmpty(), qPrintable(m_media.lastError()));
            m_clips.insert(QLatin1String(container), path);
        }
    }

    // One decoder per container answers the requests in this order:
    // forwards, backwards, across key frames and outside the file's frames.
    void frameAtTime_data()
    {
        QTest::addColumn<QString>("container");
        QTest::addColumn<int>("ms");
        QTest::addColumn<int>("frame");
        QTest::addColumn<int>("timeMs");
        for (const char *container : kContainers) {
            auto row = [container](const char *name) -> QTestData & {
                return QTest::addRow("%s: %s", container, name) << QString::fromLatin1(container);
            };
            row("first frame") << 0 << 0 << 0;
            row("between key frames") << 1000 << 25 << 1000;
            row("last moment of a frame") << 1039 << 25 << 1039;
            row("backwards, inside a frame") << 521 << 13 << 521;
            row("just after the key frame") << 40 << 1 << 40;
            row("on a key frame") << 800 << 20 << 800;
            row("just before a key frame") << 799 << 19 << 799;
            row("backwards, just before a key frame") << 399 << 9 << 399;
            row("last frame") << 1999 << 49 << 1999;
            row("past the end: the last frame and its time") << 5000 << 49 << 1999;
            row("before the start: the first frame") << -300 << 0 << 0;
            row("forwards again, mid-way") << 1460 << 36 << 1460;
        }
    }

    void frameAtTime()
    {
        QFETCH(QString, container);
        QFETCH(int, ms);
        QFETCH(int, frame);
        QFETCH(int, timeMs);
        ExactFrameDecoder *decoder = decoderFor(container);
        QVERIFY(decoder);
        const ExactFrame exact = decoder->frameAt(ms);
        QVERIFY(exact.ok);
        QCOMPARE(exact.picture.size(), QSize(320, 240));
        QCOMPARE(exact.picture.format(), QImage::Format_RGB32);
        QCOMPARE(frameOf(exact.picture), frame);
        QCOMPARE(exact.timeMs, timeMs);
    }

    // Every frame of the clip, asked in a scrambled order (a step of 17
    // frames goes back and forth across key frames): each answer is the
    // frame at the time asked and carries that time.
    void everyFrameInAScrambledOrder_data()
    {
        QTest::addColumn<QString>("container");
        for (const char *container : kContainers)
            QTest::newRow(container) << QString::fromLatin1(container);
    }

    void everyFrameInAScrambledOrder()
    {
        QFETCH(QString, container);
        ExactFrameDecoder decoder;
        QVERIFY(decoder.open(m_clips.value(container)));
        QStringList wrong;
        for (int i = 0; i < 50; ++i) {
            const int frame = (i * 17) % 50;
            const int ms = frame * 40 + (i % 4) * 13;
            checkAnswer(decoder, ms, frame, &wrong);
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
    }

    // Stepping on frame by frame, and asking twice for the same frame, as
    // a user stepping through a paused video does: the decoder runs on from
    // one answer to the next, across key frames, and each answer is still
    // the frame at the time asked. A request given up on the way leaves the
    // decoder fit for the next, later or earlier.
    void steppingOn_data() { everyFrameInAScrambledOrder_data(); }

    void steppingOn()
    {
        QFETCH(QString, container);
        ExactFrameDecoder decoder;
        QVERIFY(decoder.open(m_clips.value(container)));
        QStringList wrong;
        auto check = [&](int ms, int frame) { checkAnswer(decoder, ms, frame, &wrong); };
        // Before the start: the first frame, then on from it.
        const ExactFrame first = decoder.frameAt(-300);
        QVERIFY(first.ok);
        QCOMPARE(frameOf(first.picture), 0);
        check(100, 2);
        for (int frame = 0; frame < 50; ++frame) {
            check(frame * 40 + 5, frame);
            check(frame * 40 + 39, frame);
        }
        // Given up once a few frames are in, then on and back.
        int asked = 0;
        QVERIFY(!decoder.frameAt(1500, [&] { return ++asked > 3; }).ok);
        check(1500, 37);
        asked = 0;
        QVERIFY(!decoder.frameAt(200, [&] { return ++asked > 3; }).ok);
        check(1700, 42);
        check(260, 6);
        check(300, 7);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
    }

    // One key frame in two seconds, in the containers that list no key
    // frames: a seek far ahead lands past the target without one, again
    // and again, until it is back where the decoder is, which then decodes
    // on from there; the answers are the frames asked.
    void oneKeyFrameInStreamContainers_data()
    {
        QTest::addColumn<QString>("container");
        for (const char *container : {"ts", "m2ts", "mpg", "vob"})
            QTest::newRow(container) << QString::fromLatin1(container);
    }

    void oneKeyFrameInStreamContainers()
    {
        QFETCH(QString, container);
        QStringList encode = greyStepArguments();
        encode[encode.indexOf(QStringLiteral("-g")) + 1] = QStringLiteral("250");
        if (container == QLatin1String("vob"))
            encode << QStringLiteral("-c:v") << QStringLiteral("mpeg2video") << QStringLiteral("-q:v")
                   << QStringLiteral("2") << QStringLiteral("-g") << QStringLiteral("250")
                   << QStringLiteral("-f") << QStringLiteral("mpeg");
        if (container == QLatin1String("mpg"))
            encode << QStringLiteral("-f") << QStringLiteral("mpeg");
        const QString clip = m_media.make(QStringLiteral("onekey.") + container, encode);
        QVERIFY2(!clip.isEmpty(), qPrintable(m_media.lastError()));
        ExactFrameDecoder decoder;
        QVERIFY(decoder.open(clip));
        QStringList wrong;
        for (int ms : {0, 1500, 1900, 600, 1999, 1210, 1260, 20})
            checkAnswer(decoder, ms, ms / 40, &wrong);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
    }

    // DVD video: MPEG-2 in MPEG-PS with open groups of pictures, whose
    // first B-frames come after the key frame and show before it. Every
    // frame is asked at a time inside it, each by a decoder of its own (a
    // seek) and all by one in a scrambled order (seeks and decoding on);
    // the frames just before a key frame are among them.
    void openGroupsOnDvd_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QStringList>("encode");
        const QStringList mpeg2{QStringLiteral("-c:v"), QStringLiteral("mpeg2video"), QStringLiteral("-q:v"),
                                QStringLiteral("2"), QStringLiteral("-bf"), QStringLiteral("2"),
                                QStringLiteral("-f"), QStringLiteral("vob")};
        const QString g = QStringLiteral("-g");
        const QStringList open{QStringLiteral("-flags"), QStringLiteral("-cgop")};
        QTest::newRow("25 fps, 12 frames a group")
            << "pal12.vob" << "25" << mpeg2 + QStringList{g, QStringLiteral("12")};
        QTest::newRow("25 fps, 15 frames a group, open")
            << "pal15.vob" << "25" << mpeg2 + open + QStringList{g, QStringLiteral("15")};
        QTest::newRow("29.97 fps, 15 frames a group")
            << "ntsc15.vob" << "30000/1001" << mpeg2 + QStringList{g, QStringLiteral("15")};
        QTest::newRow("29.97 fps, 18 frames a group, open")
            << "ntsc18.vob" << "30000/1001" << mpeg2 + open + QStringList{g, QStringLiteral("18")};
    }

    void openGroupsOnDvd()
    {
        QFETCH(QString, name);
        QFETCH(QString, rate);
        QFETCH(QStringList, encode);
        const QString clip = m_media.make(name, numberedArguments(rate, 4) + encode);
        QVERIFY2(!clip.isEmpty(), qPrintable(m_media.lastError()));
        const QStringList parts = rate.split(QLatin1Char('/'));
        const double frameMs = 1000.0 * parts.value(1, QStringLiteral("1")).toDouble() / parts.value(0).toDouble();
        const int frames = int(4000 / frameMs);
        // Inside frame n, a little later for each n; the time just before
        // frame n + 1 for every third.
        auto timeOf = [&](int frame) {
            const int begin = int(std::ceil(frame * frameMs));
            const int end = int(std::ceil((frame + 1) * frameMs)) - 1;
            return frame % 3 == 2 ? end : qMin(end, begin + (frame * 7) % int(frameMs));
        };
        auto answer = [&](ExactFrameDecoder &decoder, int frame, QStringList *wrong) {
            const ExactFrame exact = decoder.frameAt(timeOf(frame));
            const int shown = exact.ok ? frameNumber(exact.picture, kNumberBits, exact.picture.height() / 4) : -2;
            if (shown != frame)
                *wrong << QStringLiteral("%1 ms: frame %2, not %3").arg(timeOf(frame)).arg(shown).arg(frame);
        };
        QStringList alone;
        for (int frame = 0; frame < frames; ++frame) {
            ExactFrameDecoder decoder;
            QVERIFY(decoder.open(clip));
            answer(decoder, frame, &alone);
        }
        QStringList scrambled;
        ExactFrameDecoder decoder;
        QVERIFY(decoder.open(clip));
        for (int i = 0; i < frames; ++i)
            answer(decoder, (i * 37) % frames, &scrambled);
        QVERIFY2(alone.isEmpty(), qPrintable(QStringLiteral("alone, %1 of %2 wrong: %3")
                                                 .arg(alone.size()).arg(frames)
                                                 .arg(alone.join(QStringLiteral("; ")))));
        QVERIFY2(scrambled.isEmpty(), qPrintable(QStringLiteral("scrambled, %1 of %2 wrong: %3")
                                                     .arg(scrambled.size()).arg(frames)
                                                     .arg(scrambled.join(QStringLiteral("; ")))));
    }

    // With each picture come the frames shown just before it (as many as
    // decoding from its key frame passed, three at most): their starts, and
    // thumbs that tell each of them apart from the others and from the
    // picture itself, so libVLC's pictures on their way to it are known.
    void framesBefore_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("encode");
        const QStringList h264{QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-g"),
                               QStringLiteral("25"), QStringLiteral("-bf"), QStringLiteral("2"),
                               QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};
        QTest::newRow("MP4") << "before.mp4" << h264;
        QTest::newRow("MPEG-TS") << "before.ts" << h264;
        QTest::newRow("DVD, open groups")
            << "before.vob"
            << QStringList{QStringLiteral("-c:v"), QStringLiteral("mpeg2video"), QStringLiteral("-q:v"),
                           QStringLiteral("2"), QStringLiteral("-bf"), QStringLiteral("2"), QStringLiteral("-g"),
                           QStringLiteral("12"), QStringLiteral("-flags"), QStringLiteral("-cgop"),
                           QStringLiteral("-f"), QStringLiteral("vob")};
    }

    void framesBefore()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, encode);
        const QString clip = m_media.make(name, numberedArguments(QStringLiteral("25"), 3) + encode);
        QVERIFY2(!clip.isEmpty(), qPrintable(m_media.lastError()));
        ExactFrameDecoder decoder;
        QVERIFY(decoder.open(clip));
        // Each frame's own thumb, from a decoder of its own.
        ExactFrameDecoder own;
        QVERIFY(own.open(clip));
        auto thumbOf = [&](int frame) {
            const ExactFrame exact = own.frameAt(frame * 40 + 20);
            return PictureThumb::fromRgb32(exact.picture.constBits(), exact.picture.width(),
                                           exact.picture.height(), exact.picture.bytesPerLine());
        };
        QStringList wrong;
        // Mid-group, asked afresh and stepping on; the first frames of the
        // file; going back.
        for (int frame : {40, 41, 42, 60, 3, 1, 0, 30}) {
            const ExactFrame exact = decoder.frameAt(frame * 40 + 7);
            QVERIFY(exact.ok);
            QCOMPARE(exact.fromMs, frame * 40);
            const int expected = qMin(frame, ExactFrame::kBefore);
            if (int(exact.before.size()) > expected || (frame >= 40 && int(exact.before.size()) != expected)) {
                wrong << QStringLiteral("frame %1: %2 frames before").arg(frame).arg(exact.before.size());
                continue;
            }
            for (size_t i = 0; i < exact.before.size(); ++i) {
                const int was = frame - int(exact.before.size() - i);
                if (exact.before[i].fromMs != was * 40) {
                    wrong << QStringLiteral("frame %1: before it %2 ms, not %3").arg(frame)
                                 .arg(exact.before[i].fromMs).arg(was * 40);
                    continue;
                }
                // Told apart from its neighbours by its look.
                std::vector<double> distances;
                for (int n = was - 1; n <= was + 1; ++n)
                    distances.push_back(n < 0 ? -1 : exact.before[i].thumb.distance(thumbOf(n)));
                if (PointLook::clearlyOne(distances) != 1)
                    wrong << QStringLiteral("frame %1: the frame before at %2 ms not told apart").arg(frame)
                                 .arg(was * 40);
            }
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
    }

    // A far request in a long group of pictures leaves out the pictures
    // nothing refers to until near its time. Given up part way, some of
    // them fed and not out yet, it is followed by a request for a frame
    // among them: the answer is that frame, never the one before. Every
    // frame of the clip is asked so, each after the decoder answered a
    // frame a little before it and then gave up a request for a time 1.9 s
    // on in the same group of pictures.
    void everyFrameAfterAFarRequestGivenUp_data()
    {
        QTest::addColumn<QString>("container");
        QTest::newRow("mp4") << "mp4";
        QTest::newRow("ts") << "ts";
    }

    void everyFrameAfterAFarRequestGivenUp()
    {
        QFETCH(QString, container);
        const QString clip = clipIn(QStringLiteral("longgroup"), longGroupArguments(), container);
        QVERIFY2(!clip.isEmpty(), qPrintable(m_media.lastError()));
        ExactFrameDecoder decoder;
        QVERIFY(decoder.open(clip));
        // A few packets in; a stream container first reads about a second
        // and a half of packets while its seeks back find no key frame.
        const bool stream = container != QLatin1String("mp4");
        QStringList wrong;
        for (int frame = 1; frame < kLongFrames; ++frame) {
            const int from = qMax(0, frame - 10 - frame % 5);
            const int far = qMin(from + 47, (from / kLongGroup + 1) * kLongGroup - 1);
            const int giveUpAt = stream ? 30 + (frame * 7) % 40 : 1 + (frame / 5) % 4;
            if (!decoder.frameAt(from * 40 + 20).ok)
                wrong << QStringLiteral("frame %1: none").arg(from);
            int asked = 0;
            decoder.frameAt(far * 40 + 20, [&] { return ++asked > giveUpAt; });
            const ExactFrame exact = decoder.frameAt(frame * 40 + 20);
            if (!exact.ok)
                wrong << QStringLiteral("frame %1: none").arg(frame);
            else if (longFrameOf(exact.picture) != frame)
                wrong << QStringLiteral("frame %1: %2, given up at look %3")
                             .arg(frame).arg(longFrameOf(exact.picture)).arg(giveUpAt);
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
    }

    // Requests given up at any point (before the seek has read, once it has
    // found its key frame, on the way to the time) keep nothing: the heap
    // is no larger after a few hundred of them. Key frames are large here
    // (a still noise over the picture), so one kept per request shows.
    void givenUpRequestsKeepNoMemory_data() { everyFrameAfterAFarRequestGivenUp_data(); }

    void givenUpRequestsKeepNoMemory()
    {
        QFETCH(QString, container);
        const QString clip = clipIn(
            QStringLiteral("busy"),
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("testsrc2=s=640x360:r=25:d=4"), QStringLiteral("-vf"),
             QStringLiteral("noise=alls=30:allf=u"), QStringLiteral("-c:v"),
             QStringLiteral("libx264"), QStringLiteral("-crf"), QStringLiteral("8"),
             QStringLiteral("-g"), QStringLiteral("25"), QStringLiteral("-bf"),
             QStringLiteral("2"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")},
            container);
        QVERIFY2(!clip.isEmpty(), qPrintable(m_media.lastError()));
        ExactFrameDecoder decoder;
        QVERIFY(decoder.open(clip));
        // Request i asks for a time spread over the clip and gives up at its
        // (i mod 8)th look at the flag.
        auto givenUp = [&](int i) {
            int asked = 0;
            decoder.frameAt((i * 1531) % 4000, [&] { return asked++ >= i % 8; });
        };
        // The decoder's own buffers and the index grow to their size first.
        for (int i = 0; i < 24; ++i)
            givenUp(i);
        QVERIFY(decoder.frameAt(0).ok);
        const qint64 before = heapInUse();
        for (int i = 24; i < 264; ++i)
            givenUp(i);
        QVERIFY(decoder.frameAt(0).ok);
        const qint64 grown = heapInUse() - before;
        QVERIFY2(grown < 1024 * 1024, qPrintable(QStringLiteral("%1 bytes more").arg(grown)));
    }

    // Pictures of any size, odd ones and 4:4:4 and 4:2:2 included, come
    // whole and in their colour, up to the last row and column.
    void pictureSizes_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("pixelFormat");
        QTest::newRow("321x241 4:4:4") << 321 << 241 << "yuv444p";
        QTest::newRow("650x362 4:2:2") << 650 << 362 << "yuv422p";
        QTest::newRow("1282x722 4:2:0") << 1282 << 722 << "yuv420p";
    }

    void pictureSizes()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QString, pixelFormat);
        const QString clip = m_media.make(
            QStringLiteral("size%1x%2.mkv").arg(width).arg(height),
            QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("color=c=0x3366cc:s=%1x%2:r=25:d=0.4,format=rgb24")
                            .arg(width)
                            .arg(height),
                        QStringLiteral("-c:v"), QStringLiteral("libx264"),
                        QStringLiteral("-pix_fmt"), pixelFormat});
        QVERIFY2(!clip.isEmpty(), qPrintable(m_media.lastError()));
        ExactFrameDecoder decoder;
        QVERIFY(decoder.open(clip));
        for (int ms : {200, 0}) {
            const ExactFrame exact = decoder.frameAt(ms);
            QVERIFY(exact.ok);
            QCOMPARE(exact.picture.size(), QSize(width, height));
            for (const QPoint &at : {QPoint(width / 2, height / 2), QPoint(width - 1, height - 1),
                                     QPoint(0, height - 1), QPoint(width - 1, 0)}) {
                const QColor colour = exact.picture.pixelColor(at);
                QVERIFY2(qAbs(colour.red() - 0x33) <= 8 && qAbs(colour.green() - 0x66) <= 8
                             && qAbs(colour.blue() - 0xcc) <= 8,
                         qPrintable(QStringLiteral("%1,%2: %3")
                                        .arg(at.x()).arg(at.y()).arg(colour.name())));
            }
        }
    }

    // Files we do not decode the way libVLC shows them are left to libVLC.
    void refusedFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("not media") << "text";
        QTest::newRow("sound only") << "sound";
        QTest::newRow("turned picture") << "turned";
        QTest::newRow("missing") << "missing";
    }

    void refusedFiles()
    {
        QFETCH(QString, kind);
        QString path;
        if (kind == QLatin1String("text")) {
            path = m_media.folder() + QStringLiteral("/notes.mp4");
            TestSupport::writeBytes(path, QByteArray("no video here\n").repeated(100));
        } else if (kind == QLatin1String("sound")) {
            path = m_media.audio(QStringLiteral("tone.wav"), 1.0);
        } else if (kind == QLatin1String("turned")) {
            path = m_media.make(QStringLiteral("turned.mp4"),
                                {QStringLiteral("-i"), m_clip, QStringLiteral("-c"),
                                 QStringLiteral("copy"), QStringLiteral("-metadata:s:v:0"),
                                 QStringLiteral("rotate=90")});
        } else {
            path = m_media.folder() + QStringLiteral("/gone.mp4");
        }
        QVERIFY2(!path.isEmpty(), qPrintable(m_media.lastError()));
        ExactFrameDecoder decoder;
        QVERIFY(!decoder.open(path));
        QVERIFY(!decoder.frameAt(1000).ok);
    }

    // A burst of requests (a drag) gets one answer: the newest. A file that
    // cannot be decoded is answered too, as not ok.
    void onlyTheNewestIsAnswered()
    {
        ExactFrameFetcher fetcher;
        QSignalSpy ready(&fetcher, &ExactFrameFetcher::ready);
        int last = 0;
        for (int ms : {1900, 100, 1500, 300, 1200, 760})
            last = fetcher.request(m_clip, 1, ms);
        QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, 5000);
        QTest::qWait(300);
        QCOMPARE(ready.count(), 1);
        QCOMPARE(ready.first().at(0).toInt(), last);
        const auto frame = ready.first().at(1).value<ExactFrame>();
        QVERIFY(frame.ok);
        QCOMPARE(frameOf(frame.picture), 19);

        // Cancelled: no answer.
        ready.clear();
        fetcher.request(m_clip, 1, 1000);
        fetcher.cancel();
        QTest::qWait(500);
        QCOMPARE(ready.count(), 0);

        const int missing = fetcher.request(m_media.folder() + QStringLiteral("/gone.mp4"), 1, 0);
        QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, 5000);
        QCOMPARE(ready.first().at(0).toInt(), missing);
        QVERIFY(!ready.first().at(1).value<ExactFrame>().ok);
    }

    // Another media at the same path (a video made again under its old
    // name) is read afresh, not from the file opened before.
    void anotherMediaAtTheSamePath()
    {
        const QString white = m_media.make(
            QStringLiteral("white.mp4"),
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("color=c=white:s=320x240:r=25:d=2"), QStringLiteral("-c:v"),
             QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
        QVERIFY2(!white.isEmpty(), qPrintable(m_media.lastError()));
        const QString path = m_media.folder() + QStringLiteral("/remade.mp4");
        QVERIFY(QFile::copy(white, path));

        ExactFrameFetcher fetcher;
        QSignalSpy ready(&fetcher, &ExactFrameFetcher::ready);
        fetcher.request(path, 1, 1000);
        QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, 5000);
        QCOMPARE(qGray(ready.first().at(1).value<ExactFrame>().picture.pixel(5, 5)), 255);

        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::copy(m_clip, path));
        fetcher.request(path, 2, 1000);
        QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 2, 5000);
        const auto frame = ready.last().at(1).value<ExactFrame>();
        QVERIFY(frame.ok);
        QCOMPARE(frameOf(frame.picture), 25);
    }
};

CAPLUME_TEST_MAIN(TestExactFrame)
#include "tst_exactframe.moc"
