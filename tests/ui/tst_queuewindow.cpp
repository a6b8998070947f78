// The QSL queue window on a small log, with a fake envelope session, fake lookup sources and an
// address book in memory; and the main window's ways into it.

#include "FakeBook.h"
#include "Fakes.h"
#include "Harness.h"
#include "lookup/LookupChain.h"
#include "queue/QueueModel.h"
#include "ui/MessageBoxes.h"
#include "ui/uQueue.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDropEvent>
#include <QMimeData>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace quorlet;
using namespace quorlet::test;

namespace {

QByteArray field(const char* name, const QByteArray& value)
{
    return '<' + QByteArray(name) + ':' + QByteArray::number(value.size()) + '>' + value;
}

QByteArray record(const QList<std::pair<const char*, QByteArray>>& fields)
{
    QByteArray out;
    for (const auto& [name, value] : fields)
        out += field(name, value);
    return out + "<EOR>\r\n";
}

// A header and CRLF line ends, to show that a write-back leaves them alone. Owed a card: K1A and
// W1ABC (name only) and 3D2X via EA5XX when requested; DL1XX and G4AAA when received; those and
// OK1AB when unsent. F5ZZ (ignore), JA1A (electronic) and VK2A (sent) never.
const QByteArray kLog = "Test log, as a logging program writes it\r\n" + field("ADIF_VER", "3.1.4") +
                        " <programid:7>TestLog <EOH>\r\n" +
                        record({{"CALL", "K1A"},
                                {"QSO_DATE", "20240102"},
                                {"TIME_ON", "1200"},
                                {"BAND", "20m"},
                                {"MODE", "CW"},
                                {"QSL_SENT", "R"},
                                {"ADDRESS", "Al Smith\r\n1 Main St\r\nSpringfield MA\r\nUSA"}}) +
                        record({{"CALL", "W1ABC"},
                                {"QSO_DATE", "20240310"},
                                {"TIME_ON", "0700"},
                                {"BAND", "40m"},
                                {"MODE", "SSB"},
                                {"QSL_SENT", "Q"},
                                {"NAME", "Bob"}}) +
                        record({{"CALL", "DL1XX"},
                                {"QSO_DATE", "20240205"},
                                {"BAND", "20m"},
                                {"MODE", "FT8"},
                                {"QSL_SENT", "N"},
                                {"QSL_RCVD", "Y"}}) +
                        record({{"CALL", "G4AAA"}, {"QSO_DATE", "20240115"}, {"QSL_RCVD", "V"}}) +
                        record({{"CALL", "F5ZZ"}, {"QSO_DATE", "20240115"}, {"QSL_SENT", "I"}}) +
                        record({{"CALL", "JA1A"}, {"QSO_DATE", "20240116"}, {"QSL_SENT", "R"}, {"QSL_SENT_VIA", "E"}}) +
                        record({{"CALL", "3D2X"},
                                {"QSO_DATE", "20240401"},
                                {"TIME_ON", "2315"},
                                {"BAND", "15m"},
                                {"MODE", "CW"},
                                {"QSL_SENT", "R"},
                                {"QSL_VIA", "EA5XX"}}) +
                        record({{"CALL", "VK2A"}, {"QSO_DATE", "20240117"}, {"QSL_SENT", "Y"}, {"QSL_RCVD", "Y"}}) +
                        record({{"CALL", "OK1AB"}, {"QSO_DATE", "20240118"}, {"QSL_SENT", "N"}});

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// A queue window on the fixture log, its services fakes.
struct QueueRig
{
    QTemporaryDir dir;
    Recorder rec;
    FakeBook book;
    LookupChain chain;
    FakeSite* site = nullptr; // a QRZ page session, logged in when asked for
    std::unique_ptr<FakeEnvelope> envelope = std::make_unique<FakeEnvelope>(rec);
    bool printCallsign = false;
    QString printer = QStringLiteral("Alpha");
    std::unique_ptr<TfrmQueue> window;
    QList<labels::AddressLines> addressLabels; // what the labels dialog was handed
    QList<labels::QsoGroup> qsoLabels;

