/*
 * Tests SubtitleMerge, which parses SRT and WebVTT text into lists of MergeCue, cleans each cue's
 * text by joining its lines and stripping tags, and uses mergeCues to pair two such lists by
 * timing into numbered SRT text. The timing tests cover a join when either the start or the end
 * lies within 1000 ms, a match on both times winning over an end-only one, and unmatched cues of
 * the second list being dropped. The cue helper builds cues directly, and texts pulls out their
 * text for comparison.
 */
#include "tests/support/testsupport.h"

#include "core/subtitlemerge.h"

#include <QTemporaryDir>
#include <QTextCodec>

namespace {

// Ends the text with a newline, as read cues do, and takes the times as milliseconds since
// midnight.
MergeCue cue(int startMs, int endMs, const QString &line)
{
    return {line + QLatin1Char('\n'), QTime::fromMSecsSinceStartOfDay(startMs),
            QTime::fromMSecsSinceStartOfDay(endMs)};
}

QStringList texts(const QList<MergeCue> &cues)
{
    QStringList out;
    for (const MergeCue &c : cues)
        out << c.text;
    return out;
}

} // namespace

class TestSubtitleMerge : public QObject
{
    Q_OBJECT

private slots:
    void timeLine_data();
    void timeLine();
    void readSrtRules();
    void readWebVtt();
    void readFiles();
    void joinLines_data();
    void joinLines();
    void stripTags_data();
    void stripTags();
    void thresholds_data();
    void thresholds();
    void firstPassBeforeSecond();
    void contention();
    void outputNumberedAndUnmatchedDropped();
    void names();
};

void TestSubtitleMerge::timeLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("startMs");
    QTest::addColumn<int>("endMs");
    // -1 marks rows where parsing must fail; timeLine checks the result against startMs >= 0.
    const int none = -1;
    QTest::newRow("srt") << "00:00:01,500 --> 00:00:02,250" << 1500 << 2250;
    // Surrounding spaces and cue settings after the end time are ignored; 1 h 2 min 3.004 s is
    // 3600000 + 120000 + 3004 = 3723004 ms.
    QTest::newRow("webvtt dots and settings") << "  01:02:03.004 --> 01:02:05.000 align:start line:0%  "
                                              << 3723004 << 3725000;
    // The five characters between the times are not checked, but the two-space row below shows
    // that the single space on each side is.
    QTest::newRow("any five characters between") << "00:00:01,000 ==> 00:00:02,000" << 1000 << 2000;
    // 23:59:59,999 is 86399999 ms, the last time a QTime can hold; hour 24 two rows below is
    // refused.
    QTest::newRow("23 hours") << "23:59:59,999 --> 23:59:59,999" << 86399999 << 86399999;
    QTest::newRow("no hours") << "00:01.000 --> 00:02.000" << none << none;
    QTest::newRow("24 hours") << "24:00:00,000 --> 24:00:01,000" << none << none;
    // Both times must use the same separator.
    QTest::newRow("mixed separators") << "00:00:01,000 --> 00:00:02.000" << none << none;
    QTest::newRow("two spaces around arrow") << "00:00:01,000  -->  00:00:02,000" << none << none;
    QTest::newRow("minute 60") << "00:60:00,000 --> 00:00:02,000" << none << none;
    // Milliseconds need three digits.
    QTest::newRow("short milliseconds") << "00:00:01,5 --> 00:00:02,5" << none << none;
    QTest::newRow("text") << "Hello there, this is not a time" << none << none;
    QTest::newRow("empty") << "" << none << none;
}

void TestSubtitleMerge::timeLine()
{
    QFETCH(QString, line);
    QFETCH(int, startMs);
    QFETCH(int, endMs);
    QTime start, end;
    const bool ok = SubtitleMerge::parseTimeLine(line, &start, &end);
    // The parse result must agree with whether the row expects times.
    QCOMPARE(ok, startMs >= 0);
    if (ok) {
        QCOMPARE(start.msecsSinceStartOfDay(), startMs);
        QCOMPARE(end.msecsSinceStartOfDay(), endMs);
    }
}

void TestSubtitleMerge::readSrtRules()
{
    const QList<MergeCue> cues = SubtitleMerge::readSubtitleData(
        "1\r\n00:00:01,000 --> 00:00:02,000\r\nHello\r\nworld\r\n\r\n"
        "2\r\n00:00:03,000 --> 00:00:04,000\r\nlast line\r\n42\r\n\r\n"
        "1234567\r\n00:00:05,000 --> 00:00:06,000\r\n<i>tagged</i> a&nbsp;b\r\n\r\n"
        "4\r\n00:00:07,000  -->  00:00:08,000\r\nNOTE\r\n");
    QCOMPARE(texts(cues), QStringList({QStringLiteral("Hello world\n"),
                                       // a number line right after text is text
                                       QStringLiteral("last line 42 1234567\n"),
                                       QStringLiteral("tagged a b\n")}));
    QCOMPARE(cues.at(2).start.msecsSinceStartOfDay(), 5000);
    QCOMPARE(cues.at(2).end.msecsSinceStartOfDay(), 6000);
}

