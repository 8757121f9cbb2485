/*
 * Tests BilingualCheck's subtitle functions without any window. Data rows feed parseBlocks and
 * countFaults small texts in which withTime swaps each T for one fixed time line, and feed
 * collapseBlankLines runs of line breaks. Further slots read a file mixing a UTF-8 byte-order
 * mark, UTF-8 and GBK text, render previewHtml into a QTextDocument, and write parsed blocks out
 * to check their CRLF, renumbered form and the false return on paths that cannot be written.
 */
#include "tests/support/testsupport.h"

#include "core/bilingualcheck.h"

#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextCodec>

namespace {

const char *const kTime = "00:00:01,000 --> 00:00:02,000";

QString withTime(const char *text)
{
    // Every capital T is replaced, so test texts may use T only as the time-line marker.
    return QString::fromUtf8(text).replace(QStringLiteral("T"), QString::fromLatin1(kTime));
}

using TestSupport::readBytes;

} // namespace

class TestBilingualCheck : public QObject
{
    Q_OBJECT

private slots:
    void blocks_data();
    void blocks();
    void collapse_data();
    void collapse();
    void readMixedEncodings();
    void previewKeepsMarkup();
    void writeCrLfNumberedFromZero();
    void writeFailure();
};

// "T" in a text stands for a time line.
void TestBilingualCheck::blocks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("blockCount");
    QTest::addColumn<int>("faults");
    QTest::addColumn<uint>("firstIndex");
    QTest::addColumn<QString>("firstText");

    // A block's text keeps its lines and the blank line that ends it; exactly two text lines is
    // the fault-free case.
    QTest::newRow("two lines") << withTime("7\nT\nA\nB\n\n") << 1 << 0 << 7u << "A\nB\n\n";
    // No text line, one line or three lines each count as one fault, while a line holding a single
    // space still counts as a line.
    QTest::newRow("no text line") << withTime("1\nT\n\n") << 1 << 1 << 1u << "\n";
    QTest::newRow("one line") << withTime("1\nT\nA\n\n") << 1 << 1 << 1u << "A\n\n";
    QTest::newRow("three lines") << withTime("1\nT\nA\nB\nC\n\n") << 1 << 1 << 1u << "A\nB\nC\n\n";
    QTest::newRow("space as second line") << withTime("1\nT\nA\n \n\n") << 1 << 0 << 1u << "A\n \n\n";
    // A digits-only line is read as the number only when it stands before a time line.
    QTest::newRow("digits after time line are text")
        << withTime("1\nT\n2024\nwords\n\n") << 1 << 0 << 1u << "2024\nwords\n\n";
    QTest::newRow("missing time line joins next")
        << withTime("1\nA\nB\n\n2\nT\nC\nD\n\n") << 1 << 1 << 2u << "A\nB\nC\nD\n\n";
    QTest::newRow("last block without line break") << withTime("1\nT\nA\nB\n\n2\nT\nC\nD") << 2 << 0 << 1u
                                                    << "A\nB\n\n";
    QTest::newRow("number line with spaces and tabs") << withTime(" 7 \t\nT\nA\nB\n\n") << 1 << 0 << 7u
                                                      << "A\nB\n\n";
    QTest::newRow("one language, \"N \" number lines")
        << withTime("1\nT\nA\n\n2 \nT\nB\n\n3 \nT\nC\n\n") << 3 << 3 << 1u << "A\n\n";
    // With no number line the index is 0.
    QTest::newRow("no number line") << withTime("T\nA\nB\n\n") << 1 << 0 << 0u << "A\nB\n\n";
    // 4294967296 is one past the 32-bit range and gives index 0 rather than wrapping.
    QTest::newRow("number beyond 32 bits") << withTime("4294967296\nT\nA\nB\n\n") << 1 << 0 << 0u << "A\nB\n\n";
    // Text after the last block with no time line is dropped, not made into a block.
    QTest::newRow("trailing lines without time line") << withTime("1\nT\nA\nB\n\nstray\n") << 1 << 0 << 1u
                                                       << "A\nB\n\n";
    // An empty text gives no blocks and no faults.
    QTest::newRow("empty") << QString() << 0 << 0 << 0u << QString();
}

void TestBilingualCheck::blocks()
{
    QFETCH(QString, text);
    QFETCH(int, blockCount);
    QFETCH(int, faults);
    QFETCH(uint, firstIndex);
    QFETCH(QString, firstText);

    const QList<SubtitleBlock> blocks = BilingualCheck::parseBlocks(text);
    QCOMPARE(blocks.size(), blockCount);
    QCOMPARE(BilingualCheck::countFaults(blocks), faults);
    // With no blocks, first() cannot be called, so the per-block checks are skipped.
    if (blockCount == 0)
        return;
    QCOMPARE(blocks.first().index, firstIndex);
    QCOMPARE(blocks.first().text, firstText);
    QCOMPARE(blocks.first().timeLine, QString::fromLatin1(kTime));
}

