/*
 * Tests the SRT reading and writing code: parsing time codes and single blocks into SubtitleEntry,
 * decoding each line as UTF-8 or GBK, reading whole files into a list, and writing SRT and
 * plain-text files. Each data-driven slot has a _data table whose columns the matching test
 * fetches by name. File tests write into one temporary directory held by the test object and check
 * the resulting bytes through the support helpers. Entries built with cue or produced by
 * readSrtFile are heap pointers that each test frees with qDeleteAll.
 */
#include "tests/support/testsupport.h"

#include "core/srtreader.h"
#include "core/subtitleentry.h"
#include "core/subtitlewriter.h"

#include <QTemporaryDir>
#include <QTextCodec>

namespace {

// Produces GBK bytes for a string, so tests can feed the decoder and reader input that is not
// valid UTF-8.
QByteArray gbk(const QString &text)
{
    return QTextCodec::codecForName("GBK")->fromUnicode(text);
}

using TestSupport::readBytes;

using TestSupport::writeBytes;

using TestSupport::cue;

} // namespace

class TestSrt : public QObject
{
    Q_OBJECT

private slots:
    void timeCode_data();
    void timeCode();
    void timeMirror();
    void block_data();
    void block();
    void decodeLine();
    void read_data();
    void read();
    void readMissingFile();
    void writeGolden_data();
    void writeGolden();
    void roundTrip();
    void emptyTextLinesStayInTheirCue_data();
    void emptyTextLinesStayInTheirCue();
    void writeTruncatesLongerFile();
    void writeFailureKeepsFile();

private:
    // Scratch directory shared by all file tests; rows of one data-driven test reuse the same file
    // name, so each row overwrites the previous row's file.
    QTemporaryDir m_dir;
};

void TestSrt::timeCode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("ms"); // -1: null time

    // 1 h is 3600000 ms, 2 min is 120000 and 3 s is 3000, so 01:02:03,004 gives 3723004; the next
    // row shows a full stop works as the separator too.
    QTest::newRow("commas") << "01:02:03,004" << 3723004;
    QTest::newRow("full stop") << "01:02:03.004" << 3723004;
    QTest::newRow("no milliseconds") << "00:00:07" << 7000;
    // The millisecond field is read as a whole number, so ",5" adds 5 ms and not the 500 a decimal
    // fraction would give.
    QTest::newRow("one-digit ms is a number") << "00:00:01,5" << 1005;
    // 23*3600000 + 59*60000 + 59*1000 + 999 = 86399999, the last millisecond of a day.
    QTest::newRow("largest") << "23:59:59,999" << 86399999;
    QTest::newRow("single-digit fields") << "1:2:3,4" << 3723004;
    QTest::newRow("leading zeros") << "001:02:03.040" << 3723040;
    // A non-numeric field does not invalidate the time; "0a" counts as 0 seconds, so only the 250
    // ms remains.
    QTest::newRow("letter reads as 0") << "00:00:0a,250" << 250;
    // Each field is range-checked: hours below 24, minutes and seconds below 60, milliseconds
    // below 1000.
    QTest::newRow("hour 24") << "24:00:00,000" << -1;
    QTest::newRow("minute 60") << "00:60:00,000" << -1;
    QTest::newRow("second 60") << "00:00:60" << -1;
    QTest::newRow("ms 1000") << "00:00:01,1000" << -1;
    QTest::newRow("negative") << "-1:00:00,000" << -1;
    // A minus sign is rejected even when the value is zero, so the check looks at the text and not
    // just the resulting number.
    QTest::newRow("negative zero hours") << "-00:00:05,000" << -1;
    QTest::newRow("negative zero minutes") << "00:-00:05,000" << -1;
    QTest::newRow("negative zero seconds") << "00:00:-05,000" << -1;
    QTest::newRow("negative milliseconds") << "00:00:05,-000" << -1;
    QTest::newRow("negative, short form") << "-0:0:5" << -1;
    // Fewer than three colon-separated pieces is rejected, with or without milliseconds.
    QTest::newRow("two pieces with ms") << "00:01,000" << -1;
    QTest::newRow("two pieces") << "00:01" << -1;
    QTest::newRow("one piece") << "5" << -1;
    QTest::newRow("empty") << "" << -1;
}

