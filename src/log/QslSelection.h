#pragma once

#include "log/LogModel.h"

#include <QDate>
#include <QString>

namespace quorlet::adif {

// Which QSOs are owed a paper card.
enum class QslFilter {
    Requested, // QSL_SENT R or Q
    Received,  // QSL_RCVD Y or V by card, and QSL_SENT not Y
    Unsent,    // QSL_SENT N or empty
};

struct QsoSelection
{
    QslFilter filter = QslFilter::Requested;
    QDate from; // QSO_DATE on or after; none when null
    QDate to;   // QSO_DATE on or before; none when null
};

// What wrote the log, where it changes what QSL_RCVD means: in a download of a confirmation service it
// is that service's confirmation, not a card.
enum class LogSource {
    Logbook,
    LotwReport, // PROGRAMID LoTW
    EqslReport, // PROGRAMID eQSL.cc …
};

// Told by the header's PROGRAMID; a log without a header is a logbook.
LogSource logSource(const LogFile& log);

// Why a QSO whose QSL is received owes no paper card for it.
enum class ElectronicConfirmation {
    None,       // a card, or nothing received
    Lotw,       // in a LoTW download, or LOTW_QSL_RCVD alone
    Eqsl,       // in an eQSL download, or EQSL_QSL_RCVD alone
    Electronic, // QSL_RCVD_VIA E
};

// Whether (and by what) the QSO is confirmed electronically rather than by card. A QSO whose
// QSL_RCVD says a card came, not by QSL_RCVD_VIA E, is a card even when LoTW confirmed it as well.
ElectronicConfirmation electronicConfirmation(const LogRecord& qso, LogSource source = LogSource::Logbook);

// Whether the QSO is owed a card by that filter. A QSL_SENT of I (ignore) or a QSL_SENT_VIA of E
// (electronic) never is; under Received, neither is an electronic confirmation.
bool isOwedCard(const LogRecord& qso, QslFilter filter, LogSource source = LogSource::Logbook);

// Neither marked sent (on paper, or electronically only) nor ignored: a card may still go for it.
bool isStillToSend(const LogRecord& qso);

// The indexes of the records the selection takes, in file order. With a date range, a QSO without a
// readable QSO_DATE is left out.
QList<qsizetype> selectQsos(const LogFile& log, const QsoSelection& selection);
QList<qsizetype> selectQsos(const QList<LogRecord>& records, const QsoSelection& selection,
                            LogSource source = LogSource::Logbook);

// How many QSOs a log holds and how many each filter would select in the chosen date range, for
// telling the user why a selection is empty and what another would give.
struct QslCounts
{
    qsizetype read = 0;    // records in the log
    bool ranged = false;   // a date range was chosen
    qsizetype inRange = 0; // records in the date range (all of them without one)
    qsizetype requested = 0;
    qsizetype received = 0;
    qsizetype unsent = 0;
    // Already marked sent: QSL_SENT Y, or sent electronically only (QSL_SENT_VIA E).
    qsizetype sent = 0;
    // Not sent yet and confirmed electronically only (in the range): not counted as received cards, by why.
    qsizetype lotw = 0;
    qsizetype eqsl = 0;
    qsizetype electronic = 0;
    // What each filter finds outside the date range (none without one): what showing all dates would add.
    qsizetype requestedOutside = 0;
    qsizetype receivedOutside = 0;
    qsizetype unsentOutside = 0;

    qsizetype of(QslFilter filter) const;
    qsizetype outside(QslFilter filter) const;
    qsizetype leftOut() const { return lotw + eqsl + electronic; }
    // Every QSO in the range is marked sent: no filter can find one, and the user should hear that
    // rather than three zeros.
    bool allSent() const { return inRange > 0 && sent == inRange; }
};

// The selection's filter does not matter: every filter is counted.
QslCounts countQsos(const LogFile& log, const QsoSelection& selection);

// "122 QSOs read: requested 0 · received 7 · unsent 115", with ", 40 in the date range" after the
// QSOs read when there is a range, and the electronic confirmations when there are any:
// "; not counted as received cards: 372 LoTW confirmations, 3 eQSL confirmations".
QString countsText(const QslCounts& counts);

// Why the chosen filter finds no QSO, for the place of the empty table: what the log holds instead,
// and whether the date range hides QSOs a filter would find (`allDates`: offer to show all dates).
// The other filters that find some in the range are offered by their counts beside it.
struct WhyNone
{
    QString text;
    bool allDates = false;
};
WhyNone whyNone(const QslCounts& counts, QslFilter chosen, const QDate& from, const QDate& to);

// The filter's word in the count line, as --filter takes it: "requested", "received", "unsent".
QString filterName(QslFilter filter);

} // namespace quorlet::adif
