#pragma once

#include "labels/AddressLabel.h"
#include "labels/QsoLabel.h"
#include "log/LogModel.h"
#include "queue/Destinations.h"

#include <QList>
#include <QStringList>

// What the queue's destinations become on paper, the same for the queue window and the command line.

namespace quorlet {

// What an output that needs the address makes of the destinations: those with a complete address,
// and those left out because a line is missing, each in the order given. A blank line would send the
// card nowhere, so the complete ones are made and the rest are named.
struct AddressedSplit
{
    QList<queue::Destination> made;
    QList<queue::Destination> leftOut;
};
AddressedSplit splitByAddress(const QList<queue::Destination>& destinations);

// The log records of the destinations' QSOs, in log order: what is marked sent once their cards are made.
QList<qsizetype> qsoRecords(const QList<queue::Destination>& destinations);

// The envelope rows 1-4 of a destination, as the main window writes them.
QStringList envelopeRows(const queue::Destination& destination, bool printCallsign);

// The address labels of the destinations, in their order.
QList<labels::AddressLines> addressLabels(const QList<queue::Destination>& destinations, bool printCallsign);

// The QSO labels of the destinations: one group per station worked, under its manager if any.
QList<labels::QsoGroup> qsoGroups(const QList<adif::LogRecord>& records, const QList<queue::Destination>& destinations);

} // namespace quorlet
