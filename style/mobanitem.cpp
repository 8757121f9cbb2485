/*
 * Keeps Global::m_listinfo built from three parts held in one function-local static: the
 * catalogue, the optional link item and the user's records. After every change the list is rebuilt
 * as their concatenation. Replacing a part schedules the old records for deleteLater, while clear
 * deletes them at once.
 */
#include "style/mobanitem.h"

#include "core/global.h"

mobanitem::mobanitem(QObject *parent)
    : QObject(parent)
{
}

namespace {

struct Parts
{
    QList<mobanitem *> catalogue;
    mobanitem *link = nullptr;
    bool linkShown = false;
    QList<mobanitem *> user;
    QString userId;
};

Parts &parts()
{
    static Parts p;
    return p;
}

void rebuild()
{
    Parts &p = parts();
    QList<mobanitem *> list = p.catalogue;
    // The link joins the list only after addCustomerItem, even if it already exists.
    if (p.linkShown && p.link)
        list.append(p.link);
    list.append(p.user);
    Global::m_listinfo = list;
}

void dispose(const QList<mobanitem *> &records)
{
    for (mobanitem *record : records)
        record->deleteLater();
}

mobanitem *makeLink()
{
    auto *link = new mobanitem;
    link->name = QStringLiteral("customer");
    link->thum = QStringLiteral(":/editor/image/right/customerweb.png");
    link->thum_loc = link->thum;
    // typenum 99 and frameNum 99 together make isLink() true.
    link->typenum = 99;
    link->frameNum = 99;
    return link;
}

} // namespace

void MobanList::replaceCatalogue(const QList<mobanitem *> &records)
{
    Parts &p = parts();
    dispose(p.catalogue);
    p.catalogue = records;
    QList<mobanitem *> kept;
    // The link is not in the user part, so it survives every catalogue change.
    for (mobanitem *record : qAsConst(p.user)) {
        if (record->typenum == 99)
            kept.append(record);
        else
            record->deleteLater();
    }
    p.user = kept;
    rebuild();
}

void MobanList::replaceUserRecords(const QList<mobanitem *> &records, const QString &openid)
{
    Parts &p = parts();
    dispose(p.user);
    p.user = records;
    p.userId = openid;
    rebuild();
}

QString MobanList::userRecordsId()
{
    return parts().userId;
}

void MobanList::addCustomerItem()
{
    Parts &p = parts();
    if (!p.link)
        p.link = makeLink();
    p.linkShown = true;
    rebuild();
}

QList<mobanitem *> MobanList::catalogue()
{
    return parts().catalogue;
}

QList<mobanitem *> MobanList::userRecords()
{
    return parts().user;
}

void MobanList::clear()
{
    Parts &p = parts();
    qDeleteAll(p.catalogue);
    qDeleteAll(p.user);
    delete p.link;
    // A fresh Parts also hides the link and empties the user id, so the next addCustomerItem makes
    // a new link.
    p = Parts();
    Global::m_listinfo.clear();
}
