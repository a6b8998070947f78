#include "Awaited.h"
#include "FakeLookup.h"
#include "lookup/LookupChain.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace quorlet;
using namespace quorlet::test;
using Status = LookupResult::Status;

namespace {

StationAddress addressOf(LookupSource source)
{
    const QString id = lookupSourceId(source);
    return {QStringLiteral("Name at %1").arg(id), QStringLiteral("Street at %1").arg(id),
            QStringLiteral("City at %1").arg(id), QStringLiteral("Country at %1").arg(id)};
}

// found, foundempty (Found without an address), notfound, nofull, unreachable, cancelwords, notloggedin
LookupResult resultFor(LookupSource source, const QString& word)
{
    LookupResult r;
    if (word == u"found" || word == u"foundempty") {
        r.status = Status::Found;
        if (word == u"found") {
            r.address = addressOf(source);
            r.qsl = QslInfo{QStringLiteral("via %1").arg(lookupSourceId(source)), {}, {}, {}};
        }
    } else if (word == u"notfound") {
        r.status = Status::NotFound;
        r.reason = QStringLiteral("no such callsign");
    } else if (word == u"nofull") {
        r.status = Status::NoFullAddress;
        r.reason = QStringLiteral("a subscription is required");
    } else if (word == u"unreachable") {
        r.status = Status::Unreachable;
        r.reason = QStringLiteral("connection refused");
    } else if (word == u"cancelwords") {
        // A failure worded like a cancel, which no one asked for: a failure like any other.
        r.status = Status::Unreachable;
        r.reason = cancelledReason();
    } else if (word == u"notloggedin") {
        r.status = Status::NotLoggedIn;
        r.reason = QStringLiteral("session expired");
    } else {
        qFatal("unknown result word");
    }
    return r;
}

// A chain with a fake session for every source.
struct Rig
{
    LookupChain chain;
    QList<LookupSource> asked;
    QMap<LookupSource, FakeSourceSession*> fakes;

    explicit Rig(const QString& order, const QString& loggedIn = {})
    {
        for (LookupSource source : allLookupSources()) {
            auto fake = std::make_unique<FakeSourceSession>(source, &asked);
            fakes.insert(source, fake.get());
            chain.setSession(source, std::move(fake));
        }
        chain.setOrder(parseLookupSourceOrder(order));
        for (const QString& id : loggedIn.split(u',', Qt::SkipEmptyParts))
            awaited(chain.login(*lookupSourceFromId(id), QStringLiteral("user"), QStringLiteral("secret")));
    }
    FakeSourceSession& operator[](LookupSource source) { return *fakes.value(source); }
    // "qrzpage=found,hamqth=notfound"
    void answer(const QString& script)
    {
        for (const QString& item : script.split(u',', Qt::SkipEmptyParts)) {
            const QStringList pair = item.split(u'=');
            const LookupSource source = *lookupSourceFromId(pair.at(0));
            fakes.value(source)->result = resultFor(source, pair.at(1));
        }
    }
};

QDateTime storedDay()
{
    return QDateTime(QDate(2026, 11, 2), QTime(12, 0), Qt::UTC);
}

StoredAnswer hamQthAnswer()
{
    StoredAnswer stored;
    stored.source = LookupSource::HamQth;
    stored.address = addressOf(LookupSource::HamQth);
    stored.qsl = QslInfo{QStringLiteral("via stored"), {}, {}, {}};
    stored.answeredAt = storedDay();
    return stored;
}

QString today()
{
    return QDateTime::currentDateTimeUtc().toLocalTime().date().toString(Qt::ISODate);
}

} // namespace

class TestLookupChain : public QObject
{
    Q_OBJECT
private slots:
    void orderAndFallThrough_data();
    void orderAndFallThrough();
    void answerIsKeptInTheBook();
    void storedAnswerStandsIn_data();
    void storedAnswerStandsIn();
    void correctionsOverlayAndSurviveRefresh();
    void countryLineIsPostal();
    void rememberedCorrectionsWithoutAnswer();
    void noFullAddressNoteOncePerRun();
    void expiredSourceIsLoggedOutAndSkipped();
    void loginOfOneSourceLeavesOthers();
    void abortEndsTheLookupAtOnce();
    void lookupsWhileOneRunsAreAnsweredInTurn();
    void emptyOrderIsTheQrzPage();
    void bookThatCannotWriteDoesNotStopLookups();
};

