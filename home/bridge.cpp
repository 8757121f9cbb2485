/*
 * Receives the account page's login and logout reports, keeps or clears the user's photo, name and
 * id in the shared Global fields, then emits a signal for listeners.
 */
#include "home/bridge.h"

#include <QDebug>

#include "core/global.h"

bridge::bridge(QObject *parent)
    : QObject(parent)
{
}

void bridge::getlogout()
{
    qDebug() << "用户退出信号";
    Global::m_username.clear();
    Global::m_userphoto.clear();
    Global::m_openid.clear();
    // Emitted only after clearing, so listeners already read empty values.
    Q_EMIT sendlogout();
}

void bridge::getuserinfo(QString photo, QString name, QString a3, QString a4, QString openid, QString a6)
{
    Q_UNUSED(a3)
    Q_UNUSED(a4)
    Q_UNUSED(a6)
    qDebug() << "getuserinfo" << photo << name << openid;
    Global::m_userphoto = photo;
    Global::m_username = name;
    Global::m_openid = openid;
    Q_EMIT senduserphoto();
}
