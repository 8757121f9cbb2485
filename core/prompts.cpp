/*
 * Sends every question, file or colour choice and notice through one Handler: each free function
 * asks handler(), which gives the installed handler or else a DialogHandler that opens Qt's
 * standard dialogs. Notices are plain windows, and showing one returns at once. A function-local
 * list of guarded pointers holds the notices on screen, so that a twin is not shown twice and
 * closeNotices can take away those of one kind over one window. setHandler only swaps a pointer,
 * so an installed handler must outlive the calls made while it is in place.
 */
#include "core/prompts.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <QVariant>

#include "core/global.h"

namespace Prompts {

namespace {

// Names of the dynamic properties that each notice carries; alreadyShown reads the text back and
// closeNotices reads the kind.
const char kNoticeText[] = "noticeText";
const char kNoticeKind[] = "noticeKind";

// The notices on screen, so that one is not stacked on its twin.
QList<QPointer<QWidget>> &openNotices()
{
    // A QPointer turns null once its notice is deleted, which WA_DeleteOnClose brings about after
    // the notice closes; readers drop those nulls before looking.
    static QList<QPointer<QWidget>> notices;
    return notices;
}

bool alreadyShown(const QString &title, const QString &text)
{
    QList<QPointer<QWidget>> &notices = openNotices();
    // The nulls are removed first, so every pointer the loop dereferences is live.
    notices.removeAll(nullptr);
    // Only a visible notice with the same title and the same text counts. The kind is not
    // compared, so the same words sent under another kind are still skipped.
    for (const QPointer<QWidget> &shown : qAsConst(notices)) {
        if (shown->isVisible() && shown->windowTitle() == title
            && shown->property(kNoticeText).toString() == text)
            return true;
    }
    return false;
}

// A plain window, not a dialog: a dialog's default button and Escape would
// close it on the keys the user meant for the text box. It never takes the
// focus, so no key reaches it unless a window manager forces one there.
void showNotice(QWidget *parent, const QString &title, const QString &text, const QString &kind)
{
    if (alreadyShown(title, text))
        return;
    // The notice hangs on the caller's top-level window, not on the widget itself. With no parent
    // it is a window of its own, and closeNotices matches it under a null owner.
    QWidget *owner = parent ? parent->window() : nullptr;
    auto *notice = new QWidget(owner, Qt::Dialog | Qt::WindowDoesNotAcceptFocus);
    notice->setAttribute(Qt::WA_ShowWithoutActivating);
    notice->setAttribute(Qt::WA_DeleteOnClose);
    // Without this, closing a notice that happens to be the last visible window could end the
    // application.
    notice->setAttribute(Qt::WA_QuitOnClose, false);
    notice->setWindowModality(Qt::NonModal);
    notice->setFocusPolicy(Qt::NoFocus);
    notice->setWindowTitle(title);
    notice->setProperty(kNoticeText, text);
    notice->setProperty(kNoticeKind, kind);

    auto *icon = new QLabel;
    const int iconSize = scaled(32);
    icon->setPixmap(notice->style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(iconSize, iconSize));
    icon->setAlignment(Qt::AlignTop);
    auto *message = new QLabel(text);
    // Plain text, so a message holding angle brackets shows as written instead of being read as
    // markup.
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setMinimumWidth(scaled(280));
    auto *close = new QPushButton(QStringLiteral("确定"));
    // The button takes no focus and is no auto-default, so Enter or Space typed into another
    // window never presses it.
    close->setFocusPolicy(Qt::NoFocus);
    close->setAutoDefault(false);
    QObject::connect(close, &QPushButton::clicked, notice, &QWidget::close);

    auto *row = new QHBoxLayout;
    row->setSpacing(scaled(12));
    row->addWidget(icon);
    row->addWidget(message, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(notice);
    layout->addLayout(row);
    layout->addLayout(buttons);

    // The notice is sized before it is moved, so the centring uses its final size: its centre is
    // placed on the owner's centre.
    notice->adjustSize();
    if (owner)
        notice->move(owner->geometry().center() - notice->rect().center());
    // Listed before it is shown, so alreadyShown and closeNotices find it from now on.
    openNotices().append(notice);
    notice->show();
}

// The real dialogs.
class DialogHandler : public Handler
{
public:
    QMessageBox::StandardButton message(QWidget *parent, Kind kind, const QString &title,
                                        const QString &text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override
    {
        switch (kind) {
        case Kind::Information:
            return QMessageBox::information(parent, title, text, buttons, defaultButton);
        case Kind::Warning:
            return QMessageBox::warning(parent, title, text, buttons, defaultButton);
        case Kind::Critical:
            return QMessageBox::critical(parent, title, text, buttons, defaultButton);
        case Kind::Question:
            return QMessageBox::question(parent, title, text, buttons, defaultButton);
        }
        // Reached only with a value outside the four kinds; the answer is the same as when no
        // button was pressed.
        return QMessageBox::NoButton;
    }
    QString openFileName(QWidget *parent, const QString &caption, const QString &dir,
                         const QString &filter) override
    {
        return QFileDialog::getOpenFileName(parent, caption, dir, filter);
    }
    QStringList openFileNames(QWidget *parent, const QString &caption, const QString &dir,
                              const QString &filter) override
    {
        return QFileDialog::getOpenFileNames(parent, caption, dir, filter);
    }
    QString saveFileName(QWidget *parent, const QString &caption, const QString &dir,
                         const QString &filter, QString *selectedFilter) override
    {
        return QFileDialog::getSaveFileName(parent, caption, dir, filter, selectedFilter);
    }
    QString existingDirectory(QWidget *parent, const QString &caption, const QString &dir) override
    {
        return QFileDialog::getExistingDirectory(parent, caption, dir);
    }
    QColor color(const QColor &initial, QWidget *parent, const QString &title) override
    {
        return QColorDialog::getColor(initial, parent, title);
    }
    void notice(QWidget *parent, const QString &title, const QString &text, const QString &kind) override
    {
        showNotice(parent, title, text, kind);
    }
};

// The fallback handler lives for the whole program, so handler() always has an object to return.
DialogHandler realDialogs;
Handler *current = nullptr;

} // namespace

void setHandler(Handler *h)
{
    // The pointer is not owned; a nullptr makes handler() fall back to realDialogs.
    current = h;
}

Handler *handler()
{
    return current ? current : &realDialogs;
}

QMessageBox::StandardButton information(QWidget *parent, const QString &title, const QString &text,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton)
{
    return handler()->message(parent, Kind::Information, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton warning(QWidget *parent, const QString &title, const QString &text,
                                    QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton defaultButton)
{
    return handler()->message(parent, Kind::Warning, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton critical(QWidget *parent, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton defaultButton)
{
    return handler()->message(parent, Kind::Critical, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton defaultButton)
{
    return handler()->message(parent, Kind::Question, title, text, buttons, defaultButton);
}

QString getOpenFileName(QWidget *parent, const QString &caption, const QString &dir,
                        const QString &filter)
{
    return handler()->openFileName(parent, caption, dir, filter);
}

QStringList getOpenFileNames(QWidget *parent, const QString &caption, const QString &dir,
                             const QString &filter)
{
    return handler()->openFileNames(parent, caption, dir, filter);
}

QString getSaveFileName(QWidget *parent, const QString &caption, const QString &dir,
                        const QString &filter, QString *selectedFilter)
{
    return handler()->saveFileName(parent, caption, dir, filter, selectedFilter);
}

QString getExistingDirectory(QWidget *parent, const QString &caption, const QString &dir)
{
    return handler()->existingDirectory(parent, caption, dir);
}

QColor getColor(const QColor &initial, QWidget *parent, const QString &title)
{
    return handler()->color(initial, parent, title);
}

void notice(QWidget *parent, const QString &title, const QString &text, const QString &kind)
{
    handler()->notice(parent, title, text, kind);
}

void closeNotices(QWidget *parent, const QString &kind)
{
    // The owner is found the same way showNotice finds it, so any widget of that window may be
    // passed.
    QWidget *owner = parent ? parent->window() : nullptr;
    QList<QPointer<QWidget>> &notices = openNotices();
    notices.removeAll(nullptr);
    // The loop walks a copy, so closing notices cannot disturb the list it walks; the null check
    // still guards each entry.
    const QList<QPointer<QWidget>> shown = notices;
    for (const QPointer<QWidget> &notice : shown) {
        // Only notices with exactly this kind and this owner close. An empty kind matches the
        // notices shown with the default empty kind.
        if (notice && notice->parentWidget() == owner && notice->property(kNoticeKind).toString() == kind)
            notice->close();
    }
}

} // namespace Prompts
