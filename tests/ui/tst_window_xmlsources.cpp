// The real main window on the real lookup sources: the QRZ XML and HamQTH sessions talk HTTPS to
// loopback stand-ins of both services (trusted through the test CA), and the address book is the
// real SQLite file beside the settings. Only the envelope is a fake (the office has tests of its own).

#include "FakeXmlServices.h"
#include "Harness.h"
#include "QueueRig.h"
#include "addressbook/AddressBook.h"
#include "queue/AddressResolver.h"
#include "site/HamQthSession.h"
#include "site/QrzXmlSession.h"
#include "ui/MessageBoxes.h"

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>

#include <memory>

using namespace quorlet;
using namespace quorlet::test;

namespace {

const StationFields kHamQthStation = hamQthStation("via EA5XX");
// As the service gives it to an account without a subscription: no street, no postcode.
const StationFields kQrzStation = {{"call", "W1ABC"},      {"fname", "Hiram"}, {"name", "Maxim"},
                                   {"addr2", "Newington"}, {"state", "CT"},    {"country", "United States"}};
const StationFields kManager = {{"callsign", "ea5xx"},    {"adr_name", "Ana Garcia"}, {"adr_street1", "Apartado 10"},
                                {"adr_city", "Valencia"}, {"adr_zip", "46000"},       {"adr_country", "Spain"}};

// The queue's rows: stations owed a card whose log gives no address, each known to HamQTH.
constexpr int kQueueRows = 50;
QString rowCall(int i)
{
    return QStringLiteral("K%1QQ").arg(i);
}

} // namespace

class TestWindowXmlSources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        MessageBox::answerInAdvance(true);
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        QVERIFY(m_hamQth.listen());
        QVERIFY(m_qrz.listen());
        m_hamQth.addAccount("W1AW", "hq pass");
        m_qrz.addAccount("W1AW", "qrz pass");
        m_hamQth.setStation("W1ABC", kHamQthStation);
        m_hamQth.setStation("EA5XX", kManager);
        m_qrz.setStation("W1ABC", kQrzStation);
        m_qrz.setSubscriber(false);
        for (int i = 0; i < kQueueRows; ++i)
            m_hamQth.setStation(rowCall(i), {{"callsign", rowCall(i).toLower()},
                                             {"adr_name", QStringLiteral("Row %1").arg(i)},
                                             {"adr_street1", "1 Main St"},
                                             {"adr_city", "Newington"},
                                             {"us_state", "CT"},
                                             {"adr_zip", "06111"},
                                             {"adr_country", "United States"}});
    }
    void cleanupTestCase()
    {
        m_hamQth.close();
        m_qrz.close();
        QTest::qWait(300); // Qt ends a TLS connection partly asynchronously
    }

    void findWhileTheQueueResolves();
    // Last: it takes both services away.
    void fallbackCorrectionsAndTheBookOffline();

private:
    std::unique_ptr<MainWindow> start(Harness& h);

    FakeHamQth m_hamQth;
    FakeQrzXml m_qrz;
};

std::unique_ptr<MainWindow> TestWindowXmlSources::start(Harness& h)
{
    MainWindow::Sessions sessions;
    sessions.envelopeThreading = EnvelopeController::Threading::CallerThread;
    sessions.envelope = [&h] { return std::make_unique<FakeEnvelope>(h.rec); };
    const QString hamQth = m_hamQth.baseAddress();
    const QString qrz = m_qrz.baseAddress();
    sessions.source = [hamQth, qrz](LookupSource source) -> std::unique_ptr<ISiteSession> {
        switch (source) {
        case LookupSource::HamQth: {
            HamQthSession::Options options;
            options.baseAddress = hamQth;
            options.extraCaCertificates = FakeSiteServer::caCertificates();
            return std::make_unique<HamQthSession>(options);
        }
        case LookupSource::QrzXml: {
            QrzXmlSession::Options options;
            options.baseAddress = qrz;
            options.extraCaCertificates = FakeSiteServer::caCertificates();
            return std::make_unique<QrzXmlSession>(options);
        }
        case LookupSource::QrzPage:
            break;
        }
        return nullptr;
    };
    sessions.addressBook = [](const QString& settingsFilePath) {
        AddressBook::Opening opening = AddressBook::open(AddressBook::pathBeside(settingsFilePath));
        return MainWindow::OpenedAddressBook{std::move(opening.book), opening.message};
    };
    return std::make_unique<MainWindow>(sessions, h.appFilePath());
}

