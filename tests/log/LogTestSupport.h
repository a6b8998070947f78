#pragma once

#include "log/LogModel.h"

#include <QFile>
#include <QStringList>
#include <QTest>

namespace quorlet::adif::test {

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline QString fixture(const QString& name)
{
    return name.startsWith(u'/') ? name : QStringLiteral(QUORLET_TEST_DATA_DIR "/") + name;
}

inline qsizetype fieldCount(const QList<LogRecord>& records)
{
    qsizetype n = 0;
    for (const LogRecord& r : records)
        n += r.fields.size();
    return n;
}

// Checks written as "R:NAME=value": R a record index, or H for the header.
inline void checkFields(const LogFile& log, const QStringList& checks)
{
    for (const QString& check : checks) {
        const qsizetype colon = check.indexOf(u':');
        const qsizetype equals = check.indexOf(u'=');
        const QString where = check.left(colon);
        const QString name = check.mid(colon + 1, equals - colon - 1);
        const QString expected = check.mid(equals + 1);
        const LogRecord* record = nullptr;
        if (where == u"H") {
            record = &log.header;
        } else {
            const int index = where.toInt();
            QVERIFY2(index < log.records.size(), qPrintable(check));
            record = &log.records[index];
        }
        const LogField* field = record->field(name);
        QVERIFY2(field, qPrintable(QStringLiteral("no field: ") + check));
        QCOMPARE(record->value(*field), expected);
    }
}

} // namespace quorlet::adif::test
