// What a reload of a changed log keeps: the QSOs offered to be marked sent, found by what they are
// rather than where they were, and the addresses found for rows that are still there.

#include "log/LogReader.h"
#include "queue/LiveLog.h"

#include <QTest>

using namespace quorlet;
using namespace quorlet::queue;

namespace {

// Records from "CALL|QSO_DATE|TIME_ON|BAND|MODE" lines.
QList<adif::LogRecord> qsos(const QStringList& lines)
{
    // The order matches the parts of a line, so part i is written under names[i].
    static const char* const names[] = {"CALL", "QSO_DATE", "TIME_ON", "BAND", "MODE"};
    QByteArray adi;
    for (const QString& line : lines) {
        const QStringList v = line.split(QLatin1Char('|'));
        // A line with fewer than five parts leaves out the last fields, and parts after the fifth
        // are ignored.
        for (qsizetype i = 0; i < v.size() && i < 5; ++i) {
            const QByteArray value = v.at(i).toUtf8();
            // ADIF counts the length in bytes, so it is taken from the UTF-8 form and not from the
            // QString: "K1A" becomes <CALL:3>K1A.
            adi += '<' + QByteArray(names[i]) + ':' + QByteArray::number(value.size()) + '>' + value;
        }
        adi += "<EOR>\n";
    }
    return adif::parseAdi(adi).log.records;
}

// kFull and kOther share name and country but differ in street, so comparing address1 is enough to
// tell which of the two a row ended up with.
const StationAddress kFull{QStringLiteral("Al Smith"), QStringLiteral("1 Main St"), QStringLiteral("Springfield MA"),
                           QStringLiteral("USA")};
const StationAddress kOther{QStringLiteral("Al Smith"), QStringLiteral("PO Box 9"), QStringLiteral("Boston MA"),
                            QStringLiteral("USA")};
const StationAddress kNameOnly{QStringLiteral("Al"), {}, {}, {}};

// The incomplete flag is worked out from the address here, so a test row cannot claim a state its
// address contradicts. Stations and QSOs stay empty, and a test that needs QSOs appends them
// itself.
Destination row(const QString& call, bool manager, const StationAddress& address, const QString& source)
{
    Destination d;
    d.callsign = call;
    d.manager = manager;
    d.address = address;
    d.source = source;
    d.incomplete = isIncomplete(address);
    return d;
}

} // namespace

// QTest needs the type registered before it can be a table column or be read by QFETCH. The macro
// has to stand outside any namespace, hence the full name.
Q_DECLARE_METATYPE(quorlet::queue::Destination)

