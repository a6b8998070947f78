/*
 * Takes an exclusive flock() on a file and keeps the descriptor open, since closing it gives the
 * lock up.
 */
#include "app/InstanceLock.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace quorlet {

InstanceLock::~InstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

InstanceLock::Result InstanceLock::acquire(const QString& directory, const QString& name)
{
    if (directory.isEmpty() || !QDir().mkpath(directory))
        return Result::Unavailable;
    m_path = QDir(directory).filePath(name);
    // Close-on-exec: the office the program starts outlives it and must not inherit the lock.
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return Result::Unavailable;
    // A signal can interrupt the call, which is then repeated.
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // Saved because close() may overwrite errno, which tells a held lock from other failures.
        const int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK ? Result::HeldElsewhere : Result::Unavailable;
    }
    m_fd = fd;
    return Result::Acquired;
}

} // namespace quorlet
