// The real main window on the real parts: the site session talks HTTPS to the loopback stand-in of
// the callsign site (trusted through the test CA), the envelope session drives a visible LibreOffice
// under Xvfb, and printing goes through the system's CUPS scheduler. One office serves the whole
// class. A document of the user's stays open in it, so that closing a window leaves the office
// running; only the last test lets it quit.

#include "Cups.h"
#include "FakeSiteServer.h"
#include "Harness.h"
#include "Office.h"
#include "SitePages.h"
#include "envelope/LibreOfficeSession.h"
#include "queue/QueueModel.h"
#include "settings/StoredSettings.h"
#include "site/SiteSession.h"
#include "ui/MessageBoxes.h"
#include "ui/QueueWindow.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>

#include <csignal>
#include <memory>

using namespace quorlet;
using namespace quorlet::test;

namespace {

// A queue of this test's own that holds its jobs, so that no other test's job is taken for ours.
const QString kQueue = QStringLiteral("quorlet-window-held");
const QString kTemplate = QStringLiteral("Envelope D2U.docx");
const QString kPrintToFile = QStringLiteral("Print to File (PDF)");
const char* const kBoxes[] = {"edtDestName", "edtAddress1", "edtAddress2", "edtCountry"};

// The station as the site writes its page (an entity included), and as the window and the
// envelope show it.
PageFields stationPage()
{
    PageFields page;
    page.name = QStringLiteral("Jörg O&#39;Neill");
    page.callsign = QStringLiteral("DL1ABC");
    page.address1 = QStringLiteral("Hauptstraße 1");
    page.address2 = QStringLiteral("12345 Köln");
    page.country = QStringLiteral("Germany");
    return page;
}
const QStringList kStation = {QStringLiteral("Jörg O'Neill"), QStringLiteral("Hauptstraße 1"),
                              QStringLiteral("12345 Köln"), QStringLiteral("Germany")};
const QStringList kQsl = {QStringLiteral("via DARC bureau"), QStringLiteral("Yes"), QStringLiteral("No"),
                          QStringLiteral("Yes")};

QStringList fields(const MainWindow& w)
{
    QStringList texts;
    for (const char* box : kBoxes)
        texts << child<QLineEdit>(&w, box)->text();
    return texts;
}

QStringList qslLabels(const MainWindow& w)
{
    return {child<QLabel>(&w, "lblQslInfo")->text(), child<QLabel>(&w, "lblQslByMail")->text(),
            child<QLabel>(&w, "lblQslByEQsl")->text(), child<QLabel>(&w, "lblUserLotw")->text()};
}

// The session gives the reason and the window the sentence: the subject of a message (the file,
// the printer) is named once, not again by a reason that is a sentence of its own.
bool namesOnce(const QString& text, const QString& subject)
{
    return text.count(subject) == 1;
}

// Key presses that carry `text`, one character each (QTest::keyClicks takes ASCII only).
void typeText(QWidget* widget, const QString& text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Types into an edit box of the window as the user would, then leaves the box with Tab.
bool typeInto(MainWindow& w, const char* box, const QString& text)
{
    if (!w.isActiveWindow()) {
        w.activateWindow();
        if (!QTest::qWaitForWindowActive(&w, 20000))
            return false;
    }
    auto* edit = child<QLineEdit>(&w, box);
    edit->setFocus(Qt::TabFocusReason); // selects what the box holds, so typing replaces it
    if (!QTest::qWaitFor([edit] { return edit->hasFocus(); }, 20000))
        return false;
    typeText(edit, text);
    QTest::keyClick(edit, Qt::Key_Tab);
    return QTest::qWaitFor([edit] { return !edit->hasFocus(); }, 20000) && edit->text() == text;
}

// Shows the window and answers the login dialog that opens right after it: types the account and
// clicks Login; a dialog that stays open after that is cancelled. False when no dialog came.
bool showAndLogin(MainWindow& w, const QString& user, const QString& password, bool* dialogStayed = nullptr)
{
    struct State
    {
        bool done = false;
        bool stayed = false;
    };
    const auto state = std::make_shared<State>();
    whenModal<LoginDialog>(
        [state, user, password](LoginDialog* dialog) {
            auto* name = child<QLineEdit>(dialog, "edtUserName");
            name->selectAll();
            QTest::keyClicks(name, user);
            QTest::keyClicks(child<QLineEdit>(dialog, "edtPassword"), password);
            QTest::mouseClick(child<QPushButton>(dialog, "btnLogin"), Qt::LeftButton);
            // The login is on its way; the dialog closes, or says why not, once the site has answered.
            const QPointer<LoginDialog> open(dialog);
            if (!QTest::qWaitFor([open] { return !open || !open->loggingIn(); }, 30000))
                QTest::qFail("the login did not end", __FILE__, __LINE__);
            state->stayed = open && open->isVisible();
            if (state->stayed)
                open->reject();
            state->done = true;
        },
        60000);
    w.show();
    const bool done = QTest::qWaitFor([state] { return state->done; }, 90000);
    if (dialogStayed)
        *dialogStayed = state->stayed;
    return done;
}

// Answers the print dialog with `printer`; false when it has no such printer.
std::shared_ptr<bool> choosePrinter(const QString& printer)
{
    const auto chosen = std::make_shared<bool>(false);
    whenModal<QPrintDialog>(
        [chosen, printer](QPrintDialog* dialog) {
            auto* box = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
            const int at = box ? box->findText(printer) : -1;
            *chosen = at >= 0;
            if (*chosen) {
                box->setCurrentIndex(at);
                static_cast<QDialog*>(dialog)->accept();
            } else {
                dialog->reject();
            }
        },
        30000);
    return chosen;
}

// A log of `count` stations owed a card, each with its address in the log.
QByteArray owedLog(int count)
{
    const auto field = [](const char* name, const QByteArray& value) {
        return '<' + QByteArray(name) + ':' + QByteArray::number(value.size()) + '>' + value;
    };
    QByteArray log = "<EOH>\r\n";
    for (int k = 1; k <= count; ++k)
        log += field("CALL", "W" + QByteArray::number(k) + "XYZ") + field("QSO_DATE", "20240102") +
               field("QSL_SENT", "R") +
               field("ADDRESS", "Operator " + QByteArray::number(k) + "\r\n" + QByteArray::number(k) +
                                    " Main Street\r\nTown " + QByteArray::number(k) + "\r\nUSA") +
               "<EOR>\r\n";
    return log;
}

CannedResponse goodLogin()
{
    return CannedResponse::redirect("/", "xf_session=abc123; path=/; secure; HttpOnly");
}

CannedResponse stationAnswer()
{
    return CannedResponse::page(lookupPage(stationPage()).toUtf8());
}

} // namespace

class tst_IntegrationWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void startsOnTheOffice_data();
    void startsOnTheOffice();
    void openActionWritesTheFieldsTypedBefore();
    void usersCloseOfTheEnvelopeIsRefused_data();
    void usersCloseOfTheEnvelopeIsRefused();
    void loginThroughTheDialog_data();
    void loginThroughTheDialog();
    void findFillsTheWindowAndTheEnvelope();
    void printsThroughTheDialog_data();
    void printsThroughTheDialog();
    void aCrashedOfficeIsReplaced();
    void closedWhileEnvelopesAreMade_data();
    void closedWhileEnvelopesAreMade();
    void aStoppedOfficeLeavesTheWindowAnswering_data();
    void aStoppedOfficeLeavesTheWindowAnswering();
    // Last: its last row lets the office quit.
    void closeWritesTheSettingsAndEndsTheSession_data();
    void closeWritesTheSettingsAndEndsTheSession();

private:
    // Builds the real window on the real sessions, with its program file in a folder of its own that
    // holds a copy of `templateName` (none when empty) as the default document.
    MainWindow& start(const QString& templateName, const StoredSettings* stored = nullptr,
                      const QString& siteAddress = {}, const OfficeProcess* otherOffice = nullptr);
    QString document() const { return dir->filePath(kTemplate); }
    QString settingsFile() const { return dir->filePath(QStringLiteral("quorlet.XML")); }

