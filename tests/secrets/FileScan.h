#pragma once

// Looks through every file below some folders for a secret, in the encodings a careless store
// would leave it in.

#include <QByteArray>
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <QStringList>

namespace quorlet::test {

struct FileScan
{
    QStringList scanned; // every file read
    QStringList holding; // the files the secret was found in
};

inline FileScan scanFilesFor(const QStringList& roots, const QString& secret)
{
    const QByteArray utf8 = secret.toUtf8();
    const QByteArray forms[] = {
        utf8,
        QByteArray(reinterpret_cast<const char*>(secret.utf16()), secret.size() * 2),
        utf8.toBase64(),
        utf8.toHex(),
    };
    FileScan scan;
    for (const QString& root : roots) {
        QDirIterator files(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue; // sockets, fifos
            scan.scanned << path;
            const QByteArray content = file.readAll();
            for (const QByteArray& form : forms) {
                if (content.contains(form)) {
                    scan.holding << path;
                    break;
                }
            }
        }
    }
    return scan;
}

} // namespace quorlet::test
