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

// What the fields of one log point into: the file's bytes, its field names and (.adx) its elements.
// Shared by the log's records and never changed once read, so a record stays readable after the log
// it came from is gone, and in another thread.
struct LogText;

// One field of a record or of the header, kept small (a log has millions): where it lies and which
// name it has. Its record gives the name, the value and the rest (LogRecord::name, value, type,
// element).
struct LogField
{
    // .adi only: where the field lies in the file, in bytes ('<' of the tag, first byte of the data).
    // 32 bits, as the reader takes files below 2 GB: a big log's fields are a third smaller.
    qint32 tagOffset = -1;
    qint32 dataOffset = -1;
    qint32 dataSize = 0;
    int name = -1; // the log's own number for the name: the same for every spelling of it
    int item = -1; // .adx only: the element and its text
};

struct LogRecord
{
    QList<LogField> fields;
    // .adi only: the '<' of the record's <EOR> (or of the header's <EOH>), where new fields go.
    qsizetype endOffset = -1;
    // What the fields point into; set by the readers.
    std::shared_ptr<const LogText> text;

    // The first field of that name (any letter case), or null.
    const LogField* field(QStringView name) const;
    // The value of the first field of that name, or an empty text.
    QString value(QStringView name) const;

    // Upper case: the key fields are found by (an .adx APP field is APP_<PROGRAM>_<FIELD>).
    QString name(const LogField& field) const;
    // The field's data as text, made when asked for; in an .adi file a multi-byte character cut at
    // the written length shows as U+FFFD.
    QString value(const LogField& field) const;
    // .adi only: the field's data as the file has it (UTF-8), for code that reads many fields
    // without making a text of each; empty for an .adx field, whose text value() gives.
    QByteArrayView data(const LogField& field) const;
    // The data type indicator as written, if any.
    QString type(const LogField& field) const;
    // .adx only: the element as written, so that a write-back keeps it; null for an .adi field.
    const AdxElement* element(const LogField& field) const;
};

} // namespace quorlet::adif

// Plain values, a QList and a shared pointer, none pointing into itself: a log's lists of a hundred
// thousand records and millions of fields grow by moving memory.
Q_DECLARE_TYPEINFO(quorlet::adif::LogField, Q_PRIMITIVE_TYPE);
Q_DECLARE_TYPEINFO(quorlet::adif::LogRecord, Q_RELOCATABLE_TYPE);

namespace quorlet::adif {

// A field name for reading the same field of many records: its number in a log's name table is looked
// up once per log, not compared as text in every record. Not to be shared between threads.
class FieldName
{
public:
    explicit FieldName(const QString& name) : m_name(name.toUpper()) {}

    // The record's first field of that name, or null.
    const LogField* in(const LogRecord& record) const;
    // Its value, or an empty text.
    QString value(const LogRecord& record) const
    {
        const LogField* f = in(record);
        return f ? record.value(*f) : QString();
    }

private:
    QString m_name;
    // The log last asked about, held weakly: another log can never be taken for it.
    mutable std::weak_ptr<const LogText> m_text;
    mutable int m_number = -1;
};

// An ADIF date, YYYYMMDD (blanks around it allowed); null when the text is none.
QDate dateOf(QStringView text);
QDate dateOf(QByteArrayView text);

// What a file was when it was read, so that a write-back can tell whether another program wrote it
// since: which file it was (a program that saves by renaming leaves another one, even with the same
// bytes and time), its size and time, and (compared in full by the writer) its bytes, LogFile::bytes.
struct DiskIdentity
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    QDateTime modified;
};

struct LogFile
{
    LogFormat format = LogFormat::Adi;
    QByteArray bytes; // the file as read (shared with the records' text): the .adi writer changes fields in place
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
