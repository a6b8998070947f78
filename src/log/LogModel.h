#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringView>
#include <QXmlStreamAttributes>

#include <memory>

namespace quorlet::adif {

enum class LogFormat { Adi, Adx };

struct AdxElement
{
    QString name;
    QXmlStreamAttributes attributes;
};

// One field of a record or of the header. The value is the field's data as text; in an .adi file a
// multi-byte character cut at the written length shows as U+FFFD.
struct LogField
{
    QString name; // upper case: the key fields are found by (an .adx APP field is APP_<PROGRAM>_<FIELD>)
    QString value;
    QString type; // the data type indicator as written, if any
    // .adi only: where the field lies in the file, in bytes ('<' of the tag, first byte of the data).
    qsizetype tagOffset = -1;
    qsizetype dataOffset = -1;
    qsizetype dataSize = 0;
    // .adx only: the element as written, so that a write-back keeps it (apart, to keep the many .adi
    // fields small).
    std::shared_ptr<const AdxElement> element;
};

struct LogRecord
{
    QList<LogField> fields;
    // .adi only: the '<' of the record's <EOR> (or of the header's <EOH>), where new fields go.
    qsizetype endOffset = -1;

    // The first field of that name (any letter case), or null.
    const LogField* field(QStringView name) const;
    // The value of the first field of that name, or an empty text.
    QString value(QStringView name) const;
};

// What a file was when it was read, so that a write-back can tell whether another program wrote it
// since: its size and time, and (compared in full by the writer) its bytes, LogFile::bytes.
struct DiskIdentity
{
    qint64 size = -1;
    QDateTime modified;
};

struct LogFile
{
    LogFormat format = LogFormat::Adi;
    QByteArray bytes; // the file as read: the .adi writer changes fields in place
    bool hasHeader = false;
    LogRecord header;
    QList<LogRecord> records;
    QString path;
    DiskIdentity identity;
};

// A reader's answer: the log, or an error text with the line and column (1-based) it names.
struct ReadResult
{
    LogFile log;
    QString error;
    int line = 0;
    int column = 0;
    bool ok() const { return error.isEmpty(); }
};

} // namespace quorlet::adif
