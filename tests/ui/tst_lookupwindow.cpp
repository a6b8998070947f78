// The main window's lookups through the lookup chain: the status line, the address book behind the
// sources, the user's corrections, on fake sessions and an address book in memory.

#include "Harness.h"
#include "settings/StoredSettings.h"
#include "ui/MessageBoxes.h"
#include "ui/PreferencesDialog.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

using namespace quorlet;
using namespace quorlet::test;

Q_DECLARE_METATYPE(LookupResult::Status)

namespace {

const QStringList kStation = {"John Smith", "225 Main Street", "Newington, CT 06111", "United States"};

// Stored settings with this lookup order (source ids) and the HamQTH account's user name.
QByteArray settingsWithOrder(const QString& order)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root><quorlet>"
                          "<LookupSources Type=\"10\">%1</LookupSources>"
                          "<HamQthUserName Type=\"10\">W1AW-HQ</HamQthUserName></quorlet></root>\n")
        .arg(order)
        .toUtf8();
}

LookupResult answer(const QString& status)
{
    LookupResult result = station();
    if (status == "found")
        return result;
    result.address.reset();
    result.qsl.reset();
    result.status = status == "not found"         ? LookupResult::Status::NotFound
                    : status == "no full address" ? LookupResult::Status::NoFullAddress
                    : status == "not logged in"   ? LookupResult::Status::NotLoggedIn
                                                  : LookupResult::Status::Unreachable;
    return result;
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
    void fallbackThroughTheOrder_data();
    void fallbackThroughTheOrder();
    void loginPerSourceAndLogoutOfAll();
    void sourceThatDropsTheLogin();
    void preferencesSetTheOrder();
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
    MainWindow& w = h.create();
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

    lookUp(w, "W1AW");
    QCOMPARE(shownLines(w), shown);
    QCOMPARE(statusLineOf(w), status);
    // A screen reader reads the words, and what the line is.
    QAccessibleInterface* line = QAccessible::queryAccessibleInterface(child(&w, "lblStatus"));
    QCOMPARE(line->text(QAccessible::Name), status);
    QCOMPARE(line->text(QAccessible::Description), "Status");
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
    MainWindow& w = h.create();
    h.site->lookupResult = station();
    QVERIFY(!action(&w, "actForget")->isEnabled()); // no station looked up yet

    lookUp(w, "W1AW");
    QVERIFY(action(&w, "actForget")->isEnabled());
    leaveBoxWith(w, "edtAddress1", "PO Box 7");
    QCOMPARE(h.book->correction("W1AW").lines[1], std::optional<QString>("PO Box 7"));
    QCOMPARE(statusLineOf(w), "W1AW: your correction is kept");
    leaveBoxWith(w, "edtAddress1", "PO Box 7"); // left again unchanged: nothing more to keep
    QCOMPARE(h.book->corrections.size(), 1);

    // The next lookup shows the remembered lines at once, before the source answers, and the
    // source's answer does not overwrite the correction.
    QStringList shownWhileAsking;
    h.site->duringRequest = [&] { shownWhileAsking = shownLines(w); };
    h.site->lookupResult.address->name = "John A. Smith";
    h.rec.events.clear();
    lookUp(w, "W1AW");
    QCOMPARE(shownWhileAsking, QStringList({"John Smith", "PO Box 7", "Newington, CT 06111", "United States"}));
    QCOMPARE(shownLines(w), QStringList({"John A. Smith", "PO Box 7", "Newington, CT 06111", "United States"}));
    QCOMPARE(h.rec.rows[2], "PO Box 7");
    QCOMPARE(h.rec.writes().size(), 1); // the remembered lines are shown, but only the final ones written
    QCOMPARE(statusLineOf(w), "QRZ page, with your corrections");
    h.site->duringRequest = nullptr;

    // Another callsign typed: the boxes are no longer that station's, so nothing is kept for it.
    QTest::keyClicks(child<QLineEdit>(&w, "edtCallsign"), "X");
    QVERIFY(!action(&w, "actForget")->isEnabled());
    leaveBoxWith(w, "edtDestName", "Somebody Else");
    QCOMPARE(h.book->correction("W1AW").lines[0], std::nullopt);
    QVERIFY(!h.book->corrections.contains("W1AWX"));

    // Forget asks first; Cancel keeps everything.
    lookUp(w, "W1AW ");
    MessageBox::clearShown();
    MessageBox::queueAnswer(QMessageBox::Cancel);
    action(&w, "actForget")->trigger();
    QCOMPARE(MessageBox::shown().size(), 1);
    QCOMPARE(MessageBox::shown().constFirst().text,
             "Forget W1AW? Your corrections and the answers kept for it are removed from the address book.");
    QCOMPARE(MessageBox::shown().constFirst().caption, "Confirming");
    QCOMPARE(h.book->corrections.size(), 1);
    QVERIFY(!h.book->answers.isEmpty());

    // OK: the source's lines come back at the next lookup.
    action(&w, "actForget")->trigger();
    QVERIFY(h.book->corrections.isEmpty());
    QVERIFY(h.book->answers.isEmpty());
    QVERIFY2(statusLineOf(w).startsWith("W1AW forgotten"), qPrintable(statusLineOf(w)));
    lookUp(w, "W1AW");
    QCOMPARE(shownLines(w)[1], "225 Main Street");
    QCOMPARE(statusLineOf(w), "QRZ page");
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
    MainWindow& w = h.create();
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
    lookUp(w, "W1AW");
    QCOMPARE(shownLines(w), kStation);
    leaveBoxWith(w, "edtCountry", "USA");
    QCOMPARE(statusLineOf(w), corrected);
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
    MainWindow& w = h.create();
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

    lookUp(w, "W1AW");
    auto* button = child<QPushButton>(&w, "btnSendToManager");
    QCOMPARE(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name), "Send to manager");
    QCOMPARE(button->isEnabled(), !manager.isEmpty());
    QCOMPARE(action(&w, "actSendToManager")->isEnabled(), !manager.isEmpty());
    h.rec.events.clear();
    QTest::mouseClick(button, Qt::LeftButton);

    QCOMPARE(h.rec.events.filter("lookup:"), manager.isEmpty() ? QStringList() : QStringList{"lookup:" + manager});
    QCOMPARE(shownLines(w), shown);
    // The manager's address reaches the envelope in one write.
    QCOMPARE(h.rec.writes(),
             manager.isEmpty() || !managerFound ? QStringList() : QStringList{Recorder::rowsWrite(shown)});
    QCOMPARE(h.rec.rows[3], shown[2]);
    QCOMPARE(statusLineOf(w), status);
    // The station's QSL route stays in view: it is why the card goes to the manager.
    QCOMPARE(child<QLabel>(&w, "lblQslInfo")->text(), route);
    QCOMPARE(child<QLineEdit>(&w, "edtCallsign")->text(), "W1AW");
    // Another callsign typed: the manager named by the old route is no longer on offer.
    QTest::keyClicks(child<QLineEdit>(&w, "edtCallsign"), "X");
    QVERIFY(!button->isEnabled());
}

