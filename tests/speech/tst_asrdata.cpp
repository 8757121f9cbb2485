/*
 * Checks ASRData, a list of timed subtitle segments, through its readers (SRT text, JSON, and
 * files in several encodings), its writers (SRT, TXT, ASS and JSON in each layout) and save, which
 * picks the format from a lowercase suffix and creates missing folders. The helpers build segments
 * and render a list as "start-end:source|translation" strings, so each test compares a single
 * QStringList. All files go under one QTemporaryDir shared by every test, so each test uses its
 * own file names or subfolders.
 */
#include "tests/support/testsupport.h"

#include "speech/asrdata.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTextCodec>

namespace {

using TestSupport::readBytes;
using TestSupport::writeBytes;

// The translation defaults to empty, which describe shows as nothing after the bar.
ASRDataSeg seg(int start, int end, const QString &source, const QString &translation = QString())
{
    ASRDataSeg s;
    s.start_time = start;
    s.end_time = end;
    s.original_subtitle = source;
    s.translated_subtitle = translation;
    return s;
}

// "start-end:source|translation" per segment, for compact comparisons.
QStringList describe(const ASRData &data)
{
    QStringList out;
    // Follows the order segments() returns, which the invariant test shows is sorted by start.
    for (const ASRDataSeg &s : data.segments())
        out << QStringLiteral("%1-%2:%3|%4").arg(s.start_time).arg(s.end_time).arg(s.original_subtitle,
                                                                                   s.translated_subtitle);
    return out;
}

ASRData twoSegments(const QString &translation)
{
    // Only the first segment carries the translation, so the layout tests see the layout act on
    // segment 1 while segment 2 always falls back to its source.
    return ASRData({seg(1000, 2500, QStringLiteral("你好"), translation), seg(3000, 4000, QStringLiteral("再见"))});
}

} // namespace

class TestAsrData : public QObject
{
    Q_OBJECT

private slots:
    void times_data();
    void times();
    void invariant();
    void srtReader_data();
    void srtReader();
    void encodingsReadAlike_data();
    void encodingsReadAlike();
    void jsonReader();
    void punctuation();
    void srtTxtLayouts_data();
    void srtTxtLayouts();
    void assLayouts_data();
    void assLayouts();
    void emptyList();
    void jsonBytesMatchQt_data();
    void jsonBytesMatchQt();
    void jsonRoundTrip();
    void saveBySuffix_data();
    void saveBySuffix();
    void failedSaveKeepsOldFile();
    void folderThatCannotBeMadeIsTold();

private:
    QTemporaryDir m_dir;
};

void TestAsrData::times_data()
{
    QTest::addColumn<int>("ms");
    QTest::addColumn<QString>("srt");
    QTest::addColumn<QString>("ass");
    QTest::newRow("zero") << 0 << "00:00:00,000" << "0:00:00.00";
    // 3723004 ms is 1 h (3600000) plus 2 min (120000) plus 3 s (3000) plus 4 ms; ASS keeps only
    // centiseconds, so the 4 ms become .00.
    QTest::newRow("all fields") << 3723004 << "01:02:03,004" << "1:02:03.00";
    // 59999 ms keeps all 999 ms in SRT, but ASS truncates to 99 centiseconds instead of rounding
    // up to one minute.
    QTest::newRow("centiseconds truncate") << 59999 << "00:00:59,999" << "0:00:59.99";
    // 360000000 ms is 100 hours; the hour field widens to three digits instead of wrapping.
    QTest::newRow("hours not capped") << 360000000 << "100:00:00,000" << "100:00:00.00";
    // A JSON file can hold a negative time; it is written as 0.
    QTest::newRow("negative") << -5 << "00:00:00,000" << "0:00:00.00";
}

void TestAsrData::times()
{
    QFETCH(int, ms);
    QFETCH(QString, srt);
    QFETCH(QString, ass);
    QCOMPARE(formatSrtTime(ms), srt);
    QCOMPARE(formatAssTime(ms), ass);
    // Start and end are equal, so the SRT time line repeats one stamp around the arrow and
    // assTimes returns the same pair.
    const ASRDataSeg s = seg(ms, ms, QStringLiteral("x"));
    QCOMPARE(s.srtTimeLine(), srt + QStringLiteral(" --> ") + srt);
    QCOMPARE(s.assTimes(), qMakePair(ass, ass));
}

