// The main window hearing a logging program: datagrams from the loopback sender written from WSJT-X's
// documented format (and an N1MM contact as N1MM sends it), the HamQTH session against its loopback
// stand-in, and the real SQLite address book. Only the envelope is a fake.

#include "FakeXmlServices.h"
#include "Harness.h"
#include "WsjtxWriter.h"
#include "addressbook/AddressBook.h"
#include "site/HamQthSession.h"
#include "ui/MessageBoxes.h"
#include "ui/PreferencesDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QSpinBox>
#include <QUdpSocket>

#include <memory>

using namespace quorlet;
using namespace quorlet::test;

namespace {

// Goes out as the client id of the WSJT-X datagrams below. The label and status line checks spell
// the same text out as literals, so the two must change together.
const QString kWsjtx = QStringLiteral("WSJT-X");

// The parts come back joined on the screen: city, state and zip are expected there as
// "Springfield, IL 62701". The callsign is answered in lower case although the calls are asked for
// in upper case.
StationFields stationAt(const QString& call, const QString& name)
{
    return {{"callsign", call.toLower()},    {"adr_name", name}, {"adr_street1", "1 Main St"},
            {"adr_city", "Springfield"},     {"us_state", "IL"}, {"adr_zip", "62701"},
            {"adr_country", "United States"}};
}

// Settings with HamQTH as the one lookup source and listening switched on. Booleans are stored as
// -1 for true and 0 for false. With port 0 the system picks a free UDP port, so tests must ask the
// controller for the real one.
QByteArray settingsXml(const QString& protocol, int port, bool follow)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root><quorlet>"
                          "<LookupSources Type=\"10\">hamqth</LookupSources>"
                          "<Logger><Listen Type=\"2\">-1</Listen><Protocol Type=\"10\">%1</Protocol>"
                          "<Port Type=\"9\">%2</Port><Follow Type=\"2\">%3</Follow></Logger>"
                          "</quorlet></root>\n")
        .arg(protocol)
        .arg(port)
        .arg(follow ? -1 : 0)
        .toUtf8();
}

// Only the DX call varies, so two of these statuses in a row differ in nothing else that could
// make the window look up a station.
logger::StationStatus statusWith(const QString& dxCall)
{
    logger::StationStatus s;
    s.clientId = kWsjtx;
    s.dialFrequencyHz = 14074000;
    s.mode = QStringLiteral("FT8");
    s.dxCall = dxCall;
    s.deCall = QStringLiteral("DL1ABC");
    return s;
}

// The minute counts within 12:00 to 12:59 UTC and must stay in 0 to 59 for a valid time. The
// contact starts a minute before it ends: minute 30 gives 12:29 to 12:30.
logger::LoggedQso qsoWith(const QString& call, int minute)
{
    logger::LoggedQso q;
    q.clientId = kWsjtx;
    q.call = call;
    q.mode = QStringLiteral("FT8");
    q.timeOff = QDateTime(QDate(2026, 12, 1), QTime(12, minute), Qt::UTC);
    q.timeOn = q.timeOff.addSecs(-60);
    return q;
}

QByteArray adifRecordFor(const QByteArray& call)
{
    // An ADIF tag states the length of its value in bytes: "call" with EA5XX becomes
    // "<call:5>EA5XX ". The space at the end is not counted and only separates the fields.
    const auto field = [](const char* name, const QByteArray& value) {
        return '<' + QByteArray(name) + ':' + QByteArray::number(value.size()) + '>' + value + ' ';
    };
    return wsjtx::adifText(field("call", call) + field("mode", "FT8") + field("qso_date", "20261201") +
                           field("time_on", "123000") + field("time_off", "123100"));
}

} // namespace

class TestWindowLogger : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        MessageBox::answerInAdvance(true);
        // Qt then draws its own dialogs, so the tests do not depend on those of the desktop.
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        QVERIFY(m_hamQth.listen());
        m_hamQth.addAccount("W1AW", "hq pass");
        // The calls whose lookups are expected to succeed. A test that uses another call must add
        // it here, since the checks expect "Op " and the call as the name.
        for (const char* call : {"W1ABC", "EA5XX", "K1XYZ", "W1AW", "N2AAA", "N3BBB", "N4CCC"})
            m_hamQth.setStation(call, stationAt(call, QStringLiteral("Op %1").arg(call)));
    }
    void cleanupTestCase()
    {
        m_hamQth.close();
        QTest::qWait(300); // Qt ends a TLS connection partly asynchronously
    }
    // The list of shown messages outlives a test, and some tests check that it is empty.
    void init() { MessageBox::clearShown(); }

    // Qt Test pairs this with the slot of the same name without "_data" and runs that slot once
    // for each row.
    void followTheLogger_data();
    void followTheLogger();
    void loggedStationsReachTheAddressBook();
    void n1mmContactIsLookedUp();
    void loggerLabel();
    void loggerPage();