void TestLookupChain::orderAndFallThrough_data()
{
    QTest::addColumn<QString>("order");
    QTest::addColumn<QString>("loggedIn");
    QTest::addColumn<QString>("results");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<Status>("status");
    QTest::addColumn<QString>("answeredBy");
    QTest::addColumn<QString>("statusText");

    const QString both = QStringLiteral("qrzpage,hamqth");
    QTest::newRow("first in order answers") << both << both << "qrzpage=found,hamqth=found"
                                            << "qrzpage" << Status::Found << "qrzpage"
                                            << "QRZ page";
    QTest::newRow("the order is the user's") << "hamqth,qrzpage" << both << "qrzpage=found,hamqth=found"
                                             << "hamqth" << Status::Found << "hamqth"
                                             << "HamQTH";
    QTest::newRow("not found goes on") << both << both << "qrzpage=notfound,hamqth=found"
                                       << "qrzpage,hamqth" << Status::Found << "hamqth"
                                       << "HamQTH";
    QTest::newRow("unreachable goes on") << both << both << "qrzpage=unreachable,hamqth=found"
                                         << "qrzpage,hamqth" << Status::Found << "hamqth"
                                         << "HamQTH";
    QTest::newRow("a failure worded like a cancel goes on") << both << both << "qrzpage=cancelwords,hamqth=found"
                                                            << "qrzpage,hamqth" << Status::Found << "hamqth"
                                                            << "HamQTH";
    QTest::newRow("no full address goes on") << "qrzxml,hamqth"
                                             << "qrzxml,hamqth"
                                             << "qrzxml=nofull,hamqth=found"
                                             << "qrzxml,hamqth" << Status::Found << "hamqth"
                                             << "HamQTH; QRZ XML: no full address without a subscription";
    QTest::newRow("found without an address goes on") << both << both << "qrzpage=foundempty,hamqth=found"
                                                      << "qrzpage,hamqth" << Status::Found << "hamqth"
                                                      << "HamQTH";
    QTest::newRow("sources not logged in are skipped") << "qrzxml,hamqth,qrzpage"
                                                       << "qrzpage,hamqth"
                                                       << "qrzxml=found,hamqth=found,qrzpage=found"
                                                       << "hamqth" << Status::Found << "hamqth"
                                                       << "HamQTH";
    QTest::newRow("none knows the station") << "hamqth,qrzpage" << both << "qrzpage=notfound,hamqth=notfound"
                                            << "hamqth,qrzpage" << Status::NotFound << ""
                                            << "not found at HamQTH, QRZ page";
    QTest::newRow("not found outranks unreachable") << both << both << "qrzpage=unreachable,hamqth=notfound"
                                                    << "qrzpage,hamqth" << Status::NotFound << ""
                                                    << "not found at HamQTH; QRZ page unreachable (connection refused)";
    QTest::newRow("no full address outranks not found")
        << "qrzxml,qrzpage"
        << "qrzxml,qrzpage"
        << "qrzxml=nofull,qrzpage=notfound"
        << "qrzxml,qrzpage" << Status::NoFullAddress << ""
        << "not found at QRZ page; QRZ XML: no full address without a subscription";
    QTest::newRow("all unreachable")
        << both << both << "qrzpage=unreachable,hamqth=unreachable"
        << "qrzpage,hamqth" << Status::Unreachable << ""
        << "QRZ page unreachable (connection refused); HamQTH unreachable (connection refused)";
    QTest::newRow("nothing logged in") << both << ""
                                       << "qrzpage=found,hamqth=found"
                                       << "" << Status::NotLoggedIn << ""
                                       << "not logged in to any lookup source";
}

