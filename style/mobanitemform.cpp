/*
 * One grid thumbnail. setItem keeps a weak pointer to the record and shows its local thumbnail as
 * the button's border image. A click reports where that record sits in Global::m_listinfo at that
 * moment.
 */
#include "style/mobanitemform.h"
#include "ui_mobanitemform.h"

#include <QFileInfo>

#include "core/global.h"
#include "style/mobanitem.h"

MobanItemForm::MobanItemForm(QWidget *parent)
    : QWidget(parent), ui(new Ui::MobanItemForm)
{
    ui->setupUi(this);
    ui->pushButton->setFixedSize(scaled(156), scaled(56));
    ui->pushButton->setCursor(Qt::PointingHandCursor);
    ui->horizontalLayout->setContentsMargins(scaled(12), 0, 0, scaled(12));
}

MobanItemForm::~MobanItemForm()
{
    delete ui;
}

void MobanItemForm::setItem(mobanitem *record)
{
    m_item = record;
    if (!record)
        return;
    const QString path = record->thum_loc;
    const QDateTime time = QFileInfo(path).lastModified();
    // As long as the shown path is null, the sheet is set on every call. The same path with a
    // newer file time also sets it again.
    if (path == m_shownPath && time == m_shownTime && !m_shownPath.isNull())
        return;
    m_shownPath = path;
    m_shownTime = time;
    ui->pushButton->setStyleSheet(QStringLiteral("QPushButton{border-image: url(") + path
                                  + QStringLiteral(");color:#fff}"));
}

void MobanItemForm::on_pushButton_clicked()
{
    if (!m_item)
        return;
    // Looked up at click time because the list may have been rebuilt. -1 means the record left the
    // list, and then nothing is sent.
    const int index = Global::m_listinfo.indexOf(m_item.data());
    if (index >= 0)
        emit sendindex(index);
}
