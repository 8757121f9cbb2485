/*
 * Frameless update dialog that shows the running version: a title row with a close button sits
 * above a centred message label, all painted over a background image. The layout is built in code,
 * and WindowDrag lets the dialog be moved without a system title bar.
 */
#include "home/upgradedialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/global.h"
#include "core/uilook.h"
#include "core/windowdrag.h"

UpgradeDialog::UpgradeDialog(QWidget *parent)
    : QDialog(parent), m_message(new QLabel(this)), m_close(new QPushButton(this))
{
    setWindowTitle(QStringLiteral("检查更新"));
    UiLook::makeFrameless(this);
    auto *title = new QLabel(QStringLiteral("检查更新"), this);
    title->setStyleSheet(QStringLiteral("color:#fff;"));
    // The close button takes no keyboard focus, so no focus frame is drawn on it.
    m_close->setFocusPolicy(Qt::NoFocus);
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setFixedSize(scaled(10), scaled(10));
    m_close->setStyleSheet(QStringLiteral(
        "QPushButton{border-image: url(:/about/image/close.png);color:#b2b2b2;}QPushButton:focus{outline: none;}"));
    m_message->setStyleSheet(QStringLiteral("color:#b2b2b2;"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setText(QStringLiteral("版本号: v ") + Global::m_version);

    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(title);
    titleRow->addStretch();
    titleRow->addWidget(m_close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(titleRow);
    // Stretch factor 1 gives the message all the height left below the title row.
    layout->addWidget(m_message, 1);
    resize(scaled(540), scaled(368));
    // Closing rejects the dialog, so exec returns QDialog::Rejected.
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    // Without a system frame this is what lets the user drag the dialog around.
    new WindowDrag(this, WindowDrag::ByStartPositions);
}

void UpgradeDialog::paintEvent(QPaintEvent *)
{
    UiLook::paintBackground(this, QStringLiteral(":/about/image/background.png"));
}
