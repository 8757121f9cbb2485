#ifndef RECOGNITIONROWRULES_H
#define RECOGNITIONROWRULES_H

#include <QString>

class QFontMetrics;
class QLabel;

// The file summary both recognition rows show: name and total duration.
namespace RecognitionRowRules {

// "hh:mm:ss"; each part at least two digits, hours not capped (360000 s
// gives "100:00:00").
QString durationText(int seconds);

// The file name of the path (never its folder), elided at the right to fit
// the width in the font.
QString elidedFileName(const QString &path, const QFontMetrics &metrics, int width);

// Puts the elided name (330 x scale wide, in the label's font) and the
// duration into the two labels.
void showFile(QLabel *nameLabel, QLabel *durationLabel, const QString &path, int seconds);

} // namespace RecognitionRowRules

#endif // RECOGNITIONROWRULES_H
