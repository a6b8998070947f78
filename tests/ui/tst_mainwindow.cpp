// The main window, driven by object name on fake site and envelope sessions.

#include "Harness.h"
#include "settings/XmlIniFile.h"
#include "ui/MessageBoxes.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QTextDocumentFragment>

using namespace quorlet;
using namespace quorlet::test;

// QTest::addColumn and QFETCH move a cell through the meta-type system, so the enums and the
// struct used as column types are declared to it. The macro specialises a template and has to
// stand at global scope, ahead of the anonymous namespace.
Q_DECLARE_METATYPE(EnvelopeStart::Status)
Q_DECLARE_METATYPE(EnvelopeOpen::Status)
Q_DECLARE_METATYPE(OfficeLoss::Kind)
Q_DECLARE_METATYPE(WordWindow)

namespace {

// Reads the four QSL labels in a fixed order: route, by mail, by eQSL, LoTW. QLabel::text()
// returns the string as it was set, so a route such as "<b>via bureau</b>" comes back with its
// tags whether or not the label renders them.
QStringList qslLabels(const MainWindow& w)
{
    return {child<QLabel>(&w, "lblQslInfo")->text(), child<QLabel>(&w, "lblQslByMail")->text(),
            child<QLabel>(&w, "lblQslByEQsl")->text(), child<QLabel>(&w, "lblUserLotw")->text()};
}

// Gives the address boxes in the order of envelope rows 1 to 4, so index 0 here belongs to row 1.
// It shows what the window displays; what reached the envelope is checked apart from it, through
// h.rec.rows and h.rec.writes(), because the two may differ while writes are held back or fail.
QStringList fields(const MainWindow& w)
{
    return {child<QLineEdit>(&w, "edtDestName")->text(), child<QLineEdit>(&w, "edtAddress1")->text(),
            child<QLineEdit>(&w, "edtAddress2")->text(), child<QLineEdit>(&w, "edtCountry")->text()};
}

// Takes the URLs handed to the desktop instead of opening them.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // QDesktopServices calls this slot by its name through the meta-object, so it has to stay a
    // slot named "open" that takes a QUrl. If it is renamed, the string given to setUrlHandler()
    // in helpMenu() has to follow.
    void open(const QUrl& url) { urls << url; }
};

} // namespace

// QTest runs the private slots in the order they are declared and takes the rows of a case from
// the slot with the same name plus "_data". Each case builds its own Harness, and so its own
// window, fake sessions and folder; what the cases share is the record of message boxes, the
// environment and the application attributes set in initTestCase().
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Message boxes answer themselves, since a modal box would wait for a click that does not
        // come. A case that wants an answer other than the usual one queues it with
        // MessageBox::queueAnswer() before the step that brings the box.
        MessageBox::answerInAdvance(true);
        // The open dialog has to be Qt's own widget: openAction() finds it as a QFileDialog,
        // selects a file in it and accepts it from code, which a dialog drawn by the desktop does
        // not take part in.
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        // An installed copy of the program must not supply the default envelope these cases expect
        // to be missing.
        qputenv("XDG_DATA_HOME", m_noData.path().toLocal8Bit());
        // The search for data files covers the user's folder and the system-wide ones, so both
        // variables point to the empty folder. They stay set for the rest of the process, which is
        // why the folder is a member and not a local of this function.
        qputenv("XDG_DATA_DIRS", m_noData.path().toLocal8Bit());
    }
    // QTest calls init() before each row of data and not just once for a test function, so a row
    // that expects no box does not see those of the row before it.
    void init() { MessageBox::clearShown(); }

    void find_data();
    void find();
    void leavingAnEditBox_data();
    void leavingAnEditBox();
    void printCallsign_data();
    void printCallsign();
    void caption_data();
    void caption();
    void loginAndLogoutSwapTheMenu();
    void popupMenuAndShortcuts_data();
    void popupMenuAndShortcuts();
    void menuBar_data();
    void menuBar();
    void keyboardAndEditBoxMenus_data();
    void keyboardAndEditBoxMenus();
    void helpMenu();
    void startUp_data();
    void startUp();
    void refusedCloseIsReported();
    void takenOverDocumentIsSaidOnce();
    void coldOfficeStartIsShown_data();
    void coldOfficeStartIsShown();
    void officeLostMidSession_data();
    void officeLostMidSession();
    void exitLogsOutThenCloses();
    void exitFromOutside_data();
    void exitFromOutside();
    void inputWhileARequestRuns();
    void closingMidRequestAbortsFirst();
    void failuresInHandlersAreShown();
    void envelopeUpdatesNest();
    void editBoxes_data();
    void editBoxes();
    void enterRunsFind_data();
    void enterRunsFind();
    void accessibilityAndLayout();
    void openAction();
    void settingsRoundTrip();
    void storedWindowPlace_data();
    void storedWindowPlace();
    void unusableSettingsFileIsReported();
    void settingsTakenOverFromABuildTree();
    void longTextsKeepTheWindowSize();

private:
    // Lives as long as the test object, so the two XDG variables name an existing, empty folder
    // through all the cases. The destructor of QTemporaryDir removes it.
    QTemporaryDir m_noData;
};

// The events column is the whole log of the second Find, in order, and not just its writes. It
// thereby also fixes that the site is asked before the envelope is written, and that a callsign
// that is too short does not reach the site.
void TestMainWindow::find_data()
{
    QTest::addColumn<QString>("callsign");
    QTest::addColumn<bool>("found");
    QTest::addColumn<bool>("printCallsign");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("events");

    // The envelope gets the final lines in one write, after the lookup: never the cleared ones first.
    const QString cleared = Recorder::rowsWrite({"", "", "", ""});
    const QString filled =
        Recorder::rowsWrite({"John Smith", "225 Main Street", "Newington, CT 06111", "United States"});
    // The fake site would answer here, as found is true; the length check alone keeps the lookup
    // from being sent. The envelope still gets four empty rows, because those of the previous
    // station would otherwise be printed under the new callsign.
    QTest::newRow("two characters") << "W1" << true << false << "(101)Length of callsign is too short"
                                    << QStringList{cleared};
    QTest::newRow("three characters") << "W1A" << true << false << "" << QStringList{"lookup:W1A", filled};
    // The length counts characters as typed: "W1 " has three and passes, while "W1" has two and is
    // refused. The space is not trimmed on the way to the site either, hence "lookup:W1 " in the
    // log.
    QTest::newRow("three counting a space") << "W1 " << true << false << "" << QStringList{"lookup:W1 ", filled};
    QTest::newRow("station not found") << "ZZ9ZZZ" << false << false << "" << QStringList{"lookup:ZZ9ZZZ", cleared};
    // The callsign is added to row 1 of the envelope after two spaces and does not enter the Name
    // box. For the same row find() expects "John Smith" from both the box and destName().
    QTest::newRow("callsign printed") << "W1AW" << true << true << ""
                                      << QStringList{"lookup:W1AW",
                                                     Recorder::rowsWrite({"John Smith  W1AW", "225 Main Street",
                                                                          "Newington, CT 06111", "United States"})};
}

// Runs Find twice in one window. The first lookup fills the boxes, labels and envelope, so that
// the rows which end empty show that the second Find cleared them, and not just that they were
// empty from the start.
void TestMainWindow::find()
{
    QFETCH(QString, callsign);
    QFETCH(bool, found);
    QFETCH(bool, printCallsign);
    QFETCH(QString, message);
    QFETCH(QStringList, events);

    Harness h;
    h.loggedIn = true;
    MainWindow& w = h.create();
    QVERIFY(w.docFileOpened());
    // A previous lookup left every field and label filled.
    h.site->lookupResult = station();
    child<QLineEdit>(&w, "edtCallsign")->setText("K1ABC");
    action(&w, "actFind")->trigger();
    QCOMPARE(fields(w), QStringList({"John Smith", "225 Main Street", "Newington, CT 06111", "United States"}));

    // A default LookupResult carries no address and stands for a station the site does not have.
    // That is no error for the user: the row for it expects empty boxes and no message.
    h.site->lookupResult = found ? station() : LookupResult{};
    child<QLineEdit>(&w, "edtCallsign")->setText(callsign);
    child<QCheckBox>(&w, "cbxPrintCallsign")->setChecked(printCallsign);
    // The log is emptied after the callsign and the check box are set, so that whatever these
    // preparations write is not taken for a part of Find.
    h.rec.events.clear();
    MessageBox::clearShown();
    action(&w, "actFind")->trigger();

    QCOMPARE(h.rec.events, events);
    QCOMPARE(shownTexts(), message.isEmpty() ? QStringList() : QStringList{message});
    // Having an answer ready at the site is not enough to fill the boxes: for "W1" found is true
    // but a message is expected, so filled becomes false and the four boxes and the labels have to
    // be empty.
    const bool filled = found && message.isEmpty();
    QCOMPARE(fields(w), filled ? QStringList({"John Smith", "225 Main Street", "Newington, CT 06111", "United States"})
                               : QStringList({"", "", "", ""}));
    QCOMPARE(w.destName(), filled ? QString("John Smith") : QString());
    // Site texts are shown as they came, never as markup.
    QCOMPARE(qslLabels(w),
             filled ? QStringList({"<b>via bureau</b>", "Yes", "No", "Yes"}) : QStringList({"", "", "", ""}));
    // The comparison of texts above would pass for a label that renders markup too, as text()
    // returns the raw string in both cases. The format is what makes "<b>via bureau</b>" appear
    // letter by letter.
    QCOMPARE(child<QLabel>(&w, "lblQslInfo")->textFormat(), Qt::PlainText);
}