void TestSubtitleMerge::readWebVtt()
{
    // The header and NOTE blocks are skipped, cue settings are ignored, and the identifier intro
    // before the first cue is dropped, while timestamps and <c> tags are removed and the named
    // voice tag stays.
    const QList<MergeCue> cues = SubtitleMerge::readSubtitleData(
        "WEBVTT\n\nNOTE made by hand\nsecond note line\n\n"
        "intro\n00:00:01.000 --> 00:00:02.000 position:10%\n<v>Hi</v> <v Bob>there</v>\n\n"
        "NOTE between\n\n"
        "00:00:03.000 --> 00:00:04.000\n<00:00:03.500>karaoke <c>text</c>\n\n"
        "label\n00:00:05.000 --> 00:00:06.000\nend\n");
    QCOMPARE(texts(cues), QStringList({QStringLiteral("Hi <v Bob>there\n"),
                                       // a cue identifier joins the cue before it
                                       QStringLiteral("karaoke text label\n"),
                                       QStringLiteral("end\n")}));
    QCOMPARE(cues.at(0).start.msecsSinceStartOfDay(), 1000);
    QCOMPARE(cues.at(2).end.msecsSinceStartOfDay(), 6000);
}

void TestSubtitleMerge::readFiles()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("zh.srt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file is GBK-encoded and must come back as the same Chinese text, its two lines joined
    // without a space.
    file.write(QTextCodec::codecForName("GBK")->fromUnicode(
        QStringLiteral("1\r\n00:00:01,000 --> 00:00:02,000\r\n你好\r\n世界\r\n")));
    file.close();

    QList<MergeCue> list{cue(0, 1, QStringLiteral("kept"))};
    // Read cues are appended after the existing entry, not in its place.
    QVERIFY(SubtitleMerge::readSubtitleFile(&list, path));
    QCOMPARE(texts(list), QStringList({QStringLiteral("kept\n"), QStringLiteral("你好世界\n")}));
    // A missing file returns false and leaves the list at its two entries.
    QVERIFY(!SubtitleMerge::readSubtitleFile(&list, dir.filePath(QStringLiteral("missing.srt"))));
    QCOMPARE(list.size(), 2);
}

void TestSubtitleMerge::joinLines_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("joined");
    QTest::newRow("latin") << QStringList{"Hello", "world"} << "Hello world";
    // Chinese, kana, hangul, CJK punctuation and an ideograph above the 16-bit range join without
    // a space, while Latin lines and a Chinese-Latin pair get one.
    QTest::newRow("chinese") << QStringList{"你好", "世界"} << "你好世界";
    QTest::newRow("chinese punctuation") << QStringList{"你好，", "世界！"} << "你好，世界！";
    QTest::newRow("kana") << QStringList{"こんにちは", "カタカナ"} << "こんにちはカタカナ";
    QTest::newRow("hangul") << QStringList{"안녕", "하세요"} << "안녕하세요";
    // This ideograph takes a surrogate pair in a QString and still joins without a space.
    QTest::newRow("ideograph beyond 16 bits") << QStringList{QStringLiteral("\U00020000"), "字"}
                                              << QStringLiteral("\U00020000字");
    QTest::newRow("chinese then latin") << QStringList{"你好", "Bob"} << "你好 Bob";
    QTest::newRow("three lines") << QStringList{"a", "b", "c"} << "a b c";
    // Empty lines add neither text nor a separator.
    QTest::newRow("empty line skipped") << QStringList{"a", "", "b"} << "a b";
}

void TestSubtitleMerge::joinLines()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, joined);
    QCOMPARE(SubtitleMerge::joinLines(lines), joined);
}

void TestSubtitleMerge::stripTags_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stripped");
    // Lower-case i, u, c, a, ruby, rt, lang and h tags, nameless voice tags and timestamps are
    // removed, and &nbsp; becomes a space.
    QTest::newRow("italic") << "<i>x</i>" << "x";
    QTest::newRow("underline, class, anchor") << "<u>a</u><c>b</c><a>c</a>" << "abc";
    QTest::newRow("voice without name") << "<v>x</v>" << "x";
    // A named voice keeps its opening tag while its closing tag is still removed.
    QTest::newRow("voice with name") << "<v Bob>x</v>" << "<v Bob>x";
    QTest::newRow("time stamp") << "<00:01:02.345>x" << "x";
    QTest::newRow("ruby and lang") << "<ruby>字<rt>zi</rt></ruby><lang zh>中</lang>" << "字zi中";
    QTest::newRow("h") << "<h>x" << "x";
    QTest::newRow("nbsp") << "a&nbsp;b" << "a b";
    // Bold and upper-case tags are kept as written.
    QTest::newRow("bold stays") << "<b>x</b>" << "<b>x</b>";
    QTest::newRow("upper case stays") << "<I>x</I>" << "<I>x</I>";
}

void TestSubtitleMerge::stripTags()
{
    QFETCH(QString, text);
    QFETCH(QString, stripped);
    QCOMPARE(SubtitleMerge::stripTags(text), stripped);
}

