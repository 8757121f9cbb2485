#ifndef HISTORYRECORD_H
#define HISTORYRECORD_H

#include <QPointer>
#include <QString>

class BottomsegForm;

// One editing draft: a row of the drafts table and an entry of
// Global::m_historylist, which owns it. The record owns its tile: freeing
// the record sends the tile away with deleteLater, so a tile whose own menu
// asked for the deletion is never destroyed inside its slot.
class historyrecord
{
public:
    historyrecord() = default;
    ~historyrecord();
    historyrecord(const historyrecord &) = delete;
    historyrecord &operator=(const historyrecord &) = delete;

    QString filename;     // draft name "yyyyMMddhhmmss"; keys its rows and files
    QString videoname;    // video or audio opened for it; empty until reported
    QString revideoname;  // display name; the draft name until renamed
    QString subtitlename; // subtitle file opened for it; empty until reported
    int Isdoublelanguage = 0;
    QPointer<BottomsegForm> tile;
};

#endif // HISTORYRECORD_H