// An empty typed column means that the box is entered and left without a key press. The third kind
// of row types the same text over the old one: the box has been edited, but its text is equal, and
// no write may follow.
void TestMainWindow::leavingAnEditBox_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("written");

    const char* boxes[] = {"edtDestName", "edtAddress1", "edtAddress2", "edtCountry"};
    // The index gives both the box and its envelope row, which counts from 1: with i = 1 the box
    // is edtAddress1 and the row is 2, so a change is logged as "write:2:New text".
    for (int i = 0; i < 4; ++i) {
        QTest::addRow("%s left unchanged", boxes[i]) << boxes[i] << i + 1 << "Old text"
                                                     << "" << false;
        QTest::addRow("%s changed", boxes[i]) << boxes[i] << i + 1 << "Old text"
                                              << "New text" << true;
        QTest::addRow("%s retyped as it was", boxes[i]) << boxes[i] << i + 1 << "Old text"
                                                        << "Old text" << false;
    }
}

// Enters one box, types or not, and leaves it with Tab. Leaving is what triggers the write, so the
// test works with real focus changes and waits for each with QTRY before it goes on.
void TestMainWindow::leavingAnEditBox()
{
    QFETCH(QString, box);
    QFETCH(int, row);
    QFETCH(QString, before);
    QFETCH(QString, typed);
    QFETCH(bool, written);

    Harness h;
    MainWindow& w = h.create();
    QVERIFY(showWithoutLogin(w));
    auto* edit = child<QLineEdit>(&w, box.toLatin1().constData());
    // Rows count from 1 and EnvelopeLines::Line from 0, so row 4 becomes Line(3), the country.
    // Setting the line this way fills the box and the envelope together, and leaving the box then
    // has the text "Old text" to compare with.
    MainWindowTestAccess::setLine(w, EnvelopeLines::Line(row - 1), before);

    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    QTRY_COMPARE(edit->selectedText(), before); // typing replaces the whole text
    // setLine() has just written its own row, as it does outside an EnvelopeUpdate. Without this
    // clearing, that write would be counted for the rows which expect none.
    h.rec.events.clear();
    if (!typed.isEmpty())
        QTest::keyClicks(edit, typed);
    QTest::keyClick(edit, Qt::Key_Tab);
    QTRY_VERIFY(!edit->hasFocus());

    const QString now = typed.isEmpty() ? before : typed;
    QCOMPARE(h.rec.writes(), written ? QStringList{QStringLiteral("write:%1:%2").arg(row).arg(now)} : QStringList());
    // The envelope row agrees with the box in the unwritten cases as well: the text that setLine()
    // put there is still in place, so leaving out the write loses nothing.
    QCOMPARE(h.rec.rows[row], now);
}

// The steps are words that printCallsign() carries out from left to right. It starts with callsign
// W1AW, name John Smith and the option off, and row1 is what the envelope holds after the last
// step.
void TestMainWindow::printCallsign_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("row1");
    QTest::addColumn<bool>("checked");

    QTest::newRow("off") << QStringList{} << "John Smith" << false;
    QTest::newRow("label clicked") << QStringList{"label"} << "John Smith  W1AW" << true;
    QTest::newRow("box clicked") << QStringList{"box"} << "John Smith  W1AW" << true;
    // Two separate clicks switch the option on and off again, so row 1 goes from "John Smith" to
    // "John Smith  W1AW" and back. The row with the quick double click ends switched on and so
    // tells the two apart.
    QTest::newRow("label clicked twice") << QStringList{"label", "label"} << "John Smith" << false;
    QTest::newRow("box clicked twice") << QStringList{"box", "box"} << "John Smith" << false;
    // A double-click on the label is one click on it.
    QTest::newRow("label double-clicked") << QStringList{"label twice quickly"} << "John Smith  W1AW" << true;
    // Row 1 is put together when the name is written, not while the callsign is being typed. Here
    // the name follows the new callsign and takes it along; in the next row the callsign changes
    // alone and the envelope keeps W1AW.
    QTest::newRow("callsign edited, then the name")
        << QStringList{"label", "callsign", "name"} << "Jane Smith  K1ABC" << true;
    QTest::newRow("callsign edited alone") << QStringList{"label", "callsign"} << "John Smith  W1AW" << true;
    // Find empties the name while the option stays on, so what remains of row 1 is the empty name,
    // the two spaces and the callsign. The window is not logged in here, and no lookup fills the
    // name again.
    QTest::newRow("find clears the name") << QStringList{"label", "find"} << "  W1AW" << true;
}

void TestMainWindow::printCallsign()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, row1);
    QFETCH(bool, checked);

    Harness h;
    MainWindow& w = h.create();
    QVERIFY(showWithoutLogin(w));
    auto* callsign = child<QLineEdit>(&w, "edtCallsign");
    callsign->setText("W1AW");
    MainWindowTestAccess::setLine(w, EnvelopeLines::DestName, "John Smith");
    for (const QString& step : steps) {
        if (step == "label")
            QTest::mouseClick(child<QLabel>(&w, "lblPrintCallsign"), Qt::LeftButton);
        else if (step == "box")
            QTest::mouseClick(child<QCheckBox>(&w, "cbxPrintCallsign"), Qt::LeftButton);
        else if (step == "label twice quickly") {
            // What the window system sends: a click, then the second press as a double-click.
            auto* label = child<QLabel>(&w, "lblPrintCallsign");
            QTest::mouseClick(label, Qt::LeftButton);
            QTest::mouseDClick(label, Qt::LeftButton);
            QTest::mouseRelease(label, Qt::LeftButton);
        } else if (step == "callsign")
            callsign->setText("K1ABC");
        else if (step == "name")
            MainWindowTestAccess::setLine(w, EnvelopeLines::DestName, "Jane Smith");
        else if (step == "find")
            action(&w, "actFind")->trigger();
    }
    // The option shows in three places that have to agree: row 1 of the envelope, the check box,
    // and printCallsign(). The label is not part of the check box, so a click on it has to pass
    // through the same path as a click on the box.
    QCOMPARE(h.rec.rows[1], row1);
    QCOMPARE(child<QCheckBox>(&w, "cbxPrintCallsign")->isChecked(), checked);
    QCOMPARE(w.printCallsign(), checked);
}

void TestMainWindow::caption_data()
{
    QTest::addColumn<bool>("login");
    QTest::addColumn<bool>("document");
    QTest::addColumn<QString>("caption");

    QTest::newRow("neither") << false << false << "Quorlet";
    QTest::newRow("logged in") << true << false << "Quorlet - W1AW";
    QTest::newRow("document open") << false << true << "Quorlet - (Envelope D2U.docx)";
    QTest::newRow("both") << true << true << "Quorlet - W1AW(Envelope D2U.docx)";
}

void TestMainWindow::caption()
{
    QFETCH(bool, login);
    QFETCH(bool, document);
    QFETCH(QString, caption);

    Harness h;
    // The hook changes the fake before the window uses it. create() already starts the office and
    // opens the default envelope, so a different openResult set afterwards would come too late for
    // the caption.
    h.setupEnvelope = [document](FakeEnvelope& e) {
        if (!document)
            e.openResult = {EnvelopeOpen::Status::Missing, {}};
    };
    MainWindow& w = h.create();
    // The user name is typed in lower case and appears as W1AW in the caption. Login does not
    // touch the document, so the part in brackets depends on the document column alone.
    if (login)
        loginAs(w, "w1aw", "secret");
    QCOMPARE(w.loggedIn(), login);
    QCOMPARE(w.windowTitle(), caption);
}

void TestMainWindow::loginAndLogoutSwapTheMenu()
{
    Harness h;
    MainWindow& w = h.create();
    auto* menu = child<QMenu>(&w, "PopupMenu1");
    // Lists the visible entries and skips hidden ones, since Login and Logout are both in the menu
    // and only their visibility changes. Separators are written as "-", so a wrongly hidden
    // separator shows up in the comparison too.
    const auto shownItems = [menu] {
        QStringList items;
        for (QAction* a : menu->actions())
            if (a->isVisible())
                items << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
        return items;
    };
    QCOMPARE(shownItems(), QStringList({"actExit", "-", "actLogin", "-", "actOpen", "actOpenLog", "actFind", "actPrint",
                                        "actPrintLabel", "actExportPdf", "-", "actSendToManager", "actForget", "-",
                                        "actPreferences"}));

    loginAs(w, "w1aw", "secret");
    // The user name is sent in capitals though "w1aw" was typed, while the password goes out
    // exactly as it was entered.
    QVERIFY(h.rec.events.contains("login:W1AW:secret"));
    QCOMPARE(shownItems(), QStringList({"actExit", "-", "actLogout", "-", "actOpen", "actOpenLog", "actFind",
                                        "actPrint", "actPrintLabel", "actExportPdf", "-", "actSendToManager",
                                        "actForget", "-", "actPreferences"}));
    QVERIFY(!action(&w, "actLogin")->isEnabled());
    QVERIFY(action(&w, "actLogout")->isEnabled());
    QCOMPARE(w.userName(), "W1AW");

    // Logging out gives the same list as before the login, with actLogin back in the place of
    // actLogout. The envelope stays open, which the caption shows at the end: the user name is
    // gone and the document is still named.
    action(&w, "actLogout")->trigger();
    QVERIFY(!w.loggedIn());
    QCOMPARE(h.rec.events.last(), "logout");
    QCOMPARE(shownItems(), QStringList({"actExit", "-", "actLogin", "-", "actOpen", "actOpenLog", "actFind", "actPrint",
                                        "actPrintLabel", "actExportPdf", "-", "actSendToManager", "actForget", "-",
                                        "actPreferences"}));
    QVERIFY(action(&w, "actLogin")->isEnabled());
    QVERIFY(!action(&w, "actLogout")->isEnabled());
    QCOMPARE(w.windowTitle(), "Quorlet - (Envelope D2U.docx)");
}