// Without an address book, as when it could not be opened: lookups go on.
void TestLookupChain::orderAndFallThrough()
{
    QFETCH(QString, order);
    QFETCH(QString, loggedIn);
    QFETCH(QString, results);
    QFETCH(QString, asked);
    QFETCH(Status, status);
    QFETCH(QString, answeredBy);
    QFETCH(QString, statusText);

    Rig rig(order, loggedIn);
    rig.answer(results);
    const ChainAnswer answer = awaited(rig.chain.lookup(QStringLiteral("W1ABC")));

    QCOMPARE(lookupSourceOrderText(rig.asked), asked);
    QCOMPARE(answer.status, status);
    QCOMPARE(answer.statusText, statusText);
    QVERIFY(!answer.fromAddressBook);
    if (answeredBy.isEmpty()) {
        QVERIFY(!answer.answeredBy);
        QVERIFY(!answer.address);
    } else {
        const LookupSource source = *lookupSourceFromId(answeredBy);
        QCOMPARE(answer.answeredBy, source);
        QVERIFY(answer.address);
        QCOMPARE(answer.address->name, addressOf(source).name);
        QCOMPARE(answer.address->country, addressOf(source).country);
        QCOMPARE(answer.qsl->route, QStringLiteral("via %1").arg(answeredBy));
    }
    for (FakeSourceSession* fake : std::as_const(rig.fakes))
        QVERIFY(fake->lookedUp.isEmpty() || fake->lookedUp == QStringList{QStringLiteral("W1ABC")});
}

void TestLookupChain::answerIsKeptInTheBook()
{
    FakeAddressBook book;
    Rig rig(QStringLiteral("qrzpage,hamqth"), QStringLiteral("qrzpage,hamqth"));
    rig.chain.setAddressBook(&book);
    rig.answer(QStringLiteral("qrzpage=notfound,hamqth=found"));

    const QDateTime before = QDateTime::currentDateTimeUtc();
    QCOMPARE(awaited(rig.chain.lookup(QStringLiteral("W1ABC"))).status, Status::Found);
    const QDateTime after = QDateTime::currentDateTimeUtc();

    QVERIFY(!book.lastAnswer(QStringLiteral("W1ABC"), LookupSource::QrzPage));
    const std::optional<StoredAnswer> kept = book.lastAnswer(QStringLiteral("W1ABC"), LookupSource::HamQth);
    QVERIFY(kept);
    QCOMPARE(kept->address.address1, addressOf(LookupSource::HamQth).address1);
    QCOMPARE(kept->qsl->route, QStringLiteral("via hamqth"));
    QVERIFY(kept->answeredAt >= before && kept->answeredAt <= after);
    QCOMPARE(kept->answeredAt.timeSpec(), Qt::UTC);

    // The same station later, with HamQTH gone: the kept answer stands in.
    rig.answer(QStringLiteral("hamqth=unreachable"));
    const ChainAnswer offline = awaited(rig.chain.lookup(QStringLiteral("w1abc")));
    QCOMPARE(offline.status, Status::Found);
    QVERIFY(offline.fromAddressBook);
    QCOMPARE(offline.statusText, QStringLiteral("not found at QRZ page; HamQTH unreachable (connection refused); "
                                                "from the address book, HamQTH %1")
                                     .arg(today()));
}

void TestLookupChain::storedAnswerStandsIn_data()
{
    QTest::addColumn<QString>("loggedIn");
    QTest::addColumn<QString>("results");
    QTest::addColumn<QString>("statusText");

    QTest::newRow("offline") << "hamqth"
                             << "hamqth=unreachable"
                             << "offline: from the address book, HamQTH 2026-11-02";
    QTest::newRow("not logged in") << ""
                                   << ""
                                   << "not logged in: from the address book, HamQTH 2026-11-02";
    QTest::newRow("login expired")
        << "hamqth"
        << "hamqth=notloggedin"
        << "not logged in: from the address book, HamQTH 2026-11-02; HamQTH: logged out, please log in again";
    QTest::newRow("no longer known") << "hamqth"
                                     << "hamqth=notfound"
                                     << "not found at HamQTH; from the address book, HamQTH 2026-11-02";
}

void TestLookupChain::storedAnswerStandsIn()
{
    QFETCH(QString, loggedIn);
    QFETCH(QString, results);
    QFETCH(QString, statusText);

    FakeAddressBook book;
    QVERIFY(book.storeAnswer(QStringLiteral("W1ABC"), hamQthAnswer()));
    Rig rig(QStringLiteral("hamqth"), loggedIn);
    rig.chain.setAddressBook(&book);
    rig.answer(results);

    const ChainAnswer answer = awaited(rig.chain.lookup(QStringLiteral("W1ABC")));
    QCOMPARE(answer.statusText, statusText);
    QCOMPARE(answer.status, Status::Found);
    QVERIFY(answer.fromAddressBook);
    QCOMPARE(answer.answeredBy, LookupSource::HamQth);
    QCOMPARE(answer.storedAt, storedDay());
    QCOMPARE(answer.address->address2, addressOf(LookupSource::HamQth).address2);
    QCOMPARE(answer.qsl->route, QStringLiteral("via stored"));
    QVERIFY(!answer.corrected);
    // Standing in does not make the old answer new.
    QCOMPARE(book.lastAnswer(QStringLiteral("W1ABC"))->answeredAt, storedDay());
}