private:
    std::unique_ptr<MainWindow> start(Harness& h);
    int hamQthQueriesFor(const QString& call) const;
    // Sends the datagram, then a heartbeat naming `marker`, and waits until the window has heard the
    // heartbeat: what the datagram caused, or did not cause, has happened by then.
    void sendAndSettle(MainWindow& w, const QByteArray& datagram, const QString& marker);
    void send(MainWindow& w, const QByteArray& datagram);

    // Lives as long as the test object, so its list of queries spans tests and data rows. Compare
    // counts with one taken earlier in the same test, not with fixed numbers.
    FakeHamQth m_hamQth;
    QUdpSocket m_sender;
};

// The window's envelope factory keeps a reference to `h`, so the Harness must outlive the window.
// Tests declare `h` first and the window after it, which destroys them in the right order.
std::unique_ptr<MainWindow> TestWindowLogger::start(Harness& h)
{
    MainWindow::Sessions sessions;
    sessions.envelopeThreading = EnvelopeController::Threading::CallerThread;
    sessions.envelope = [&h] { return std::make_unique<FakeEnvelope>(h.rec); };
    const QString hamQth = m_hamQth.baseAddress();
    sessions.source = [hamQth](LookupSource source) -> std::unique_ptr<ISiteSession> {
        if (source != LookupSource::HamQth)
            return nullptr;
        HamQthSession::Options options;
        options.baseAddress = hamQth;
        options.extraCaCertificates = FakeSiteServer::caCertificates();
        return std::make_unique<HamQthSession>(options);
    };
    // The book lies beside the settings file, so each Harness has its own, and a test can open the
    // same file again to see what was stored.
    sessions.addressBook = [](const QString& settingsFilePath) {
        AddressBook::Opening opening = AddressBook::open(AddressBook::pathBeside(settingsFilePath));
        return MainWindow::OpenedAddressBook{std::move(opening.book), opening.message};
    };
    auto w = std::make_unique<MainWindow>(sessions, h.appFilePath());
    // QVERIFY cannot be used here: on failure it returns without a value, and this function has to
    // return a window.
    if (!showWithoutLogin(*w))
        qFatal("the window did not come up");
    return w;
}

// The call must match exactly, upper case included. Queries without a callsign yield an empty
// string and are not counted.
int TestWindowLogger::hamQthQueriesFor(const QString& call) const
{
    // Kept in a local so that both iterators belong to the same list.
    const auto queries = m_hamQth.queries();
    return int(std::count_if(queries.cbegin(), queries.cend(),
                             [&call](const QMap<QString, QString>& q) { return q.value("callsign") == call; }));
}

// A failed check leaves only this helper; the failure is recorded, but the calling test runs on.
// The port is asked for at each call because the settings mostly say 0.
void TestWindowLogger::send(MainWindow& w, const QByteArray& datagram)
{
    QVERIFY(w.loggerController() && w.loggerController()->listening());
    QCOMPARE(m_sender.writeDatagram(datagram, QHostAddress(QHostAddress::LocalHost), w.loggerController()->localPort()),
             qint64(datagram.size()));
}

void TestWindowLogger::sendAndSettle(MainWindow& w, const QByteArray& datagram, const QString& marker)
{
    send(w, datagram);
    send(w, wsjtx::heartbeat(kWsjtx, 3, marker, QString()));
    // The marker travels as the heartbeat's version. It must differ from the one before it in the
    // same test, or the old heartbeat would satisfy the wait at once. The client is tested first
    // because there is none until something was heard.
    QTRY_VERIFY(w.loggerController()->connectedClient() && w.loggerController()->connectedClient()->version == marker);
}

void TestWindowLogger::followTheLogger_data()
{
    QTest::addColumn<bool>("follow");
    QTest::addColumn<QString>("typed"); // typed into the callsign box before the logger changes call
    QTest::addColumn<bool>("taken");
    QTest::newRow("follow on: taken and looked up") << true << QString() << true;
    QTest::newRow("follow off: left alone") << false << QString() << false;
    QTest::newRow("follow on, the user typing: left alone") << true << QStringLiteral("dl1x") << false;
}