// Positions count the separators and the hidden entries. Login at 2 and Logout at 3 are therefore
// two entries, though the user sees one of them at a time, and the gaps at 1, 4, 11 and 14 are the
// separators checked in popupMenuAndShortcuts().
void TestMainWindow::popupMenuAndShortcuts_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("shortcut");

    QTest::newRow("Exit") << 0 << "actExit"
                          << "E&xit"
                          << "Ctrl+X";
    QTest::newRow("Login") << 2 << "actLogin"
                           << "&Login…"
                           << "Ctrl+L";
    QTest::newRow("Logout") << 3 << "actLogout"
                            << "Lo&gout"
                            << "Ctrl+Z";
    QTest::newRow("Open") << 5 << "actOpen"
                          << "&Open envelope…"
                          << "Ctrl+O";
    QTest::newRow("Open log") << 6 << "actOpenLog"
                              << "Ope&n log…"
                              << "Ctrl+Shift+O";
    QTest::newRow("Find") << 7 << "actFind"
                          << "&Find"
                          << "Ctrl+F";
    QTest::newRow("Print") << 8 << "actPrint"
                           << "&Print…"
                           << "Ctrl+P";
    QTest::newRow("Print label") << 9 << "actPrintLabel"
                                 << "Print l&abel…"
                                 << "";
    QTest::newRow("Export PDF") << 10 << "actExportPdf"
                                << "&Export PDF…"
                                << "";
    QTest::newRow("Send to manager") << 12 << "actSendToManager"
                                     << "Send to &manager"
                                     << "";
    QTest::newRow("Forget this station") << 13 << "actForget"
                                         << "Forget &this station"
                                         << "";
    QTest::newRow("Preferences") << 15 << "actPreferences"
                                 << "P&references…"
                                 << "Ctrl+,";
}

void TestMainWindow::popupMenuAndShortcuts()
{
    QFETCH(int, position);
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, shortcut);

    Harness h;
    MainWindow& w = h.create();
    const QList<QAction*> items = child<QMenu>(&w, "PopupMenu1")->actions();
    // Twelve actions and four separators. A new entry changes this number, moves the positions
    // after it in the data table, and may move the separators in the loop below.
    QCOMPARE(items.size(), 16);
    for (int separator : {1, 4, 11, 14})
        QVERIFY(items.at(separator)->isSeparator());
    QAction* item = items.at(position);
    QCOMPARE(item->objectName(), name);
    QCOMPARE(item->text(), caption);
    // An empty shortcut text gives an empty QKeySequence, so the rows without a shortcut check
    // that the action has none, and do not skip the comparison.
    QCOMPARE(item->shortcut(), QKeySequence(shortcut));
    QVERIFY(w.actions().contains(item)); // the shortcut works anywhere in the window
}

void TestMainWindow::menuBar_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("items"); // object names, "-" a separator
    QTest::addColumn<QStringList>("shortcuts");

    // The two lists run in step, so a separator needs an empty shortcut of its own. In this row
    // index 2 is the separator and index 3 is actExportPdf, which has no shortcut; both stand as
    // "" but for different reasons.
    QTest::newRow("File") << "&File" << QStringList{"actOpen",  "actOpenLog",    "-", "actExportPdf",
                                                    "actPrint", "actPrintLabel", "-", "actExit"}
                          << QStringList{"Ctrl+O", "Ctrl+Shift+O", "", "", "Ctrl+P", "", "", "Ctrl+X"};
    QTest::newRow("Station") << "&Station" << QStringList{"actFind", "actSendToManager", "actForget"}
                             << QStringList{"Ctrl+F", "", ""};
    QTest::newRow("Sources") << "Sou&rces" << QStringList{"actLogin", "actLogout", "-", "actPreferences"}
                             << QStringList{"Ctrl+L", "Ctrl+Z", "", "Ctrl+,"};
    QTest::newRow("Help") << "&Help" << QStringList{"actManual", "-", "actAbout"} << QStringList{"F1", "", ""};
}

void TestMainWindow::menuBar()
{
    QFETCH(QString, title);
    QFETCH(QStringList, items);
    QFETCH(QStringList, shortcuts);

    Harness h;
    MainWindow& w = h.create();
    // Above the fields, in the window's own layout.
    auto* bar = qobject_cast<QMenuBar*>(w.layout()->menuBar());
    // The cast gives null when the layout has no menu bar or holds another widget there. QVERIFY
    // leaves the test function at once, so the loop below does not run on a null pointer.
    QVERIFY(bar);
    QStringList titles;
    QMenu* menu = nullptr;
    for (QAction* entry : bar->actions()) {
        titles << entry->text();
        if (entry->text() == title)
            menu = entry->menu();
    }
    QCOMPARE(titles, QStringList({"&File", "&Station", "Sou&rces", "&Help"}));
    // Still null when no title in the bar equals the one of this row. The titles are compared
    // first, so a renamed menu fails with both lists shown instead of with this bare check.
    QVERIFY(menu);
    QStringList names;
    QStringList keys;
    for (QAction* item : menu->actions()) {
        names << (item->isSeparator() ? QStringLiteral("-") : item->objectName());
        // toString() without an argument gives the portable form, so "Ctrl+L" reads the same on
        // each platform and in each language. A separator gives an empty string.
        keys << item->shortcut().toString();
        // The same action as the right-click menu's and the window's shortcut, not a copy.
        if (!item->isSeparator())
            QVERIFY2(w.actions().contains(item), qPrintable(item->objectName()));
    }
    QCOMPARE(names, items);
    QCOMPARE(keys, shortcuts);
}

void TestMainWindow::keyboardAndEditBoxMenus_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<bool>("mouse");    // a right click; else Shift+F10 with the focus there
    QTest::addColumn<bool>("editMenu"); // the edit box's own menu; else the window's

    QTest::newRow("right click on a button") << "btnFind" << true << false;
    QTest::newRow("Shift+F10 on a button") << "btnPrint" << false << false;
    QTest::newRow("Shift+F10 on the check box") << "cbxPrintCallsign" << false << false;
    for (const char* box : {"edtCallsign", "edtDestName", "edtAddress1", "edtAddress2", "edtCountry"}) {
        QTest::addRow("right click in %s", box) << box << true << true;
        QTest::addRow("Shift+F10 in %s", box) << box << false << true;
    }
}

// Opens the context menu on one widget by mouse or keyboard and compares it with the menu expected
// there. Buttons and the check box get the window's own menu; an edit box gets its standard menu
// with the two station actions added at the end.
void TestMainWindow::keyboardAndEditBoxMenus()
{
    QFETCH(QString, widget);
    QFETCH(bool, mouse);
    QFETCH(bool, editMenu);

    Harness h;
    // The two station actions have to be enabled at the end, and that takes some preparation: a
    // login for the lookup, an address book for Forget, and a QSL route that names a manager for
    // Send to manager.
    h.withBook = true;
    h.loggedIn = true;
    h.setupSite = [](FakeSite& site) {
        site.lookupResult = station();
        site.lookupResult.qsl->route = "QSL via EA5XX";
    };
    MainWindow& w = h.create();
    QVERIFY(showWithoutLogin(w));
    lookUp(w, "W1AW");
    QWidget* target = child(&w, widget.toLatin1().constData());
    target->setFocus();
    QTRY_VERIFY(target->hasFocus());
    if (mouse) // through the window, which turns a right click into a context menu event
        QTest::mouseClick(w.windowHandle(), Qt::RightButton, {}, target->mapTo(&w, QPoint(4, 4)));
    else
        QTest::keyClick(target, Qt::Key_F10, Qt::ShiftModifier);

    QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    const auto itemsOf = [](const QMenu* m) {
        QStringList items;
        for (QAction* item : m->actions())
            items << (item->isSeparator() ? QStringLiteral("-") : item->objectName() + u':' + item->text());
        return items;
    };
    // The entries are copied to strings while the menu is open, since a menu made for one edit box
    // may be gone after it closes. Below, the pointer is compared as an address and the menu is
    // not read again.
    const QStringList items = itemsOf(menu);
    menu->close();
    if (!editMenu) {
        QCOMPARE(menu, child<QMenu>(&w, "PopupMenu1"));
        return;
    }
    // The edit box's own menu (Undo, Cut, Copy, Paste, …), then the station's two actions, enabled
    // for the station shown.
    const std::unique_ptr<QMenu> standard(qobject_cast<QLineEdit*>(target)->createStandardContextMenu());
    // The reference is a fresh standard menu of the same box in the same state, so the test holds
    // no list of Qt's entries, whose texts depend on the Qt version and language.
    // createStandardContextMenu() leaves the menu to its caller, hence the unique_ptr.
    const QStringList own = itemsOf(standard.get());
    // Guards the next comparison: an empty reference list would equal an empty beginning of the
    // menu, and the test would pass without having seen Undo, Cut and the others.
    QVERIFY(own.size() > 5);
    QCOMPARE(items.mid(0, own.size()), own);
    QCOMPARE(items.mid(own.size()),
             QStringList({"-", "actSendToManager:Send to &manager", "actForget:Forget &this station"}));
    QVERIFY(action(&w, "actSendToManager")->isEnabled());
    QVERIFY(action(&w, "actForget")->isEnabled());
}

