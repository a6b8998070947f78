#include "queue/LiveLog.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <sys/stat.h>

namespace quorlet::queue {

QString destinationKey(const Destination& destination)
{
    return destination.manager ? destination.callsign + QStringLiteral(" via") : destination.callsign;
}

QString qsoKey(const adif::LogRecord& qso)
{
    QStringList parts;
    for (const char* name : {"CALL", "QSO_DATE", "TIME_ON", "BAND", "MODE", "SUBMODE"})
        parts.append(qso.value(QString::fromLatin1(name)).trimmed().toUpper());
    return parts.join(u'\x1f');
}

QList<Destination> remapQsos(const QList<Destination>& destinations, const QList<adif::LogRecord>& before,
                             const QList<adif::LogRecord>& after)
{
    // The n-th QSO of a key before is the n-th of that key after.
    QHash<QString, QList<qsizetype>> afterByKey;
    for (qsizetype i = 0; i < after.size(); ++i)
        afterByKey[qsoKey(after.at(i))].append(i);
    QHash<qsizetype, qsizetype> moved;
    QHash<QString, int> seen;
    for (qsizetype i = 0; i < before.size(); ++i) {
        const QString key = qsoKey(before.at(i));
        const int rank = seen[key]++;
        const QList<qsizetype> there = afterByKey.value(key);
        if (rank < there.size())
            moved.insert(i, there.at(rank));
    }
    QList<Destination> out;
    for (Destination d : destinations) {
        QList<QueuedQso> kept;
        for (QueuedQso q : d.qsos) {
            const auto to = moved.constFind(q.record);
            if (to == moved.cend())
                continue;
            q.record = *to;
            kept.append(q);
        }
        if (kept.isEmpty())
            continue;
        d.qsos = kept;
        out.append(d);
    }
    return out;
}

void carryAddresses(QList<Destination>& rows, const QList<Destination>& before)
{
    const QString logWords = QStringLiteral("log");
    QHash<QString, qsizetype> byKey;
    for (qsizetype i = 0; i < before.size(); ++i)
        byKey.insert(destinationKey(before.at(i)), i);
    for (Destination& row : rows) {
        const auto at = byKey.constFind(destinationKey(row));
        if (at == byKey.cend())
            continue;
        const Destination& old = before.at(*at);
        // The log's own words are read again with it; nothing found is nothing to keep.
        if (old.source.isEmpty() || old.source == logWords)
            continue;
        // A complete address of the log's own is not looked up, nor overruled by a lookup; corrections
        // laid over it ("log, corrected") are the user's and stay.
        if (row.source == logWords && !row.incomplete && !old.source.startsWith(logWords + u','))
            continue;
        row.address = old.address;
        row.source = old.source;
        row.incomplete = old.incomplete;
    }
}

adif::DiskIdentity diskIdentity(const QString& path)
{
    adif::DiskIdentity identity;
    struct stat st;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return identity;
    identity.device = st.st_dev;
    identity.inode = st.st_ino;
    identity.size = st.st_size;
    identity.modified = QFileInfo(path).lastModified();
    return identity;
}

bool sameIdentity(const adif::DiskIdentity& a, const adif::DiskIdentity& b)
{
    return a.device == b.device && a.inode == b.inode && a.size == b.size && a.modified == b.modified;
}

LogWatcher::LogWatcher(QObject* parent) : QObject(parent)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    connect(&m_settle, &QTimer::timeout, this, &LogWatcher::check);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &LogWatcher::touched);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &LogWatcher::touched);
}

void LogWatcher::watch(const QString& path, const adif::DiskIdentity& known)
{
    if (!m_watcher.files().isEmpty())
        m_watcher.removePaths(m_watcher.files());
    if (!m_watcher.directories().isEmpty())
        m_watcher.removePaths(m_watcher.directories());
    m_settle.stop();
    m_path = path;
    m_known = known;
    if (m_path.isEmpty())
        return;
    // The folder too: a file renamed over the log, or the log made anew, shows there.
    m_watcher.addPath(QFileInfo(m_path).absolutePath());
    arm();
}

void LogWatcher::arm()
{
    // A watch follows the file it was set on: once another file has taken the name it is set again.
    if (!m_watcher.files().isEmpty())
        m_watcher.removePaths(m_watcher.files());
    if (QFileInfo::exists(m_path))
        m_watcher.addPath(m_path);
}

void LogWatcher::touched()
{
    // A burst of writes is one change: the first starts the wait, the others fall within it.
    if (!m_path.isEmpty() && !m_settle.isActive())
        m_settle.start();
}

void LogWatcher::check()
{
    if (m_path.isEmpty())
        return;
    const adif::DiskIdentity now = diskIdentity(m_path);
    if (now.inode != m_known.inode || now.device != m_known.device || m_watcher.files().isEmpty())
        arm();
    if (!sameIdentity(now, m_known))
        emit changed();
}

} // namespace quorlet::queue
