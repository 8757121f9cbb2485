#include "style/mobandialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/global.h"
#include "core/uilook.h"
#include "core/windowdrag.h"

MobanDialog::MobanDialog(QWidget *parent)
    : QDialog(parent), m_list(new QListWidget(this)), m_close(new QPushButton(this))
{
    setWindowTitle(QStringLiteral("模板"));
    UiLook::makeFrameless(this);
    auto *title = new QLabel(QStringLiteral("模板"), this);
    title->setObjectName(QStringLiteral("label_title"));
    m_close->setObjectName(QStringLiteral("pushButton_close"));
    UiLook::styleTitleRow(nullptr, title, m_close, nullptr);
    m_list->setObjectName(QStringLiteral("listWidget"));
    m_list->setStyleSheet(QStringLiteral("QListWidget{background:rgb(31,31,33);color:#b2b2b2;border:none;}"));

    auto *row = new QHBoxLayout;
    row->addWidget(title);
    row->addStretch();
    row->addWidget(m_close);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(scaled(12), scaled(12), scaled(12), scaled(12));
    layout->addLayout(row);
    layout->addWidget(m_list);
    resize(scaled(677), scaled(478));
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    new WindowDrag(this, WindowDrag::ByPressPosition, title);
}

QStringList MobanDialog::kindCaptions()
{
    return {QStringLiteral("简约"), QStringLiteral("风景"), QStringLiteral("美食"),
            QStringLiteral("交通"), QStringLiteral("其它"), QStringLiteral("自定义")};
}

void MobanDialog::refreshList()
{
    m_list->clear();
    m_list->addItems(kindCaptions());
}

void MobanDialog::paintEvent(QPaintEvent *)
{
    UiLook::paintRoundedPanel(this, QColor(43, 43, 46));
}