void TestMainWindow::helpMenu()
{
    Harness h;
    MainWindow& w = h.create();
    UrlCatcher browser;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &browser, "open");
    // The handler keeps a pointer to the local catcher, and a failing QVERIFY returns in the
    // middle of the function. The guard is declared after the catcher, so it runs first and no
    // handler is left pointing to a destroyed object.
    const auto restore = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); });

    // Without a manual installed the user learns so, and no browser opens.
    action(&w, "actManual")->trigger();
    QVERIFY(browser.urls.isEmpty());
    QCOMPARE(MessageBox::shown().size(), 1);
    QVERIFY2(MessageBox::shown().constFirst().text.startsWith("The user manual is not installed"),
             qPrintable(MessageBox::shown().constFirst().text));

    // The manual the build puts beside the program opens in the browser, from the file itself.
    const QString built = QStringLiteral(QUORLET_BINARY_DIR "/manual");
    // The case reads the manual from the build folder, so the manual has to be built before the
    // test runs. The path is given as the message, which makes a missing build step easy to tell
    // from a fault in the menu.
    QVERIFY2(QFile::exists(built + "/index.html"), qPrintable(built));
    QVERIFY(QDir().mkpath(h.dir.filePath("manual")));
    // QDir::Files leaves out folders, so the pictures have to lie next to index.html. One kept in
    // a subfolder would not be copied, and the check of the picture names below would report it.
    for (const QString& name : QDir(built).entryList(QDir::Files))
        QVERIFY(QFile::copy(built + u'/' + name, h.dir.filePath("manual/" + name)));
    MessageBox::clearShown();
    action(&w, "actManual")->trigger();
    QCOMPARE(browser.urls, QList<QUrl>{QUrl::fromLocalFile(h.dir.filePath("manual/index.html"))});
    QVERIFY(MessageBox::shown().isEmpty());
    // It describes this program's menus, and its pictures are there.
    QFile manual(h.dir.filePath("manual/index.html"));
    QVERIFY(manual.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(manual.readAll());
    QVERIFY(page.contains("<title>Quorlet"));
    QVERIFY(page.contains("Forget this station"));
    const QRegularExpression picture(QStringLiteral("src=\"([^\"]+)\""));
    // Takes the value of each src attribute in the page, without its quotes, as a path relative to
    // the manual folder. A picture that was renamed without changing the page fails here with its
    // name.
    for (auto it = picture.globalMatch(page); it.hasNext();) {
        const QString source = it.next().captured(1);
        QVERIFY2(QFile::exists(h.dir.filePath("manual/" + source)), qPrintable(source));
    }

    // About names the program and its version line.
    action(&w, "actAbout")->trigger();
    QCOMPARE(MessageBox::shown().size(), 1);
    const MessageBox::Shown about = MessageBox::shown().constFirst();
    QCOMPARE(about.caption, "About Quorlet");
    QVERIFY2(about.text.startsWith("Quorlet") && about.text.contains(child<QLabel>(&w, "lblAbout")->text()),
             qPrintable(about.text));
}

// ok tells whether the window can be used at all and document whether an envelope is open. They
// are separate because just a missing or too old office ends the start; a document that cannot be
// used leaves a working window without an envelope.
void TestMainWindow::startUp_data()
{
    QTest::addColumn<EnvelopeStart::Status>("start");
    QTest::addColumn<EnvelopeOpen::Status>("open");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("document");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("caption");

    using S = EnvelopeStart::Status;
    using O = EnvelopeOpen::Status;
    // The open column has no effect when the office does not start. It says Opened here on
    // purpose: the document would have opened, and startUp() still expects "start" as the one
    // event in the log.
    QTest::newRow("office missing") << S::NotFound << O::Opened << false << false << "(201)cann't found LibreOffice"
                                    << "Quorlet";
    QTest::newRow("office too old") << S::TooOld << O::Opened << false << false
                                    << "(203)LibreOffice's version is too old"
                                    << "Quorlet";
    QTest::newRow("document opened") << S::Started << O::Opened << true << true << ""
                                     << "";
    // A missing default envelope brings no box, unlike the document states that follow. The window
    // starts with no document, and the user can choose one with Ctrl+O.
    QTest::newRow("document missing") << S::Started << O::Missing << true << false << ""
                                      << "";
    QTest::newRow("document in use") << S::Started << O::InUse << true << false
                                     << "(214)Document \"%1\" is in use elsewhere: not a zip file. Close it there, "
                                        "then open it with Ctrl+O."
                                     << "Confirming";
    QTest::newRow("document open with changes") << S::Started << O::Modified << true << false
                                                << "(215)Document \"%1\" is open in LibreOffice with changes that "
                                                   "are not saved. Save or close it there, then open it with Ctrl+O."
                                                << "Confirming";
    QTest::newRow("no table") << S::Started << O::NoTable << true << false
                              << "(204)Document does not fit the Quorlet format"
                              << "Confirming";
    QTest::newRow("short table") << S::Started << O::ShortTable << true << false
                                 << "(205)1st table of Document does not fit the Quorlet format"
                                 << "Confirming";
    QTest::newRow("damaged document") << S::Started << O::Failed << true << false
                                      << "(207)Document \"%1\" can not be opened: not a zip file"
                                      << "Confirming";
}

// Gives both fake results their detail text in each row, whether or not the row's message quotes
// it. "not a zip file" appears for a document that is in use or damaged, while the office messages
// leave out "soffice did not answer".
void TestMainWindow::startUp()
{
    QFETCH(EnvelopeStart::Status, start);
    QFETCH(EnvelopeOpen::Status, open);
    QFETCH(bool, ok);
    QFETCH(bool, document);
    QFETCH(QString, message);
    QFETCH(QString, caption);

    Harness h;
    // The settings are kept as exact bytes, with tabs and line breaks, because the failed starts
    // compare the file with this text at the end. Merely reading and writing it again could
    // already change the layout.
    const QByteArray stored = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>\n\t<quorlet>\n\t\t<UserName "
                              "Type=\"10\">W1AW</UserName>\n\t</quorlet>\n</root>\n";
    h.writeSettings(stored);
    h.setupEnvelope = [&](FakeEnvelope& e) {
        e.startResult = {start, QStringLiteral("soffice did not answer")};
        e.openResult = {open, QStringLiteral("not a zip file")};
    };
    MainWindow& w = h.create();

    QCOMPARE(w.isOk(), ok);
    QCOMPARE(w.docFileOpened(), document);
    const QList<MessageBox::Shown> shown = MessageBox::shown();
    QCOMPARE(shown.size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty()) {
        // arg() is called just for the messages that have a %1, as QString::arg() prints a warning
        // when there is no place marker to fill.
        QCOMPARE(shown[0].text, message.contains("%1") ? message.arg(h.defaultDocument()) : message);
        QCOMPARE(shown[0].caption, caption);
    }
    if (ok) {
        const QStringList rewritten = {Recorder::rowsWrite({"", "", "", ""})};
        // The order matters: the window's four lines, empty at this point, go into the document
        // right after it opens, before the office window is brought forward and placed. Without a
        // document the write is left out, and the other two steps still follow.
        QCOMPARE(h.rec.events, QStringList({"start", "open:Envelope D2U.docx"}) +
                                   (document ? rewritten : QStringList()) + QStringList({"activate", "setWindow"}));
        QCOMPARE(w.windowTitle(), document ? "Quorlet - (Envelope D2U.docx)" : "Quorlet");
        return;
    }
    // A failed start opens nothing, and closing what was never shown writes nothing back.
    QCOMPARE(h.rec.events, QStringList{"start"});
    QVERIFY(!w.isVisible());
    w.close();
    // Destroying the window as well makes the check cover what its destructor might write. From
    // here on the reference w must not be used.
    h.window.reset();
    QCOMPARE(h.readSettings(), stored);
    QVERIFY(!h.rec.events.contains("end"));
}

void TestMainWindow::refusedCloseIsReported()
{
    Harness h;
    h.loggedIn = true;
    MainWindow& w = h.create();
    h.envelope->userClosesDocument();
    QCOMPARE(MessageBox::shown().size(), 1);
    const MessageBox::Shown box = MessageBox::shown().constFirst();
    QCOMPARE(box.text, "(210)Document can not be closed because they are used in 'Quorlet'");
    QCOMPARE(box.caption, "Error");
    QCOMPARE(box.icon, QMessageBox::Critical);
    QVERIFY(w.docFileOpened());

    // A request that runs holds nothing back: the box comes at once.
    MessageBox::clearShown();
    // Starts at -1 so that a callback which did not run can be told from one that ran and saw no
    // box. The count is taken inside the request, before it is aborted, which proves that the box
    // did not wait for the lookup to end.
    int shownDuringRequest = -1;
    h.site->holdUntilAborted = true;
    h.site->duringRequest = [&] {
        h.envelope->userClosesDocument();
        shownDuringRequest = int(MessageBox::shown().size());
        h.site->abort();
    };
    child<QLineEdit>(&w, "edtCallsign")->setText("W1AW");
    action(&w, "actFind")->trigger();
    QTRY_COMPARE(shownDuringRequest, 1);
    QCOMPARE(MessageBox::shown().constFirst().text, box.text);
}

void TestMainWindow::takenOverDocumentIsSaidOnce()
{
    Harness h;
    h.setupEnvelope = [](FakeEnvelope& e) { e.openResult.takenOver = true; };
    MainWindow& w = h.create();
    QVERIFY(w.docFileOpened());
    // Nothing is wrong: the status line says it, no box stands before the login dialog.
    QVERIFY2(shownTexts().isEmpty(), qPrintable(shownTexts().join(u'\n')));
    QCOMPARE(statusLineOf(w), "Envelope D2U.docx was still open in LibreOffice, unchanged: Quorlet uses it again");
    // A document taken over from a running office gets the window's four lines just like one that
    // was opened anew, so nothing printed before remains in it.
    QCOMPARE(h.rec.writes(), QStringList{Recorder::rowsWrite({"", "", "", ""})});
}

void TestMainWindow::coldOfficeStartIsShown_data()
{
    QTest::addColumn<bool>("starts");

    QTest::newRow("office starts") << true;
    QTest::newRow("office fails to start") << false;
}

