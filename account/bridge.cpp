/*
 * Slots that the account page's script calls over the web channel: each one records or clears the
 * user in Global's shared fields, or passes the call on, then emits a signal that the login dialog
 * listens to.
 */
#include "account/bridge.h"

#include <QDebug>

#include "core/global.h"
#include "core/prompts.h"

bridge::bridge(QObject *parent)
    : QObject(parent)
{
}

void bridge::getYourName()
{
    emit sigYourName(QStringLiteral("hello, world!"));
}

void bridge::getlogout()
{
    qDebug() << "用户退出信号";
    // The user fields are cleared before sendlogout, so its listeners already see no user.
    Global::m_username.clear();
    Global::m_userphoto.clear();
    Global::m_openid.clear();
    emit sendlogout();
}

void bridge::getCoordinate(QString a, QString b)
{
    Q_UNUSED(a)
    Q_UNUSED(b)
    Prompts::information(nullptr, QStringLiteral("QMessageBox::information"),
                         QStringLiteral("get point from BaiduMap"));
}

void bridge::getuserinfo(QString photo, QString name, QString a3, QString a4, QString openid, QString a6)
{
    Q_UNUSED(a6)
    qDebug() << "getuserinfo" << photo << name << a3 << a4 << openid;
    // Stored before senduserphoto, so its listeners read the new user from Global.
    Global::m_userphoto = photo;
    Global::m_username = name;
    Global::m_openid = openid;
    emit senduserphoto();
}

void bridge::getaction(QString action, QString url, QString name)
{
    qDebug() << "getaction==========================" << action;
    emit sendaction(action, url, name);
}
