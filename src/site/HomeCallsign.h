#pragma once

#include <QString>

namespace quorlet {

// The home callsign inside a portable form: "DL/W1ABC/P" → "W1ABC", "W1ABC/KH6" → "W1ABC",
// "3D2/W1ABC" → "W1ABC", "w1abc/qrp" → "W1ABC". Parts without a digit (DL, P, MM, QRP) and parts
// ending in a digit (3D2, KH6, a call area) are designators; of the callsign-shaped parts left,
// the one with the longer suffix wins, then the shorter ("VP2E/W1ABC" → "W1ABC", "VK9X/K1A" → "K1A").
// Empty for anything that holds no callsign (blank, other characters, empty parts, only designators).
QString homeCallsign(const QString& typed);

} // namespace quorlet