    OfficeProcess office;
    OfficeProbe probe;
    FakeSiteServer site;
    QTemporaryDir userFolder;
    QTemporaryDir noData;
    QString userDocument; // the user's own, open in the office from the start
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<MainWindow> window;
};

void tst_IntegrationWindow::initTestCase()
{
    MessageBox::answerInAdvance(true);
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QVERIFY2(office.isVisible(), "needs DISPLAY (register the test with DISPLAY)");
    QVERIFY2(!cups::defaultPrinter().isEmpty(), "needs the cups fixture");
    // Before the office starts: it knows only the queues that exist by then.
    int exitCode = 0;
    const QString said =
        runTool(QStringLiteral("lpadmin"),
                {QStringLiteral("-p"), kQueue, QStringLiteral("-v"), QStringLiteral("cups-pdf:/"), QStringLiteral("-E"),
                 QStringLiteral("-P"), QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd")},
                &exitCode);
    QVERIFY2(exitCode == 0, qPrintable(said));
    runTool(QStringLiteral("cupsdisable"), {kQueue}, &exitCode);
    QCOMPARE(exitCode, 0);
    cups::cancelJobs(kQueue);

    QString error;
    QVERIFY2(office.start(&error), qPrintable(error));
    QVERIFY2(probe.connect(office.pipeName(), &error), qPrintable(error));
    // The window looks for its default envelope in the data folders too, where the package test may
    // have installed one meanwhile; these cases decide what the folder holds. Set only now, so the
    // office itself starts with the usual data folders.
    qputenv("XDG_DATA_HOME", noData.path().toLocal8Bit());
    qputenv("XDG_DATA_DIRS", noData.path().toLocal8Bit());
    userDocument = copyTemplate(QStringLiteral("no-table"), userFolder.path(), QStringLiteral("Letter.docx"));
    QVERIFY2(probe.open(userDocument, &error), qPrintable(error));
    QVERIFY2(site.listen(), qPrintable(site.errorString()));
}

void tst_IntegrationWindow::cleanupTestCase()
{
    window.reset();
    probe.disconnect();
    office.stop();
    cups::cancelJobs(kQueue);
    runTool(QStringLiteral("lpadmin"), {QStringLiteral("-x"), kQueue});
    // Lets Qt finish the TLS teardown before LeakSanitizer looks.
    site.close();
    QTest::qWait(300);
}

void tst_IntegrationWindow::init()
{
    MessageBox::answerInAdvance(true); // no answer left over from the case before
    MessageBox::clearShown();
    site.closeConnections();
    site.clearAnswers();
    site.clearRequests();
    dir = std::make_unique<QTemporaryDir>();
}

void tst_IntegrationWindow::cleanup()
{
    if (window) {
        // An offer to mark envelopes made sent is left unanswered: the log stays as it is.
        MessageBox::queueAnswer(QMessageBox::No);
        window->close();
        window.reset();
    }
    // What a test left open in the office, but the user's own document.
    const QString keep = OfficeProbe::canonical(userDocument);
    for (const QString& path : probe.documents()) {
        if (!path.isEmpty() && path != keep)
            probe.close(path);
    }
    cups::cancelJobs(kQueue);
}

MainWindow& tst_IntegrationWindow::start(const QString& templateName, const StoredSettings* stored,
                                         const QString& siteAddress, const OfficeProcess* otherOffice)
{
    if (!templateName.isEmpty() && copyTemplate(templateName, dir->path(), kTemplate).isEmpty())
        qFatal("no template %s", qPrintable(templateName));
    if (stored && !writeStoredSettings(settingsFile(), QStringLiteral("quorlet"), *stored, {}).isEmpty())
        qFatal("cannot write the settings");

    MainWindow::Sessions sessions;
    const QString base = siteAddress.isEmpty() ? site.baseAddress() : siteAddress;
    sessions.site = [base] {
        SiteSession::Options options;
        options.baseAddress = base;
        options.extraCaCertificates = FakeSiteServer::caCertificates();
        return std::make_unique<SiteSession>(options);
    };
    const LibreOfficeSession::Options officeOptions = (otherOffice ? otherOffice : &office)->sessionOptions();
    sessions.envelope = [officeOptions] { return std::make_unique<LibreOfficeSession>(officeOptions); };
    window = std::make_unique<MainWindow>(sessions, dir->filePath(QStringLiteral("quorlet")));
    // The office starts on the window's worker; the window's start-up ends once it has answered.
    if (!QTest::qWaitFor([this] { return window->startUpDone(); }, 120000))
        qFatal("the window's start-up did not end");
    return *window;
}

void tst_IntegrationWindow::startsOnTheOffice_data()
{
    QTest::addColumn<QString>("templateName");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<QString>("message"); // how it begins; %1 is the document

    QTest::newRow("envelope") << "envelope" << true << "";
    QTest::newRow("three rows") << "three-rows" << false
                                << "(205)1st table of Document does not fit the Quorlet format";
    QTest::newRow("no table") << "no-table" << false << "(204)Document does not fit the Quorlet format";
    QTest::newRow("damaged") << "damaged" << false << "(207)Document \"%1\" can not be opened: ";
}

void tst_IntegrationWindow::startsOnTheOffice()
{
    QFETCH(QString, templateName);
    QFETCH(bool, opened);
    QFETCH(QString, message);

    MainWindow& w = start(templateName);
    QVERIFY(w.isOk());
    QCOMPARE(w.docFileOpened(), opened);
    if (message.isEmpty()) {
        QVERIFY2(MessageBox::shown().isEmpty(), qPrintable(shownTexts().join(u'\n')));
    } else {
        QCOMPARE(MessageBox::shown().size(), 1);
        const MessageBox::Shown box = MessageBox::shown().constFirst();
        QVERIFY2(box.text.startsWith(message.contains(QLatin1String("%1"))
                                         ? message.arg(QDir::toNativeSeparators(document()))
                                         : message),
                 qPrintable(box.text));
        QCOMPARE(box.caption, QStringLiteral("Confirming"));
        if (message.contains(QLatin1String("%1")))
            QVERIFY2(namesOnce(box.text, kTemplate), qPrintable(box.text));
    }
    QCOMPARE(w.windowTitle(), opened ? QStringLiteral("Quorlet - (Envelope D2U.docx)") : QStringLiteral("Quorlet"));
    // A document that does not fit stays open in the office, as the user may want to mend it; a
    // damaged one never opened.
    QCOMPARE(probe.isOpen(document()), templateName != QLatin1String("damaged"));
    const QStringList before = probe.tableTexts(document());
    QVERIFY(showWithoutLogin(w));

    const QStringList typed = {QStringLiteral("Jörg Ørsted"), QStringLiteral("Hauptstraße 1"),
                               QStringLiteral("12345 Köln"), QStringLiteral("GERMANY")};
    for (int i = 0; i < 4; ++i)
        QVERIFY2(typeInto(w, kBoxes[i], typed[i]), kBoxes[i]);
    QCOMPARE(fields(w), typed);
    if (opened) {
        QTRY_COMPARE_WITH_TIMEOUT(probe.tableTexts(document()).mid(0, 4), typed, 10000);
        // Nothing for the office to ask about when the document closes.
        QVERIFY(!probe.isModified(document()));
        return;
    }

    // Without a document the window goes on working, and leaves the office alone.
    site.setAnswer("/login", goodLogin());
    site.setAnswer("/lookup", stationAnswer());
    loginAs(w, QStringLiteral("W1AW"), QStringLiteral("s3cret"));
    child<QLineEdit>(&w, "edtCallsign")->setText(QStringLiteral("DL1ABC"));
    QTest::mouseClick(child<QPushButton>(&w, "btnFind"), Qt::LeftButton);
    waitForLookup(w);
    QCOMPARE(fields(w), kStation);
    QCOMPARE(qslLabels(w), kQsl);
    QTRY_COMPARE_WITH_TIMEOUT(probe.tableTexts(document()), before, 10000);
    QVERIFY(w.isVisible());
    QCOMPARE(MessageBox::shown().size(), 1);
}

void tst_IntegrationWindow::openActionWritesTheFieldsTypedBefore()
{
    // No default document in the folder: the window starts without one, silently.
    MainWindow& w = start(QString());
    QVERIFY(w.isOk());
    QVERIFY(!w.docFileOpened());
    QVERIFY2(MessageBox::shown().isEmpty(), qPrintable(shownTexts().join(u'\n')));
    QVERIFY(showWithoutLogin(w));
    const QStringList typed = {QStringLiteral("Ann O'Hara"), QStringLiteral("PO Box 7"), QStringLiteral("Dublin 4"),
                               QStringLiteral("IRELAND")};
    for (int i = 0; i < 4; ++i)
        QVERIFY2(typeInto(w, kBoxes[i], typed[i]), kBoxes[i]);

    const QString chosen = copyTemplate(QStringLiteral("envelope"), dir->path(), QStringLiteral("Chosen.docx"));
    whenModal<QFileDialog>(
        [chosen](QFileDialog* dialog) {
            dialog->selectFile(chosen);
            static_cast<QDialog*>(dialog)->accept();
        },
        30000);
    action(&w, "actOpen")->trigger();

    QTRY_VERIFY_WITH_TIMEOUT(w.docFileOpened(), 30000);
    QCOMPARE(w.docFileName(), chosen);
    QCOMPARE(w.windowTitle(), QStringLiteral("Quorlet - (Chosen.docx)"));
    QTRY_COMPARE_WITH_TIMEOUT(probe.tableTexts(chosen).mid(0, 4), typed, 10000);
    QVERIFY2(MessageBox::shown().isEmpty(), qPrintable(shownTexts().join(u'\n')));
}

void tst_IntegrationWindow::usersCloseOfTheEnvelopeIsRefused_data()
{
    QTest::addColumn<QString>("folder"); // of the document the user closes; empty: the envelope
    QTest::addColumn<QString>("fileName");

    QTest::newRow("the envelope") << ""
                                  << "";
    QTest::newRow("another document") << "others"
                                      << "letter.docx";
    QTest::newRow("same name, other folder") << "others" << kTemplate;
}

void tst_IntegrationWindow::usersCloseOfTheEnvelopeIsRefused()
{
    QFETCH(QString, folder);
    QFETCH(QString, fileName);

    MainWindow& w = start(QStringLiteral("envelope"));
    QTRY_VERIFY_WITH_TIMEOUT(w.docFileOpened(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(probe.isWindowVisible(document()), 30000);
    QString target = document();
    QString error;
    if (!folder.isEmpty()) {
        target = copyTemplate(QStringLiteral("no-table"), dir->filePath(folder), fileName);
        QVERIFY2(probe.open(target, &error), qPrintable(error));
        QVERIFY(probe.isOpen(target));
    }

    // File > Close in the office.
    QVERIFY2(probe.dispatch(target, QStringLiteral(".uno:CloseDoc"), &error), qPrintable(error));
    if (folder.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(MessageBox::shown().size(), 1, 30000);
        const MessageBox::Shown box = MessageBox::shown().constFirst();
        QCOMPARE(box.text, QStringLiteral("(210)Document can not be closed because they are used in 'Quorlet'"));
        QCOMPARE(box.caption, QStringLiteral("Error"));
        QCOMPARE(box.icon, QMessageBox::Critical);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!probe.isOpen(target), 30000);
    }

    // The envelope and its window stay, and the window goes on writing into it.
    QTRY_VERIFY_WITH_TIMEOUT(probe.isWindowVisible(document()), 30000);
    QVERIFY(probe.isOpen(document()));
    QTRY_VERIFY_WITH_TIMEOUT(w.docFileOpened(), 30000);
    MainWindowTestAccess::setLine(w, EnvelopeLines::Country, QStringLiteral("JAPAN"));
    QTRY_COMPARE_WITH_TIMEOUT(probe.tableTexts(document()).value(3), QStringLiteral("JAPAN"), 10000);
    // One close, at most one message.
    QTest::qWait(500);
    QCOMPARE(MessageBox::shown().size(), folder.isEmpty() ? 1 : 0);
}

void tst_IntegrationWindow::loginThroughTheDialog_data()
{
    QTest::addColumn<QString>("answer"); // how the site answers the login
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<QString>("message"); // how it begins

    QTest::newRow("redirect with a cookie") << "accepts" << true << "";
    QTest::newRow("failure page") << "rejects" << false << "(001)User name or password is different!";
    QTest::newRow("server stopped") << "stopped" << false << "(004)Cannot reach QRZ page: ";
}

void tst_IntegrationWindow::loginThroughTheDialog()
{
    QFETCH(QString, answer);
    QFETCH(bool, loggedIn);
    QFETCH(QString, message);

    QString address;
    if (answer == QLatin1String("stopped")) {
        FakeSiteServer gone;
        QVERIFY(gone.listen());
        address = gone.baseAddress();
        gone.close();
    } else if (answer == QLatin1String("accepts")) {
        site.setAnswer("/login", goodLogin());
    } else {
        site.setAnswer("/login", CannedResponse::page(
                                     "<html><body><p class=\"err\">Username or password incorrect</p></body></html>"));
    }
    MainWindow& w = start(QStringLiteral("envelope"), nullptr, address);

    bool dialogStayed = false;
    QVERIFY(showAndLogin(w, QStringLiteral("w1aw"), QStringLiteral("s3cret pw"), &dialogStayed));
    QCOMPARE(w.loggedIn(), loggedIn);
    QCOMPARE(dialogStayed, !loggedIn);
    QCOMPARE(w.windowTitle(), loggedIn ? QStringLiteral("Quorlet - W1AW(Envelope D2U.docx)")
                                       : QStringLiteral("Quorlet - (Envelope D2U.docx)"));
    QCOMPARE(action(&w, "actLogout")->isVisible(), loggedIn);
    if (message.isEmpty()) {
        QVERIFY2(MessageBox::shown().isEmpty(), qPrintable(shownTexts().join(u'\n')));
    } else {
        QCOMPARE(MessageBox::shown().size(), 1);
        const QString text = MessageBox::shown().constFirst().text;
        QVERIFY2(text.startsWith(message), qPrintable(text));
        QVERIFY2(text.size() > message.size() || !message.endsWith(QLatin1String(": ")), qPrintable(text));
        QVERIFY2(!text.contains(QLatin1String("s3cret")), qPrintable(text));
    }
    if (answer != QLatin1String("stopped")) {
        QCOMPARE(site.requests().size(), 1);
        const RecordedRequest& request = site.requests().constFirst();
        QCOMPARE(request.path, QByteArray("/login"));
        QVERIFY2(request.body.contains("username=W1AW&password=s3cret+pw"), request.body.constData());
    }
}

void tst_IntegrationWindow::findFillsTheWindowAndTheEnvelope()
{
    site.setAnswer("/login", goodLogin());
    site.setAnswer("/lookup", stationAnswer());
    StoredSettings stored;
    stored.userName = QStringLiteral("W1AW");
    stored.printCallsign = true;
    stored.docFileName = document();
    stored.myStation = {QStringLiteral("W1AW"), QStringLiteral("Hiram Percy Maxim"), QStringLiteral("225 Main St"),
                        QString(), QStringLiteral("Newington, CT 06111")};
    MainWindow& w = start(QStringLiteral("envelope"), &stored);
    QTRY_VERIFY_WITH_TIMEOUT(w.docFileOpened(), 30000);
    QVERIFY(w.printCallsign());
    // My station in the envelope's sender block, the emptied last paragraph where the gap closed.
    QCOMPARE(probe.bookmarkParagraphs(document(), QStringLiteral("QuorletSender")),
             QStringList({"W1AW", "Hiram Percy Maxim", "225 Main St", "Newington, CT 06111", ""}));
    QVERIFY(showAndLogin(w, QStringLiteral("w1aw"), QStringLiteral("s3cret")));
    QVERIFY(w.loggedIn());

    // The callsign typed, then Enter.
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w, 20000));
    auto* callsign = child<QLineEdit>(&w, "edtCallsign");
    callsign->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(callsign->hasFocus(), 20000);
    QTest::keyClicks(callsign, QStringLiteral("dl1abc"));
    QTest::keyClick(callsign, Qt::Key_Return);
    waitForLookup(w);

    QCOMPARE(site.requests().size(), 2);
    const RecordedRequest& lookup = site.requests().constLast();
    QCOMPARE(lookup.path, QByteArray("/lookup"));
    QCOMPARE(lookup.cookies().value("xf_session"), QByteArray("abc123"));
    QVERIFY2(lookup.body.contains("tquery=DL1ABC"), lookup.body.constData());
    QCOMPARE(fields(w), kStation);
    QCOMPARE(qslLabels(w), kQsl);
    QStringList rows = kStation;
    rows[0] += QStringLiteral("  DL1ABC");
    QTRY_COMPARE_WITH_TIMEOUT(probe.tableTexts(document()).mid(0, 4), rows, 10000);
    QVERIFY2(MessageBox::shown().isEmpty(), qPrintable(shownTexts().join(u'\n')));
    // Ready for the next callsign.
    QTRY_VERIFY(callsign->hasFocus());
    QCOMPARE(callsign->selectedText(), QStringLiteral("DL1ABC"));
}

