#include "speech/ffanyidialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "core/global.h"
#include "core/uilook.h"
#include "core/windowdrag.h"
#include "home/logindialog.h"

FfanyiDialog::FfanyiDialog(QWidget *parent)
    : QDialog(parent),
      m_path(new QLineEdit(this)),
      m_source(new QTextBrowser(this)),
      m_translation(new QTextBrowser(this)),
      m_progress(new QProgressBar(this)),
      m_cancel(new QPushButton(QStringLiteral("取消"), this))
{
    setWindowTitle(QStringLiteral("字幕翻译"));
    UiLook::makeFrameless(this);
    auto *title = new QLabel(QStringLiteral("字幕翻译"), this);
    title->setStyleSheet(QStringLiteral("color:#fff;"));
    auto *close = new QPushButton(this);
    close->setFocusPolicy(Qt::NoFocus);
    close->setCursor(Qt::PointingHandCursor);
    close->setFixedSize(scaled(10), scaled(10));
    close->setStyleSheet(QStringLiteral(
        "QPushButton{border-image: url(:/about/image/close.png);color:#b2b2b2;}QPushButton:focus{outline: none;}"));
    m_path->setReadOnly(true);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_cancel->setFixedSize(scaled(111), scaled(25));
    m_cancel->setCursor(Qt::PointingHandCursor);
    m_cancel->setEnabled(false);

    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(title);
    titleRow->addStretch();
    titleRow->addWidget(close);
    auto *panes = new QHBoxLayout;
    panes->addWidget(m_source);
    panes->addWidget(m_translation);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(titleRow);
    layout->addWidget(m_path);
    layout->addLayout(panes);
    layout->addWidget(m_progress);
    layout->addLayout(buttons);
    resize(scaled(850), scaled(550));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    new WindowDrag(this, WindowDrag::ByPressPosition, title);
}

void FfanyiDialog::resetDialog()
{
    m_progress->setValue(0);
    m_cancel->setEnabled(false);
    m_path->clear();
    m_source->clear();
    m_translation->clear();
}

void FfanyiDialog::setLoginDialog(LoginDialog *dialog)
{
    m_loginDialog = dialog;
}

void FfanyiDialog::paintEvent(QPaintEvent *)
{
    UiLook::paintRoundedPanel(this, QColor(43, 43, 46));
}
