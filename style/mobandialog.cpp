/*
 * A frameless dialog that wraps a ListMobanForm under a title row with a close button. Picking a
 * thumbnail sends its index to TemplateRules::chooseTemplate, and only a true result is passed on
 * as sendstylechange; the close button rejects the dialog. The grid is laid out only when
 * refreshList, a scroll or the grid's refresh button asks for it.
 */
#include "style/mobandialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/global.h"
#include "core/uilook.h"
#include "core/windowdrag.h"
#include "style/listmobanform.h"
#include "style/templaterules.h"

MobanDialog::MobanDialog(QWidget *parent)
    : QDialog(parent), m_list(new ListMobanForm(this)), m_close(new QPushButton(this))
{
    setWindowTitle(QStringLiteral("模板"));
    UiLook::makeFrameless(this);
    auto *title = new QLabel(QStringLiteral("模板"), this);
    title->setObjectName(QStringLiteral("label_title"));
    m_close->setObjectName(QStringLiteral("pushButton_close"));
    UiLook::styleTitleRow(nullptr, title, m_close, nullptr);
    m_list->setObjectName(QStringLiteral("widget_list"));
    // The grid has a fixed size, so adjustSize fits the dialog around the grid and the title row.
    m_list->setFixedSize(scaled(348), scaled(320));

    auto *row = new QHBoxLayout;
    row->addWidget(title);
    row->addStretch();
    row->addWidget(m_close);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(scaled(12), scaled(12), scaled(12), scaled(12));
    layout->addLayout(row);
    layout->addWidget(m_list);
    adjustSize();
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_list, &ListMobanForm::sendindex, this, &MobanDialog::recvindex);
    // Dragging by the title moves the dialog.
    new WindowDrag(this, WindowDrag::ByPressPosition, title);
}

void MobanDialog::refreshList()
{
    m_list->showAllTypes(0);
}

void MobanDialog::recvindex(int index)
{
    if (TemplateRules::chooseTemplate(index))
        emit sendstylechange();
}

void MobanDialog::paintEvent(QPaintEvent *)
{
    UiLook::paintRoundedPanel(this, QColor(43, 43, 46));
}
