#include "queue/Destinations.h"

#include "country/PostalCountry.h"
#include "site/HomeCallsign.h"
#include "site/PostalOrder.h"
#include "site/QslManager.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace quorlet::queue {

namespace {

// The fields the queue reads of every QSO, found by number.
struct QsoFields
{
    adif::FieldName call{QStringLiteral("CALL")};
    adif::FieldName via{QStringLiteral("QSL_VIA")};
    adif::FieldName date{QStringLiteral("QSO_DATE")};
    adif::FieldName time{QStringLiteral("TIME_ON")};
    adif::FieldName band{QStringLiteral("BAND")};
    adif::FieldName submode{QStringLiteral("SUBMODE")};
    adif::FieldName mode{QStringLiteral("MODE")};
};

// The fields an address is made of.
struct AddressFields
{
    adif::FieldName address{QStringLiteral("ADDRESS")};
    adif::FieldName name{QStringLiteral("NAME")};
    adif::FieldName qth{QStringLiteral("QTH")};
    adif::FieldName state{QStringLiteral("STATE")};
    adif::FieldName province{QStringLiteral("VE_PROV")};
    adif::FieldName country{QStringLiteral("COUNTRY")};
    adif::FieldName dxcc{QStringLiteral("DXCC")};
};

// The postal country of each COUNTRY and DXCC a log gives, looked up once: a big log repeats a few.
class CountryLines
{
public:
    QString of(const QString& country, const QString& dxcc)
    {
        const auto key = std::make_pair(country, dxcc);
        const auto known = m_known.constFind(key);
        if (known != m_known.cend())
            return *known;
        return *m_known.insert(key, postalCountryOfQso(country, dxcc));
    }

private:
    QHash<std::pair<QString, QString>, QString> m_known;
};

// The value of `count` decimal digits at `from`, or -1.
template <typename View> int digits(View text, qsizetype from, qsizetype count)
{
    int n = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const QChar c = QChar(text[i]);
        if (c < u'0' || c > u'9')
            return -1;
        n = n * 10 + (c.unicode() - u'0');
    }
    return n;
}

// HHMM or HHMMSS; the card shows minutes only.
template <typename View> QTime timeOn(View text)
{
    text = text.trimmed();
    if (text.size() != 4 && text.size() != 6)
        return QTime();
    const int hours = digits(text, 0, 2);
    const int minutes = digits(text, 2, 2);
    return hours < 0 || minutes < 0 ? QTime() : QTime(hours, minutes);
}

// A big log repeats its bands, modes and routes: in an .adi log each spelling is made a text once, and
// the QSOs share it. (An .adx log has its texts already.)
class Texts
{
public:
    // The field's text, trimmed; empty when the QSO has no such field.
    QString trimmed(const adif::LogRecord& qso, const adif::FieldName& name)
    {
        const adif::LogField* f = name.in(qso);
        if (!f)
            return {};
        if (f->item >= 0)
            return qso.value(*f).trimmed();
        const QByteArrayView bytes = qso.data(*f);
        const auto known = m_texts.constFind(QByteArray::fromRawData(bytes.data(), bytes.size()));
        if (known != m_texts.cend())
            return *known;
        return *m_texts.insert(bytes.toByteArray(), QString::fromUtf8(bytes).trimmed());
    }

private:
    QHash<QByteArray, QString> m_texts;
};

QDate dateOf(const adif::LogRecord& qso, const adif::FieldName& name)
{
    const adif::LogField* f = name.in(qso);
    if (!f)
        return QDate();
    return f->item >= 0 ? adif::dateOf(qso.value(*f)) : adif::dateOf(qso.data(*f));
}

QTime timeOf(const adif::LogRecord& qso, const adif::FieldName& name)
{
    const adif::LogField* f = name.in(qso);
    if (!f)
        return QTime();
    return f->item >= 0 ? timeOn(QStringView(qso.value(*f))) : timeOn(qso.data(*f));
}

