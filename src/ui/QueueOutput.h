#pragma once

#include "labels/AddressLabel.h"
#include "labels/QsoLabel.h"
#include "log/LogModel.h"
#include "queue/Destinations.h"

#include <QList>
#include <QStringList>

// What the queue's destinations become on paper, the same for the queue window and the command line.

namespace quorlet {

// The envelope rows 1-4 of a destination, as the main window writes them.
QStringList envelopeRows(const queue::Destination& destination, bool printCallsign);

// The address labels of the destinations, in their order.
QList<labels::AddressLines> addressLabels(const QList<queue::Destination>& destinations, bool printCallsign);

// The QSO labels of the destinations: one group per station worked, under its manager if any.
QList<labels::QsoGroup> qsoGroups(const QList<adif::LogRecord>& records, const QList<queue::Destination>& destinations);

} // namespace quorlet
