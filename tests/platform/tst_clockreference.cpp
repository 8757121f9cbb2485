/*
 * Tests how far a stream container's clock runs ahead of its first pictures, at three levels.
 * Hand-built MPEG-TS packets feed ClockReference::firstPcr, and MPEG-1 and MPEG-2 pack headers
 * with PES headers feed packLead. unwrapped is checked with values around the 33-bit wrap.
 * probedFiles runs probeMediaClock over files that MediaFixture makes from one generated MP4. The
 * byte builders put 90 kHz stamps into the fields the MPEG standards define, so each row's
 * expected value can be worked out from its arguments.
 */
#include "platform/clockreference.h"
#include "platform/mediaclock.h"
#include "tests/support/mediafixture.h"
#include "tests/support/testsupport.h"

namespace {

// 2^33, the point where the 33-bit 90 kHz stamps of MPEG streams start again from zero; rows build
// values just below it and across it.
constexpr qint64 kWrap = qint64(1) << 33;

// An MPEG-TS packet of `pid`, carrying the clock reference `pcr` (none
// when -1) and payload bytes otherwise.
QByteArray tsPacket(int pid, qint64 pcr = -1, bool error = false)
{
    // Each packet is 188 bytes; bytes not set below stay as filler and act as payload.
    QByteArray packet(188, char(0xa5));
    packet[0] = char(0x47);
    // The transport error indicator goes in the top bit when error is set, followed by the PID's
    // top 5 bits; byte 2 holds its low 8 bits, so PIDs up to 8191 fit.
    packet[1] = char((error ? 0x80 : 0) | ((pid >> 8) & 0x1f));
    packet[2] = char(pid & 0xff);
    if (pcr < 0) {
        // Adaptation field control set to payload only, so no clock reference can be read from
        // this packet.
        packet[3] = char(0x10);
        return packet;
    }
    const int extension = 123;
    // Adaptation field plus payload; the field is 7 bytes long, and its flags byte sets only the
    // PCR flag.
    packet[3] = char(0x30);
    packet[4] = char(7);
    packet[5] = char(0x10);
    // The 33-bit base fills four whole bytes and the top bit of a fifth: shifts of 25, 17, 9 and 1
    // take bits 32 down to 1, and kWrap - 1 sets every one of them.
    packet[6] = char(pcr >> 25);
    packet[7] = char(pcr >> 17);
    packet[8] = char(pcr >> 9);
    packet[9] = char(pcr >> 1);
    // The last base bit, six reserved one bits, then the top bit of the 9-bit extension; its other
    // 8 bits follow, and 123 fits in 8 bits, so that top bit is 0.
    packet[10] = char(((pcr & 1) << 7) | 0x7e | (extension >> 8));
    packet[11] = char(extension & 0xff);
    return packet;
}

// The packets as a stream of `size`-byte packets: 188, 192 (a time code
// before each) or 204 (error correction after each).
QByteArray tsStream(const QList<QByteArray> &packets, int size)
{
    QByteArray bytes;
    for (const QByteArray &packet : packets) {
        // 192-byte packets put 4 bytes before each packet and 204-byte ones put 16 after, so the
        // sync byte sits at offset 4 or 0 of each stride.
        if (size == 192)
            bytes += QByteArray("\x12\x34\x56\x78", 4);
        bytes += packet;
        // The trailer bytes equal the sync byte, so they place false sync candidates right after
        // each packet.
        if (size == 204)
            bytes += QByteArray(16, char(0x47));
    }
    return bytes;
}

// A 33-bit stamp in the 5-byte form of PES headers, after `prefix`.
QByteArray stamp(int prefix, qint64 value)
{
    QByteArray bytes(5, 0);
    // Layout: a 4-bit prefix, bits 32-30 of the value, a marker, then two 15-bit halves, each
    // followed by a marker; every marker is 1.
    bytes[0] = char((prefix << 4) | ((value >> 29) & 0x0e) | 1);
    bytes[1] = char(value >> 22);
    bytes[2] = char(((value >> 14) & 0xfe) | 1);
    bytes[3] = char(value >> 7);
    bytes[4] = char(((value << 1) & 0xfe) | 1);
    return bytes;
}

QByteArray mpeg2Pack(qint64 scr)
{
    const int extension = 0;
    QByteArray bytes("\x00\x00\x01\xba", 4);
    // First byte: '01', SCR bits 32-30, a marker, then bits 29-28. The following bytes carry the
    // rest of the base with markers after bits 15 and 0, then the 9-bit extension, here 0.
    bytes += char(0x44 | ((scr >> 27) & 0x38) | ((scr >> 28) & 0x03));
    bytes += char(scr >> 20);
    bytes += char(((scr >> 12) & 0xf8) | 0x04 | ((scr >> 13) & 0x03));
    bytes += char(scr >> 5);
    bytes += char(((scr << 3) & 0xf8) | 0x04 | ((extension >> 7) & 0x03));
    bytes += char(((extension << 1) & 0xfe) | 1);
    bytes += QByteArray("\x01\x89\xc3", 3);
    bytes += char(0xf8 | 2); // two stuffing bytes
    bytes += QByteArray(2, char(0xff));
    return bytes;
}

QByteArray mpeg1Pack(qint64 scr)
{
    QByteArray bytes("\x00\x00\x01\xba", 4);
    bytes += stamp(2, scr);
    bytes += QByteArray("\x80\x1b\x83", 3);
    return bytes;
}

// The 16-bit length counts everything after itself: the header plus, by default, 40 filler bytes.
QByteArray pes(uchar id, const QByteArray &header, int payload = 40)
{
    const QByteArray body = header + QByteArray(payload, char(0x5a));
    QByteArray bytes("\x00\x00\x01", 3);
    bytes += char(id);
    bytes += char(body.size() >> 8);
    bytes += char(body.size() & 0xff);
    return bytes + body;
}

QByteArray mpeg2Video(qint64 pts, uchar id = 0xe0)
{
    QByteArray header;
    // The flags mark a PTS without a DTS, and the header data length of 5 is the size of one
    // stamp.
    header += char(0x80);
    header += char(0x80);
    header += char(5);
    header += stamp(2, pts);
    return pes(id, header);
}

QByteArray mpeg1Video(qint64 pts)
{
    QByteArray header(3, char(0xff)); // stuffing
    header += QByteArray("\x60\x2e", 2); // buffer size
    // Prefix 2 marks a lone PTS in the same 5-byte form.
    header += stamp(2, pts);
    return pes(0xe0, header);
}

} // namespace

