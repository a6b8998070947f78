#include "settings/XmlIniText.h"

#include <QLocale>
#include <QStringList>

#include <cmath>

namespace quorlet::xmlini {

namespace {

// The user's locale without digit grouping, so numbers read back as they were written.
QLocale NumberLocale()
{
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale;
}

// The locale's long time format without the time-zone part: a stored time of day has no zone.
QString TimeFormat(const QLocale& locale)
{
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

QString DateFormat(const QLocale& locale)
{
    return locale.dateFormat(QLocale::ShortFormat);
}

// A short date format with a two-digit year would read "26" as 1926; keep such years within
// fifty years of today, as desktop locales conventionally do.
QDate ApplyCenturyWindow(QDate date, const QString& format)
{
    if (!date.isValid() || format.contains(QStringLiteral("yyyy")) || !format.contains(QStringLiteral("yy")))
        return date;
    const int pivot = QDate::currentDate().year() - 50;
    while (date.year() < pivot)
        date = date.addYears(100);
    while (date.year() >= pivot + 100)
        date = date.addYears(-100);
    return date;
}

template <class T> std::optional<T> IfValid(const T& value)
{
    return value.isValid() ? std::optional<T>(value) : std::nullopt;
}

template <class T> std::optional<T> IfOk(T value, bool ok)
{
    return ok ? std::optional<T>(value) : std::nullopt;
}

} // namespace

QString EscapeString(const QString& Value)
{
    QString s = Value;
    s.replace(u'&', QStringLiteral("&amp;"));
    s.replace(u'>', QStringLiteral("&gt;"));
    s.replace(u'<', QStringLiteral("&lt;"));
    s.replace(u'"', QStringLiteral("&quot;"));
    return s;
}

QString UnescapeString(const QString& Text)
{
    QString s = Text;
    s.replace(QStringLiteral("&gt;"), QStringLiteral(">"), Qt::CaseInsensitive);
    s.replace(QStringLiteral("&lt;"), QStringLiteral("<"), Qt::CaseInsensitive);
    s.replace(QStringLiteral("&quot;"), QStringLiteral("\""), Qt::CaseInsensitive);
    s.replace(QStringLiteral("&amp;"), QStringLiteral("&"), Qt::CaseInsensitive);
    return s;
}

QString BinaryToText(const QByteArray& Value)
{
    QString out;
    out.reserve(Value.size() * 3 + Value.size() / 8);
    for (qsizetype i = 0; i < Value.size(); ++i) {
        out += QString::number(static_cast<unsigned char>(Value[i]), 16).rightJustified(2, u'0').toUpper();
        if (i + 1 < Value.size()) {
            out += u',';
            if ((i + 1) % 16 == 0)
                out += QStringLiteral("\r\n");
        }
    }
    return out;
}

std::optional<QByteArray> TextToBinary(const QString& Text)
{
    QString s = Text;
    s.remove(QStringLiteral("\r\n"));
    s.remove(u' ');
    QByteArray out;
    const QStringList items = s.split(u',');
    for (const QString& raw : items) {
        const QString item = raw.trimmed();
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

std::optional<bool> TextToBool(const QString& Text)
{
    if (Text.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (Text.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    double number = QLocale().toDouble(Text, &ok);
    if (!ok)
        number = QLocale::c().toDouble(Text, &ok);
    return IfOk(number != 0.0, ok);
}

QString ExpandEnvironmentStrings(const QString& Text)
{
    QString out;
    qsizetype i = 0;
    while (i < Text.size()) {
        const qsizetype open = Text.indexOf(u'%', i);
        if (open < 0) {
            out += Text.mid(i);
            break;
        }
        out += Text.mid(i, open - i);
        const qsizetype close = Text.indexOf(u'%', open + 1);
        if (close < 0) {
            out += Text.mid(open);
            break;
        }
        const QString name = Text.mid(open + 1, close - open - 1);
        if (!name.isEmpty() && qEnvironmentVariableIsSet(name.toLocal8Bit().constData())) {
            out += qEnvironmentVariable(name.toLocal8Bit().constData());
            i = close + 1;
        } else {
            // Unknown references stay as written; the closing sign may open the next one.
            out += u'%' + name;
            i = close;
        }
    }
    return out;
}

QString CurrencyToText(double Value)
{
    const QLocale locale = NumberLocale();
    QString text = locale.toString(Value, 'f', 4);
    // Money keeps four decimals but writes only those it needs, as "12.5" rather than "12.5000".
    const QString point = locale.decimalPoint();
    if (text.contains(point)) {
        while (text.endsWith(locale.zeroDigit()))
            text.chop(locale.zeroDigit().size());
        if (text.endsWith(point))
            text.chop(point.size());
    }
    return text;
}

std::optional<double> TextToCurrency(const QString& Text)
{
    const std::optional<double> value = TextToFloat(Text);
    return value ? std::optional<double>(std::round(*value * 10000.0) / 10000.0) : std::nullopt;
}

QString FloatToText(double Value)
{
    return NumberLocale().toString(Value, 'g', QLocale::FloatingPointShortest);
}

std::optional<double> TextToFloat(const QString& Text)
{
    bool ok = false;
    const double value = NumberLocale().toDouble(Text, &ok);
    return IfOk(value, ok);
}

std::optional<qint64> TextToInt64(const QString& Text)
{
    bool ok = false;
    const qint64 value = Text.toLongLong(&ok, 10);
    return IfOk(value, ok);
}

std::optional<int> TextToInteger(const QString& Text)
{
    bool ok = false;
    const int value = Text.toInt(&ok, 10);
    return IfOk(value, ok);
}

QString DateToText(const QDate& Value)
{
    const QLocale locale;
    return locale.toString(Value, DateFormat(locale));
}

std::optional<QDate> TextToDate(const QString& Text)
{
    const QLocale locale;
    const QString format = DateFormat(locale);
    return IfValid(ApplyCenturyWindow(locale.toDate(Text, format), format));
}

QString DateTimeToText(const QDateTime& Value)
{
    const QLocale locale;
    return locale.toString(Value, DateFormat(locale) + u' ' + TimeFormat(locale));
}

std::optional<QDateTime> TextToDateTime(const QString& Text)
{
    const QLocale locale;
    const QString dateFormat = DateFormat(locale);
    QDateTime value = locale.toDateTime(Text, dateFormat + u' ' + TimeFormat(locale));
    if (!value.isValid()) {
        // A date alone is a valid date and time: midnight.
        const QDate date = locale.toDate(Text, dateFormat);
        if (date.isValid())
            value = QDateTime(date, QTime(0, 0));
    }
    if (value.isValid())
        value.setDate(ApplyCenturyWindow(value.date(), dateFormat));
    return IfValid(value);
}

QString TimeToText(const QTime& Value)
{
    const QLocale locale;
    return locale.toString(Value, TimeFormat(locale));
}

std::optional<QTime> TextToTime(const QString& Text)
{
    const QLocale locale;
    return IfValid(locale.toTime(Text, TimeFormat(locale)));
}

} // namespace quorlet::xmlini
