#include "queue/Destinations.h"

#include "site/HomeCallsign.h"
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

} // namespace

StationAddress addressFromLog(const adif::LogRecord& qso)
{
    const QString countryField = qso.value(u"COUNTRY").trimmed();
    QStringList lines;
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    for (const QString& line : qso.value(u"ADDRESS").split(lineBreak)) {
        if (!line.trimmed().isEmpty())
            lines.append(line.trimmed());
    }

    StationAddress a;
    if (lines.isEmpty()) {
        a.name = qso.value(u"NAME").trimmed();
        a.address2 = qso.value(u"QTH").trimmed();
        a.country = countryField;
        return a;
    }

    // The last line is the country when it says the COUNTRY field, or when there are lines enough
    // for one; otherwise the address stops at the city and COUNTRY (if any) completes it.
    if (lines.size() > 1 && !countryField.isEmpty() && lines.last().compare(countryField, Qt::CaseInsensitive) == 0)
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
