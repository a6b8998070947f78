#pragma once

// The store behind a log's records, for the readers and the writer of this library only.

#include "log/LogModel.h"

#include <QHash>
#include <QStringList>

namespace quorlet::adif {

// An .adx field as written: the element and its text (references resolved).
struct AdxItem
{
    AdxElement element;
    QString text;
};

struct LogText
{
    QByteArray bytes;
    QStringList names;    // upper case, by LogField::name
    QList<AdxItem> items; // by LogField::item
};

// Numbers the field names of a log while it is read: one number, and one upper-case text, for all
// spellings of a name.
class NameTable
{
public:
    explicit NameTable(LogText& text) : m_text(text) {}

    // A name as written in an .adi tag.
    int number(const char* spelling, qsizetype size);
    // A name already in upper case.
    int number(const QString& name);

private:
    LogText& m_text;
    QHash<QByteArray, int> m_spellings;
    QHash<QString, int> m_numbers;
};

} // namespace quorlet::adif
