/*
 * Works out from the lock file beside a document whether another office holds it. parseLockFile()
 * reads the owner, runningOfficeProfiles() gathers the profiles in use from /proc, and
 * isStaleLock() compares the two. removeStaleLock() and checkDocumentFile() combine these steps,
 * the first to delete a stale lock, the second only to judge it. A lock that cannot be parsed, or
 * that names another host, is not taken as stale.
 */
#include "envelope/DocumentFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QUrl>
#include <qplatformdefs.h>

#include <pwd.h>

namespace quorlet {

QString lockFilePath(const QString& documentPath)
{
    const QFileInfo info(documentPath);
    // "/tmp/a.odt" gives "/tmp/.~lock.a.odt#".
    return info.path() + QLatin1String("/.~lock.") + info.fileName() + QLatin1Char('#');
}

std::optional<LockOwner> parseLockFile(const QByteArray& content)
{
    // The office writes five comma-separated fields and a semicolon; commas inside a field are
    // escaped with a backslash.
    QStringList fields;
    QString field;
    const QString text = QString::fromUtf8(content);
    bool escaped = false;
    bool ended = false;
    for (const QChar c : text) {
        // The character after a backslash is taken as it is: "a\,b,u,h,t,p;" gives five fields,
        // the first being "a,b".
        if (escaped) {
            field += c;
            escaped = false;
        } else if (c == QLatin1Char('\\')) {
            escaped = true;
        } else if (c == QLatin1Char(',')) {
            fields << field;
            field.clear();
        } else if (c == QLatin1Char(';')) {
            fields << field;
            ended = true;
            break;
        } else {
            field += c;
        }
    }
    // Text without the closing semicolon is refused, since its last field may be cut short. Empty
    // fields count, and whatever follows the semicolon is ignored.
    if (!ended || fields.size() != 5)
        return std::nullopt;
    return LockOwner{fields[0], fields[1], fields[2], fields[3], fields[4]};
}

namespace {

// A profile URL as a local path, so that two spellings of one folder compare equal.
QString profilePath(const QString& url)
{
    const QUrl parsed(url);
    return QDir::cleanPath(parsed.isLocalFile() ? parsed.toLocalFile() : url);
}

} // namespace

QStringList runningOfficeProfiles()
{
    static const QByteArray option = "-env:UserInstallation=";
    QStringList profiles;
    const auto entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        entry.toLongLong(&number);
        if (!number)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        // The process may have ended since the folder was listed.
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        // The arguments in cmdline are separated by NUL bytes.
        const QList<QByteArray> arguments = cmdline.readAll().split('\0');
        if (arguments.isEmpty() || !arguments.first().endsWith("soffice.bin"))
            continue;
        QString profile;
        for (const QByteArray& argument : arguments) {
            // When the option is given more than once, the last one counts.
            if (argument.startsWith(option))
                profile = QString::fromLocal8Bit(argument.mid(option.size()));
        }
        if (profile.isEmpty()) {
            // The office's default profile, in its user's configuration folder.
            QT_STATBUF status;
            // The owner of the process's folder in /proc tells which user's home to look in.
            if (QT_STAT(QStringLiteral("/proc/%1").arg(entry).toLocal8Bit().constData(), &status) != 0)
                continue;
            if (const passwd* user = ::getpwuid(status.st_uid))
                profile =
                    QUrl::fromLocalFile(QString::fromLocal8Bit(user->pw_dir) + QLatin1String("/.config/libreoffice/4"))
                        .toString();
        }
        if (!profile.isEmpty())
            profiles << profile;
    }
    return profiles;
}

bool isStaleLock(const LockOwner& lock, const QString& thisHost, const QStringList& runningProfiles)
{
    // Whether an office on another machine still runs cannot be seen from here.
    if (lock.host.isEmpty() || lock.host != thisHost || lock.profileUrl.isEmpty())
        return false;
    const QString locked = profilePath(lock.profileUrl);
    for (const QString& running : runningProfiles) {
        if (profilePath(running) == locked)
            return false;
    }
    return true;
}

void removeStaleLock(const QString& path)
{
    QFile lock(lockFilePath(path));
    if (!lock.open(QIODevice::ReadOnly))
        return;
    // A text whose semicolon lies beyond 4096 bytes does not parse, and its lock then stays.
    const auto owner = parseLockFile(lock.read(4096));
    lock.close();
    if (owner && isStaleLock(*owner, QSysInfo::machineHostName(), runningOfficeProfiles()))
        lock.remove();
}

bool checkDocumentFile(const QString& path, const std::optional<LockOwner>& self, LockOwner* holder)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable())
        return false;
    // A read-only file (no write permission at all, or none for us) opens read-only in any office
    // and is accepted whoever has it open.
    const auto writeBits = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    // The write bits are tested as well because isWritable() can be true for root on a file that
    // has none.
    if (!info.isWritable() || !(info.permissions() & writeBits))
        return true;
    QFile lock(lockFilePath(path));
    if (!lock.exists())
        return true;
    // A lock that cannot be read is someone else's.
    const auto owner = lock.open(QIODevice::ReadOnly) ? parseLockFile(lock.read(4096)) : std::nullopt;
    // The holder is left as it was, since nothing is known of the owner.
    if (!owner)
        return false;
    // Tested before the stale check, which has to go through /proc. Host and profile must match
    // letter for letter here.
    if (self && owner->host == self->host && owner->profileUrl == self->profileUrl)
        return true;
    if (isStaleLock(*owner, QSysInfo::machineHostName(), runningOfficeProfiles()))
        return true;
    if (holder)
        *holder = *owner;
    return false;
}

int majorVersion(const QString& version)
{
    int major = 0;
    for (const QChar c : version) {
        // isDigit() also accepts the digits of other scripts, for which subtracting '0' would give
        // a wrong value.
        if (!c.isDigit() || c.unicode() > 0x7f)
            break;
        major = major * 10 + (c.unicode() - '0');
        // Ends a long run of digits before the int can overflow.
        if (major > 100000)
            break;
    }
    return major;
}

} // namespace quorlet
