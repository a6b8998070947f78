/*
 * Finds a named section in an ELF file and returns its bytes, and on top of that fetches one
 * string of the version record kept in such a section. The ELF header leads to the section table,
 * the table leads to the section holding the names, and a scan then takes the first section whose
 * name matches. Offsets and sizes come from the file, so they are checked against its size before
 * anything is read.
 */
#include "version/VersionInfo.h"

#include <QFile>

namespace quorlet {

std::optional<QByteArray> readElfSection(const QString& fileName, const QByteArray& sectionName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 fileSize = file.size();
    const QByteArray header = file.read(64);
    // 52 bytes make a whole 32-bit header; a 64-bit one needs all 64, checked below. The literal
    // is split because "\x7fE" would be taken as one longer hex escape.
    if (header.size() < 52 || !header.startsWith("\x7f"
                                                 "ELF"))
        return std::nullopt;
    const bool is64 = header[4] == 2;
    const bool bigEndian = header[5] == 2;
    if ((header[4] != 1 && header[4] != 2) || (header[5] != 1 && header[5] != 2) || (is64 && header.size() < 64))
        return std::nullopt;

    // Builds a number in the file's byte order, most significant byte first: little-endian 34 12
    // takes index 1, then 0, and gives 0x1234. A place outside the data gives 0.
    const auto number = [bigEndian](const QByteArray& data, qsizetype at, int size) -> quint64 {
        if (at < 0 || at + size > data.size())
            return 0;
        quint64 value = 0;
        for (int i = 0; i < size; ++i) {
            const int byte = bigEndian ? i : size - 1 - i;
            value = (value << 8) | static_cast<quint8>(data[at + byte]);
        }
        return value;
    };
    const int word = is64 ? 8 : 4;
    const quint64 shoff = number(header, is64 ? 0x28 : 0x20, word);
    const quint64 shentsize = number(header, is64 ? 0x3A : 0x2E, 2);
    quint64 shnum = number(header, is64 ? 0x3C : 0x30, 2);
    quint64 shstrndx = number(header, is64 ? 0x3E : 0x32, 2);
    const quint64 minEntry = is64 ? 64 : 40;
    if (shoff == 0 || shentsize < minEntry || shoff >= quint64(fileSize))
        return std::nullopt;

    // The size is compared with what is left after the offset, because offset + size could wrap
    // around. One read is limited to 64 MiB.
    const auto readAt = [&file, fileSize](quint64 offset, quint64 size) -> std::optional<QByteArray> {
        if (offset > quint64(fileSize) || size > quint64(fileSize) - offset || size > (64u << 20))
            return std::nullopt;
        if (!file.seek(static_cast<qint64>(offset)))
            return std::nullopt;
        QByteArray data = file.read(static_cast<qint64>(size));
        if (data.size() != static_cast<qsizetype>(size))
            return std::nullopt;
        return data;
    };
    // Extended numbering: the real counts live in section 0.
    if (shnum == 0 || shstrndx == 0xffff) {
        const std::optional<QByteArray> first = readAt(shoff, shentsize);
        if (!first)
            return std::nullopt;
        // Section 0 keeps the count in its size field and the index of the name section in its
        // link field.
        if (shnum == 0)
            shnum = number(*first, is64 ? 0x20 : 0x14, word);
        if (shstrndx == 0xffff)
            shstrndx = number(*first, is64 ? 0x28 : 0x18, 4);
    }
    if (shnum == 0 || shnum > 0x100000 || shstrndx >= shnum)
        return std::nullopt;
    const std::optional<QByteArray> table = readAt(shoff, shnum * shentsize);
    if (!table)
        return std::nullopt;

    struct Section
    {
        quint64 name, type, offset, size;
    };
    const auto section = [&](quint64 i) {
        const qsizetype at = static_cast<qsizetype>(i * shentsize);
        return Section{number(*table, at, 4), number(*table, at + 4, 4),
                       number(*table, at + (is64 ? 0x18 : 0x10), word),
                       number(*table, at + (is64 ? 0x20 : 0x14), word)};
    };
    const Section strings = section(shstrndx);
    const std::optional<QByteArray> names = readAt(strings.offset, strings.size);
    if (!names)
        return std::nullopt;
    const quint64 SHT_NOBITS = 8;
    for (quint64 i = 0; i < shnum; ++i) {
        const Section s = section(i);
        if (s.name >= quint64(names->size()))
            continue;
        const char* name = names->constData() + s.name;
        // The last name may lack its terminating zero, so the search for it stops at the end of
        // the table.
        const qsizetype length = qstrnlen(name, static_cast<size_t>(names->size() - qsizetype(s.name)));
        if (QByteArray::fromRawData(name, length) != sectionName)
            continue;
        // A section of this type takes no room in the file. The empty array means found but
        // without bytes, unlike nullopt.
        if (s.type == SHT_NOBITS)
            return QByteArray();
        return readAt(s.offset, s.size);
    }
    return std::nullopt;
}

QString versionInfoString(const QString& fileName, int index)
{
    const std::optional<QByteArray> record = readElfSection(fileName, kVersionSectionName);
    if (!record || record->isEmpty())
        return {};
    return versionRecordString(*record, index);
}

} // namespace quorlet
