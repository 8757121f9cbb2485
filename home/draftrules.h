#ifndef DRAFTRULES_H
#define DRAFTRULES_H

#include <QByteArray>
#include <QDateTime>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>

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

    // A new draft's name: the time "yyyyMMddhhmmss" from `stamp` on, a
    // second later each time, that no listed draft has and whose thumbnail
    // file this call creates exclusively. The file is the name's claim: a
    // second copy of the program starting a draft in the same second fails
    // to create it and takes the next name, so no two drafts share a file.
    // A folder that refuses new files (full, read-only) leaves the name
    // unclaimed but usable; the autosave then reports its failure.
    static QString claimDraftName(const QString &folder, QDateTime stamp,
                                  const std::function<bool(const QString &)> &listed);

    // What a draft's file holds, to tell later whether another copy of the
    // program changed it: a hash of its bytes; empty when nothing stands
    // there; a mark of its own for something that is not a regular file or
    // cannot be read. Never read through a link.
    static QByteArray fingerprint(const QString &path);

    // True when the folder holds a draft's subtitle file or thumbnail (a
    // name of the form "yyyyMMddhhmmss"): a store without its drafts table
    // beside them has lost its drafts.
    static bool hasDraftFiles(const QString &folder);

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