void tst_IntegrationWindow::printsThroughTheDialog_data()
{
    QTest::addColumn<QString>("printer");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("printed");
    QTest::addColumn<QString>("message"); // how it begins

    QTest::newRow("capture queue, three copies asked") << kQueue << true << true << "";
    QTest::newRow("cancelled") << kQueue << false << false << "";
    QTest::newRow("refusing queue") << cups::RefusingQueue << true << false
                                    << "(212)The envelope could not be printed on " + cups::RefusingQueue + ": ";
    // What a user without a printer picks: the PDF file it names, as Export PDF writes it.
    QTest::newRow("print to file") << kPrintToFile << true << true << "";
}

void tst_IntegrationWindow::printsThroughTheDialog()
{
    QFETCH(QString, printer);
    QFETCH(bool, ok);
    QFETCH(bool, printed);
    QFETCH(QString, message);

    site.setAnswer("/login", goodLogin());
    site.setAnswer("/lookup", stationAnswer());
    MainWindow& w = start(QStringLiteral("two-pages"));
    QTRY_VERIFY_WITH_TIMEOUT(w.docFileOpened(), 30000);
    loginAs(w, QStringLiteral("W1AW"), QStringLiteral("s3cret"));
    child<QLineEdit>(&w, "edtCallsign")->setText(QStringLiteral("DL1ABC"));
    action(&w, "actFind")->trigger();
    waitForLookup(w);
    QTRY_COMPARE_WITH_TIMEOUT(probe.tableTexts(document()).mid(0, 4), kStation, 10000);
    const QString defaultBefore = cups::defaultPrinter();

    // The dialog as the user fills it: the printer (or the file), three copies, then OK or Cancel.
    const auto answered = std::make_shared<bool>(false);
    const QString pdf = dir->filePath(QStringLiteral("envelope.pdf"));
    whenModal<QPrintDialog>(
        [answered, printer, ok, pdf](QPrintDialog* dialog) {
            auto* box = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
            auto* copies = dialog->findChild<QSpinBox*>(QStringLiteral("copies"));
            auto* file = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
            const int at = box ? box->findText(printer) : -1;
            *answered = at >= 0 && copies && file;
            if (*answered) {
                box->setCurrentIndex(at);
                copies->setValue(3);
                if (printer == kPrintToFile)
                    file->setText(pdf);
            }
            if (*answered && ok)
                static_cast<QDialog*>(dialog)->accept();
            else
                dialog->reject();
        },
        30000);
    action(&w, "actPrint")->trigger();
    QVERIFY2(*answered, "the dialog has no such printer or no copies box");
    QCOMPARE(w.printerNo(), QPrinterInfo::availablePrinterNames().indexOf(printer));

    if (printer == kPrintToFile) {
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(pdf), 60000);
        QCOMPARE(runTool(QStringLiteral("pdfinfo"), {pdf})
                     .count(QRegularExpression("^Pages:\\s+1$", QRegularExpression::MultilineOption)),
                 1);
        const QString text =
            runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        for (const QString& line : kStation)
            QVERIFY2(text.contains(line), qPrintable(text));
        QVERIFY2(text.contains(QLatin1String("FIRST PAGE")) && !text.contains(QLatin1String("SECOND PAGE")),
                 qPrintable(text));
        QVERIFY(cups::jobIds(kQueue).isEmpty());
    } else if (printed) {
        QTRY_COMPARE_WITH_TIMEOUT(cups::jobIds(kQueue).size(), 1, 30000);
        QCOMPARE(cups::jobCopies(cups::jobIds(kQueue).constFirst()), 1);
        cups::PrintedJob job;
        QString error;
        QVERIFY2(cups::takeJob(kQueue, &job, &error), qPrintable(error));
        QCOMPARE(job.pages, 1);
        for (const QString& line : kStation)
            QVERIFY2(job.text.contains(line), qPrintable(job.text));
        QVERIFY2(job.text.contains(QLatin1String("FIRST PAGE")), qPrintable(job.text));
        QVERIFY2(!job.text.contains(QLatin1String("SECOND PAGE")), qPrintable(job.text));
    } else {
        QTest::qWait(1000);
        QVERIFY(cups::jobIds(kQueue).isEmpty());
    }
    if (message.isEmpty()) {
        QVERIFY2(MessageBox::shown().isEmpty(), qPrintable(shownTexts().join(u'\n')));
    } else {
        QCOMPARE(MessageBox::shown().size(), 1);
        QVERIFY2(MessageBox::shown().constFirst().text.startsWith(message), qPrintable(shownTexts().join(u'\n')));
        QVERIFY2(namesOnce(MessageBox::shown().constFirst().text, printer), qPrintable(shownTexts().join(u'\n')));
    }
    QCOMPARE(cups::defaultPrinter(), defaultBefore);
    QTRY_VERIFY_WITH_TIMEOUT(w.docFileOpened(), 30000);
}

