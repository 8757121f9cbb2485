#ifndef DRAFTRULES_H
#define DRAFTRULES_H

#include <QRect>
#include <QSize>
#include <QString>

// Rules of the drafts strip that need no widget.
namespace DraftRules {

// A tile's thumbnail keeps the aspect 112 : 60: the centred part of a
// picture of this size that has that aspect (integer arithmetic). An empty
// size gives an empty rectangle.
QRect cropRect(const QSize &picture);

// A draft name that can safely name files in the data folder: not empty,
// not "." or "..", and without a folder separator.
bool isPlainName(const QString &name);

// A draft's file: folder + "//" + name + suffix (".srt", ".png").
QString draftFile(const QString &folder, const QString &name, const QString &suffix);

// Paging the strip by four tile widths, held inside 0 and the maximum.
int pageLeft(int value, int tileWidth);
int pageRight(int value, int tileWidth, int maximum);

// The picture-name suffix of a scaled look: "100", "125", "150" or "175"
// when the truncated percentage is one of them, otherwise empty.
QString percentSuffix(float scale);

// The style sheet of a tile's batch check box at the scale.
QString checkBoxStyleSheet(float scale);

} // namespace DraftRules

#endif // DRAFTRULES_H
