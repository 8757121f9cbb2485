/*
 * Static helpers for the drafts strip with no state between calls: thumbnail cropping, paging
 * limits, the names, paths and fingerprints of a draft's files, and scale-dependent check-box
 * looks. claimDraftName builds its paths through draftFile and lets the file system decide between
 * running copies. checkBoxStyleSheet picks its pictures through percentSuffix.
 */
#include "home/draftrules.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtGlobal>

QRect DraftRules::cropRect(const QSize &picture)
{
    const int w = picture.width();
    const int h = picture.height();
    if (w <= 0 || h <= 0)
        return QRect();
    // 64-bit products: a picture larger than 2^31 / 112 must not wrap.
    if (qint64(h) * 112 < qint64(w) * 60) {
        const int cw = int(qint64(h) * 112 / 60);
        return QRect((w - cw) / 2, 0, cw, h);
    }
    // Otherwise the full width stays and the top and bottom are trimmed: 1920x1080 gives ch 1028
    // at y 26.
    const int ch = int(qint64(w) * 60 / 112);
    return QRect(0, (h - ch) / 2, w, ch);
}

bool DraftRules::isPlainName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

QString DraftRules::draftFile(const QString &folder, const QString &name, const QString &suffix)
{
    // The doubled slash resolves like a single one on POSIX paths.
    return folder + QStringLiteral("//") + name + suffix;
}

QString DraftRules::claimDraftName(const QString &folder, QDateTime stamp,
                                   const std::function<bool(const QString &)> &listed)
{
    const QString format = QStringLiteral("yyyyMMddhhmmss");
    // There is no upper bound. The loop ends only on a name that is not listed and whose thumbnail
    // either gets created or cannot be created while nothing stands there.
    for (;; stamp = stamp.addSecs(1)) {
        const QString name = stamp.toString(format);
        if (listed(name))
            continue;
        QFile claim(draftFile(folder, name, QStringLiteral(".png")));
        // NewOnly fails when the file already exists. The created file stays empty and is closed
        // when claim leaves scope.
        if (claim.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return name;
        // Creation failed with nothing at the path, so the folder refuses new files. The name is
        // returned rather than tried forever.
        if (!claim.exists())
            return name;
    }
}

QByteArray DraftRules::fingerprint(const QString &path)
{
    const QFileInfo info(path);
    // A dangling link does not exist but still stands there, so it gets the unreadable mark rather
    // than empty.
    if (!info.exists() && !info.isSymLink())
        return QByteArray();
    const QByteArray unreadable = QByteArrayLiteral("not a readable file");
    // Links, folders and devices are never opened.
    if (info.isSymLink() || !info.isFile())
        return unreadable;
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // addData reads the whole file and fails on a read error.
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return unreadable;
    return hash.result();
}

bool DraftRules::hasDraftFiles(const QString &folder)
{
    // The name patterns only prefilter. The regex demands exactly 14 digits: "12345678901234.png"
    // matches, "copy.png" does not.
    static const QRegularExpression draftName(QStringLiteral("^\\d{14}\\.(srt|png)$"));
    const QStringList files = QDir(folder).entryList({QStringLiteral("*.srt"), QStringLiteral("*.png")},
                                                     QDir::Files);
    for (const QString &file : files) {
        if (draftName.match(file).hasMatch())
            return true;
    }
    return false;
}

int DraftRules::pageLeft(int value, int tileWidth)
{
    // Value 300 with tile width 100 gives max(-100, 0) = 0.
    return qMax(value - 4 * tileWidth, 0);
}

int DraftRules::pageRight(int value, int tileWidth, int maximum)
{
    const int next = value + 4 * tileWidth;
    // Value 300, tile width 100, maximum 600: next is 700, so 600 is returned.
    return next >= maximum ? maximum : next;
}

QString DraftRules::percentSuffix(float scale)
{
    // The cast truncates: 1.25 gives 125, while 1.3 gives 130 and so an empty suffix.
    const int percent = int(scale * 100);
    for (int step : {100, 125, 150, 175}) {
        if (percent == step)
            return QString::number(step);
    }
    return QString();
}

QString DraftRules::checkBoxStyleSheet(float scale)
{
    // An empty suffix yields the plain names "uncheck.png" and "radioselect.png".
    const QString unchecked = QStringLiteral("uncheck%1.png").arg(percentSuffix(scale));
    const QString checked = QStringLiteral("radioselect%1.png").arg(percentSuffix(scale));
    // Hover and pressed use the same picture as the plain state, so the indicator does not change
    // under the mouse.
    return QStringLiteral("QCheckBox{color:rgb(128,128,128);}"
                          "QCheckBox::indicator:unchecked {image: url(:/first/svg/%1); } "
                          "QCheckBox::indicator:unchecked:hover {image: url(:/first/svg/%1); } "
                          "QCheckBox::indicator:unchecked:pressed {image: url(:/first/svg/%1); }"
                          "QCheckBox::indicator:checked {image: url(:/first/svg/%2); } "
                          "QCheckBox::indicator:checked:hover {image: url(:/first/svg/%2); } "
                          "QCheckBox::indicator:checked:pressed {image: url(:/first/svg/%2); }")
        .arg(unchecked, checked);
}
