#include "envelope/DocumentFile.h"

#include <QFile>
#include <QFileInfo>

namespace quorlet {

QString lockFilePath(const QString& documentPath)
{
    const QFileInfo info(documentPath);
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
    if (!ended || fields.size() != 5)
        return std::nullopt;
    return LockOwner{fields[0], fields[1], fields[2], fields[3], fields[4]};
}

bool CheckDocumentFile(const QString& path, const std::optional<LockOwner>& self)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable())
        return false;
    // A read-only file (no write permission at all, or none for us) opens read-only in any office
    // and is accepted whoever has it open.
    const auto writeBits = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    if (!info.isWritable() || !(info.permissions() & writeBits))
        return true;
    QFile lock(lockFilePath(path));
    if (!lock.exists())
        return true;
    if (!self || !lock.open(QIODevice::ReadOnly))
        return false;
    const auto owner = parseLockFile(lock.read(4096));
    // A lock that cannot be read is someone else's.
    return owner && owner->host == self->host && owner->profileUrl == self->profileUrl;
}

int majorVersion(const QString& version)
{
    int major = 0;
    for (const QChar c : version) {
        if (!c.isDigit() || c.unicode() > 0x7f)
            break;
        major = major * 10 + (c.unicode() - '0');
        if (major > 100000)
            break;
    }
    return major;
}

} // namespace quorlet
