#pragma once

#include "queue/Destinations.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace quorlet::queue {

// Cards sent via the bureau need no envelope, only a list to sort the parcel by: the destinations
// by country, then callsign; those without a country last.
QList<Destination> bureauOrder(QList<Destination> destinations);

// The list as UTF-8 CSV, header `country,call,stations,qsos`, every line ended by CRLF; `qsos` as
// the CSV export gives them.
QByteArray bureauListCsv(const QList<Destination>& destinations);

// The list as an HTML table under `title`, for printing or a PDF.
QString bureauListHtml(const QList<Destination>& destinations, const QString& title);

} // namespace quorlet::queue