void TestLookupWindow::fallbackThroughTheOrder_data()
{
    // What QRZ XML, HamQTH and the QRZ page answer, in this order.
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<bool>("filled");
    QTest::addColumn<QString>("status");

    QTest::newRow("first answers") << QStringList{"found", "found", "found"} << QStringList{"qrzxml:lookup:W1AW"}
                                   << true << "QRZ XML";
    QTest::newRow("on past no address, not found and unreachable")
        << QStringList{"no full address", "unreachable", "found"}
        << QStringList{"qrzxml:lookup:W1AW", "hamqth:lookup:W1AW", "lookup:W1AW"} << true
        << "QRZ page; QRZ XML: no full address without a subscription";
    QTest::newRow("nobody has it") << QStringList{"not found", "not found", "not found"}
                                   << QStringList{"qrzxml:lookup:W1AW", "hamqth:lookup:W1AW", "lookup:W1AW"} << false
                                   << "not found at QRZ XML, HamQTH, QRZ page";
}

void TestLookupWindow::fallbackThroughTheOrder()
{
    QFETCH(QStringList, answers);
    QFETCH(QStringList, asked);
    QFETCH(bool, filled);
    QFETCH(QString, status);

    Harness h;
    h.otherSources = {LookupSource::QrzXml, LookupSource::HamQth};
    h.writeSettings(settingsWithOrder("qrzxml,hamqth,qrzpage"));
    MainWindow& w = h.create();
    const QList<LookupSource> order = {LookupSource::QrzXml, LookupSource::HamQth, LookupSource::QrzPage};
    for (int i = 0; i < order.size(); ++i) {
        QCOMPARE(loginOnOffer(w, "W1AW", "secret"), lookupSourceName(order[i]));
        h.sources[order[i]]->lookupResult = answer(answers[i]);
    }
    h.rec.events.clear();

    lookUp(w, "W1AW");
    QCOMPARE(h.rec.events.filter("lookup:"), asked);
    QCOMPARE(shownLines(w), filled ? kStation : QStringList({"", "", "", ""}));
    QCOMPARE(statusLineOf(w), status);
    QVERIFY(MessageBox::shown().isEmpty());
}

