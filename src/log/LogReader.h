#pragma once

#include "log/LogModel.h"

namespace quorlet::adif {

// The tagged text form. Lengths count bytes; the header is there when the first character (after a
// byte-order mark) is not '<', and fields before a leading <EOH> are taken as the header too. Files of
// 2 GB or more are refused.
ReadResult parseAdi(const QByteArray& bytes);

// The XML form: <ADX><HEADER>…</HEADER><RECORDS><RECORD>…</RECORD></RECORDS></ADX>.
ReadResult parseAdx(const QByteArray& bytes);

// Reads a log from disk: .adx by its extension or an XML start, .adi otherwise. The result remembers
// the path and what the file was, for the write-back.
ReadResult readLog(const QString& path);

// The same for a log another program may be writing at this moment: an .adi file whose end is a
// record still without its <EOR> (or a tag or field cut short) reads as far as its last complete
// record, and `waiting` says that more is to come.
ReadResult readLogSoFar(const QString& path, bool* waiting);

// 1-based line and column (in characters) of a byte offset, for error texts.
void textPosition(const QByteArray& bytes, qsizetype offset, int* line, int* column);

} // namespace quorlet::adif