// A first cue at 10000-12000 ms against a second cue moved by the deltas.
void TestSubtitleMerge::thresholds_data()
{
    // A start or end within 1000 ms either way is enough for a join; 1001 on both fails, as does
    // 1001 on one side with the other 5000 away.
    QTest::addColumn<int>("startDelta");
    QTest::addColumn<int>("endDelta");
    QTest::addColumn<bool>("joined");
    QTest::newRow("both 1000 later") << 1000 << 1000 << true;
    QTest::newRow("both 1000 earlier") << -1000 << -1000 << true;
    QTest::newRow("both 1001") << 1001 << 1001 << false;
    QTest::newRow("both -1001") << -1001 << -1001 << false;
    QTest::newRow("start only 1000") << 1000 << 5000 << true;
    QTest::newRow("end only -1000") << -5000 << -1000 << true;
    QTest::newRow("start 1001, end far") << 1001 << 5000 << false;
    QTest::newRow("end 1001, start far") << -5000 << 1001 << false;
}

void TestSubtitleMerge::thresholds()
{
    QFETCH(int, startDelta);
    QFETCH(int, endDelta);
    QFETCH(bool, joined);
    const QString merged = SubtitleMerge::mergeCues({cue(10000, 12000, QStringLiteral("one"))},
                                                    {cue(10000 + startDelta, 12000 + endDelta, QStringLiteral("two"))});
    // The merged block is numbered from 1, uses the first cue's times, adds the joined text as a
    // second line, and ends with two empty lines.
    QCOMPARE(merged, QStringLiteral("1\n00:00:10,000 --> 00:00:12,000\none\n")
                         + (joined ? QStringLiteral("two\n") : QString()) + QStringLiteral("\n\n"));
}

void TestSubtitleMerge::firstPassBeforeSecond()
{
    // A only comes near X by its end; B matches X by both times and wins,
    // although A comes first.
    const QString merged = SubtitleMerge::mergeCues(
        {cue(0, 5000, QStringLiteral("A")), cue(4000, 6000, QStringLiteral("B"))},
        {cue(4000, 6000, QStringLiteral("X"))});
    // A keeps its own block though unmatched, and X is written under B.
    QCOMPARE(merged, QStringLiteral("1\n00:00:00,000 --> 00:00:05,000\nA\n\n\n"
                                    "2\n00:00:04,000 --> 00:00:06,000\nB\nX\n\n\n"));
}

void TestSubtitleMerge::contention()
{
    // X lies 200 ms from A and 300 ms from B at both ends, yet it is written only under A.
    const QString merged = SubtitleMerge::mergeCues(
        {cue(1000, 2000, QStringLiteral("A")), cue(1500, 2500, QStringLiteral("B"))},
        {cue(1200, 2200, QStringLiteral("X"))});
    QCOMPARE(merged, QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\nA\nX\n\n\n"
                                    "2\n00:00:01,500 --> 00:00:02,500\nB\n\n\n"));
}

void TestSubtitleMerge::outputNumberedAndUnmatchedDropped()
{
    const QByteArray first = "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\nOne\n\n"
                             "00:00:03.000 --> 00:00:04.000 align:end\nTwo\nlines\n\n"
                             "00:00:05.000 --> 00:00:06.000\nThree\n";
    // 多余 at one minute matches no first cue and disappears, and the source numbers 7 to 9 are
    // replaced by 1 to 3.
    const QByteArray second = "7\n00:00:01,100 --> 00:00:02,100\n一\n\n"
                              "8\n00:01:00,000 --> 00:01:01,000\n多余\n\n"
                              "9\n00:00:05,000 --> 00:00:06,000\n<i>三</i>\n";
    const QString merged = SubtitleMerge::mergeCues(SubtitleMerge::readSubtitleData(first),
                                                    SubtitleMerge::readSubtitleData(second));
    // The two lines Two and lines are joined with a space, and the <i> tags around 三 are stripped.
    QCOMPARE(merged, QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\nOne\n一\n\n\n"
                                    "2\n00:00:03,000 --> 00:00:04,000\nTwo lines\n\n\n"
                                    "3\n00:00:05,000 --> 00:00:06,000\nThree\n三\n\n\n"));
}

void TestSubtitleMerge::names()
{
    // movie.en.srt loses both suffixes, not just the last one, before _merge.srt is added.
    QCOMPARE(SubtitleMerge::exportFileName(QStringLiteral("/data/films/movie.en.srt")),
             QStringLiteral("/data/films/movie_merge.srt"));
    QCOMPARE(SubtitleMerge::withSrtSuffix(QStringLiteral("/a/out")), QStringLiteral("/a/out.srt"));
    // The .srt check ignores case and looks only at the last suffix, so out.srt.txt still gets one
    // appended.
    QCOMPARE(SubtitleMerge::withSrtSuffix(QStringLiteral("/a/out.SRT")), QStringLiteral("/a/out.SRT"));
    QCOMPARE(SubtitleMerge::withSrtSuffix(QStringLiteral("/a/out.srt.txt")), QStringLiteral("/a/out.srt.txt.srt"));
}

CAPLUME_TEST_MAIN(TestSubtitleMerge)
#include "tst_subtitlemerge.moc"