// Looks at the window from inside the start of the office. The fake calls duringStart while
// create() is still running, so the callback notes what it sees in local variables, and the checks
// are made after create() has returned.
void TestMainWindow::coldOfficeStartIsShown()
{
    QFETCH(bool, starts);

    Harness h;
    bool shown = false;
    QString status;
    const QRect office(0, 0, 400, 300);
    h.setupEnvelope = [&](FakeEnvelope& e) {
        e.cold = true;
        // WordWindow takes top, left, height, width, while QRect takes x, y, width, height. The
        // rectangle of 400 by 300 at the corner therefore becomes 0, 0, 300, 400 here.
        e.placedWindow = WordWindow{WordWindow::Normal, office.top(), office.left(), office.height(), office.width()};
        if (!starts)
            e.startResult = {EnvelopeStart::Status::NotFound, QStringLiteral("LibreOffice exited without answering")};
        e.duringStart = [&] {
            // The window is being built: find it among the windows.
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (auto* window = qobject_cast<MainWindow*>(top)) {
                    // Shown; it is painted by the event loop, which the office's worker leaves free.
                    shown = window->isVisible();
                    status = statusLineOf(*window);
                }
            }
        };
    };
    // A repeating timer does the cancelling, as a handler for a single dialog would miss a second
    // one that should not be there. The counter is declared before the timer and so outlives it,
    // since the lambda holds a reference to it.
    int logins = 0; // every login dialog is counted and cancelled
    QTimer cancelLogins;
    connect(&cancelLogins, &QTimer::timeout, this, [&logins] {
        if (auto* dialog = qobject_cast<LoginDialog*>(QApplication::activeModalWidget())) {
            ++logins;
            dialog->reject();
        }
    });
    cancelLogins.start(10);
    MainWindow& w = h.create();
    // While the office starts the window is up and says why nothing happens yet.
    QVERIFY(shown);
    QCOMPARE(status, "Starting LibreOffice…");
    QCOMPARE(w.isOk(), starts);
    if (!starts) {
        // As when no office is found: the message, and no window.
        QCOMPARE(shownTexts(), QStringList{"(201)cann't found LibreOffice"});
        QVERIFY(!w.isVisible());
        // The absence of a dialog cannot be waited for, so the test gives it time to appear: 200
        // ms are about twenty turns of the 10 ms timer. The same wait after the successful start
        // catches a second login dialog.
        QTest::qWait(200);
        QCOMPARE(logins, 0);
        return;
    }
    QCOMPARE(statusLineOf(w), QString());
    // Shown before the office window was there, it moves beside it once it is.
    QCOMPARE(w.pos(), placeBesideEnvelope(office, w.frameGeometry().size(),
                                          QGuiApplication::primaryScreen()->availableGeometry()));
    // The program shows the window as usual; the login dialog opens once, after the start-up.
    w.show();
    QTRY_COMPARE(logins, 1);
    QTest::qWait(200);
    QCOMPARE(logins, 1);
    QVERIFY(shownTexts().isEmpty());
}

void TestMainWindow::officeLostMidSession_data()
{
    QTest::addColumn<OfficeLoss::Kind>("kind");
    QTest::addColumn<bool>("accepted");     // the offer of a new office
    QTest::addColumn<bool>("newStarts");    // the new office starts
    QTest::addColumn<QStringList>("shown"); // every box, from the loss to the close

    const QString hung = "(217)LibreOffice does not answer. End it, start a new LibreOffice and reopen the envelope?";
    const QString gone = "(218)LibreOffice has gone away. Start a new LibreOffice and reopen the envelope?";
    // The two kinds of loss differ in the question the user is asked. What follows an accepted
    // offer is the same for both, down to the order of events.
    QTest::newRow("hangs, new office") << OfficeLoss::Kind::NotAnswering << true << true << QStringList{hung};
    QTest::newRow("gone, new office") << OfficeLoss::Kind::Gone << true << true << QStringList{gone};
    // Declined: Print says why it prints nothing, and Ctrl+O offers the new office again.
    QTest::newRow("gone, declined") << OfficeLoss::Kind::Gone << false << false
                                    << QStringList{gone, "(213)Nothing can be printed: no envelope document is open",
                                                   gone};
    QTest::newRow("gone, new office does not start")
        << OfficeLoss::Kind::Gone << true << false << QStringList{gone, "(201)cann't found LibreOffice"};
}

// Loses the office between two writes and follows what the user sees. The loss is noticed at the
// next write, the user is offered a new office, and, if that starts, the envelope is reopened and
// filled from the boxes.
void TestMainWindow::officeLostMidSession()
{
    QFETCH(OfficeLoss::Kind, kind);
    QFETCH(bool, accepted);
    QFETCH(bool, newStarts);
    QFETCH(QStringList, shown);

    Harness h;
    int sessions = 0;
    h.setupEnvelope = [&](FakeEnvelope& e) {
        // The hook runs once for each envelope session. The first is the normal start and works in
        // each row; the second is the replacement, which fails where newStarts is false. In the
        // declined row no second session is asked for.
        if (++sessions > 1 && !newStarts)
            e.startResult = {EnvelopeStart::Status::NotFound, QStringLiteral("soffice did not answer")};
    };
    MainWindow& w = h.create();
    QVERIFY(showWithoutLogin(w));
    MainWindowTestAccess::setLine(w, EnvelopeLines::DestName, QStringLiteral("John Smith"));
    h.envelope->loseOffice(kind);
    h.rec.events.clear();

    // The user corrects a field and leaves the box: the write finds the office lost.
    MessageBox::queueAnswer(accepted ? QMessageBox::Ok : QMessageBox::Cancel);
    auto* edit = child<QLineEdit>(&w, "edtAddress1");
    edit->setText(QStringLiteral("225 Main Street"));
    // The event is sent to the box directly instead of moving the focus, so the box counts as left
    // even if the window is not the active one. sendEvent() returns after the box has handled it.
    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(edit, &leave);
    QTRY_VERIFY(!MessageBox::shown().isEmpty());
    QTest::qWait(50); // nothing else follows
    // The boxes seen so far: one when the offer was declined or the new office started, two when
    // it was accepted and the start failed. In the declined row the other two of the three come
    // from Print and Open further down.
    QCOMPARE(shownTexts(), shown.mid(0, newStarts || !accepted ? 1 : 2));
    // Nothing typed is lost.
    QCOMPARE(fields(w), QStringList({"John Smith", "225 Main Street", "", ""}));

    // The reopened document knows nothing of the earlier writes, so it gets the four lines in one
    // go. That includes John Smith from before the loss and the address whose write failed.
    const QStringList reopened = {"start", "open:Envelope D2U.docx",
                                  Recorder::rowsWrite({"John Smith", "225 Main Street", "", ""}), "activate",
                                  "setWindow"};
    const QStringList offered = {"write:2:225 Main Street", "endHungOffice", "start"};
    if (newStarts) {
        // The old office is ended before the new one starts, also when it is already gone. The
        // first entry is the write that found the loss; it is not repeated by itself, as the write
        // of the four rows covers it.
        QCOMPARE(h.rec.events, QStringList({"write:2:225 Main Street", "endHungOffice"}) + reopened);
        QVERIFY(w.docFileOpened());
        QCOMPARE(w.windowTitle(), "Quorlet - (Envelope D2U.docx)");
        MainWindowTestAccess::setLine(w, EnvelopeLines::Country, QStringLiteral("United States"));
        QCOMPARE(h.rec.rows[4], "United States");
    } else {
        QCOMPARE(h.rec.events, accepted ? offered : QStringList{"write:2:225 Main Street"});
        QVERIFY(!w.docFileOpened());
        QCOMPARE(w.windowTitle(), "Quorlet");
        if (!accepted) {
            action(&w, "actPrint")->trigger();
            // Queued after Print has shown its box. Earlier, Cancel would have been used up by
            // message 213, and the offer made by Open would have been accepted.
            MessageBox::queueAnswer(QMessageBox::Cancel);
            action(&w, "actOpen")->trigger();
        }
    }

    // Closing says nothing more.
    w.close();
    h.window.reset();
    QCOMPARE(shownTexts(), shown);
}

void TestMainWindow::exitLogsOutThenCloses()
{
    Harness h;
    h.loggedIn = true;
    MainWindow& w = h.create();
    QVERIFY(showWithoutLogin(w));
    h.rec.events.clear();
    action(&w, "actExit")->trigger();
    QVERIFY(!w.isVisible());
    // The site is logged out first, then the document is closed, and the office session ends last,
    // since the document has to be closed while its session still exists.
    QCOMPARE(h.rec.events, QStringList({"logout", "close", "end"}));
    QVERIFY(!w.docFileOpened());
    // The file is read back while the window object still exists: the settings are on disk once
    // the window has closed and do not wait for its destructor.
    XmlIniFile written(h.settingsFile());
    QVERIFY(written.openNode("/quorlet/Word", false));
    QCOMPARE(written.readString("FileName", ""), h.defaultDocument());
    QCOMPARE(written.readInteger("Width", 0), 1000);
}

void TestMainWindow::exitFromOutside_data()
{
    QTest::addColumn<QString>("state");
    QTest::newRow("idle") << "idle";
    QTest::newRow("login dialog open") << "login dialog open";
    QTest::newRow("lookup running") << "lookup running";
}

