#include "widgets/qeditlabel.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTimer>

#include "core/global.h"

QEditLabel::QEditLabel(QWidget *parent)
    : QWidget(parent)
{
    m_stack = new QStackedWidget(this);
    m_label = new QLabel;
    m_label->setStyleSheet(QStringLiteral("background-color:#1d1d1f;color:#999999;text-align:center;"));
    m_label->setText(QStringLiteral("test"));
    m_label->setFocusPolicy(Qt::ClickFocus);
    m_edit = new QLineEdit;
    m_edit->setStyleSheet(QStringLiteral("background-color:#fff;"));

    m_stack->setGeometry(0, 0, scaled(111), scaled(20));
    m_label->installEventFilter(this);
    m_edit->installEventFilter(this);
    m_stack->addWidget(m_label);
    m_stack->addWidget(m_edit);
    m_stack->setCurrentWidget(m_label);
}

void QEditLabel::setText(const QString &text)
{
    if (m_label)
        m_label->setText(text);
}

QString QEditLabel::text() const
{
    return m_label ? m_label->text() : QString();
}

bool QEditLabel::isEditing() const
{
    return m_stack && m_stack->currentIndex() == 1;
}

void QEditLabel::startEdit()
{
    if (!m_stack || !m_label || !m_edit)
        return;
    m_edit->setText(m_label->text());
    m_editing = true;
    // The page is shown first: a hidden line edit cannot take the focus,
    // and the keys would go to whatever had it (the menu button).
    m_stack->setCurrentIndex(1);
    m_edit->selectAll();
    m_edit->setFocus(Qt::OtherFocusReason);
}

void QEditLabel::finishEdit()
{
    if (!m_edit)
        return;
    m_edit->setFocus(Qt::OtherFocusReason);
    m_edit->clearFocus();
}

void QEditLabel::commit()
{
    // Showing the label page takes the focus from the line edit, and that
    // focus-out arrives while the page is still changing: it belongs to the
    // edit being ended and must not report it a second time.
    if (!m_editing || !m_stack || !m_label || !m_edit)
        return;
    m_editing = false;
    const QString text = m_edit->text();
    m_label->setText(text);
    m_stack->setCurrentIndex(0);
    Q_EMIT modifyfilename(text);
}

bool QEditLabel::eventFilter(QObject *watched, QEvent *event)
{
    if (m_edit && watched == m_edit) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
                commit();
                // The key ends the edit and nothing else: passed on, it
                // would press whatever takes the focus next.
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // The window system may report the menu that started the edit
            // as the active window after it has closed: that is no move
            // away from the edit. Its window is made active again, and the
            // edit gets the keys back.
            const QWidget *active = QApplication::activeWindow();
            const bool closedPopup = static_cast<QFocusEvent *>(event)->reason() == Qt::ActiveWindowFocusReason
                                     && active && active->windowType() == Qt::Popup && !active->isVisible();
            if (closedPopup)
                QTimer::singleShot(0, m_edit, [edit = m_edit] {
                    if (edit && edit->isVisible())
                        edit->activateWindow();
                });
            else
                commit();
        }
    }
    return QWidget::eventFilter(watched, event);
}