void TestSrt::timeCode()
{
    QFETCH(QString, text);
    QFETCH(int, ms);
    // Failure is signalled by an invalid QTime rather than by a separate flag.
    const QTime time = parseTimeCode(text);
    if (ms < 0) {
        QVERIFY(!time.isValid());
    } else {
        QVERIFY(time.isValid());
        QCOMPARE(time.msecsSinceStartOfDay(), ms);
    }
}

void TestSrt::timeMirror()
{
    SubtitleEntry entry;
    // 90061001 = 86400000 + 3661001, and 3661001 ms is 1:01:01.001, so the raw value stays in
    // start while the QTime mirror wraps past the day.
    entry.setStart(90061001); // one day and 1:01:01.001
    // A negative value is still stored raw, but its QTime mirror is left null.
    entry.setEnd(-5);
    QCOMPARE(entry.start, 90061001);
    QCOMPARE(entry.starttime, QTime(1, 1, 1, 1));
    QCOMPARE(entry.end, -5);
    QVERIFY(entry.endtime.isNull());
}

void TestSrt::block_data()
{
    QTest::addColumn<QString>("block");
    QTest::addColumn<uint>("index");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<bool>("valid");

    // An optional index line may come before the time line; the first line after the time line is
    // text even when it holds only digits.
    QTest::newRow("two text lines") << "7\n00:00:01,000 --> 00:00:02,500\nHello\nWorld\n" << 7u << "Hello\nWorld"
                                    << 1000 << 2500 << true;
    QTest::newRow("year after time line is text")
        << "3\n00:00:01,000 --> 00:00:02,000\n2024\n" << 3u << "2024" << 1000 << 2000 << true;
    // Without a leading index line the index stays 0, and a trailing digit line stays part of the
    // text.
    QTest::newRow("countdown digit is text") << "00:00:01,000 --> 00:00:02,000\nGo\n3\n" << 0u << "Go\n3" << 1000
                                             << 2000 << true;
    QTest::newRow("spaces line is text") << "00:00:01,000 --> 00:00:02,000\n   \nA\n" << 0u << "   \nA" << 1000
                                         << 2000 << true;
    QTest::newRow("no text") << "5\n00:00:01,000 --> 00:00:02,000\n" << 5u << "" << 1000 << 2000 << true;
    QTest::newRow("later arrow line is text")
        << "00:00:01,000 --> 00:00:02,000\na --> b\n" << 0u << "a --> b" << 1000 << 2000 << true;
    // The arrow needs no surrounding spaces and padding around times is ignored; "01.250" gives
    // 1250 ms and "00:00:03" gives 3000.
    QTest::newRow("full stops, no ms, padding")
        << "00:00:01.250-->  00:00:03  \nX\n" << 0u << "X" << 1250 << 3000 << true;
    // The unreadable side becomes 0 while the readable side keeps its value, and timesValid
    // reports false.
    QTest::newRow("field out of range") << "00:00:61,000 --> 00:00:02,000\nX\n" << 0u << "X" << 0 << 2000 << false;
    QTest::newRow("one side only") << "00:00:01,000 -->\nX\n" << 0u << "X" << 1000 << 0 << false;
    // With no time line the whole block becomes text and both times stay 0.
    QTest::newRow("no time line") << "just text\n" << 0u << "just text" << 0 << 0 << false;
}

