#include "core/helpers.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>
#include <QWidget>

void centerWidget(QWidget *widget)
{
    if (!widget)
        return;
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    widget->move(area.width() / 2 - widget->width() / 2, area.height() / 2 - widget->height() / 2);
}

namespace {

// Asks the file manager over D-Bus; false when no file manager answered.
bool askFileManager(const QString &method, const QString &path)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), method);
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace

void showInExplorer(const QString &path)
{
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    const bool isDir = info.isDir();
    const QString absolute = info.absoluteFilePath();
    if (askFileManager(isDir ? QStringLiteral("ShowFolders") : QStringLiteral("ShowItems"), absolute))
        return;
    const QString folder = isDir ? absolute : info.absolutePath();
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void openUrl(const QString &url)
{
    const QUrl parsed(url, QUrl::TolerantMode);
    if (!parsed.isValid() || parsed.isEmpty())
        return;
    QDesktopServices::openUrl(parsed);
}
