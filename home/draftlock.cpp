#include "home/draftlock.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/wholefilewriter.h"
#include "home/draftrules.h"

namespace {

// True when the path names the very file the descriptor is open on.
bool namesFile(const QByteArray &path, int fd)
{
    struct stat held, named;
    return ::fstat(fd, &held) == 0 && ::lstat(path.constData(), &named) == 0 && held.st_dev == named.st_dev
           && held.st_ino == named.st_ino;
}

// Why no lock can be had, in words for the user: the folder's file system
// offers no locks (a network folder without its lock service), or this
// copy has no descriptor left.
QString lockErrorText(int error)
{
    switch (error) {
    case ENOLCK:
    case EOPNOTSUPP:
        return QStringLiteral("草稿所在的文件夹不支持文件锁（例如没有锁服务的网络文件夹）");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("打开的文件过多");
    default:
        return writeErrorText(error);
    }
}

} // namespace

DraftLock::~DraftLock()
{
    release();
}

DraftLock::State DraftLock::tryLock(const QString &folder, const QString &name)
{
    const QString path = DraftRules::draftFile(folder, name, QStringLiteral(".lock"));
    if (m_state == Held && path == m_path)
        return Held;
    release();
    m_path = path;
    m_error.clear();
    const QByteArray encoded = QFile::encodeName(path);
    // The holder of a deleted draft removes the file: a lock won on a
    // removed file guards nothing, so open the name again. Bounded, in case
    // the file keeps being replaced.
    for (int attempt = 0; attempt < 16; ++attempt) {
        // Opened for writing, though nothing is written: a network file
        // system grants an exclusive lock only on such a descriptor. Where
        // the file or its folder takes no writes, an existing file still
        // locks read-only. Non-blocking: a pipe in its place must not stall
        // the open.
        const int flags = O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
        int fd = ::open(encoded.constData(), O_RDWR | flags, 0644);
        if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
            fd = ::open(encoded.constData(), O_RDONLY | flags, 0644);
        if (fd < 0) {
            const int error = errno;
            const QString problem = ownFileProblem(path);
            m_error = problem.isEmpty() ? lockErrorText(error) : problem;
            return m_state = Unavailable;
        }
        struct stat info;
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            const int error = errno;
            ::close(fd);
            m_error = ownFileProblem(path);
            if (m_error.isEmpty())
                m_error = writeErrorText(error);
            return m_state = Unavailable;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK)
                return m_state = Busy;
            if (error == EINTR)
                continue;
            m_error = lockErrorText(error);
            return m_state = Unavailable;
        }
        if (namesFile(encoded, fd)) {
            m_fd = fd;
            return m_state = Held;
        }
        ::close(fd);
    }
    m_error = QStringLiteral("锁文件不断被替换");
    return m_state = Unavailable;
}

void DraftLock::release()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_state = Unlocked;
}

void DraftLock::discard()
{
    // Removed only while it is still ours: no one else can hold it now.
    const QByteArray encoded = QFile::encodeName(m_path);
    if (m_fd >= 0 && namesFile(encoded, m_fd))
        ::unlink(encoded.constData());
    release();
}
