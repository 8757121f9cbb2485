/*
 * Tests the splitter that turns a recognition result's words into SRT cues: where cues are cut
 * (commas, a time limit, a word count), how words join with or without spaces depending on script,
 * which marks and control characters are dropped, and how times are clamped. Words are built from
 * a compact text form through FakeSpeechService helpers, and cues are compared as "start-end text"
 * lines. It also checks numbered SRT blocks from a whole result, that their text equals ASRData's
 * own SRT writer, and that a result without a transcripts array is refused.
 */
#include "tests/support/fakespeechservice.h"
#include "tests/support/testsupport.h"

#include "speech/sentencesplitter.h"

#include <QJsonDocument>

namespace {

using W = FakeSpeechService;

// Words as "text|punctuation|begin|end" separated by ";".
QJsonObject sentenceOf(const QString &wordList)
{
    // Empty items are skipped, so the trailing ';' from shortWords does no harm and "" gives a
    // sentence with no words; word() takes text, begin, end and then punctuation.
    QJsonArray words;
    for (const QString &item : wordList.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList parts = item.split(QLatin1Char('|'));
        words.append(W::word(parts.at(0), parts.at(2).toInt(), parts.at(3).toInt(), parts.at(1)));
    }
    return W::sentence(words);
}

// One line per cue joined by newlines; no cues give "".
QString describe(const QList<ASRDataSeg> &cues)
{
    QStringList lines;
    for (const ASRDataSeg &cue : cues)
        lines << QStringLiteral("%1-%2 %3").arg(cue.start_time).arg(cue.end_time).arg(cue.original_subtitle);
    return lines.join(QLatin1Char('\n'));
}

// Word i runs from i*100 to i*100+90, so w24 ends at 2490 and w25 starts at 2500, as the 30-word
// row expects.
QString shortWords(int count)
{
    QString wordList;
    for (int i = 0; i < count; ++i)
        wordList += QStringLiteral("w%1||%2|%3;").arg(i).arg(i * 100).arg(i * 100 + 90);
    return wordList;
}

} // namespace

