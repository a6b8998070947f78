#pragma once

#include "core/ISiteSession.h"
#include "log/LogModel.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

#include <optional>

namespace quorlet::queue {

// One QSO a card is owed for, as the card and the tip show it.
struct QueuedQso
{
    qsizetype record = -1; // index into LogFile::records, for marking it sent
    QDate date;            // QSO_DATE; null when unreadable
    QTime time;            // TIME_ON; null when unreadable
    QString band;
    QString mode; // SUBMODE when given (FT4 rather than MFSK), else MODE
};

// Where a card goes: a station's home callsign, or a QSL manager for the QSOs whose QSL_VIA names one.
// A station worked directly and as a manager's client gets two destinations: the envelopes differ.
struct Destination
{
    QString callsign; // the home callsign, or the manager's callsign
    bool manager = false;
    QStringList stations; // the callsigns worked, as logged, sorted
    StationAddress address;
    QString source;         // "log" when the address came from the log, empty when there is none yet
    bool incomplete = true; // a line the envelope needs (name, street, city, country) is missing
    QList<QueuedQso> qsos;  // by date and time
};

} // namespace quorlet::queue

// Of Qt's implicitly shared types and plain values: a big queue's lists grow by moving memory.
Q_DECLARE_TYPEINFO(quorlet::queue::QueuedQso, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(quorlet::queue::Destination, Q_RELOCATABLE_TYPE);

namespace quorlet::queue {

// The station's address as the record gives it: ADDRESS (name, street lines, city, country, one a
// line), or else NAME, QTH (the city line) and COUNTRY. The country is the postal one, of COUNTRY (a
// DXCC entity's name) or else of the DXCC code (postalCountryOfQso()). Empty when the record has none
// of them.
StationAddress addressFromLog(const adif::LogRecord& qso);

// Whether the envelope lacks a line it needs.
bool isIncomplete(const StationAddress& address);

// The selected records (indexes into `records`) grouped by destination, sorted by callsign, a
// station's own destination before a manager's of the same callsign. The address is the log's own
// from the latest QSO that has one; a manager's address is never taken from the log, whose address
// fields are those of the station worked.
QList<Destination> buildDestinations(const QList<adif::LogRecord>& records, const QList<qsizetype>& selected);

// The QSL manager a looked-up route names for the destination: none for a manager's destination, or
// when the route names no station or the station itself.
std::optional<QString> managerOnRoute(const Destination& destination, const QString& route);

// Puts `destination` where buildDestinations would put it in the sorted list, joined to the one of the
// same callsign and kind when there is one: stations and QSOs merged in order, the address of the
// one there kept unless it is incomplete and the newcomer's is not. Returns its index.
qsizetype mergeDestination(QList<Destination>& destinations, Destination destination);

// Moves the station destination at `index` to its QSL manager `manager`: its stations and QSOs join
// the manager's destination (merged in order as buildDestinations makes them), or a new one without an
// address, put where buildDestinations would put it. The station's address is not carried over: it
// is not the manager's. Returns the index the QSOs went to; none, with the list unchanged, for a
// manager's destination, an index not in the list, or a manager who is the station itself.
std::optional<qsizetype> routeToManager(QList<Destination>& destinations, qsizetype index, const QString& manager);

} // namespace quorlet::queue
