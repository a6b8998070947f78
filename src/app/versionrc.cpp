// Build-time tool: writes the version record that is embedded in the executable.
// Usage: quorlet_versionrc <output file> <file version> <company name> <product name> <description> <file name>

#include "version/VersionRecord.h"

#include <QSaveFile>
#include <QString>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s <output> <version> <company> <product> <description> <file name>\n", argv[0]);
        return 2;
    }
    const QString version = QString::fromUtf8(argv[2]);
    quorlet::VersionStringTable table;
    table.strings = {
        {QStringLiteral("CompanyName"), QString::fromUtf8(argv[3])},
        {QStringLiteral("FileDescription"), QString::fromUtf8(argv[5])},
        {QStringLiteral("FileVersion"), version},
        {QStringLiteral("InternalName"), QString::fromUtf8(argv[6])},
        {QStringLiteral("OriginalFilename"), QString::fromUtf8(argv[6])},
        {QStringLiteral("ProductName"), QString::fromUtf8(argv[4])},
        {QStringLiteral("ProductVersion"), version},
    };
    QSaveFile out(QString::fromLocal8Bit(argv[1]));
    if (!out.open(QIODevice::WriteOnly) || out.write(quorlet::buildVersionRecord(version, {table})) < 0 ||
        !out.commit()) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
