/*
 * Implements the UpdateRules helpers as functions of their arguments only, with no state besides
 * two compiled patterns. The update description is parsed from XML into records per version and
 * sorted newest first by numeric version keys. From those records the code picks the record to
 * install and builds the release notes. The rest checks digests and download addresses, chooses
 * which address a fetch or retry uses, names the installer file and scales the progress bar.
 */
#include "account/updaterules.h"

#include "account/accountrules.h"

#include <QDomDocument>
#include <QDomElement>
#include <QFileInfo>
#include <QRegularExpression>
#include <QVector>

#include <limits>

namespace {

constexpr qint64 kUnknownTotal = 0x1400000; // 20 MiB
constexpr qint64 kGrowth = 0x200000;        // 2 MiB

// The components of a dotted version; empty when the text is not one.
QVector<qint64> components(const QString &version)
{
    // Each dot-separated part must be 1 to 9 ASCII digits. One bad part, such as in "3..5", "3.5a"
    // or "3.", empties the whole result, so the text keys as version 0.
    QVector<qint64> parts;
    const QString text = version.trimmed();
    if (text.isEmpty())
        return parts;
    for (const QStringRef &part : text.splitRef(QLatin1Char('.'))) {
        // Nine digits keep every component far from overflow.
        if (part.isEmpty() || part.size() > 9)
            return {};
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return {};
        }
        parts.append(part.toLongLong());
    }
    return parts;
}

// A missing attribute reads as an empty string. Every child element adds its "Info" attribute and
// a newline, whatever its tag name.
updateinfo readEntry(const QDomElement &entry)
{
    updateinfo record;
    record.Ver = entry.attribute(QStringLiteral("Ver"));
    record.Size = entry.attribute(QStringLiteral("Size"));
    record.ReleaseDate = entry.attribute(QStringLiteral("ReleaseDate"));
    record.IsMustUpdate = entry.attribute(QStringLiteral("IsMustUpdate")) == QLatin1String("1");
    record.DLURL = entry.attribute(QStringLiteral("DLURL"));
    record.DLMD5 = entry.attribute(QStringLiteral("DLMD5"));
    for (QDomElement line = entry.firstChildElement(); !line.isNull(); line = line.nextSiblingElement())
        record.Info += line.attribute(QStringLiteral("Info")) + QLatin1Char('\n');
    return record;
}

} // namespace

// When setContent fails, the result keeps wellFormed false and has no records. Each matching
// platform entry overwrites lastVersion, so the last one wins, while the records of all matching
// entries accumulate. The comparison is exact, so `platform` must already be lower case.
UpdateRules::Description UpdateRules::parse(const QByteArray &xml, const QString &platform)
{
    Description description;
    QDomDocument document;
    if (!document.setContent(xml))
        return description;
    description.wellFormed = true;
    const QDomElement root = document.documentElement();
    for (QDomElement entry = root.firstChildElement(); !entry.isNull(); entry = entry.nextSiblingElement()) {
        if (entry.attribute(QStringLiteral("Name")).toLower() != platform)
            continue;
        description.lastVersion = entry.attribute(QStringLiteral("LastVersion"));
        for (QDomElement version = entry.firstChildElement(); !version.isNull();
             version = version.nextSiblingElement())
            description.records.append(readEntry(version));
    }
    sortNewestFirst(description.records);
    return description;
}

UpdateRules::VersionKey UpdateRules::versionToInt(const QString &version)
{
    VersionKey key = components(version);
    while (!key.isEmpty() && key.last() == 0)
        key.removeLast();
    return key;
}

// After pass i, position i holds the greatest key from i onward. For example, 1,3,2 becomes 3,1,2
// at i=0 and then 3,2,1 at i=1. Equal keys are never swapped, but the order is not stable.
void UpdateRules::sortNewestFirst(QList<updateinfo> &records)
{
    for (int i = 0; i < records.size(); ++i) {
        VersionKey remembered = versionToInt(records.at(i).Ver);
        for (int j = i + 1; j < records.size(); ++j) {
            const VersionKey key = versionToInt(records.at(j).Ver);
            if (remembered < key) {
                records.swapItemsAt(i, j);
                remembered = key;
            }
        }
    }
}

int UpdateRules::foundEntry(const Description &description, const QString &current)
{
    if (description.lastVersion.isEmpty() || !isNewer(description.lastVersion, current))
        return -1;
    for (int i = 0; i < description.records.size(); ++i) {
        if (description.records.at(i).Ver == description.lastVersion)
            return i;
    }
    return -1;
}

