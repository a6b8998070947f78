#pragma once

#include <QString>

namespace quorlet {

// One running instance per user: an exclusive lock on a file in the user's runtime folder, taken
// without waiting and held until the process ends. The kernel drops it when the process dies, so
// a killed instance leaves nothing stale behind.
class InstanceLock
{
public:
    enum class Result {
        Acquired,
        HeldElsewhere, // another instance runs
        Unavailable,   // no lock file could be made; the caller starts anyway
    };

    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    Result acquire(const QString& directory, const QString& name = QStringLiteral("MutexQuorlet"));
    QString filePath() const { return m_path; }

private:
    int m_fd = -1;
    QString m_path;
};

} // namespace quorlet
