#ifndef URLCATCHER_H
#define URLCATCHER_H

#include <QList>
#include <QObject>
#include <QUrl>

// Takes the addresses the program hands to the desktop, so that no browser or
// file manager starts: register it with QDesktopServices::setUrlHandler(
// scheme, &catcher, "open").
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }
};

#endif // URLCATCHER_H
