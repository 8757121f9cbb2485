/*
 * Formats a file's name and duration for the two labels of a recognition row.
 */
#include "speech/recognitionrowrules.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>

#include "core/global.h"

namespace RecognitionRowRules {

QString durationText(int seconds)
{
    const auto part = [](int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    // For 3725 s: 3725 / 3600 = 1, 3725 / 60 % 60 = 2 and 3725 % 60 = 5, giving "01:02:05".
    return part(seconds / 3600) + QLatin1Char(':') + part(seconds / 60 % 60) + QLatin1Char(':') + part(seconds % 60);
}

QString elidedFileName(const QString &path, const QFontMetrics &metrics, int width)
{
    // Only the name is measured, so a long folder path never takes up width.
    return metrics.elidedText(QFileInfo(path).fileName(), Qt::ElideRight, width);
}

void showFile(QLabel *nameLabel, QLabel *durationLabel, const QString &path, int seconds)
{
    durationLabel->setText(durationText(seconds));
    nameLabel->setText(elidedFileName(path, QFontMetrics(nameLabel->font()), scaled(330)));
}

} // namespace RecognitionRowRules
