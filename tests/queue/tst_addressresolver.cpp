/*
 * Runs AddressResolver over small queues of destinations and checks which addresses it signals,
 * from where, in what order and how a run ends. The Rig supplies a chain with one fake HamQTH
 * session and a fake address book; its duringLookup hook decides the answer while a request is
 * under way, and can also cancel or restart the resolver from inside it. Spies are attached before
 * start(), because the book's answers, and sometimes the end of the run, are signalled before
 * start() returns. Several tests boil signals or destinations down to short strings to compare
 * them in one go.
 */
#include "Awaited.h"
#include "FakeLookup.h"
#include "lookup/LookupChain.h"
#include "queue/AddressResolver.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace quorlet;
using namespace quorlet::queue;
using namespace quorlet::test;
using Status = LookupResult::Status;

// Has to stand outside any namespace and before the first use of StationAddress in a QVariant,
// which is how the spies hand it to resolvedList().
Q_DECLARE_METATYPE(quorlet::StationAddress)

namespace {

// All four lines are filled and carry who in them, so full("Stored") gives "Stored Name", "Stored
// Street" and so on, and a test can tell by the name where an address came from.
StationAddress full(const QString& who)
{
    return {who + QStringLiteral(" Name"), who + QStringLiteral(" Street"), who + QStringLiteral(" City"),
            who + QStringLiteral(" Land")};
}

// The source is "log" as soon as there is a name, while incomplete is judged on the whole address.
// One with nothing but the name "Bob" is thus from the log and still needs a lookup; with no
// address the source stays empty.
Destination destination(const QString& callsign, const StationAddress& logAddress = {})
{
    Destination d;
    d.callsign = callsign;
    d.stations = QStringList{callsign};
    d.address = logAddress;
    if (!logAddress.name.isEmpty())
        d.source = QStringLiteral("log");
    d.incomplete = isIncomplete(logAddress);
    return d;
}

// A chain of one fake HamQTH session (answering each callsign with "<CALL> Name" and so on) and a
// fake address book.
struct Rig
{
    LookupChain chain;
    FakeAddressBook book;
    QList<LookupSource> asked;
    FakeSourceSession* hamqth = nullptr;

    explicit Rig(bool loggedIn = true)
    {
        auto session = std::make_unique<FakeSourceSession>(LookupSource::HamQth, &asked);
        hamqth = session.get();
        // The hook reads lookedUp.last(), so it relies on the fake noting the callsign before it
        // calls the hook. It holds the Rig's own address, so the Rig must stay where it was built.
        hamqth->duringLookup = [this] {
            hamqth->result.status = Status::Found;
            hamqth->result.address = full(hamqth->lookedUp.last());
        };
        chain.setSession(LookupSource::HamQth, std::move(session));
        chain.setOrder({LookupSource::HamQth});
        // The book is lent, not handed over: it is a member of the Rig, and tests go on writing to
        // it directly.
        chain.setAddressBook(&book);
        // With loggedIn false the session is still in the chain's order but has no login, which is
        // the case the tests without a source need.
        if (loggedIn)
            awaited(chain.login(LookupSource::HamQth, QStringLiteral("me"), QStringLiteral("secret")));
    }

    // Answers as before, with a QSL route for the callsigns given one.
    void routes(const QMap<QString, QString>& byCall)
    {
        hamqth->duringLookup = [this, byCall] {
            const QString call = hamqth->lookedUp.last();
            hamqth->result.status = Status::Found;
            hamqth->result.address = full(call);
            hamqth->result.qsl = QslInfo{byCall.value(call), {}, {}, {}};
        };
    }

