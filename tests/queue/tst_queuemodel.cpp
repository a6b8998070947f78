/*
 * Checks how logged QSOs turn into an editable table of mailing destinations and into a
 * country-sorted bureau list. A small fixture log is written as ADIF text, parsed, and grouped
 * into destinations, which then go either into a QueueModel or through bureauOrder to the CSV
 * writer. The model tests read cells back by role and watch signals, while the ordering test
 * builds bare destinations by hand. Tests share only the constant fixture and build their own
 * model or list, so they can run in any order.
 */
#include "log/LogReader.h"
#include "queue/BureauList.h"
#include "queue/QueueModel.h"

#include <QSignalSpy>
#include <QTest>

using namespace quorlet;
using namespace quorlet::queue;

// Lets an AddressLine travel in a QVariant, which is how the signal spy's recorded argument is
// read back below. The macro specialises a Qt template, so it has to stand outside the namespaces.
Q_DECLARE_METATYPE(quorlet::AddressLine)

namespace {

// An .adi record from NAME=value pairs, lengths in bytes.
QByteArray record(const QList<std::pair<const char*, QString>>& fields)
{
    QByteArray adi;
    // The pair CALL, K1A becomes <CALL:3>K1A. Counting UTF-8 bytes rather than characters keeps
    // the length right for non-ASCII values.
    for (const auto& [name, value] : fields)
        adi += '<' + QByteArray(name) + ':' + QByteArray::number(value.toUtf8().size()) + '>' + value.toUtf8();
    return adi + "<EOR>\n";
}

// K1A with a full ADDRESS (two QSOs), W1ABC with a name only, and 3D2X routed via EA5XX.
const QByteArray kLog =
    record({{"CALL", "K1A"},
            {"QSO_DATE", "20240102"},
            {"TIME_ON", "1200"},
            {"BAND", "20m"},
            {"MODE", "CW"},
            {"ADDRESS", "Al Smith\n1 Main St\nSpringfield MA\nUSA"}}) +
    record({{"CALL", "W1ABC"},
            {"QSO_DATE", "20240103"},
            {"TIME_ON", "0700"},
            {"BAND", "40m"},
            {"MODE", "SSB"},
            {"NAME", "Bob"}}) +
    record({{"CALL", "3D2X"},
            {"QSO_DATE", "20240104"},
            {"TIME_ON", "231500"},
            {"BAND", "15m"},
            {"MODE", "MFSK"},
            {"SUBMODE", "FT4"},
            {"QSL_VIA", "EA5XX"}}) +
    record({{"CALL", "K1A"}, {"QSO_DATE", "20231231"}, {"TIME_ON", "2359"}, {"BAND", "6m"}, {"MODE", "FT8"}});

// Selects all four records by index. Records 0 and 3 are both K1A and merge, which is why the
// tests see three rows.
QList<Destination> destinations()
{
    const adif::ReadResult r = adif::parseAdi(kLog);
    // A broken fixture ends the whole run here, because a helper that returns a value can't use
    // the QtTest check macros.
    if (!r.ok())
        qFatal("fixture log: %s", qPrintable(r.error));
    return buildDestinations(r.log.records, {0, 1, 2, 3});
}

// Fills just what the ordering test needs; the rest of the address stays at its defaults.
Destination withCountry(const QString& call, const QString& country)
{
    Destination d;
    d.callsign = call;
    d.stations = {call};
    d.address.country = country;
    return d;
}

} // namespace

