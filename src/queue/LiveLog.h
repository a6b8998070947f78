#pragma once

#include "log/LogModel.h"
#include "queue/Destinations.h"

#include <QFileSystemWatcher>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

namespace quorlet::queue {

// What a row is across reloads of its log: the destination's callsign and whether it is a manager's.
// Not its index, which an appended or removed station shifts.
QString destinationKey(const Destination& destination);

// What a QSO is across rewrites of its log: call, date, time, band and mode as logged (letter case
// and blanks aside). Two QSOs alike in all of them are told apart by their order.
QString qsoKey(const adif::LogRecord& qso);

// The QSOs of `destinations`, whose record indexes point into `before`, pointed into `after` by
// their keys. A QSO `after` no longer has is dropped, and a destination left without QSOs with it.
QList<Destination> remapQsos(const QList<Destination>& destinations, const QList<adif::LogRecord>& before,
                             const QList<adif::LogRecord>& after);

// The rows of a log read again, given what the rows before had found: a row whose destination was
// there keeps the address the book or a source gave it (or the user typed), unless the log now gives
// it a complete address of its own and nothing was typed or corrected into it.
void carryAddresses(QList<Destination>& rows, const QList<Destination>& before);

// The state of a file on disk, as readLog records it; a default one for a file that is not there.
adif::DiskIdentity diskIdentity(const QString& path);
bool sameIdentity(const adif::DiskIdentity& a, const adif::DiskIdentity& b);

// Tells when another program changed a log: appended to it, rewrote it, truncated it or replaced it
// by renaming another file over it (the watch follows the name, not the file). Changes are gathered
// for a short while, so that a burst of writes makes one signal; a change that leaves the file as it
// was last read (by identity: which file, its size and time) makes none, nor do other files of the
// folder.
class LogWatcher : public QObject
{
    Q_OBJECT
public:
    static constexpr int kSettleMs = 250;

    explicit LogWatcher(QObject* parent = nullptr);

    // Watches `path` (none when empty), as last read with `known`.
    void watch(const QString& path, const adif::DiskIdentity& known);
    // What the log was when it was last read: changed() compares the file with it.
    void setKnown(const adif::DiskIdentity& known) { m_known = known; }
    // Looks at the file now: changed() when it is not as last read.
    void check();

signals:
    void changed();

private:
    void arm();
    void touched();

    QFileSystemWatcher m_watcher;
    QTimer m_settle;
    QString m_path;
    adif::DiskIdentity m_known;
};

} // namespace quorlet::queue
