#ifndef BRIDGE_H
#define BRIDGE_H

#include <QObject>
#include <QString>

// The object the account page's script reaches over the web channel: the
// page reports the logged-in user and the logout through it and asks for
// small actions; the program answers the page through sigYourName.
class bridge : public QObject
{
    Q_OBJECT

public:
    explicit bridge(QObject *parent = nullptr);

Q_SIGNALS:
    void sigYourName(QString text);
    void senduserphoto();
    void sendlogout();
    void sendaction(QString action, QString url, QString name);

public Q_SLOTS:
    void getYourName();
    void getlogout();
    void getCoordinate(QString a, QString b);
    // Avatar address, account string, two unused values, the user id, one
    // unused value: the order in which the page sends them.
    void getuserinfo(QString photo, QString name, QString a3, QString a4, QString openid, QString a6);
    void getaction(QString action, QString url, QString name);
};

#endif // BRIDGE_H