void TestAsrData::invariant()
{
    // Blank sources go (translation or not); equal starts keep their order.
    const ASRData data({seg(5000, 6000, QStringLiteral("c")), seg(1000, 2000, QStringLiteral("a1")),
                        seg(2000, 3000, QStringLiteral(" \t "), QStringLiteral("译")),
                        seg(1000, 1500, QStringLiteral("a2")), seg(1000, 1200, QStringLiteral("a3"))});
    // The constructor drops the whitespace-only source even though it has a translation, then
    // sorts stably by start: a1, a2 and a3 all start at 1000 and keep their input order despite
    // different ends, and c at 5000 goes last.
    QCOMPARE(describe(data), QStringList({"1000-2000:a1|", "1000-1500:a2|", "1000-1200:a3|", "5000-6000:c|"}));
    QVERIFY(ASRData().isEmpty());
}

void TestAsrData::srtReader_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("segments");

    QTest::newRow("plain") << "1\n00:00:01,000 --> 00:00:02,500\nHello\n\n2\n00:00:03,000 --> 00:00:04,000\nWorld\n"
                           << QStringList({"1000-2500:Hello|", "3000-4000:World|"});
    // A one-digit seconds field and a point before the milliseconds are accepted; the rows below
    // show that one-digit hours, two-digit milliseconds or an extra space before the arrow make
    // the block unreadable.
    QTest::newRow("one-digit seconds and a point")
        << "1\n00:00:5,000 --> 00:00:07.250\nHi\n" << QStringList({"5000-7250:Hi|"});
    QTest::newRow("lines joined by a space")
        << "1\n00:00:01,000 --> 00:00:02,000\nline one\nline two\n" << QStringList({"1000-2000:line one line two|"});
    QTest::newRow("one-digit hour skipped") << "1\n0:00:05,000 --> 00:00:07,000\nx\n" << QStringList();
    QTest::newRow("two-digit ms skipped") << "1\n00:00:05,00 --> 00:00:07,000\nx\n" << QStringList();
    QTest::newRow("two spaces skipped") << "1\n00:00:05,000  --> 00:00:07,000\nx\n" << QStringList();
    // A block without its number line is lost entirely, but reading resumes at the next numbered
    // block.
    QTest::newRow("no number line skipped")
        << "00:00:01,000 --> 00:00:02,000\nlost\n\n2\n00:00:03,000 --> 00:00:04,000\nkept\n"
        << QStringList({"3000-4000:kept|"});
    QTest::newRow("spaces-only text dropped")
        << "1\n00:00:01,000 --> 00:00:02,000\n   \n\n" << QStringList();
    QTest::newRow("sorted by start")
        << "1\n00:00:09,000 --> 00:00:10,000\nlate\n\n2\n00:00:01,000 --> 00:00:02,000\nearly\n"
        << QStringList({"1000-2000:early|", "9000-10000:late|"});
    // A line of only spaces and tabs ends a block just as an empty line does, and the last block
    // needs no trailing newline.
    QTest::newRow("blank line with spaces splits")
        << "1\n00:00:01,000 --> 00:00:02,000\na\n \t \n2\n00:00:03,000 --> 00:00:04,000\nb"
        << QStringList({"1000-2000:a|", "3000-4000:b|"});
    // The times are found inside the line with other text around them ignored, and the value of
    // the block number does not matter.
    QTest::newRow("text beside the times") << "7\nx 00:00:01,000 --> 00:00:02,000 y\nok\n"
                                           << QStringList({"1000-2000:ok|"});
    QTest::newRow("empty") << "" << QStringList();
}

void TestAsrData::srtReader()
{
    QFETCH(QString, text);
    QFETCH(QStringList, segments);
    QCOMPARE(describe(ASRData::fromSrtText(text)), segments);
}

