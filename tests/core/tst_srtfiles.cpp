// Subtitle files as other tools write them: every line end, every Unicode
// form with its mark, stray spaces and trailing coordinates. The track's
// reader, the two-language check and the merge read them through one line
// reader, so each fixture is checked on all three.
#include "tests/support/scriptedprompts.h"
#include "tests/support/testsupport.h"

#include "core/bilingualcheck.h"
#include "core/global.h"
#include "core/srtreader.h"
#include "core/subtitleentry.h"
#include "core/subtitlemerge.h"
#include "editor/form.h"
#include "editor/trackmodel.h"

#include <QTemporaryDir>
#include <QTextCodec>

#include <memory>

namespace {

using TestSupport::readBytes;
using TestSupport::writeBytes;

// One way of writing a fixture: a label for failure messages, the QTextCodec name that encodes it,
// and the bytes put in front of the encoded text.
struct Encoding
{
    // Shown in every failure message so the failing form is known.
    const char *name;
    // Passed to QTextCodec::codecForName; the UTF-8 rows share one codec and differ only in the
    // mark.
    const char *codec;
    // Empty for plain UTF-8, so that file starts right with the text.
    QByteArray mark;
};

// UTF-8 without and with its mark, then the wide forms, each with its mark.
const Encoding kForms[] = {{"UTF-8", "UTF-8", QByteArray()},
                        {"UTF-8 mark", "UTF-8", QByteArray("\xEF\xBB\xBF")},
                        {"UTF-16LE", "UTF-16LE", QByteArray("\xFF\xFE", 2)},
                        {"UTF-16BE", "UTF-16BE", QByteArray("\xFE\xFF", 2)},
                        {"UTF-32LE", "UTF-32LE", QByteArray("\xFF\xFE\x00\x00", 4)},
                        {"UTF-32BE", "UTF-32BE", QByteArray("\x00\x00\xFE\xFF", 4)}};

// LF, CR LF, a lone CR and CR CR LF. lineEndsSplitOnce shows that each of these is one break, so
// all four must yield the same cues.
const char *const kLineEnds[] = {"\n", "\r\n", "\r", "\r\r\n"};

// Prepends the form's mark by hand. The IgnoreHeader state keeps the codec from writing its own
// mark, so plain "UTF-8" gets no mark and every other form gets exactly one.
QByteArray encode(const QString &text, const Encoding &form)
{
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    return form.mark + QTextCodec::codecForName(form.codec)->fromUnicode(text.constData(), text.size(), &state);
}

} // namespace

// Every slot writes bytes into m_dir and reads them back through the readers. Qt runs the slots in
// declaration order, and initTestCase runs first.
class TestSrtFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void wildFiles_data();
    void wildFiles();
    void refused_data();
    void refused();
    void lineEndsSplitOnce_data();
    void lineEndsSplitOnce();

private:
    // One temporary folder for the whole run. Fixture files reuse fixed names and are overwritten
    // on each pass.
    QTemporaryDir m_dir;
};

void TestSrtFiles::initTestCase()
{
    // Fails at once if the temporary folder could not be made, since every later path lies inside
    // it.
    QVERIFY(m_dir.isValid());
    // Puts the shared global flag in a known state before any reader or Form runs.
    Global::m_allMoveMode = false;
}

