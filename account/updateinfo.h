#ifndef UPDATEINFO_H
#define UPDATEINFO_H

#include <QString>

// One version entry of the update description.
struct updateinfo
{
    QString Ver;
    QString Size;
    QString ReleaseDate;
    QString Info; // the note lines, each ended by "\n"
    // The entry's own installer and its MD5: only the entry being installed
    // gives the address and the digest to check.
    QString DLURL;
    QString DLMD5;
    bool IsMustUpdate = false; // "IsMustUpdate" is "1"
};

#endif // UPDATEINFO_H
