/*
 * Checks which callsign, if any, qslManagerCallsign() takes from a free-text QSL route. One data
 * function lists routes with the expected manager, first those that name one and then those that
 * must give none, and a single test compares them. An empty expected string means that no callsign
 * may be found.
 */
#include "site/QslManager.h"

#include <QtTest>

using namespace quorlet;

// The manager's callsign in route texts as callbooks and the QRZ page give them.
class TestQslManager : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void findsManager_data();
    void findsManager();
};

void TestQslManager::findsManager_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("manager"); // empty: none

    // Routes that name a manager.
    QTest::newRow("via") << "via EA5XX" << QString("EA5XX");
    // Words in capitals after the manager, such as OQRS, must not be taken for the callsign or
    // joined to it.
    QTest::newRow("shouted, OQRS after") << "QSL VIA M0OXO OQRS" << QString("M0OXO");
    QTest::newRow("comma and more after") << "via IK2DUW, no bureau" << QString("IK2DUW");
    // The callsign is returned in capitals, however the route writes it.
    QTest::newRow("lower case") << "qsl via ea5xx" << QString("EA5XX");
    // A callsign that makes up the whole route needs no "via" in front of it.
    QTest::newRow("callsign alone (manager field)") << "W3HNK" << QString("W3HNK");
    QTest::newRow("callsign alone, spaces") << "  m0oxo " << QString("M0OXO");
    QTest::newRow("colon") << "QSL via: KU9C" << QString("KU9C");
    QTest::newRow("label and callsign") << "QSL: EA5XX" << QString("EA5XX");
    QTest::newRow("quoted, as the QRZ page writes it") << "via &quot;W1AW&quot; &amp; buro" << QString("W1AW");
    QTest::newRow("Mgr abbreviation") << "Mgr: IZ8CCW" << QString("IZ8CCW");
    QTest::newRow("QSL manager words") << "QSL Manager is IK2DUW (direct or bureau)" << QString("IK2DUW");
    QTest::newRow("via manager words") << "via QSL manager DJ0FX" << QString("DJ0FX");
    QTest::newRow("home call") << "QSL via home call DL1ABC" << QString("DL1ABC");
    QTest::newRow("possessive") << "via M0OXO's OQRS" << QString("M0OXO");
    QTest::newRow("sentence full stop") << "Please QSL via G3SWH." << QString("G3SWH");
    // What follows the slash is dropped here, whereas "DL/W1ABC" further down, with a prefix
    // before the slash, gives no manager.
    QTest::newRow("slash after") << "via M0OXO/OQRS" << QString("M0OXO");
    // The search must not stop at the first "via": two of them lead only to bureau, and the third
    // names the manager.
    QTest::newRow("first via names no one") << "LoTW, or via bureau, or via M0OXO" << QString("M0OXO");
    QTest::newRow("prefix with digit") << "via 2E0ABC" << QString("2E0ABC");
    QTest::newRow("digit first") << "QSL via 3DA0RU" << QString("3DA0RU");
    QTest::newRow("two-letter prefix") << "via VP2EAA direct only" << QString("VP2EAA");
    QTest::newRow("one-letter suffix") << "via K1A" << QString("K1A");
    QTest::newRow("HTML bold") << "<b>QSL via EA5XX</b>" << QString("EA5XX");
    // The link address contains another callsign, DL1ZZZ, which must not be picked up; only the
    // visible text counts.
    QTest::newRow("HTML link") << "QSL via <a href=\"/db/DL1ZZZ\">EA5XX</a>" << QString("EA5XX");
    // A tag has to separate words. If it were simply deleted, "viaEA5XXno bureau" would remain and
    // nothing could be recognised.
    QTest::newRow("tag glued to words") << "via<br>EA5XX<br>no bureau" << QString("EA5XX");
    QTest::newRow("no-break space entity") << "via&nbsp;EA5XX" << QString("EA5XX");
    QTest::newRow("numeric entity") << "via&#32;IK2DUW" << QString("IK2DUW");
    QTest::newRow("line breaks") << "QSL\r\nvia\r\nEA5XX" << QString("EA5XX");

    // Routes that name no one.
    QTest::newRow("direct, bureau, LoTW") << "Direct: SAE or LoTW or bureau" << QString();
    QTest::newRow("LoTW/eQSL only") << "LoTW/eQSL only" << QString();
    QTest::newRow("via bureau in bold") << "<b>via bureau</b>" << QString();
    QTest::newRow("via LoTW") << "via LoTW" << QString();
    QTest::newRow("via a club's bureau") << "via DARC bureau" << QString();
    // With two callsigns and no marker there is nothing to choose by, so the answer is none, not
    // the first one.
    QTest::newRow("two callsigns, no marker") << "EA5XX or EA7ZZ" << QString();
    QTest::newRow("via ClubLog OQRS") << "via ClubLog OQRS" << QString();
    QTest::newRow("the station's own call in a greeting") << "QSL direct only, 73 de DL1ABC" << QString();
    QTest::newRow("money and coupons") << "Direct with 2$ or 1 IRC, SAE" << QString();
    QTest::newRow("a year") << "QSL via bureau 2024" << QString();
    QTest::newRow("via at the end") << "QSL via" << QString();
    // "SW1A" has letters, a digit and a letter much like the valid "K1A" above, but no marker
    // leads to it.
    QTest::newRow("postcode after direct") << "Direct: 24 Mill Road, London SW1A 1AA" << QString();
    QTest::newRow("portable manager call") << "via DL/W1ABC" << QString();
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("spaces") << "   " << QString();
    QTest::newRow("a tag alone") << "<br/>" << QString();
    QTest::newRow("unknown") << "?" << QString();
}

void TestQslManager::findsManager()
{
    QFETCH(QString, route);
    QFETCH(QString, manager);
    // The placeholder keeps an absent result apart from an empty one: a function that returned an
    // empty callsign would fail the rows that expect none.
    const std::optional<QString> found = qslManagerCallsign(route);
    QCOMPARE(found.value_or(QStringLiteral("<none>")), manager.isEmpty() ? QStringLiteral("<none>") : manager);
}

QTEST_APPLESS_MAIN(TestQslManager)
#include "tst_qslmanager.moc"