void TestLookupWindow::loginPerSourceAndLogoutOfAll()
{
    Harness h;
    h.otherSources = {LookupSource::HamQth};
    h.withSecrets = true;
    h.writeSettings(settingsWithOrder("hamqth,qrzpage"));
    MainWindow& w = h.create();

    // The dialog opens on the first source of the order with its own user name.
    QString userShown;
    whenModal<LoginDialog>([&userShown](LoginDialog* dialog) {
        userShown = child<QLineEdit>(dialog, "edtUserName")->text();
        dialog->reject();
    });
    action(&w, "actLogin")->trigger();
    QCOMPARE(userShown, "W1AW-HQ");
    QCOMPARE(loginOnOffer(w, "", "secret", true), "HamQTH");
    QCOMPARE(h.rec.events.filter("login:"), QStringList{"hamqth:login:W1AW-HQ:secret"});
    QCOMPARE(h.secrets->stored.value("hamqth:W1AW-HQ"), "secret"); // the window hands the dialog its store
    QVERIFY(w.loggedIn());
    QCOMPARE(w.windowTitle(), "Quorlet - W1AW-HQ(Envelope D2U.docx)");
    // The QRZ page is still to be logged in to.
    QVERIFY(action(&w, "actLogin")->isVisible());
    QVERIFY(action(&w, "actLogout")->isVisible());

    QCOMPARE(loginOnOffer(w, "W1AW", "secret"), "QRZ page");
    QVERIFY(!action(&w, "actLogin")->isVisible());
    // Logging in to the QRZ page left HamQTH logged in: a lookup it does not answer goes on.
    h.sources[LookupSource::HamQth]->lookupResult = answer("not found");
    h.site->lookupResult = station();
    h.rec.events.clear();
    lookUp(w, "W1AW");
    QCOMPARE(h.rec.events.filter("lookup:"), QStringList({"hamqth:lookup:W1AW", "lookup:W1AW"}));
    QCOMPARE(shownLines(w), kStation);

    h.rec.events.clear();
    action(&w, "actLogout")->trigger();
    QCOMPARE(h.rec.events.filter("logout"), QStringList({"logout", "hamqth:logout"}));
    QVERIFY(!w.loggedIn());
    QVERIFY(action(&w, "actLogin")->isVisible());
    QVERIFY(!action(&w, "actLogout")->isVisible());

    // Both user names are kept for the next start.
    w.close();
    h.window.reset();
    const StoredSettings written = readStoredSettings(h.settingsFile(), "quorlet", {}).values;
    QCOMPARE(written.hamQthUserName, "W1AW-HQ");
    QCOMPARE(written.userName, "W1AW");
}

