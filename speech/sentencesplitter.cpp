/*
 * Turns one recognition result into numbered SRT cue blocks. Each sentence's words are cleaned,
 * timed and joined into lines. A line closes at a cut mark, once it spans 4 seconds, once it
 * passes 25 words, or at the sentence's last word. Trailing marks are stripped and empty lines are
 * dropped. resultBlocks walks every transcript and sentence in order with one counter starting at
 * 1, and srtText joins the blocks with the blank line SRT puts between cues.
 */
#include "speech/sentencesplitter.h"

#include <QJsonArray>

#include <algorithm>

namespace {

const int kLineSpanMs = 4000;
const int kMaxWords = 25;

bool isCutMark(const QString &mark)
{
    static const QString marks = QStringLiteral(",，;；。!！?？");
    // Only a mark of exactly one character cuts a line, so "?!" or "..." does not.
    return mark.size() == 1 && marks.contains(mark.at(0));
}

bool isEndMark(QChar c)
{
    // A wider set than the cut marks: "." and ":" never end a line themselves, but are still
    // stripped from its end.
    static const QString marks = QStringLiteral(",，;；。!！?？:：.");
    return marks.contains(c);
}

bool hasHan(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
            return true;
    }
    return false;
}

// Full-width punctuation stands without spaces around it.
bool isWideMark(uint c)
{
    return (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF00 && c <= 0xFF65) || c == 0x30FB || c == 0x201C || c == 0x201D
        || c == 0x2018 || c == 0x2019;
}

bool isKana(uint c)
{
    return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF);
}

bool isHanOrKana(uint c)
{
    return isKana(c) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF)
        || (c >= 0x20000 && c <= 0x2FA1F);
}

uint firstChar(const QString &text)
{
    if (text.isEmpty())
        return 0;
    const QChar c = text.at(0);
    // A surrogate pair is decoded to its code point so that the ranges above 0xFFFF in isHanOrKana
    // can match.
    if (c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate())
        return QChar::surrogateToUcs4(c, text.at(1));
    return c.unicode();
}

uint lastChar(const QString &text)
{
    const int n = text.size();
    if (n == 0)
        return 0;
    const QChar c = text.at(n - 1);
    if (c.isLowSurrogate() && n > 1 && text.at(n - 2).isHighSurrogate())
        return QChar::surrogateToUcs4(text.at(n - 2), c);
    return c.unicode();
}

// SRT readers take two-digit hours: later times stop at 99:59:59,999.
const int kLatestMs = 99 * 3600000 + 59 * 60000 + 59999;

int timeOf(const QJsonValue &value)
{
    const double ms = value.toDouble();
    // Missing, non-numeric, negative and NaN times all become 0.
    if (!(ms > 0))
        return 0;
    return ms >= kLatestMs ? kLatestMs : int(ms);
}

// A line break inside a word would end the cue block early, and other
// control characters are no text: breaks and tabs become spaces, the rest go.
QString oneLine(const QJsonValue &value)
{
    QString text = value.toString();
    const auto isControl = [](QChar c) {
        return c.unicode() < 0x20 || c.unicode() == 0x7F || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator;
    };
    // Text without control characters is only trimmed; otherwise a cleaned copy is built, so
    // "a\nb" becomes "a b".
    if (std::none_of(text.cbegin(), text.cend(), isControl))
        return text.trimmed();
    QString clean;
    clean.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t') || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            clean += QLatin1Char(' ');
        else if (!isControl(c))
            clean += c;
    }
    return clean.trimmed();
}

struct Word
{
    QString text;
    QString mark;
    int begin = 0;
    int end = 0;
};

} // namespace

