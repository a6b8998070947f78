#pragma once

#include <QString>

namespace quorlet {

// The one-line order of city (%C), state (%S) and postcode (%Z) the post of `country` expects,
// for the country texts the callsign services give ("Germany", "United States", "England", "USA",
// "Fed. Rep. of Germany"; case, spaces and punctuation do not count), and for the DXCC entities of
// those countries (postalCountry()). Unknown countries get "%Z %C %S", the most common order in the
// world's postal formats.
QString postalOrder(const QString& country);

// The second address line: city, state and postcode in the order of postalOrder(country). Empty
// parts are left out with the separator in front of them; commas, semicolons and spaces around a part
// are dropped, and runs of spaces inside it made one. A postcode the city text already holds
// (QRZ often gives "12345 Berlin" as the city) is not written again; spaces inside it may differ.
QString cityLine(const QString& country, const QString& city, const QString& state, const QString& postcode);

} // namespace quorlet
