#ifndef DRAFTRULES_H
#define DRAFTRULES_H

#include <QRect>
#include <QSize>
#include <QString>

// Rules of the drafts strip that need no widget.
class DraftRules
{
public:
    // A tile's thumbnail keeps the aspect 112 : 60: the centred part of a
    // picture of this size that has that aspect (integer arithmetic). An empty
    // size gives an empty rectangle.
    static QRect cropRect(const QSize &picture);

    // A draft name that can safely name files in the data folder: not empty,
    // not "." or "..", and without a folder separator.
    static bool isPlainName(const QString &name);

    // A draft's file: folder + "//" + name + suffix (".srt", ".png").
    static QString draftFile(const QString &folder, const QString &name, const QString &suffix);

    // Paging the strip by four tile widths, held inside 0 and the maximum.
    static int pageLeft(int value, int tileWidth);
    static int pageRight(int value, int tileWidth, int maximum);

    // The picture-name suffix of a scaled look: "100", "125", "150" or "175"
    // when the truncated percentage is one of them, otherwise empty.
    static QString percentSuffix(float scale);

    // The style sheet of a tile's batch check box at the scale.
    static QString checkBoxStyleSheet(float scale);
};

#endif // DRAFTRULES_H
