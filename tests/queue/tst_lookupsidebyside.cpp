// The user's Find beside the queue's background lookups, on the loopback HamQTH stand-in: the Find
// is answered while the queue resolves, and the queue still gets every row.

#include "Awaited.h"
#include "FakeXmlServices.h"
#include "lookup/LookupController.h"
#include "queue/AddressResolver.h"
#include "site/HamQthSession.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace quorlet;
using namespace quorlet::queue;
using namespace quorlet::test;

namespace {

// Large enough that the queue still has most of its rows ahead when the Find is made after the
// first few.
constexpr int kRows = 50;

// Gives a different call for each row, K0AA to K49AA, none of them the W1ABC that the Find asks
// for.
QString rowCall(int i)
{
    return QStringLiteral("K%1AA").arg(i);
}

// A full postal address, so a row that gets this answer must stop being incomplete. The name is
// the part that tells one station from another.
StationFields station(const QString& call, const QString& name)
{
    return {{"callsign", call.toLower()},    {"adr_name", name}, {"adr_street1", "1 Main St"},
            {"adr_city", "Newington"},       {"us_state", "CT"}, {"adr_zip", "06111"},
            {"adr_country", "United States"}};
}

} // namespace

class TestLookupSideBySide : public QObject
{
    Q_OBJECT
private slots:
    // Runs once, ahead of the tests. The server must be listening before a test reads its
    // baseAddress().
    void initTestCase()
    {
        QVERIFY(m_hamQth.listen());
        m_hamQth.addAccount(QStringLiteral("dl1abc"), QStringLiteral("secret"));
        m_hamQth.setStation(QStringLiteral("W1ABC"), station(QStringLiteral("W1ABC"), QStringLiteral("Hiram Maxim")));
        for (int i = 0; i < kRows; ++i)
            m_hamQth.setStation(rowCall(i), station(rowCall(i), QStringLiteral("Row %1").arg(i)));
    }
    void cleanupTestCase()
    {
        m_hamQth.close();
        // Keeps the event loop turning for 300 ms after the close, so that events still pending
        // are handled before the program ends.
        QTest::qWait(300);
    }

    void findIsAnsweredWhileTheQueueResolves()
    {
        LookupController lookups;
        HamQthSession::Options options;
        options.baseAddress = m_hamQth.baseAddress();
        options.extraCaCertificates = FakeSiteServer::caCertificates();
        lookups.chain().setSession(LookupSource::HamQth, std::make_unique<HamQthSession>(options));
        // With HamQTH as the sole source in the order, the answers can come from no other service.
        lookups.chain().setOrder({LookupSource::HamQth});
        QCOMPARE(awaited(lookups.chain().login(LookupSource::HamQth, "dl1abc", "secret")).outcome,
                 LoginResult::Outcome::LoggedIn);

        QList<Destination> rows;
        for (int i = 0; i < kRows; ++i) {
            Destination d;
            d.callsign = rowCall(i);
            d.stations = QStringList{d.callsign};
            d.incomplete = true;
            rows.append(d);
        }
        // The resolver works on the very chain that the Find uses, so the two compete for one
        // logged-in session. The login above has to be finished first.
        AddressResolver resolver(lookups.chain());
        resolver.setMinimumInterval(20); // the services' rate limit, shortened for the test
        // Both spies are attached before start(), so that no early signal is missed.
        QSignalSpy progress(&resolver, &AddressResolver::progress);
        QSignalSpy finished(&resolver, &AddressResolver::finished);
        resolver.start(rows);
        // Waits until the queue is well under way. A Find made before that would not show that it
        // gets in between the queue's lookups.
        QTRY_VERIFY(progress.size() > 5);

        QSignalSpy answers(&lookups, &LookupController::answerReady);
        lookups.find(QStringLiteral("W1ABC"));
        QVERIFY(answers.wait(10000));
        const ChainAnswer answer = answers.last().first().value<ChainAnswer>();
        QCOMPARE(answer.status, LookupResult::Status::Found);
        QCOMPARE(answer.address->name, QStringLiteral("Hiram Maxim"));
        QCOMPARE(lookups.shownCall(), QStringLiteral("W1ABC"));
        // Answered in the middle of the queue's run, not after it.
        QVERIFY(resolver.running());
        // The first argument of progress must still be below 50 at this point, a second sign that
        // rows are left to do.
        QVERIFY(progress.last().at(0).toInt() < kRows);

        QVERIFY(finished.wait(60000));
        QCOMPARE(finished.first().first().toBool(), false);
        const QList<Destination> done = resolver.destinations();
        QCOMPARE(done.size(), kRows);
        // The rows must come back in the order they were given: row i carries the name set up for
        // rowCall(i), so a mixed-up answer would show.
        for (int i = 0; i < kRows; ++i) {
            QVERIFY2(!done.at(i).incomplete, qPrintable(done.at(i).callsign));
            QCOMPARE(done.at(i).address.name, QStringLiteral("Row %1").arg(i));
        }
        // Each station asked once: the login, the 50 rows and the Find.
        QCOMPARE(m_hamQth.lookupCount(), kRows + 1);
    }

private:
    FakeHamQth m_hamQth;
};

// The test needs an event loop for its network traffic but no display, so it runs on
// QCoreApplication.
QTEST_GUILESS_MAIN(TestLookupSideBySide)
#include "tst_lookupsidebyside.moc"