    // The answer is stored under QrzXml, a source this chain has no session for; the resolver
    // still reports it as "address book".
    void remember(const QString& callsign, const StationAddress& address)
    {
        StoredAnswer answer;
        answer.source = LookupSource::QrzXml;
        answer.address = address;
        answer.answeredAt = QDateTime::currentDateTimeUtc();
        book.storeAnswer(callsign, answer);
    }
};

// The callsign is the manager's and stations are those whose cards go to him, in place of the one
// destination() put there. No address is given, so he still has to be looked up.
Destination managerOf(const QString& manager, const QStringList& stations)
{
    Destination d = destination(manager);
    d.manager = true;
    d.stations = stations;
    return d;
}

// "CALL[stations]:name" for each destination, "via" after a manager's callsign.
QString summary(const QList<Destination>& destinations)
{
    // A manager EA5XX for K1A gives "EA5XX via[K1A]:EA5XX Name"; a plain station gives
    // "Z1Z[Z1Z]:Z1Z Name".
    QStringList out;
    for (const Destination& d : destinations)
        out.append(QStringLiteral("%1%2[%3]:%4")
                       .arg(d.callsign, d.manager ? QStringLiteral(" via") : QString(),
                            d.stations.join(QLatin1Char(' ')), d.address.name));
    return out.join(QStringLiteral(" | "));
}

// A whole run, as the command line makes it.
QList<Destination> resolveAll(const QList<Destination>& destinations, LookupChain& chain, int minimumIntervalMs)
{
    AddressResolver resolver(chain);
    resolver.setMinimumInterval(minimumIntervalMs);
    // Must exist before start(), which can end the whole run before it returns.
    QSignalSpy finished(&resolver, &AddressResolver::finished);
    resolver.start(destinations);
    // wait() reacts to signals still to come, so for a run that ended inside start() it would sit
    // out the ten seconds and report a failure. running() is asked first for that reason.
    if (resolver.running() && !finished.wait(10000))
        QTest::qFail("the run did not end", __FILE__, __LINE__);
    return resolver.destinations();
}

// "index:source:name" for each destinationResolved signal.
QStringList resolvedList(const QSignalSpy& spy)
{
    QStringList out;
    for (const QList<QVariant>& args : spy) {
        // The signal carries index, address, source; the text puts the source ahead of the name,
        // hence at(2) before at(1).
        out.append(QStringLiteral("%1:%2:%3")
                       .arg(args.at(0).toInt())
                       .arg(args.at(2).toString(), args.at(1).value<StationAddress>().name));
    }
    return out;
}

} // namespace