class TestLiveLog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void remapQsos_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QList<qsizetype>>("made");     // records of the offered destination, into before
        QTest::addColumn<QList<qsizetype>>("expected"); // into after; empty: the destination is dropped

        const QString a = QStringLiteral("K1A|20240102|1200|20m|CW");
        const QString b = QStringLiteral("W1ABC|20240310|0700|40m|SSB");
        const QString c = QStringLiteral("DL1XX|20240205|0900|20m|FT8");
        QTest::newRow("appended") << QStringList{a, b} << QStringList{a, b, c} << QList<qsizetype>{0, 1}
                                  << QList<qsizetype>{0, 1};
        // Both QSOs keep their identity while their positions move up by one: a goes from 0 to 1
        // and b from 1 to 2.
        QTest::newRow("a QSO put before them")
            << QStringList{a, b} << QStringList{c, a, b} << QList<qsizetype>{0, 1} << QList<qsizetype>{1, 2};
        // b is gone and c has moved from 2 to 1, so three offered QSOs come back as two, at 0 and
        // 1.
        QTest::newRow("one removed by the other program")
            << QStringList{a, b, c} << QStringList{a, c} << QList<qsizetype>{0, 1, 2} << QList<qsizetype>{0, 1};
        QTest::newRow("all of them gone")
            << QStringList{a, b} << QStringList{c} << QList<qsizetype>{0, 1} << QList<qsizetype>{};
        // Nothing in the fields separates the two copies of a. Record 1 is the second copy before
        // the reload, and the second copy afterwards stands at 2, behind b at 0 and the first copy
        // at 1.
        QTest::newRow("the same QSO twice, told apart by order")
            << QStringList{a, a, b} << QStringList{b, a, a} << QList<qsizetype>{1} << QList<qsizetype>{2};
        // Letter case and blanks around a value must not count when QSOs are matched, or a log
        // rewritten by another program would lose its offer.
        QTest::newRow("rewritten in another letter case and with blanks")
            << QStringList{a} << QStringList{QStringLiteral("k1a |20240102|1200|20M| cw")} << QList<qsizetype>{0}
            << QList<qsizetype>{0};
        QTest::newRow("another band is another QSO")
            << QStringList{a} << QStringList{QStringLiteral("K1A|20240102|1200|40m|CW")} << QList<qsizetype>{0}
            << QList<qsizetype>{};
    }
    void remapQsos()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(QList<qsizetype>, made);
        QFETCH(QList<qsizetype>, expected);
        Destination offered = row(QStringLiteral("K1A"), false, kFull, QStringLiteral("log"));
        for (qsizetype record : made) {
            // Just the record index is set. Date, time, band and mode stay at their defaults, so
            // the match has to be made through the records of the two logs.
            QueuedQso q;
            q.record = record;
            offered.qsos.append(q);
        }
        const Destination untouched = row(QStringLiteral("G4AAA"), false, kFull, QStringLiteral("log"));

        const QList<Destination> out = queue::remapQsos({offered, untouched}, qsos(before), qsos(after));

        // A destination without QSOs is no longer offered; one whose QSOs are all gone neither.
        QCOMPARE(out.size(), expected.isEmpty() ? 0 : 1);
        // first() must not be called on an empty list, and there is nothing further to compare.
        // The return ends this table row alone.
        if (expected.isEmpty())
            return;
        QList<qsizetype> records;
        for (const QueuedQso& q : out.first().qsos)
            records.append(q.record);
        QCOMPARE(records, expected);
        QCOMPARE(out.first().address.address1, kFull.address1);
    }

    void carryAddresses_data()
    {
        // "before" is the row as it stood ahead of the reload and "now" the same row rebuilt from
        // the changed log; the last two columns say whose address must win.
        QTest::addColumn<Destination>("before");
        QTest::addColumn<Destination>("now");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("address1");

        const QString log = QStringLiteral("log");
        QTest::newRow("the book's answer for a row the log gives none")
            << row("K1A", false, kFull, "address book") << row("K1A", false, {}, {}) << "address book"
            << "1 Main St";
        // The log now gives a name without street, city or country. That is incomplete, so the
        // address found earlier stays.
        QTest::newRow("a source's answer, the log's address incomplete")
            << row("K1A", false, kFull, "HamQTH") << row("K1A", false, kNameOnly, log) << "HamQTH"
            << "1 Main St";
        // Once the log itself has a complete address, it replaces what a lookup found.
        QTest::newRow("a source's answer, the log's address now complete")
            << row("K1A", false, kFull, "HamQTH") << row("K1A", false, kOther, log) << log << "PO Box 9";
        // Unlike a lookup's answer, the user's corrections outlast even a complete address in the
        // log.
        QTest::newRow("the user's corrections laid over the log's address")
            << row("K1A", false, kFull, "log, corrected") << row("K1A", false, kOther, log) << "log, corrected"
            << "1 Main St";
        QTest::newRow("the log's own address is the log's as it is now")
            << row("K1A", false, kFull, log) << row("K1A", false, kOther, log) << log << "PO Box 9";
        QTest::newRow("nothing found is nothing kept")
            << row("K1A", false, {}, {}) << row("K1A", false, kNameOnly, log) << log << "";
        // Rows are matched by callsign and manager flag together. Here just the flag differs, so
        // the new row stays empty.
        QTest::newRow("a manager's row is not the station's of the same call")
            << row("EA5XX", true, kFull, "address book") << row("EA5XX", false, {}, {}) << ""
            << "";
    }
    void carryAddresses()
    {
        QFETCH(Destination, before);
        QFETCH(Destination, now);
        QFETCH(QString, source);
        QFETCH(QString, address1);
        // NEW1 has no counterpart in the earlier list, which shows that an address does not spill
        // over to another row.
        QList<Destination> rows{now, row(QStringLiteral("NEW1"), false, {}, {})};

        queue::carryAddresses(rows, {before});

        QCOMPARE(rows.first().source, source);
        QCOMPARE(rows.first().address.address1, address1);
        // The flag has to follow the address that was carried over; a stale one would contradict
        // it.
        QCOMPARE(rows.first().incomplete, isIncomplete(rows.first().address));
        QVERIFY(rows.last().source.isEmpty()); // a row that was not there before gets nothing
    }
};

// The Q_OBJECT class is defined in this .cpp, so its moc code is included here, after the class.
QTEST_MAIN(TestLiveLog)
#include "tst_livelog.moc"
