#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorlet {

// Who holds a document open, as LibreOffice writes it into the lock file beside the document.
struct LockOwner
{
    QString name;       // the office user's full name (often empty)
    QString user;       // the system user
    QString host;       // the machine
    QString time;       // when the lock was taken, as the office wrote it
    QString profileUrl; // the user installation of the office that holds the document
};

// The lock file LibreOffice keeps beside a document while it has it open: ".~lock.<file name>#".
QString lockFilePath(const QString& documentPath);

// Reads a lock file's text ("name,user,host,time,profile-url;"); nothing for a text that is not one.
std::optional<LockOwner> parseLockFile(const QByteArray& content);

// The user installations (profile URLs) of the offices running on this machine.
QStringList runningOfficeProfiles();

// A lock that no running office holds: written on this machine (`thisHost`) by an office whose
// profile none of `runningProfiles` uses, as after a crash.
bool isStaleLock(const LockOwner& lock, const QString& thisHost, const QStringList& runningProfiles);

// Removes the lock file beside `path` when it is stale: the office would take it for another's and
// ask whether to open the document read-only.
void removeStaleLock(const QString& path);

// True when the envelope document at `path` may be opened: the file can be read, and no other office
// that still runs has it open (a lock naming the host and profile of `self` — our own office — or a
// stale lock does not count). A read-only file is accepted. False for an empty path; then `holder`
// (when given) tells who has it open, as far as the lock says. Never shows anything.
bool checkDocumentFile(const QString& path, const std::optional<LockOwner>& self = std::nullopt,
                       LockOwner* holder = nullptr);

// The major version from a version text: its leading decimal digits ("7.4" gives 7), 0 when the text
// does not start with a digit.
int majorVersion(const QString& version);

} // namespace quorlet