void TestWindowLogger::followTheLogger()
{
    QFETCH(bool, follow);
    QFETCH(QString, typed);
    QFETCH(bool, taken);

    Harness h;
    h.writeSettings(settingsXml("wsjtx", 0, follow));
    std::unique_ptr<MainWindow> w = start(h);
    QCOMPARE(loginOnOffer(*w, "W1AW", "hq pass"), "HamQTH");
    QCOMPARE(child<QCheckBox>(&*w, "cbxFollowLogger")->isChecked(), follow);
    auto* callsign = child<QLineEdit>(&*w, "edtCallsign");
    if (!typed.isEmpty()) {
        // The text is typed but not looked up, so the user counts as busy with the box.
        callsign->setFocus();
        QTest::keyClicks(callsign, typed);
    }
    // Taken per row because earlier rows add to the count: the first row alone asks for EA5XX
    // once, so the second starts from at least 1 and must end on the same number.
    const int asked = hamQthQueriesFor("EA5XX");

    sendAndSettle(*w, wsjtx::status(statusWith(QStringLiteral("EA5XX"))), QStringLiteral("after status"));
    if (taken) {
        QCOMPARE(callsign->text(), "EA5XX");
        waitForLookup(*w);
        QCOMPARE(shownLines(*w), QStringList({"Op EA5XX", "1 Main St", "Springfield, IL 62701", "United States"}));
        QCOMPARE(statusLineOf(*w), "From WSJT-X: EA5XX — HamQTH");
        QCOMPARE(h.rec.rows[1], "Op EA5XX");
        QCOMPARE(hamQthQueriesFor("EA5XX"), asked + 1);

        // A new band or mode with the same DX call is no new station; another DX call is.
        logger::StationStatus sameCall = statusWith(QStringLiteral("EA5XX"));
        // From 14.074 MHz down to 7.074 MHz, with the DX call unchanged.
        sameCall.dialFrequencyHz = 7074000;
        sendAndSettle(*w, wsjtx::status(sameCall), QStringLiteral("band change"));
        QCOMPARE(hamQthQueriesFor("EA5XX"), asked + 1);
        // An edited field holds the window until the user's next lookup.
        QTest::keyClicks(child<QLineEdit>(&*w, "edtAddress1"), " B");
        sendAndSettle(*w, wsjtx::status(statusWith(QStringLiteral("K1XYZ"))), QStringLiteral("after edit"));
        // This check means something only because the heartbeat sent after the status has been
        // heard; without it the window might not have read the status yet.
        QCOMPARE(callsign->text(), "EA5XX");
        lookUp(*w, "W1ABC");
        // A lookup of the user's own drops the "From WSJT-X" part and lets the next DX call in
        // again.
        QCOMPARE(statusLineOf(*w), "HamQTH");
        sendAndSettle(*w, wsjtx::status(statusWith(QStringLiteral("N2AAA"))), QStringLiteral("after find"));
        QCOMPARE(callsign->text(), "N2AAA");
        waitForLookup(*w);
        QCOMPARE(shownLines(*w).constFirst(), "Op N2AAA");
    } else {
        // The box turns typing into capitals: "dl1x" stands there as "DL1X". In the row without
        // typing it stays empty.
        QCOMPARE(callsign->text(), typed.toUpper());
        QCOMPARE(hamQthQueriesFor("EA5XX"), asked);
        QVERIFY(shownLines(*w).constFirst().isEmpty());
    }
    // Closed before the settings are read, since the checks below look at what the window leaves
    // in the file.
    w->close();

    // The choice is kept for the next start, and so are the logger's settings.
    const QByteArray kept = h.readSettings();
    QVERIFY(kept.contains(follow ? "<Follow Type=\"2\">-1</Follow>" : "<Follow Type=\"2\">0</Follow>"));
    QVERIFY(kept.contains("<Listen Type=\"2\">-1</Listen>"));
    // The port is kept as configured, 0, and not as the number the system picked for this run.
    QVERIFY(kept.contains("<Port Type=\"9\">0</Port>"));
}

