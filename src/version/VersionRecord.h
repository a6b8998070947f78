#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <array>
#include <optional>
#include <stdexcept>

namespace quorlet {

// The version record: shaped like a Windows VS_VERSIONINFO resource, with fixed file info, a
// translation list (language + code page) and one string table per translation. Pure functions
// on bytes; where the record is kept is VersionInfo.h's business.

// The string names of a version record, addressed by index.
inline constexpr std::array<const char*, 12> kVersionStringNames = {
    "Comments",        "CompanyName",      "FileDescription", "FileVersion", "InternalName",   "LegalCopyright",
    "LegalTrademarks", "OriginalFilename", "PrivateBuild",    "ProductName", "ProductVersion", "SpecialBuild",
};

// Raised when a record holds no translation list.
class VersionInfoError : public std::runtime_error
{
public:
    explicit VersionInfoError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

struct VersionStringTable
{
    quint16 language = 0x0409; // U.S. English
    quint16 codePage = 1200;   // UTF-16
    QList<QPair<QString, QString>> strings;
};

// Builds a VS_VERSIONINFO record. `fileVersion` holds up to four numbers ("1.0.0.0"). The
// translation list names the tables in the order given.
QByteArray buildVersionRecord(const QString& fileVersion, const QList<VersionStringTable>& tables);

// Looks `subBlock` up in a record the way VerQueryValue does ("\VarFileInfo\Translation",
// "\StringFileInfo\040904B0\FileVersion"; keys compared without regard to case). Returns the
// value's bytes, or nothing when the block is not there. Never reads outside `record`.
std::optional<QByteArray> queryVersionRecord(const QByteArray& record, const QString& subBlock);

// The string `index` (0-11, see kVersionStringNames) of the record's first translation; empty when
// the string is not there. Throws VersionInfoError when the record has no translation list.
QString versionRecordString(const QByteArray& record, int index);

} // namespace quorlet
