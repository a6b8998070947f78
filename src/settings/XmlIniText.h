#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <optional>

namespace quorlet::xmlini {

// The text forms of the settings file's value types. The To*Text functions give what a writer
// stores; the Text* functions read it back, and return nothing when the text does not convert.
// Numbers, dates and times are in the user's locale.

QString escapeString(const QString& value);
QString unescapeString(const QString& text);
QString binaryToText(const QByteArray& value);
std::optional<QByteArray> textToBinary(const QString& text);
// Any number (non-zero is true) and the words "True" and "False" in any letter case.
std::optional<bool> textToBool(const QString& text);
QString expandEnvironmentStrings(const QString& text);

QString currencyToText(double value);
std::optional<double> textToCurrency(const QString& text);
QString floatToText(double value);
std::optional<double> textToFloat(const QString& text);
std::optional<qint64> textToInt64(const QString& text);
std::optional<int> textToInteger(const QString& text);
QString dateToText(const QDate& value);
std::optional<QDate> textToDate(const QString& text);
QString dateTimeToText(const QDateTime& value);
std::optional<QDateTime> textToDateTime(const QString& text);
QString timeToText(const QTime& value);
std::optional<QTime> textToTime(const QString& text);

} // namespace quorlet::xmlini