void TestAsrData::encodingsReadAlike_data()
{
    const QString text = QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\n中文字幕\n第二行\n\n"
                                        "2\n00:00:03,000 --> 00:00:04,000\n再见\n");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("UTF-8") << text.toUtf8();
    QTest::newRow("UTF-8 with mark") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    // The GBK bytes differ from the UTF-8 ones, yet fromFile has to produce the same text from
    // both.
    QTest::newRow("GBK") << QTextCodec::codecForName("GBK")->fromUnicode(text);
    // CR LF line ends must read like plain LF, leaving no carriage return in the text.
    QTest::newRow("CR LF") << QString(text).replace(QLatin1String("\n"), QLatin1String("\r\n")).toUtf8();
}

void TestAsrData::encodingsReadAlike()
{
    QFETCH(QByteArray, bytes);
    const QString path = m_dir.filePath(QStringLiteral("enc.srt"));
    writeBytes(path, bytes);
    QCOMPARE(describe(ASRData::fromFile(path)),
             QStringList({"1000-2000:中文字幕 第二行|", "3000-4000:再见|"}));
}

void TestAsrData::jsonReader()
{
    // Keys 2, 10 and 1 are read as 1, 2, 10; missing or odd fields give 0
    // or an empty text; a key that is no number counts as 0.
    const QByteArray json = R"({
        "2": {"start_time": 2000, "end_time": 2500, "original_subtitle": "two", "translated_subtitle": "二"},
        "10": {"start_time": 2000, "end_time": 3000, "original_subtitle": "ten"},
        "1": {"start_time": 1000, "end_time": 1.5, "original_subtitle": "one", "translated_subtitle": 7},
        "x": {"start_time": "9", "end_time": 1e12, "original_subtitle": "nan"},
        "3": {"start_time": 50, "original_subtitle": "  "}
    })";
    // Key x counts as 0 and so comes first; its string start and its 1e12 end both give 0. Key 1's
    // end 1.5 gives 0 and its numeric translation gives an empty text. Key 3's blank source is
    // dropped. Keys 2 and 10 share start 2000 and keep numeric key order, 2 before 10, where
    // string order would put 10 first.
    QCOMPARE(describe(ASRData::fromJsonBytes(json)),
             QStringList({"0-0:nan|", "1000-0:one|", "2000-2500:two|二", "2000-3000:ten|"}));
    // A top-level array or broken JSON yields an empty list rather than an error.
    QVERIFY(ASRData::fromJsonBytes("[1, 2]").isEmpty());
    QVERIFY(ASRData::fromJsonBytes("{not json").isEmpty());

    const QString path = m_dir.filePath(QStringLiteral("gbk.json"));
    // JSON in GBK is decoded too, not only SRT.
    writeBytes(path, QTextCodec::codecForName("GBK")->fromUnicode(
                         QStringLiteral("{\"1\": {\"start_time\": 5, \"end_time\": 6, \"original_subtitle\": \"中文\"}}")));
    QCOMPARE(describe(ASRData::fromFile(path)), QStringList({"5-6:中文|"}));
    const QString other = m_dir.filePath(QStringLiteral("upper.SRT"));
    writeBytes(other, "1\n00:00:01,000 --> 00:00:02,000\nx\n");
    // fromFile chooses its reader by a case-sensitive suffix, so .SRT is not read; a missing file
    // likewise gives an empty list.
    QVERIFY(ASRData::fromFile(other).isEmpty());
    QVERIFY(ASRData::fromFile(m_dir.filePath(QStringLiteral("missing.srt"))).isEmpty());
}

void TestAsrData::punctuation()
{
    const ASRData data({seg(0, 1, QStringLiteral(" 你好，。 "), QStringLiteral("Hello，。。")),
                        seg(2, 3, QStringLiteral("中，间。"), QStringLiteral("x")),
                        seg(4, 5, QStringLiteral("。，"), QStringLiteral("gone"))});
    // Trailing commas, full stops and surrounding spaces are cut from both texts while inner ones
    // stay. A source made only of punctuation turns blank, so that segment is dropped together
    // with its translation.
    QCOMPARE(describe(data.withoutTrailingPunctuation()), QStringList({"0-1:你好|Hello", "2-3:中，间|x"}));
}

