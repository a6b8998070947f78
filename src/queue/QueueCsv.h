#pragma once

#include "queue/Destinations.h"

#include <QByteArray>

namespace quorlet::queue {

// One CSV field: quoted, with quotes doubled, when it holds a comma, a quote or a line break.
QString csvField(const QString& text);

// "YYYY-MM-DD HH:MM BAND MODE"; parts the log lacks are left out.
QString qsoItem(const QueuedQso& qso);

// The destinations as UTF-8 CSV for mail merge: a header line, then one line per destination, every
// line ended by CRLF. `call` is the station's callsign, or for a manager the stations worked; `via`
// the manager.
QByteArray destinationsCsv(const QList<Destination>& destinations);

} // namespace quorlet::queue