void TestSrt::block()
{
    QFETCH(QString, block);
    const SubtitleEntry entry(block);
    QTEST(entry.index, "index");
    QTEST(entry.text, "text");
    QTEST(entry.start, "start");
    QTEST(entry.end, "end");
    QTEST(entry.timesValid(), "valid");
    // Neither time is ever negative after parsing a block, whether or not the times are valid.
    QVERIFY(entry.start >= 0 && entry.end >= 0);
    // The QTime mirrors are only compared when both sides parsed, since an unreadable side has no
    // meaningful mirror.
    if (entry.timesValid()) {
        QCOMPARE(entry.starttime.msecsSinceStartOfDay(), entry.start);
        QCOMPARE(entry.endtime.msecsSinceStartOfDay(), entry.end);
    }
}

void TestSrt::decodeLine()
{
    const QString chinese = QString::fromUtf8("中文字幕 abc");
    QCOMPARE(decodeSubtitleLine(chinese.toUtf8()), chinese);
    // The same string encoded as GBK decodes back unchanged, so the decoder falls back to GBK for
    // bytes that are not valid UTF-8.
    QCOMPARE(decodeSubtitleLine(gbk(chinese)), chinese);
    QCOMPARE(decodeSubtitleLine(QByteArray("plain")), QStringLiteral("plain"));
    // A UTF-8 sequence cut short at the end of the line is not UTF-8.
    const QByteArray cut("ab\xE4\xB8");
    QCOMPARE(decodeSubtitleLine(cut), QTextCodec::codecForName("GBK")->toUnicode(cut));
    // The truncated sequence must not become a replacement character, which shows it went through
    // GBK rather than a lossy UTF-8 decode.
    QVERIFY(!decodeSubtitleLine(cut).contains(QChar(QChar::ReplacementCharacter)));
}

