#ifndef PROMPTS_H
#define PROMPTS_H

#include <QColor>
#include <QMessageBox>
#include <QString>
#include <QStringList>

class QWidget;

// The one way the program asks the user through standard message boxes,
// file dialogs and the colour dialog, and tells what comes up on its own
// through notices. Tests install a handler that answers.
namespace Prompts {

enum class Kind { Information, Warning, Critical, Question };

class Handler
{
public:
    virtual ~Handler() = default;
    virtual QMessageBox::StandardButton message(QWidget *parent, Kind kind, const QString &title,
                                                const QString &text,
                                                QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton defaultButton) = 0;
    virtual QString openFileName(QWidget *parent, const QString &caption, const QString &dir,
                                 const QString &filter) = 0;
    virtual QStringList openFileNames(QWidget *parent, const QString &caption, const QString &dir,
                                      const QString &filter) = 0;
    virtual QString saveFileName(QWidget *parent, const QString &caption, const QString &dir,
                                 const QString &filter, QString *selectedFilter) = 0;
    virtual QString existingDirectory(QWidget *parent, const QString &caption,
                                      const QString &dir) = 0;
    virtual QColor color(const QColor &initial, QWidget *parent, const QString &title) = 0;
    virtual void notice(QWidget *parent, const QString &title, const QString &text, const QString &kind) = 0;
};

// Installs a handler (not owned); nullptr brings back the real dialogs.
void setHandler(Handler *handler);
Handler *handler();

QMessageBox::StandardButton information(QWidget *parent, const QString &title, const QString &text,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
QMessageBox::StandardButton warning(QWidget *parent, const QString &title, const QString &text,
                                    QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
QMessageBox::StandardButton critical(QWidget *parent, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                     QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

QString getOpenFileName(QWidget *parent, const QString &caption, const QString &dir = QString(),
                        const QString &filter = QString());
QStringList getOpenFileNames(QWidget *parent, const QString &caption, const QString &dir = QString(),
                             const QString &filter = QString());
QString getSaveFileName(QWidget *parent, const QString &caption, const QString &dir = QString(),
                        const QString &filter = QString(), QString *selectedFilter = nullptr);
QString getExistingDirectory(QWidget *parent, const QString &caption, const QString &dir = QString());
QColor getColor(const QColor &initial, QWidget *parent, const QString &title = QString());

// Tells something that came up on its own (a failed autosave, a store
// write) while the user may be typing: the window comes up over the
// parent's without taking the keyboard, no key closes it, only a click on
// its button does. Returns at once. The same notice already on screen is
// not shown a second time. `kind` names what it tells, so that the notices
// of one kind can be taken away together.
void notice(QWidget *parent, const QString &title, const QString &text, const QString &kind = QString());
// Takes away the notices of that kind shown over the parent's window: what
// they told is over, or the window is put away. Other notices stay.
void closeNotices(QWidget *parent, const QString &kind);

} // namespace Prompts

#endif // PROMPTS_H
