#ifndef BRIDGE_H
#define BRIDGE_H

#include <QObject>
#include <QString>

// The object the account page's script reaches over the web channel: the
// page reports the logged-in user and the logout through it.
class bridge : public QObject
{
    Q_OBJECT

public:
    explicit bridge(QObject *parent = nullptr);

Q_SIGNALS:
    void senduserphoto();
    void sendlogout();

public Q_SLOTS:
    void getlogout();
    // Avatar address, account string, two unused values, the user id, one
    // unused value: the order in which the page sends them.
    void getuserinfo(QString photo, QString name, QString a3, QString a4, QString openid, QString a6);
};

#endif // BRIDGE_H