void TestSrt::read_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<int>>("starts");
    QTest::addColumn<QList<uint>>("indexes");
    QTest::addColumn<int>("skipped");

    // The byte-order mark is dropped and CR LF counts as a line break; the first cue comes back
    // with index 0 although the file numbers it 1, while later cues keep their number.
    QTest::newRow("CR LF with byte-order mark")
        << QByteArray("\xEF\xBB\xBF" "1\r\n00:00:01,000 --> 00:00:02,000\r\nHello\r\nWorld\r\n\r\n"
                      "2\r\n00:00:03,000 --> 00:00:04,000\r\n")
               + QString::fromUtf8("你好").toUtf8() + "\r\n\r\n"
        << QStringList{"Hello\nWorld", QString::fromUtf8("你好")} << QList<int>{1000, 3000} << QList<uint>{0, 2}
        << 0;
    QTest::newRow("time line right after the mark")
        << QByteArray("\xEF\xBB\xBF" "00:00:01,000 --> 00:00:02,000\nA\n\n") << QStringList{"A"} << QList<int>{1000}
        << QList<uint>{0} << 0;
    QTest::newRow("GBK") << QByteArray("1\r\n00:00:01,000 --> 00:00:02,000\r\n")
                                + gbk(QString::fromUtf8("简体中文字幕")) + "\r\n\r\n"
                         << QStringList{QString::fromUtf8("简体中文字幕")} << QList<int>{1000} << QList<uint>{0}
                         << 0;
    QTest::newRow("mixed UTF-8 and GBK lines")
        << QByteArray("1\n00:00:01,000 --> 00:00:02,000\n") + QString::fromUtf8("第一行").toUtf8() + "\n"
               + gbk(QString::fromUtf8("第二行")) + "\n\n"
        << QStringList{QString::fromUtf8("第一行\n第二行")} << QList<int>{1000} << QList<uint>{0} << 0;
    QTest::newRow("no empty line at the end")
        << QByteArray("1\n00:00:01,000 --> 00:00:02,000\nA\n\n2\n00:00:03,000 --> 00:00:04,000\nLast")
        << QStringList{"A", "Last"} << QList<int>{1000, 3000} << QList<uint>{0, 2} << 0;
    QTest::newRow("final line break but no empty line")
        << QByteArray("00:00:01,000 --> 00:00:02,000\r\nEnd\r\n") << QStringList{"End"} << QList<int>{1000}
        << QList<uint>{0} << 0;
    // Block 2 has minute 61 and block 4 a two-piece time, so both are skipped (2) and their texts
    // dropped; block 3's end without milliseconds is accepted.
    QTest::newRow("malformed time line among good ones")
        << QByteArray("1\n00:00:01,000 --> 00:00:02,000\nA\n\n2\n00:61:00,000 --> 00:00:04,000\nB\n\n"
                      "3\n00:00:05,000 --> 00:00:06\nC\n\n4\n00:00 --> 00:00:08,000\nD\n\n")
        << QStringList{"A", "C"} << QList<int>{1000, 5000} << QList<uint>{0, 3} << 2;
    QTest::newRow("cues separated by a line of spaces")
        << QByteArray("1\n00:00:01,000 --> 00:00:02,000\nA\n   \n2\n00:00:03,000 --> 00:00:04,000\nB\n\n")
        << QStringList{"A", "B"} << QList<int>{1000, 3000} << QList<uint>{0, 2} << 0;
    // Each time line starts a new cue even without an empty line between them; with no index lines
    // every index stays 0.
    QTest::newRow("cues without any separator")
        << QByteArray("00:00:01,000 --> 00:00:02,000\nA\n00:00:03,000 --> 00:00:04,000\nB\n")
        << QStringList{"A", "B"} << QList<int>{1000, 3000} << QList<uint>{0, 0} << 0;
    // Digit-only lines after a time line stay in that cue's text instead of being taken as the
    // next index.
    QTest::newRow("numbers inside text stay text")
        << QByteArray("1\n00:00:01,000 --> 00:00:02,000\n2024\n\n2\n00:00:03,000 --> 00:00:04,000\n3\n2\n1\n\n")
        << QStringList{"2024", "3\n2\n1"} << QList<int>{1000, 3000} << QList<uint>{0, 2} << 0;
    QTest::newRow("lines before the first time line and runs of empty lines")
        << QByteArray("header\n\n1\n00:00:01,000 --> 00:00:02,000\nA\n\n\n\n2\n00:00:03,000 --> 00:00:04,000\nB\n\n")
        << QStringList{"A", "B"} << QList<int>{1000, 3000} << QList<uint>{0, 2} << 0;
    // Lines that reach no time line before the next empty line are not dropped but prepended to
    // the next cue's text.
    QTest::newRow("text-only run joins the next cue")
        << QByteArray("00:00:01,000 --> 00:00:02,000\nA\n\nstray\n\n2\n00:00:03,000 --> 00:00:04,000\nB\n\n")
        << QStringList{"A", "stray\nB"} << QList<int>{1000, 3000} << QList<uint>{0, 2} << 0;
    // A minus sign on either side skips the whole block, so only the third cue is added and it
    // keeps its index 3.
    QTest::newRow("negative times are unreadable")
        << QByteArray("1\n-00:00:05,000 --> 00:00:06,000\nA\n\n2\n00:00:07,000 --> -00:00:08,000\nB\n\n"
                      "3\n00:00:09,000 --> 00:00:10,000\nC\n\n")
        << QStringList{"C"} << QList<int>{9000} << QList<uint>{3} << 2;
    QTest::newRow("empty file") << QByteArray() << QStringList{} << QList<int>{} << QList<uint>{} << 0;
}

