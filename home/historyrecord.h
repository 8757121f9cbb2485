#ifndef HISTORYRECORD_H
#define HISTORYRECORD_H

#include <QString>

// One editing draft: a row of the drafts table and an entry of
// Global::m_historylist, which owns it.
class historyrecord
{
public:
    QString filename;     // draft name "yyyyMMddhhmmss"; keys its rows and files
    QString videoname;    // video or audio opened for it; empty until reported
    QString revideoname;  // display name; the draft name until renamed
    QString subtitlename; // subtitle file opened for it; empty until reported
    int Isdoublelanguage = 0;
};

#endif // HISTORYRECORD_H
