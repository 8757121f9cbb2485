/*
 * Plain string and address rules for the account page's subtitle download: a suggested save path
 * built from the page's name and remembered folders, a suffix fix for the path the user picks, and
 * an http/https check made before anything is fetched.
 */
#include "account/accountrules.h"

#include <QFileInfo>

QString AccountRules::suggestedDownloadPath(const QString &name, const QString &lastOpenPath,
                                            const QString &lastSubtitlePath, const QString &desktopPath)
{
    QString base = name;
    base.remove(QStringLiteral("订单名称："));
    base = base.trimmed();
    // Example: "Movie.part1.mp4" keeps "Movie.part1"; a name with no dot stays whole.
    const int dot = base.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        base.truncate(dot);
    base.remove(QLatin1Char('/'));
    base.remove(QLatin1Char('\\'));
    // Leading dots go after the cut at the last dot, so "..hidden.txt" becomes "..hidden" and then
    // "hidden".
    int lead = 0;
    while (lead < base.size() && base.at(lead) == QLatin1Char('.'))
        ++lead;
    base = base.mid(lead).trimmed();

    QString folder;
    if (!lastOpenPath.isEmpty())
        folder = lastOpenPath + QLatin1Char('/');
    else if (!lastSubtitlePath.isEmpty())
        folder = lastSubtitlePath + QLatin1Char('/');
    else
        folder = desktopPath;
    if (base.isEmpty())
        return folder;
    return folder + base + QStringLiteral(".srt");
}

QString AccountRules::withSrtSuffix(const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    return path + QStringLiteral(".srt");
}

bool AccountRules::isFetchable(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}
