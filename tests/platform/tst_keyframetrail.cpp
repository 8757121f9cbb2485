#include "platform/keyframetrail.h"
#include "tests/support/testsupport.h"

namespace {

// One packet of a stream: where it was read, whether it has its own place,
// whether it is a key frame, and when its frame is shown.
struct Packet
{
    int64_t pos;
    bool ownPlace;
    bool key;
    int64_t pts;
};

// Feeds `packets` in decode order and lets their frames out in the order
// they are shown, as a decoder does.
void decode(KeyFrameTrail &trail, const QVector<Packet> &packets)
{
    QMap<int64_t, int64_t> numbers;
    for (const Packet &packet : packets) {
        trail.read(packet.pos, packet.ownPlace);
        numbers.insert(packet.pts, trail.fed(packet.key));
    }
    for (auto frame = numbers.cbegin(); frame != numbers.cend(); ++frame)
        trail.out(frame.value(), frame.key());
}

QString describe(const std::optional<KeyFrameTrail::Key> &key)
{
    return key ? QStringLiteral("%1 at %2").arg(key->pts).arg(key->place) : QStringLiteral("none");
}

} // namespace

class TestKeyFrameTrail : public QObject
{
    Q_OBJECT

private slots:
    // DVD-style open groups, frames a tick apart: each key frame is decoded
    // before the two B-frames shown just before it, which refer to the
    // group before. Decoding started at the first key frame, so the two
    // frames before it have no key frame of their own.
    void openGroups_data()
    {
        QTest::addColumn<int>("pts");
        QTest::addColumn<QString>("key");
        QTest::newRow("leading frames of the first group") << 1 << "none";
        QTest::newRow("the first key frame") << 3 << "3 at 100";
        QTest::newRow("in the first group") << 6 << "3 at 100";
        QTest::newRow("leading frame of the second group") << 7 << "3 at 100";
        QTest::newRow("just before the second key frame") << 8 << "3 at 100";
        QTest::newRow("the second key frame") << 9 << "9 at 900";
        QTest::newRow("in the second group") << 12 << "9 at 900";
    }

    void openGroups()
    {
        QFETCH(int, pts);
        QFETCH(QString, key);
        KeyFrameTrail trail;
        trail.restart();
        decode(trail, {{100, true, true, 3},   {200, true, false, 1},  {300, true, false, 2},
                       {400, true, false, 6},  {500, true, false, 4},  {600, true, false, 5},
                       {900, true, true, 9},   {1000, true, false, 7}, {1100, true, false, 8},
                       {1200, true, false, 12}, {1300, true, false, 10}, {1400, true, false, 11}});
        QCOMPARE(describe(trail.keyOf(pts)), key);
    }

    // A key frame read without a place of its own is placed where the
    // stream's packet before it was read, or where the seek landed: at or
    // before its start, never at a place inside it.
    void placesStandingIn_data()
    {
        QTest::addColumn<QVector<int64_t>>("before");
        QTest::addColumn<int64_t>("pos");
        QTest::addColumn<bool>("ownPlace");
        QTest::addColumn<int64_t>("place");
        QTest::newRow("its own place") << QVector<int64_t>{300} << int64_t(700) << true << int64_t(700);
        QTest::newRow("no place, a packet before") << QVector<int64_t>{300, -1} << int64_t(-1) << true << int64_t(300);
        QTest::newRow("a place inside it") << QVector<int64_t>{300} << int64_t(900) << false << int64_t(300);
        QTest::newRow("no place, first after the seek") << QVector<int64_t>{} << int64_t(-1) << true << int64_t(4096);
        QTest::newRow("a place inside it, first after the seek")
            << QVector<int64_t>{} << int64_t(5000) << false << int64_t(4096);
    }

    void placesStandingIn()
    {
        QFETCH(QVector<int64_t>, before);
        QFETCH(int64_t, pos);
        QFETCH(bool, ownPlace);
        QFETCH(int64_t, place);
        KeyFrameTrail trail;
        // Read elsewhere before the seek.
        trail.read(99999, true);
        trail.landed(4096);
        trail.restart();
        QVector<Packet> packets;
        for (int i = 0; i < before.size(); ++i)
            packets.append({before.at(i), true, false, i});
        packets.append({pos, ownPlace, true, 10});
        decode(trail, packets);
        const auto key = trail.keyOf(10);
        QVERIFY(key);
        QCOMPARE(key->place, place);
    }
};

CAPLUME_TEST_MAIN(TestKeyFrameTrail)
#include "tst_keyframetrail.moc"