void TestLookupWindow::sourceThatDropsTheLogin()
{
    // The QRZ page's login ran out and could not be renewed: the window shows it logged out.
    Harness h;
    h.loggedIn = true;
    MainWindow& w = h.create();
    h.site->lookupResult = answer("not logged in");
    lookUp(w, "W1AW");
    QVERIFY(!w.loggedIn());
    QVERIFY(action(&w, "actLogin")->isVisible());
    QVERIFY(!action(&w, "actLogout")->isVisible());
    QCOMPARE(w.windowTitle(), "Quorlet - (Envelope D2U.docx)");
    QVERIFY(statusLineOf(w).contains("QRZ page: logged out"));
}

void TestLookupWindow::preferencesSetTheOrder()
{
    Harness h;
    h.otherSources = {LookupSource::HamQth};
    MainWindow& w = h.create();
    QVERIFY(showWithoutLogin(w));
    h.sources[LookupSource::HamQth]->lookupResult = station();

    // Logged in to a source the order does not name: it joins the order, last.
    whenModal<LoginDialog>([](LoginDialog* dialog) {
        auto* source = child<QComboBox>(dialog, "cmbSource");
        source->setCurrentIndex(source->findText("HamQTH"));
        child<QLineEdit>(dialog, "edtUserName")->setText("W1AW");
        child<QLineEdit>(dialog, "edtPassword")->setText("secret");
        child<QPushButton>(dialog, "btnLogin")->click();
    });
    QTest::keyClick(&w, Qt::Key_L, Qt::ControlModifier);
    QCOMPARE(h.rec.events.filter("login:"), QStringList{"hamqth:login:W1AW:secret"});
    QCOMPARE(statusLineOf(w), "HamQTH is asked now, after the sources before it (Preferences, Ctrl+, sets the order)");
    QCOMPARE(w.lookupSources(), QList<LookupSource>({LookupSource::QrzPage, LookupSource::HamQth}));
    h.rec.events.clear();
    lookUp(w, "W1AW");
    QCOMPARE(h.rec.events.filter("lookup:"), QStringList{"hamqth:lookup:W1AW"}); // the QRZ page is not logged in

    // HamQTH moved to the top.
    whenModal<PreferencesDialog>([](PreferencesDialog* dialog) {
        auto* list = child<QListWidget>(dialog, "lstSources");
        const QList<QListWidgetItem*> items = list->findItems("HamQTH", Qt::MatchExactly);
        QCOMPARE(items.size(), 1);
        items[0]->setCheckState(Qt::Checked);
        list->setCurrentItem(items[0]);
        while (list->currentRow() > 0)
            child<QPushButton>(dialog, "btnUp")->click();
        dialog->accept();
    });
    w.activateWindow(); // the offscreen platform gives no activation back after a dialog
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(&w, Qt::Key_Comma, Qt::ControlModifier);
    QCOMPARE(w.lookupSources(), QList<LookupSource>({LookupSource::HamQth, LookupSource::QrzPage}));
    // Lookups follow the new order at once.
    h.rec.events.clear();
    lookUp(w, "W1AW");
    QCOMPARE(h.rec.events.filter("lookup:"), QStringList{"hamqth:lookup:W1AW"});
    QCOMPARE(statusLineOf(w), "HamQTH");
    // The QRZ page is still to be logged in to: Login opens on it.
    QVERIFY(action(&w, "actLogin")->isVisible());
    QCOMPARE(loginOnOffer(w, "W1AW", "secret"), "QRZ page");

    w.close();
    h.window.reset();
    QCOMPARE(readStoredSettings(h.settingsFile(), "quorlet", {}).values.lookupSources, "hamqth,qrzpage");
}

QTEST_MAIN(TestLookupWindow)
#include "tst_lookupwindow.moc"