void TestWindowLogger::loggedStationsReachTheAddressBook()
{
    Harness h;
    h.writeSettings(settingsXml("wsjtx", 0, false));
    std::unique_ptr<MainWindow> w = start(h);
    const QString bookPath = AddressBook::pathBeside(h.settingsFile());

    // Logged before any source is logged in: asked once one is. A portable call is kept as its home call.
    send(*w, wsjtx::qsoLogged(qsoWith(QStringLiteral("DL/W1ABC/P"), 30)));
    send(*w, wsjtx::loggedAdif(kWsjtx, adifRecordFor("EA5XX")));
    // Runs the event loop so both datagrams are read; the comparison after it does not retry.
    QTest::qWait(200);
    QCOMPARE(w->loggerController()->pendingCount(), 2);
    QCOMPARE(loginOnOffer(*w, "W1AW", "hq pass"), "HamQTH");
    QTRY_COMPARE_WITH_TIMEOUT(w->loggerController()->storedCount(), 2, 20000);
    {
        // A second opening of the file the window is using. The block ends it before more stations
        // are logged.
        AddressBook::Opening opened = AddressBook::open(bookPath);
        QVERIFY(opened.book);
        for (const char* call : {"W1ABC", "EA5XX"}) {
            const std::optional<StoredAnswer> stored = opened.book->lastAnswer(call);
            QVERIFY2(stored, call);
            QCOMPARE(stored->source, LookupSource::HamQth);
            QCOMPARE(stored->address.name, QStringLiteral("Op %1").arg(call));
        }
        // The station was stored under W1ABC, so the portable form must find nothing.
        QVERIFY(!opened.book->lastAnswer("DL/W1ABC/P"));
    }
    // Nothing shown in the window: these lookups are the book's, not the user's.
    QVERIFY(shownLines(*w).constFirst().isEmpty());

    // A station logged again, or one the book knows already, is not asked again.
    const int asked = hamQthQueriesFor("W1ABC");
    // Minute 45 instead of 30 makes this a different contact with the same station, not a repeat
    // of the first datagram.
    sendAndSettle(*w, wsjtx::qsoLogged(qsoWith(QStringLiteral("W1ABC"), 45)), QStringLiteral("again"));
    QTest::qWait(300);
    QCOMPARE(hamQthQueriesFor("W1ABC"), asked);
    QCOMPARE(w->loggerController()->pendingCount(), 0);

    // Closing while logged stations wait for the sources ends cleanly.
    for (const char* call : {"N2AAA", "N3BBB", "N4CCC"})
        send(*w, wsjtx::loggedAdif(kWsjtx, adifRecordFor(call)));
    // Three stations are sent so that some are still waiting when the window closes.
    QTRY_VERIFY(w->loggerController()->pendingCount() > 0);
    w->close();
    w.reset();
    QVERIFY(MessageBox::shown().isEmpty());
}

void TestWindowLogger::n1mmContactIsLookedUp()
{
    Harness h;
    h.writeSettings(settingsXml("n1mm", 0, false));
    std::unique_ptr<MainWindow> w = start(h);
    QCOMPARE(loginOnOffer(*w, "W1AW", "hq pass"), "HamQTH");
    QFile fixture(QStringLiteral(QUORLET_SOURCE_DIR "/tests/logger/data/n1mm-contactinfo.xml"));
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    // The whole file goes out as one datagram.
    send(*w, fixture.readAll());
    QTRY_COMPARE_WITH_TIMEOUT(w->loggerController()->storedCount(), 1, 20000);
    // The program named as N1MM names itself: its application and station.
    QVERIFY2(child<QLabel>(&*w, "lblLogger")->text().startsWith("N1MM - RUN1, heard "),
             qPrintable(child<QLabel>(&*w, "lblLogger")->text()));
    w->close();
    AddressBook::Opening opened = AddressBook::open(AddressBook::pathBeside(h.settingsFile()));
    QVERIFY(opened.book && opened.book->lastAnswer("W1AW"));
}