void TestAsrData::srtTxtLayouts_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("translation");
    QTest::addColumn<QString>("firstText");

    QTest::newRow("source above") << "原文在上" << "Hello" << "你好\nHello";
    QTest::newRow("translation above") << "译文在上" << "Hello" << "Hello\n你好";
    QTest::newRow("source only") << "仅原文" << "Hello" << "你好";
    QTest::newRow("translation only") << "仅译文" << "Hello" << "Hello";
    // With an empty translation each layout falls back to the source alone, the translation-only
    // one included.
    QTest::newRow("translation only, none") << "仅译文" << "" << "你好";
    QTest::newRow("source above, none") << "原文在上" << "" << "你好";
    // For SRT and TXT a translation of only spaces counts as present and is written; ASS behaves
    // differently below.
    QTest::newRow("spaces count") << "原文在上" << "  " << "你好\n  ";
    // An unknown layout writes only the source in SRT and TXT.
    QTest::newRow("unknown layout") << "双语" << "Hello" << "你好";
}

void TestAsrData::srtTxtLayouts()
{
    QFETCH(QString, layout);
    QFETCH(QString, translation);
    QFETCH(QString, firstText);
    const ASRData data = twoSegments(translation);
    // Each block is its number, the time line, the text and a blank line, and the last block ends
    // with a single newline; TXT joins the texts with newlines and has no trailing one.
    QCOMPARE(data.toSrtText(layout), QStringLiteral("1\n00:00:01,000 --> 00:00:02,500\n") + firstText
                                         + QStringLiteral("\n\n2\n00:00:03,000 --> 00:00:04,000\n再见\n"));
    QCOMPARE(data.toTxtText(layout), firstText + QStringLiteral("\n再见"));
}

void TestAsrData::assLayouts_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("translation");
    QTest::addColumn<QString>("events");

    const QString t = QStringLiteral("0:00:01.00,0:00:02.50");
    const QString second = QStringLiteral("Dialogue: 0,0:00:03.00,0:00:04.00,Default,,0,0,0,,再见\n");
    // In ASS the upper line uses the Secondary style and the lower line Default, as two Dialogue
    // events with the same times; a single-language line uses Default.
    QTest::newRow("translation above") << "译文在上" << "Hello"
                                       << "Dialogue: 0," + t + ",Secondary,,0,0,0,,你好\nDialogue: 0," + t
                                              + ",Default,,0,0,0,,Hello\n" + second;
    QTest::newRow("source above") << "原文在上" << "Hello"
                                  << "Dialogue: 0," + t + ",Secondary,,0,0,0,,Hello\nDialogue: 0," + t
                                         + ",Default,,0,0,0,,你好\n" + second;
    QTest::newRow("source only") << "仅原文" << "Hello" << "Dialogue: 0," + t + ",Default,,0,0,0,,你好\n" + second;
    QTest::newRow("translation only") << "仅译文" << "Hello"
                                      << "Dialogue: 0," + t + ",Default,,0,0,0,,Hello\n" + second;
    QTest::newRow("translation only, none") << "仅译文" << ""
                                            << "Dialogue: 0," + t + ",Default,,0,0,0,,你好\n" + second;
    // Unlike SRT and TXT, ASS treats a translation of only spaces as absent.
    QTest::newRow("spaces do not count") << "原文在上" << "   "
                                         << "Dialogue: 0," + t + ",Default,,0,0,0,,你好\n" + second;
    // A newline inside a text is written as a backslash followed by N, which keeps each event on
    // one line.
    QTest::newRow("line break as \\N") << "译文在上" << "Hel\nlo"
                                      << "Dialogue: 0," + t + ",Secondary,,0,0,0,,你好\nDialogue: 0," + t
                                             + ",Default,,0,0,0,,Hel\\Nlo\n" + second;
    // An unknown layout writes no events at all here, while SRT and TXT fall back to the source.
    QTest::newRow("unknown layout") << "双语" << "Hello" << "";
}