void TestSrt::read()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, texts);
    QFETCH(QList<int>, starts);
    QFETCH(QList<uint>, indexes);
    QFETCH(int, skipped);

    const QString path = m_dir.filePath(QStringLiteral("read.srt"));
    writeBytes(path, bytes);
    // A pre-existing entry shows that readSrtFile appends after the list's current contents
    // instead of clearing it.
    auto *existing = cue(0, 1, QStringLiteral("kept"));
    QList<SubtitleEntry *> list{existing};
    const SrtReadResult result = readSrtFile(path, &list);
    QVERIFY(result.opened);
    QCOMPARE(result.added, texts.size());
    QCOMPARE(result.skipped, skipped);
    QCOMPARE(list.size(), texts.size() + 1);
    // The original pointer must stay first and untouched.
    QCOMPARE(list.first(), existing);
    for (int i = 0; i < texts.size(); ++i) {
        const SubtitleEntry *entry = list.at(i + 1);
        QCOMPARE(entry->text, texts.at(i));
        QCOMPARE(entry->start, starts.at(i));
        QCOMPARE(entry->starttime.msecsSinceStartOfDay(), entry->start);
        QCOMPARE(entry->index, indexes.at(i));
        QVERIFY(entry->end >= 0);
    }
    qDeleteAll(list);
}

void TestSrt::readMissingFile()
{
    QList<SubtitleEntry *> list;
    const SrtReadResult result = readSrtFile(m_dir.filePath(QStringLiteral("missing.srt")), &list);
    // A missing file reports opened as false and adds nothing to the list.
    QVERIFY(!result.opened);
    QCOMPARE(result.added, 0);
    QVERIFY(list.isEmpty());
}

void TestSrt::writeGolden_data()
{
    QTest::addColumn<bool>("two");
    QTest::addColumn<QByteArray>("srt");
    QTest::addColumn<QByteArray>("txt");

    // An empty list still writes the UTF-8 byte-order mark to the SRT file, while the text file
    // stays empty.
    QTest::newRow("empty list") << false << QByteArray("\xEF\xBB\xBF") << QByteArray();
    // The writer numbers cues from 0, ends lines with CR LF, pads every time field and uses a
    // comma before three-digit milliseconds; the text file holds only the texts, each followed by
    // an empty line.
    QTest::newRow("two cues")
        << true
        << QByteArray("\xEF\xBB\xBF" "0\r\n00:00:01,000 --> 00:00:02,500\r\nHello\r\nWorld\r\n\r\n"
                      "1\r\n01:02:03,004 --> 01:02:04,000\r\n")
               + QString::fromUtf8("字幕").toUtf8() + "\r\n\r\n"
        << QByteArray("Hello\r\nWorld\r\n\r\n") + QString::fromUtf8("字幕").toUtf8() + "\r\n\r\n";
}

void TestSrt::writeGolden()
{
    QFETCH(bool, two);
    QList<SubtitleEntry *> list;
    if (two)
        list << cue(1000, 2500, QStringLiteral("Hello\nWorld")) << cue(3723004, 3724000, QString::fromUtf8("字幕"));
    const QString srt = m_dir.filePath(QStringLiteral("golden.srt"));
    const QString txt = m_dir.filePath(QStringLiteral("golden.txt"));
    QVERIFY(writeSrtFile(srt, list, "UTF-8"));
    QVERIFY(writeTxtFile(txt, list, "UTF-8"));
    QTEST(readBytes(srt), "srt");
    QTEST(readBytes(txt), "txt");
    qDeleteAll(list);
}

void TestSrt::roundTrip()
{
    // Texts are chosen to look like an index line, to contain a spaces-only line and an arrow, and
    // the last cue ends on the day's final millisecond; all must survive a read.
    QList<SubtitleEntry *> list{cue(0, 999, QStringLiteral("2024")), cue(1000, 2000, QStringLiteral("a\n  \nb")),
                                cue(86399000, 86399999, QString::fromUtf8("最后 --> 一行"))};
    const QString first = m_dir.filePath(QStringLiteral("trip1.srt"));
    const QString second = m_dir.filePath(QStringLiteral("trip2.srt"));
    QVERIFY(writeSrtFile(first, list, "UTF-8"));

    QList<SubtitleEntry *> back;
    const SrtReadResult result = readSrtFile(first, &back);
    QCOMPARE(result.added, list.size());
    QCOMPARE(result.skipped, 0);
    for (int i = 0; i < list.size(); ++i) {
        QCOMPARE(back.at(i)->text, list.at(i)->text);
        QCOMPARE(back.at(i)->start, list.at(i)->start);
        QCOMPARE(back.at(i)->end, list.at(i)->end);
    }
    QVERIFY(writeSrtFile(second, back, "UTF-8"));
    // Writing what was read back must reproduce the first file byte for byte.
    QCOMPARE(readBytes(second), readBytes(first));
    qDeleteAll(list);
    qDeleteAll(back);
}

