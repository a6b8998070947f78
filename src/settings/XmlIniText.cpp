/*
 * Turns typed setting values into the text a settings element holds, and back again. The date,
 * time and float conversions take their formats from the same helpers in both directions, so a
 * text is read with the format it was written in as long as the locale stays the same. A text that
 * does not convert comes back as an empty optional, and its meaning is left to the caller. No
 * state is kept here, but results depend on the default locale, today's date and the environment
 * at the time of the call.
 */
#include "settings/XmlIniText.h"

#include <QLocale>
#include <QStringList>

#include <cmath>

namespace quorlet::xmlini {

namespace {

// The user's locale without digit grouping, so numbers read back as they were written.
QLocale numberLocale()
{
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale;
}

// The locale's long time format without the time-zone part: a stored time of day has no zone.
QString timeFormat(const QLocale& locale)
{
    // Quoted parts of a format are literal text, so a "t" inside quotes stays while one outside
    // stands for the zone: "h:mm:ss AP t" becomes "h:mm:ss AP", the final trim taking the space
    // left at the end.
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == u'\'')
            quoted = !quoted;
        if (!quoted && c == u't')
            continue;
        out += c;
    }
    return out.trimmed();
}

QString dateFormatOf(const QLocale& locale)
{
    return locale.dateFormat(QLocale::ShortFormat);
}

// A short date format with a two-digit year would read "26" as 1926; keep such years within
// fifty years of today, as desktop locales conventionally do.
QDate applyCenturyWindow(QDate date, const QString& format)
{
    if (!date.isValid() || format.contains(QStringLiteral("yyyy")) || !format.contains(QStringLiteral("yy")))
        return date;
    // The window runs from the pivot up to but not including pivot + 100, so a two-digit year has
    // exactly one place in it. With a pivot of 1975, 1926 moves to 2026 and 1980 stays.
    const int pivot = QDate::currentDate().year() - 50;
    while (date.year() < pivot)
        date = date.addYears(100);
    while (date.year() >= pivot + 100)
        date = date.addYears(-100);
    return date;
}

template <class T> std::optional<T> ifValid(const T& value)
{
    return value.isValid() ? std::optional<T>(value) : std::nullopt;
}

// The flag has to decide, since Qt's number conversions return 0 on failure and a stored 0 is a
// good value.
template <class T> std::optional<T> ifOk(T value, bool ok)
{
    return ok ? std::optional<T>(value) : std::nullopt;
}

} // namespace

QString escapeString(const QString& value)
{
    QString s = value;
    // The ampersand goes first; later on it would also escape the ones the other replacements
    // bring in, turning "<" into "&amp;lt;".
    s.replace(u'&', QStringLiteral("&amp;"));
    s.replace(u'>', QStringLiteral("&gt;"));
    s.replace(u'<', QStringLiteral("&lt;"));
    s.replace(u'"', QStringLiteral("&quot;"));
    return s;
}

QString unescapeString(const QString& text)
{
    QString s = text;
    s.replace(QStringLiteral("&gt;"), QStringLiteral(">"), Qt::CaseInsensitive);
    s.replace(QStringLiteral("&lt;"), QStringLiteral("<"), Qt::CaseInsensitive);
    s.replace(QStringLiteral("&quot;"), QStringLiteral("\""), Qt::CaseInsensitive);
    // The ampersand comes last, so that "&amp;lt;" gives back the text "&lt;" and is not decoded a
    // second time to "<".
    s.replace(QStringLiteral("&amp;"), QStringLiteral("&"), Qt::CaseInsensitive);
    return s;
}

QString binaryToText(const QByteArray& value)
{
    QString out;
    out.reserve(value.size() * 3 + value.size() / 8);
    for (qsizetype i = 0; i < value.size(); ++i) {
        out += QString::number(static_cast<unsigned char>(value[i]), 16).rightJustified(2, u'0').toUpper();
        if (i + 1 < value.size()) {
            out += u',';
            if ((i + 1) % 16 == 0)
                out += QStringLiteral("\r\n");
        }
    }
    return out;
}

std::optional<QByteArray> textToBinary(const QString& text)
{
    QString s = text;
    s.remove(QStringLiteral("\r\n"));
    s.remove(u' ');
    QByteArray out;
    const QStringList items = s.split(u',');
    for (const QString& raw : items) {
        // XML parsers hand a line break on as a bare "\n", which the removal above does not match;
        // trimming takes it off the item it precedes.
        const QString item = raw.trimmed();
        // Empty items are skipped, so an empty text gives an empty array and not a failure.
        if (item.isEmpty())
            continue;
        bool ok = false;
        const qulonglong value = item.toULongLong(&ok, 16);
        if (!ok)
            return std::nullopt;
        out += static_cast<char>(value & 0xFF);
    }
    return out;
}

