#ifndef DRAFTCOPY_H
#define DRAFTCOPY_H

// Another running copy of the program, played by the test program started
// again with "--hold-draft <folder> <name>": it takes the draft's lock as the
// home window does, says "locked" or "busy", and holds the lock until its
// input closes or it is killed.
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QString>

#include <cstdio>

#include "home/draftlock.h"
#include "tests/support/testsupport.h"

namespace DraftCopy {

inline int hold(char *argv[])
{
    DraftLock lock;
    lock.tryLock(QFile::decodeName(argv[2]), QFile::decodeName(argv[3]));
    std::puts(lock.isHeld() ? "locked" : "busy");
    std::fflush(stdout);
    if (!lock.isHeld())
        return 1;
    while (std::getchar() != EOF) {
    }
    return 0;
}

// Starts another copy holding the draft; its first word.
inline QByteArray start(QProcess &copy, const QString &folder, const QString &name)
{
    copy.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-draft"), folder, name});
    if (!copy.waitForReadyRead(60000))
        return QByteArray();
    return copy.readLine().trimmed();
}

} // namespace DraftCopy

// The test's main, which plays the other copy when asked to.
#define DRAFT_COPY_TEST_MAIN(TestObject)                                   \
    int main(int argc, char *argv[])                                       \
    {                                                                      \
        if (argc == 4 && qstrcmp(argv[1], "--hold-draft") == 0) {          \
            QCoreApplication app(argc, argv);                              \
            return DraftCopy::hold(argv);                                  \
        }                                                                  \
        CAPLUME_TEST_RUN(TestObject)                                       \
    }

#endif // DRAFTCOPY_H
