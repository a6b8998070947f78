#pragma once

#include "log/LogModel.h"

#include <QDate>

namespace quorlet::adif {

// Which QSOs are owed a paper card.
enum class QslFilter {
    Requested, // QSL_SENT R or Q
    Received,  // QSL_RCVD Y or V, and QSL_SENT not Y
    Unsent,    // QSL_SENT N or empty
};

struct QsoSelection
{
    QslFilter filter = QslFilter::Requested;
    QDate from; // QSO_DATE on or after; none when null
    QDate to;   // QSO_DATE on or before; none when null
};

// Whether the QSO is owed a card by that filter. A QSL_SENT of I (ignore) or a QSL_SENT_VIA of E
// (electronic) never is.
bool isOwedCard(const LogRecord& qso, QslFilter filter);

// The indexes of the records the selection takes, in file order. With a date range, a QSO without a
// readable QSO_DATE is left out.
QList<qsizetype> selectQsos(const QList<LogRecord>& records, const QsoSelection& selection);

} // namespace quorlet::adif