// A source's country as the post needs it, fresh or stored; the book keeps the source's words, and the
// user's own country line stands.
void TestLookupChain::countryLineIsPostal()
{
    const QString call = QStringLiteral("G4ABC");
    FakeAddressBook book;
    Rig rig(QStringLiteral("hamqth"), QStringLiteral("hamqth"));
    rig.chain.setAddressBook(&book);
    LookupResult fresh = resultFor(LookupSource::HamQth, QStringLiteral("found"));
    fresh.address->country = QStringLiteral("ENGLAND");
    rig[LookupSource::HamQth].result = fresh;

    QCOMPARE(awaited(rig.chain.lookup(call)).address->country, QStringLiteral("United Kingdom"));
    QCOMPARE(book.lastAnswer(call)->address.country, QStringLiteral("ENGLAND"));
    QCOMPARE(rig.chain.remembered(call)->address->country, QStringLiteral("United Kingdom"));
    rig.answer(QStringLiteral("hamqth=unreachable"));
    QCOMPARE(awaited(rig.chain.lookup(call)).address->country, QStringLiteral("United Kingdom"));

    QVERIFY(rig.chain.correct(call, AddressLine::Country, QStringLiteral("ENGLAND")));
    QCOMPARE(rig.chain.remembered(call)->address->country, QStringLiteral("ENGLAND"));
    rig[LookupSource::HamQth].result = fresh;
    QCOMPARE(awaited(rig.chain.lookup(call)).address->country, QStringLiteral("ENGLAND"));
}

void TestLookupChain::correctionsOverlayAndSurviveRefresh()
{
    const QString call = QStringLiteral("W1ABC");
    FakeAddressBook book;
    QVERIFY(book.storeAnswer(call, hamQthAnswer()));
    Rig rig(QStringLiteral("hamqth"), QStringLiteral("hamqth"));
    rig.chain.setAddressBook(&book);
    QVERIFY(rig.chain.correct(call, AddressLine::Name, QStringLiteral("Jo Smith")));
    QVERIFY(
        rig.chain.correct(QStringLiteral(" w1abc "), AddressLine::Address2, QStringLiteral("Springfield IL 62701")));

    // Shown at once, over the stored answer.
    const std::optional<ChainAnswer> early = rig.chain.remembered(call);
    QVERIFY(early);
    QVERIFY(early->corrected);
    QCOMPARE(early->address->name, QStringLiteral("Jo Smith"));
    QCOMPARE(early->address->address1, addressOf(LookupSource::HamQth).address1);
    QCOMPARE(early->statusText, QStringLiteral("from the address book, HamQTH 2026-11-02, with your corrections"));

    // A fresh answer refreshes the rest, never the corrected lines.
    LookupResult fresh = resultFor(LookupSource::HamQth, QStringLiteral("found"));
    fresh.address->name = QStringLiteral("JOHN SMITH");
    fresh.address->address2 = QStringLiteral("SPRINGFIELD");
    fresh.address->address1 = QStringLiteral("1 Main St");
    fresh.qsl->route = QStringLiteral("via W1XYZ");
    rig[LookupSource::HamQth].result = fresh;
    const ChainAnswer answer = awaited(rig.chain.lookup(call));
    QCOMPARE(answer.status, Status::Found);
    QVERIFY(!answer.fromAddressBook);
    QVERIFY(answer.corrected);
    QCOMPARE(answer.statusText, QStringLiteral("HamQTH, with your corrections"));
    QCOMPARE(answer.address->name, QStringLiteral("Jo Smith"));
    QCOMPARE(answer.address->address1, QStringLiteral("1 Main St"));
    QCOMPARE(answer.address->address2, QStringLiteral("Springfield IL 62701"));
    QCOMPARE(answer.qsl->route, QStringLiteral("via W1XYZ"));
    // The book keeps the source's own words beside the corrections.
    QCOMPARE(book.lastAnswer(call)->address.name, QStringLiteral("JOHN SMITH"));
    QCOMPARE(book.lastAnswer(call)->qsl->route, QStringLiteral("via W1XYZ"));
    QCOMPARE(*book.correction(call).lines[0], QStringLiteral("Jo Smith"));

    // Offline, the corrections still lie over the stored answer.
    rig.answer(QStringLiteral("hamqth=unreachable"));
    const ChainAnswer offline = awaited(rig.chain.lookup(call));
    QCOMPARE(offline.address->name, QStringLiteral("Jo Smith"));
    QCOMPARE(offline.address->address1, QStringLiteral("1 Main St"));
    QCOMPARE(offline.statusText,
             QStringLiteral("offline: from the address book, HamQTH %1, with your corrections").arg(today()));

    // Forgotten: nothing stands in any more.
    QVERIFY(rig.chain.forget(call));
    QVERIFY(!rig.chain.remembered(call));
    const ChainAnswer gone = awaited(rig.chain.lookup(call));
    QCOMPARE(gone.status, Status::Unreachable);
    QVERIFY(!gone.address);
    QCOMPARE(gone.statusText, QStringLiteral("HamQTH unreachable (connection refused)"));
}

