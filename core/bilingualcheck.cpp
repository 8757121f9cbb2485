#include "core/bilingualcheck.h"

#include "core/srtreader.h"
#include "core/subtitlewriter.h"

namespace BilingualCheck {

namespace {

const QLatin1String kArrow("-->");

} // namespace

QString collapseBlankLines(QString text)
{
    text.replace(QStringLiteral("\n\n\n\n"), QStringLiteral("\n\n"));
    text.replace(QStringLiteral("\n\n\n"), QStringLiteral("\n\n"));
    return text;
}

QString readFile(const QString &path, SubtitleFileStatus *status)
{
    return collapseBlankLines(readSubtitleText(path, status));
}

SubtitleBlock buildBlock(const QString &lines)
{
    SubtitleBlock block;
    bool timeSeen = false;
    int lineCount = 0;
    int from = 0;
    for (;;) {
        const int at = lines.indexOf(QLatin1Char('\n'), from);
        const int end = at < 0 ? lines.size() : at;
        const QString piece = lines.mid(from, end - from);
        if (!timeSeen && isNumberLine(piece)) {
            bool fits = false;
            const uint value = piece.trimmed().toUInt(&fits, 10);
            block.index = fits ? value : 0;
        } else if (piece.contains(kArrow)) {
            block.timeLine = piece;
            timeSeen = true;
        } else {
            block.text += piece;
            block.text += QLatin1Char('\n');
            if (!piece.isEmpty())
                ++lineCount;
        }
        if (at < 0)
            break;
        from = at + 1;
    }

    block.valid = lineCount == 2;
    block.display = block.valid ? block.text
                                : QStringLiteral("<font color=\"#FF0000\">") + block.text + QStringLiteral("</font>");
    return block;
}

QList<SubtitleBlock> parseBlocks(const QString &text)
{
    QList<SubtitleBlock> blocks;
    // The lines of the block being collected, each followed by "\n"; whether
    // one of them holds "-->" is kept as they come, so an empty line costs
    // nothing however long a block without time line grows.
    QString accumulator;
    bool hasArrow = false;
    int from = 0;
    const int size = text.size();
    while (from <= size) {
        int at = text.indexOf(QLatin1Char('\n'), from);
        if (at < 0)
            at = size;
        if (at > from) {
            const QStringRef piece = text.midRef(from, at - from);
            accumulator += piece;
            accumulator += QLatin1Char('\n');
            hasArrow = hasArrow || piece.contains(kArrow);
        } else if (hasArrow) {
            blocks.append(buildBlock(accumulator));
            accumulator.clear();
            hasArrow = false;
        }
        from = at + 1;
    }
    // The last block may lack the line break after it.
    if (hasArrow)
        blocks.append(buildBlock(accumulator));
    return blocks;
}

int countFaults(const QList<SubtitleBlock> &blocks)
{
    int faults = 0;
    for (const SubtitleBlock &block : blocks) {
        if (!block.valid)
            ++faults;
    }
    return faults;
}

QString previewHtml(const QList<SubtitleBlock> &blocks)
{
    // Each block is a paragraph of its own, its lines broken by line
    // separators: Qt lays a paragraph out as a whole, and one paragraph for
    // a whole file of <br> lines takes seconds to show.
    QString html = QStringLiteral("<p style=\"margin:0; white-space:pre-wrap\">");
    for (int i = 0; i < blocks.size(); ++i) {
        const SubtitleBlock &block = blocks.at(i);
        QString lines = QString::number(block.index) + QLatin1Char('\n') + block.timeLine + QLatin1Char('\n')
            + block.display;
        // The block's last line break is the paragraph's end.
        lines.remove(lines.lastIndexOf(QLatin1Char('\n')), 1);
        lines.replace(QLatin1Char('\n'), QChar(QChar::LineSeparator));
        if (i > 0)
            html += QLatin1Char('\n');
        html += lines;
    }
    html += QStringLiteral("</p>");
    return html;
}

QString faultTip(int errorCount)
{
    if (errorCount == 0)
        return QString();
    return QStringLiteral("发现") + QString::number(errorCount) + QStringLiteral("处错误，请修正.");
}

QString blocksText(const QList<SubtitleBlock> &blocks)
{
    QString text;
    int number = 0;
    for (const SubtitleBlock &block : blocks) {
        text += QString::number(number++);
        text += QLatin1Char('\n');
        text += block.timeLine;
        text += QLatin1Char('\n');
        text += block.text;
    }
    return text;
}

bool writeBlocks(const QString &path, const QList<SubtitleBlock> &blocks, QString *error)
{
    return writeTextFile(path, blocksText(blocks), QByteArrayLiteral("UTF-8"), false, LineEnds::CrLf, error);
}
} // namespace BilingualCheck