void tst_IntegrationWindow::aCrashedOfficeIsReplaced()
{
    // An office of this test's own, for it crashes.
    OfficeProcess own;
    QString error;
    QVERIFY2(own.start(&error), qPrintable(error));
    MainWindow& w = start(QStringLiteral("envelope"), nullptr, {}, &own);
    QTRY_VERIFY_WITH_TIMEOUT(w.docFileOpened(), 30000);
    QVERIFY(showWithoutLogin(w));
    QVERIFY(typeInto(w, kBoxes[0], kStation[0]));
    QCOMPARE(::kill(pid_t(own.pid()), SIGKILL), 0);
    QVERIFY(own.waitForExit(30000));

    // The next field written finds the office gone: one message, answered OK, and a new office
    // has the envelope with what the fields hold.
    QVERIFY(typeInto(w, kBoxes[1], kStation[1]));
    // The write fails on the office's worker; the window hears of it and asks.
    QTRY_VERIFY_WITH_TIMEOUT(!MessageBox::shown().isEmpty(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(w.docFileOpened(), 120000);
    QCOMPARE(shownTexts().join(u'\n'),
             QStringLiteral("(218)LibreOffice has gone away. Start a new LibreOffice and reopen the envelope?"));
    OfficeProbe fresh;
    QVERIFY2(fresh.connect(own.pipeName(), &error), qPrintable(error));
    QTRY_COMPARE_WITH_TIMEOUT(fresh.tableTexts(document()).mid(0, 2), kStation.mid(0, 2), 10000);
    QCOMPARE(w.windowTitle(), QStringLiteral("Quorlet - (Envelope D2U.docx)"));

    fresh.disconnect();
    w.close();
    QCOMPARE(MessageBox::shown().size(), 1);
    QVERIFY(own.waitForExit(60000));
}

void tst_IntegrationWindow::closedWhileEnvelopesAreMade_data()
{
    QTest::addColumn<bool>("toPdf");
    QTest::addColumn<bool>("mainWindow"); // the main window closed, not the queue's

    QTest::newRow("queue window, print") << false << false;
    QTest::newRow("queue window, PDF") << true << false;
    QTest::newRow("main window, print") << false << true;
    QTest::newRow("main window, PDF") << true << true;
}

// 200 envelopes on their way when the window closes: asked first, the user stops them; nothing reaches
// the printer or the file, the window closes once they have stopped, and nothing is left running that
// would answer into a window that is gone.
void tst_IntegrationWindow::closedWhileEnvelopesAreMade()
{
    QFETCH(bool, toPdf);
    QFETCH(bool, mainWindow);

    MainWindow& w = start(QStringLiteral("envelope"));
    QTRY_VERIFY_WITH_TIMEOUT(w.docFileOpened(), 30000);
    const QString log = dir->filePath(QStringLiteral("owed.adi"));
    {
        QFile file(log);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(owedLog(200));
    }
    w.openLog(log);
    const QPointer<QueueWindow> queue = w.queueWindow();
    QVERIFY(queue);
    QTRY_COMPARE_WITH_TIMEOUT(queue->model()->rowCount(), 200, 30000);
    QSignalSpy done(queue.data(), &QueueWindow::envelopesDone);
    auto* progress = child<QProgressBar>(queue.data(), "pbEnvelopes");

    const QString pdf = dir->filePath(QStringLiteral("envelopes.pdf"));
    if (toPdf) {
        QVERIFY(queue->exportEnvelopesPdf(pdf));
    } else {
        const auto chosen = choosePrinter(kQueue);
        QTest::mouseClick(child<QPushButton>(queue.data(), "btnPrintEnvelopes"), Qt::LeftButton);
        QVERIFY(*chosen);
    }
    // The copies of the envelope page are being made.
    QTRY_VERIFY_WITH_TIMEOUT(progress->isVisible() && progress->value() >= 1, 60000);
    MessageBox::queueAnswer(QMessageBox::Yes); // stop them
    if (mainWindow) {
        QVERIFY(!w.close());
        QTRY_VERIFY_WITH_TIMEOUT(!queue, 60000);
    } else {
        QVERIFY(!queue->close());
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 60000);
        QCOMPARE(done.first().first().toBool(), false);
        QCOMPARE(child<QLabel>(queue.data(), "lblDone")->text(),
                 QStringLiteral("Cancelled: no envelope was printed or written"));
        QTRY_VERIFY(!queue->isVisible());
    }
    QTest::qWait(1000); // a job on its way would be in the spool by now
    QCOMPARE(cups::jobIds(kQueue), QList<int>());
    QCOMPARE(QDir(dir->path()).entryList({QStringLiteral("*envelopes.pdf*")}, QDir::Files | QDir::Hidden),
             QStringList());
    const QStringList asked = shownTexts();
    QVERIFY2(asked.size() == 1 && asked.first().startsWith(u"Envelopes are being ") &&
                 asked.first().endsWith(mainWindow ? u": stop them and quit?" : u": stop them and close the queue?"),
             qPrintable(asked.join(u'\n')));
    if (!mainWindow) {
        // The envelope is still the window's, for the next envelope.
        QVERIFY(w.docFileOpened());
        child<QTableView>(queue.data(), "tblQueue")->selectRow(0);
        QVERIFY(queue->exportEnvelopesPdf(pdf));
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 2, 120000);
        QVERIFY(done.last().first().toBool());
        QCOMPARE(runTool(QStringLiteral("pdfinfo"), {pdf})
                     .count(QRegularExpression("^Pages:\\s+1$", QRegularExpression::MultilineOption)),
                 1);
    }
}

