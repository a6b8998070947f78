#pragma once

#include "log/LogModel.h"

#include <QDate>

namespace quorlet::adif {

struct FieldEdit
{
    QString name; // any letter case
    QString value;
};

struct RecordEdit
{
    qsizetype record = -1; // index into LogFile::records; others are passed over
    QList<FieldEdit> fields;
};

enum class SentVia { Direct, Bureau };

// QSL_SENT=Y, QSLSDATE=date (YYYYMMDD) and QSL_SENT_VIA=D or B for each record named.
QList<RecordEdit> markSentEdits(const QList<qsizetype>& records, QDate date, SentVia via);

// The file's bytes with the edits made. A field the record has (every occurrence of it) gets the new
// value; one it lacks is added at the record's end (.adi: before <EOR>; .adx: after the last field,
// with the line end and indentation that stand before that one). A name given more than once for a
// record (in one edit or in several) counts once, with the last value given. Every other byte stays as
// it was. Empty, with why in `error`, when an .adx file's elements cannot be found again.
QByteArray applyEdits(const LogFile& log, const QList<RecordEdit>& edits, QString* error = nullptr);

// Replaces the file the log was read from by `bytes`, atomically, keeping the original as FILE.bak
// once. Nothing is written when the file changed on disk since it was read. Returns an error text,
// or an empty one.
QString writeBack(const LogFile& log, const QByteArray& bytes);

// applyEdits(markSentEdits(…)) written back.
QString markSent(const LogFile& log, const QList<qsizetype>& records, QDate date, SentVia via);

} // namespace quorlet::adif