// Each fixture in LF form; the test writes it with every line end in every
// Unicode form and expects the same cues from each.
void TestSrtFiles::wildFiles_data()
{
    // The fixture text with LF only. wildFiles swaps in each line end before encoding.
    QTest::addColumn<QString>("content");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<int>>("times"); // start, end of each cue
    // The first cue's number line comes before the first time line and is
    // skipped with everything else there.
    QTest::addColumn<QList<uint>>("numbers");
    QTest::addColumn<int>("blocks"); // of the two-language check
    // Faults the two-language check counts over its blocks.
    QTest::addColumn<int>("faults");
    // Cues the merge reader finds, which can differ from the check's block count.
    QTest::addColumn<int>("mergeCues");

    // Number lines with a trailing space or with a space and tab around them still count, so cues
    // 2 and 3 carry 2 and 3. The three blocks hold one text line each and expect three faults.
    QTest::newRow("number lines with spaces")
        << QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\nA\n\n2 \n00:00:03,000 --> 00:00:04,000\nB\n\n"
                          " 3\t\n00:00:05,000 --> 00:00:06,000\nC\n\n")
        << QStringList{"A", "B", "C"} << QList<int>{1000, 2000, 3000, 4000, 5000, 6000} << QList<uint>{0, 2, 3}
        << 3 << 3 << 3;
    // With no empty line before "2 ", the check sees one block (blocks 1). The track reader and
    // the merge still find two cues.
    QTest::newRow("number with a space, no empty line before it")
        << QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\nA\n2 \n00:00:03,000 --> 00:00:04,000\nB\n")
        << QStringList{"A", "B"} << QList<int>{1000, 2000, 3000, 4000} << QList<uint>{0, 2} << 1 << 1 << 2;
    // The coordinates after the end time are ignored: the end reads 2500. Both text lines stay in
    // one cue, joined by a newline.
    QTest::newRow("coordinates after the end time")
        << QStringLiteral("1\n00:00:01,000 --> 00:00:02,500  X1:100 X2:600 Y1:050 Y2:100\nHello\n世界\n\n")
        << QStringList{QStringLiteral("Hello\n世界")} << QList<int>{1000, 2500} << QList<uint>{0} << 1 << 0 << 1;
    // The last cue ends the file with no line end and must still be read whole, in every line-end
    // variant.
    QTest::newRow("two languages, last cue without line end")
        << QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\nHello\n你好\n\n2\n00:00:03,000 --> 00:00:04,000\n"
                          "Bye\n再见")
        << QStringList{QStringLiteral("Hello\n你好"), QStringLiteral("Bye\n再见")}
        << QList<int>{1000, 2000, 3000, 4000} << QList<uint>{0, 2} << 2 << 0 << 2;
    // Several empty lines between cues make no extra cue. "2019" right after a time line is text,
    // not a number line.
    QTest::newRow("empty lines between cues and a year in the text")
        << QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\n2019\nyear\n\n\n\n2\n00:00:03,000 --> 00:00:04,000\nX\nY\n\n")
        << QStringList{"2019\nyear", "X\nY"} << QList<int>{1000, 2000, 3000, 4000} << QList<uint>{0, 2} << 2 << 0 << 2;
}

void TestSrtFiles::wildFiles()
{
    QFETCH(QString, content);
    QFETCH(QStringList, texts);
    QFETCH(QList<int>, times);
    QFETCH(QList<uint>, numbers);
    QFETCH(int, blocks);
    QFETCH(int, faults);
    QFETCH(int, mergeCues);

    // 6 forms by 4 line ends gives 24 files for each data row, all checked by the three readers.
    for (const Encoding &form : kForms) {
        for (const char *lineEnd : kLineEnds) {
            QString withEnds = content;
            // Each LF becomes the chosen line end. For CR CR LF, every LF grows to three
            // characters.
            withEnds.replace(QLatin1Char('\n'), QLatin1String(lineEnd));
            const QString path = m_dir.filePath(QStringLiteral("wild.srt"));
            writeBytes(path, encode(withEnds, form));
            // Labels failures with the form and the line end in hex, for example "UTF-16LE with
            // 0d0a".
            const QByteArray where = QByteArray(form.name) + " with " + QByteArray(lineEnd).toHex();

            QList<SubtitleEntry *> cues;
            // readSrtFile appends new SubtitleEntry objects to the caller's list. The test owns
            // them and frees them at qDeleteAll.
            const SrtReadResult read = readSrtFile(path, &cues);
            // The file must decode, and no cue may be dropped.
            QVERIFY2(!read.unknownEncoding && read.skipped == 0, where.constData());
            QVERIFY2(cues.size() == texts.size(), where.constData());
            for (int i = 0; i < cues.size(); ++i) {
                QVERIFY2(cues.at(i)->text == texts.at(i), (where + ": " + cues.at(i)->text.toUtf8()).constData());
                // times is flat: cue i's start and end sit at 2i and 2i+1. Cue 1 uses times[2] =
                // 3000 and times[3] = 4000.
                QVERIFY2(cues.at(i)->start == times.at(2 * i) && cues.at(i)->end == times.at(2 * i + 1),
                         where.constData());
                QVERIFY2(cues.at(i)->index == numbers.at(i), where.constData());
            }
            qDeleteAll(cues);

            // Starts at CannotOpen, so the Read check below proves that readFile set the status.
            SubtitleFileStatus status = SubtitleFileStatus::CannotOpen;
            const QList<SubtitleBlock> checked = BilingualCheck::parseBlocks(BilingualCheck::readFile(path, &status));
            QVERIFY2(status == SubtitleFileStatus::Read, where.constData());
            QVERIFY2(checked.size() == blocks, where.constData());
            QVERIFY2(BilingualCheck::countFaults(checked) == faults, where.constData());

            QList<MergeCue> merged;
            // readSubtitleFile fills merged and returns whether it read the file.
            QVERIFY2(SubtitleMerge::readSubtitleFile(&merged, path), where.constData());
            QVERIFY2(merged.size() == mergeCues, where.constData());
        }
    }
}