void tst_IntegrationWindow::aStoppedOfficeLeavesTheWindowAnswering_data()
{
    QTest::addColumn<QString>("then"); // what becomes of the stopped office
    QTest::addColumn<QString>("question");

    QTest::newRow("continued in time") << "continue"
                                       << "";
    QTest::newRow("stays stopped") << "stay"
                                   << "(217)LibreOffice does not answer. End it, start a new LibreOffice and reopen "
                                      "the envelope?";
    QTest::newRow("killed") << "kill"
                            << "(218)LibreOffice has gone away. Start a new LibreOffice and reopen the envelope?";
}

// The office stopped (SIGSTOP) while the window writes into it: the window goes on answering, says
// once what became of the office, and has the envelope again with what the fields hold.
void tst_IntegrationWindow::aStoppedOfficeLeavesTheWindowAnswering()
{
    QFETCH(QString, then);
    QFETCH(QString, question);

    OfficeProcess own; // this test's own: it is stopped and ended
    QString error;
    QVERIFY2(own.start(&error), qPrintable(error));
    MainWindow& w = start(QStringLiteral("envelope"), nullptr, {}, &own);
    QTRY_VERIFY_WITH_TIMEOUT(w.docFileOpened(), 30000);
    QVERIFY(showWithoutLogin(w));
    int ticks = 0;
    QTimer tick;
    connect(&tick, &QTimer::timeout, this, [&ticks] { ++ticks; });
    tick.start(20);

    QCOMPARE(::kill(pid_t(own.pid()), SIGSTOP), 0);
    const int ticksAtStop = ticks;
    // Two cells for the stopped office.
    QVERIFY(typeInto(w, kBoxes[0], kStation[0]));
    QVERIFY(typeInto(w, kBoxes[1], kStation[1]));
    // A key the window has to take from its event queue, while the writes wait for the office.
    auto* callsign = child<QLineEdit>(&w, "edtCallsign");
    callsign->clear();
    QCoreApplication::postEvent(callsign,
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_K, Qt::NoModifier, QStringLiteral("k")));
    QTRY_COMPARE(callsign->text(), QStringLiteral("K"));
    QVERIFY2(MessageBox::shown().isEmpty(), qPrintable(shownTexts().join(u'\n')));

    if (then == QLatin1String("continue")) {
        QTRY_VERIFY(ticks - ticksAtStop > 50); // a second or so of the office stopped
        QCOMPARE(::kill(pid_t(own.pid()), SIGCONT), 0);
    } else if (then == QLatin1String("kill")) {
        QCOMPARE(::kill(pid_t(own.pid()), SIGKILL), 0);
    }
    if (question.isEmpty()) {
        OfficeProbe probe;
        QVERIFY2(probe.connect(own.pipeName(), &error), qPrintable(error));
        QTRY_COMPARE_WITH_TIMEOUT(probe.tableTexts(document()).mid(0, 2), kStation.mid(0, 2), 30000);
        probe.disconnect();
        QVERIFY2(MessageBox::shown().isEmpty(), qPrintable(shownTexts().join(u'\n')));
    } else {
        // Said once, for both writes, and answered OK: a new office with the envelope.
        QTRY_VERIFY_WITH_TIMEOUT(!MessageBox::shown().isEmpty(), 60000);
        // The window's thread ran on all the while the office did not answer.
        if (then == QLatin1String("stay"))
            QVERIFY2(ticks - ticksAtStop > 100, qPrintable(QString::number(ticks - ticksAtStop)));
        QTRY_VERIFY_WITH_TIMEOUT(w.docFileOpened(), 120000);
        QCOMPARE(shownTexts(), QStringList{question});
        OfficeProbe fresh;
        QVERIFY2(fresh.connect(own.pipeName(), &error), qPrintable(error));
        QTRY_COMPARE_WITH_TIMEOUT(fresh.tableTexts(document()).mid(0, 2), kStation.mid(0, 2), 30000);
        fresh.disconnect();
    }
    QVERIFY(w.isVisible());
    w.close();
    QCOMPARE(MessageBox::shown().size(), question.isEmpty() ? 0 : 1);
    QVERIFY(own.waitForExit(60000));
}

