#ifndef UPDATERULES_H
#define UPDATERULES_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVector>

#include "account/updateinfo.h"

// The update check's rules over plain values: reading the description,
// comparing versions, the notes, the entry to install, the addresses asked
// and the download bar's arithmetic.
class UpdateRules
{
public:
    struct Description
    {
        bool wellFormed = false;
        QString lastVersion;       // "LastVersion" of the platform entry
        QList<updateinfo> records; // newest first
    };

    // Reads an update description; only the platform entries whose "Name"
    // lower-cased equals `platform` count. Anything that is not well-formed
    // XML gives an empty description.
    static Description parse(const QByteArray &xml, const QString &platform);

    // A comparable key of a dotted numeric version: its components with the
    // trailing zeros dropped, so keys compare component by component with
    // missing ones as 0: 3.10.0 > 3.6.0 > 3.5.38 == 3.5.38.0. A text that
    // does not read as numbers is version 0, never newer than a real one.
    using VersionKey = QVector<qint64>;
    static VersionKey versionToInt(const QString &version);
    static bool isNewer(const QString &version, const QString &than)
    {
        return versionToInt(than) < versionToInt(version);
    }

    // Newest first, by one exchange pass per position.
    static void sortNewestFirst(QList<updateinfo> &records);

    // The record to install: the one whose "Ver" is "LastVersion" when that
    // is newer than the running version; -1 when there is none.
    static int foundEntry(const Description &description, const QString &current);

    // "Ver: <v> (Build: <date>)\n<notes>\n\n" for every record newer than
    // the running version, in list order.
    static QString buildReleaseNotes(const QList<updateinfo> &records, const QString &current);

    // 32 hexadecimal digits, any case.
    static bool isDigest(const QString &text);
    // The entry's "DLURL" when it is an http or https address; else empty.
    static QString downloadAddress(const updateinfo &entry);

    // Which address a download attempt uses: the first for attempts 0 and 1,
    // the second for attempts 2 and 3; empty when there is none.
    static QString currentDownloadURL(int retryCounter, const QStringList &urls);
    // Whether a failed attempt is followed by another one.
    static bool retryAfterFailure(int retryCounterBefore, int addressCount);

    // The description address asked at each turn: the maker's first site,
    // the product site, then the maker's second site (twice).
    static QUrl descriptionUrl(int hostCounter, const QString &makerSite, const QString &productSite,
                               const QString &makerSecondSite);
    // False for addresses under the reserved ".invalid" domain (the
    // configuration's placeholders) and for anything but http and https:
    // they are not asked at all.
    static bool isAskable(const QUrl &url);
    // What is stored as update.xml: the reply read as UTF-8 text, up to its
    // first zero character.
    static QByteArray storedDescription(const QByteArray &reply);

    // "update" plus the suffix of the address's file name, so the desktop
    // knows what the file is.
    static QString installerFileName(const QString &url);

    // The download bar for bytes received and the reported total (below 1:
    // unknown): against 20 MiB when unknown, 2 MiB more once the total is
    // reached. Values past what a bar holds are scaled down together.
    struct Bar
    {
        int maximum = 0;
        int value = 0;
    };
    static Bar bar(qint64 received, qint64 total);

    // The download dialog's hint with the link to the maker's download page.
    static QString downloadHint(const QString &downloadPage);
};

#endif // UPDATERULES_H
