// The main window's lookups through the lookup chain: the status line, the address book behind the
// sources, the user's corrections, on fake sessions and an address book in memory.

#include "Harness.h"
#include "ui/MessageBoxes.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace quorlet;
using namespace quorlet::test;

Q_DECLARE_METATYPE(LookupResult::Status)

namespace {

const QStringList kStation = {"John Smith", "225 Main Street", "Newington, CT 06111", "United States"};

QStringList fields(const TfrmMain& w)
{
    return {child<QLineEdit>(&w, "edtDestName")->text(), child<QLineEdit>(&w, "edtAddress1")->text(),
            child<QLineEdit>(&w, "edtAddress2")->text(), child<QLineEdit>(&w, "edtCountry")->text()};
}

QString statusOf(const TfrmMain& w)
{
    return child<QLabel>(&w, "lblStatus")->text();
}

void find(TfrmMain& w, const QString& callsign)
{
    child<QLineEdit>(&w, "edtCallsign")->setText(callsign);
    action(&w, "actFind")->trigger();
}

// The user types `text` into the box and leaves it.
void retype(TfrmMain& w, const char* box, const QString& text)
{
    auto* edit = child<QLineEdit>(&w, box);
    edit->setText(text);
    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(edit, &leave);
}

StoredAnswer storedAnswer()
{
    StoredAnswer answer;
    answer.source = LookupSource::HamQth;
    answer.address = {"Jane Doe", "1 Old Road", "Hartford, CT 06101", "United States"};
    answer.qsl = QslInfo{"via bureau", "Yes", "", ""};
    answer.answeredAt = QDateTime(QDate(2026, 11, 2), QTime(12, 0), Qt::UTC);
    return answer;
}

} // namespace

class TestLookupWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        MessageBox::answerInAdvance(true);
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    }
    void init() { MessageBox::clearShown(); }

    void statusLine_data();
    void statusLine();
    void correctionKeptShownFirstAndForgotten();
    void addressBookTrouble_data();
    void addressBookTrouble();
    void sendToManager_data();
    void sendToManager();
};

void TestLookupWindow::statusLine_data()
{
    QTest::addColumn<LookupResult::Status>("answer");
    QTest::addColumn<bool>("stored"); // the book holds an earlier answer for the callsign
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("status");

    using S = LookupResult::Status;
    const QStringList none = {"", "", "", ""};
    const StationAddress old = storedAnswer().address;
    const QStringList stored = {old.name, old.address1, old.address2, old.country};
    QTest::newRow("found") << S::Found << false << kStation << "QRZ page";
    QTest::newRow("found, an older answer stored") << S::Found << true << kStation << "QRZ page";
    QTest::newRow("not found") << S::NotFound << false << none << "not found at QRZ page";
    QTest::newRow("unreachable") << S::Unreachable << false << none << "QRZ page unreachable (connection refused)";
    QTest::newRow("unreachable, answer stored")
        << S::Unreachable << true << stored << "offline: from the address book, HamQTH 2026-11-02";
    QTest::newRow("not found, answer stored")
        << S::NotFound << true << stored << "not found at QRZ page; from the address book, HamQTH 2026-11-02";
}

void TestLookupWindow::statusLine()
{
    QFETCH(LookupResult::Status, answer);
    QFETCH(bool, stored);
    QFETCH(QStringList, shown);
    QFETCH(QString, status);

    Harness h;
    h.withBook = true;
    h.loggedIn = true;
    TfrmMain& w = h.create();
    QCOMPARE(QAccessible::queryAccessibleInterface(child(&w, "lblStatus"))->text(QAccessible::Name), "Status");
    if (stored)
        h.book->answers.insert("W1AW", storedAnswer());
    LookupResult result = station();
    result.status = answer;
    if (answer != LookupResult::Status::Found) {
        result.address.reset();
        result.qsl.reset();
        result.reason = "connection refused";
    }
    h.site->lookupResult = result;

    find(w, "W1AW");
    QCOMPARE(fields(w), shown);
    QCOMPARE(statusOf(w), status);
    QCOMPARE(h.rec.rows[1], shown[0]);
    QVERIFY(MessageBox::shown().isEmpty()); // no box for a lookup that found nothing
    // A source's answer is kept for the next time the sources cannot be asked.
    QCOMPARE(h.book->answers.contains("W1AW"), answer == LookupResult::Status::Found || stored);
    if (answer == LookupResult::Status::Found)
        QCOMPARE(h.book->answers.value("W1AW").address.address1, "225 Main Street");
}

