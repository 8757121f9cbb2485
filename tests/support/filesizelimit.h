#ifndef FILESIZELIMIT_H
#define FILESIZELIMIT_H

#include <signal.h>
#include <sys/resource.h>

// A disk that fills: while it lives, a write that would make any file of
// this process larger than the limit fails with EFBIG (SIGXFSZ ignored)
// instead of killing the process. Per process, so set only around the
// writes under test.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_old;
    sighandler_t m_oldHandler;
};

#endif // FILESIZELIMIT_H
