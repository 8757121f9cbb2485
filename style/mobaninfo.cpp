/*
 * Owns the download thread, starting it on construction and deleting it on destruction.
 */
#include "style/mobaninfo.h"

#include "style/mobanthread.h"

MobanInfo::MobanInfo(QObject *parent)
    : QObject(parent), m_thread(new MobanThread)
{
    m_thread->start(QThread::InheritPriority);
}

MobanInfo::~MobanInfo()
{
    delete m_thread;
}