// requestExit() comes from three places: plain code, a handler inside the modal login dialog, and
// a callback inside a running lookup. In the last two the caller is still on the stack, so the
// test waits for the window to disappear.
void TestMainWindow::exitFromOutside()
{
    // The desktop session ends: whatever the window is doing, it ends the way Exit does.
    QFETCH(QString, state);

    Harness h;
    h.loggedIn = true;
    if (state == "lookup running") {
        h.setupSite = [&h](FakeSite& site) {
            site.holdUntilAborted = true;
            // The lambda captures the harness and looks up h.window when it is called. When the
            // hook is set, there is no window yet.
            site.duringRequest = [&h] { h.window->requestExit(); };
        };
    }
    MainWindow& w = h.create();
    if (state == "login dialog open") {
        whenModal<LoginDialog>([&w](LoginDialog*) { w.requestExit(); });
        w.show();
    } else {
        QVERIFY(showWithoutLogin(w));
        h.rec.events.clear();
        if (state == "lookup running") {
            child<QLineEdit>(&w, "edtCallsign")->setText("W1AW");
            action(&w, "actFind")->trigger();
        } else {
            w.requestExit();
        }
    }
    QTRY_VERIFY(!w.isVisible());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);

    const QStringList& e = h.rec.events;
    // indexOf() gives -1 for an event that is missing, so logout is first checked to be there.
    // "end" then has to have a greater index, which also proves that it is there.
    QVERIFY2(e.indexOf("logout") >= 0 && e.indexOf("end") > e.indexOf("logout"), qPrintable(e.join(", ")));
    // A running lookup is aborted before the logout, so that no request is still using the login
    // when it is given up. The expected order is lookup:W1AW, abort, logout, end.
    if (state == "lookup running")
        QVERIFY2(e.indexOf("abort") > e.indexOf("lookup:W1AW") && e.indexOf("logout") > e.indexOf("abort"),
                 qPrintable(e.join(", ")));
    QVERIFY(QFile::exists(h.settingsFile()));
    QVERIFY(MessageBox::shown().isEmpty());
}

// Nothing waits for a request: the window takes typing and a new Find while one runs, and the
// later Find is the one shown.
void TestMainWindow::inputWhileARequestRuns()
{
    Harness h;
    h.loggedIn = true;
    MainWindow& w = h.create();
    QVERIFY(showWithoutLogin(w));
    h.site->holdUntilAborted = true;
    // The answer is stored for W1AWX and not for W1AW, so the station's name in the window can
    // come from the second lookup alone.
    h.site->lookupResults.insert("W1AWX", station());
    child<QLineEdit>(&w, "edtCallsign")->setText("W1AW");
    h.rec.events.clear();
    action(&w, "actFind")->trigger();
    QVERIFY(w.isBusy());
    // No wait cursor is set for the whole application: the window still takes input during the
    // request and must not look blocked.
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);

    // Find selected the callsign: the typing goes after it.
    QTest::keyClick(child<QLineEdit>(&w, "edtCallsign"), Qt::Key_End);
    QTest::keyClicks(child<QLineEdit>(&w, "edtCallsign"), "X");
    QCOMPARE(child<QLineEdit>(&w, "edtCallsign")->text(), "W1AWX");
    QTest::keyClick(child<QLineEdit>(&w, "edtCallsign"), Qt::Key_Return);
    // The first lookup ends; the second one is asked for and shown.
    h.site->holdUntilAborted = false;
    // The hold is lifted before the abort. The other way round, the second lookup, which is sent
    // when the first one ends, could be held as well, and the window would stay busy.
    h.site->abort();
    QTRY_VERIFY(!w.isBusy());
    QCOMPARE(h.rec.events.filter("lookup:"), (QStringList{"lookup:W1AW", "lookup:W1AWX"}));
    QCOMPARE(w.destName(), station().address->name);
    QVERIFY(w.isVisible());
}

void TestMainWindow::closingMidRequestAbortsFirst()
{
    Harness h;
    h.loggedIn = true;
    h.setupSite = [&h](FakeSite& site) {
        site.holdUntilAborted = true;
        site.duringRequest = [&h] { h.window->close(); };
    };
    MainWindow& w = h.create();
    QVERIFY(showWithoutLogin(w));
    child<QLineEdit>(&w, "edtCallsign")->setText("W1AW");
    h.rec.events.clear();
    action(&w, "actFind")->trigger();
    QTRY_VERIFY(!w.isVisible());

    const QStringList& e = h.rec.events;
    // Other events may come between these three, so just their order is checked: the lookup is
    // sent, then aborted, and the office session ends after that.
    QVERIFY2(e.indexOf("abort") > e.indexOf("lookup:W1AW") && e.indexOf("end") > e.indexOf("abort"),
             qPrintable(e.join(", ")));
    QVERIFY(QFile::exists(h.settingsFile()));
    QVERIFY(MessageBox::shown().isEmpty());
}

void TestMainWindow::failuresInHandlersAreShown()
{
    Harness h;
    h.loggedIn = true;
    MainWindow& w = h.create();
    // Set after create(), because the start already writes four empty rows into the document and
    // would fail on them instead of on the lookup.
    h.envelope->writeError = QStringLiteral("the office went away");
    h.site->lookupResult = station();
    child<QLineEdit>(&w, "edtCallsign")->setText("W1AW");
    action(&w, "actFind")->trigger();
    // The one write at the end of Find fails, and says so once; what was found stays in the fields.
    QCOMPARE(shownTexts(), QStringList{"Rows 1-4 of the envelope could not be written: the office went away"});
    QCOMPARE(MessageBox::shown().constFirst().icon, QMessageBox::Critical);
    QCOMPARE(fields(w), QStringList({"John Smith", "225 Main Street", "Newington, CT 06111", "United States"}));

    // A field left by hand writes its own row, and says so the same way.
    MessageBox::clearShown();
    auto* country = child<QLineEdit>(&w, "edtCountry");
    country->setText(QStringLiteral("USA"));
    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(country, &leave);
    // The message names what was to be written: a single row here, "Rows 1-4" for the joint write
    // of Find. Each comes as one box, not as one for each line.
    QCOMPARE(shownTexts(), QStringList{"Row 4 of the envelope could not be written: the office went away"});

    // The window carries on.
    h.envelope->writeError.clear();
    action(&w, "actFind")->trigger();
    // Find writes the four rows again and replaces the "USA" typed before. This harness has no
    // address book, so the typed country is not kept as a correction and the source's text
    // returns.
    QCOMPARE(h.rec.rows[4], "United States");
}

void TestMainWindow::envelopeUpdatesNest()
{
    Harness h;
    MainWindow& w = h.create();
    h.rec.events.clear();
    {
        // An EnvelopeUpdate holds the writes back for as long as it lives, and when several are
        // nested the outermost one writes. The end of the inner block therefore leaves the log
        // empty, and the end of the outer one brings a single write with name, two empty lines and
        // country.
        const MainWindowTestAccess::EnvelopeUpdate outer(w);
        {
            const MainWindowTestAccess::EnvelopeUpdate inner(w);
            MainWindowTestAccess::setLine(w, EnvelopeLines::DestName, QStringLiteral("John Smith"));
        }
        MainWindowTestAccess::setLine(w, EnvelopeLines::Country, QStringLiteral("United States"));
        QCOMPARE(child<QLineEdit>(&w, "edtDestName")->text(), "John Smith"); // the boxes show it at once
        // Checked inside the outer block, after the inner one has ended. A version that wrote at
        // the end of any update would already have an entry here.
        QVERIFY(h.rec.writes().isEmpty());
    }
    QCOMPARE(h.rec.events, QStringList{Recorder::rowsWrite({"John Smith", "", "", "United States"})});

    // An update under which nothing changed writes nothing; outside one, a line writes its row.
    h.rec.events.clear();
    {
        const MainWindowTestAccess::EnvelopeUpdate unchanged(w);
    }
    MainWindowTestAccess::setLine(w, EnvelopeLines::Address1, QStringLiteral("225 Main Street"));
    QCOMPARE(h.rec.events, QStringList{"write:2:225 Main Street"});
}

void TestMainWindow::editBoxes_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("cursorAfter");

    QTest::newRow("lower case") << "" << 0 << "w1aw/p"
                                << "W1AW/P" << 6;
    // The text is put in capitals as a whole, yet the cursor stays with the typing: an x at
    // position 2 of "W1AW" gives "W1XAW" with the cursor at 3, and not at the end, where setting a
    // new text would leave it.
    QTest::newRow("typed in the middle") << "W1AW" << 2 << "x"
                                         << "W1XAW" << 3;
    // The capital form of this letter is the two letters SS, so one key press adds two characters.
    // The cursor has to end at 2; put back at its old place, it would stand between them.
    QTest::newRow("letter that grows") << "" << 0 << "\u00df"
                                       << "SS" << 2;
}

void TestMainWindow::editBoxes()
{
    QFETCH(QString, before);
    QFETCH(int, cursor);
    QFETCH(QString, typed);
    QFETCH(QString, after);
    QFETCH(int, cursorAfter);

    Harness h;
    MainWindow& w = h.create();
    QVERIFY(showWithoutLogin(w));
    auto* callsign = child<QLineEdit>(&w, "edtCallsign");
    callsign->setText(before);
    callsign->setFocus();
    QTRY_VERIFY(callsign->hasFocus());
    callsign->setCursorPosition(cursor);
    QTest::keyClicks(callsign, typed);
    QCOMPARE(callsign->text(), after);
    QCOMPARE(callsign->cursorPosition(), cursorAfter);

    // Name and address are kept as typed; every box has the input method off and selects all
    // when the focus comes from the keyboard or a click.
    QTest::keyClicks(child<QLineEdit>(&w, "edtDestName"), "abc");
    QCOMPARE(child<QLineEdit>(&w, "edtDestName")->text(), "abc");
    for (const char* name : {"edtCallsign", "edtDestName", "edtAddress1", "edtAddress2", "edtCountry"}) {
        auto* edit = child<QLineEdit>(&w, name);
        QVERIFY2(!edit->testAttribute(Qt::WA_InputMethodEnabled), name);
        // Each box gets some text so that a selection can be seen at all: in an empty box
        // selectedText() is empty with or without select-all.
        edit->setText("Some text");
    }
    callsign->setFocus();
    QTest::keyClick(callsign, Qt::Key_Tab, Qt::NoModifier);
    QTRY_VERIFY(child<QLineEdit>(&w, "edtDestName")->hasFocus());
    QTRY_COMPARE(child<QLineEdit>(&w, "edtDestName")->selectedText(), "Some text");
    // A mouse click sets the cursor after the focus has arrived and would drop a selection made at
    // that moment. The test thus checks that the whole text is still selected once the click is
    // over.
    QTest::mouseClick(child<QLineEdit>(&w, "edtCountry"), Qt::LeftButton, {}, QPoint(5, 5));
    QTRY_COMPARE(child<QLineEdit>(&w, "edtCountry")->selectedText(), "Some text");
}

