#pragma once

#include <QString>

#include <optional>

namespace quorlet {

// The QSL manager's callsign named in a route text ("via EA5XX", "QSL VIA M0OXO OQRS", "Mgr: IZ8CCW",
// or the callsign alone, as a callbook's manager field holds it), in upper case. None when the route
// names no station: "via bureau", "LoTW/eQSL only", "Direct: SAE or LoTW or bureau". HTML tags and
// character references, as the QRZ page gives the route, are read as the text they show.
std::optional<QString> qslManagerCallsign(const QString& route);

} // namespace quorlet