QueuedQso queuedQso(const adif::LogRecord& qso, qsizetype index, const QsoFields& fields, Texts& texts)
{
    QueuedQso q;
    q.record = index;
    q.date = dateOf(qso, fields.date);
    q.time = timeOf(qso, fields.time);
    q.band = texts.trimmed(qso, fields.band);
    q.mode = texts.trimmed(qso, fields.submode);
    if (q.mode.isEmpty())
        q.mode = texts.trimmed(qso, fields.mode);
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

// QString's order (by UTF-16 code unit), compared here for the short texts callsigns are: the
// general comparison's set-up cost most of a big queue's sorting.
int compareShort(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (a[i] != b[i])
            return a[i].unicode() < b[i].unicode() ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

bool before(const Destination& a, const Destination& b)
{
    const int byCall = compareShort(a.callsign, b.callsign);
    return byCall != 0 ? byCall < 0 : a.manager < b.manager;
}

bool ownCall(const Destination& d, const QString& callsign)
{
    return callsign == d.callsign || d.stations.contains(callsign);
}

// Services that hide addresses from non-subscribers export them as "x====x" and the like: no word and
// no number in it.
bool isMasked(QStringView line)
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

// A Maidenhead locator ("JN75gg", "JN75", "JN75gg12") some loggers put where the town goes.
bool isLocator(const QString& text)
{
    if (text.size() % 2 != 0 || text.size() < 4 || text.size() > 10)
        return false;
    // Pairs of letters A-R, digits, letters A-X, digits, letters A-X.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char32_t c = QChar::toUpper(char32_t(text[i].unicode()));
        const int pair = int(i / 2);
        const bool ok = pair % 2 == 1 ? c >= u'0' && c <= u'9' : c >= u'A' && c <= (pair == 0 ? u'R' : u'X');
        if (!ok)
            return false;
    }
    return true;
}

// The city line from QTH and STATE (or the older VE_PROV), in the order of the country's post. Without
// a town there is none: a state alone does not get a letter delivered.
QString cityFromFields(const adif::LogRecord& qso, const QString& country, const AddressFields& fields)
{
    const QString city = fields.qth.value(qso).trimmed();
    if (city.isEmpty() || isLocator(city))
        return {};
    QString state = fields.state.value(qso).trimmed();
    if (state.isEmpty())
        state = fields.province.value(qso).trimmed();
    if (holdsWord(city, state))
        state.clear();
    return cityLine(country, city, state, QString());
}

StationAddress addressFrom(const adif::LogRecord& qso, const AddressFields& fields, CountryLines& countries)
{
    // The log's COUNTRY is the DXCC entity's name ("SARDINIA"); the envelope needs the country the post
    // knows ("Italy"), also from the DXCC code when COUNTRY says nothing the table knows.
    const QString countryField = fields.country.value(qso).trimmed();
    const QString country = countries.of(countryField, fields.dxcc.value(qso).trimmed());
    QStringList lines;
    const QString address = fields.address.value(qso);
    // Lines end in LF, CR LF or CR alone; the empty line between CR and LF is dropped with the blank ones.
    qsizetype start = 0;
    for (qsizetype i = 0; i <= address.size(); ++i) {
        if (i < address.size() && address[i] != u'\n' && address[i] != u'\r')
            continue;
        const QStringView line = QStringView(address).sliced(start, i - start).trimmed();
        if (!line.isEmpty() && !isMasked(line))
            lines.append(line.toString());
        start = i + 1;
    }

    StationAddress a;
    if (lines.size() <= 1) {
        a.name = fields.name.value(qso).trimmed();
        a.address2 = cityFromFields(qso, country, fields);
        a.country = country;
        // One line cannot be name, street and city: it is the street, or the street and the city.
        const QString line = lines.value(0);
        if (line.isEmpty() || line.compare(a.name, Qt::CaseInsensitive) == 0)
            return a;
        const QString city = fields.qth.value(qso).trimmed();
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
    if (!countryField.isEmpty() && lines.last().compare(countryField, Qt::CaseInsensitive) == 0) {
        lines.removeLast();
        a.country = country;
    } else if (lines.size() >= 4) {
        a.country = postalCountry(lines.takeLast());
    } else {
        a.country = country;
    }

    a.name = lines.takeFirst();
    // The city line is the last one left; anything between name and city is the street line.
    if (!lines.isEmpty())
        a.address2 = lines.takeLast();
    a.address1 = lines.join(QStringLiteral(", "));
    return a;
}

} // namespace

StationAddress addressFromLog(const adif::LogRecord& qso)
{
    CountryLines countries;
    return addressFrom(qso, AddressFields(), countries);
}

bool isIncomplete(const StationAddress& a)
{
    return a.name.isEmpty() || a.address1.isEmpty() || a.address2.isEmpty() || a.country.isEmpty();
}

QList<Destination> buildDestinations(const QList<adif::LogRecord>& records, const QList<qsizetype>& selected)
{
    const QsoFields fields;
    // A log repeats its bands, modes and routes many times, and portable calls: each is read once.
    Texts texts;
    QHash<QString, QString> homes;
    QHash<QString, std::optional<QString>> routes;

    // First each QSO's destination, then the destinations made once, in their order: a big queue's
    // time went to growing, moving and sorting whole destinations.
    struct Key
    {
        QString callsign;
        bool manager;
        qsizetype qsos;
    };
    struct Qso
    {
        qsizetype record;
        qsizetype key;
        QString call;
    };
    std::vector<Key> keys;
    std::vector<Qso> qsos;
    qsos.reserve(size_t(selected.size()));
    QHash<std::pair<QString, bool>, qsizetype> byKey;
    byKey.reserve(selected.size());
    for (const qsizetype index : selected) {
        if (index < 0 || index >= records.size())
            continue;
        const adif::LogRecord& qso = records.at(index);
        // Callsigns are mostly each a few times in a log: made a text each time, not kept.
        const QString call = fields.call.value(qso).trimmed().toUpper();
        // Only a portable form has another home call: a plain call is its own, or unreadable (and kept).
        QString home = call;
        if (call.contains(u'/')) {
            auto knownHome = homes.constFind(call);
            if (knownHome == homes.cend()) {
                const QString found = homeCallsign(call);
                // Never drop a QSO: a callsign we cannot read still needs its card.
                knownHome = homes.insert(call, found.isEmpty() ? call : found);
            }
            home = *knownHome;
        }
        const QString route = texts.trimmed(qso, fields.via);
        auto knownVia = routes.constFind(route);
        if (knownVia == routes.cend())
            knownVia = routes.insert(route, qslManagerCallsign(route));
        const std::optional<QString>& via = *knownVia;
        const bool manager = via && !via->isEmpty() && *via != home && *via != call;
        const QString& destination = manager ? *via : home;

        auto at = byKey.constFind({destination, manager});
        if (at == byKey.cend()) {
            at = byKey.insert({destination, manager}, qsizetype(keys.size()));
            keys.push_back({destination, manager, 0});
        }
        ++keys[size_t(*at)].qsos;
        qsos.push_back({index, *at, call});
    }

    std::vector<qsizetype> order(keys.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = qsizetype(i);
    std::sort(order.begin(), order.end(), [&keys](qsizetype a, qsizetype b) {
        const int byCall = compareShort(keys[size_t(a)].callsign, keys[size_t(b)].callsign);
        return byCall != 0 ? byCall < 0 : keys[size_t(a)].manager < keys[size_t(b)].manager;
    });
    std::vector<qsizetype> place(keys.size());
    QList<Destination> result(qsizetype(keys.size()));
    for (size_t i = 0; i < order.size(); ++i) {
        const Key& key = keys[size_t(order[i])];
        place[size_t(order[i])] = qsizetype(i);
        Destination& d = result[qsizetype(i)];
        d.callsign = key.callsign;
        d.manager = key.manager;
        d.qsos.reserve(key.qsos);
    }
    for (const Qso& q : qsos) {
        Destination& d = result[place[size_t(q.key)]];
        if (!d.stations.contains(q.call))
            d.stations.append(q.call);
        d.qsos.append(queuedQso(records.at(q.record), q.record, fields, texts));
    }

    const AddressFields addressFields;
    CountryLines countries;
    for (Destination& d : result) {
        if (d.stations.size() > 1)
            d.stations.sort();
        std::sort(d.qsos.begin(), d.qsos.end(), earlier);
        if (!d.manager) {
            for (auto q = d.qsos.crbegin(); q != d.qsos.crend(); ++q) {
                const StationAddress a = addressFrom(records.at(q->record), addressFields, countries);
                if (!isEmpty(a)) {
                    d.address = a;
                    d.source = QStringLiteral("log");
                    break;
                }
            }
        }
        d.incomplete = isIncomplete(d.address);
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