void TestMainWindow::enterRunsFind_data()
{
    QTest::addColumn<QString>("box");
    for (const char* box : {"edtCallsign", "edtDestName", "edtAddress1", "edtAddress2", "edtCountry"})
        QTest::newRow(box) << box;
}

void TestMainWindow::enterRunsFind()
{
    QFETCH(QString, box);

    Harness h;
    h.loggedIn = true;
    MainWindow& w = h.create();
    QVERIFY(showWithoutLogin(w));
    QVERIFY(child<QPushButton>(&w, "btnFind")->isDefault());
    auto* callsign = child<QLineEdit>(&w, "edtCallsign");
    callsign->setText("W1AW");
    auto* edit = child<QLineEdit>(&w, box.toLatin1().constData());
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    QTest::keyClick(edit, Qt::Key_Return);
    // Exactly one lookup, for each of the boxes. If the box and the default button both acted on
    // the key, the log would show the callsign twice.
    QCOMPARE(h.rec.events.filter("lookup:"), QStringList{"lookup:W1AW"});
    // Ready for the next callsign.
    QTRY_VERIFY(callsign->hasFocus());
    QTRY_COMPARE(callsign->selectedText(), "W1AW");
}

void TestMainWindow::accessibilityAndLayout()
{
    Harness h;
    h.loggedIn = true;
    h.setupSite = [](FakeSite& site) { site.lookupResult = station(); };
    MainWindow& w = h.create();
    const QMap<QString, QString> names = {
        {"edtCallsign", "Callsign"}, {"edtDestName", "Name"},   {"edtAddress1", "Address1"},
        {"edtAddress2", "Address2"}, {"edtCountry", "Country"}, {"cbxPrintCallsign", "Print Callsign ?"},
        {"btnFind", "Find"},         {"btnPrint", "Print"},
    };
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(child(&w, it.key().toLatin1().constData()));
        QVERIFY(face);
        QCOMPARE(face->text(QAccessible::Name), it.value());
    }
    child<QLineEdit>(&w, "edtCallsign")->setText("W1AW");
    action(&w, "actFind")->trigger();
    for (const char* label : {"lblQslInfo", "lblQslByMail", "lblQslByEQsl", "lblUserLotw"}) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(child(&w, label));
        // A value label is announced by its value, not by a fixed name, so the accessible name has
        // to follow the text that the lookup put there.
        QCOMPARE(face->text(QAccessible::Name), child<QLabel>(&w, label)->text());
    }
    // The loop above compares two texts that could both be empty. This fixed value shows that the
    // lookup really filled the labels.
    QCOMPARE(QAccessible::queryAccessibleInterface(child(&w, "lblQslByEQsl"))->text(QAccessible::Name), "No");

    // Tab order: the boxes top to bottom, so that a name typed after Tab lands in Name, then the
    // check box and the buttons.
    const QStringList order = {"edtCallsign", "edtDestName",      "edtAddress1", "edtAddress2",
                               "edtCountry",  "cbxPrintCallsign", "btnFind",     "btnPrint"};
    QStringList chain;
    QWidget* at = child(&w, "edtCallsign");
    // The focus chain is a ring, so the walk ends when it is back at edtCallsign. The test of the
    // condition has to come last, because the start is also the end; widgets outside the list,
    // such as labels, are passed over.
    do {
        if (order.contains(at->objectName()))
            chain << at->objectName();
        at = at->nextInFocusChain();
    } while (at != child(&w, "edtCallsign"));
    QCOMPARE(chain, order);

    // Colours of the design.
    for (const char* blue : {"lblCallsign", "lblDestName", "lblAddress1", "lblAddress2", "lblCountry",
                             "lblPrintCallsign", "Label1", "Label2", "Label3", "Label4"})
        QCOMPARE(child(&w, blue)->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    QCOMPARE(child(&w, "lblAbout")->palette().color(QPalette::WindowText), QColor(128, 0, 0));
    QCOMPARE(child<QLabel>(&w, "lblAbout")->text(), "Ver "); // this file has no version record
    // Fixed size, no maximise box.
    QCOMPARE(w.minimumSize(), w.maximumSize());
    QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(w.windowFlags() & Qt::WindowMinimizeButtonHint);
}

void TestMainWindow::openAction()
{
    Harness h;
    MainWindow& w = h.create();
    // An empty file is enough: the dialog needs something on disk to select, and the fake envelope
    // answers the opening without reading it.
    QFile other(h.dir.filePath("Other envelope.docx"));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.close();
    QStringList filters;
    QString suffix;
    QString folder;
    QStringList preselected;
    h.rec.events.clear();

    // Cancel changes nothing.
    whenModal<QFileDialog>([](QFileDialog* d) { d->reject(); });
    action(&w, "actOpen")->trigger();
    QVERIFY(h.rec.events.isEmpty());
    QVERIFY(w.docFileOpened());

    // The dialog's state is read before selectFile() changes the selection. It is copied out and
    // compared later, as a failing QCOMPARE inside the lambda would leave the lambda and not the
    // test.
    whenModal<QFileDialog>([&](QFileDialog* d) {
        filters = d->nameFilters();
        suffix = d->defaultSuffix();
        folder = d->directory().absolutePath();
        preselected = d->selectedFiles();
        d->selectFile(other.fileName());
        // QFileDialog makes accept() protected, while it is public in QDialog. The call goes
        // through the base class and, being virtual, still runs the file dialog's own version.
        static_cast<QDialog*>(d)->accept();
    });
    MainWindowTestAccess::setLine(w, EnvelopeLines::Country, "Japan");
    // Setting the country has just written row 4 of the old document. The log starts empty here,
    // so that "Japan" counts where it belongs, in the rows written to the new document.
    h.rec.events.clear();
    action(&w, "actOpen")->trigger();
    QCOMPARE(filters, QStringList({"Text documents (*.odt *.ott *.fodt *.docx *.docm *.dotx *.dotm *.doc *.dot *.rtf "
                                   "*.wpd *.sxw)",
                                   "All files (*)"}));
    QCOMPARE(suffix, "docx");
    QCOMPARE(folder, QDir(h.dir.path()).absolutePath());
    QCOMPARE(preselected, QStringList{h.defaultDocument()});
    // The fields typed before land in the new document.
    QCOMPARE(h.rec.events,
             QStringList({"close", "open:Other envelope.docx", Recorder::rowsWrite({"", "", "", "Japan"})}));
    QCOMPARE(w.docFileName(), other.fileName());
    QCOMPARE(w.windowTitle(), "Quorlet - (Other envelope.docx)");

    // A document that does not fit leaves none open, and the caption says so.
    h.envelope->openResults.insert("Envelope D2U.docx", {EnvelopeOpen::Status::ShortTable, {}});
    whenModal<QFileDialog>([&h](QFileDialog* d) {
        d->selectFile(h.defaultDocument());
        static_cast<QDialog*>(d)->accept();
    });
    // The temporary object creates the default document as an empty file and closes it at the end
    // of the statement. The handler above was set up before, but it runs inside the next
    // trigger(), when the file is there.
    QFile(h.defaultDocument()).open(QIODevice::WriteOnly);
    action(&w, "actOpen")->trigger();
    QVERIFY(!w.docFileOpened());
    QCOMPARE(shownTexts(), QStringList{"(205)1st table of Document does not fit the Quorlet format"});
    QCOMPARE(w.windowTitle(), "Quorlet");
}

void TestMainWindow::settingsRoundTrip()
{
    // One harness serves both windows, so the second one reads the settings file that the first
    // one wrote to the same folder.
    Harness h;
    {
        MainWindow& w = h.create();
        whenModal<LoginDialog>([](LoginDialog* dialog) {
            child<QCheckBox>(dialog, "cbxShowPassword")->click();
            child<QLineEdit>(dialog, "edtUserName")->setText("w1aw");
            child<QLineEdit>(dialog, "edtPassword")->setText("secret");
            child<QPushButton>(dialog, "btnLogin")->click();
        });
        action(&w, "actLogin")->trigger();
        child<QCheckBox>(&w, "cbxPrintCallsign")->setChecked(true);
        w.move(30, 40);
        // Stands for an office window that the user has moved; the main window stores its place on
        // closing. The four numbers all differ, so swapped values, such as height for width, would
        // be noticed.
        h.rec.window = WordWindow{WordWindow::Normal, 11, 22, 333, 444};
        w.close();
        QCOMPARE(h.window->isVisible(), false);
    }
    h.window.reset();
    // A new recorder forgets the place set above. The numbers 11, 22, 333 and 444 can then reach
    // it just from the settings file, when the second window places the office.
    h.rec = Recorder{};
    MessageBox::clearShown();

    MainWindow& again = h.create();
    QCOMPARE(again.pos(), QPoint(30, 40));
    QCOMPARE(again.userName(), "W1AW");
    QVERIFY(again.showPassword());
    QVERIFY(child<QCheckBox>(&again, "cbxPrintCallsign")->isChecked());
    QCOMPARE(h.rec.window.top, 11);
    QCOMPARE(h.rec.window.left, 22);
    QCOMPARE(h.rec.window.height, 333);
    QCOMPARE(h.rec.window.width, 444);
    QVERIFY(MessageBox::shown().isEmpty());
    // The stored flag shows at start, and the first click clears it.
    QVERIFY(showWithoutLogin(again));
    QTest::mouseClick(child<QLabel>(&again, "lblPrintCallsign"), Qt::LeftButton);
    QVERIFY(!again.printCallsign());
}

