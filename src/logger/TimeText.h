#pragma once

#include <QDate>
#include <QStringView>
#include <QTime>

namespace quorlet::logger {

// Dates and times as logging programs write them, read digit by digit: Qt's format parser costs
// microseconds a call, more than the rest of a datagram.

// "20260314" (ADIF) → that date; null for anything else.
QDate dateOfDigits(QStringView yyyymmdd);
// "1201" or "120115" (ADIF) → that time; null for anything else.
QTime timeOfDigits(QStringView hhmmss);
// "2026-03-14 12:01:15" (N1MM) → that date and time; both null for anything else.
bool readDateTime(QStringView text, QDate* date, QTime* time);

} // namespace quorlet::logger
