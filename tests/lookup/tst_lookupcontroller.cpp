/*
 * Drives a LookupController against one fake HamQTH session and a fake address book, and checks
 * what it signals and what it remembers. A test builds its own Rig, which logs in first, sets what
 * the fake will answer, starts a Find and reads the answers back from a signal spy. Answers come
 * through the event loop, so the tests wait with the QTRY macros before they read one by its
 * index.
 */
#include "Awaited.h"
#include "FakeLookup.h"
#include "lookup/LookupController.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace quorlet;
using namespace quorlet::test;
using Status = LookupResult::Status;

namespace {

// An empty route still gives a QslInfo, so r.qsl is set in either case. The manager's answer
// below, which must come without one, therefore shows that the code under test took it out.
LookupResult found(const QString& name, const QString& route = {})
{
    LookupResult r;
    r.status = Status::Found;
    r.address = StationAddress{name, QStringLiteral("Street"), QStringLiteral("City"), QStringLiteral("Land")};
    r.qsl = QslInfo{route, {}, {}, {}};
    return r;
}

// A controller with one fake HamQTH session, logged in, and a book in memory.
struct Rig
{
    LookupController lookups;
    FakeSourceSession* hamqth = nullptr;
    FakeAddressBook* book = nullptr;
    // The spies take the address of lookups, so they must stay declared after it: members are
    // built in this order and destroyed in reverse.
    QSignalSpy answers{&lookups, &LookupController::answerReady};
    QSignalSpy status{&lookups, &LookupController::statusChanged};

    Rig()
    {
        auto session = std::make_unique<FakeSourceSession>(LookupSource::HamQth, nullptr);
        // The plain pointer has to be read before the move, which leaves session empty. The chain
        // owns the fake from then on.
        hamqth = session.get();
        lookups.chain().setSession(LookupSource::HamQth, std::move(session));
        lookups.chain().setOrder({LookupSource::HamQth});
        auto memory = std::make_unique<FakeAddressBook>();
        book = memory.get();
        lookups.setAddressBook(std::move(memory));
        awaited(lookups.chain().login(LookupSource::HamQth, QStringLiteral("me"), QStringLiteral("pw")));
    }
    // The spy must already hold more than i answers, so wait for the count first.
    ChainAnswer answer(int i) const { return answers.at(i).first().value<ChainAnswer>(); }
};

} // namespace

class TestLookupController : public QObject
{
    Q_OBJECT
private slots:
    // The book's answer at once, the source's after it; the station and its manager are then the
    // ones shown, and Send to manager puts the manager's lines in their place.
    void findThenSendToManager()
    {
        Rig rig;
        StoredAnswer stored;
        stored.source = LookupSource::QrzXml;
        stored.address = found(QStringLiteral("Stored")).address.value();
        stored.answeredAt = QDateTime::currentDateTimeUtc();
        rig.book->storeAnswer(QStringLiteral("W1ABC"), stored);
        rig.hamqth->result = found(QStringLiteral("Hiram"), QStringLiteral("QSL via EA5XX"));

        rig.lookups.find(QStringLiteral("W1ABC"));
        // One Find gives two answers here: index 0 from the book, index 1 from HamQTH.
        QTRY_COMPARE(rig.answers.size(), 2);
        QVERIFY(rig.answer(0).fromAddressBook);
        QCOMPARE(rig.answer(0).address->name, QStringLiteral("Stored"));
        QCOMPARE(rig.answer(1).address->name, QStringLiteral("Hiram"));
        QCOMPARE(rig.answer(1).statusText, QStringLiteral("HamQTH"));
        QVERIFY(!rig.lookups.running());
        QCOMPARE(rig.lookups.shownCall(), QStringLiteral("W1ABC"));
        QCOMPARE(rig.lookups.managerCall(), QStringLiteral("EA5XX"));
        QVERIFY(rig.lookups.canForget());

        // The same fake session answers for the manager too, so its result is swapped before the
        // second request.
        rig.hamqth->result = found(QStringLiteral("Jose"));
        rig.lookups.sendToManager(QStringLiteral("W1ABC"));
        QTRY_COMPARE(rig.answers.size(), 3);
        QCOMPARE(rig.answer(2).address->name, QStringLiteral("Jose"));
        QVERIFY(!rig.answer(2).qsl); // the station's QSL answers stay on the screen
        QCOMPARE(rig.answer(2).statusText, QStringLiteral("W1ABC via EA5XX: HamQTH"));
        // sendToManager was given the station's callsign, yet the request went to EA5XX, the
        // manager read from "QSL via EA5XX".
        QCOMPARE(rig.hamqth->lookedUp, (QStringList{"W1ABC", "EA5XX"}));

        // A line changed now is the manager's correction.
        rig.lookups.correct(AddressLine::Name, QStringLiteral("José García"));
        QCOMPARE(rig.status.last().first().toString(), QStringLiteral("EA5XX: your correction is kept"));
        QCOMPARE(rig.book->correction(QStringLiteral("EA5XX")).lines[0], std::optional<QString>("José García"));

        rig.lookups.forget();
        QCOMPARE(rig.status.last().first().toString(),
                 QStringLiteral("EA5XX forgotten: the address book holds nothing for it now"));
        QVERIFY(rig.book->correction(QStringLiteral("EA5XX")).isEmpty());
    }

    // A Find asked for while one runs replaces it: only the later answer is shown.
    void laterFindReplacesTheRunningOne()
    {
        Rig rig;
        rig.hamqth->hold = true;
        rig.hamqth->result = found(QStringLiteral("First"));
        rig.lookups.find(QStringLiteral("W1ABC"));
        // The first request must have reached the session before the second Find, or there would
        // be no running one to replace.
        QTRY_VERIFY(rig.hamqth->holding());
        rig.lookups.find(QStringLiteral("K1XYZ"));
        rig.hamqth->release();
        rig.hamqth->result = found(QStringLiteral("Second"));
        QTRY_VERIFY(rig.hamqth->holding());
        rig.hamqth->release();
        QTRY_VERIFY(!rig.lookups.running());
        // Had the first Find's answer been shown as well, there would be two answers, with "First"
        // at index 0.
        QCOMPARE(rig.answers.size(), 1);
        QCOMPARE(rig.answer(0).address->name, QStringLiteral("Second"));
        QCOMPARE(rig.lookups.shownCall(), QStringLiteral("K1XYZ"));
    }

    // The window closing: the running Find ends, and nothing of it is shown.
    void abortEndsTheFindUnseen()
    {
        Rig rig;
        rig.hamqth->hold = true;
        rig.lookups.find(QStringLiteral("W1ABC"));
        QTRY_VERIFY(rig.hamqth->holding());
        rig.lookups.abort();
        // Checked without a wait: abort() has to end the held request before it returns, while
        // running() may need the event loop to turn.
        QVERIFY(!rig.hamqth->holding());
        QTRY_VERIFY(!rig.lookups.running());
        QCOMPARE(rig.answers.size(), 0);
        QVERIFY(rig.lookups.shownCall().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestLookupController)
#include "tst_lookupcontroller.moc"
