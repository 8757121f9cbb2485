#ifndef SCRIPTEDPROMPTS_H
#define SCRIPTEDPROMPTS_H

#include <QList>
#include <QQueue>
#include <QStringList>

#include "core/prompts.h"

// Answers the program's message boxes and file dialogs from queues and
// records every question and notice. Installed for its lifetime.
class ScriptedPrompts : public Prompts::Handler
{
public:
    struct Asked
    {
        QString what; // "information", "warning", "critical", "question", "notice", "open", "openMany", "save", "dir", "color"
        QString title;
        QString text; // message text, or the dialog's start folder
        QString filter;
    };

    ScriptedPrompts();
    ~ScriptedPrompts() override;
    ScriptedPrompts(const ScriptedPrompts &) = delete;
    ScriptedPrompts &operator=(const ScriptedPrompts &) = delete;

    // Queued answers; an empty queue answers with the default button (or Ok),
    // an empty file name or the initial colour.
    QQueue<QMessageBox::StandardButton> buttons;
    QQueue<QString> files;
    QQueue<QStringList> fileLists;
    QQueue<QColor> colors;
    QString selectedFilter;

    QList<Asked> asked;

    // The texts of the message boxes and notices shown so far.
    QStringList messages() const;

    QMessageBox::StandardButton message(QWidget *parent, Prompts::Kind kind, const QString &title,
                                        const QString &text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override;
    QString openFileName(QWidget *parent, const QString &caption, const QString &dir,
                         const QString &filter) override;
    QStringList openFileNames(QWidget *parent, const QString &caption, const QString &dir,
                              const QString &filter) override;
    QString saveFileName(QWidget *parent, const QString &caption, const QString &dir,
                         const QString &filter, QString *selectedFilter) override;
    QString existingDirectory(QWidget *parent, const QString &caption, const QString &dir) override;
    QColor color(const QColor &initial, QWidget *parent, const QString &title) override;
    void notice(QWidget *parent, const QString &title, const QString &text, const QString &kind) override;
};

#endif // SCRIPTEDPROMPTS_H