void TestAsrData::assLayouts()
{
    QFETCH(QString, layout);
    QFETCH(QString, translation);
    QFETCH(QString, events);
    const QString head = QStringLiteral("[Script Info]\nScriptType: v4.00+\nPlayResX: 1280\nPlayResY: 720\n\n");
    const QString eventsHead = QStringLiteral(
        "\n\n[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n");
    const ASRData data = twoSegments(translation);
    // An empty style argument inserts defaultAssStyle(); a given style text is placed verbatim
    // between the header and the events.
    QCOMPARE(data.toAssText(QString(), layout), head + ASRData::defaultAssStyle() + eventsHead + events);
    QCOMPARE(data.toAssText(QStringLiteral("[V4+ Styles]\nmine"), layout),
             head + QStringLiteral("[V4+ Styles]\nmine") + eventsHead + events);
    QVERIFY(ASRData::defaultAssStyle().startsWith(QLatin1String("[V4+ Styles]\nFormat: Name,Fontname,")));
    QVERIFY(ASRData::defaultAssStyle().endsWith(QLatin1String("Style: Secondary,MicrosoftYaHei-Bold,30,&H00FFFFFF,"
                                                              "&H000000FF,&H00000000,&H00000000,-1,0,0,0,100,100,"
                                                              "0,0,1,2,0,2,10,10,15,1")));
}

void TestAsrData::emptyList()
{
    const ASRData empty;
    QCOMPARE(empty.toSrtText(ASRData::kSourceAbove), QString());
    QCOMPARE(empty.toTxtText(ASRData::kSourceAbove), QString());
    // Even with no segments, ASS keeps its header, styles and the events Format line.
    QVERIFY(empty.toAssText(QString(), ASRData::kSourceAbove).endsWith(QLatin1String("Effect, Text\n")));
    // An empty list writes the same bytes as Qt's indented empty object, which the file check
    // below spells out as {\n}\n.
    QCOMPARE(empty.toJsonBytes(), QJsonDocument(QJsonObject()).toJson(QJsonDocument::Indented));
    for (const char *name : {"empty.srt", "empty.txt", "empty.json", "empty.ass"}) {
        const QString path = m_dir.filePath(QLatin1String(name));
        // Saving an empty list succeeds and creates the file in every format, SRT as zero bytes.
        QVERIFY(empty.save(path, QString(), ASRData::kSourceAbove));
        QVERIFY(QFileInfo::exists(path));
    }
    QCOMPARE(readBytes(m_dir.filePath(QStringLiteral("empty.srt"))), QByteArray());
    QCOMPARE(readBytes(m_dir.filePath(QStringLiteral("empty.json"))), QByteArray("{\n}\n"));
}

void TestAsrData::jsonBytesMatchQt_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << "Hello";
    QTest::newRow("CJK") << "中文字幕，带标点。";
    QTest::newRow("quotes and backslashes") << "say \"hi\" \\ now /";
    // Control characters, DEL and the short escapes test that the hand-built JSON escapes each
    // character exactly as QJsonDocument does.
    QTest::newRow("controls") << QString::fromUtf8("a\nb\tc\rd\x01" "e\x1f" "f\x7f" "g\b\f");
    QTest::newRow("line separator") << QString(QChar(0x2028)) + QStringLiteral("x");
    QTest::newRow("emoji") << QString::fromUtf8("\xF0\x9F\x98\x80 smile");
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + QStringLiteral("z");
    QTest::newRow("empty") << "";
}

void TestAsrData::jsonBytesMatchQt()
{
    QFETCH(QString, text);
    QList<ASRDataSeg> segments;
    for (int i = 0; i < 12; ++i)
        segments << seg(i * 1000 - 3, i * 1000 + 500, QStringLiteral("s%1 ").arg(i) + text, text);
    const ASRData data(segments);
    QCOMPARE(data.toJsonBytes(), QJsonDocument(data.toJsonObject()).toJson(QJsonDocument::Indented));
}

void TestAsrData::jsonRoundTrip()
{
    QList<ASRDataSeg> segments;
    for (int i = 0; i < 12; ++i)
        segments << seg(i * 1000, i * 1000 + 999, QStringLiteral("第%1句 \"q\"").arg(i), QStringLiteral("line %1").arg(i));
    const ASRData data(segments);
    const QString path = m_dir.filePath(QStringLiteral("sub/dir/round.json"));
    // save creates the missing sub and dir folders before writing.
    QVERIFY(data.save(path, QString(), ASRData::kSourceAbove));
    QCOMPARE(describe(ASRData::fromFile(path)), describe(data));
    // Keys come out in string order: 1, 10, 11, 12, 2, ...
    const QByteArray bytes = readBytes(path);
    // Keys are compared as strings, so "12" is written before "2".
    QVERIFY(bytes.indexOf("\"12\": {") < bytes.indexOf("\"2\": {"));
}

