#ifndef BILINGUALCHECK_H
#define BILINGUALCHECK_H

#include <QList>
#include <QString>

#include "core/srtreader.h"

// One block of a two-language SRT text under check.
struct SubtitleBlock
{
    // What the preview shows for the text: the text itself, wrapped in red
    // when faulty.
    QString display;
    // The text lines, each followed by "\n", then one more "\n" for the
    // block's end, so lines A and B give "A\nB\n\n".
    QString text;
    // The line holding "-->", verbatim.
    QString timeLine;
    // The number line's value; 0 without a number line or when it does not
    // fit in 32 bits.
    quint32 index = 0;
    bool valid = false;
};

// Checks the blocks of a two-language SRT file: a block is valid when it has
// exactly two non-empty text lines.
namespace BilingualCheck {

// The file's text as the shared line reader gives it (every line end as
// "\n", each line decoded on its own), then runs of blank lines shortened.
// Empty unless the status is Read.
QString readFile(const QString &path, SubtitleFileStatus *status = nullptr);

// Shortens blank-line runs: "\n\n\n\n" to "\n\n", then "\n\n\n" to "\n\n".
QString collapseBlankLines(QString text);

// Splits the text into blocks, each closed by an empty line (or the end of
// the text) once it holds a "-->" line, and judges them. Lines of a block
// without a time line are carried into the next block.
QList<SubtitleBlock> parseBlocks(const QString &text);

// Builds one block from its lines (each followed by "\n"). A number line
// before the time line is the number; after it, it is text.
SubtitleBlock buildBlock(const QString &lines);

int countFaults(const QList<SubtitleBlock> &blocks);

// The preview as HTML: number, time line and text of every block, a line
// each, an empty line after each block; markup in the text takes effect.
QString previewHtml(const QList<SubtitleBlock> &blocks);

// "发现N处错误，请修正."; empty for no fault.
QString faultTip(int errorCount);

// The blocks as the editor reads them, numbered from 0, LF line ends.
QString blocksText(const QList<SubtitleBlock> &blocks);

// Writes the blocks as UTF-8 without byte-order mark, every line end CR LF,
// through a save file; false when the file cannot be written completely.
bool writeBlocks(const QString &path, const QList<SubtitleBlock> &blocks, QString *error = nullptr);
} // namespace BilingualCheck

#endif // BILINGUALCHECK_H
