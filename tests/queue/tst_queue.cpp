/*
 * Checks how log records become envelope destinations, which address each one gets, and how the
 * list is written as CSV. Most tests build ADIF text with field() or qsos(), parse it, group the
 * records with buildDestinations() and compare the result as one line of text from summary(). The
 * numbers in that text are positions in the parsed log, so expected values depend on the order of
 * the log lines. Each _data method fills the table for the test of the same name, which runs once
 * per row. The tests share no state; a few read sample exports from the source tree, and the CSV
 * tests build their destinations by hand.
 */
#include "log/LogReader.h"
#include "queue/Destinations.h"
#include "queue/QueueCsv.h"

#include <QTest>

using namespace quorlet;
using namespace quorlet::queue;

namespace {

// An .adi field; values given as text, written with their UTF-8 byte length.
QByteArray field(const char* name, const QString& value)
{
    // The length counts UTF-8 bytes, not characters: "München" has 7 characters but 8 bytes, and
    // with a 7 the parser would cut off the last letter.
    return '<' + QByteArray(name) + ':' + QByteArray::number(value.toUtf8().size()) + '>' + value.toUtf8();
}

// Records from "CALL|QSO_DATE|TIME_ON|BAND|MODE|QSL_VIA" lines; every record is selected.
QList<adif::LogRecord> qsos(const QStringList& lines)
{
    QByteArray adi;
    for (const QString& line : lines) {
        const QStringList v = line.split(QLatin1Char('|'));
        static const char* const names[] = {"CALL", "QSO_DATE", "TIME_ON", "BAND", "MODE", "QSL_VIA"};
        for (qsizetype i = 0; i < v.size() && i < 6; ++i) {
            // An empty part writes no field at all. The trailing "|" of most test lines therefore
            // means a record without QSL_VIA, not one with an empty route.
            if (!v.at(i).isEmpty())
                adi += field(names[i], v.at(i));
        }
        adi += "<EOR>\n";
    }
    const adif::ReadResult r = adif::parseAdi(adi);
    return r.log.records;
}

// Selects the whole log: the indexes 0 to size - 1, in the form buildDestinations() takes.
QList<qsizetype> all(const QList<adif::LogRecord>& records)
{
    QList<qsizetype> indexes;
    for (qsizetype i = 0; i < records.size(); ++i)
        indexes.append(i);
    return indexes;
}

// "W1ABC[W1ABC W1ABC/P] 0 2" or "EA5XX via[K1A 3D2X] 1 0": callsign, stations, QSO record indexes.
QString summary(const QList<Destination>& destinations)
{
    // Stations and record indexes are joined by blanks and destinations by " | ", so one
    // comparison covers grouping, order and manager flag together. An empty list gives an empty
    // string.
    QStringList out;
    for (const Destination& d : destinations) {
        QStringList records;
        for (const QueuedQso& q : d.qsos)
            records.append(QString::number(q.record));
        out.append(d.callsign + (d.manager ? QStringLiteral(" via") : QString()) + QLatin1Char('[') +
                   d.stations.join(QLatin1Char(' ')) + QStringLiteral("] ") + records.join(QLatin1Char(' ')));
    }
    return out.join(QStringLiteral(" | "));
}

adif::LogRecord record(const QByteArray& fields)
{
    // Parses a single record. value(0) gives a default record instead of asserting if the parser
    // finds none.
    return adif::parseAdi(fields + "<EOR>").log.records.value(0);
}

} // namespace

