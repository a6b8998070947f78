#pragma once

#include "version/VersionRecord.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace quorlet {

// The executable carries its version record (VersionRecord.h) in an ELF section of its own.
inline constexpr char kVersionSectionName[] = ".quorlet.version";

// The bytes of the named section of an ELF file; nothing when the file cannot be read, is not ELF
// or has no such section.
std::optional<QByteArray> readElfSection(const QString& fileName, const QByteArray& sectionName);

// One string of `fileName`'s version record: empty when the file has none; throws
// VersionInfoError (with the text kept from the original program) when the record lacks its
// translation list.
QString versionInfoString(const QString& fileName, int index);

} // namespace quorlet
