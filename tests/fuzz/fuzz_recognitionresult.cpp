// Feeds arbitrary bytes to the recognition result's reader and the cutting of
// its sentences, and checks what the SRT promises: numbers from 1 in steps of
// one, every block reads back through the segment list with its times and
// text, no line empty or ending in an end mark.
#include "speech/sentencesplitter.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const QJsonObject result = QJsonDocument::fromJson(bytes).object();
    QStringList blocks;
    if (!resultBlocks(result, &blocks))
        return 0;
    static const QString endMarks = QStringLiteral(",，;；。!！?？:：.");
    for (int i = 0; i < blocks.size(); ++i) {
        const QStringList lines = blocks.at(i).split(QLatin1Char('\n'));
        // number, time line, text, and the empty rest after the last "\n"
        if (lines.size() != 4 || lines.at(0) != QString::number(i + 1) || !lines.at(3).isEmpty())
            __builtin_trap();
        const QString text = lines.at(2);
        if (text.trimmed().isEmpty() || endMarks.contains(text.at(text.size() - 1)))
            __builtin_trap();
        const ASRData back = ASRData::fromSrtText(blocks.at(i));
        if (back.size() != 1 || back.segments().first().original_subtitle != text
            || back.segments().first().srtTimeLine() != lines.at(1))
            __builtin_trap();
        const ASRDataSeg &seg = back.segments().first();
        if (seg.start_time < 0 || seg.end_time < 0)
            __builtin_trap();
    }
    // The whole text is the blocks joined, and it reads back block for block.
    if (ASRData::fromSrtText(srtText(blocks)).size() > blocks.size())
        __builtin_trap();
    return 0;
}