void tst_IntegrationWindow::closeWritesTheSettingsAndEndsTheSession_data()
{
    QTest::addColumn<bool>("userDocumentOpen");

    QTest::newRow("the user's document open: the office stays") << true;
    QTest::newRow("no other document: the office quits") << false;
}

void tst_IntegrationWindow::closeWritesTheSettingsAndEndsTheSession()
{
    QFETCH(bool, userDocumentOpen);

    site.setAnswer("/login", goodLogin());
    // A name no other office on the shared display shows, to find the window by its title.
    const QString name = QStringLiteral("Integration Envelope %1").arg(QCoreApplication::applicationPid());
    const QString envelope = copyTemplate(QStringLiteral("envelope"), dir->path(), name + QLatin1String(".docx"));
    StoredSettings stored;
    stored.docFileName = envelope;
    stored.word.left = 120;
    stored.word.top = 80;
    stored.word.width = 900;
    stored.word.height = 600;
    MainWindow& w = start(QString(), &stored);
    QTRY_VERIFY_WITH_TIMEOUT(w.docFileOpened(), 30000);
    // Placed as stored.
    QTRY_COMPARE_WITH_TIMEOUT(probe.windowRect(envelope), QRect(120, 80, 900, 600), 30000);

    QVERIFY(showAndLogin(w, QStringLiteral("w1aw"), QStringLiteral("s3cret")));
    QVERIFY(w.loggedIn());
    QTest::mouseClick(child<QLabel>(&w, "lblPrintCallsign"), Qt::LeftButton);
    QVERIFY(w.printCallsign());

    // The user moves and resizes the office's window.
    int exitCode = 0;
    const QString said =
        runTool(QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), name,
                 QStringLiteral("windowsize"), QStringLiteral("%@"), QStringLiteral("700"), QStringLiteral("500"),
                 QStringLiteral("windowmove"), QStringLiteral("%@"), QStringLiteral("200"), QStringLiteral("150")},
                &exitCode);
    QVERIFY2(exitCode == 0, qPrintable(said));
    QTRY_COMPARE_WITH_TIMEOUT(probe.windowRect(envelope), QRect(200, 150, 700, 500), 30000);

    if (!userDocumentOpen) {
        QString error;
        QVERIFY2(probe.close(userDocument, &error), qPrintable(error));
    }
    w.close();
    QVERIFY(!w.isVisible());
    QVERIFY2(MessageBox::shown().isEmpty(), qPrintable(shownTexts().join(u'\n')));

    const ReadPassResult written = readStoredSettings(settingsFile(), QStringLiteral("quorlet"), QString());
    QVERIFY2(written.error.isEmpty(), qPrintable(written.error));
    QCOMPARE(written.values.userName, QStringLiteral("W1AW"));
    QVERIFY(written.values.printCallsign);
    QCOMPARE(written.values.docFileName, envelope);
    QCOMPARE(written.values.word.state, quint32(WordWindow::Normal));
    QCOMPARE(
        QRect(written.values.word.left, written.values.word.top, written.values.word.width, written.values.word.height),
        QRect(200, 150, 700, 500));

    if (userDocumentOpen) {
        QTRY_VERIFY_WITH_TIMEOUT(!probe.isOpen(envelope), 30000);
        QVERIFY(probe.isOpen(userDocument));
        QTest::qWait(1000);
        QVERIFY(!office.processIds().isEmpty());
        QVERIFY(probe.isOpen(userDocument));
    } else {
        QVERIFY2(office.waitForExit(60000), "the office is still running");
    }
}

QTEST_MAIN(tst_IntegrationWindow)
#include "tst_integration_window.moc"
