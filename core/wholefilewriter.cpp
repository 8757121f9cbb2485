/*
 * Replaces files through QSaveFile, so the target changes only after the new bytes are flushed,
 * synced and committed, and turns errno values into causes for the user. A WholeFileWriter goes
 * open, then any number of write calls, then commit. Each step clears errno before the call it
 * checks, check keeps only the first failure's cause in m_error, and once that is set, write and
 * commit go no further. writeWholeFile runs that sequence once for a byte array. ownFileProblem
 * screens the target with lstat before opening, and makeFolder creates a path one part at a time.
 */
#include "core/wholefilewriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Errors of system calls, read before anything else can change errno.
int takeErrno()
{
    // Clearing errno here keeps a later check from picking up this same error again.
    const int error = errno;
    errno = 0;
    return error;
}

} // namespace

QString writeErrorText(int error)
{
    // Disk-full, permission and missing-folder errors each fold into one of three fixed texts; any
    // other number gets the system's text from strerror.
    switch (error) {
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
        return QStringLiteral("磁盘空间不足");
    case EACCES:
    case EPERM:
    case EROFS:
        return QStringLiteral("没有写入权限");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("文件夹不存在");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

QString saveFailedText(const QString &cause)
{
    const QString text = QStringLiteral("保存失败");
    return cause.isEmpty() ? text : text + QStringLiteral("：") + cause;
}

QString ownFileProblem(const QString &path)
{
    struct stat info;
    const QByteArray name = QFile::encodeName(path);
    // A missing file (ENOENT) is no problem because the writer will create it; lstat does not
    // follow links, so S_ISLNK sees the link itself.
    if (::lstat(name.constData(), &info) != 0)
        return errno == ENOENT ? QString() : writeErrorText(errno);
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("文件是符号链接，已拒绝");
    if (S_ISDIR(info.st_mode))
        return QStringLiteral("同名的是一个文件夹");
    if (!S_ISREG(info.st_mode))
        return QStringLiteral("不是普通文件");
    return QString();
}

WholeFileWriter::WholeFileWriter(const QString &path)
    : m_file(path)
{
}

WholeFileWriter::~WholeFileWriter()
{
    // Only an opened writer that never reached commit has a temporary file left to drop.
    if (m_open && !m_done)
        m_file.cancelWriting();
}

bool WholeFileWriter::check(bool ok)
{
    if (ok)
        return true;
    const int error = takeErrno();
    // Only the first failure is kept: a set errno wins over QSaveFile's text, and the fixed text
    // covers a failure that set neither.
    if (m_error.isEmpty())
        m_error = error ? writeErrorText(error) : m_file.errorString();
    if (m_error.isEmpty())
        m_error = QStringLiteral("写入失败");
    return false;
}

bool WholeFileWriter::open()
{
    m_error = ownFileProblem(m_file.fileName());
    if (!m_error.isEmpty())
        return false;
    // Cleared first so check reads an errno set by this open, not a stale one.
    errno = 0;
    m_open = check(m_file.open(QIODevice::WriteOnly));
    return m_open;
}

bool WholeFileWriter::write(const char *data, qint64 size)
{
    // After any failure, fail() included, further bytes are refused, so the kept cause stays the
    // first one.
    if (!m_open || failed())
        return false;
    errno = 0;
    return check(m_file.write(data, size) == size);
}

void WholeFileWriter::fail(const QString &cause)
{
    if (m_error.isEmpty())
        m_error = cause.isEmpty() ? QStringLiteral("写入失败") : cause;
}

bool WholeFileWriter::commit()
{
    if (!m_open || m_done)
        return false;
    // Marked done before anything can fail, so a second commit returns false and the destructor
    // does not cancel again.
    m_done = true;
    if (!failed()) {
        errno = 0;
        check(m_file.flush());
    }
    // fsync runs on the temporary file's handle after the flush, so the data is on disk before
    // commit renames it over the target.
    if (!failed() && ::fsync(m_file.handle()) != 0) {
        const int error = takeErrno();
        // File systems without sync say so; that is no failure of the write.
        if (error != EINVAL && error != ENOTSUP && error != EOPNOTSUPP)
            m_error = writeErrorText(error);
    }
    if (failed()) {
        m_file.cancelWriting();
        return false;
    }
    errno = 0;
    // Cleared so that check ties a failed rename to its own error.
    return check(m_file.commit());
}

bool writeWholeFile(const QString &path, const QByteArray &bytes, QString *error)
{
    WholeFileWriter file(path);
    // Short-circuit: a failed open skips write and commit, and a failed write skips commit,
    // leaving the destructor to cancel the temporary file.
    const bool ok = file.open() && file.write(bytes) && file.commit();
    if (!ok && error)
        *error = file.errorString();
    return ok;
}

bool makeFolder(const QString &folder, QString *error)
{
    QString made;
    // made is captured by reference, so the message names the part being made when the failure
    // happened.
    const auto failed = [error, &made](const QString &why) {
        if (error)
            *error = QStringLiteral("无法创建文件夹 %1：%2").arg(QDir::toNativeSeparators(made), why);
        return false;
    };
    // Part by part from the root, so that the cause names the part in the way.
    const QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // For "/home/u/new/sub" the loop checks "/home", "/home/u", "/home/u/new" and
    // "/home/u/new/sub" in turn.
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        made += QLatin1Char('/') + part;
        const QByteArray name = QFile::encodeName(made);
        struct stat info;
        // stat follows links, so a link to a folder counts as a folder here.
        if (::stat(name.constData(), &info) == 0) {
            if (S_ISDIR(info.st_mode))
                continue;
            return failed(QStringLiteral("同名的是一个文件"));
        }
        // Any stat error other than ENOENT, such as no permission to search, stops before mkdir is
        // tried.
        if (errno != ENOENT)
            return failed(writeErrorText(errno));
        if (::mkdir(name.constData(), 0777) == 0)
            continue;
        const int cause = errno;
        // Another program may have made it meanwhile.
        if (cause == EEXIST && ::stat(name.constData(), &info) == 0 && S_ISDIR(info.st_mode))
            continue;
        return failed(cause == EEXIST ? QStringLiteral("同名的是一个文件") : writeErrorText(cause));
    }
    return true;
}
