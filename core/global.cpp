/*
 * Gives Global's static members their starting values. Service keys, the bucket and the template
 * and maker addresses are taken from AppConfig objects built while statics are initialized, before
 * main runs; the rest starts empty, null or at a fixed default and is changed at run time.
 */
#include "core/global.h"

#include "core/appconfig.h"

QString Global::m_version = QStringLiteral("3.5.38");
QString Global::ossAccessKeyId = AppConfig().ossAccessKeyId;
QString Global::ossAccessKeySecret = AppConfig().ossAccessKeySecret;
QString Global::ossEndpoint = AppConfig().ossEndpoint;
QString Global::ossBucketName = AppConfig().ossBucketName;
// Host name of the bucket under its endpoint: bucket "b" on endpoint "e" gives "b.e".
QString Global::ossBucketHost = AppConfig().ossBucketName + QLatin1Char('.') + AppConfig().ossEndpoint;
QString Global::organizationName = QStringLiteral("tarnwick");
QString Global::appName = QStringLiteral("orvane");
QString Global::mobanlistUrl = AppConfig().templateServer + QStringLiteral("/kelotemplate/listinfo.xml");
QString Global::customermobanUrl = AppConfig().templateServer + QStringLiteral("/kelotemplate/customerlistinfo.php");
QString Global::mobanloginUrl = AppConfig().makerSite + QStringLiteral("/kelo/programapi/app/?action=templatelogin&openid=");
QByteArray Global::codecName = QByteArrayLiteral("UTF-8");

// Starts at 2, so scaled(15) gives 30 until the scale is set.
float Global::m_scale = 2.0f;
QString Global::appDataPath;
QString Global::appDataPathMoban;
QString Global::appDataPathMp3;
QString Global::desktopPath;
QString Global::lastOpenPath;
QString Global::lastSubtitlePath;
QString Global::m_currentsrtfile;
QString Global::m_currentimgfile;
QString Global::m_currentdraftname;
QList<historyrecord *> Global::m_historylist;
QList<mobanitem *> Global::m_listinfo;
QString Global::m_openid;
QString Global::m_userphoto;
QString Global::m_username;
StyleParam Global::m_config_StyleParam;
StyleParam Global::m_recent_StyleParam1;
StyleParam Global::m_recent_StyleParam2;
bool Global::m_recentSlotFlag = true;
int Global::m_currentSubIndex = 1;
// Null until a list is assigned.
QList<SubtitleEntry *> *Global::p_videolist = nullptr;
// The two subtitle-language flags start opposite to each other.
bool Global::Ismorelanguagesub = true;
bool Global::Isonelanguagesub = false;
int Global::m_maxLineCount = 1;
bool Global::m_allMoveMode = false;
