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

QString EscapeString(const QString& Value);
QString UnescapeString(const QString& Text);
QString BinaryToText(const QByteArray& Value);
std::optional<QByteArray> TextToBinary(const QString& Text);
// Any number (non-zero is true) and the words "True" and "False" in any letter case.
std::optional<bool> TextToBool(const QString& Text);
QString ExpandEnvironmentStrings(const QString& Text);

QString CurrencyToText(double Value);
std::optional<double> TextToCurrency(const QString& Text);
QString FloatToText(double Value);
std::optional<double> TextToFloat(const QString& Text);
std::optional<qint64> TextToInt64(const QString& Text);
std::optional<int> TextToInteger(const QString& Text);
QString DateToText(const QDate& Value);
std::optional<QDate> TextToDate(const QString& Text);
QString DateTimeToText(const QDateTime& Value);
std::optional<QDateTime> TextToDateTime(const QString& Text);
QString TimeToText(const QTime& Value);
std::optional<QTime> TextToTime(const QString& Text);

} // namespace quorlet::xmlini