QList<ASRDataSeg> sentenceCues(const QJsonObject &sentence)
{
    const QJsonArray array = sentence.value(QLatin1String("words")).toArray();
    QVector<Word> words;
    words.reserve(array.size());
    for (const QJsonValue &value : array) {
        const QJsonObject object = value.toObject();
        words.append({oneLine(object.value(QLatin1String("text"))),
                      oneLine(object.value(QLatin1String("punctuation"))),
                      timeOf(object.value(QLatin1String("begin_time"))),
                      timeOf(object.value(QLatin1String("end_time")))});
    }

    QList<ASRDataSeg> cues;
    QString line;
    int wordCount = 0;
    int lineStart = -1;
    const int last = words.size() - 1;
    for (int i = 0; i <= last; ++i) {
        const Word &word = words.at(i);
        if (lineStart < 0)
            lineStart = word.begin;
        // The line as it stood before this word, restored if the word has to move to the next
        // line.
        const QString before = line;
        const int countBefore = wordCount;
        if (!word.text.isEmpty()) {
            ++wordCount;
            line += word.text;
            line += word.mark;
            if (i != last) {
                // A word without Han is followed by a space, except next to a
                // full-width mark (which may come as a word of its own) and
                // within Japanese, which runs kana on without spaces.
                int next = i + 1;
                // Empty-text words are skipped, so the spacing decision looks at the next word
                // that adds text.
                while (next <= last && words.at(next).text.isEmpty())
                    ++next;
                const uint leftEnd = lastChar(word.mark.isEmpty() ? word.text : word.mark);
                const uint rightStart = next <= last ? firstChar(words.at(next).text) : 0;
                // Example: "hello" before "world" gets a space, while "你好" before "world", or a
                // kana word before a Han word, gets none.
                const bool tight = hasHan(word.text) || isWideMark(leftEnd) || isWideMark(rightStart)
                    || (isKana(leftEnd) && isHanOrKana(rightStart));
                if (!tight)
                    line += QLatin1Char(' ');
            }
        }

        bool cut = true;
        bool takeBack = false;
        if (!word.text.isEmpty() && isCutMark(word.mark)) {
        } else if (qint64(word.end) - lineStart >= kLineSpanMs && wordCount > 1) {
            takeBack = i != last;
        } else if (wordCount > kMaxWords) {
            takeBack = i != last;
        } else if (i != last) {
            cut = false;
        }
        if (!cut)
            continue;

        int lineEnd = word.end;
        if (takeBack) {
            line = before;
            wordCount = countBefore;
            // With the word taken back, the cue ends where the previous word ended.
            lineEnd = i > 0 ? words.at(i - 1).end : word.end;
        }
        QString text = line.trimmed();
        // Every trailing mark goes: "好。。" must not end its line in "。".
        while (!text.isEmpty() && isEndMark(text.at(text.size() - 1))) {
            text.chop(1);
            text = text.trimmed();
        }
        if (!text.isEmpty()) {
            ASRDataSeg cue;
            cue.original_subtitle = text;
            cue.start_time = lineStart;
            cue.end_time = lineEnd;
            cues.append(cue);
        }
        line.clear();
        wordCount = 0;
        lineStart = -1;
        // Stepping back makes the loop treat the same word again as the first word of a fresh
        // line.
        if (takeBack)
            --i;
    }
    return cues;
}

QString srtBlock(int number, const ASRDataSeg &cue)
{
    QString block;
    block.reserve(40 + cue.original_subtitle.size());
    block += QString::number(number);
    block += QLatin1Char('\n');
    block += cue.srtTimeLine();
    block += QLatin1Char('\n');
    block += cue.original_subtitle;
    block += QLatin1Char('\n');
    return block;
}

QStringList splitSentence(const QJsonObject &sentence, int &counter)
{
    QStringList blocks;
    const QList<ASRDataSeg> cues = sentenceCues(sentence);
    // The counter is passed by reference, so numbering continues across sentences.
    for (const ASRDataSeg &cue : cues)
        blocks.append(srtBlock(counter++, cue));
    return blocks;
}

bool resultBlocks(const QJsonObject &result, QStringList *blocks)
{
    blocks->clear();
    const QJsonValue transcripts = result.value(QLatin1String("transcripts"));
    // Only a missing or non-array "transcripts" fails; an empty array succeeds with no blocks.
    if (!transcripts.isArray())
        return false;
    int counter = 1;
    for (const QJsonValue &transcript : transcripts.toArray()) {
        for (const QJsonValue &sentence : transcript.toObject().value(QLatin1String("sentences")).toArray())
            blocks->append(splitSentence(sentence.toObject(), counter));
    }
    return true;
}

QString srtText(const QStringList &blocks)
{
    // Each block already ends in a newline, so joining with another one leaves a blank line
    // between cues.
    return blocks.join(QLatin1Char('\n'));
}