// The user's Find goes ahead of the queue's lookups of 50 rows, through the main window, and the
// queue still gets every row.
void TestWindowXmlSources::findWhileTheQueueResolves()
{
    Harness h;
    h.writeSettings("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root><quorlet>"
                    "<LookupSources Type=\"10\">hamqth</LookupSources></quorlet></root>\n");
    QByteArray log = "<EOH>\r\n";
    for (int i = 0; i < kQueueRows; ++i)
        log += record({{"CALL", rowCall(i).toLatin1()}, {"QSO_DATE", "20240102"}, {"QSL_SENT", "R"}});
    const QString logPath = h.dir.filePath(QStringLiteral("queue.adi"));
    writeFile(logPath, log);

    std::unique_ptr<MainWindow> w = start(h);
    QCOMPARE(loginOnOffer(*w, "W1AW", "hq pass"), "HamQTH");
    QVERIFY(w->loggedIn());
    const int lookupsBefore = m_hamQth.lookupCount();
    w->openLog(logPath);
    QueueWindow* queueWindow = w->queueWindow();
    QVERIFY(queueWindow);
    // The services' rate limit, shortened for the test, but long enough for the Find to come in between.
    auto* resolver = queueWindow->findChild<queue::AddressResolver*>();
    QVERIFY(resolver);
    resolver->setMinimumInterval(50);
    QSignalSpy finished(queueWindow, &QueueWindow::lookupsFinished);
    auto* progress = child<QProgressBar>(queueWindow, "pbLookups");
    QTRY_VERIFY_WITH_TIMEOUT(progress->isVisible() && progress->value() >= 5, 30000);

    lookUp(*w, "W1ABC");
    QCOMPARE(shownLines(*w), QStringList({"Hiram Maxim", "225 Main St", "Newington, CT 06111", "United States"}));
    QCOMPARE(statusLineOf(*w), "HamQTH");
    QVERIFY(MessageBox::shown().isEmpty());
    // Answered while the queue was still at it.
    QVERIFY(finished.isEmpty());
    QVERIFY(progress->value() < kQueueRows);

    QVERIFY(finished.wait(60000));
    QCOMPARE(finished.first().first().toBool(), false);
    const QList<queue::Destination> rows = queueWindow->model()->destinations();
    QCOMPARE(rows.size(), kQueueRows);
    for (const queue::Destination& d : rows) {
        QVERIFY2(!d.incomplete, qPrintable(d.callsign));
        QCOMPARE(d.address.name, QStringLiteral("Row %1").arg(d.callsign.mid(1, d.callsign.size() - 3)));
    }
    // Each station asked once.
    QCOMPARE(m_hamQth.lookupCount() - lookupsBefore, kQueueRows + 1);
    w->close();
}

void TestWindowXmlSources::fallbackCorrectionsAndTheBookOffline()
{
    Harness h;
    h.writeSettings("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root><quorlet>"
                    "<LookupSources Type=\"10\">qrzxml,hamqth</LookupSources></quorlet></root>\n");
    {
        std::unique_ptr<MainWindow> w = start(h);
        QCOMPARE(loginOnOffer(*w, "W1AW", "qrz pass"), "QRZ XML");
        QCOMPARE(loginOnOffer(*w, "W1AW", "hq pass"), "HamQTH");
        QVERIFY(MessageBox::shown().isEmpty());

        // QRZ XML has no full address for this account: HamQTH answers, for the home call.
        lookUp(*w, "DL/W1ABC/P");
        QCOMPARE(shownLines(*w), QStringList({"Hiram Maxim", "225 Main St", "Newington, CT 06111", "United States"}));
        QCOMPARE(statusLineOf(*w), "HamQTH; QRZ XML: no full address without a subscription");
        QCOMPARE(m_hamQth.queries().constLast().value("callsign"), "W1ABC");
        QCOMPARE(child<QLineEdit>(&*w, "edtCallsign")->text(), "DL/W1ABC/P");
        QCOMPARE(h.rec.rows[3], "Newington, CT 06111");

        // The user's correction, kept in the book.
        auto* street = child<QLineEdit>(&*w, "edtAddress1");
        street->setText("PO Box 7");
        QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(street, &leave);

        // The manager the route names, looked up at HamQTH.
        lookUp(*w, "W1ABC");
        QVERIFY(child<QPushButton>(&*w, "btnSendToManager")->isEnabled());
        action(&*w, "actSendToManager")->trigger();
        waitForLookup(*w);
        QCOMPARE(shownLines(*w), QStringList({"Ana Garcia", "Apartado 10", "46000 Valencia", "Spain"}));
        QCOMPARE(statusLineOf(*w), "W1ABC via EA5XX: HamQTH");

        // Both services gone: the book answers, with the correction on top.
        for (FakeXmlService* service :
             {static_cast<FakeXmlService*>(&m_hamQth), static_cast<FakeXmlService*>(&m_qrz)}) {
            service->server().closeConnections();
            service->close();
        }
        lookUp(*w, "DL/W1ABC/P");
        QCOMPARE(shownLines(*w), QStringList({"Hiram Maxim", "PO Box 7", "Newington, CT 06111", "United States"}));
        QVERIFY2(statusLineOf(*w).startsWith("offline: from the address book, HamQTH"), qPrintable(statusLineOf(*w)));
        w->close();
    }

    // The next run remembers both, before anybody logs in.
    h.rec = Recorder{};
    std::unique_ptr<MainWindow> w = start(h);
    QVERIFY(MessageBox::shown().isEmpty());
    lookUp(*w, "DL/W1ABC/P");
    QCOMPARE(shownLines(*w), QStringList({"Hiram Maxim", "PO Box 7", "Newington, CT 06111", "United States"}));
    QVERIFY2(statusLineOf(*w).contains("from the address book, HamQTH"), qPrintable(statusLineOf(*w)));
    QCOMPARE(h.rec.rows[2], "PO Box 7");
    w->close();
}

QTEST_MAIN(TestWindowXmlSources)
#include "tst_window_xmlsources.moc"
