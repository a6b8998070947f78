#pragma once

// The .adx half of the write-back, for LogWriter.cpp only.

#include "log/LogWriter.h"

namespace quorlet::adif {

// The file's bytes with the edits made in place: a field's element gets the new text and keeps its
// tag as written; a missing field is added after the record's last one, with the blanks (line end and
// indentation) that stand before that one. Everything else stays byte for byte. Empty, with why in
// `error`, when the elements the reader found cannot be found again in the bytes.
QByteArray applyAdxEdits(const LogFile& log, const QList<RecordEdit>& edits, QString* error);

} // namespace quorlet::adif
