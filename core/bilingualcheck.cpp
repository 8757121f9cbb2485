#include "core/bilingualcheck.h"

#include "core/subtitlewriter.h"

#include "core/srtreader.h"

#include <QFile>
#include <QStringList>

namespace BilingualCheck {

namespace {

bool isDigitsOnly(const QString &piece)
{
    if (piece.isEmpty())
        return false;
    for (const QChar c : piece) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

const QString kArrow = QStringLiteral("-->");

} // namespace

QString collapseBlankLines(QString text)
{
    text.replace(QStringLiteral("\n\n\n\n"), QStringLiteral("\n\n"));
    text.replace(QStringLiteral("\n\n\n"), QStringLiteral("\n\n"));
    return text;
}

QString readFile(const QString &path, bool *ok)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (ok)
            *ok = false;
        return QString();
    }
    QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);

    QString text;
    text.reserve(bytes.size());
    int from = 0;
    while (from < bytes.size()) {
        int end = bytes.indexOf('\n', from);
        const bool hasBreak = end >= 0;
        if (!hasBreak)
            end = bytes.size();
        int length = end - from;
        if (length > 0 && bytes.at(from + length - 1) == '\r')
            --length;
        text += decodeSubtitleLine(QByteArray::fromRawData(bytes.constData() + from, length));
        if (hasBreak)
            text += QLatin1Char('\n');
        from = end + 1;
    }
    if (ok)
        *ok = true;
    return collapseBlankLines(text);
}

SubtitleBlock buildBlock(const QString &lines)
{
    SubtitleBlock block;
    bool timeSeen = false;
    const QStringList pieces = lines.split(QLatin1Char('\n'));
    for (const QString &piece : pieces) {
        if (!timeSeen && isDigitsOnly(piece)) {
            bool fits = false;
            const uint value = piece.toUInt(&fits, 10);
            block.index = fits ? value : 0;
        } else if (piece.contains(kArrow)) {
            block.timeLine = piece;
            timeSeen = true;
        } else {
            block.text += piece;
            block.text += QLatin1Char('\n');
        }
    }

    int lineCount = 0;
    for (const QString &line : block.text.split(QLatin1Char('\n'))) {
        if (!line.isEmpty())
            ++lineCount;
    }
    block.valid = lineCount == 2;
    const QString escaped = block.text.toHtmlEscaped();
    block.display = block.valid ? escaped
                                : QStringLiteral("<font color=\"#FF0000\">") + escaped + QStringLiteral("</font>");
    return block;
}

QList<SubtitleBlock> parseBlocks(const QString &text)
{
    QList<SubtitleBlock> blocks;
    QString accumulator;
    for (const QString &piece : text.split(QLatin1Char('\n'))) {
        if (!piece.isEmpty()) {
            accumulator += piece;
            accumulator += QLatin1Char('\n');
        } else if (accumulator.contains(kArrow)) {
            blocks.append(buildBlock(accumulator));
            accumulator.clear();
        }
    }
    // The last block may lack the line break after it.
    if (accumulator.contains(kArrow))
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
    QString html;
    for (const SubtitleBlock &block : blocks) {
        html += QString::number(block.index);
        html += QLatin1Char('\n');
        html += block.timeLine.toHtmlEscaped();
        html += QLatin1Char('\n');
        html += block.display;
    }
    html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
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

bool writeBlocks(const QString &path, const QList<SubtitleBlock> &blocks)
{
    return writeTextFile(path, blocksText(blocks), QByteArrayLiteral("UTF-8"), false);
}


} // namespace BilingualCheck