class TestSentenceSplitter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cutting_data()
    {
        QTest::addColumn<QString>("words");
        QTest::addColumn<QString>("cues");
        QTest::newRow("CJK comma cuts, no spaces")
            << "一||0|100;二||100|200;三|，|200|300;四||300|400;五|。|400|500"
            << "0-300 一二三\n300-500 四五";
        QTest::newRow("full stop does not cut, stripped at the end")
            << "hello||0|400;world|.|400|800" << "0-800 hello world";
        QTest::newRow("Latin comma ends its cue")
            << "Hi|,|0|300;there||300|600" << "0-300 Hi\n300-600 there";
        // a and b end at 2000; c ends at 4500 and crosses the limit, so the cut falls before c and
        // c starts the next cue.
        QTest::newRow("time limit cuts before the word that crossed it")
            << "a||0|1000;b||1000|2000;c||2000|4500;d||4500|5000" << "0-2000 a b\n2000-5000 c d";
        QTest::newRow("time limit at the last word keeps it")
            << "a||0|1000;b||1000|4500" << "0-4500 a b";
        // The word cap cuts after 25 words, giving 25 words and then 5.
        QTest::newRow("30 words give 25 and 5")
            << shortWords(30)
            << "0-2490 w0 w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11 w12 w13 w14 w15 w16 w17 w18 w19 w20 w21 w22 w23 w24\n"
               "2500-2990 w25 w26 w27 w28 w29";
        QTest::newRow("single word") << "alone|!|10|20" << "10-20 alone";
        QTest::newRow("no words") << "" << "";
        QTest::newRow("empty word ends the line at the time limit without losing the one before")
            << "你||0|1000;好||1000|2000;|，|2000|4500;吗||4500|5000" << "0-2000 你好\n2000-5000 吗";
        QTest::newRow("empty word adds nothing") << "a||0|100;||100|200;b||200|300" << "0-300 a b";
        QTest::newRow("marks with trailing space cut and leave no double space")
            << "hello|, |0|300;big||300|600;world|. |600|900" << "0-300 hello\n300-900 big world";
        QTest::newRow("kana joins tight") << "ありがとう||0|500;ございます|。|500|900" << "0-900 ありがとうございます";
        QTest::newRow("full-width punctuation words join tight")
            << "怒喊着||0|500;：||500|500;“||500|500;谁干的||500|900;”||900|900" << "0-900 怒喊着：“谁干的”";
        QTest::newRow("Latin word before Han keeps its space") << "hello||0|300;世界||300|600" << "0-600 hello 世界";
        QTest::newRow("Latin word before kana keeps its space")
            << "hello||0|300;ありがとう||300|600" << "0-600 hello ありがとう";
        QTest::newRow("Han word before Latin joins tight") << "世界||0|300;hello||300|600" << "0-600 世界hello";
        QTest::newRow("Latin words around a full-width mark join tight")
            << "hello||0|300;，||300|300;world||300|600" << "0-600 hello，world";
        QTest::newRow("kana before Han joins tight") << "この||0|300;世界||300|600" << "0-600 この世界";
        QTest::newRow("all trailing marks go") << "wait|...|0|300" << "0-300 wait";
        QTest::newRow("only marks give no cue") << "。|。|0|300" << "";
        QTest::newRow("line breaks inside a word") << "a\n\nb||0|300" << "0-300 a  b";
        QTest::newRow("control characters are no text") << QString::fromUtf8("a\tb\x01||0|300;\x7f\x02||300|600")
                                                          << "0-600 a b";
        // 360000000 ms is 100 hours, so both times clamp to 359999999, the last millisecond below
        // that.
        QTest::newRow("times past 99 hours stop there") << "late||360000000|400000000" << "359999999-359999999 late";
        QTest::newRow("negative and odd times read as 0") << "odd||-5|-1" << "0-0 odd";
        QTest::newRow("Hangul keeps spaces") << "안녕||0|300;하세요||300|600" << "0-600 안녕 하세요";
    }

    void cutting()
    {
        QFETCH(QString, words);
        QFETCH(QString, cues);
        QCOMPARE(describe(sentenceCues(sentenceOf(words))), cues);
    }

    // Numbers run across sentences; 0 ms and hours past one print in full;
    // the text equals the segment list's own SRT writer.
    void blocksAndSrtText()
    {
        // The second sentence starts at 3723000 ms, which is 1 h 2 min 3 s and prints as
        // 01:02:03,000; numbering goes on from the first sentence to 3.
        const QByteArray json = W::resultFile(
            {sentenceOf("first|，|0|500;second||500|900"), sentenceOf("晚||3723000|3723004")});
        QStringList blocks;
        QVERIFY(resultBlocks(QJsonDocument::fromJson(json).object(), &blocks));
        const QString text = srtText(blocks);
        QCOMPARE(text, QStringLiteral("1\n00:00:00,000 --> 00:00:00,500\nfirst\n\n"
                                      "2\n00:00:00,500 --> 00:00:00,900\nsecond\n\n"
                                      "3\n01:02:03,000 --> 01:02:03,004\n晚\n"));
        QList<ASRDataSeg> cues = sentenceCues(sentenceOf("first|，|0|500;second||500|900"));
        cues += sentenceCues(sentenceOf("晚||3723000|3723004"));
        QCOMPARE(text, ASRData(cues).toSrtText(ASRData::kSourceOnly));

        // splitSentence numbers from counter and advances it once per block: one cue takes 7 and
        // leaves 8.
        int counter = 7;
        QCOMPARE(splitSentence(sentenceOf("x||0|0"), counter),
                 QStringList{QStringLiteral("7\n00:00:00,000 --> 00:00:00,000\nx\n")});
        QCOMPARE(counter, 8);
    }

    void resultWithoutTranscripts()
    {
        // A transcripts value that is not an array makes resultBlocks fail and clears the stale
        // list; an empty array succeeds with no blocks and an empty SRT.
        QStringList blocks{QStringLiteral("stale")};
        QVERIFY(!resultBlocks(QJsonObject{{QStringLiteral("transcripts"), 3}}, &blocks));
        QVERIFY(blocks.isEmpty());
        QVERIFY(resultBlocks(QJsonObject{{QStringLiteral("transcripts"), QJsonArray()}}, &blocks));
        QCOMPARE(srtText(blocks), QString());
    }
};

CAPLUME_TEST_MAIN(TestSentenceSplitter)
#include "tst_sentencesplitter.moc"
