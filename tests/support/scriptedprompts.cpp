/*
 * Stands in for the program's message boxes, file dialogs and colour picker while a test runs. The
 * constructor installs this object as the Prompts handler and the destructor uninstalls it, so an
 * inner instance's end leaves none installed. Each call first appends an Asked record and then
 * answers from its queue, or with a neutral answer when the queue is empty. messages() later
 * filters those records down to the texts that were shown.
 */
#include "tests/support/scriptedprompts.h"

ScriptedPrompts::ScriptedPrompts()
{
    Prompts::setHandler(this);
}

ScriptedPrompts::~ScriptedPrompts()
{
    Prompts::setHandler(nullptr);
}

QStringList ScriptedPrompts::messages() const
{
    QStringList out;
    for (const Asked &a : asked) {
        // Only the message box kinds and notices count; records from file dialogs and the colour
        // picker are left out.
        if (a.what == QLatin1String("information") || a.what == QLatin1String("warning")
            || a.what == QLatin1String("critical") || a.what == QLatin1String("question")
            || a.what == QLatin1String("notice"))
            out << a.text;
    }
    return out;
}

QMessageBox::StandardButton ScriptedPrompts::message(QWidget *, Prompts::Kind kind, const QString &title,
                                                     const QString &text, QMessageBox::StandardButtons,
                                                     QMessageBox::StandardButton defaultButton)
{
    // Indexed by the Kind's integer value, so this order must match the order of the enum's
    // values.
    static const char *const names[] = {"information", "warning", "critical", "question"};
    asked.append({QString::fromLatin1(names[int(kind)]), title, text, QString()});
    if (!buttons.isEmpty())
        return buttons.dequeue();
    // With no scripted button, the call's default button answers, and a default of NoButton
    // becomes Ok.
    return defaultButton == QMessageBox::NoButton ? QMessageBox::Ok : defaultButton;
}

QString ScriptedPrompts::openFileName(QWidget *, const QString &caption, const QString &dir,
                                      const QString &filter)
{
    asked.append({QStringLiteral("open"), caption, dir, filter});
    return files.isEmpty() ? QString() : files.dequeue();
}

QStringList ScriptedPrompts::openFileNames(QWidget *, const QString &caption, const QString &dir,
                                           const QString &filter)
{
    asked.append({QStringLiteral("openMany"), caption, dir, filter});
    return fileLists.isEmpty() ? QStringList() : fileLists.dequeue();
}

QString ScriptedPrompts::saveFileName(QWidget *, const QString &caption, const QString &dir,
                                      const QString &filter, QString *selected)
{
    asked.append({QStringLiteral("save"), caption, dir, filter});
    // The filter is written back only when one was scripted, so an empty selectedFilter leaves the
    // caller's value as it was.
    if (selected && !selectedFilter.isEmpty())
        *selected = selectedFilter;
    return files.isEmpty() ? QString() : files.dequeue();
}

QString ScriptedPrompts::existingDirectory(QWidget *, const QString &caption, const QString &dir)
{
    asked.append({QStringLiteral("dir"), caption, dir, QString()});
    // Folder answers come from the same files queue as open and save answers, so queue them in the
    // order the prompts come.
    return files.isEmpty() ? QString() : files.dequeue();
}

QColor ScriptedPrompts::color(const QColor &initial, QWidget *, const QString &title)
{
    asked.append({QStringLiteral("color"), title, QString(), QString()});
    return colors.isEmpty() ? initial : colors.dequeue();
}

void ScriptedPrompts::notice(QWidget *, const QString &title, const QString &text, const QString &)
{
    asked.append({QStringLiteral("notice"), title, text, QString()});
}