// Where a stream container's clock reference stands against its pictures.
class TestClockReference : public QObject
{
    Q_OBJECT

private:
    MediaFixture m_media;
    QString m_source;

    // The generated test picture with a tone, 3 s, B-frames.
    QString source()
    {
        // Built once and cached in m_source; an empty path means the media tool failed, and the
        // caller reports lastError.
        if (m_source.isEmpty())
            m_source = m_media.make(
                QStringLiteral("source.mp4"),
                {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                 QStringLiteral("testsrc2=s=320x240:r=25:d=3"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                 QStringLiteral("-i"), QStringLiteral("sine=duration=3"), QStringLiteral("-c:v"),
                 QStringLiteral("libx264"), QStringLiteral("-bf"), QStringLiteral("2"), QStringLiteral("-c:a"),
                 QStringLiteral("aac"), QStringLiteral("-shortest")});
        return m_source;
    }

private slots:
    void firstPcr_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("pid");
        QTest::addColumn<qint64>("pcr");
        // PID 256 first carries a clock at 63000, after PID 257's 900000, so asking for 256 and
        // asking for any PID (-1) give different answers.
        const QList<QByteArray> plain{tsPacket(0), tsPacket(256), tsPacket(257, 900000), tsPacket(256, 63000),
                                      tsPacket(257, 900090), tsPacket(256), tsPacket(256, 66600)};
        for (int size : {188, 192, 204}) {
            QTest::addRow("%d-byte packets, on the program's PID", size) << tsStream(plain, size) << 256 << qint64(63000);
            QTest::addRow("%d-byte packets, on any PID", size) << tsStream(plain, size) << -1 << qint64(900000);
        }
        // Ten junk bytes that start with the sync byte and contain it again come before the real
        // stream, so the first 0x47 seen is not the start of a packet.
        QTest::newRow("bytes before the first packet")
            << (QByteArray("\x47\x00garbage\x47", 10) + tsStream(plain, 188)) << 256 << qint64(63000);
        // 77 junk bytes after five packets break the 188-byte stride, so the reader must find the
        // stream again to reach 63000.
        QTest::newRow("sync lost and found again")
            << (tsStream({tsPacket(0), tsPacket(256), tsPacket(0), tsPacket(0), tsPacket(0)}, 188)
                + QByteArray(77, char(0x11)) + tsStream(plain, 188))
            << 256 << qint64(63000);
        // The packet with the error bit carries 1000 and is passed over, which leaves 2000.
        QTest::newRow("a packet marked broken is passed over")
            << tsStream({tsPacket(0), tsPacket(256, 1000, true), tsPacket(256, 2000), tsPacket(0), tsPacket(0)}, 188)
            << 256 << qint64(2000);
        QTest::newRow("the largest clock value") << tsStream({tsPacket(256, kWrap - 1), tsPacket(0), tsPacket(0), tsPacket(0), tsPacket(0)}, 188)
                                                 << 256 << kWrap - 1;
        QTest::newRow("no clock reference") << tsStream({tsPacket(0), tsPacket(256), tsPacket(0), tsPacket(0), tsPacket(0)}, 188)
                                            << 256 << qint64(-1);
        // 4000 sync bytes with one byte replaced at offset 100 must not count as a stream.
        QTest::newRow("not MPEG-TS") << QByteArray(4000, char(0x47)).replace(100, 1, "x") << -1 << qint64(-1);
        QTest::newRow("empty") << QByteArray() << -1 << qint64(-1);
        // Two whole packets, then 7 bytes of the third, which holds PID 257's clock; its PCR bytes
        // 6 to 11 are missing, so nothing is found.
        QTest::newRow("a cut packet") << tsStream(plain, 188).left(188 * 2 + 7) << 257 << qint64(-1);
    }

