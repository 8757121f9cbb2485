#ifndef STARTUP_H
#define STARTUP_H

#include <QDateTime>
#include <QString>

#include <functional>

class QFileInfo;
class QWidget;

namespace Startup {

// The log file "logger.txt" in the user's Documents folder.
QString logFilePath();

// Whole days from created to now in unsigned 32-bit seconds, as the log rule
// counts them: a time in the future wraps to a large count.
quint32 logAgeDays(const QDateTime &created, const QDateTime &now);

// The file's birth time where the file system keeps one, else its last
// modification; invalid when the file does not exist.
QDateTime creationTime(const QFileInfo &info);

// Removes the log file when it is 8 days old or older (or dated in the
// future). True when a file was removed.
bool pruneLogFile(const QString &path, const QDateTime &now);

// Registers the font file and makes its first family the application font
// at 9 points; "微软雅黑" is mapped to that family. Returns the family, or
// an empty string (the default font stays) when the file cannot be used.
QString installApplicationFont(const QString &fontFile);

// The whole start of the program, from the log rule to the event loop's end.
// makeHome builds the home window once the application exists; the program
// hands it in, so core needs nothing of the windows built on it.
int run(int &argc, char **argv, const std::function<QWidget *()> &makeHome);

} // namespace Startup

#endif // STARTUP_H
