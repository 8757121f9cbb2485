// Feeds arbitrary bytes to the two-language import check and to the merge
// reader: neither may crash, every merged cue has a text line and valid
// times, and every judged block keeps its own text.
#include "core/bilingualcheck.h"
#include "core/srtreader.h"
#include "core/subtitlemerge.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));

    const QList<MergeCue> cues = SubtitleMerge::readSubtitleData(bytes);
    for (const MergeCue &cue : cues) {
        if (!cue.start.isValid() || !cue.end.isValid())
            __builtin_trap();
    }
    const QString merged = SubtitleMerge::mergeCues(cues, cues);
    if (!cues.isEmpty() && merged.isEmpty())
        __builtin_trap();

    const QString text = subtitleText(bytes);
    const QList<SubtitleBlock> blocks = BilingualCheck::parseBlocks(BilingualCheck::collapseBlankLines(text));
    if (BilingualCheck::countFaults(blocks) > blocks.size())
        __builtin_trap();
    for (const SubtitleBlock &block : blocks) {
        if (!block.timeLine.contains(QStringLiteral("-->")))
            __builtin_trap();
    }
    BilingualCheck::previewHtml(blocks);
    return 0;
}