    void firstPcr()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, pid);
        QFETCH(qint64, pcr);
        // A pid of -1 lets a clock on any PID count.
        QCOMPARE(ClockReference::firstPcr(bytes, pid), pcr);
    }

    void packLead_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("lead");
        // Leads of 0.7 s give or take the packets' spread; sound packets and
        // packets before the first pack do not count.
        QByteArray mpeg2 = mpeg2Video(5000);
        QByteArray mpeg1;
        const qint64 leads[] = {63000, 62000, 64000, 63500, 10000};
        for (int i = 0; i < 5; ++i) {
            // Packs come every 3600 ticks (40 ms). Each is followed by a video PES at scr plus its
            // lead and a sound PES (id 0xc0) 9000 ticks later, which must not count.
            const qint64 scr = 90000 + i * 3600;
            mpeg2 += mpeg2Pack(scr) + mpeg2Video(scr + leads[i]) + mpeg2Video(scr + 9000, 0xc0);
            mpeg1 += mpeg1Pack(scr) + mpeg1Video(scr + leads[i]);
        }
        // 63000 is the middle of the sorted leads 10000, 62000, 63000, 63500 and 64000, so the
        // single 10000 outlier must not move the result.
        QTest::newRow("MPEG-2 packs") << mpeg2 << qint64(63000);
        QTest::newRow("MPEG-1 packs") << mpeg1 << qint64(63000);
        // A pack at kWrap - 9000 with PTS 54000 gives 54000 - (kWrap - 9000) = 63000 - kWrap,
        // which must come out as 63000.
        QTest::newRow("across the clock's wrap")
            << (mpeg2Pack(kWrap - 9000) + mpeg2Video(54000)) << qint64(63000);
        QTest::newRow("sound only") << (mpeg2Pack(90000) + mpeg2Video(150000, 0xc0)) << qint64(-1);
        QTest::newRow("no pack") << mpeg2Video(90000) << qint64(-1);
        // 12 bytes keep the 6-byte PES start, the 3 header bytes and 3 of the 5 stamp bytes, so
        // the PTS cannot be read.
        QTest::newRow("a cut header") << (mpeg2Pack(90000) + mpeg2Video(153000).left(12)) << qint64(-1);
        QTest::newRow("empty") << QByteArray() << qint64(-1);
    }

    void packLead()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, lead);
        QCOMPARE(ClockReference::packLead(bytes), lead);
    }

    void unwrapped()
    {
        // Small differences of either sign stay as they are, while values near a whole wrap fold
        // back: kWrap + 90 and 90 - kWrap become 90, and kWrap - 90 becomes -90.
        QCOMPARE(ClockReference::unwrapped(70200), qint64(70200));
        QCOMPARE(ClockReference::unwrapped(-70200), qint64(-70200));
        QCOMPARE(ClockReference::unwrapped(kWrap + 90), qint64(90));
        QCOMPARE(ClockReference::unwrapped(90 - kWrap), qint64(90));
        QCOMPARE(ClockReference::unwrapped(kWrap - 90), qint64(-90));
    }

    // The lead follows the file: its muxer's delay, whatever the clock's
    // value, the packet size or the container.
    void probedFiles()
    {
        const QString mp4 = source();
        QVERIFY2(!mp4.isEmpty(), qPrintable(m_media.lastError()));
        // Every file is a stream copy of the same source, so only the container, the delay and the
        // offset differ between them.
        const QStringList copy{QStringLiteral("-i"), mp4, QStringLiteral("-c"), QStringLiteral("copy")};
        const QString delay02 = m_media.make(QStringLiteral("d02.ts"), copy + QStringList{QStringLiteral("-muxdelay"), QStringLiteral("0.2")});
        const QString delay15 = m_media.make(QStringLiteral("d15.ts"), copy + QStringList{QStringLiteral("-muxdelay"), QStringLiteral("1.5")});
        // 95442 s is just under the wrap of 2^33 ticks at 90 kHz (about 95443.7 s), so with the
        // 1.5 s delay the clock wraps inside the 3 s file.
        const QString late = m_media.make(QStringLiteral("late.ts"),
                                          copy + QStringList{QStringLiteral("-muxdelay"), QStringLiteral("1.5"),
                                                             QStringLiteral("-output_ts_offset"), QStringLiteral("95442")});
        // M2TS mode writes 192-byte packets, so this covers the 4-byte prefix in a real file.
        const QString m2ts = m_media.make(QStringLiteral("d15.m2ts"),
                                          copy + QStringList{QStringLiteral("-muxdelay"), QStringLiteral("1.5"),
                                                             QStringLiteral("-f"), QStringLiteral("mpegts"),
                                                             QStringLiteral("-mpegts_m2ts_mode"), QStringLiteral("1")});
        // -vn drops the picture, which leaves sound only with a 0.5 s delay.
        const QString soundOnly = m_media.make(QStringLiteral("sound.ts"),
                                               {QStringLiteral("-i"), mp4, QStringLiteral("-vn"), QStringLiteral("-c"),
                                                QStringLiteral("copy"), QStringLiteral("-muxdelay"), QStringLiteral("0.5")});
        const QStringList mpeg2{QStringLiteral("-i"), mp4, QStringLiteral("-c:v"), QStringLiteral("mpeg2video"),
                                QStringLiteral("-c:a"), QStringLiteral("mp2"), QStringLiteral("-f"), QStringLiteral("vob")};
        // This program stream gets no delay option, unlike vob15 with its 1.5 s.
        const QString vob = m_media.make(QStringLiteral("d07.vob"), mpeg2);
        const QString vob15 = m_media.make(QStringLiteral("d15.vob"), mpeg2 + QStringList{QStringLiteral("-muxdelay"), QStringLiteral("1.5")});
        for (const QString &file : {delay02, delay15, late, m2ts, soundOnly, vob, vob15})
            QVERIFY2(!file.isEmpty(), qPrintable(m_media.lastError()));

        // The MP4 is indexed, so there is no stream clock and nothing to take off.
        const MediaClock indexed = probeMediaClock(mp4);
        QVERIFY(indexed.known);
        QVERIFY(!indexed.streamClock);
        QCOMPARE(indexed.leadMs, 0);

        const MediaClock short02 = probeMediaClock(delay02);
        const MediaClock long15 = probeMediaClock(delay15);
        QVERIFY(short02.streamClock && short02.exactLead && long15.streamClock && long15.exactLead);
        // The muxer's delay, plus how far the first picture is shown after
        // the first one decoded (two B-frames, 80 ms): exactly.
        QCOMPARE(long15.leadMs - short02.leadMs, 1300);
        // 0.2 s plus the 80 ms of reordering is about 280 ms, inside 200 to 300.
        QVERIFY2(short02.leadMs >= 200 && short02.leadMs <= 300, qPrintable(QString::number(short02.leadMs)));
        // The clock wrapping (at 26.5 h) in the file, and M2TS's packets: the
        // same lead.
        QCOMPARE(probeMediaClock(late).leadMs, long15.leadMs);
        QCOMPARE(probeMediaClock(m2ts).leadMs, long15.leadMs);

        // Sound only: the sound's own first stamp counts.
        const MediaClock sound = probeMediaClock(soundOnly);
        QVERIFY(sound.streamClock && sound.exactLead);
        // The range around the 0.5 s delay leaves room for where the first sound stamp falls.
        QVERIFY2(sound.leadMs >= 450 && sound.leadMs <= 600, qPrintable(QString::number(sound.leadMs)));

        // MPEG-PS: an estimate over the packs, which follows the delay too.
        const MediaClock ps07 = probeMediaClock(vob);
        const MediaClock ps15 = probeMediaClock(vob15);
        // Program streams give only an estimate over the packs, so exactLead is false.
        QVERIFY(ps07.streamClock && !ps07.exactLead);
        // The 1.5 s file must also lead by at least 400 ms more than the one without a delay
        // option.
        QVERIFY2(ps07.leadMs >= 400 && ps07.leadMs <= 900 && ps15.leadMs - ps07.leadMs >= 400,
                 qPrintable(QStringLiteral("%1 and %2").arg(ps07.leadMs).arg(ps15.leadMs)));

        // Not a media file: nothing known, nothing taken off.
        const QString text = m_media.folder() + QStringLiteral("/notes.ts");
        TestSupport::writeBytes(text, "not a video");
        const MediaClock none = probeMediaClock(text);
        // A file with only a .ts name gives known as false and a lead of zero.
        QVERIFY(!none.known);
        QCOMPARE(none.leadMs, 0);
    }
};

CAPLUME_TEST_MAIN(TestClockReference)
#include "tst_clockreference.moc"
