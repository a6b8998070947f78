// The QSL queue window on a small log, with a fake envelope session, fake lookup sources and an
// address book in memory; and the main window's ways into it.

#include "QueueRig.h"
#include "ui/LabelsDialog.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDropEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace quorlet;
using namespace quorlet::test;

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

    // A click on a column's title sorts by it, a second click the other way round; what is chosen and
    // made follows the order shown.
    void sortByClick_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<QStringList>("expected");
        using Q = queue::QueueModel;
        QTest::newRow("country, then call")
            << int(Q::CountryColumn) << 1 << QStringList{"ON4AA", "DK9ZZ", "DL1AA", "W9X"};
        QTest::newRow("country, the other way")
            << int(Q::CountryColumn) << 2 << QStringList{"W9X", "DL1AA", "DK9ZZ", "ON4AA"};
        QTest::newRow("QSO count") << int(Q::QsosColumn) << 1 << QStringList{"DL1AA", "W9X", "DK9ZZ", "ON4AA"};
        QTest::newRow("QSO count, most first")
            << int(Q::QsosColumn) << 2 << QStringList{"ON4AA", "DK9ZZ", "W9X", "DL1AA"};
        QTest::newRow("call, the other way")
            << int(Q::DestinationColumn) << 2 << QStringList{"W9X", "ON4AA", "DL1AA", "DK9ZZ"};
        QTest::newRow("name, none last") << int(Q::NameColumn) << 1 << QStringList{"ON4AA", "DL1AA", "DK9ZZ", "W9X"};
    }
    void sortByClick()
    {
        QFETCH(int, column);
        QFETCH(int, clicks);
        QFETCH(QStringList, expected);
        QueueRig rig;
        const auto qso = [](const char* call, const QByteArray& address, const QByteArray& date) {
            QList<std::pair<const char*, QByteArray>> fields{{"CALL", call}, {"QSO_DATE", date}, {"QSL_SENT", "R"}};
            if (!address.isEmpty())
                fields.append({"ADDRESS", address});
            return record(fields);
        };
        writeFile(rig.logPath(), qso("ON4AA", "Anna\n1 Rue\nBruxelles\nBelgium", "20240101") +
                                     qso("ON4AA", "", "20240102") + qso("ON4AA", "", "20240103") +
                                     qso("DL1AA", "Udo\nWeg 1\nBerlin\nGermany", "20240101") +
                                     qso("DK9ZZ", "Zoe\nWeg 2\nBonn\nGermany", "20240101") +
                                     qso("DK9ZZ", "", "20240102") + qso("W9X", "", "20240101"));
        QVERIFY(rig.open());
        QCOMPARE(rig.shownRows(), (QStringList{"DK9ZZ", "DL1AA", "ON4AA", "W9X"})); // by call until a click
        QHeaderView* header = rig.table()->horizontalHeader();
        for (int click = 0; click < clicks; ++click)
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, 5));
        QCOMPARE(rig.shownRows(), expected);

        rig.table()->selectRow(0);
        QCOMPARE(rig.window->selectedDestinations().size(), 1);
        QCOMPARE(rig.window->selectedDestinations().first().callsign, expected.first());
        rig.table()->clearSelection();
        QVERIFY(rig.window->exportCsv(rig.dir.filePath(QStringLiteral("all.csv"))));
        QStringList calls;
        for (const QByteArray& line : readFile(rig.dir.filePath(QStringLiteral("all.csv"))).split('\n').mid(1, 4))
            calls.append(QString::fromLatin1(line.left(line.indexOf(','))));
        QCOMPARE(calls, expected);
    }

    // The search box narrows the rows to the calls that contain it, a station behind its manager too;
    // the count says how many are shown, and what is made is what is shown.
    void searchForACall()
    {
        QueueRig rig;
        QVERIFY(rig.open());
        auto* rows = child<QLabel>(rig.window.get(), "lblRows");
        QCOMPARE(rows->text(), QStringLiteral("3 rows"));
        auto* search = child<QLineEdit>(rig.window.get(), "edtSearch");
        QCOMPARE(search->accessibleName(), QStringLiteral("Find call"));
        QTest::keyClicks(search, QStringLiteral("3d2"));
        QCOMPARE(rig.shownRows(), QStringList{"3D2X via EA5XX"});
        QCOMPARE(rows->text(), QStringLiteral("1 of 3 rows"));
        search->setText(QStringLiteral("k1a"));
        QCOMPARE(rig.shownRows(), QStringList{"K1A"});
        QVERIFY(rig.window->printEnvelopes());
        QCOMPARE(rig.rec.events.filter(u"printEnvelopes"), QStringList{"printEnvelopes:Alpha:1"});
        search->setText(QStringLiteral("zz"));
        QCOMPARE(rig.shownRows(), QStringList());
        QCOMPARE(rows->text(), QStringLiteral("0 of 3 rows"));
        search->clear();
        QCOMPARE(rig.shownRows().size(), 3);
    }

    // Beside the filter, how many QSOs were read and what each filter finds. A filter that finds no row
    // says so in the table's place and offers the others that find some.
    void countsAndAnEmptyFilter()
    {
        QueueRig rig;
        writeFile(rig.logPath(), record({{"CALL", "OK1AB"}, {"QSO_DATE", "20240118"}, {"QSL_SENT", "N"}}) +
                                     record({{"CALL", "DL1XX"},
                                             {"QSO_DATE", "20240205"},
                                             {"QSL_SENT", "N"},
                                             {"QSL_RCVD", "Y"},
                                             {"QSL_RCVD_VIA", "E"}}));
        QVERIFY(rig.open());
        auto* counts = child<QLabel>(rig.window.get(), "lblCounts");
        const QString read = QStringLiteral("2 QSOs read: requested 0 · received 0 · unsent 2; left out of received, "
                                            "no card owed: 1 electronic confirmation");
        QCOMPARE(counts->text(), read);
        // A screen reader hears the words themselves, and what they are.
        QCOMPARE(counts->accessibleDescription(), QStringLiteral("QSO counts"));
        QVERIFY(counts->accessibleName().isEmpty());
        auto* stack = child<QStackedWidget>(rig.window.get(), "stackQueue");
        QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("pageEmpty"));
        auto* why = child<QLabel>(rig.window.get(), "lblEmpty");
        QCOMPARE(why->text(), QStringLiteral("No QSO of this log is requested."));
        QVERIFY(!child<QPushButton>(rig.window.get(), "btnShowRequested")->isVisible());
        QVERIFY(!child<QPushButton>(rig.window.get(), "btnShowReceived")->isVisible()); // it would find none
        auto* unsent = child<QPushButton>(rig.window.get(), "btnShowUnsent");
        QVERIFY(unsent->isVisible());
        QCOMPARE(unsent->text(), QStringLiteral("Show &unsent (2)"));

        unsent->click();
        QCOMPARE(child<QComboBox>(rig.window.get(), "cbxFilter")->currentText(), QStringLiteral("unsent"));
        QTRY_COMPARE(rig.rows(), (QStringList{"DL1XX", "OK1AB"}));
        QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("pageTable"));
        QCOMPARE(counts->text(), read);

        // Dates that hold no QSO: every filter finds none, and the line says so.
        QSignalSpy shown(rig.window.get(), &QueueWindow::rowsShown);
        child<QDateEdit>(rig.window.get(), "dteFrom")->setDate(QDate(2020, 1, 1));
        child<QDateEdit>(rig.window.get(), "dteTo")->setDate(QDate(2020, 1, 31));
        child<QCheckBox>(rig.window.get(), "chkDateRange")->setChecked(true);
        QVERIFY(shown.wait(10000));
        QCOMPARE(counts->text(),
                 QStringLiteral("2 QSOs read, 0 in the date range: requested 0 · received 0 · unsent 0"));
        QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("pageEmpty"));
        QCOMPARE(why->text(), QStringLiteral("No QSO of this log between 2020-01-01 and 2020-01-31 is unsent. Nor "
                                             "does another filter find one: no card is owed."));
        QVERIFY(!child<QPushButton>(rig.window.get(), "btnShowRequested")->isVisible());
    }

    // A log whose every QSO is marked sent (on paper or electronically only) says so, not three zeros,
    // and offers no filter.
    void everyQsoSent()
    {
        QueueRig rig;
        writeFile(rig.logPath(), readFile(QStringLiteral(QUORLET_SOURCE_DIR "/tests/log/data/log4om.adi")));
        QVERIFY(rig.open());
        QCOMPARE(child<QLabel>(rig.window.get(), "lblCounts")->text(),
                 QStringLiteral("2 QSOs read: requested 0 · received 0 · unsent 0"));
        auto* stack = child<QStackedWidget>(rig.window.get(), "stackQueue");
        QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("pageEmpty"));
        QCOMPARE(child<QLabel>(rig.window.get(), "lblEmpty")->text(),
                 QStringLiteral("Every QSO in this log is already marked sent: no card is owed."));
        for (const char* button : {"btnShowRequested", "btnShowReceived", "btnShowUnsent"})
            QVERIFY2(!child<QPushButton>(rig.window.get(), button)->isVisible(), button);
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
        QCOMPARE(rig.rec.envelopes,
                 (QList<QStringList>{{"Jose Garcia  EA5XX", "Apartado 1", "Valencia", "Spain"},
                                     {"Al Smith  K1A", "1 Main St", "Springfield MA", "United States"}}));
        QVERIFY(shownTexts().isEmpty());

        // A printer the office refuses: the user is told.
        rig.envelope->printError = QStringLiteral("the printer refused the job");
        QVERIFY(!rig.window->printEnvelopes());
        QVERIFY(shownTexts().join(u'\n').contains(u"could not be printed on Alpha: the printer refused the job"));

        // No envelope document open: nothing to print with, and the user is told.
        MessageBox::clearShown();
        rig.office.reset();
        QVERIFY(!rig.window->printEnvelopes());
        QVERIFY(shownTexts().join(u'\n').contains(u"no envelope document is open"));
    }

    // While envelopes are made the window says how far they have got, and nothing that would start
    // more output comes back while the user goes on with the rows. Cancel holds until a print has
    // left for the printer.
    void envelopesBeingMade_data()
    {
        QTest::addColumn<bool>("toPdf");
        QTest::addColumn<bool>("cancel"); // at the first copy
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("done");
        const QStringList made = {"Preparing 2 envelopes…|1/4|Cancel", "Preparing 2 envelopes…|2/4|Cancel",
                                  "Addressing 2 envelopes…|3/4|Cancel", "Addressing 2 envelopes…|4/4|Cancel"};
        QTest::newRow("printed") << false << false << made + QStringList{"Sending 2 envelopes to Alpha…|0/0|-"}
                                 << "Printed 2 envelopes on Alpha; 1 left out: W1ABC";
        QTest::newRow("written") << true << false << made + QStringList{"Writing 2 envelopes to out.pdf…|0/0|Cancel"}
                                 << "Wrote 2 envelopes to out.pdf; 1 left out: W1ABC";
        QTest::newRow("print cancelled") << false << true << made.mid(0, 1)
                                         << "Cancelled: no envelope was printed or written";
        QTest::newRow("PDF cancelled") << true << true << made.mid(0, 1)
                                       << "Cancelled: no envelope was printed or written";
    }
    void envelopesBeingMade()
    {
        QFETCH(bool, toPdf);
        QFETCH(bool, cancel);
        QFETCH(QStringList, steps);
        QFETCH(QString, done);
        QueueRig rig;
        QVERIFY(rig.open());
        QWidget* w = rig.window.get();
        auto* label = child<QLabel>(w, "lblEnvelopes");
        auto* bar = child<QProgressBar>(w, "pbEnvelopes");
        auto* cancelButton = child<QPushButton>(w, "btnCancelEnvelopes");
        const QList<QPushButton*> starters = {child<QPushButton>(w, "btnPrintEnvelopes"),
                                              child<QPushButton>(w, "btnExportPdf"),
                                              child<QPushButton>(w, "btnPrintLabels")};
        QStringList seen;
        QStringList enabledMeanwhile;
        rig.envelope->duringEnvelopes = [&](const BatchProgress& step) {
            seen << QStringLiteral("%1|%2/%3|%4")
                        .arg(label->text())
                        .arg(bar->value() < 0 ? 0 : bar->value())
                        .arg(bar->maximum())
                        .arg(cancelButton->isVisible() && cancelButton->isEnabled() ? "Cancel" : "-");
            if (step.phase == BatchProgress::Phase::Copying && step.done == 1) {
                // The user goes on: chooses a row, another Sent via, another filter and back.
                rig.select({"K1A"});
                child<QComboBox>(w, "cbxVia")->setCurrentIndex(1);
                rig.showReceivedThenRequested();
                QTRY_COMPARE(rig.rows(), (QStringList{"3D2X via EA5XX", "K1A", "W1ABC"}));
                if (cancel)
                    QTest::mouseClick(cancelButton, Qt::LeftButton);
            }
            for (QPushButton* button : starters) {
                if (button->isEnabled())
                    enabledMeanwhile << button->objectName();
            }
        };
        if (toPdf)
            QCOMPARE(rig.window->exportEnvelopesPdf(rig.dir.filePath(QStringLiteral("out.pdf"))), !cancel);
        else
            QCOMPARE(rig.window->printEnvelopes(), !cancel);
        QCOMPARE(seen, steps);
        QCOMPARE(enabledMeanwhile, QStringList());
        QCOMPARE(rig.done(), done);
        QVERIFY(shownTexts().isEmpty());
        // Afterwards the row is hidden and the buttons work again.
        QVERIFY(!bar->isVisible() && !cancelButton->isVisible());
        for (QPushButton* button : starters)
            QVERIFY2(button->isEnabled(), qPrintable(button->objectName()));
    }

    // With no row selected every row goes: the complete ones are made, the incomplete one is left out,
    // named and kept in the queue, marked. Only the rows made are offered to be marked sent, and only
    // when the user takes the offer.
    void incompleteRowsAreLeftOut_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("done");
        QTest::newRow("envelopes printed") << "print"
                                           << "Printed 2 envelopes on Alpha; 1 left out: W1ABC";
        QTest::newRow("envelopes as PDF") << "pdf"
                                          << "Wrote 2 envelopes to out.pdf; 1 left out: W1ABC";
        QTest::newRow("address labels") << "labels"
                                        << "Printed the labels on Alpha; 1 left out: W1ABC";
    }
    void incompleteRowsAreLeftOut()
    {
        QFETCH(QString, output);
        QFETCH(QString, done);
        QueueRig rig;
        QVERIFY(rig.open());
        if (output == u"print") {
            child<QPushButton>(rig.window.get(), "btnPrintEnvelopes")->click();
            QCOMPARE(rig.rec.events.filter(u"printEnvelopes"), QStringList{"printEnvelopes:Alpha:2"});
        } else if (output == u"pdf") {
            QVERIFY(rig.window->exportEnvelopesPdf(rig.dir.filePath(QStringLiteral("out.pdf"))));
            QCOMPARE(rig.rec.events.filter(u"exportEnvelopesPdf"), QStringList{"exportEnvelopesPdf:out.pdf:2"});
        } else {
            QVERIFY(rig.window->printAddressLabels());
            QCOMPARE(rig.addressLabels.size(), 2);
            QCOMPARE(rig.addressLabels.at(0).callsign, QStringLiteral("EA5XX"));
            QCOMPARE(rig.addressLabels.at(1).callsign, QStringLiteral("K1A"));
        }
        if (output != u"labels")
            QCOMPARE(rig.rec.envelopes.at(1).first(), QStringLiteral("Al Smith"));
        QVERIFY2(shownTexts().isEmpty(), qPrintable(shownTexts().join(u'\n')));
        QCOMPARE(rig.done(), done);
        QVERIFY(child<QLabel>(rig.window.get(), "lblDone")->toolTip().contains(u"address is incomplete"));
        QCOMPARE(rig.rows(), (QStringList{"3D2X via EA5XX", "K1A", "W1ABC"}));
        QVERIFY(rig.shown("W1ABC").data(queue::QueueModel::IncompleteRole).toBool());

        // Offered, not done: the log is as it was until the user takes the offer.
        QVERIFY(rig.offer()->isVisible());
        QCOMPARE(rig.offer()->text(), QStringLiteral("Mark &these 2 sent…"));
        QCOMPARE(readFile(rig.logPath()), kLog);
        QSignalSpy loaded(rig.window.get(), &QueueWindow::loaded);
        rig.offer()->click();
        QVERIFY2(shownTexts().size() == 1 && shownTexts().first().startsWith(u"Mark 2 QSOs of 3D2X via EA5XX, K1A"),
                 qPrintable(shownTexts().join(u'\n')));
        QVERIFY(loaded.wait(10000));
        const QByteArray marked = readFile(rig.logPath());
        QCOMPARE(marked.count("<QSL_SENT:1>Y"), 3); // K1A, 3D2X and VK2A, sent before
        QVERIFY(marked.contains("<CALL:5>W1ABC<QSO_DATE:8>20240310<TIME_ON:4>0700<BAND:3>40m<MODE:3>SSB"
                                "<QSL_SENT:1>Q<NAME:3>Bob<EOR>"));
        QCOMPARE(rig.rows(), QStringList{"W1ABC"});
        QCOMPARE(rig.done(), QStringLiteral("Marked 2 QSOs of 3D2X via EA5XX, K1A sent direct"));
        QVERIFY(!rig.offer()->isVisible());
    }

    // A labels dialog closed without printing made nothing: nothing is said, nothing offered.
    void labelsNotMadeOfferNothing()
    {
        QueueRig rig;
        rig.labelsMade.clear();
        QVERIFY(rig.open());
        QVERIFY(!rig.window->printAddressLabels());
        QCOMPARE(rig.addressLabels.size(), 2);
        QVERIFY(rig.done().isEmpty());
        QVERIFY(!rig.offer()->isVisible());
        QVERIFY(rig.window->madeDestinations().isEmpty());
    }

    // Address labels take the rows as envelopes do (an incomplete one refused); QSO labels need no
    // address: one group per station worked, under its manager.
    void labelsOfSelectedRows()
    {
        QueueRig rig;
        rig.printCallsign = true;
        QVERIFY(rig.open());
        rig.select({"W1ABC"});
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
        QVERIFY(rig.rec.events.filter(u"printEnvelopes").isEmpty());
        QVERIFY(!rig.offer()->isVisible());
    }

    // Marking sent changes the marked QSOs' fields and nothing else; the queue shows the log as now.
    void markSentChangesOnlyTheMarkedFields()
    {
        QueueRig rig;
        QVERIFY(rig.open());
        rig.select({"K1A"});
        child<QComboBox>(rig.window.get(), "cbxVia")->setCurrentIndex(1); // bureau
        QSignalSpy loaded(rig.window.get(), &QueueWindow::loaded);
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
        QCOMPARE(rig.done(), QStringLiteral("Marked 1 QSO of K1A sent via the bureau"));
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
                            "K1A,Al Smith,1 Main St,Springfield MA,United States,,log,2024-01-02 12:00 20m CW\r\n"));
        QCOMPARE(rig.done(), QStringLiteral("Wrote 1 row to queue.csv"));
        QVERIFY(!rig.offer()->isVisible());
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
                                           "United States,K1A,K1A,2024-01-02 12:00 20m CW\r\n"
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
        QSignalSpy loaded(rig.window.get(), &QueueWindow::loaded);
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
        QSignalSpy finished(rig.window.get(), &QueueWindow::lookupsFinished);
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
        QSignalSpy finished(rig.window.get(), &QueueWindow::lookupsFinished);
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
        QSignalSpy finished(rig.window.get(), &QueueWindow::lookupsFinished);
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
        QSignalSpy finished(rig.window.get(), &QueueWindow::lookupsFinished);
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
        MainWindow& main = h.create();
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

    // Print labels in the queue opens the main window's labels dialog; what it made comes back to
    // the queue, which offers those rows to be marked sent.
    void labelsThroughTheMainWindow()
    {
        Harness h;
        MainWindow& main = h.create();
        QueueRig files; // for its log file
        main.openLog(files.logPath());
        QueueWindow* queue = main.queueWindow();
        QTRY_COMPARE(queue->model()->rowCount(), 3);
        const QString pdf = files.dir.filePath(QStringLiteral("labels.pdf"));
        QList<labels::AddressLines> given;
        whenModal<LabelsDialog>([&](LabelsDialog* dialog) {
            given = dialog->addresses();
            whenModal<QFileDialog>([&pdf](QFileDialog* d) {
                d->selectFile(pdf);
                static_cast<QDialog*>(d)->accept();
            });
            child<QPushButton>(dialog, "btnExportPdf")->click();
            dialog->accept();
        });
        QVERIFY(queue->printAddressLabels());
        QCOMPARE(given.size(), 1); // no address book knows EA5XX, and W1ABC's address is incomplete
        QVERIFY(QFile::exists(pdf));
        QCOMPARE(child<QLabel>(queue, "lblDone")->text(),
                 QStringLiteral("Wrote 1 label to labels.pdf; 2 left out: 3D2X via EA5XX, W1ABC"));
        QCOMPARE(queue->madeDestinations().size(), 1);

        // Closed without printing: nothing made, nothing new offered.
        whenModal<LabelsDialog>([](LabelsDialog* dialog) { dialog->accept(); });
        QVERIFY(!queue->printQsoLabels());
        main.close();
    }

    // Closing the program while the queue's lookup runs under the close: the lookup ends first, then
    // the window closes with the chain (no lookup returns into a session that is gone).
    void closeDuringAQueueLookup()
    {
        Harness h;
        h.loggedIn = true;
        MainWindow& main = h.create();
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