// Each Info line already ends in a newline, so the extra "\n\n" leaves a blank line between
// versions. Records that are equal, older or malformed are skipped.
QString UpdateRules::buildReleaseNotes(const QList<updateinfo> &records, const QString &current)
{
    QString notes;
    for (const updateinfo &record : records) {
        if (isNewer(record.Ver, current))
            notes += QStringLiteral("Ver: ") + record.Ver + QStringLiteral(" (Build: ") + record.ReleaseDate
                + QStringLiteral(")\n") + record.Info + QStringLiteral("\n\n");
    }
    return notes;
}

bool UpdateRules::isDigest(const QString &text)
{
    static const QRegularExpression digest(QStringLiteral("^[0-9A-Fa-f]{32}$"));
    return digest.match(text).hasMatch();
}

QString UpdateRules::downloadAddress(const updateinfo &entry)
{
    // The trimmed text is what is returned. Strict parsing makes a malformed address fail instead
    // of being repaired.
    const QString address = entry.DLURL.trimmed();
    return AccountRules::isFetchable(QUrl(address, QUrl::StrictMode)) ? address : QString();
}

// A counter below 2, including a negative one, gives the first address. A counter of 2 with a
// single address gives empty.
QString UpdateRules::currentDownloadURL(int retryCounter, const QStringList &urls)
{
    if (retryCounter < 2 && !urls.isEmpty())
        return urls.first();
    if ((retryCounter == 2 || retryCounter == 3) && urls.size() >= 2)
        return urls.at(1);
    return QString();
}

bool UpdateRules::retryAfterFailure(int retryCounterBefore, int addressCount)
{
    // With zero or one address the limit is 2, so failures at counters 0 and 1 retry and a failure
    // at 2 does not. With two addresses the limit is 4.
    return retryCounterBefore < qMax(2, 2 * addressCount);
}

QUrl UpdateRules::descriptionUrl(int hostCounter, const QString &makerSite, const QString &productSite,
                                 const QString &makerSecondSite)
{
    // Any counter from 2 upward uses the second maker site. Trailing slashes are stripped so the
    // joined path has a single slash. The product site's path omits the folder the maker sites
    // use.
    QString base = hostCounter == 0 ? makerSite : hostCounter == 1 ? productSite : makerSecondSite;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return QUrl(base + (hostCounter == 1 ? QStringLiteral("/kelo_check_update.xml")
                                          : QStringLiteral("/kelo/kelo_check_update.xml")));
}

bool UpdateRules::isAskable(const QUrl &url)
{
    const QString host = url.host().toLower();
    return AccountRules::isFetchable(url) && host != QLatin1String("invalid")
        && !host.endsWith(QLatin1String(".invalid"));
}

QByteArray UpdateRules::storedDescription(const QByteArray &reply)
{
    // Decoding and re-encoding as UTF-8 replaces invalid byte sequences. The text is then cut at
    // the first zero byte, or kept whole when there is none.
    const QByteArray text = QString::fromUtf8(reply).toUtf8();
    const int zero = text.indexOf('\0');
    return zero < 0 ? text : text.left(zero);
}

QString UpdateRules::installerFileName(const QString &url)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]{1,16}$"));
    // The suffix is taken after the last dot of the path's file name, so "a.tar.gz" gives "gz". No
    // dot, or a suffix that is not 1 to 16 ASCII letters or digits, gives plain "update".
    const QString suffix = QFileInfo(QUrl(url).fileName()).suffix();
    if (!plain.match(suffix).hasMatch())
        return QStringLiteral("update");
    return QStringLiteral("update.") + suffix;
}

UpdateRules::Bar UpdateRules::bar(qint64 received, qint64 total)
{
    // Example: a total of 0 becomes 20971520; with 21000000 received, the maximum becomes
    // 23068672.
    if (total < 1)
        total = kUnknownTotal;
    qint64 maximum = total;
    if (received >= total)
        maximum += kGrowth;
    qint64 value = qMax<qint64>(0, received);
    // Both values are divided by 1024 together until each fits an int, which keeps their ratio.
    // For example, 3 GiB becomes 3145728. A negative received count was already clamped to 0.
    while (maximum > std::numeric_limits<int>::max() || value > std::numeric_limits<int>::max()) {
        maximum /= 1024;
        value /= 1024;
    }
    return {int(maximum), int(value)};
}

QString UpdateRules::downloadHint(const QString &downloadPage)
{
    // The page is HTML-escaped before it fills both %1 places, so a quote cannot end the href
    // attribute.
    const QString page = downloadPage.toHtmlEscaped();
    return QStringLiteral("<i style=\"color:#cbcbcb;font-style:normal;\">提示: 如果下载失败, 请登录官网进行下载升级。</i>"
                          "<br/>下载地址: <a style=\"color:#d1d1d1;font-style:normal;\" href=\"%1\"> %1 </a>")
        .arg(page);
}