void TestLookupWindow::correctionKeptShownFirstAndForgotten()
{
    Harness h;
    h.withBook = true;
    h.loggedIn = true;
    TfrmMain& w = h.create();
    h.site->lookupResult = station();
    QVERIFY(!action(&w, "actForget")->isEnabled()); // no station looked up yet

    find(w, "W1AW");
    QVERIFY(action(&w, "actForget")->isEnabled());
    retype(w, "edtAddress1", "PO Box 7");
    QCOMPARE(h.book->correction("W1AW").lines[1], std::optional<QString>("PO Box 7"));
    QCOMPARE(statusOf(w), "W1AW: your correction is kept");
    retype(w, "edtAddress1", "PO Box 7"); // left again unchanged: nothing more to keep
    QCOMPARE(h.book->corrections.size(), 1);

    // The next lookup shows the remembered lines at once, before the source answers, and the
    // source's answer does not overwrite the correction.
    QStringList shownWhileAsking;
    h.site->duringRequest = [&] { shownWhileAsking = fields(w); };
    h.site->lookupResult.address->name = "John A. Smith";
    find(w, "W1AW");
    QCOMPARE(shownWhileAsking, QStringList({"John Smith", "PO Box 7", "Newington, CT 06111", "United States"}));
    QCOMPARE(fields(w), QStringList({"John A. Smith", "PO Box 7", "Newington, CT 06111", "United States"}));
    QCOMPARE(h.rec.rows[2], "PO Box 7");
    QCOMPARE(statusOf(w), "QRZ page, with your corrections");
    h.site->duringRequest = nullptr;

    // Another callsign typed: the boxes are no longer that station's, so nothing is kept for it.
    QTest::keyClicks(child<QLineEdit>(&w, "edtCallsign"), "X");
    QVERIFY(!action(&w, "actForget")->isEnabled());
    retype(w, "edtDestName", "Somebody Else");
    QCOMPARE(h.book->correction("W1AW").lines[0], std::nullopt);
    QVERIFY(!h.book->corrections.contains("W1AWX"));

    // Forget: the source's lines come back at the next lookup.
    find(w, "W1AW ");
    action(&w, "actForget")->trigger();
    QVERIFY(h.book->corrections.isEmpty());
    QVERIFY(h.book->answers.isEmpty());
    QVERIFY2(statusOf(w).startsWith("W1AW forgotten"), qPrintable(statusOf(w)));
    find(w, "W1AW");
    QCOMPARE(fields(w)[1], "225 Main Street");
    QCOMPARE(statusOf(w), "QRZ page");
}

void TestLookupWindow::addressBookTrouble_data()
{
    QTest::addColumn<bool>("book");
    QTest::addColumn<QString>("message");   // what opening the book said
    QTest::addColumn<QString>("failWith");  // every write of the book fails with it
    QTest::addColumn<QString>("corrected"); // the status line after a correction

    QTest::newRow("locked: no book") << false
                                     << "The address book is in use by another program; lookups go on without it."
                                     << ""
                                     << "W1AW: your correction is not kept: there is no address book";
    QTest::newRow("damaged: a fresh book")
        << true << "The address book was damaged and is kept as quorlet-addressbook.sqlite.bad; a new one is used."
        << ""
        << "W1AW: your correction is kept";
    QTest::newRow("book refuses writes") << true << ""
                                         << "disk full"
                                         << "W1AW: your correction could not be kept: disk full";
}

