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
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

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
    void init()
    {
        MessageBox::answerInAdvance(true); // no answer left over from the case before
        MessageBox::clearShown();
    }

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
        const QString read = QStringLiteral("2 QSOs read: requested 0 · received 0 · unsent 2; not counted as "
                                            "received cards: 1 electronic confirmation");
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
        auto* allDates = child<QPushButton>(rig.window.get(), "btnShowAllDates");
        QVERIFY(!allDates->isVisible()); // no dates chosen

        unsent->click();
        QCOMPARE(child<QComboBox>(rig.window.get(), "cbxFilter")->currentText(), QStringLiteral("unsent"));
        QTRY_COMPARE(rig.rows(), (QStringList{"DL1XX", "OK1AB"}));
        QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("pageTable"));
        QCOMPARE(counts->text(), read);

        // Dates that hold no QSO: every filter finds none in them, and the words say what they hide.
        QSignalSpy shown(rig.window.get(), &QueueWindow::rowsShown);
        child<QDateEdit>(rig.window.get(), "dteFrom")->setDate(QDate(2020, 1, 1));
        child<QDateEdit>(rig.window.get(), "dteTo")->setDate(QDate(2020, 1, 31));
        child<QCheckBox>(rig.window.get(), "chkDateRange")->setChecked(true);
        QVERIFY(shown.wait(10000));
        QCOMPARE(counts->text(),
                 QStringLiteral("2 QSOs read, 0 in the date range: requested 0 · received 0 · unsent 0"));
        QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("pageEmpty"));
        QCOMPARE(why->text(), QStringLiteral("No QSO of this log between 2020-01-01 and 2020-01-31 is unsent. 2 unsent "
                                             "QSOs are outside these dates."));
        QVERIFY(!child<QPushButton>(rig.window.get(), "btnShowRequested")->isVisible());
        QVERIFY(allDates->isVisible());
        allDates->click();
        QVERIFY(!child<QCheckBox>(rig.window.get(), "chkDateRange")->isChecked());
        QTRY_COMPARE(rig.rows(), (QStringList{"DL1XX", "OK1AB"}));
        QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("pageTable"));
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

    // The offer to mark the made rows sent stays until it is answered: through a cancelled and a failed
    // batch, another filter and another output. What is made later joins it; a QSO marked sent
    // meanwhile leaves it.
    void offerStaysUntilAnswered()
    {
        QueueRig rig;
        QVERIFY(rig.open());
        const QString pdf = rig.dir.filePath(QStringLiteral("out.pdf"));
        QVERIFY(rig.window->exportEnvelopesPdf(pdf)); // 3D2X via EA5XX and K1A; W1ABC is left out
        QCOMPARE(rig.offer()->text(), QStringLiteral("Mark &these 2 sent…"));

        rig.envelope->duringEnvelopes = [&](const BatchProgress&) {
            QTest::mouseClick(child<QPushButton>(rig.window.get(), "btnCancelEnvelopes"), Qt::LeftButton);
        };
        QVERIFY(!rig.window->exportEnvelopesPdf(pdf));
        QCOMPARE(rig.done(), QStringLiteral("Cancelled: no envelope was printed or written"));
        QVERIFY(rig.offer()->isVisible());
        rig.envelope->duringEnvelopes = {};
        rig.envelope->printError = QStringLiteral("the disk is full");
        QVERIFY(!rig.window->exportEnvelopesPdf(pdf));
        rig.envelope->printError.clear();
        rig.showReceivedThenRequested();
        QTRY_COMPARE(rig.rows(), (QStringList{"3D2X via EA5XX", "K1A", "W1ABC"}));
        QVERIFY(rig.window->exportCsv(rig.dir.filePath(QStringLiteral("queue.csv"))));
        QVERIFY(rig.offer()->isVisible());
        QCOMPARE(rig.offer()->text(), QStringLiteral("Mark &these 2 sent…"));

        rig.select({"W1ABC"});
        QVERIFY(rig.window->printQsoLabels());
        QCOMPARE(rig.offer()->text(), QStringLiteral("Mark &these 3 sent…"));

        rig.select({"K1A"});
        QSignalSpy loaded(rig.window.get(), &QueueWindow::loaded);
        QVERIFY(rig.window->markSent(adif::SentVia::Direct));
        QVERIFY(loaded.wait(10000));
        QStringList offered;
        for (const queue::Destination& d : rig.window->madeDestinations())
            offered.append(queue::QueueModel::destinationText(d));
        QCOMPARE(offered, (QStringList{"3D2X via EA5XX", "W1ABC"}));
        QVERIFY(rig.offer()->isVisible() && rig.offer()->isEnabled());

        rig.offer()->click();
        QVERIFY(loaded.wait(10000));
        QCOMPARE(readFile(rig.logPath()).count("<QSL_SENT:1>Y"), 4); // VK2A before, K1A, 3D2X and W1ABC now
        QVERIFY(!rig.offer()->isVisible());
    }

    // Closing the queue, opening another log in it, closing the main window or Exit ask about an offer
    // not answered: Yes marks the rows made and goes, No leaves them unmarked and goes, Cancel stays
    // with the offer. The end of the desktop session asks nothing and marks nothing.
    void leavingAsksAboutTheOffer_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QList<int>>("answers"); // one try each
        QTest::addColumn<bool>("left");
        QTest::addColumn<bool>("marked");
        const int yes = QMessageBox::Yes;
        const int no = QMessageBox::No;
        const int cancel = QMessageBox::Cancel;
        QTest::newRow("closing the queue, marked") << "close queue" << QList<int>{yes} << true << true;
        QTest::newRow("another log, left unmarked") << "open another log" << QList<int>{no} << true << false;
        QTest::newRow("another log, stay") << "open another log" << QList<int>{cancel} << false << false;
        QTest::newRow("closing the window, stay") << "close" << QList<int>{cancel} << false << false;
        QTest::newRow("closing the window, marked") << "close" << QList<int>{yes} << true << true;
        QTest::newRow("Exit, stay, then Exit, left unmarked") << "exit" << QList<int>{cancel, no} << true << false;
        QTest::newRow("the session ends") << "session" << QList<int>{} << true << false;
    }
    void leavingAsksAboutTheOffer()
    {
        QFETCH(QString, how);
        QFETCH(QList<int>, answers);
        QFETCH(bool, left);
        QFETCH(bool, marked);
        Harness h;
        MainWindow& main = h.create();
        QueueRig files; // for its log file
        const QString other = files.dir.filePath(QStringLiteral("other.adi"));
        writeFile(other, record({{"CALL", "K9Q"}, {"QSL_SENT", "R"}}));
        main.openLog(files.logPath());
        const QPointer<QueueWindow> queue = main.queueWindow();
        QTRY_COMPARE(queue->model()->rowCount(), 3);
        QVERIFY(queue->exportEnvelopesPdf(files.dir.filePath(QStringLiteral("out.pdf")))); // K1A alone is complete

        const auto leave = [&] {
            if (how == u"close queue")
                queue->close();
            else if (how == u"open another log")
                main.openLog(other);
            else if (how == u"close")
                main.close();
            else if (how == u"exit")
                action(&main, "actExit")->trigger();
            else
                main.requestExit();
        };
        const auto gone = [&] {
            if (how == u"close queue")
                return !queue->isVisible();
            if (how == u"open another log")
                return queue->logPath() == other;
            return !main.queueWindow(); // the window closed, the queue with it
        };
        for (const int answer : answers) {
            MessageBox::clearShown();
            MessageBox::queueAnswer(QMessageBox::StandardButton(answer));
            leave();
            QCOMPARE(shownTexts(), QStringList{"1 envelope was written to PDF and its QSO is not marked sent: mark it "
                                               "sent direct now?"});
        }
        if (answers.isEmpty()) {
            leave();
            QTRY_VERIFY(gone());
            QVERIFY2(shownTexts().isEmpty(), qPrintable(shownTexts().join(u'\n')));
        }
        if (left) {
            QTRY_VERIFY(gone());
        } else {
            QVERIFY(!gone());
            QVERIFY(queue->isVisible());
            QCOMPARE(queue->madeDestinations().size(), 1);
        }
        QCOMPARE(readFile(files.logPath()).count("<QSL_SENT:1>Y"), marked ? 2 : 1); // VK2A was sent before
    }

    // Closing the queue while envelopes are made asks first: Yes stops them (or, once a print has
    // gone to the printer, waits for it) and the queue closes once they have ended; Cancel keeps
    // everything running.
    void closingTheQueueWhileEnvelopesAreMade_data()
    {
        QTest::addColumn<bool>("atOutput"); // asked once the pages have gone to the printer
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("done");
        QTest::addColumn<bool>("closed");
        const QString stop = QStringLiteral("Envelopes are being printed (25 %): stop them and close the queue?");
        const QString printed = QStringLiteral("Printed 2 envelopes on Alpha; 1 left out: W1ABC");
        QTest::newRow("stopped") << false << int(QMessageBox::Yes) << stop
                                 << "Cancelled: no envelope was printed or written" << true;
        QTest::newRow("kept running") << false << int(QMessageBox::Cancel) << stop << printed << false;
        QTest::newRow("waited for") << true << int(QMessageBox::Yes)
                                    << "The envelopes are on their way to Alpha and can no longer be stopped: close "
                                       "the queue once they have gone?"
                                    << printed << true;
    }
    void closingTheQueueWhileEnvelopesAreMade()
    {
        QFETCH(bool, atOutput);
        QFETCH(int, answer);
        QFETCH(QString, question);
        QFETCH(QString, done);
        QFETCH(bool, closed);
        QueueRig rig;
        QVERIFY(rig.open());
        bool closedMeanwhile = true;
        rig.envelope->duringEnvelopes = [&](const BatchProgress& step) {
            if (atOutput ? step.phase != BatchProgress::Phase::Output
                         : step.phase != BatchProgress::Phase::Copying || step.done != 1)
                return;
            MessageBox::queueAnswer(QMessageBox::StandardButton(answer));
            closedMeanwhile = rig.window->close();
        };
        rig.window->printEnvelopes();
        QVERIFY(!closedMeanwhile);
        QCOMPARE(shownTexts(), QStringList{question});
        QCOMPARE(rig.done(), done);
        if (atOutput)
            MessageBox::queueAnswer(QMessageBox::No); // asked next: the envelopes printed are left unmarked
        if (closed) {
            QTRY_VERIFY(!rig.window->isVisible());
        } else {
            QVERIFY(rig.window->isVisible());
            QVERIFY(rig.offer()->isVisible());
        }
        if (atOutput)
            QVERIFY2(shownTexts().size() == 2 && shownTexts().last().startsWith(u"2 envelopes were printed"),
                     qPrintable(shownTexts().join(u'\n')));
        QCOMPARE(readFile(rig.logPath()), kLog);
    }

    // Closing the main window while the queue makes envelopes asks, with how far they are: Cancel keeps
    // them going, Yes stops them and the program quits once they have stopped.
    void quittingWhileEnvelopesAreMade()
    {
        Harness h;
        MainWindow& main = h.create();
        QueueRig files; // for its log file
        main.openLog(files.logPath());
        QTRY_COMPARE(main.queueWindow()->model()->rowCount(), 3);
        int copies = 0;
        bool closedMeanwhile = false;
        h.envelope->duringEnvelopes = [&](const BatchProgress& step) {
            if (step.phase != BatchProgress::Phase::Copying)
                return;
            MessageBox::queueAnswer(++copies == 1 ? QMessageBox::Cancel : QMessageBox::Yes);
            closedMeanwhile = closedMeanwhile || main.close();
        };
        QVERIFY(!main.queueWindow()->exportEnvelopesPdf(files.dir.filePath(QStringLiteral("out.pdf"))));
        QVERIFY(!closedMeanwhile);
        const QString asked = QStringLiteral("Envelopes are being written to out.pdf (50 %): stop them and quit?");
        QCOMPARE(shownTexts(), (QStringList{asked, asked}));
        QTRY_VERIFY(!main.queueWindow());
        QCOMPARE(shownTexts().size(), 2);
    }

    // Another log opens on the default filter, every date and no search: what was chosen for the last
    // one would hide its rows.
    void anotherLogOpensFresh()
    {
        QueueRig rig;
        QVERIFY(rig.open());
        QWidget* w = rig.window.get();
        child<QComboBox>(w, "cbxFilter")->setCurrentIndex(1);
        QTRY_COMPARE(rig.rows(), (QStringList{"DL1XX", "G4AAA"}));
        child<QDateEdit>(w, "dteFrom")->setDate(QDate(2024, 2, 1));
        child<QCheckBox>(w, "chkDateRange")->setChecked(true);
        child<QLineEdit>(w, "edtSearch")->setText(QStringLiteral("EA5XX"));

        const QString other = rig.dir.filePath(QStringLiteral("lotw.adi"));
        writeFile(other, record({{"CALL", "N0A"}, {"QSO_DATE", "20230101"}, {"QSL_SENT", "R"}}) +
                             record({{"CALL", "N0B"}, {"QSO_DATE", "20230102"}, {"QSL_SENT", "Q"}}));
        QVERIFY(rig.open(other));
        QCOMPARE(child<QComboBox>(w, "cbxFilter")->currentText(), QStringLiteral("requested"));
        QVERIFY(!child<QCheckBox>(w, "chkDateRange")->isChecked());
        QVERIFY(!child<QDateEdit>(w, "dteFrom")->isEnabled());
        QVERIFY(child<QLineEdit>(w, "edtSearch")->text().isEmpty());
        QCOMPARE(rig.shownRows(), (QStringList{"N0A", "N0B"}));
        QCOMPARE(child<QLabel>(w, "lblRows")->text(), QStringLiteral("2 rows"));
    }

    // A button is enabled only when it can make something of the rows chosen (the selected ones, or
    // every one shown): those that need the address want a row that has it.
    void buttonsFollowTheRows_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QStringList>("enabled");
        const QStringList any{"btnExportCsv", "btnPrintLabels", "btnMarkSent", "btnPrintBureauList",
                              "btnExportBureauList"};
        const QStringList all = QStringList{"btnPrintEnvelopes", "btnExportPdf", "Address labels"} + any;
        QTest::newRow("every row shown") << "" << QStringList{} << all;
        QTest::newRow("no row shown") << "zz" << QStringList{} << QStringList{};
        QTest::newRow("an incomplete row selected") << "" << QStringList{"W1ABC"} << any;
        QTest::newRow("an incomplete row found") << "w1" << QStringList{} << any;
        QTest::newRow("a complete row among those selected") << "" << QStringList{"W1ABC", "K1A"} << all;
    }
    void buttonsFollowTheRows()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, selected);
        QFETCH(QStringList, enabled);
        QueueRig rig;
        QVERIFY(rig.open());
        QWidget* w = rig.window.get();
        child<QLineEdit>(w, "edtSearch")->setText(search);
        rig.select(selected);
        QStringList seen;
        for (const char* name : {"btnPrintEnvelopes", "btnExportPdf", "btnExportCsv", "btnPrintLabels", "btnMarkSent",
                                 "btnPrintBureauList", "btnExportBureauList"}) {
            if (child<QPushButton>(w, name)->isEnabled())
                seen.append(QString::fromLatin1(name));
        }
        const QList<QAction*> kinds = child<QPushButton>(w, "btnPrintLabels")->menu()->actions();
        if (kinds.first()->isEnabled())
            seen.append(QStringLiteral("Address labels"));
        enabled.sort();
        seen.sort();
        QCOMPARE(seen, enabled);
        if (!enabled.isEmpty() && !enabled.contains(u"btnExportPdf"))
            QVERIFY(child<QPushButton>(w, "btnExportPdf")->toolTip().contains(u"incomplete"));
    }

    // Export PDF refuses before it asks for a file when no envelope can be made.
    void exportPdfRefusesBeforeAsking()
    {
        QueueRig rig;
        QVERIFY(rig.open());
        rig.office.reset();
        bool asked = false;
        QTimer dialogs;
        connect(&dialogs, &QTimer::timeout, [&asked] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                asked = true;
                dialog->reject();
            }
        });
        dialogs.start(10);
        child<QPushButton>(rig.window.get(), "btnExportPdf")->click();
        QVERIFY(!asked);
        QVERIFY2(shownTexts().join(u'\n').contains(u"no envelope document is open"),
                 qPrintable(shownTexts().join(u'\n')));
    }

    // Nothing moves under the mouse: Mark sent stays where it is when Sent via bureau brings the bureau
    // buttons, and when the line of what was done (long enough to wrap) and the offer appear.
    void buttonsStayInPlace()
    {
        QueueRig rig;
        QByteArray log = record({{"CALL", "K1A"}, {"QSL_SENT", "R"}, {"ADDRESS", "Al\n1 Main St\nSpringfield\nUSA"}});
        for (int i = 10; i < 24; ++i)
            log += record({{"CALL", "K" + QByteArray::number(i) + "ABC"}, {"QSL_SENT", "R"}});
        writeFile(rig.logPath(), log);
        rig.window->resize(640, 520);
        QVERIFY(rig.open());
        QWidget* w = rig.window.get();
        auto* markSent = child<QPushButton>(w, "btnMarkSent");
        const auto place = [&] {
            w->layout()->activate();
            return QRect(markSent->mapTo(w, QPoint()), markSent->size());
        };
        const QRect before = place();
        child<QComboBox>(w, "cbxVia")->setCurrentIndex(1);
        QVERIFY(child<QPushButton>(w, "btnPrintBureauList")->isVisible());
        QCOMPARE(place(), before);
        QVERIFY(rig.window->exportEnvelopesPdf(rig.dir.filePath(QStringLiteral("out.pdf"))));
        auto* done = child<QLabel>(w, "lblDone");
        QVERIFY(rig.offer()->isVisible());
        QVERIFY2(done->height() > 2 * done->fontMetrics().height(), qPrintable(done->text())); // wrapped
        QCOMPARE(place(), before);
        child<QComboBox>(w, "cbxVia")->setCurrentIndex(0);
        QCOMPARE(place(), before);
    }

    // Not logged in, or offline: the queue says once why addresses stay missing (a screen reader hears
    // it). Logging in from the queue (Ctrl+L) looks the incomplete rows up, and the words go.
    void whyAddressesStayMissing_data()
    {
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<int>("status"); // what the source answers
        QTest::addColumn<QString>("words");
        QTest::newRow("not logged in") << false << int(LookupResult::Status::Found)
                                       << "Not logged in: addresses are not looked up. Login… (Ctrl+L) lets your "
                                          "lookup sources fill in the incomplete rows.";
        QTest::newRow("offline") << true << int(LookupResult::Status::Unreachable)
                                 << "Offline: the lookups could not reach your lookup sources. The incomplete rows "
                                    "have what the log and the address book give.";
        QTest::newRow("answered") << true << int(LookupResult::Status::Found) << "";
    }
    void whyAddressesStayMissing()
    {
        QFETCH(bool, loggedIn);
        QFETCH(int, status);
        QFETCH(QString, words);
        QueueRig rig(true, loggedIn);
        rig.site->lookupResult = station();
        rig.site->lookupResult.status = LookupResult::Status(status);
        if (rig.site->lookupResult.status != LookupResult::Status::Found)
            rig.site->lookupResult.address.reset();
        QSignalSpy finished(rig.window.get(), &QueueWindow::lookupsFinished);
        QVERIFY(rig.open());
        QTRY_VERIFY(!finished.isEmpty());
        QWidget* w = rig.window.get();
        auto* notice = child<QLabel>(w, "lblSources");
        QCOMPARE(notice->isVisible() ? notice->text() : QString(), words);
        QCOMPARE(notice->accessibleDescription(), QStringLiteral("Lookup sources"));
        QVERIFY(notice->accessibleName().isEmpty()); // named by its words
        QCOMPARE(child<QPushButton>(w, "btnLogin")->isVisible(), !loggedIn);
        if (loggedIn)
            return;
        QCOMPARE(rig.rec.events.filter(u"lookup:"), QStringList());
        QVERIFY(rig.window->model()->destination(rig.rowOf("W1ABC")).incomplete);

        QTest::keyClick(w, Qt::Key_L, Qt::ControlModifier);
        QCOMPARE(rig.logins, 1);
        QTRY_VERIFY(!rig.window->model()->destination(rig.rowOf("W1ABC")).incomplete);
        QVERIFY(rig.rec.events.contains(u"lookup:W1ABC"));
        QVERIFY(!notice->isVisible());
        QVERIFY(!child<QPushButton>(w, "btnLogin")->isVisible());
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
        QCOMPARE(queue->madeDestinations().size(), 1);
        MessageBox::queueAnswer(QMessageBox::No); // the labels made are left unmarked
        QVERIFY(main.close());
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