void TestLookupChain::rememberedCorrectionsWithoutAnswer()
{
    FakeAddressBook book;
    book.correctionTime = storedDay();
    Rig rig(QStringLiteral("hamqth"));
    QVERIFY(!rig.chain.correct(QStringLiteral("W1ABC"), AddressLine::Country, QStringLiteral("USA"))); // no book yet
    QVERIFY(!rig.chain.remembered(QStringLiteral("W1ABC")));

    rig.chain.setAddressBook(&book);
    QVERIFY(!rig.chain.remembered(QStringLiteral("W1ABC")));
    QVERIFY(rig.chain.correct(QStringLiteral("W1ABC"), AddressLine::Country, QStringLiteral("USA")));
    const std::optional<ChainAnswer> early = rig.chain.remembered(QStringLiteral("W1ABC"));
    QVERIFY(early);
    QVERIFY(early->corrected);
    QVERIFY(!early->answeredBy);
    QCOMPARE(early->address->country, QStringLiteral("USA"));
    QCOMPARE(early->address->name, QString());
    QCOMPARE(early->storedAt, storedDay());
    QCOMPARE(early->statusText, QStringLiteral("from the address book, your corrections 2026-11-02"));
}

void TestLookupChain::noFullAddressNoteOncePerRun()
{
    const QString order = QStringLiteral("qrzxml,hamqth");
    Rig rig(order, order);
    rig.answer(QStringLiteral("qrzxml=nofull,hamqth=found"));
    QCOMPARE(awaited(rig.chain.lookup(QStringLiteral("W1ABC"))).statusText,
             QStringLiteral("HamQTH; QRZ XML: no full address without a subscription"));
    QCOMPARE(awaited(rig.chain.lookup(QStringLiteral("K1XYZ"))).statusText, QStringLiteral("HamQTH"));
    QCOMPARE(lookupSourceOrderText(rig.asked), QStringLiteral("qrzxml,hamqth,qrzxml,hamqth"));

    // When nobody answers, the failure is still named, only shorter.
    rig.answer(QStringLiteral("hamqth=notfound"));
    const ChainAnswer none = awaited(rig.chain.lookup(QStringLiteral("W2DEF")));
    QCOMPARE(none.status, Status::NoFullAddress);
    QCOMPARE(none.statusText, QStringLiteral("not found at HamQTH; no full address at QRZ XML"));

    // A new run says it again.
    Rig next(order, order);
    next.answer(QStringLiteral("qrzxml=nofull,hamqth=found"));
    QCOMPARE(awaited(next.chain.lookup(QStringLiteral("W1ABC"))).statusText,
             QStringLiteral("HamQTH; QRZ XML: no full address without a subscription"));
}

void TestLookupChain::expiredSourceIsLoggedOutAndSkipped()
{
    Rig rig(QStringLiteral("hamqth,qrzpage"), QStringLiteral("hamqth,qrzpage"));
    rig.answer(QStringLiteral("hamqth=notloggedin,qrzpage=found"));
    QSignalSpy changes(&rig.chain, &LookupChain::loginChanged);

    const ChainAnswer answer = awaited(rig.chain.lookup(QStringLiteral("W1ABC")));
    QCOMPARE(answer.answeredBy, LookupSource::QrzPage);
    QCOMPARE(answer.statusText, QStringLiteral("QRZ page; HamQTH: logged out, please log in again"));
    QVERIFY(!rig.chain.loggedIn(LookupSource::HamQth));
    QVERIFY(rig.chain.loggedIn(LookupSource::QrzPage));
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.at(0).at(0).value<LookupSource>(), LookupSource::HamQth);
    QCOMPARE(changes.at(0).at(1).toBool(), false);

    rig.asked.clear();
    QCOMPARE(awaited(rig.chain.lookup(QStringLiteral("W1ABC"))).statusText, QStringLiteral("QRZ page"));
    QCOMPARE(lookupSourceOrderText(rig.asked), QStringLiteral("qrzpage"));
}