// An empty line ends an SRT block: written as it is, the lines after it
// would reach the next cue when the file is read again.
void TestSrt::emptyTextLinesStayInTheirCue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("readBack");
    // An empty line inside a cue's text is written as a single space, so on reading it returns as
    // " " and the following lines stay in the same cue.
    QTest::newRow("inner empty line") << QStringLiteral("a\n\nb") << QStringLiteral("a\n \nb");
    QTest::newRow("empty first language") << QStringLiteral("\nhello") << QStringLiteral(" \nhello");
    QTest::newRow("empty second language") << QString::fromUtf8("中文\n") << QString::fromUtf8("中文\n ");
    QTest::newRow("two empty lines") << QStringLiteral("\n") << QStringLiteral(" \n ");
    // An empty text must not swallow the next cue; the second cue keeps its text and its 3000 ms
    // start.
    QTest::newRow("empty text") << QString() << QString();
}

void TestSrt::emptyTextLinesStayInTheirCue()
{
    QFETCH(QString, text);
    QFETCH(QString, readBack);
    QList<SubtitleEntry *> list{cue(1000, 2000, text), cue(3000, 4000, QStringLiteral("next"))};
    const QString path = m_dir.filePath(QStringLiteral("empty lines.srt"));
    QVERIFY(writeSrtFile(path, list, "UTF-8"));
    QList<SubtitleEntry *> back;
    readSrtFile(path, &back);
    QCOMPARE(back.size(), 2);
    QCOMPARE(back.at(0)->text, readBack);
    QCOMPARE(back.at(1)->text, QStringLiteral("next"));
    QCOMPARE(back.at(1)->start, 3000);
    qDeleteAll(list);
    qDeleteAll(back);
}

void TestSrt::writeTruncatesLongerFile()
{
    const QString path = m_dir.filePath(QStringLiteral("long.txt"));
    // The existing file is longer than the new output, so leftover 'x' bytes would show up if the
    // write did not truncate.
    writeBytes(path, QByteArray(4096, 'x'));
    QList<SubtitleEntry *> list{cue(0, 1, QStringLiteral("short"))};
    QVERIFY(writeTxtFile(path, list, "UTF-8"));
    QCOMPARE(readBytes(path), QByteArray("short\r\n\r\n"));
    qDeleteAll(list);
}

void TestSrt::writeFailureKeepsFile()
{
    QList<SubtitleEntry *> list{cue(0, 1, QStringLiteral("x"))};
    QVERIFY(!writeSrtFile(m_dir.filePath(QStringLiteral("no/such/folder/a.srt")), list, "UTF-8"));
    // A directory path must fail for writing, and the directory itself must survive the attempt.
    QVERIFY(!writeTxtFile(m_dir.path(), list, "UTF-8"));
    QVERIFY(QFileInfo(m_dir.path()).isDir());

    // An existing file whose folder takes no new files (even for root): the
    // failed write reports false and the file keeps its bytes.
    const QString existing = QStringLiteral("/proc/version");
    const QByteArray before = readBytes(existing);
    QVERIFY(!writeSrtFile(existing, list, "UTF-8"));
    QVERIFY(!writeTxtFile(existing, list, "UTF-8"));
    // The failed writes must leave the existing file's bytes unchanged.
    QCOMPARE(readBytes(existing), before);
    qDeleteAll(list);
}

CAPLUME_TEST_MAIN(TestSrt)
#include "tst_srt.moc"
