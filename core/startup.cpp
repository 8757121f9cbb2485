/*
 * Runs the program's startup in order: it prunes an old log file and sets the application
 * attributes and window-system choice that must come before the QApplication exists. It then
 * creates the application, sets the plugin path and installs the bundled font, the translator and
 * the configuration. Finally it shows the caller's home window centred and runs the event loop.
 * The log-age and font helpers are also callable on their own.
 */
#include "core/startup.h"

#include <QApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QScreen>
#include <QStandardPaths>
#include <QTranslator>
#include <QWidget>

#include "core/appconfig.h"
#include "platform/vlccommon.h"

namespace Startup {

QString logFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/logger.txt");
}

// Both times are cut to unsigned 32 bits before subtracting, so the difference wraps instead of
// going negative: created ten days before now gives 864000 / 86400 = 10, while created one second
// after now gives 4294967295 / 86400 = 49710.
quint32 logAgeDays(const QDateTime &created, const QDateTime &now)
{
    const quint32 createdSecs = quint32(created.toSecsSinceEpoch());
    const quint32 nowSecs = quint32(now.toSecsSinceEpoch());
    return quint32(nowSecs - createdSecs) / 86400u;
}

QDateTime creationTime(const QFileInfo &info)
{
    if (!info.exists())
        return QDateTime();
    const QDateTime birth = info.birthTime();
    // Birth time is invalid where the file system does not record it, and the last modification
    // then takes its place.
    if (birth.isValid())
        return birth;
    return info.lastModified();
}

bool pruneLogFile(const QString &path, const QDateTime &now)
{
    const QFileInfo info(path);
    // A missing file has no time: the count comes out large and the removal
    // does nothing.
    const QDateTime created = creationTime(info);
    const quint32 days = logAgeDays(created, now);
    qDebug() << "ruler===============" << days << now.toSecsSinceEpoch() << created.toSecsSinceEpoch();
    // Strictly more than 7 whole days: a file 7 days and 23 hours old counts as 7 and is kept.
    if (days > 7)
        return QFile::remove(path);
    return false;
}

QString installApplicationFont(const QString &fontFile)
{
    const int id = QFontDatabase::addApplicationFont(fontFile);
    // A negative id means the font database rejected the file, and the application font is left
    // unchanged.
    if (id < 0)
        return QString();
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty())
        return QString();
    const QString family = families.first();
    QFont font(family, 9);
    QApplication::setFont(font);
    // Requests for that family name fall back to the bundled family, so styles that name it still
    // draw with the installed font.
    QFont::insertSubstitution(QStringLiteral("微软雅黑"), family);
    return family;
}

namespace {

// The overlay window is placed over the video, which Wayland forbids.
void chooseWindowSystem()
{
    // A platform chosen explicitly in the environment is left alone.
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return;
    const QByteArray session = qgetenv("XDG_SESSION_TYPE");
    // Either sign of a Wayland session switches Qt to its X11 plugin.
    if (session == "wayland" || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

} // namespace

int run(int &argc, char **argv, const std::function<QWidget *()> &makeHome)
{
    QCoreApplication::setOrganizationName(QStringLiteral("tarnwick"));
    QCoreApplication::setApplicationName(QStringLiteral("orvane"));

    qDebug() << "===========start=============";
    const QString logPath = logFilePath();
    pruneLogFile(logPath, QDateTime::currentDateTime());
    qDebug() << logPath;

#ifdef Q_OS_WIN
    // These attributes take effect only when set before the QApplication is constructed, which is
    // why they and the platform choice come first.
    QCoreApplication::setAttribute(Qt::AA_UseOpenGLES, true);
#endif
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
    QCoreApplication::setAttribute(Qt::AA_X11InitThreads, true);
QT_WARNING_POP
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
    chooseWindowSystem();

    QApplication app(argc, argv);

    VlcCommon::setPluginPath(QCoreApplication::applicationDirPath() + QStringLiteral("/plugins"));
    qDebug() << "=================123";

    installApplicationFont(QCoreApplication::applicationDirPath() + QStringLiteral("/font/zh-hans.ttf"));

    // The translator lives on this stack frame until run returns, so it covers the whole event
    // loop.
    QTranslator translator;
    translator.load(QStringLiteral(":/qt_zh_CN.qm"));
    app.installTranslator(&translator);

    AppConfig::load(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                    + QStringLiteral("/config.ini"));

    QWidget *home = makeHome();
    home->show();
    // Centres on the primary screen's virtual desktop: a 1920×1080 desktop and an 800×600 window
    // give the position (560, 240).
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    home->move((desktop.width() - home->width()) / 2, (desktop.height() - home->height()) / 2);

    const int result = app.exec();
    // The home window is deleted after the loop ends but while app still exists, since app is
    // destroyed only when run returns.
    delete home;
    return result;
}

} // namespace Startup
