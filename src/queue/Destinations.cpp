#include "queue/Destinations.h"

#include "site/HomeCallsign.h"
#include "site/PostalOrder.h"
#include "site/QslManager.h"

#include <QHash>
#include <QMap>
#include <QRegularExpression>

#include <algorithm>

namespace quorlet::queue {

namespace {

QTime timeOn(const QString& text)
{
    // HHMM or HHMMSS; the card shows minutes only.
    if (text.size() != 4 && text.size() != 6)
        return QTime();
    return QTime::fromString(text.left(4), QStringLiteral("HHmm"));
}

QueuedQso queuedQso(const adif::LogRecord& qso, qsizetype index)
{
    QueuedQso q;
    q.record = index;
    q.date = QDate::fromString(qso.value(u"QSO_DATE").trimmed(), QStringLiteral("yyyyMMdd"));
    q.time = timeOn(qso.value(u"TIME_ON").trimmed());
    q.band = qso.value(u"BAND").trimmed();
    q.mode = qso.value(u"SUBMODE").trimmed();
    if (q.mode.isEmpty())
        q.mode = qso.value(u"MODE").trimmed();
    return q;
}

bool isEmpty(const StationAddress& a)
{
    return a.name.isEmpty() && a.address1.isEmpty() && a.address2.isEmpty() && a.country.isEmpty();
}

bool earlier(const QueuedQso& a, const QueuedQso& b)
{
    if (a.date != b.date)
        return a.date < b.date;
    if (a.time != b.time)
        return a.time < b.time;
    return a.record < b.record;
}

bool before(const Destination& a, const Destination& b)
{
    return std::pair(a.callsign, a.manager) < std::pair(b.callsign, b.manager);
}

bool ownCall(const Destination& d, const QString& callsign)
{
    return callsign == d.callsign || d.stations.contains(callsign);
}

// Services that hide addresses from non-subscribers export them as "x====x" and the like: no word and
// no number in it.
bool isMasked(const QString& line)
{
    return std::none_of(line.cbegin(), line.cend(),
                        [](QChar c) { return c.isDigit() || (c.isLetter() && c != u'x' && c != u'X'); });
}

// Whether `text` holds `word` (any letter case) with no letter or digit either side.
bool holdsWord(const QString& text, const QString& word)
{
    if (word.isEmpty())
        return false;
    const auto boundary = [&text](qsizetype i) { return i < 0 || i >= text.size() || !text[i].isLetterOrNumber(); };
    for (qsizetype at = text.indexOf(word, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(word, at + 1, Qt::CaseInsensitive)) {
        if (boundary(at - 1) && boundary(at + word.size()))
            return true;
    }
    return false;
}

// A Maidenhead locator ("JN75gg") some loggers put where the town goes.
bool isLocator(const QString& text)
{
    if (text.size() % 2 != 0 || text.size() < 4 || text.size() > 10)
        return false;
    static const QRegularExpression locator(QStringLiteral("^[A-R]{2}[0-9]{2}([A-X]{2}([0-9]{2}([A-X]{2})?)?)?$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return locator.match(text).hasMatch();
}

// The city line from QTH and STATE (or the older VE_PROV), in the order of the country's post. Without
// a town there is none: a state alone does not get a letter delivered.
QString cityFromFields(const adif::LogRecord& qso, const QString& country)
{
    const QString city = qso.value(u"QTH").trimmed();
    if (city.isEmpty() || isLocator(city))
        return {};
    QString state = qso.value(u"STATE").trimmed();
    if (state.isEmpty())
        state = qso.value(u"VE_PROV").trimmed();
    if (holdsWord(city, state))
        state.clear();
    return cityLine(country, city, state, QString());
}

} // namespace

StationAddress addressFromLog(const adif::LogRecord& qso)
{
    const QString countryField = qso.value(u"COUNTRY").trimmed();
    QStringList lines;
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    for (const QString& line : qso.value(u"ADDRESS").split(lineBreak)) {
        if (!line.trimmed().isEmpty() && !isMasked(line))
            lines.append(line.trimmed());
    }

    StationAddress a;
    if (lines.size() <= 1) {
        a.name = qso.value(u"NAME").trimmed();
        a.address2 = cityFromFields(qso, countryField);
        a.country = countryField;
        // One line cannot be name, street and city: it is the street, or the street and the city.
        const QString line = lines.value(0);
        if (line.isEmpty() || line.compare(a.name, Qt::CaseInsensitive) == 0)
            return a;
        const QString city = qso.value(u"QTH").trimmed();
        const qsizetype at = city.isEmpty() ? -1 : line.indexOf(city, 0, Qt::CaseInsensitive);
        if (at <= 0) {
            a.address1 = line;
            return a;
        }
        static const QRegularExpression separators(QStringLiteral("[\\s,;]+$"));
        a.address1 = line.left(at).remove(separators);
        a.address2 = line.mid(at);
        if (!countryField.isEmpty() && a.address2.endsWith(countryField, Qt::CaseInsensitive))
            a.address2 = a.address2.chopped(countryField.size()).remove(separators);
        return a;
    }

    // The last line is the country when it says the COUNTRY field, or when there are lines enough
    // for one; otherwise the address stops at the city and COUNTRY (if any) completes it.
    if (!countryField.isEmpty() && lines.last().compare(countryField, Qt::CaseInsensitive) == 0)
        a.country = lines.takeLast();
    else if (lines.size() >= 4)
        a.country = lines.takeLast();
    else
        a.country = countryField;

    a.name = lines.takeFirst();
    // The city line is the last one left; anything between name and city is the street line.
    if (!lines.isEmpty())
        a.address2 = lines.takeLast();
    a.address1 = lines.join(QStringLiteral(", "));
    return a;
}

bool isIncomplete(const StationAddress& a)
{
    return a.name.isEmpty() || a.address1.isEmpty() || a.address2.isEmpty() || a.country.isEmpty();
}

QList<Destination> buildDestinations(const QList<adif::LogRecord>& records, const QList<qsizetype>& selected)
{
    // Keyed by callsign, then own (false) before manager (true).
    QMap<std::pair<QString, bool>, Destination> byKey;
    // A log repeats its callsigns and routes many times; each is read once.
    QHash<QString, QString> homes;
    QHash<QString, std::optional<QString>> routes;
    for (const qsizetype index : selected) {
        if (index < 0 || index >= records.size())
            continue;
        const adif::LogRecord& qso = records.at(index);
        const QString call = qso.value(u"CALL").trimmed().toUpper();
        auto knownHome = homes.constFind(call);
        if (knownHome == homes.cend()) {
            QString home = homeCallsign(call);
            // Never drop a QSO: a callsign we cannot read still needs its card.
            knownHome = homes.insert(call, home.isEmpty() ? call : home);
        }
        const QString& home = *knownHome;
        const QString route = qso.value(u"QSL_VIA");
        auto knownVia = routes.constFind(route);
        if (knownVia == routes.cend())
            knownVia = routes.insert(route, qslManagerCallsign(route));
        const std::optional<QString>& via = *knownVia;
        const bool manager = via && !via->isEmpty() && *via != home && *via != call;
        const QString destination = manager ? *via : home;

        Destination& d = byKey[{destination, manager}];
        d.callsign = destination;
        d.manager = manager;
        if (!d.stations.contains(call))
            d.stations.append(call);
        d.qsos.append(queuedQso(qso, index));
    }

    QList<Destination> result;
    result.reserve(byKey.size());
    for (Destination& d : byKey) {
        d.stations.sort();
        std::sort(d.qsos.begin(), d.qsos.end(), earlier);
        if (!d.manager) {
            for (auto q = d.qsos.crbegin(); q != d.qsos.crend(); ++q) {
                const StationAddress a = addressFromLog(records.at(q->record));
                if (!isEmpty(a)) {
                    d.address = a;
                    d.source = QStringLiteral("log");
                    break;
                }
            }
        }
        d.incomplete = isIncomplete(d.address);
        result.append(std::move(d));
    }
    return result;
}

std::optional<QString> managerOnRoute(const Destination& destination, const QString& route)
{
    if (destination.manager)
        return std::nullopt;
    const std::optional<QString> manager = qslManagerCallsign(route);
    if (!manager || manager->isEmpty() || ownCall(destination, *manager))
        return std::nullopt;
    return manager;
}

std::optional<qsizetype> routeToManager(QList<Destination>& destinations, qsizetype index, const QString& manager)
{
    if (index < 0 || index >= destinations.size())
        return std::nullopt;
    const Destination& station = destinations.at(index);
    if (station.manager || manager.isEmpty() || ownCall(station, manager))
        return std::nullopt;

    Destination moved;
    moved.callsign = manager;
    moved.manager = true;
    moved.stations = station.stations;
    moved.qsos = station.qsos;
    destinations.removeAt(index);
    return mergeDestination(destinations, std::move(moved));
}

qsizetype mergeDestination(QList<Destination>& destinations, Destination destination)
{
    destination.stations.sort();
    std::sort(destination.qsos.begin(), destination.qsos.end(), earlier);
    const auto at = std::lower_bound(destinations.begin(), destinations.end(), destination, before);
    const qsizetype to = at - destinations.begin();
    if (at == destinations.end() || before(destination, *at)) {
        destinations.insert(to, std::move(destination));
        return to;
    }
    Destination& d = *at;
    for (const QString& call : std::as_const(destination.stations)) {
        if (!d.stations.contains(call))
            d.stations.append(call);
    }
    d.stations.sort();
    d.qsos.append(destination.qsos);
    std::sort(d.qsos.begin(), d.qsos.end(), earlier);
    if (d.incomplete && !destination.incomplete) {
        d.address = destination.address;
        d.source = destination.source;
        d.incomplete = false;
    }
    return to;
}

} // namespace quorlet::queue