class TestQueue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void grouping_data()
    {
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<QString>("expected");

        QTest::newRow("one QSO") << QStringList{"K1A|20240102|1200|20m|CW|"} << "K1A[K1A] 0";
        // All three calls belong to W1ABC. Record 2 (3 January, 07:00) comes before record 1 (the
        // same day, 23:00) and record 0 (5 January), while the stations are listed alphabetically.
        QTest::newRow("portable forms go home, QSOs by date and time")
            << QStringList{"W1ABC/P|20240105|0900|40m|SSB|", "DL/W1ABC|20240103|2300|20m|CW|",
                           "W1ABC|20240103|0700|20m|FT8|"}
            << "W1ABC[DL/W1ABC W1ABC W1ABC/P] 2 1 0";
        // K1A is split by route: record 1 goes to the manager and record 2, without a route, stays
        // direct. Within the manager's destination, record 1 at 09:00 precedes record 0 at 10:00.
        QTest::newRow("manager takes the QSOs of its stations")
            << QStringList{"3D2X|20240101|1000|15m|CW|via EA5XX", "K1A|20240101|0900|20m|CW|QSL VIA EA5XX",
                           "K1A|20240102|0900|20m|CW|"}
            << "EA5XX via[3D2X K1A] 1 0 | K1A[K1A] 2";
        // A bare callsign without "via" counts as a route too, and lower case is read as upper.
        QTest::newRow("route as a callbook's manager field: the callsign alone")
            << QStringList{"K1A|20240101|0900|20m|CW|m0oxo"} << "M0OXO via[K1A] 0";
        // Neither text holds a callsign, so no manager is made up from words such as "bureau".
        QTest::newRow("route naming no station is direct")
            << QStringList{"K1A|20240101|0900|20m|CW|via bureau", "K1A|20240101|1000|20m|CW|LoTW only"}
            << "K1A[K1A] 0 1";
        // W1ABC is the home call of W1ABC/P, so the route leads back to the same station and the
        // manager flag stays off.
        QTest::newRow("route naming the station itself is direct")
            << QStringList{"W1ABC/P|20240101|0900|20m|CW|via W1ABC"} << "W1ABC[W1ABC/P] 0";
        // Callsign and manager flag together identify a destination. EA5XX therefore appears
        // twice, and the cards for its own QSOs are not mixed with those it handles for K1A.
        QTest::newRow("manager also worked directly: two envelopes, own first")
            << QStringList{"K1A|20240101|0900|20m|CW|via EA5XX", "EA5XX|20240101|1000|20m|CW|"}
            << "EA5XX[EA5XX] 1 | EA5XX via[K1A] 0";
        // Sorting moves the destinations but not the numbers: AA1A comes first and still shows its
        // log position, 1.
        QTest::newRow("sorted by callsign, lower case read")
            << QStringList{"zz9z|20240101|0900|20m|CW|", "AA1A|20240101|0900|20m|CW|", "m0abc|20240101|0900|20m|CW|"}
            << "AA1A[AA1A] 1 | M0ABC[M0ABC] 2 | ZZ9Z[ZZ9Z] 0";
        // Without a digit this cannot be read as a callsign, yet the QSO must not vanish from the
        // queue.
        QTest::newRow("unreadable callsign kept as written")
            << QStringList{"PIRATE|20240101|0900|20m|CW|"} << "PIRATE[PIRATE] 0";
    }

    void grouping()
    {
        QFETCH(QStringList, log);
        QFETCH(QString, expected);
        const QList<adif::LogRecord> records = qsos(log);
        // A line the parser dropped would shift the later indexes and make the comparison below
        // misleading, so the count is checked first.
        QCOMPARE(records.size(), log.size());
        QCOMPARE(summary(buildDestinations(records, all(records))), expected);
    }

    // A looked-up route sends a station's QSOs to its manager. Every destination starts with an
    // address naming its callsign, to show whose address the manager's destination keeps.
    void routeToManager_data()
    {
        QTest::addColumn<QStringList>("log");
        // The index counts the sorted destinations that buildDestinations() returns, not the lines
        // of the log; expectedIndex counts them after the move.
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("expectedIndex"); // -1: nothing moved
        QTest::addColumn<QString>("expectedName");

        // A1A turns into a destination of M0OXO, which sorts between K1A and Z1Z and so lands at
        // 1. "OQRS" in the route is not taken for a callsign. The new destination has no name, as
        // A1A's address must not travel with its QSOs.
        QTest::newRow("new manager, put in order")
            << QStringList{"A1A|20240101|0900|20m|CW|", "K1A|20240101|0900|20m|CW|", "Z1Z|20240101|0900|20m|CW|"} << 0
            << "QSL via M0OXO OQRS"
            << "K1A[K1A] 1 | M0OXO via[A1A] 0 | Z1Z[Z1Z] 2" << 1 << "";
        // Grouping puts EA5XX via at 0 and W1ABC at 1. W1ABC's record 2 (31 December) goes ahead
        // of the manager's 1 and 0 (1 January, 09:00 and 10:00), and its record 3 (2 January) goes
        // last. The manager keeps its own address.
        QTest::newRow("merged into the manager's destination, QSOs by date")
            << QStringList{"3D2X|20240101|1000|15m|CW|via EA5XX", "K1A|20240101|0900|20m|CW|via EA5XX",
                           "W1ABC|20231231|0800|20m|CW|", "W1ABC/P|20240102|0800|20m|CW|"}
            << 1 << "via EA5XX"
            << "EA5XX via[3D2X K1A W1ABC W1ABC/P] 2 1 0 3" << 0 << "EA5XX";
        // The direct EA5XX destination already has an address, but the new manager's destination
        // does not take it over and starts empty.
        QTest::newRow("manager worked directly too: the manager's destination after its own")
            << QStringList{"EA5XX|20240101|1000|20m|CW|", "K1A|20240101|0900|20m|CW|"} << 1 << "Mgr: EA5XX"
            << "EA5XX[EA5XX] 0 | EA5XX via[K1A] 1" << 1 << "";
        // A station is not its own manager: neither the home call nor the portable call as worked
        // moves anything.
        QTest::newRow("route naming the home call") << QStringList{"W1ABC/P|20240101|0900|20m|CW|"} << 0 << "via W1ABC"
                                                    << "W1ABC[W1ABC/P] 0" << -1 << "W1ABC";
        QTest::newRow("route naming the call worked")
            << QStringList{"W1ABC/P|20240101|0900|20m|CW|"} << 0 << "QSL via W1ABC/P"
            << "W1ABC[W1ABC/P] 0" << -1 << "W1ABC";
        QTest::newRow("route naming nobody") << QStringList{"K1A|20240101|0900|20m|CW|"} << 0 << "via bureau"
                                             << "K1A[K1A] 0" << -1 << "K1A";
        // QSOs that already go through a manager are not handed on to a second one.
        QTest::newRow("a manager's destination stays")
            << QStringList{"3D2X|20240101|1000|15m|CW|via EA5XX"} << 0 << "via M0OXO"
            << "EA5XX via[3D2X] 0" << -1 << "EA5XX";
        // There is one destination, so index 1 lies just past the end. The list must stay as it
        // is, and the name is empty because the lookup at 1 yields a default Destination.
        QTest::newRow("index out of range") << QStringList{"K1A|20240101|0900|20m|CW|"} << 1 << "via EA5XX"
                                            << "K1A[K1A] 0" << -1 << "";
    }

    void routeToManager()
    {
        QFETCH(QStringList, log);
        QFETCH(int, index);
        QFETCH(QString, route);
        QFETCH(QString, expected);
        QFETCH(int, expectedIndex);
        QFETCH(QString, expectedName);
        const QList<adif::LogRecord> records = qsos(log);
        QList<Destination> destinations = buildDestinations(records, all(records));
        for (Destination& d : destinations) {
            // The name is set to the callsign, so that the name found after a move shows whose
            // address it is.
            d.address = {d.callsign, QStringLiteral("Street"), QStringLiteral("City"), QStringLiteral("Land")};
            d.source = QStringLiteral("HamQTH");
            d.incomplete = false;
        }

        std::optional<qsizetype> to;
        if (index < destinations.size()) {
            // managerOnRoute() first decides whether the text names someone other than the
            // station, and routeToManager() then gets the bare callsign. If no manager is found,
            // "to" stays empty.
            if (const std::optional<QString> manager = managerOnRoute(destinations.at(index), route))
                to = queue::routeToManager(destinations, index, *manager);
        } else {
            // at() may not be used with this index, so routeToManager() is called directly to test
            // its own range check.
            to = queue::routeToManager(destinations, index, QStringLiteral("EA5XX"));
        }
        QCOMPARE(summary(destinations), expected);
        QCOMPARE(to.value_or(-1), qsizetype(expectedIndex));
        // Looks where the QSOs went or, if nothing moved, at the index asked for. value() returns
        // a default Destination when that is out of range.
        const Destination reached = destinations.value(to.value_or(index));
        QCOMPARE(reached.address.name, expectedName);
        // A new manager's destination has no address yet: never the station's.
        QCOMPARE(reached.incomplete, expectedName.isEmpty());
        // Address, source and incomplete flag have to agree: a destination without a name must
        // also show no source and count as incomplete.
        QCOMPARE(reached.source.isEmpty(), expectedName.isEmpty());
    }

    // What a card and the CSV say of a QSO, read from the log's fields.
    void qsoItem_data()
    {
        QTest::addColumn<QByteArray>("fields");
        QTest::addColumn<QString>("item");

        QTest::newRow("all parts") << field("QSO_DATE", "20240102") + field("TIME_ON", "0905") + field("BAND", "20m") +
                                          field("MODE", "CW")
                                   << "2024-01-02 09:05 20m CW";
        // "235959" is shown as 23:59, and the submode FT4 takes the place of MFSK. The band keeps
        // the letter case of the log.
        QTest::newRow("seconds dropped, submode shown")
            << field("QSO_DATE", "20231231") + field("TIME_ON", "235959") + field("BAND", "40M") +
                   field("MODE", "MFSK") + field("SUBMODE", "FT4")
            << "2023-12-31 23:59 40M FT4";
        // ADIF dates are eight digits without dashes, and 25 is no hour. Each unreadable part is
        // dropped by itself, so band and mode still appear.
        QTest::newRow("unreadable date and time left out")
            << field("QSO_DATE", "2024-01-02") + field("TIME_ON", "2561") + field("BAND", "2m") + field("MODE", "FM")
            << "2m FM";
        QTest::newRow("nothing") << QByteArray() << "";
    }

    void qsoItem()
    {
        QFETCH(QByteArray, fields);
        QFETCH(QString, item);
        // CALL is added here to give the record a station to be grouped under; it does not show up
        // in the item text.
        const QList<adif::LogRecord> records{record(field("CALL", "K1A") + fields)};
        const QList<Destination> d = buildDestinations(records, {0});
        QCOMPARE(d.size(), 1);
        QCOMPARE(queue::qsoItem(d[0].qsos.value(0)), item);
    }

    // An .adx log groups as the same .adi log does (their field texts are found differently).
    void adxGroupsAsAdi()
    {
        // The call in lower case and the blanks around the band are deliberate: both formats must
        // end up with W1ABC/P and "20m".
        const QByteArray adi = field("CALL", "w1abc/p") + field("QSO_DATE", "20240301") + field("TIME_ON", "120500") +
                               field("BAND", " 20m ") + field("MODE", "CW") + field("QTH", "Natick") +
                               field("STATE", "MA") + field("COUNTRY", "USA") + "<EOR>" + field("CALL", "3D2X") +
                               field("QSO_DATE", "20240101") + field("TIME_ON", "0900") + field("BAND", "40m") +
                               field("MODE", "MFSK") + field("SUBMODE", "FT4") + field("QSL_VIA", "via EA5XX") +
                               "<EOR>";
        const QByteArray adx =
            "<ADX><RECORDS><RECORD><CALL>w1abc/p</CALL><QSO_DATE>20240301</QSO_DATE><TIME_ON>120500</TIME_ON>"
            "<BAND> 20m </BAND><MODE>CW</MODE><QTH>Natick</QTH><STATE>MA</STATE><COUNTRY>USA</COUNTRY></RECORD>"
            "<RECORD><CALL>3D2X</CALL><QSO_DATE>20240101</QSO_DATE><TIME_ON>0900</TIME_ON><BAND>40m</BAND>"
            "<MODE>MFSK</MODE><SUBMODE>FT4</SUBMODE><QSL_VIA>via EA5XX</QSL_VIA></RECORD></RECORDS></ADX>";
        // Puts grouping, city line and first QSO of each destination into one string, so that both
        // formats can be held against the same list.
        const auto described = [](const QList<adif::LogRecord>& records) {
            QStringList out;
            for (const Destination& d : buildDestinations(records, all(records))) {
                out.append(summary({d}) + u'|' + d.address.address2 + u'|' + queue::qsoItem(d.qsos.value(0)));
            }
            return out;
        };
        // EA5XX sorts first although its record is the second. Its city part is empty because a
        // manager gets no address from the log, hence the double bar.
        const QStringList expected{"EA5XX via[3D2X] 1||2024-01-01 09:00 40m FT4",
                                   "W1ABC[W1ABC/P] 0|Natick, MA|2024-03-01 12:05 20m CW"};
        QCOMPARE(described(adif::parseAdi(adi).log.records), expected);
        QCOMPARE(described(adif::parseAdx(adx).log.records), expected);
    }

    void onlySelectedQsos()
    {
        const QList<adif::LogRecord> records =
            qsos({"K1A|20240101|0900|20m|CW|", "K1A|20240102|0900|20m|CW|", "K2B|20240102|0900|20m|CW|"});
        // The log has three records, so 7 and -1 point nowhere. They are skipped without harming
        // the valid index 1.
        QCOMPARE(summary(buildDestinations(records, {1, 7, -1})), QStringLiteral("K1A[K1A] 1"));
    }

    void addressFromLog_data()
    {
        QTest::addColumn<QByteArray>("fields");
        QTest::addColumn<QStringList>("lines"); // name, address1, address2, country
        QTest::addColumn<bool>("incomplete");

        // CR and LF together count as one line end. The four lines fill the four fields in order,
        // and "USA" is written out as the country's full name.
        QTest::newRow("ADDRESS: four lines, CRLF")
            << field("ADDRESS", "John Smith\r\n12 Main St\r\nSpringfield, IL 62701\r\nUSA")
            << QStringList{"John Smith", "12 Main St", "Springfield, IL 62701", "United States"} << false;
        // The first line is the name, the last the country and the one before it the city;
        // whatever lies between is joined with ", " as the street. Blank lines are dropped first,
        // or they would take one of these places.
        QTest::newRow("ADDRESS: five lines, street lines joined, padding dropped")
            << field("ADDRESS", "  Jan Kowalski \nul. Polna 3\n\nPO Box 7\n00-001 Warszawa\nPoland\n")
            << QStringList{"Jan Kowalski", "ul. Polna 3, PO Box 7", "00-001 Warszawa", "Poland"} << false;
        QTest::newRow("ADDRESS: old Mac line ends (CR)")
            << field("ADDRESS", "Ann Smith\r12 Main St\rNatick, MA 01760\rUSA")
            << QStringList{"Ann Smith", "12 Main St", "Natick, MA 01760", "United States"} << false;
        // The last line matches COUNTRY whatever its letter case, so the line above it is the
        // city. That leaves no street, which makes the address incomplete.
        QTest::newRow("ADDRESS: three lines ending in COUNTRY")
            << field("ADDRESS", "Hans Meier\n80331 München\nGermany") + field("COUNTRY", "germany")
            << QStringList{"Hans Meier", "", "80331 München", "Germany"} << true;
        // Here the last line is not the country, so it is read as the city and the second line as
        // the street, with COUNTRY filling the gap.
        QTest::newRow("ADDRESS: three lines without country, COUNTRY completes it")
            << field("ADDRESS", "Hans Meier\nHauptstr. 1\n80331 München") + field("COUNTRY", "Germany")
            << QStringList{"Hans Meier", "Hauptstr. 1", "80331 München", "Germany"} << false;
        QTest::newRow("ADDRESS: three lines, no country at all")
            << field("ADDRESS", "Hans Meier\nHauptstr. 1\n80331 München")
            << QStringList{"Hans Meier", "Hauptstr. 1", "80331 München", ""} << true;
        QTest::newRow("ADDRESS wins over NAME/QTH")
            << field("NAME", "Other") + field("QTH", "Elsewhere") + field("ADDRESS", "A B\nStreet 1\nTown\nLand")
            << QStringList{"A B", "Street 1", "Town", "Land"} << false;
        // These fields hold no street, so an address made from them alone is incomplete even with
        // name, city and country present.
        QTest::newRow("NAME/QTH/COUNTRY: no street line")
            << field("NAME", " Ana ") + field("QTH", "Lisboa") + field("COUNTRY", "Portugal")
            << QStringList{"Ana", "", "Lisboa", "Portugal"} << true;
        QTest::newRow("nothing") << field("CALL", "K1A") << QStringList{"", "", "", ""} << true;
        // The country line is the postal country of the DXCC entity, in the post's order.
        QTest::newRow("COUNTRY an entity that is part of a country")
            << field("NAME", "Gianni") + field("QTH", "Cagliari") + field("STATE", "CA") + field("COUNTRY", "SARDINIA")
            << QStringList{"Gianni", "", "Cagliari CA", "Italy"} << true;
        QTest::newRow("DXCC without COUNTRY") << field("QTH", "Kailua") + field("STATE", "HI") + field("DXCC", "110")
                                              << QStringList{"", "", "Kailua, HI", "United States"} << true;
        // The misspelt name is not recognised, so the DXCC number decides. With no number either,
        // as in the next row, the text is kept as the log has it.
        QTest::newRow("COUNTRY unknown: DXCC")
            << field("QTH", "Ponta Delgada") + field("COUNTRY", "Acores") + field("DXCC", "149")
            << QStringList{"", "", "Ponta Delgada", "Portugal"} << true;
        QTest::newRow("COUNTRY unknown, no DXCC: kept") << field("QTH", "Strelsau") + field("COUNTRY", "RURITANIA")
                                                        << QStringList{"", "", "Strelsau", "RURITANIA"} << true;
        QTest::newRow("ADDRESS ending in the entity's name")
            << field("ADDRESS", "Joao Silva\nRua 1\n9500 Ponta Delgada\nAzores") + field("COUNTRY", "AZORES")
            << QStringList{"Joao Silva", "Rua 1", "9500 Ponta Delgada", "Portugal"} << false;
        // The city line from QTH and STATE (or VE_PROV) in the order of the country's post.
        QTest::newRow("QTH and STATE") << field("NAME", "Ann") + field("QTH", "Natick") + field("STATE", "MA") +
                                              field("COUNTRY", "United States")
                                       << QStringList{"Ann", "", "Natick, MA", "United States"} << true;
        // Canada's city line has a blank between city and province, where that of the United
        // States has a comma.
        QTest::newRow("VE_PROV") << field("QTH", "Repentigny") + field("VE_PROV", "QC") + field("COUNTRY", "Canada")
                                 << QStringList{"", "", "Repentigny QC", "Canada"} << true;
        QTest::newRow("a state the country's post does not write")
            << field("QTH", "München") + field("STATE", "BY") + field("COUNTRY", "Germany")
            << QStringList{"", "", "München", "Germany"} << true;
        // The comma already in QTH must not be doubled when the state is added.
        QTest::newRow("a QTH with a trailing comma")
            << field("QTH", "Flagstaff,") + field("STATE", "AZ") + field("COUNTRY", "United States")
            << QStringList{"", "", "Flagstaff, AZ", "United States"} << true;
        // The state is compared without regard to letter case, so "ma" is found in "Natick, MA"
        // and not added again.
        QTest::newRow("a state the QTH holds already")
            << field("QTH", "Natick, MA") + field("STATE", "ma") + field("COUNTRY", "USA")
            << QStringList{"", "", "Natick, MA", "United States"} << true;
        // The state goes as well, since without a city there is no city line to put it on.
        QTest::newRow("a QTH that is a locator is no city")
            << field("NAME", "Jure") + field("QTH", "JN75gg") + field("STATE", "X") + field("COUNTRY", "Slovenia")
            << QStringList{"Jure", "", "", "Slovenia"} << true;
        QTest::newRow("a four-character locator") << field("QTH", "jn75") << QStringList{"", "", "", ""} << true;
        // The first two letters of a Maidenhead locator run from A to R, so ZZ cannot begin one
        // and the text stays as a town.
        QTest::newRow("a town that looks nearly like a locator")
            << field("QTH", "ZZ75gg") << QStringList{"", "", "ZZ75gg", ""} << true;
        QTest::newRow("a masked ADDRESS is none")
            << field("ADDRESS", "x====x") + field("NAME", "Aaron M Frazier") + field("QTH", "Wooster") +
                   field("STATE", "OH") + field("COUNTRY", "United States")
            << QStringList{"Aaron M Frazier", "", "Wooster, OH", "United States"} << true;
        // The masked line has to go before the rest are given their places; otherwise it would be
        // joined into the street.
        QTest::newRow("masked lines of an ADDRESS are left out")
            << field("ADDRESS", "Ann Smith\nx=====x\n12 Main St\nNatick, MA 01760\nUSA")
            << QStringList{"Ann Smith", "12 Main St", "Natick, MA 01760", "United States"} << false;
        QTest::newRow("a one-line ADDRESS is the street, under the log's NAME")
            << field("ADDRESS", "12 Main St") + field("NAME", "Ann") + field("QTH", "Natick") + field("STATE", "MA") +
                   field("COUNTRY", "United States")
            << QStringList{"Ann", "12 Main St", "Natick, MA", "United States"} << false;
        // The city is found whatever its letter case, and the line is cut there: "12 Main St" is
        // the street, and "Natick, MA 01760" becomes the city line with the ZIP code that QTH and
        // STATE lack. The final "USA" goes to the country.
        QTest::newRow("a one-line ADDRESS holding the city is cut before it")
            << field("ADDRESS", "12 Main St, Natick, MA 01760, USA") + field("NAME", "Ann") + field("QTH", "natick") +
                   field("STATE", "MA") + field("COUNTRY", "USA")
            << QStringList{"Ann", "12 Main St", "Natick, MA 01760", "United States"} << false;
        // A line equal to NAME, apart from letter case, says nothing about the street. It is not
        // used as one, and the name keeps the writing of NAME.
        QTest::newRow("a one-line ADDRESS that is the name")
            << field("ADDRESS", "Ann Smith") + field("NAME", "ann smith") + field("QTH", "Natick")
            << QStringList{"ann smith", "", "Natick", ""} << true;
    }

    // Real exports: the log's own fields as the envelope gets them.
    void addressFromRealExports_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("record");
        QTest::addColumn<QStringList>("lines");
        // A masked ADDRESS beside NAME, QTH and STATE.
        QTest::newRow("Log4OM") << "log4om.adi" << 0
                                << QStringList{"Aaron M Frazier", "", "Wooster, OH", "United States"};
        QTest::newRow("QRZ Logbook, Brazil")
            << "qrz-logbook.adi" << 0 << QStringList{"Hélio De Oliveira Alve", "", "BOA VISTA-RR", "Brazil"};
        QTest::newRow("QRZ Logbook, Canada")
            << "qrz-logbook.adi" << 1 << QStringList{"Claude Côt", "", "REPENTIGNY QC", "Canada"};
        // No QTH: a state alone is no city line.
        // COUNTRY is the DXCC entity's name in capitals: the envelope gets the postal country.
        QTest::newRow("LoTW download") << "lotw-report.adi" << 0 << QStringList{"", "", "", "United States"};
    }

    void addressFromRealExports()
    {
        QFETCH(QString, file);
        QFETCH(int, record);
        QFETCH(QStringList, lines);
        // The folder is joined on by the compiler, so QUORLET_SOURCE_DIR has to be defined as a
        // string literal by the build.
        const adif::ReadResult r = adif::readLog(QStringLiteral(QUORLET_SOURCE_DIR "/tests/log/data/") + file);
        QVERIFY2(r.ok(), qPrintable(r.error));
        const StationAddress a = queue::addressFromLog(r.log.records.value(record));
        // The extra parentheses are needed: without them the preprocessor would take the commas
        // inside the braces as separators between macro arguments.
        QCOMPARE((QStringList{a.name, a.address1, a.address2, a.country}), lines);
    }

    // A LoTW download's QSOs in the CSV: the country column is the postal country, not LoTW's entity name.
    void realExportCsvHasPostalCountry()
    {
        const adif::ReadResult r = adif::readLog(QStringLiteral(QUORLET_SOURCE_DIR "/tests/log/data/lotw-report.adi"));
        QVERIFY2(r.ok(), qPrintable(r.error));
        const QList<Destination> destinations = buildDestinations(r.log.records, all(r.log.records));
        QCOMPARE(destinations.size(), 3);
        const QStringList rows = QString::fromUtf8(destinationsCsv(destinations)).split(QStringLiteral("\r\n"));
        QCOMPARE(rows.size(), 5); // the header, three rows, and the empty text after the last line end
        // Field 4 is the country, counted from 0 after call, name, address1 and address2.
        // Splitting at commas works as long as no quoted comma comes before it in these rows; a
        // row that is too short gives an empty text and fails the comparison.
        for (qsizetype i = 1; i <= 3; ++i)
            QCOMPARE(rows.at(i).split(u',').value(4), QStringLiteral("United States"));
    }

    void addressFromLog()
    {
        QFETCH(QByteArray, fields);
        QFETCH(QStringList, lines);
        QFETCH(bool, incomplete);
        const StationAddress a = queue::addressFromLog(record(fields));
        QCOMPARE((QStringList{a.name, a.address1, a.address2, a.country}), lines);
        QCOMPARE(isIncomplete(a), incomplete);
    }

    // The destination's address: the latest QSO that has one; never the log's for a manager.
    void destinationAddress()
    {
        // Six records: K1A has an address in March 2024 (0), an older one as K1A/P (1) and a later
        // QSO without any (2). K2B (3) has no street, 3D2X (4) goes through a manager, and K3C (5)
        // has nothing but its call.
        const QByteArray adi = field("CALL", "K1A") + field("QSO_DATE", "20240301") +
                               field("ADDRESS", "New Name\nNew St 1\nNew Town\nLand") + "<EOR>" +
                               field("CALL", "K1A/P") + field("QSO_DATE", "20230101") +
                               field("ADDRESS", "Old Name\nOld St 1\nOld Town\nLand") + "<EOR>" + field("CALL", "K1A") +
                               field("QSO_DATE", "20240401") + "<EOR>" + field("CALL", "K2B") +
                               field("QSO_DATE", "20240101") + field("NAME", "Bob") + field("QTH", "Town") +
                               field("COUNTRY", "Land") + "<EOR>" + field("CALL", "3D2X") + field("QSL_VIA", "EA5XX") +
                               field("ADDRESS", "X\nY\nZ\nFiji") + "<EOR>" + field("CALL", "K3C") + "<EOR>";
        const QList<adif::LogRecord> records = adif::parseAdi(adi).log.records;
        QCOMPARE(records.size(), 6);
        const QList<Destination> d = buildDestinations(records, all(records));
        QCOMPARE(summary(d), QStringLiteral("EA5XX via[3D2X] 4 | K1A[K1A K1A/P] 1 0 2 | K2B[K2B] 3 | K3C[K3C] 5"));

        // Record 4 does carry an address, but it is that of 3D2X and would send the manager's
        // envelope to the wrong place.
        QVERIFY(d[0].incomplete);
        QCOMPARE(d[0].address.name, QString());
        QCOMPARE(d[0].source, QString());

        // Record 2 is the latest QSO but has no address, so the choice falls on record 0, not on
        // the older record 1.
        QCOMPARE(d[1].address.name, QStringLiteral("New Name"));
        QCOMPARE(d[1].source, QStringLiteral("log"));
        QVERIFY(!d[1].incomplete);

        // An incomplete address still names the log as its source. An empty source, as for K3C
        // below, means that nothing was found at all.
        QCOMPARE(d[2].address.address2, QStringLiteral("Town"));
        QCOMPARE(d[2].source, QStringLiteral("log"));
        QVERIFY(d[2].incomplete);

        QCOMPARE(d[3].source, QString());
        QVERIFY(d[3].incomplete);
    }

    void csvField_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written");

        QTest::newRow("plain") << "John Smith"
                               << "John Smith";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("comma") << "Springfield, IL"
                               << "\"Springfield, IL\"";
        // A quote inside the text is doubled and the whole field is put in quotes, which is how
        // CSV readers tell it from the closing one.
        QTest::newRow("quote") << "John \"Jack\" Smith"
                               << "\"John \"\"Jack\"\" Smith\"";
        QTest::newRow("line feed") << "a\nb"
                                   << "\"a\nb\"";
        // A lone CR forces quotes just as a lone LF does, since either may be read as the end of a
        // row.
        QTest::newRow("carriage return") << "a\rb"
                                         << "\"a\rb\"";
        // The separator is the comma, so a semicolon needs no quotes. The blanks are kept too, not
        // trimmed.
        QTest::newRow("semicolon and spaces stay bare") << " a;b "
                                                        << " a;b ";
        QTest::newRow("non-ASCII stays bare") << "Łódź"
                                              << "Łódź";
    }

    void csvField()
    {
        QFETCH(QString, text);
        QFETCH(QString, written);
        QCOMPARE(queue::csvField(text), written);
    }

    void csvExport()
    {
        Destination own;
        own.callsign = QStringLiteral("SP5ABC");
        // The station worked differs from the destination's callsign, yet the call column must
        // show SP5ABC: without a manager, the envelope goes to the home call.
        own.stations = QStringList{QStringLiteral("SP5ABC/P")};
        own.address = StationAddress{QStringLiteral("Jan \"Janek\" Łoś"), QStringLiteral("ul. Polna 3, m. 4"),
                                     QStringLiteral("00-001 Warszawa"), QStringLiteral("Poland")};
        own.source = QStringLiteral("log");
        own.qsos = {QueuedQso{0, QDate(2024, 1, 2), QTime(9, 5), QStringLiteral("20m"), QStringLiteral("CW")},
                    QueuedQso{1, QDate(2024, 1, 3), QTime(23, 59), QStringLiteral("40m"), QStringLiteral("FT4")}};
        Destination manager;
        manager.callsign = QStringLiteral("EA5XX");
        manager.manager = true;
        // With a manager the columns change roles: "call" lists the stations, separated by a
        // blank, and the manager's own callsign goes to "via".
        manager.stations = QStringList{QStringLiteral("3D2X"), QStringLiteral("K1A")};
        // An invalid time and an empty mode leave no gap: the text is just "2024-02-01 15m".
        manager.qsos = {QueuedQso{2, QDate(2024, 2, 1), QTime(), QStringLiteral("15m"), QString()}};
        // Odd QSO texts: no date or time, a comma in a mode, a mode in Greek.
        Destination odd;
        odd.callsign = QStringLiteral("SV1AA");
        // QSOs share one field, separated by semicolons. The comma in the second mode therefore
        // puts quotes around both QSOs, not around that one alone.
        odd.qsos = {QueuedQso{3, QDate(), QTime(), QStringLiteral("2m"), QStringLiteral("Ψ")},
                    QueuedQso{4, QDate(), QTime(7, 0), QString(), QStringLiteral("FM, narrow")}};

        // The non-ASCII letters are spelled as UTF-8 bytes. A \x escape takes in every hex digit
        // after it, so take care when changing the text: here "o" and ";" end the escapes.
        const QByteArray expected = "call,name,address1,address2,country,via,source,qsos\r\n"
                                    "SP5ABC,\"Jan \"\"Janek\"\" \xc5\x81o\xc5\x9b\",\"ul. Polna 3, m. 4\","
                                    "00-001 Warszawa,Poland,,log,2024-01-02 09:05 20m CW;2024-01-03 23:59 40m FT4\r\n"
                                    "3D2X K1A,,,,,EA5XX,,2024-02-01 15m\r\n"
                                    "SV1AA,,,,,,,\"2m \xce\xa8;07:00 FM, narrow\"\r\n";
        QCOMPARE(destinationsCsv({own, manager, odd}), expected);
        // Without destinations the header line is still written.
        QCOMPARE(destinationsCsv({}), QByteArray("call,name,address1,address2,country,via,source,qsos\r\n"));
    }

    // A multi-line address field survives as one quoted field, so the file still has one line per
    // destination for a CSV reader.
    void csvLineBreakInField()
    {
        Destination d;
        d.callsign = QStringLiteral("K1A");
        d.address.address1 = QStringLiteral("Street 1\r\nBack door");
        // The break sits inside the quotes and is left unchanged, so a plain split at LF cuts the
        // field in two and part 1 ends in the CR of the address.
        QCOMPARE(destinationsCsv({d}).split('\n').value(1), QByteArray("K1A,,\"Street 1\r"));
        // The five commas after the closing quote lead to the empty address2, country, via, source
        // and qsos, so the row has all eight columns.
        QVERIFY(destinationsCsv({d}).endsWith("Back door\",,,,,\r\n"));
    }
};

QTEST_GUILESS_MAIN(TestQueue)
#include "tst_queue.moc"