void TestAsrData::saveBySuffix_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("written");
    QTest::newRow("srt") << "out.srt" << true;
    QTest::newRow("txt") << "out.txt" << true;
    QTest::newRow("ass") << "out.ass" << true;
    QTest::newRow("json") << "out.json" << true;
    QTest::newRow("capitals") << "out.SRT" << false;
    QTest::newRow("other") << "out.vtt" << false;
}

void TestAsrData::saveBySuffix()
{
    QFETCH(QString, name);
    QFETCH(bool, written);
    const ASRData data = twoSegments(QStringLiteral("Hi"));
    const QString path = m_dir.filePath(QStringLiteral("suffix/") + name);
    // save returns false and creates nothing for a suffix it does not know, capital letters
    // included.
    QCOMPARE(data.save(path, QString(), ASRData::kTranslationAbove), written);
    QCOMPARE(QFileInfo::exists(path), written);
    if (!written)
        return;
    const QByteArray bytes = readBytes(path);
    QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
    // The output is UTF-8 without a byte order mark and has LF line ends only.
    QVERIFY(!bytes.contains('\r'));
    if (name.endsWith(QLatin1String(".srt")))
        QCOMPARE(bytes, data.toSrtText(ASRData::kTranslationAbove).toUtf8());
    if (name.endsWith(QLatin1String(".ass")))
        QCOMPARE(bytes, data.toAssText(QString(), ASRData::kTranslationAbove).toUtf8());
}

void TestAsrData::failedSaveKeepsOldFile()
{
    const ASRData data = twoSegments(QStringLiteral("Hi"));
    // A folder in the way of the target: false, and the folder stays.
    const QString taken = m_dir.filePath(QStringLiteral("taken.srt"));
    QVERIFY(QDir().mkpath(taken + QStringLiteral("/inside")));
    // A folder standing at the target path makes save fail, and the folder and its contents are
    // left in place.
    QVERIFY(!data.save(taken, QString(), ASRData::kSourceAbove));
    QVERIFY(QFileInfo(taken + QStringLiteral("/inside")).isDir());
    // A folder that takes no new files, even for root.
    QVERIFY(!data.save(QStringLiteral("/proc/caplume-test.srt"), QString(), ASRData::kSourceAbove));

    // A read-only folder keeps the old file (root may write anyway).
    const QString folder = m_dir.filePath(QStringLiteral("locked"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/keep.srt");
    writeBytes(path, "old content");
    // With owner read and execute only, no new file can be made in the folder; write permission is
    // given back before any check, so the temporary folder can still be removed.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    const bool saved = data.save(path, QString(), ASRData::kSourceAbove);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The contents are checked only when save failed, because a process running as root may write
    // anyway.
    if (!saved)
        QCOMPARE(readBytes(path), QByteArray("old content"));
}

// A folder that cannot be made gives its cause, the way a failed write does.
void TestAsrData::folderThatCannotBeMadeIsTold()
{
    const ASRData data = twoSegments(QStringLiteral("Hi"));
    const QString file = m_dir.filePath(QStringLiteral("not-a-folder"));
    writeBytes(file, "keep");
    for (const QString &name : {QStringLiteral("x.srt"), QStringLiteral("x.json")}) {
        QString error;
        // The first path component is a regular file, so making the folders fails even with the
        // doubled slash, and the error message names that file's path; this holds for the SRT and
        // JSON writers alike.
        QVERIFY(!data.save(file + QStringLiteral("//sub/") + name, QString(), ASRData::kSourceOnly, &error));
        QCOMPARE(error, QStringLiteral("无法创建文件夹 %1：同名的是一个文件").arg(file));
    }
    // The file blocking the path keeps its contents.
    QCOMPARE(readBytes(file), QByteArray("keep"));
}

CAPLUME_TEST_MAIN(TestAsrData)
#include "tst_asrdata.moc"