// QtTest runs each private slot as a test, except that a slot ending in _data supplies rows for
// its namesake. A failed check returns from its slot, skipping the checks after it.
class TestQueueModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rowsShowDestinationsAndTheirQsos()
    {
        QueueModel model;
        model.setDestinations(destinations());
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.columnCount(), int(QueueModel::ColumnCount));

        auto text = [&](int row, int column, int role = Qt::DisplayRole) {
            return model.data(model.index(row, column), role).toString();
        };
        // Rows by callsign: EA5XX (manager), K1A, W1ABC.
        QCOMPARE(text(0, QueueModel::DestinationColumn), QStringLiteral("3D2X via EA5XX"));
        QCOMPARE(text(1, QueueModel::DestinationColumn), QStringLiteral("K1A"));
        QCOMPARE(text(1, QueueModel::NameColumn), QStringLiteral("Al Smith"));
        QCOMPARE(text(1, QueueModel::Address1Column), QStringLiteral("1 Main St"));
        QCOMPARE(text(1, QueueModel::Address2Column), QStringLiteral("Springfield MA"));
        // The log says USA, but the cell must show the full country name.
        QCOMPARE(text(1, QueueModel::CountryColumn), QStringLiteral("United States"));
        QCOMPARE(text(1, QueueModel::SourceColumn), QStringLiteral("log"));
        QCOMPARE(text(1, QueueModel::QsosColumn), QStringLiteral("2"));
        // The tooltip is in time order, not log order: the 2023 QSO is the last record in the
        // fixture yet comes first here.
        QCOMPARE(text(1, QueueModel::QsosColumn, Qt::ToolTipRole),
                 QStringLiteral("QSOs (UTC):\n2023-12-31 23:59 6m FT8\n2024-01-02 12:00 20m CW"));
        // TIME_ON 231500 is shown without seconds, and the submode FT4 takes the place of the mode
        // MFSK.
        QCOMPARE(text(0, QueueModel::QsosColumn, Qt::ToolTipRole),
                 QStringLiteral("QSOs (UTC):\n2024-01-04 23:15 15m FT4"));
    }

    // An incomplete row is marked for the eye (a role the view paints) and in words for a screen reader.
    void incompleteRowsAreMarked()
    {
        QueueModel model;
        model.setDestinations(destinations());
        const QModelIndex complete = model.index(1, QueueModel::DestinationColumn);
        const QModelIndex nameOnly = model.index(2, QueueModel::DestinationColumn);
        const QModelIndex none = model.index(0, QueueModel::DestinationColumn);
        QCOMPARE(model.data(complete, QueueModel::IncompleteRole).toBool(), false);
        // With no accessible text of its own, a complete row leaves a screen reader with the
        // display text.
        QVERIFY(model.data(complete, Qt::AccessibleTextRole).isNull());
        QCOMPARE(model.data(nameOnly, QueueModel::IncompleteRole).toBool(), true);
        QCOMPARE(model.data(nameOnly, Qt::AccessibleTextRole).toString(), QStringLiteral("W1ABC, address incomplete"));
        QCOMPARE(model.data(nameOnly.siblingAtColumn(QueueModel::SourceColumn)).toString(),
                 QStringLiteral("log; address incomplete"));
        // This row has no address from any source, so the warning stands alone without the "log; "
        // prefix.
        QCOMPARE(model.data(none.siblingAtColumn(QueueModel::SourceColumn)).toString(),
                 QStringLiteral("address incomplete"));

        // A found address clears the mark.
        model.setAddress(2, {"Bob Jones", "2 Elm St", "Boston", "USA"}, QStringLiteral("HamQTH"));
        QCOMPARE(model.data(nameOnly, QueueModel::IncompleteRole).toBool(), false);
        // The new source replaces "log" rather than being added to it.
        QCOMPARE(model.data(nameOnly.siblingAtColumn(QueueModel::SourceColumn)).toString(), QStringLiteral("HamQTH"));
    }

    // Address cells are editable; an edit is announced once, and the row's mark follows the address.
    void editingAnAddressLine()
    {
        QueueModel model;
        model.setDestinations(destinations());
        QSignalSpy edited(&model, &QueueModel::addressEdited);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

        QVERIFY(!(model.flags(model.index(2, QueueModel::DestinationColumn)) & Qt::ItemIsEditable));
        QVERIFY(!(model.flags(model.index(2, QueueModel::QsosColumn)) & Qt::ItemIsEditable));
        QVERIFY(!model.setData(model.index(2, QueueModel::SourceColumn), QStringLiteral("x")));
        // Relies on the address columns being contiguous in the enum, from name to country.
        for (int column = QueueModel::NameColumn; column <= QueueModel::CountryColumn; ++column)
            QVERIFY(model.flags(model.index(2, column)) & Qt::ItemIsEditable);

        // The spaces around the value are trimmed before it is stored and announced, as the
        // signal's third argument shows.
        QVERIFY(model.setData(model.index(2, QueueModel::Address1Column), QStringLiteral(" 2 Elm St ")));
        QCOMPARE(edited.size(), 1);
        QCOMPARE(edited.first().at(0).toInt(), 2);
        QCOMPARE(edited.first().at(1).value<AddressLine>(), AddressLine::Address1);
        QCOMPARE(edited.first().at(2).toString(), QStringLiteral("2 Elm St"));
        QCOMPARE(changed.size(), 1);
        QVERIFY(model.destination(2).incomplete); // city and country still missing

        // Setting an equal value still returns true, but must not emit addressEdited again.
        QVERIFY(model.setData(model.index(2, QueueModel::Address1Column), QStringLiteral("2 Elm St")));
        QCOMPARE(edited.size(), 1); // nothing changed, nothing to keep

        model.setData(model.index(2, QueueModel::Address2Column), QStringLiteral("Boston"));
        model.setData(model.index(2, QueueModel::CountryColumn), QStringLiteral("USA"));
        // One signal from the first edit plus one for each of these two. The name Bob came from
        // the log, so city and country were the last gaps.
        QCOMPARE(edited.size(), 3);
        QVERIFY(!model.destination(2).incomplete);
        QCOMPARE(model.data(model.index(2, 0), QueueModel::IncompleteRole).toBool(), false);
    }

    void bureauOrder_data()
    {
        QTest::addColumn<QStringList>("given"); // "CALL:Country"
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("country first, then callsign")
            << QStringList{"W1A:USA", "DL1X:Germany", "K1B:USA", "DL0A:Germany"}
            << QStringList{"DL0A", "DL1X", "K1B", "W1A"};
        // usa and USA count as equal, so the callsign decides and A1 precedes B1; Austria still
        // sorts ahead of both.
        QTest::newRow("letter case of countries ignored")
            << QStringList{"B1:usa", "A1:USA", "C1:Austria"} << QStringList{"C1", "A1", "B1"};
        QTest::newRow("no country last") << QStringList{"A1:", "Z1:Zambia", "B1:"} << QStringList{"Z1", "A1", "B1"};
    }
    void bureauOrder()
    {
        QFETCH(QStringList, given);
        QFETCH(QStringList, expected);
        QList<Destination> list;
        // Splits at the first colon, so "A1:" yields callsign A1 and an empty country.
        for (const QString& item : given)
            list.append(withCountry(item.section(u':', 0, 0), item.section(u':', 1)));
        QStringList calls;
        // The queue:: qualifier is required: inside this class the plain name finds the test slot,
        // which hides the function.
        for (const Destination& d : queue::bureauOrder(list))
            calls.append(d.callsign);
        QCOMPARE(calls, expected);
    }

    void bureauListCsvQuotes()
    {
        QList<Destination> list = destinations();
        // Row 1 is K1A. The value holds both a comma and quotes, so the CSV field must be quoted
        // and its inner quotes doubled.
        list[1].address.country = QStringLiteral("USA, \"East\"");
        const QByteArray csv = bureauListCsv(queue::bureauOrder(list));
        // K1A leads as the sole entry with a country; the other two follow by callsign. QSOs
        // within a field are joined by semicolons, and lines end in CRLF.
        QCOMPARE(csv, QByteArray("country,call,stations,qsos\r\n"
                                 "\"USA, \"\"East\"\"\",K1A,K1A,2023-12-31 23:59 6m FT8;2024-01-02 12:00 20m CW\r\n"
                                 ",EA5XX,3D2X,2024-01-04 23:15 15m FT4\r\n"
                                 ",W1ABC,W1ABC,2024-01-03 07:00 40m SSB\r\n"));
        // The title and the cells both need HTML escaping, so each carries characters that would
        // otherwise act as markup.
        const QString html = bureauListHtml(list, QStringLiteral("Bureau <B>"));
        QVERIFY(html.contains(u"Bureau &lt;B&gt;"));
        QVERIFY(html.contains(u"<td>USA, &quot;East&quot;</td><td>K1A</td>"));
    }
};

// Runs with a core application object only, so no display is needed. The moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestQueueModel)
#include "tst_queuemodel.moc"