// Files with NUL bytes and no Unicode mark are refused as a whole by every
// reader; the track says so and leaves the draft file as it was.
void TestSrtFiles::refused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QString text = QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\nHello\n你好\n\n");
    // With IgnoreHeader the UTF-16LE bytes carry no mark. The ASCII characters then give zero high
    // bytes, which are NULs with no mark in front.
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    QTest::newRow("UTF-16 without mark")
        << QTextCodec::codecForName("UTF-16LE")->fromUnicode(text.constData(), text.size(), &state);
    static const char png[] = "\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR\x00\x00\x00\x01\x00\x00\x00\x01\x08\x06"
                              "\x00\x00\x00" "1\n00:00:01,000 --> 00:00:02,000\nA\n\n";
    // sizeof counts the literal's closing NUL, hence the -1. The explicit length keeps the
    // embedded NULs that a plain char pointer constructor would stop at.
    QTest::newRow("PNG renamed .srt") << QByteArray(png, int(sizeof(png)) - 1);
    QTest::newRow("one NUL in a UTF-8 file late on")
        << QByteArray(text.toUtf8().repeated(20000) + QByteArray("x\0y\n", 4));
}

void TestSrtFiles::refused()
{
    QFETCH(QByteArray, bytes);
    const QString path = m_dir.filePath(QStringLiteral("refused.srt"));
    writeBytes(path, bytes);

    // An entry already in the list shows that a refused read neither clears nor appends to it.
    SubtitleEntry *kept = TestSupport::cue(0, 1000, QStringLiteral("kept"));
    QList<SubtitleEntry *> list{kept};
    const SrtReadResult read = readSrtFile(path, &list);
    // The file opens, but its encoding is refused and nothing is added.
    QVERIFY(read.opened);
    QVERIFY(read.unknownEncoding);
    QCOMPARE(read.added, 0);
    QCOMPARE(list, QList<SubtitleEntry *>{kept});
    delete kept;

    // Starts at Read, so UnknownEncoding afterwards proves that readFile set it.
    SubtitleFileStatus status = SubtitleFileStatus::Read;
    QVERIFY(BilingualCheck::readFile(path, &status).isEmpty());
    QCOMPARE(status, SubtitleFileStatus::UnknownEncoding);
    QList<MergeCue> cues;
    QVERIFY(!SubtitleMerge::readSubtitleFile(&cues, path, &status));
    QCOMPARE(status, SubtitleFileStatus::UnknownEncoding);
    QVERIFY(cues.isEmpty());
    QStringList refusedFiles;
    // Both inputs are the refused file, so both paths are listed in order.
    SubtitleMerge::mergeFiles(path, path, &refusedFiles);
    QCOMPARE(refusedFiles, QStringList({path, path}));

    // The track: the message in a "提示" box, no cues, the draft untouched.
    const QString draft = m_dir.filePath(QStringLiteral("draft.srt"));
    // A draft with a UTF-8 mark and CR LF ends, compared byte for byte at the end to show it was
    // never rewritten.
    const QByteArray draftBytes = "\xEF\xBB\xBF" "0\r\n00:00:01,000 --> 00:00:02,000\r\nold\r\n\r\n";
    writeBytes(draft, draftBytes);
    // Makes the draft the current file while the Form loads the refused one.
    Global::m_currentsrtfile = draft;
    // Records every message box shown while it lives, in prompts.asked.
    ScriptedPrompts prompts;
    {
        Form form;
        form.setsubtitlefile(path);
        QVERIFY(form.model()->list()->isEmpty());
    }
    QCOMPARE(prompts.asked.size(), 1);
    QCOMPARE(prompts.asked.first().title, QStringLiteral("提示"));
    // The text is the message, a newline, then just the file name, not the full path.
    QCOMPARE(prompts.asked.first().text, QStringLiteral("无法识别字幕文件的编码。\nrefused.srt"));
    QCOMPARE(readBytes(draft), draftBytes);
    // Clears the global so later tests don't see this draft.
    Global::m_currentsrtfile.clear();
}