    explicit QueueRig(bool withSource = false)
    {
        chain.setAddressBook(&book);
        if (withSource) {
            auto fake = std::make_unique<FakeSite>(rec);
            site = fake.get();
            chain.setSession(LookupSource::QrzPage, std::move(fake));
            chain.login(LookupSource::QrzPage, QStringLiteral("me"), QStringLiteral("pw"));
        }
        // The manager's address is in the book: every requested row but W1ABC's is complete.
        StoredAnswer ea5xx;
        ea5xx.source = LookupSource::HamQth;
        ea5xx.address = {QStringLiteral("Jose Garcia"), QStringLiteral("Apartado 1"), QStringLiteral("Valencia"),
                         QStringLiteral("Spain")};
        ea5xx.answeredAt = QDateTime::currentDateTimeUtc();
        book.answers.insert(QStringLiteral("EA5XX"), ea5xx);

        QueueServices services;
        services.chain = &chain;
        services.envelope = [this] { return envelope.get(); };
        services.printCallsign = [this] { return printCallsign; };
        services.choosePrinter = [this](QWidget*) { return PrintTarget{printer, {}}; };
        services.printAddressLabels = [this](QWidget*, const QList<labels::AddressLines>& lines) {
            addressLabels = lines;
        };
        services.printQsoLabels = [this](QWidget*, const QList<labels::QsoGroup>& groups) { qsoLabels = groups; };
        window = std::make_unique<TfrmQueue>(services);
        writeFile(logPath(), kLog);
    }

    QString logPath() const { return dir.filePath(QStringLiteral("my log.adi")); }

