#include "site/PostalOrder.h"

#include "country/PostalCountry.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

namespace quorlet {

namespace {

// Derived from the per-country "fmt" strings of google/libaddressinput's region data
// (cpp/src/region_data_constants.cc, Apache License 2.0): the city line of each format, on one line,
// with the country prefixes of postcodes ("CH-", "SE-") left out. The keys are the country names
// the callsign services write, DXCC entity names included.
struct Order
{
    const char* format;
    const char* countries; // comma-separated
};

const Order kOrders[] = {
    {"%Z %C",
     "Germany,Fed. Rep. of Germany,Austria,Switzerland,Liechtenstein,France,Corsica,Netherlands,Belgium,Luxembourg,"
     "Denmark,Faroe Islands,Greenland,Norway,Svalbard,Sweden,Finland,Aland Islands,Poland,Czech Republic,Czechia,"
     "Slovak Republic,Slovakia,Slovenia,Croatia,Bosnia-Herzegovina,Serbia,Montenegro,North Macedonia,Macedonia,"
     "Greece,Crete,Dodecanese,Portugal,Madeira Islands,Azores,Romania,Bulgaria,Estonia,Lithuania,Iceland,Cyprus,"
     "Moldova,Georgia,Monaco,San Marino,Vatican,Vatican City,Andorra,Belarus,Costa Rica,Dominican Republic,Morocco,"
     "Algeria,Tunisia,Kuwait,Uruguay,Paraguay,Guinea-Bissau,Senegal"},
    {"%Z %C %S", "Spain,Balearic Islands,Canary Islands,Ceuta & Melilla,Italy,Sardinia,Sicily"},
    {"%Z %C, %S", "Mexico,Argentina,Chile"},
    {"%Z %C/%S", "Turkey,Turkiye"},
    {"%C, %S %Z",
     "United States,United States of America,USA,U.S.A.,US,Alaska,Hawaii,Puerto Rico,Guam,US Virgin Islands,"
     "Virgin Islands,American Samoa,Northern Mariana Islands,Mariana Islands,"
     "England,Scotland,Wales,Northern Ireland,United Kingdom,UK,Great Britain,Guernsey,Jersey,Isle of Man,"
     "Ireland,Japan"},
    {"%C %S %Z", "Canada,Australia,Lord Howe Island,Tasmania"},
    {"%C %Z", "New Zealand,South Africa,Israel,Malta,Saudi Arabia,Nepal,Jordan,Lebanon"},
    {"%C %Z, %S", "India,Nigeria"},
    {"%C, %S, %Z", "Russia,European Russia,Asiatic Russia,Kaliningrad,Ukraine"},
    {"%C, %Z", "Latvia"},
    {"%C-%S %Z", "Brazil"},
};

const QString kDefaultOrder = QStringLiteral("%Z %C %S");

// Letters and digits only, lower case: "Fed. Rep. of Germany" and "fed rep of germany" meet.
QString countryKey(const QString& country)
{
    QString key;
    for (const QChar c : country) {
        if (c.isLetterOrNumber())
            key.append(c.toLower());
    }
    return key;
}

const QHash<QString, QString>& ordersByCountry()
{
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        for (const Order& order : kOrders) {
            for (const QString& country : QString::fromUtf8(order.countries).split(u','))
                t.insert(countryKey(country), QString::fromUtf8(order.format));
        }
        return t;
    }();
    return table;
}

// True when `text` holds `postcode` as a whole word, the spaces inside the postcode optional.
bool holdsPostcode(const QString& text, const QString& postcode)
{
    QString pattern;
    for (const QChar c : postcode) {
        if (c.isSpace())
            continue;
        if (!pattern.isEmpty())
            pattern += QStringLiteral("\\s*");
        pattern += QRegularExpression::escape(QString(c));
    }
    if (pattern.isEmpty())
        return false;
    const QRegularExpression re(QStringLiteral("(?<![\\p{L}\\p{N}])") + pattern + QStringLiteral("(?![\\p{L}\\p{N}])"),
                                QRegularExpression::CaseInsensitiveOption);
    return re.match(text).hasMatch();
}

// A part of the city line without the commas, semicolons and spaces a source or a log leaves around
// it ("Flagstaff," would make "Flagstaff,, AZ"), one space between its words.
QString linePart(const QString& text)
{
    const auto stray = [](QChar c) { return c.isSpace() || c == u',' || c == u';'; };
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && stray(text.at(from)))
        ++from;
    while (to > from && stray(text.at(to - 1)))
        --to;
    return text.mid(from, to - from).simplified();
}

} // namespace

QString postalOrder(const QString& country)
{
    const QHash<QString, QString>& orders = ordersByCountry();
    const auto order = orders.constFind(countryKey(country));
    if (order != orders.cend())
        return *order;
    // A DXCC entity the list above does not name ("Kure I.") has the order of its postal country.
    return orders.value(countryKey(postalCountry(country)), kDefaultOrder);
}

QString cityLine(const QString& country, const QString& city, const QString& state, const QString& postcode)
{
    const QString c = linePart(city);
    const QString s = linePart(state);
    QString z = linePart(postcode);
    if (!z.isEmpty() && holdsPostcode(c, z))
        z.clear();

    // The format is literal separators between %C, %S and %Z; each part brings the separator in front of it.
    const QString format = postalOrder(country);
    QString line;
    QString separator;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format.at(i) != u'%' || i + 1 >= format.size()) {
            separator.append(format.at(i));
            continue;
        }
        const QChar field = format.at(++i);
        const QString& value = field == u'C' ? c : field == u'S' ? s : z;
        if (!value.isEmpty()) {
            if (!line.isEmpty())
                line += separator;
            line += value;
        }
        separator.clear();
    }
    return line;
}

} // namespace quorlet