// Every line end is one break, however the chunks of a long file fall.
void TestSrtFiles::lineEndsSplitOnce_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");
    // Whether the last line returned ended with a line end.
    QTest::addColumn<bool>("lastHasBreak");
    // CR CR LF between d and e is one break. The final e has none, so lastHasBreak is false.
    QTest::newRow("mixed") << QByteArray("a\nb\r\nc\rd\r\r\ne") << QStringList{"a", "b", "c", "d", "e"} << false;
    // CR CR LF is one break, but CR CR before b's next line is two, giving the empty line before
    // c. The final LF LF gives c and one more empty line.
    QTest::newRow("empty lines") << QByteArray("a\r\r\n\r\r\nb\r\rc\n\n") << QStringList{"a", "", "b", "", "c", ""}
                                 << true;
    // A lone CR at the end ends "a" and starts no empty line after it.
    QTest::newRow("lone CR at the end") << QByteArray("a\r") << QStringList{"a"} << true;
    QTest::newRow("CR CR at the end") << QByteArray("a\r\r") << QStringList{"a", ""} << true;
    // No bytes give no lines. hasBreak is not compared here, because that check needs lines.
    QTest::newRow("nothing") << QByteArray() << QStringList{} << false;
    // Line ends that straddle the reader's chunk boundary.
    for (int pad : {262141, 262142, 262143, 262144}) {
        QByteArray bytes(pad, 'x');
        bytes += "\r\r\nz\r";
        // The last line "z" ends with a lone CR, so lastHasBreak is true.
        QTest::addRow("CR CR LF near %d", pad) << bytes << QStringList{QString(pad, QLatin1Char('x')), "z"} << true;
    }
}

void TestSrtFiles::lineEndsSplitOnce()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    QFETCH(bool, lastHasBreak);
    const QString path = m_dir.filePath(QStringLiteral("lines.txt"));
    writeBytes(path, bytes);
    // Pass 0 reads the bytes in memory and pass 1 reads the file. Both must split the same way.
    for (int fromFile = 0; fromFile < 2; ++fromFile) {
        const std::unique_ptr<SubtitleLineReader> reader(fromFile ? new SubtitleLineReader(path)
                                                                  : new SubtitleLineReader(bytes));
        QStringList got;
        QByteArray line;
        bool hasBreak = false;
        while (reader->next(&line, &hasBreak))
            got.append(decodeSubtitleLine(line));
        QCOMPARE(got, lines);
        // hasBreak keeps what the last next() call left in it, and is compared only when some line
        // was returned.
        if (!lines.isEmpty())
            QCOMPARE(hasBreak, lastHasBreak);
    }
}

CAPLUME_TEST_MAIN(TestSrtFiles)
#include "tst_srtfiles.moc"