void TestWindowLogger::loggerLabel()
{
    {
        // Off on a first run.
        Harness h;
        // No settings were written, so the window starts on its defaults.
        std::unique_ptr<MainWindow> w = start(h);
        auto* label = child<QLabel>(&*w, "lblLogger");
        QCOMPARE(label->accessibleName(), "Logger");
        QCOMPARE(label->text(), "Logger off");
        QVERIFY(!child<QCheckBox>(&*w, "cbxFollowLogger")->isChecked());
        w->close();
    }
    {
        Harness h;
        h.writeSettings(settingsXml("wsjtx", 0, false));
        std::unique_ptr<MainWindow> w = start(h);
        auto* label = child<QLabel>(&*w, "lblLogger");
        // The label names the port really bound, not the 0 from the settings.
        QCOMPARE(label->text(), QStringLiteral("Logger: waiting on UDP %1").arg(w->loggerController()->localPort()));
        send(*w, wsjtx::heartbeat(kWsjtx, 3, "2.7.0", "abc"));
        // Only the start is compared, because the rest of the text varies.
        QTRY_VERIFY2(label->text().startsWith("WSJT-X, heard "), qPrintable(label->text()));
        send(*w, wsjtx::close(kWsjtx));
        QTRY_VERIFY2(label->text().startsWith("WSJT-X closed "), qPrintable(label->text()));
        w->close();
    }
    {
        // A port another program holds: said in words, and the window works on.
        QUdpSocket holder;
        // Takes a free port and keeps it for the whole block; the window is then told to use that
        // very port and fails to bind it.
        QVERIFY(holder.bind(QHostAddress::LocalHost, 0));
        Harness h;
        h.writeSettings(settingsXml("wsjtx", holder.localPort(), false));
        std::unique_ptr<MainWindow> w = start(h);
        QCOMPARE(child<QLabel>(&*w, "lblLogger")->text(), "Logger: not listening");
        // What follows the colon is not compared, only the part up to it with the port number.
        QVERIFY2(statusLineOf(*w).startsWith(
                     QStringLiteral("Logger: Cannot listen on UDP port %1: ").arg(holder.localPort())),
                 qPrintable(statusLineOf(*w)));
        QVERIFY(MessageBox::shown().isEmpty());
        w->close();
    }
}

void TestWindowLogger::loggerPage()
{
    // The Logger page in, edited, out; the port follows the program while it is a default.
    PreferencesDialog dialog({LookupSource::QrzPage});
    LoggerSettings settings;
    settings.listen = true;
    settings.port = 2237;
    dialog.setLoggerSettings(settings);
    auto* protocol = child<QComboBox>(&dialog, "cmbLoggerProtocol");
    auto* port = child<QSpinBox>(&dialog, "spnLoggerPort");
    QPushButton* ok = child<QDialogButtonBox>(&dialog, "buttonBox")->button(QDialogButtonBox::Ok);
    // 2237 gives way to 12060 here. The 5000 set next is no default, so going back to wsjtx leaves
    // it alone.
    protocol->setCurrentIndex(protocol->findData("n1mm"));
    QCOMPARE(port->value(), 12060);
    port->setValue(5000);
    protocol->setCurrentIndex(protocol->findData("wsjtx"));
    QCOMPARE(port->value(), 5000);

    // Wrong addresses are said on the page, and OK waits.
    auto* error = child<QLabel>(&dialog, "lblLoggerError");
    // 300 is beyond the 255 a part of an IPv4 address can hold.
    child<QLineEdit>(&dialog, "edtLoggerAddress")->setText("127.0.0.300");
    QCOMPARE(error->text(), "127.0.0.300 is no IP address (such as 127.0.0.1).");
    QVERIFY(!ok->isEnabled());
    child<QLineEdit>(&dialog, "edtLoggerAddress")->setText("0.0.0.0");
    child<QLineEdit>(&dialog, "edtLoggerGroup")->setText("10.1.1.1");
    QVERIFY(error->text().startsWith("10.1.1.1 is no multicast group"));
    QVERIFY(!ok->isEnabled());
    child<QLineEdit>(&dialog, "edtLoggerGroup")->setText("239.255.0.1");
    QVERIFY(error->text().isEmpty());
    QVERIFY(ok->isEnabled());

    const LoggerSettings out = dialog.loggerSettings();
    QCOMPARE(QStringList({out.protocol, out.address, out.multicastGroup}),
             QStringList({"wsjtx", "0.0.0.0", "239.255.0.1"}));
    QCOMPARE(out.port, 5000);
    QVERIFY(out.listen);
    // Not listening: nothing to be wrong.
    child<QCheckBox>(&dialog, "cbxLoggerListen")->setChecked(false);
    child<QLineEdit>(&dialog, "edtLoggerGroup")->setText("nonsense");
    QVERIFY(ok->isEnabled());
}

// Supplies main() with a QApplication, which the widgets need. The moc output is included after it
// because the class with Q_OBJECT is defined in a source file, not in a header.
QTEST_MAIN(TestWindowLogger)
#include "tst_window_logger.moc"