void TestLookupChain::loginOfOneSourceLeavesOthers()
{
    Rig rig(QStringLiteral("qrzpage,qrzxml,hamqth"));
    QSignalSpy changes(&rig.chain, &LookupChain::loginChanged);
    FakeSourceSession& xml = rig[LookupSource::QrzXml];
    FakeSourceSession& hamqth = rig[LookupSource::HamQth];

    QCOMPARE(awaited(rig.chain.login(LookupSource::HamQth, QStringLiteral("ham"), QStringLiteral("pw"))).outcome,
             LoginResult::Outcome::LoggedIn);
    QCOMPARE(awaited(rig.chain.login(LookupSource::QrzXml, QStringLiteral("qrz"), QStringLiteral("pw"))).outcome,
             LoginResult::Outcome::LoggedIn);
    QCOMPARE(hamqth.loginNames, QStringList{QStringLiteral("ham")});
    QCOMPARE(xml.loginNames, QStringList{QStringLiteral("qrz")});
    QVERIFY(rig.chain.loggedIn(LookupSource::HamQth));
    QVERIFY(rig.chain.loggedIn(LookupSource::QrzXml));
    QVERIFY(!rig.chain.loggedIn(LookupSource::QrzPage));

    // A rejected new login ends that source's login, and only that one.
    xml.loginResult = {LoginResult::Outcome::Rejected, {}};
    QCOMPARE(awaited(rig.chain.login(LookupSource::QrzXml, QStringLiteral("other"), QStringLiteral("bad"))).outcome,
             LoginResult::Outcome::Rejected);
    QVERIFY(!rig.chain.loggedIn(LookupSource::QrzXml));
    QVERIFY(rig.chain.loggedIn(LookupSource::HamQth));
    QCOMPARE(hamqth.logouts, 0);
    QCOMPARE(changes.count(), 3); // HamQTH in, QRZ XML in, QRZ XML out
    QCOMPARE(changes.last().at(0).value<LookupSource>(), LookupSource::QrzXml);
    QCOMPARE(changes.last().at(1).toBool(), false);

    // Logging out posts once per logged-in source.
    xml.loginResult = {LoginResult::Outcome::LoggedIn, {}};
    awaited(rig.chain.login(LookupSource::QrzXml, QStringLiteral("qrz"), QStringLiteral("pw")));
    awaited(rig.chain.logout(LookupSource::HamQth));
    awaited(rig.chain.logout(LookupSource::HamQth));
    QCOMPARE(hamqth.logouts, 1);
    QVERIFY(rig.chain.anyLoggedIn());
    awaited(rig.chain.logoutAll());
    QCOMPARE(xml.logouts, 1);
    QCOMPARE(hamqth.logouts, 1);
    QCOMPARE(rig[LookupSource::QrzPage].logouts, 0);
    QVERIFY(!rig.chain.anyLoggedIn());

    // A new session starts logged out; a source without one cannot log in.
    awaited(rig.chain.login(LookupSource::HamQth, QStringLiteral("ham"), QStringLiteral("pw")));
    rig.chain.setSession(LookupSource::HamQth, std::make_unique<FakeSourceSession>(LookupSource::HamQth, nullptr));
    QVERIFY(!rig.chain.loggedIn(LookupSource::HamQth));
    LookupChain bare;
    const LoginResult none = awaited(bare.login(LookupSource::HamQth, QStringLiteral("ham"), QStringLiteral("pw")));
    QCOMPARE(none.outcome, LoginResult::Outcome::Unreachable);
    QVERIFY(!none.reason.isEmpty());
    QVERIFY(!bare.loggedIn(LookupSource::HamQth));
}