void TestBilingualCheck::collapse_data()
{
    QTest::addColumn<int>("breaks");
    QTest::addColumn<int>("expected");
    QTest::newRow("two stay") << 2 << 2;
    QTest::newRow("three") << 3 << 2;
    QTest::newRow("four") << 4 << 2;
    QTest::newRow("five") << 5 << 2;
    // Runs of 3 to 5 breaks come out as 2, while a run of 6 comes out as 3.
    QTest::newRow("six") << 6 << 3;
}

void TestBilingualCheck::collapse()
{
    QFETCH(int, breaks);
    QFETCH(int, expected);
    const QString text = QStringLiteral("a") + QString(breaks, QLatin1Char('\n')) + QStringLiteral("b");
    QCOMPARE(BilingualCheck::collapseBlankLines(text),
             QStringLiteral("a") + QString(expected, QLatin1Char('\n')) + QStringLiteral("b"));
}

void TestBilingualCheck::readMixedEncodings()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mixed.srt"));
    // The mark is removed, CRLF becomes LF and both encodings decode; "世界" is followed by five
    // breaks, which collapse to two as the collapse rows show.
    QByteArray bytes = "\xEF\xBB\xBF" "1\r\n00:00:01,000 --> 00:00:02,000\r\n";
    bytes += QStringLiteral("你好\r\n").toUtf8();
    bytes += QTextCodec::codecForName("GBK")->fromUnicode(QStringLiteral("世界\r\n"));
    bytes += "\r\n\r\n\r\n\r\n2";
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    // status starts as CannotOpen, so Read can only come from readFile setting it.
    SubtitleFileStatus status = SubtitleFileStatus::CannotOpen;
    QCOMPARE(BilingualCheck::readFile(path, &status),
             QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\n你好\n世界\n\n2"));
    QCOMPARE(status, SubtitleFileStatus::Read);

    // A missing file reports CannotOpen; the returned text is not checked.
    BilingualCheck::readFile(dir.filePath(QStringLiteral("missing.srt")), &status);
    QCOMPARE(status, SubtitleFileStatus::CannotOpen);
}

// The preview is HTML made of the file's own lines: markup in them takes
// effect, faulty blocks are red.
void TestBilingualCheck::previewKeepsMarkup()
{
    const QList<SubtitleBlock> blocks =
        BilingualCheck::parseBlocks(withTime("3\nT\n<i>A</i>\n<b>B</b>\n\n4\nT\nonly one line\n\n"));
    QTextDocument preview;
    preview.setHtml(BilingualCheck::previewHtml(blocks));
    // The tags vanish from the plain text, and the last block's closing blank line does not appear
    // in the document's plain text.
    QCOMPARE(preview.toPlainText(), withTime("3\nT\nA\nB\n\n4\nT\nonly one line\n"));
    QVERIFY(preview.find(QStringLiteral("A")).charFormat().fontItalic());
    QCOMPARE(preview.find(QStringLiteral("B")).charFormat().fontWeight(), int(QFont::Bold));
    // The one-line block is a fault and is drawn in pure red; the time line has no brush of its
    // own.
    QCOMPARE(preview.find(QStringLiteral("only")).charFormat().foreground().color(), QColor(0xFF, 0, 0));
    QVERIFY(preview.find(QStringLiteral("00:00")).charFormat().foreground().style() == Qt::NoBrush);
    // A nonzero count gives a tip carrying the number; zero gives an empty string.
    QCOMPARE(BilingualCheck::faultTip(1), QStringLiteral("发现1处错误，请修正."));
    QCOMPARE(BilingualCheck::faultTip(0), QString());
}

void TestBilingualCheck::writeCrLfNumberedFromZero()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("draft.srt"));
    const QList<SubtitleBlock> blocks = BilingualCheck::parseBlocks(withTime("5\nT\nA\nB\n\n9\nT\n中文"));
    // Blocks are written renumbered from 0 in file order, whatever their parsed index (5 and 9
    // here), with CRLF breaks and a blank line after each, the last included although the input
    // had none.
    QVERIFY(BilingualCheck::writeBlocks(path, blocks));
    QCOMPARE(readBytes(path), QByteArray("0\r\n00:00:01,000 --> 00:00:02,000\r\nA\r\nB\r\n\r\n"
                                         "1\r\n00:00:01,000 --> 00:00:02,000\r\n")
                                  + QStringLiteral("中文").toUtf8() + "\r\n\r\n");
}

void TestBilingualCheck::writeFailure()
{
    QTemporaryDir dir;
    const QList<SubtitleBlock> blocks = BilingualCheck::parseBlocks(withTime("1\nT\nA"));
    // A directory path and a path into folders that do not exist both make writeBlocks return
    // false.
    QVERIFY(!BilingualCheck::writeBlocks(dir.path(), blocks));
    QVERIFY(!BilingualCheck::writeBlocks(dir.filePath(QStringLiteral("no/such/folder/x.srt")), blocks));
}

CAPLUME_TEST_MAIN(TestBilingualCheck)
#include "tst_bilingualcheck.moc"