void TestMainWindow::storedWindowPlace_data()
{
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("left");
    QTest::addColumn<WordWindow>("office"); // where the office window is
    QTest::addColumn<QString>("placed");    // kept, beside (the envelope) or centred

    // The order is state, top, left, height, width, so this is a window 400 wide and 300 high in
    // the top left corner, with free room on its right.
    const WordWindow leftHalf{WordWindow::Normal, 0, 0, 300, 400};
    QTest::newRow("on screen") << 40 << 30 << leftHalf << "kept";
    // Zero is a real place and has to be kept; it is -1 that stands for a place not yet stored.
    QTest::newRow("top left corner") << 0 << 0 << leftHalf << "kept";
    QTest::newRow("off the right edge") << 40 << 5000 << leftHalf << "beside";
    QTest::newRow("never stored") << -1 << -1 << leftHalf << "beside";
    QTest::newRow("never stored, office on the right")
        << -1 << -1 << WordWindow{WordWindow::Normal, 0, 400, 300, 400} << "beside";
    QTest::newRow("never stored, office as large as the screen")
        << -1 << -1 << WordWindow{WordWindow::Maximized, 0, 0, 600, 800} << "beside";
    // A minimised office window takes up no room that one could stand beside, so its rectangle is
    // ignored and the middle of the screen is used.
    QTest::newRow("never stored, office minimised")
        << -1 << -1 << WordWindow{WordWindow::Minimized, 0, 0, 300, 400} << "centred";
}

void TestMainWindow::storedWindowPlace()
{
    QFETCH(int, top);
    QFETCH(int, left);
    QFETCH(WordWindow, office);
    QFETCH(QString, placed);

    Harness h;
    h.writeSettings(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root><quorlet><Top Type=\"9\">%1</Top>"
                                   "<Left Type=\"9\">%2</Left></quorlet></root>\n")
                        .arg(top)
                        .arg(left)
                        .toUtf8());
    h.setupEnvelope = [office](FakeEnvelope& e) { e.placedWindow = office; };
    MainWindow& w = h.create();
    // Placed for the size it is shown at, which start-up may still change after the settings
    // are read.
    QVERIFY(showWithoutLogin(w));
    const QScreen* screen = QGuiApplication::primaryScreen();
    // pos() counts from the corner of the window frame, so the size used in the calculations has
    // to include the frame too. size() would leave out the title bar and borders.
    const QSize outer = w.frameGeometry().size();
    const QRect officeRect(office.left, office.top, office.width, office.height);
    if (placed == "kept") {
        QCOMPARE(w.pos(), QPoint(left, top));
    } else if (placed == "centred") {
        const QRect area = screen->geometry();
        // The free space is halved and added to the edge of the screen: for an area 800 wide that
        // starts at 0 and a window 300 wide, x is 0 + (800 - 300) / 2 = 250.
        QCOMPARE(w.pos(), QPoint(area.left() + (area.width() - outer.width()) / 2,
                                 area.top() + (area.height() - outer.height()) / 2));
    } else {
        // The expected place comes from the program's own function, so this line checks that it
        // was given the right rectangles. Whether the result makes sense is left to the overlap
        // check that follows for a normal office window.
        QCOMPARE(w.pos(), placeBesideEnvelope(officeRect, outer, screen->availableGeometry()));
        // Where there is room beside the office window, the window covers none of it.
        if (office.state == WordWindow::Normal)
            QVERIFY(!QRect(w.pos(), outer).intersects(officeRect));
    }
}

void TestMainWindow::unusableSettingsFileIsReported()
{
    Harness h;
    // A folder where the file should be: unreadable, so the program starts on its defaults.
    QVERIFY(QDir(h.dir.path()).mkdir("quorlet.XML"));
    MainWindow& w = h.create();
    QVERIFY(w.isOk());
    QCOMPARE(MessageBox::shown().size(), 1);
    QVERIFY(MessageBox::shown().constFirst().text.contains("quorlet.XML"));
    QCOMPARE(MessageBox::shown().constFirst().icon, QMessageBox::Warning);
    QCOMPARE(w.docFileName(), h.defaultDocument());

    // The folder is gone by the time the window closes: the write fails and says so.
    MessageBox::clearShown();
    // Removes the harness folder as a whole and not just the folder named quorlet.XML, so there is
    // no place left in which the settings file could be created.
    QVERIFY(QDir(h.dir.path()).removeRecursively());
    w.close();
    QCOMPARE(MessageBox::shown().size(), 1);
    QVERIFY(MessageBox::shown().constFirst().text.contains("quorlet.XML"));
    QVERIFY(h.rec.events.contains("end")); // the rest of the close went on
}

// Run from a build tree where an earlier version kept its settings, the window takes them over into the
// config folder, so My station survives the next clean rebuild, opens the book beside them there, and
// says where both went in one box, once.
void TestMainWindow::settingsTakenOverFromABuildTree()
{
    QTemporaryDir config;
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    // The old value is put back even when a check fails. An unset variable reads as a null
    // QByteArray and has to be unset again, since an empty value is something else. The harness is
    // declared after the guard, so its window is destroyed while the test's config folder is still
    // in force.
    const auto restore = qScopeGuard([&oldConfig] {
        if (oldConfig.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", oldConfig);
    });
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    const QString taken = config.filePath(QStringLiteral("tst_mainwindow/quorlet.XML"));

    Harness h;
    // The presence of CMakeCache.txt is what makes the folder count as a build tree; it may be
    // empty. The other cases have no such file, and their settings stay in the harness folder.
    QFile cache(h.dir.filePath(QStringLiteral("CMakeCache.txt")));
    QVERIFY(cache.open(QIODevice::WriteOnly));
    cache.close();
    h.writeSettings("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root><quorlet><MyStation><Call Type=\"10\">DL1ABC"
                    "</Call></MyStation></quorlet></root>\n");
    const QString bookNote = QStringLiteral("The address book was moved to its place.");
    int opened = 0;
    h.openBook = [&](const QString&) {
        MainWindow::OpenedAddressBook book;
        book.book = std::make_unique<FakeBook>();
        // The note comes with the first opening alone, as a move happens once. The second window
        // opens the book again without a note and has to start without a box.
        if (opened++ == 0)
            book.note = bookNote;
        return book;
    };
    MainWindow& w = h.create();
    QVERIFY(w.isOk());
    QCOMPARE(w.myStation().call, QStringLiteral("DL1ABC"));
    QCOMPARE(h.bookAskedFor, taken);
    // Moved, not copied: the old file is gone. If it were left behind, there would be two sets of
    // settings and it would be unclear which one counts.
    QVERIFY(!QFileInfo::exists(h.settingsFile()));
    QCOMPARE(MessageBox::shown().size(), 1);
    QCOMPARE(MessageBox::shown().constFirst().icon, QMessageBox::Information);
    QCOMPARE(MessageBox::shown().constFirst().text,
             QStringLiteral("The settings were moved out of the build folder, where a clean rebuild deletes them, to "
                            "%1.\n\n%2")
                 .arg(taken, bookNote));

    // Written back where they were read, and not said again.
    w.close();
    h.window.reset();
    QVERIFY(!QFileInfo::exists(h.settingsFile()));
    MessageBox::clearShown();
    // The harness folder still looks like a build tree, but its settings have gone. The second
    // window finds the call in the config folder, so there is nothing to move and nothing to
    // report.
    QCOMPARE(h.create().myStation().call, QStringLiteral("DL1ABC"));
    QCOMPARE(MessageBox::shown().size(), 0);
}

void TestMainWindow::longTextsKeepTheWindowSize()
{
    Harness h;
    h.loggedIn = true;
    MainWindow& w = h.create();
    QVERIFY(showWithoutLogin(w));
    const QSize size = w.size();

    // A station with a long QSL route, and a long company name in the about line.
    LookupResult result = station();
    // Three repeats make the text wider than the label. The tags and the ampersand are in it
    // because the tooltip is read as HTML, where they come out unchanged just when they have been
    // escaped.
    const QString route = QStringLiteral("via EA5XYZ, <b>direct</b> only with SASE & 2 USD, no bureau, ").repeated(3);
    result.qsl->route = route;
    h.site->lookupResult = result;
    child<QLineEdit>(&w, "edtCallsign")->setText("EA1ABC");
    action(&w, "actFind")->trigger();
    MainWindowTestAccess::setCompanyName(
        w, QStringLiteral("The Very Long Name Of A Radio Club And Its Software Group Ltd."));
    // A changed label text asks for a new layout through a posted event. It has to be handled
    // before the size is read, or the test would measure the window before it had a chance to
    // grow.
    QCoreApplication::processEvents();

    QCOMPARE(w.size(), size);
    const auto* label = child<QLabel>(&w, "lblQslInfo");
    // The label keeps the full route even though it cannot show it, so text() has to give back the
    // whole string and not a shortened one.
    QCOMPARE(label->text(), route);
    // What does not fit is still there to read, as it came.
    QCOMPARE(QTextDocumentFragment::fromHtml(label->toolTip()).toPlainText(), route);
    QVERIFY(label->geometry().right() < w.width());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