class TestAddressResolver : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Registers the type before any spy has to record a signal that carries it.
    void initTestCase() { qRegisterMetaType<StationAddress>(); }

    // Complete log addresses are never looked up; the book answers at once, the sources after it, one
    // destination at a time in the queue's order.
    void bookFirstThenSourcesInOrder()
    {
        Rig rig;
        rig.remember(QStringLiteral("C1C"), full(QStringLiteral("Stored")));
        // One of each kind: complete from the log, a name alone, known to the book, and nothing at
        // all.
        const QList<Destination> queue{destination(QStringLiteral("A1A"), full(QStringLiteral("Logged"))),
                                       destination(QStringLiteral("B1B"), {QStringLiteral("Bob"), {}, {}, {}}),
                                       destination(QStringLiteral("C1C")), destination(QStringLiteral("EA5XX"))};
        AddressResolver resolver(rig.chain);
        resolver.setMinimumInterval(0);
        QSignalSpy resolved(&resolver, &AddressResolver::destinationResolved);
        QSignalSpy progress(&resolver, &AddressResolver::progress);
        QSignalSpy finished(&resolver, &AddressResolver::finished);

        resolver.start(queue);
        // Read straight after start(), before the event loop turns: the book has answered for
        // index 2 and no source has been asked yet.
        QCOMPARE(resolvedList(resolved), QStringList{"2:address book:Stored Name"});
        QVERIFY(rig.hamqth->lookedUp.isEmpty());
        QVERIFY(finished.wait(5000));

        // C1C is asked although the book had it; the source's answer then replaces the stored one,
        // so index 2 is signalled twice.
        QCOMPARE(rig.hamqth->lookedUp, (QStringList{"B1B", "C1C", "EA5XX"}));
        QCOMPARE(resolvedList(resolved), (QStringList{"2:address book:Stored Name", "1:HamQTH:B1B Name",
                                                      "2:HamQTH:C1C Name", "3:HamQTH:EA5XX Name"}));
        // Progress counts lookups and not destinations: four are queued, but A1A is complete and
        // needs none.
        QCOMPARE(progress.last(), (QList<QVariant>{3, 3}));
        QCOMPARE(finished.size(), 1);
        // The flag tells whether the run was cancelled; false means it went through to its end.
        QCOMPARE(finished.first().first().toBool(), false);
        const QList<Destination> done = resolver.destinations();
        QCOMPARE(done.at(0).address.name, QStringLiteral("Logged Name"));
        QCOMPARE(done.at(0).source, QStringLiteral("log"));
        QCOMPARE(done.at(3).source, QStringLiteral("HamQTH"));
        QVERIFY(!done.at(3).incomplete);
    }

    // The user's corrections win over the log's address as over a source's, and a log address they
    // complete needs no lookup.
    void correctionsOverLogAddresses()
    {
        Rig rig;
        // Three cases: A1A is complete and gets another name, B1B lacks just the street that the
        // correction supplies, and C1C has a corrected country but nothing else, so it still needs
        // a source.
        rig.book.storeCorrection(QStringLiteral("A1A"), AddressLine::Name, QStringLiteral("Fixed A"));
        rig.book.storeCorrection(QStringLiteral("B1B"), AddressLine::Address1, QStringLiteral("Fixed Street"));
        rig.book.storeCorrection(QStringLiteral("C1C"), AddressLine::Country, QStringLiteral("Fixed Land"));
        const QList<Destination> queue{
            destination(QStringLiteral("A1A"), full(QStringLiteral("Logged"))),
            destination(QStringLiteral("B1B"),
                        {QStringLiteral("Bob"), {}, QStringLiteral("Town"), QStringLiteral("X")}),
            destination(QStringLiteral("C1C"))};

        const QList<Destination> done = resolveAll(queue, rig.chain, 0);
        QCOMPARE(rig.hamqth->lookedUp, QStringList{"C1C"});
        QCOMPARE(done.at(0).address.name, QStringLiteral("Fixed A"));
        QCOMPARE(done.at(0).address.address1, QStringLiteral("Logged Street"));
        // The corrected line replaces the log's and the others stay, so the source keeps its name
        // and gains ", corrected".
        QCOMPARE(done.at(0).source, QStringLiteral("log, corrected"));
        QCOMPARE(done.at(1).address.address1, QStringLiteral("Fixed Street"));
        QVERIFY(!done.at(1).incomplete);
        QCOMPARE(done.at(2).address.name, QStringLiteral("C1C Name"));
        // The correction also holds against the answer that comes in later: HamQTH sent "C1C
        // Land".
        QCOMPARE(done.at(2).address.country, QStringLiteral("Fixed Land"));
        QCOMPARE(done.at(2).source, QStringLiteral("HamQTH, corrected"));
    }

    // A book that tells which stations it holds is asked about those alone, however long the queue.
    void bookAskedAboutItsStationsAlone()
    {
        Rig rig(false);
        rig.book.tellsStations = true;
        rig.remember(QStringLiteral("C1C"), full(QStringLiteral("Stored")));
        // Stored in small letters and expected to be found for A0A, so the case of a callsign must
        // not matter.
        rig.book.storeCorrection(QStringLiteral("a0a"), AddressLine::Name, QStringLiteral("Fixed"));
        QList<Destination> queue;
        // Gives A0A to A999A, the even ones without an address and the odd ones complete. C1C,
        // added after them, has index 1000.
        for (int i = 0; i < 1000; ++i)
            queue.append(
                destination(QStringLiteral("A%1A").arg(i), i % 2 ? full(QStringLiteral("Logged")) : StationAddress{}));
        queue.append(destination(QStringLiteral("C1C")));
        // Drops what was asked while the test was being set up, so the list holds the run's own
        // questions.
        rig.book.asked.clear();

        const QList<Destination> done = resolveAll(queue, rig.chain, 0);
        // Sorted because the order of the questions is not under test. Two for each of the two
        // stations held, and none for the other 999.
        rig.book.asked.sort();
        QCOMPARE(rig.book.asked, (QStringList{"A0A", "A0A", "C1C", "C1C"}));
        QCOMPARE(done.at(0).address.name, QStringLiteral("Fixed"));
        // The book holds a correction for A0A but no stored answer, and the log gave nothing, so
        // the book itself is named as the source.
        QCOMPARE(done.at(0).source, QStringLiteral("address book, corrected"));
        QCOMPARE(done.at(1).source, QStringLiteral("log"));
        QCOMPARE(done.at(1000).address.name, QStringLiteral("Stored Name"));
        QCOMPARE(done.at(1000).source, QStringLiteral("address book"));
    }

    // A station no source knows keeps what it had and is reported; the run goes on.
    void notFoundIsReported()
    {
        Rig rig;
        // The fake keeps one result object from lookup to lookup, so the hook sets both status and
        // address every time; otherwise the address of an earlier answer could remain beside a new
        // status.
        rig.hamqth->duringLookup = [&] {
            const bool known = rig.hamqth->lookedUp.last() != u"Z9Z";
            rig.hamqth->result.status = known ? Status::Found : Status::NotFound;
            // Found needs the explicit std::optional, since an address and std::nullopt have no
            // common type for the conditional.
            rig.hamqth->result.address = known ? std::optional(full(QStringLiteral("Known"))) : std::nullopt;
        };
        AddressResolver resolver(rig.chain);
        resolver.setMinimumInterval(0);
        QSignalSpy failed(&resolver, &AddressResolver::destinationFailed);
        QSignalSpy finished(&resolver, &AddressResolver::finished);
        resolver.start({destination(QStringLiteral("Z9Z")), destination(QStringLiteral("K1A"))});
        QVERIFY(finished.wait(5000));
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().at(0).toInt(), 0);
        QVERIFY2(failed.first().at(1).toString().contains(u"not found at HamQTH"),
                 qPrintable(failed.first().at(1).toString()));
        // The failed station stays incomplete at index 0, and K1A after it is still answered.
        QVERIFY(resolver.destinations().at(0).incomplete);
        QCOMPARE(resolver.destinations().at(1).source, QStringLiteral("HamQTH"));
    }

    // With a long minimum interval the second request waits: one call made, however long the wait.
    void minimumIntervalHoldsTheNextRequest()
    {
        Rig rig;
        AddressResolver resolver(rig.chain);
        // A minute is far longer than the test runs, so a second request within it would mean that
        // the interval was ignored.
        resolver.setMinimumInterval(60000);
        QSignalSpy progress(&resolver, &AddressResolver::progress);
        QSignalSpy finished(&resolver, &AddressResolver::finished);
        resolver.start({destination(QStringLiteral("A1A")), destination(QStringLiteral("B1B")),
                        destination(QStringLiteral("C1C"))});
        QTRY_COMPARE(progress.size(), 2); // (0, 3) and (1, 3)
        // Time for a request that wrongly did not wait to show itself.
        QTest::qWait(300);
        QCOMPARE(rig.hamqth->lookedUp, QStringList{"A1A"});
        QVERIFY(resolver.running());
        resolver.cancel();
        // Counted with no wait in between: cancel() signals the end before it returns, with the
        // flag set to true.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toBool(), true);
        QTest::qWait(50);
        QCOMPARE(rig.hamqth->lookedUp, QStringList{"A1A"});
    }

    // Cancel during a lookup aborts it: that destination gets nothing, no other source call follows.
    void cancelDuringALookup()
    {
        Rig rig;
        AddressResolver resolver(rig.chain);
        resolver.setMinimumInterval(0);
        rig.hamqth->duringLookup = [&] {
            rig.hamqth->result.status = Status::Found;
            rig.hamqth->result.address = full(rig.hamqth->lookedUp.last());
            // Cancels from inside the second lookup, B1B, so the resolver has to cope with
            // cancel() while its own request is being made.
            if (rig.hamqth->lookedUp.size() == 2)
                resolver.cancel();
        };
        QSignalSpy resolved(&resolver, &AddressResolver::destinationResolved);
        QSignalSpy finished(&resolver, &AddressResolver::finished);
        resolver.start({destination(QStringLiteral("A1A")), destination(QStringLiteral("B1B")),
                        destination(QStringLiteral("C1C"))});
        QVERIFY(finished.wait(5000));
        QTest::qWait(50);
        // Still one after the extra 50 ms: the aborted lookup's own end must not be reported as a
        // second finish.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toBool(), true);
        QCOMPARE(rig.hamqth->aborts, 1);
        QCOMPARE(rig.hamqth->lookedUp, (QStringList{"A1A", "B1B"}));
        // The hook had already set a Found answer for B1B, yet it is not signalled, because the
        // cancel came first.
        QCOMPARE(resolvedList(resolved), QStringList{"0:HamQTH:A1A Name"});
        QVERIFY(!resolver.running());
    }

    // Started anew while a lookup runs (the filter changed): the old run ends, the new one gets its
    // own destinations' answers, by its own indexes.
    void restartDuringALookup()
    {
        Rig rig;
        AddressResolver resolver(rig.chain);
        resolver.setMinimumInterval(0);
        bool restarted = false;
        rig.hamqth->duringLookup = [&] {
            rig.hamqth->result.status = Status::Found;
            rig.hamqth->result.address = full(rig.hamqth->lookedUp.last());
            // std::exchange sets the flag before start() is called, so the lookups of the new run
            // pass through this hook without starting yet another one.
            if (!std::exchange(restarted, true))
                resolver.start({destination(QStringLiteral("X1X")), destination(QStringLiteral("Y1Y"))});
        };
        QSignalSpy resolved(&resolver, &AddressResolver::destinationResolved);
        QSignalSpy finished(&resolver, &AddressResolver::finished);
        resolver.start({destination(QStringLiteral("A1A")), destination(QStringLiteral("B1B"))});
        // Both runs report their end: the replaced one as cancelled, the new one as complete.
        QTRY_COMPARE(finished.size(), 2);
        QCOMPARE(finished.at(0).first().toBool(), true);
        QCOMPARE(finished.at(1).first().toBool(), false);
        // A1A had been sent when the restart came, and B1B is dropped unasked. A1A's answer must
        // not turn up under index 0, which now belongs to X1X.
        QCOMPARE(rig.hamqth->lookedUp, (QStringList{"A1A", "X1X", "Y1Y"}));
        QCOMPARE(resolvedList(resolved), (QStringList{"0:HamQTH:X1X Name", "1:HamQTH:Y1Y Name"}));
        QCOMPARE(resolver.destinations().at(1).address.name, QStringLiteral("Y1Y Name"));
    }

    // A station's route naming a manager sends its card there: no address of its own is signalled,
    // the manager is looked up next (what the book holds for him at once), under the same index. A
    // route naming nobody leaves the station's address as it was.
    void routeToManager()
    {
        Rig rig;
        rig.routes({{"K1A", "QSL via EA5XX"}, {"Z1Z", "via bureau"}});
        rig.remember(QStringLiteral("EA5XX"), full(QStringLiteral("Stored")));
        // The name alone leaves this address incomplete, so K1A is looked up and its route comes
        // to light.
        const Destination k1a = destination(QStringLiteral("K1A"), {QStringLiteral("From the log"), {}, {}, {}});
        AddressResolver resolver(rig.chain);
        resolver.setMinimumInterval(0);
        QSignalSpy routed(&resolver, &AddressResolver::routedToManager);
        QSignalSpy resolved(&resolver, &AddressResolver::destinationResolved);
        QSignalSpy progress(&resolver, &AddressResolver::progress);
        QSignalSpy finished(&resolver, &AddressResolver::finished);

        resolver.start({k1a, destination(QStringLiteral("Z1Z"))});
        QVERIFY(finished.wait(5000));
        QCOMPARE(routed.size(), 1);
        // Index of the destination, the manager's callsign, and the source whose route named him.
        QCOMPARE(routed.first(), (QList<QVariant>{0, "EA5XX", "HamQTH"}));
        // The manager is asked right after his station, ahead of Z1Z, which was already in the
        // queue.
        QCOMPARE(rig.hamqth->lookedUp, (QStringList{"K1A", "EA5XX", "Z1Z"}));
        // Index 0 now stands for the manager, first with the book's address and then with
        // HamQTH's; "K1A Name" does not appear.
        QCOMPARE(resolvedList(resolved),
                 (QStringList{"0:address book:Stored Name", "0:HamQTH:EA5XX Name", "1:HamQTH:Z1Z Name"}));
        // Two destinations but three lookups: the manager found on the way adds one to the total.
        QCOMPARE(progress.last(), (QList<QVariant>{3, 3}));
        QCOMPARE(summary(resolver.destinations()), QStringLiteral("EA5XX via[K1A]:EA5XX Name | Z1Z[Z1Z]:Z1Z Name"));
    }

    // Stations routed to a manager who already has a destination join it, and the manager is asked once.
    void stationsJoinTheirManager()
    {
        Rig rig;
        // Two ways of writing the route, "via" and "Mgr:", have to lead to the same manager.
        rig.routes({{"K1A", "via EA5XX"}, {"M1M", "Mgr: EA5XX"}});
        const QList<Destination> queue{managerOf(QStringLiteral("EA5XX"), {"3D2X"}), destination(QStringLiteral("K1A")),
                                       destination(QStringLiteral("M1M"))};
        const QList<Destination> done = resolveAll(queue, rig.chain, 0);
        // EA5XX is asked once, as a destination of his own; the two stations routed to him later
        // cause no further request.
        QCOMPARE(rig.hamqth->lookedUp, (QStringList{"EA5XX", "K1A", "M1M"}));
        // Three destinations end as one, so the list can be shorter than the queue that was passed
        // to start().
        QCOMPARE(summary(done), QStringLiteral("EA5XX via[3D2X K1A M1M]:EA5XX Name"));
        QVERIFY(!done.first().incomplete);
    }

    // Logged in nowhere: the book still answers, no source is called, and the run ends at once.
    void noSourceLoggedIn()
    {
        Rig rig(false);
        rig.remember(QStringLiteral("B1B"), full(QStringLiteral("Stored")));
        AddressResolver resolver(rig.chain);
        resolver.setMinimumInterval(0);
        QSignalSpy resolved(&resolver, &AddressResolver::destinationResolved);
        QSignalSpy progress(&resolver, &AddressResolver::progress);
        QSignalSpy finished(&resolver, &AddressResolver::finished);
        resolver.start({destination(QStringLiteral("A1A")), destination(QStringLiteral("B1B"))});
        // The run is over before start() returns, as there is nobody to ask. Waiting for the
        // signal here would time out.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toBool(), false);
        QCOMPARE(resolvedList(resolved), QStringList{"1:address book:Stored Name"});
        QTest::qWait(50);
        QVERIFY(rig.hamqth->lookedUp.isEmpty());
        // With no lookup to make, progress is not signalled at all, not even as (0, 0).
        QVERIFY(progress.isEmpty());
    }

    // Why the sources gave no address, for the queue to say: not logged in while one is missing, or
    // no source reached (offline, also when the book stands in).
    void reach_data()
    {
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<int>("status");  // what HamQTH answers
        QTest::addColumn<bool>("inBook"); // B1B's address is in the book
        QTest::addColumn<QStringList>("calls");
        // The enums are passed through the table as int, which needs no registration, and are cast
        // back in reach().
        QTest::addColumn<int>("reach");
        using R = AddressResolver::Reach;
        const QStringList both{"A1A", "B1B"};
        QTest::newRow("found") << true << int(Status::Found) << false << both << int(R::Asked);
        QTest::newRow("not found is no offline") << true << int(Status::NotFound) << false << both << int(R::Asked);
        QTest::newRow("not logged in, an address missing")
            << false << int(Status::Found) << true << both << int(R::NotLoggedIn);
        // Being logged out does not matter while no address is missing: B1B comes from the book,
        // so the reach stays Asked.
        QTest::newRow("not logged in, the book has it all")
            << false << int(Status::Found) << true << QStringList{"B1B"} << int(R::Asked);
        QTest::newRow("offline") << true << int(Status::Unreachable) << false << both << int(R::Unreachable);
        // Unlike the row for a missing login, the failure is reported even though the book
        // supplies the address, because a source was asked and could not be reached.
        QTest::newRow("offline, the book stands in")
            << true << int(Status::Unreachable) << true << QStringList{"B1B"} << int(R::Unreachable);
        QTest::newRow("logged out mid-run") << true << int(Status::NotLoggedIn) << false << both << int(R::NotLoggedIn);
    }
    void reach()
    {
        QFETCH(bool, loggedIn);
        QFETCH(int, status);
        QFETCH(bool, inBook);
        QFETCH(QStringList, calls);
        QFETCH(int, reach);
        Rig rig(loggedIn);
        // The address is cleared for every status but Found, so an answer without success carries
        // none.
        rig.hamqth->duringLookup = [&] {
            rig.hamqth->result.status = Status(status);
            if (Status(status) == Status::Found)
                rig.hamqth->result.address = full(rig.hamqth->lookedUp.last());
            else
                rig.hamqth->result.address.reset();
        };
        if (inBook)
            rig.remember(QStringLiteral("B1B"), full(QStringLiteral("Stored")));
        QList<Destination> destinations;
        for (const QString& call : calls)
            destinations.append(destination(call));
        AddressResolver resolver(rig.chain);
        resolver.setMinimumInterval(0);
        QSignalSpy changed(&resolver, &AddressResolver::reachChanged);
        QSignalSpy finished(&resolver, &AddressResolver::finished);
        resolver.start(destinations);
        // Runs without a login end inside start(), the others later. The spy is checked first
        // because wait() would miss a signal already sent.
        QVERIFY(!finished.isEmpty() || finished.wait(5000));
        QCOMPARE(int(resolver.reach()), reach);
        // Said once: a change is signalled when it comes, and only then.
        QCOMPARE(changed.size(), reach == int(AddressResolver::Reach::Asked) ? 0 : 1);
    }

    // A source that logs the user out mid-run ends the asking: the others are not tried on a dead login.
    void loggedOutMidRun()
    {
        Rig rig;
        // Answers NotLoggedIn although the Rig did log in, as when a site ends the session by
        // itself.
        rig.hamqth->duringLookup = [&] {
            rig.hamqth->result.status = Status::NotLoggedIn;
            rig.hamqth->result.address.reset();
        };
        const QList<Destination> done =
            resolveAll({destination(QStringLiteral("A1A")), destination(QStringLiteral("B1B"))}, rig.chain, 0);
        // B1B is not sent after A1A's answer, and both stay incomplete.
        QCOMPARE(rig.hamqth->lookedUp, QStringList{"A1A"});
        QVERIFY(done.at(0).incomplete);
        QVERIFY(done.at(1).incomplete);
    }
};

// Supplies a main() with a QCoreApplication, which gives the waits above their event loop without
// needing a display.
QTEST_GUILESS_MAIN(TestAddressResolver)
#include "tst_addressresolver.moc"