    bool open()
    {
        QSignalSpy loaded(window.get(), &TfrmQueue::loaded);
        window->show();
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get()))
            return false;
        window->openLog(logPath());
        return loaded.wait(10000) && loaded.first().first().toBool();
    }

    QStringList rows() const
    {
        QStringList out;
        for (const queue::Destination& d : window->model()->destinations())
            out.append(queue::QueueModel::destinationText(d));
        return out;
    }
    int rowOf(const QString& callsign) const
    {
        const QList<queue::Destination>& all = window->model()->destinations();
        for (int row = 0; row < all.size(); ++row) {
            if (all.at(row).callsign == callsign)
                return row;
        }
        return -1;
    }
    // The source names EA5XX in W1ABC's QSL route, and answers every other lookup with an address.
    void routeW1abcViaEa5xx()
    {
        LookupResult w1abc = station();
        w1abc.qsl->route = QStringLiteral("QSL via EA5XX");
        site->lookupResults.insert(QStringLiteral("W1ABC"), w1abc);
        site->lookupResult = station();
        site->lookupResult.address->name = QStringLiteral("Jose Garcia");
    }
    // The filter away and back: the requested rows grouped anew.
    void showReceivedThenRequested() const
    {
        auto* combo = child<QComboBox>(window.get(), "cbxFilter");
        combo->setCurrentIndex(1);
        QTRY_COMPARE(rows(), (QStringList{"DL1XX", "G4AAA"}));
        combo->setCurrentIndex(0);
    }
    QTableView* table() const { return child<QTableView>(window.get(), "tblQueue"); }
    void select(const QStringList& callsigns) const
    {
        table()->clearSelection();
        for (const QString& call : callsigns)
            table()->selectionModel()->select(table()->model()->index(rowOf(call), 0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
};

} // namespace

class TestQueueWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        MessageBox::answerInAdvance(true);
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    }
    void init() { MessageBox::clearShown(); }

    void rowsPerFilter_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("requested") << 0 << ""
                                   << "" << QStringList{"3D2X via EA5XX", "K1A", "W1ABC"};
        QTest::newRow("received") << 1 << ""
                                  << "" << QStringList{"DL1XX", "G4AAA"};
        QTest::newRow("unsent") << 2 << ""
                                << "" << QStringList{"DL1XX", "G4AAA", "OK1AB"};
        QTest::newRow("requested, January to March 10") << 0 << "2024-01-01"
                                                        << "2024-03-10" << QStringList{"K1A", "W1ABC"};
        QTest::newRow("unsent, one day") << 2 << "2024-01-15"
                                         << "2024-01-15" << QStringList{"G4AAA"};
    }
    void rowsPerFilter()
    {
        QFETCH(int, filter);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QStringList, expected);
        QueueRig rig;
        QVERIFY(rig.open());
        QCOMPARE(rig.window->windowTitle(), QStringLiteral("QSL queue"));
        QCOMPARE(rig.window->accessibleName(), QStringLiteral("QSL queue"));
        auto* combo = child<QComboBox>(rig.window.get(), "cbxFilter");
        QCOMPARE(combo->accessibleName(), QStringLiteral("Filter"));
        QCOMPARE(combo->currentText(), QStringLiteral("requested")); // the default
        combo->setCurrentIndex(filter);
        if (!from.isEmpty()) {
            child<QDateEdit>(rig.window.get(), "dteFrom")->setDate(QDate::fromString(from, Qt::ISODate));
            child<QDateEdit>(rig.window.get(), "dteTo")->setDate(QDate::fromString(to, Qt::ISODate));
            child<QCheckBox>(rig.window.get(), "chkDateRange")->setChecked(true);
        }
        QTRY_COMPARE(rig.rows(), expected);
    }

    // The log's address, the book's, and none: only the row with none is marked.
    void addressesAndMarks()
    {
        QueueRig rig;
        QVERIFY(rig.open());
        const QList<queue::Destination> rows = rig.window->model()->destinations();
        QCOMPARE(rows.at(rig.rowOf("EA5XX")).source, QStringLiteral("address book"));
        QCOMPARE(rows.at(rig.rowOf("EA5XX")).address.address2, QStringLiteral("Valencia"));
        QCOMPARE(rows.at(rig.rowOf("K1A")).source, QStringLiteral("log"));
        QVERIFY(!rows.at(rig.rowOf("K1A")).incomplete);
        QVERIFY(rows.at(rig.rowOf("W1ABC")).incomplete);
        const QModelIndex w1abc = rig.table()->model()->index(rig.rowOf("W1ABC"), 0);
        QCOMPARE(w1abc.data(Qt::AccessibleTextRole).toString(), QStringLiteral("W1ABC, address incomplete"));
        QVERIFY(!w1abc.data(Qt::DecorationRole).isNull());
        QVERIFY(rig.table()->model()->index(rig.rowOf("K1A"), 0).data(Qt::DecorationRole).isNull());
    }

    // An address typed into the table is the user's correction, kept in the address book.
    void editReachesTheBook()
    {
        QueueRig rig;
        QVERIFY(rig.open());
        const int row = rig.rowOf("W1ABC");
        const QModelIndex cell = rig.table()->model()->index(row, queue::QueueModel::Address1Column);
        rig.table()->setCurrentIndex(cell);
        rig.table()->edit(cell);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(editor);

        editor->setText(QStringLiteral("2 Elm St"));
        QTest::keyClick(editor, Qt::Key_Return);

        // The delegate commits once the event loop turns.
        QTRY_COMPARE(rig.book.correction(QStringLiteral("W1ABC")).lines[size_t(AddressLine::Address1)],
                     std::optional<QString>(QStringLiteral("2 Elm St")));
        QVERIFY(rig.window->model()->destination(row).incomplete);
        rig.table()->model()->setData(rig.table()->model()->index(row, queue::QueueModel::Address2Column),
                                      QStringLiteral("Boston"));
        rig.table()->model()->setData(rig.table()->model()->index(row, queue::QueueModel::CountryColumn),
                                      QStringLiteral("USA"));
        QVERIFY(!rig.window->model()->destination(row).incomplete);
        QCOMPARE(rig.book.correction(QStringLiteral("W1ABC")).lines[size_t(AddressLine::Country)],
                 std::optional<QString>(QStringLiteral("USA")));

        // A book that cannot keep it says so.
        rig.book.failWith = QStringLiteral("the database is locked");
        rig.table()->model()->setData(rig.table()->model()->index(row, queue::QueueModel::NameColumn),
                                      QStringLiteral("Robert"));
        QVERIFY2(shownTexts().join(u'\n').contains(u"the database is locked"), qPrintable(shownTexts().join(u'\n')));
    }

    // The selected rows, one envelope each, as one job on the chosen printer.
    void printEnvelopesOfSelectedRows()
    {
        QueueRig rig;
        rig.printCallsign = true;
        QVERIFY(rig.open());
        rig.select({"K1A", "EA5XX"});
        child<QPushButton>(rig.window.get(), "btnPrintEnvelopes")->click();
        QCOMPARE(rig.rec.events.filter(u"printEnvelopes"), QStringList{"printEnvelopes:Alpha:2"});
        QCOMPARE(rig.rec.envelopes, (QList<QStringList>{{"Jose Garcia  EA5XX", "Apartado 1", "Valencia", "Spain"},
                                                        {"Al Smith  K1A", "1 Main St", "Springfield MA", "USA"}}));
        QVERIFY(shownTexts().isEmpty());

        // A printer the office refuses: the user is told.
        rig.envelope->printError = QStringLiteral("the printer refused the job");
        QVERIFY(!rig.window->printEnvelopes());
        QVERIFY(shownTexts().join(u'\n').contains(u"could not be printed on Alpha: the printer refused the job"));

        // No envelope document open: nothing to print with, and the user is told.
        MessageBox::clearShown();
        rig.envelope.reset();
        QVERIFY(!rig.window->printEnvelopes());
        QVERIFY(shownTexts().join(u'\n').contains(u"no envelope document is open"));
    }

    // With no row selected every row goes; an incomplete one stops them all, by name.
    void incompleteRowsAreRefused()
    {
        QueueRig rig;
        QVERIFY(rig.open());
        child<QPushButton>(rig.window.get(), "btnPrintEnvelopes")->click();
        QVERIFY(rig.rec.events.filter(u"printEnvelopes").isEmpty());
        QCOMPARE(shownTexts().size(), 1);
        QVERIFY2(shownTexts().first().contains(u"W1ABC"), qPrintable(shownTexts().first()));
        QVERIFY(!shownTexts().first().contains(u"K1A"));

        MessageBox::clearShown();
        QVERIFY(!rig.window->exportEnvelopesPdf(rig.dir.filePath(QStringLiteral("out.pdf"))));
        QVERIFY(rig.rec.events.filter(u"exportEnvelopesPdf").isEmpty());
        rig.select({"K1A"});
        QVERIFY(rig.window->exportEnvelopesPdf(rig.dir.filePath(QStringLiteral("out.pdf"))));
        QCOMPARE(rig.rec.events.filter(u"exportEnvelopesPdf"), QStringList{"exportEnvelopesPdf:out.pdf:1"});
    }

    // Address labels take the rows as envelopes do (an incomplete one refused); QSO labels need no
    // address: one group per station worked, under its manager.
    void labelsOfSelectedRows()
    {
        QueueRig rig;
        rig.printCallsign = true;
        QVERIFY(rig.open());
        QVERIFY(!rig.window->printAddressLabels());
        QVERIFY(rig.addressLabels.isEmpty());
        QVERIFY(shownTexts().join(u'\n').contains(u"W1ABC"));

        rig.select({"K1A", "EA5XX"});
        QVERIFY(rig.window->printAddressLabels());
        QCOMPARE(rig.addressLabels.size(), 2);
        QCOMPARE(labels::addressLabelLines(rig.addressLabels.at(0)),
                 (QStringList{"Jose Garcia  EA5XX", "Apartado 1", "Valencia", "Spain"}));
        QCOMPARE(rig.addressLabels.at(1).name, QStringLiteral("Al Smith"));

        rig.select({"W1ABC", "EA5XX"});
        QVERIFY(rig.window->printQsoLabels());
        QCOMPARE(rig.qsoLabels.size(), 2);
        QCOMPARE(labels::qsoLabelHeading(rig.qsoLabels.at(0)), QStringLiteral("To Radio 3D2X via EA5XX"));
        QCOMPARE(rig.qsoLabels.at(0).qsos.size(), 1);
        QCOMPARE(rig.qsoLabels.at(0).qsos.at(0).band, QStringLiteral("15m"));
        QCOMPARE(labels::qsoLabelHeading(rig.qsoLabels.at(1)), QStringLiteral("To Radio W1ABC"));
    }

    // Many incomplete rows: the message names the first dozen and counts the rest.
    void longRefusalIsCutShort()
    {
        QueueRig rig;
        QByteArray log;
        for (int i = 10; i < 24; ++i)
            log += record({{"CALL", "K" + QByteArray::number(i) + "A"}, {"QSL_SENT", "R"}});
        writeFile(rig.logPath(), log);
        QVERIFY(rig.open());
        QVERIFY(!rig.window->printEnvelopes());
        const QString said = shownTexts().join(u'\n');
        QVERIFY2(said.contains(u"K10A, K11A,") && said.contains(u"K21A, and 2 more") && !said.contains(u"K22A"),
                 qPrintable(said));
    }

    // Marking sent changes the marked QSOs' fields and nothing else; the queue shows the log as now.
    void markSentChangesOnlyTheMarkedFields()
    {
        QueueRig rig;
        QVERIFY(rig.open());
        rig.select({"K1A"});
        child<QComboBox>(rig.window.get(), "cbxVia")->setCurrentIndex(1); // bureau
        QSignalSpy loaded(rig.window.get(), &TfrmQueue::loaded);
        child<QPushButton>(rig.window.get(), "btnMarkSent")->click();
        QVERIFY2(shownTexts().size() == 1 && shownTexts().first().contains(u"via the bureau"),
                 qPrintable(shownTexts().join(u'\n'))); // the confirmation
        QVERIFY(loaded.wait(10000));

        const QByteArray today = QDateTime::currentDateTimeUtc().date().toString(u"yyyyMMdd").toLatin1();
        QByteArray expected = kLog;
        const qsizetype k1a = expected.indexOf("<CALL:3>K1A");
        const qsizetype sent = expected.indexOf("<QSL_SENT:1>R", k1a);
        expected[sent + 12] = 'Y';
        expected.insert(expected.indexOf("<EOR>", k1a), "<QSLSDATE:8>" + today + "<QSL_SENT_VIA:1>B");
        QCOMPARE(readFile(rig.logPath()), expected);
        QCOMPARE(readFile(rig.logPath() + QStringLiteral(".bak")), kLog);
        QCOMPARE(rig.rows(), (QStringList{"3D2X via EA5XX", "W1ABC"}));
    }

    // Another program wrote the log since it was read: nothing is written, the user is told.
    void changedOnDiskIsRefused()
    {
        QueueRig rig;
        QVERIFY(rig.open());
        const QByteArray theirs = kLog + record({{"CALL", "N0NEW"}, {"QSO_DATE", "20240501"}, {"QSL_SENT", "R"}});
        writeFile(rig.logPath(), theirs);
        rig.select({"K1A"});
        QVERIFY(!rig.window->markSent(adif::SentVia::Direct));
        QCOMPARE(readFile(rig.logPath()), theirs);
        QVERIFY(!QFile::exists(rig.logPath() + QStringLiteral(".bak")));
        QVERIFY2(shownTexts().last().startsWith(u"Nothing was marked sent"), qPrintable(shownTexts().join(u'\n')));
    }

    // The CSV holds the selected rows; a file that cannot be written is reported.
    void exportCsv()
    {
        QueueRig rig;
        QVERIFY(rig.open());
        rig.select({"K1A"});
        const QString path = rig.dir.filePath(QStringLiteral("queue.csv"));
        QVERIFY(rig.window->exportCsv(path));
        QCOMPARE(readFile(path),
                 QByteArray("call,name,address1,address2,country,via,source,qsos\r\n"
                            "K1A,Al Smith,1 Main St,Springfield MA,USA,,log,2024-01-02 12:00 20m CW\r\n"));
        QVERIFY(!rig.window->exportCsv(rig.dir.filePath(QStringLiteral("no such folder/queue.csv"))));
        QVERIFY(shownTexts().last().contains(u"could not be written"));
    }

    // With "bureau" chosen the bureau list is offered, by country and then callsign, as CSV or PDF.
    void bureauList()
    {
        QueueRig rig;
        QVERIFY(rig.open());
        auto* printList = child<QPushButton>(rig.window.get(), "btnPrintBureauList");
        QVERIFY(!printList->isVisible());
        child<QComboBox>(rig.window.get(), "cbxVia")->setCurrentIndex(1);
        QVERIFY(printList->isVisible());

        const QString csv = rig.dir.filePath(QStringLiteral("bureau.csv"));
        QVERIFY(rig.window->exportBureauList(csv));
        QCOMPARE(readFile(csv), QByteArray("country,call,stations,qsos\r\n"
                                           "Spain,EA5XX,3D2X,2024-04-01 23:15 15m CW\r\n"
                                           "USA,K1A,K1A,2024-01-02 12:00 20m CW\r\n"
                                           ",W1ABC,W1ABC,2024-03-10 07:00 40m SSB\r\n"));
        const QString pdf = rig.dir.filePath(QStringLiteral("bureau.pdf"));
        QVERIFY(rig.window->exportBureauList(pdf));
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(20000));
        const QString words = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY2(words.indexOf(u"EA5XX") >= 0 && words.indexOf(u"EA5XX") < words.indexOf(u"K1A") &&
                     words.indexOf(u"K1A") < words.indexOf(u"W1ABC"),
                 qPrintable(words));
    }

    // An unreadable log: the line and column are named and the queue shows nothing.
    void unreadableLog()
    {
        QueueRig rig;
        QVERIFY(rig.open());
        writeFile(rig.logPath(), "<CALL:3>K1A<EOR>\n<CALL:30>W1ABC<EOR>\n");
        QSignalSpy loaded(rig.window.get(), &TfrmQueue::loaded);
        rig.window->openLog(rig.logPath());
        QVERIFY(loaded.wait(10000));
        QCOMPARE(loaded.first().first().toBool(), false);
        QCOMPARE(rig.window->model()->rowCount(), 0);
        QVERIFY2(shownTexts().last().contains(u"line 2, column 1"), qPrintable(shownTexts().join(u'\n')));
        QVERIFY(!child<QPushButton>(rig.window.get(), "btnPrintEnvelopes")->isEnabled());
    }

    // A source's answer holds when the filter changes: nobody is asked twice.
    void foundAddressesOutliveAFilterChange()
    {
        QueueRig rig(true);
        rig.site->lookupResult = station();
        QSignalSpy finished(rig.window.get(), &TfrmQueue::lookupsFinished);
        QVERIFY(rig.open());
        QVERIFY(finished.wait(10000));
        QCOMPARE(rig.rec.events.filter(u"lookup:"), (QStringList{"lookup:EA5XX", "lookup:W1ABC"}));

        rig.showReceivedThenRequested();
        QTRY_COMPARE(rig.rows(), (QStringList{"3D2X via EA5XX", "K1A", "W1ABC"}));
        const queue::Destination w1abc = rig.window->model()->destination(rig.rowOf("W1ABC"));
        QCOMPARE(w1abc.address.address1, QStringLiteral("225 Main Street"));
        QCOMPARE(w1abc.source, QStringLiteral("QRZ page"));
        QTest::qWait(500); // a lookup would have started by now
        QCOMPARE(rig.rec.events.filter(u"lookup:EA5XX").size(), 1);
        QCOMPARE(rig.rec.events.filter(u"lookup:W1ABC").size(), 1);
    }

    // A source naming W1ABC's QSL manager moves its row into the manager's, selected as it was; the
    // manager is not asked again, and the move holds when the filter changes.
    void lookedUpManagerTakesTheRow()
    {
        QueueRig rig(true);
        rig.routeW1abcViaEa5xx();
        QSignalSpy finished(rig.window.get(), &TfrmQueue::lookupsFinished);
        QVERIFY(rig.open());
        rig.select({"W1ABC"});
        QVERIFY(finished.wait(10000));

        QCOMPARE(rig.rows(), (QStringList{"3D2X, W1ABC via EA5XX", "K1A"}));
        QCOMPARE(rig.rec.events.filter(u"lookup:"), (QStringList{"lookup:EA5XX", "lookup:W1ABC"}));
        const queue::Destination manager = rig.window->model()->destination(0);
        QCOMPARE(manager.address.name, QStringLiteral("Jose Garcia"));
        QCOMPARE(manager.source, QStringLiteral("QRZ page"));
        QCOMPARE(manager.qsos.size(), 2);
        QCOMPARE(rig.window->selectedDestinations().size(), 1);
        QCOMPARE(rig.window->selectedDestinations().first().callsign, QStringLiteral("EA5XX"));

        rig.showReceivedThenRequested();
        QTRY_COMPARE(rig.rows(), (QStringList{"3D2X, W1ABC via EA5XX", "K1A"}));
        QCOMPARE(rig.window->model()->destination(0).address.name, QStringLiteral("Jose Garcia"));
        QTest::qWait(500); // a lookup would have started by now
        QCOMPARE(rig.rec.events.filter(u"lookup:EA5XX").size(), 1);
        QCOMPARE(rig.rec.events.filter(u"lookup:W1ABC").size(), 1);
    }

    // A station whose address the user typed keeps its row and that address when a source then
    // names its manager.
    void editedRowStaysTheStations()
    {
        QueueRig rig(true);
        rig.routeW1abcViaEa5xx();
        QSignalSpy finished(rig.window.get(), &TfrmQueue::lookupsFinished);
        QVERIFY(rig.open());
        QVERIFY(rig.window->model()->setData(
            rig.window->model()->index(rig.rowOf("W1ABC"), queue::QueueModel::Address1Column), "9 Elm St"));
        QVERIFY(finished.wait(10000));
        QCOMPARE(rig.rec.events.filter(u"lookup:"), (QStringList{"lookup:EA5XX", "lookup:W1ABC"}));
        QCOMPARE(rig.rows(), (QStringList{"3D2X via EA5XX", "K1A", "W1ABC"}));
        const queue::Destination kept = rig.window->model()->destination(rig.rowOf("W1ABC"));
        QCOMPARE(kept.address.name, QStringLiteral("Bob"));
        QCOMPARE(kept.address.address1, QStringLiteral("9 Elm St"));
    }

    // Cancel ends the running lookup at once and asks no more.
    void cancelStopsLookups()
    {
        QueueRig rig(true);
        auto* cancel = child<QPushButton>(rig.window.get(), "btnCancelLookups");
        // The first lookup is held until aborted; the user clicks Cancel while it runs.
        rig.site->holdUntilAborted = true;
        bool shownWhileRunning = false;
        rig.site->duringRequest = [&] {
            shownWhileRunning = cancel->isVisible() && child<QProgressBar>(rig.window.get(), "pbLookups")->isVisible();
            QTest::mouseClick(cancel, Qt::LeftButton);
        };
        QSignalSpy finished(rig.window.get(), &TfrmQueue::lookupsFinished);
        QVERIFY(rig.open());
        QTRY_COMPARE(finished.size(), 1);
        QVERIFY(shownWhileRunning);
        QCOMPARE(finished.first().first().toBool(), true);
        QTest::qWait(600); // longer than the time between two lookups
        QCOMPARE(rig.rec.events.filter(u"lookup:"), QStringList{"lookup:EA5XX"});
        QVERIFY2(rig.rec.events.contains(u"abort"), qPrintable(rig.rec.events.join(u' ')));
        QVERIFY(!cancel->isVisible());
    }

    // openLog() and a dropped log open the queue.
    void mainWindowOpensTheQueue()
    {
        Harness h;
        TfrmMain& main = h.create();
        QVERIFY(main.isOk());

        QueueRig files; // for its log file
        main.openLog(files.logPath());
        QVERIFY(main.queueWindow());
        QVERIFY(main.queueWindow()->isVisible());
        QTRY_COMPARE(main.queueWindow()->model()->rowCount(), 3);

        // A dropped log replaces it; other files are not taken.
        const QString other = files.dir.filePath(QStringLiteral("OTHER.ADX"));
        writeFile(other, "<?xml version=\"1.0\"?><ADX><HEADER></HEADER><RECORDS><RECORD><CALL>K9Q</CALL>"
                         "<QSL_SENT>R</QSL_SENT></RECORD></RECORDS></ADX>");
        auto drop = [&](const QString& path) {
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(path)});
            QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&main, &enter);
            if (!enter.isAccepted())
                return false;
            QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&main, &dropped);
            return dropped.isAccepted();
        };
        QVERIFY(!drop(files.dir.filePath(QStringLiteral("letter.docx"))));
        QVERIFY(drop(other));
        QCOMPARE(main.queueWindow()->logPath(), other);
        QTRY_COMPARE(main.queueWindow()->model()->rowCount(), 1);
        QCOMPARE(main.queueWindow()->model()->destination(0).callsign, QStringLiteral("K9Q"));
        main.close();
        QVERIFY(!main.queueWindow()); // gone with the chain it used
    }

    // Closing the program while the queue's lookup runs under the close: the lookup ends first, then
    // the window closes with the chain (no lookup returns into a session that is gone).
    void closeDuringAQueueLookup()
    {
        Harness h;
        h.loggedIn = true;
        TfrmMain& main = h.create();
        QVERIFY(main.loggedIn());
        h.site->holdUntilAborted = true;
        h.site->duringRequest = [&main] { main.close(); };
        QueueRig files;
        main.openLog(files.logPath());
        QTRY_VERIFY(h.rec.events.contains(u"lookup:EA5XX"));
        QTRY_VERIFY(!main.queueWindow());
        QVERIFY(h.rec.events.contains(u"abort"));
        QCOMPARE(h.rec.events.filter(u"lookup:").size(), 1);
    }
};

QTEST_MAIN(TestQueueWindow)
#include "tst_queuewindow.moc"
