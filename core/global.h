#ifndef GLOBAL_H
#define GLOBAL_H

#include <QByteArray>
#include <QList>
#include <QString>

#include "core/styleparam.h"

class SubtitleEntry;
class historyrecord;
class mobanitem;

// Program-wide state: static members only, read and changed in place by the
// panels on the GUI thread. Worker threads get a snapshot before they start.
class Global
{
public:
    Global() = delete;

    // Fixed at start (service addresses and keys come from config.ini).
    static QString m_version;
    static QString ossAccessKeyId;
    static QString ossAccessKeySecret;
    static QString ossEndpoint;
    static QString ossBucketName;
    static QString ossBucketHost;
    static QString organizationName;
    static QString appName;
    static QString mobanlistUrl;
    static QString customermobanUrl;
    static QString mobanloginUrl;
    static QByteArray codecName;

    // Run-time state.
    static float m_scale;
    static QString appDataPath;
    static QString appDataPathMoban;
    static QString appDataPathMp3;
    static QString desktopPath;
    static QString lastOpenPath;
    static QString lastSubtitlePath;
    static QString m_currentsrtfile;
    static QString m_currentimgfile;
    static QString m_currentdraftname;
    static QList<historyrecord *> m_historylist;
    static QList<mobanitem *> m_listinfo;
    static QString m_openid;
    static QString m_userphoto;
    static QString m_username;
    static StyleParam m_config_StyleParam;
    static StyleParam m_recent_StyleParam1;
    static StyleParam m_recent_StyleParam2;
    static bool m_recentSlotFlag;
    static int m_currentSubIndex;
    static QList<SubtitleEntry *> *p_videolist;
    static bool Ismorelanguagesub;
    static bool Isonelanguagesub;
    static int m_maxLineCount;
    static bool m_allMoveMode;
};

// A fixed pixel size of the UI, multiplied by the scale and truncated.
inline int scaled(int n)
{
    return int(n * Global::m_scale);
}

#endif // GLOBAL_H