std::optional<bool> textToBool(const QString& text)
{
    if (text.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    // The locale's reading comes first and the C form is the fallback, so "0.5" still counts as
    // true where the decimal sign is a comma.
    double number = QLocale().toDouble(text, &ok);
    if (!ok)
        number = QLocale::c().toDouble(text, &ok);
    return ifOk(number != 0.0, ok);
}

QString expandEnvironmentStrings(const QString& text)
{
    QString out;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype open = text.indexOf(u'%', i);
        if (open < 0) {
            out += text.mid(i);
            break;
        }
        out += text.mid(i, open - i);
        const qsizetype close = text.indexOf(u'%', open + 1);
        if (close < 0) {
            out += text.mid(open);
            break;
        }
        const QString name = text.mid(open + 1, close - open - 1);
        if (!name.isEmpty() && qEnvironmentVariableIsSet(name.toLocal8Bit().constData())) {
            out += qEnvironmentVariable(name.toLocal8Bit().constData());
            i = close + 1;
        } else {
            // Unknown references stay as written; the closing sign may open the next one.
            out += u'%' + name;
            // Going on at the closing sign lets it open another reference: in "50%x%HOME%" with x
            // unset, "50%x" is copied and %HOME% is then expanded.
            i = close;
        }
    }
    return out;
}

QString currencyToText(double value)
{
    const QLocale locale = numberLocale();
    QString text = locale.toString(value, 'f', 4);
    // Money keeps four decimals but writes only those it needs, as "12.5" rather than "12.5000".
    const QString point = locale.decimalPoint();
    if (text.contains(point)) {
        // The cutting stops at the decimal point, so 100 goes from "100.0000" to "100." and then
        // to "100", keeping its own zeros.
        while (text.endsWith(locale.zeroDigit()))
            text.chop(locale.zeroDigit().size());
        if (text.endsWith(point))
            text.chop(point.size());
    }
    return text;
}

std::optional<double> textToCurrency(const QString& text)
{
    const std::optional<double> value = textToFloat(text);
    // Rounding brings a longer text to the four decimals the writer keeps: 1.23456 becomes 1.2346.
    return value ? std::optional<double>(std::round(*value * 10000.0) / 10000.0) : std::nullopt;
}

QString floatToText(double value)
{
    return numberLocale().toString(value, 'g', QLocale::FloatingPointShortest);
}

std::optional<double> textToFloat(const QString& text)
{
    bool ok = false;
    const double value = numberLocale().toDouble(text, &ok);
    return ifOk(value, ok);
}

std::optional<qint64> textToInt64(const QString& text)
{
    bool ok = false;
    // QString's own conversion follows the C locale, not the user's; a number out of range fails
    // instead of wrapping.
    const qint64 value = text.toLongLong(&ok, 10);
    return ifOk(value, ok);
}

std::optional<int> textToInteger(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ifOk(value, ok);
}

QString dateToText(const QDate& value)
{
    const QLocale locale;
    return locale.toString(value, dateFormatOf(locale));
}

std::optional<QDate> textToDate(const QString& text)
{
    const QLocale locale;
    const QString format = dateFormatOf(locale);
    return ifValid(applyCenturyWindow(locale.toDate(text, format), format));
}

QString dateTimeToText(const QDateTime& value)
{
    const QLocale locale;
    return locale.toString(value, dateFormatOf(locale) + u' ' + timeFormat(locale));
}

std::optional<QDateTime> textToDateTime(const QString& text)
{
    const QLocale locale;
    const QString dateFormat = dateFormatOf(locale);
    QDateTime value = locale.toDateTime(text, dateFormat + u' ' + timeFormat(locale));
    if (!value.isValid()) {
        // A date alone is a valid date and time: midnight.
        const QDate date = locale.toDate(text, dateFormat);
        if (date.isValid())
            value = QDateTime(date, QTime(0, 0));
    }
    if (value.isValid())
        value.setDate(applyCenturyWindow(value.date(), dateFormat));
    return ifValid(value);
}

QString timeToText(const QTime& value)
{
    const QLocale locale;
    return locale.toString(value, timeFormat(locale));
}

std::optional<QTime> textToTime(const QString& text)
{
    const QLocale locale;
    return ifValid(locale.toTime(text, timeFormat(locale)));
}

} // namespace quorlet::xmlini
