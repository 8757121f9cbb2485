#ifndef ACCOUNTRULES_H
#define ACCOUNTRULES_H

#include <QString>
#include <QUrl>

// The account page's download request over plain values.
class AccountRules
{
public:
    // The file name offered for a page's download: the page's name without
    // "订单名称：", trimmed and cut before its last ".", then stripped of
    // folder separators and leading dots so it stays a visible file in the
    // folder, plus ".srt". The folder is the last opened one, else the last
    // subtitle folder, else the Desktop (whose path ends in "/"). An empty
    // name offers the folder alone.
    static QString suggestedDownloadPath(const QString &name, const QString &lastOpenPath,
                                         const QString &lastSubtitlePath, const QString &desktopPath);

    // The chosen file with ".srt" added when it has no suffix.
    static QString withSrtSuffix(const QString &path);

    // Only http and https addresses are fetched.
    static bool isFetchable(const QUrl &url);
};

#endif // ACCOUNTRULES_H