void TestLookupChain::abortEndsTheLookupAtOnce()
{
    FakeAddressBook book;
    Rig rig(QStringLiteral("qrzpage,hamqth"), QStringLiteral("qrzpage,hamqth"));
    rig.chain.setAddressBook(&book);
    rig.answer(QStringLiteral("qrzpage=found,hamqth=found"));
    // An abort while idle is not kept for the next lookup.
    rig.chain.abort();
    QCOMPARE(awaited(rig.chain.lookup(QStringLiteral("W1ABC"))).answeredBy, LookupSource::QrzPage);
    QCOMPARE(rig[LookupSource::QrzPage].aborts, 0);

    QVERIFY(book.forget(QStringLiteral("W1ABC")));
    rig.asked.clear();
    bool busyMeanwhile = false;
    rig[LookupSource::QrzPage].duringLookup = [&] {
        busyMeanwhile = rig.chain.busy();
        rig.chain.abort();
    };
    const ChainAnswer cancelled = awaited(rig.chain.lookup(QStringLiteral("W1ABC")));
    QVERIFY(busyMeanwhile);
    QCOMPARE(rig[LookupSource::QrzPage].aborts, 1);
    QCOMPARE(lookupSourceOrderText(rig.asked), QStringLiteral("qrzpage"));
    QVERIFY(cancelled.status != Status::Found);
    QVERIFY(!cancelled.address);
    QCOMPARE(cancelled.statusText, QStringLiteral("lookup cancelled"));
    QVERIFY(!rig.chain.busy());
    QVERIFY(!book.lastAnswer(QStringLiteral("W1ABC")));

    rig[LookupSource::QrzPage].duringLookup = nullptr;
    QCOMPARE(awaited(rig.chain.lookup(QStringLiteral("W1ABC"))).answeredBy, LookupSource::QrzPage);
}

// A lookup asked for while another runs is answered after it, at the same source, never beside it.
void TestLookupChain::lookupsWhileOneRunsAreAnsweredInTurn()
{
    Rig rig(QStringLiteral("qrzpage"), QStringLiteral("qrzpage"));
    rig.answer(QStringLiteral("qrzpage=found"));
    QFuture<ChainAnswer> inner;
    rig[LookupSource::QrzPage].duringLookup = [&] { inner = rig.chain.lookup(QStringLiteral("K1XYZ")); };

    const ChainAnswer outer = awaited(rig.chain.lookup(QStringLiteral("W1ABC")));
    QCOMPARE(outer.answeredBy, LookupSource::QrzPage);
    rig[LookupSource::QrzPage].duringLookup = nullptr;
    const ChainAnswer second = awaited(inner);
    QCOMPARE(second.answeredBy, LookupSource::QrzPage);
    QVERIFY(second.address);
    QCOMPARE(rig[LookupSource::QrzPage].lookedUp, (QStringList{QStringLiteral("W1ABC"), QStringLiteral("K1XYZ")}));
    QCOMPARE(rig[LookupSource::QrzPage].maxRunning, 1);
}

void TestLookupChain::emptyOrderIsTheQrzPage()
{
    Rig rig(QStringLiteral("hamqth"), QStringLiteral("qrzpage,hamqth"));
    rig.chain.setOrder({});
    QCOMPARE(rig.chain.order(), QList<LookupSource>{LookupSource::QrzPage});
    rig.chain.setOrder({LookupSource::HamQth, LookupSource::QrzXml, LookupSource::HamQth});
    QCOMPARE(rig.chain.order(), (QList<LookupSource>{LookupSource::HamQth, LookupSource::QrzXml}));
}

void TestLookupChain::bookThatCannotWriteDoesNotStopLookups()
{
    FakeAddressBook book;
    book.failWrites = true;
    Rig rig(QStringLiteral("hamqth"), QStringLiteral("hamqth"));
    rig.chain.setAddressBook(&book);
    rig.answer(QStringLiteral("hamqth=found"));

    const ChainAnswer answer = awaited(rig.chain.lookup(QStringLiteral("W1ABC")));
    QCOMPARE(answer.status, Status::Found);
    QCOMPARE(answer.address->name, addressOf(LookupSource::HamQth).name);
    QCOMPARE(answer.addressBookError, QStringLiteral("the database is locked"));
    QCOMPARE(answer.statusText, QStringLiteral("HamQTH; the address book could not keep it: the database is locked"));
    QVERIFY(!rig.chain.correct(QStringLiteral("W1ABC"), AddressLine::Name, QStringLiteral("Jo")));
}

QTEST_GUILESS_MAIN(TestLookupChain)
#include "tst_lookupchain.moc"