void TestLookupWindow::addressBookTrouble()
{
    QFETCH(bool, book);
    QFETCH(QString, message);
    QFETCH(QString, failWith);
    QFETCH(QString, corrected);

    Harness h;
    h.withBook = book;
    h.bookMessage = message;
    TfrmMain& w = h.create();
    QCOMPARE(h.bookAskedFor, h.settingsFile());
    const QList<MessageBox::Shown> shown = MessageBox::shown();
    QCOMPARE(shown.size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty()) {
        QCOMPARE(shown[0].text, message);
        QCOMPARE(shown[0].icon, QMessageBox::Warning);
    }
    if (h.book)
        h.book->failWith = failWith;

    // Lookups go on, with or without the book.
    MessageBox::clearShown();
    loginAs(w, "w1aw", "secret");
    h.site->lookupResult = station();
    find(w, "W1AW");
    QCOMPARE(fields(w), kStation);
    retype(w, "edtCountry", "USA");
    QCOMPARE(statusOf(w), corrected);
    QCOMPARE(h.rec.rows[4], "USA"); // the envelope gets the line all the same
    QVERIFY(MessageBox::shown().isEmpty());
    QCOMPARE(action(&w, "actForget")->isEnabled(), book);
}

void TestLookupWindow::sendToManager_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<bool>("managerFound");
    QTest::addColumn<QString>("manager"); // the call looked up; empty when the action stays off
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("status");

    const QStringList managerLines = {"Ana Garcia", "Apartado 10", "46000 Valencia", "Spain"};
    QTest::newRow("via a manager") << "QSL via <b>EA5XX</b>, no bureau" << true << "EA5XX" << managerLines
                                   << "W1AW via EA5XX: QRZ page";
    QTest::newRow("manager not found") << "via EA5XX" << false << "EA5XX" << kStation
                                       << "EA5XX (QSL manager of W1AW): not found at QRZ page";
    QTest::newRow("bureau") << "<b>via bureau</b>" << true << "" << kStation << "QRZ page";
    QTest::newRow("LoTW only") << "LoTW/eQSL only" << true << "" << kStation << "QRZ page";
}

void TestLookupWindow::sendToManager()
{
    QFETCH(QString, route);
    QFETCH(bool, managerFound);
    QFETCH(QString, manager);
    QFETCH(QStringList, shown);
    QFETCH(QString, status);

    Harness h;
    h.loggedIn = true;
    TfrmMain& w = h.create();
    LookupResult station = quorlet::test::station();
    station.qsl->route = route;
    h.site->lookupResults.insert("W1AW", station);
    LookupResult managerAnswer;
    managerAnswer.status = LookupResult::Status::NotFound;
    if (managerFound) {
        managerAnswer.status = LookupResult::Status::Found;
        managerAnswer.address = StationAddress{"Ana Garcia", "Apartado 10", "46000 Valencia", "Spain"};
        managerAnswer.qsl = QslInfo{"direct", "Yes", "Yes", "Yes"};
    }
    h.site->lookupResults.insert("EA5XX", managerAnswer);

    find(w, "W1AW");
    auto* button = child<QPushButton>(&w, "btnSendToManager");
    QCOMPARE(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name), "Send to manager");
    QCOMPARE(button->isEnabled(), !manager.isEmpty());
    QCOMPARE(action(&w, "actSendToManager")->isEnabled(), !manager.isEmpty());
    h.rec.events.clear();
    QTest::mouseClick(button, Qt::LeftButton);

    QCOMPARE(h.rec.events.filter("lookup:"), manager.isEmpty() ? QStringList() : QStringList{"lookup:" + manager});
    QCOMPARE(fields(w), shown);
    QCOMPARE(h.rec.rows[3], shown[2]);
    QCOMPARE(statusOf(w), status);
    // The station's QSL route stays in view: it is why the card goes to the manager.
    QCOMPARE(child<QLabel>(&w, "lblQslInfo")->text(), route);
    QCOMPARE(child<QLineEdit>(&w, "edtCallsign")->text(), "W1AW");
    // Another callsign typed: the manager named by the old route is no longer on offer.
    QTest::keyClicks(child<QLineEdit>(&w, "edtCallsign"), "X");
    QVERIFY(!button->isEnabled());
}

QTEST_MAIN(TestLookupWindow)
#include "tst_lookupwindow.moc"
