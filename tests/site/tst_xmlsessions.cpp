/*
 * Takes the HamQTH and QRZ XML sessions through login, lookup, expiry, failure and cancellation,
 * mostly with one test body for both. A data function supplies a kind string; makeSession() turns
 * it into a session behind the XmlSourceSession interface, and service() into the fake that
 * answers it. The two fakes are members shared by the whole run, so init() puts them back into a
 * known state before each row. The usual course is to log in, upset the fake (expired tokens,
 * queued answers, another password), look up a callsign, and then check both the result and what
 * the fake recorded.
 */
#include "Awaited.h"
#include "FakeXmlServices.h"
#include "site/HamQthSession.h"
#include "site/QrzXmlSession.h"

#include <QtTest>

#include <memory>

using namespace quorlet;
using namespace quorlet::test;

// QTest columns are handled by the meta-type system, so an enum used with addColumn and QFETCH has
// to be known to it. The macro specialises a Qt template and must stand outside the namespaces.
Q_DECLARE_METATYPE(LoginResult::Outcome)
Q_DECLARE_METATYPE(LookupResult::Status)

namespace {

const QString kUser = QStringLiteral("dl1abc");
// Characters a query string must carry encoded.
const QString kPassword = QStringLiteral("s3cret+pa ss;&=/");

// Both stations have to produce the same address and QSL answers, because
// loginAndLookupAsTheServiceExpects() checks one set of expected values for either kind.
const StationFields kHamQthStation = hamQthStation("direct");
// Expected outcome of these fields: fname and name join to "Hiram Maxim"; addr2, state and zip to
// "Newington, CT 06111"; qslmgr becomes the route; a flag of "1" reads "Yes" and "0" reads "No".
const StationFields kQrzStation = {
    {"call", "W1ABC"},      {"fname", "Hiram"}, {"name", "Maxim"}, {"addr1", "225 Main St"},
    {"addr2", "Newington"}, {"state", "CT"},    {"zip", "06111"},  {"country", "United States"},
    {"qslmgr", "direct"},   {"mqsl", "1"},      {"eqsl", "0"},     {"lotw", "1"}};

} // namespace

// Both XML sessions against loopback HTTPS stand-ins of the services, trusted through the test CA.
class TestXmlSessions : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test finds these three by name: initTestCase runs once before the first test, init before
    // each test and again before each data row, cleanupTestCase once at the end.
    void initTestCase();
    void init();
    void cleanupTestCase();

    // A slot ending in _data fills the table for the test of the same name, which then runs once
    // per row. The names must match exactly, and both must stay private slots to be found.
    void loginAndLookupAsTheServiceExpects_data();
    void loginAndLookupAsTheServiceExpects();
    void wrongPasswordIsRejected_data();
    void wrongPasswordIsRejected();
    void expiredSessionLogsInOnceSilently_data();
    void expiredSessionLogsInOnceSilently();
    void expiryRightAfterTheNewLoginEndsTheLookup_data();
    void expiryRightAfterTheNewLoginEndsTheLookup();
    void passwordChangedMeanwhileLogsOut_data();
    void passwordChangedMeanwhileLogsOut();
    void renewedQrzKeyIsUsed();
    void notFoundAndNonSubscriber_data();
    void notFoundAndNonSubscriber();
    void lookupsThatNeedNoRequest_data();
    void lookupsThatNeedNoRequest();
    void unreachableService_data();
    void unreachableService();
    void hostileHugeReplyIsCutOff_data();
    void hostileHugeReplyIsCutOff();
    void abortEndsRunningLookup_data();
    void abortEndsRunningLookup();
    void sessionDestroyedMidRequest();

private:
    FakeXmlService& service(const QString& kind);
    std::unique_ptr<XmlSourceSession> makeSession(const QString& kind, int timeoutMs = 10000, const QString& base = {});
    void addServiceRows();

    // Both fakes listen from initTestCase() to cleanupTestCase(). A test that has to stop its
    // server or change its certificate creates its own fake, as unreachableService() does.
    FakeHamQth m_hamQth;
    FakeQrzXml m_qrz;
};

// If either listen() fails, Qt Test runs none of the test functions, so the tests can rely on a
// valid base address.
void TestXmlSessions::initTestCase()
{
    QVERIFY(m_hamQth.listen());
    QVERIFY(m_qrz.listen());
}

void TestXmlSessions::init()
{
    // The casts give the list one element type; with two different pointer types it could not be
    // deduced.
    for (FakeXmlService* s : {static_cast<FakeXmlService*>(&m_hamQth), static_cast<FakeXmlService*>(&m_qrz)}) {
        s->server().closeConnections();
        // Tests compare absolute request counts, such as exactly one after a rejected login, so
        // the record has to start empty for each row.
        s->server().clearRequests();
        s->server().setCertificate(FakeSiteServer::Certificate::Good);
        s->expireSessions();
        // Also undoes passwordChangedMeanwhileLogsOut(), which gives the same user another
        // password. Without this the next row's login would be rejected.
        s->addAccount(kUser, kPassword);
    }
    m_hamQth.setStation("W1ABC", kHamQthStation);
    m_qrz.setStation("W1ABC", kQrzStation);
    // notFoundAndNonSubscriber() switches this off; left off, later QRZ lookups would end as
    // NoFullAddress instead of Found.
    m_qrz.setSubscriber(true);
}

// Qt ends a TLS connection partly asynchronously; let it finish before the process exits.
void TestXmlSessions::cleanupTestCase()
{
    m_hamQth.close();
    m_qrz.close();
    // qWait keeps the event loop turning while it waits; a plain sleep would hold up the very
    // shutdown events it is waiting for.
    QTest::qWait(300);
}

// Any kind other than "hamqth" means QRZ. makeSession() chooses by the same rule, so a session and
// the fake asked about it belong together.
FakeXmlService& TestXmlSessions::service(const QString& kind)
{
    // The casts are needed because the two branches have different derived types, and the
    // conditional operator needs a common one.
    return kind == "hamqth" ? static_cast<FakeXmlService&>(m_hamQth) : static_cast<FakeXmlService&>(m_qrz);
}

// An empty base means the shared fake for this kind; a test with its own server passes that
// server's address. The caller owns the session and has to keep it alive while a lookup runs,
// unless its destruction is what is being tested.
std::unique_ptr<XmlSourceSession> TestXmlSessions::makeSession(const QString& kind, int timeoutMs, const QString& base)
{
    const QString address = base.isEmpty() ? service(kind).baseAddress() : base;
    if (kind == "hamqth") {
        HamQthSession::Options o;
        o.baseAddress = address;
        o.extraCaCertificates = FakeSiteServer::caCertificates();
        o.timeoutMs = timeoutMs;
        return std::make_unique<HamQthSession>(o);
    }
    QrzXmlSession::Options o;
    o.baseAddress = address;
    o.extraCaCertificates = FakeSiteServer::caCertificates();
    o.timeoutMs = timeoutMs;
    return std::make_unique<QrzXmlSession>(o);
}

// The column and rows go into the table of whichever _data function is running, so this may be
// called only from one of those.
void TestXmlSessions::addServiceRows()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("HamQTH") << "hamqth";
    QTest::newRow("QRZ XML") << "qrzxml";
}

void TestXmlSessions::loginAndLookupAsTheServiceExpects_data()
{
    addServiceRows();
}

void TestXmlSessions::loginAndLookupAsTheServiceExpects()
{
    QFETCH(QString, kind);
    auto session = makeSession(kind);
    const LoginResult login = awaited(session->login(kUser, kPassword));
    QCOMPARE(login.outcome, LoginResult::Outcome::LoggedIn);
    QVERIFY(session->loggedIn());

    // The prefix, the suffix and the lower case have to be gone before the request: "dl/w1abc/p"
    // must reach the service as "W1ABC", as the query checks below confirm.
    const LookupResult result = awaited(session->lookup("dl/w1abc/p"));
    QCOMPARE(result.status, LookupResult::Status::Found);
    QVERIFY(result.reason.isEmpty());
    // QVERIFY returns from the test when it fails, so the dereferences that follow never touch an
    // empty optional. The check on qsl does the same.
    QVERIFY(result.address);
    QCOMPARE(result.address->name, QString("Hiram Maxim"));
    QCOMPARE(result.address->address1, QString("225 Main St"));
    QCOMPARE(result.address->address2, QString("Newington, CT 06111"));
    QCOMPARE(result.address->country, QString("United States"));
    QVERIFY(result.qsl);
    QCOMPARE(result.qsl->route, QString("direct"));
    QCOMPARE(result.qsl->byMail, QString("Yes"));
    QCOMPARE(result.qsl->byEqsl, QString("No"));
    QCOMPARE(result.qsl->lotw, QString("Yes"));

    // The queries as the services document them; the password arrives whole.
    const auto queries = service(kind).queries();
    // One login and one lookup; a needless second login would show up here.
    QCOMPARE(queries.size(), 2);
    // init() expired all older sessions and this test logged in once, so the first token is the
    // one the session holds.
    const QString token = *service(kind).tokens().cbegin();
    using Q = QMap<QString, QString>;
    if (kind == "hamqth") {
        // Whole maps are compared, so an extra parameter fails the test just as a missing or
        // wrongly encoded one does.
        QCOMPARE(queries.at(0), (Q{{"u", kUser}, {"p", kPassword}}));
        QCOMPARE(queries.at(1), (Q{{"id", token}, {"callsign", "W1ABC"}, {"prg", "Quorlet"}}));
    } else {
        QCOMPARE(queries.at(0), (Q{{"username", kUser}, {"password", kPassword}, {"agent", "Quorlet-1.0.0.0"}}));
        QCOMPARE(queries.at(1), (Q{{"s", token}, {"callsign", "W1ABC"}}));
    }
    for (const RecordedRequest& r : service(kind).server().requests()) {
        QCOMPARE(r.method, QByteArray("GET"));
        QCOMPARE(r.version, QByteArray("HTTP/1.1"));
        // "identity" asks for a body without compression.
        QCOMPARE(r.header("Accept-Encoding"), QByteArray("identity"));
    }
}

void TestXmlSessions::wrongPasswordIsRejected_data()
{
    addServiceRows();
}

void TestXmlSessions::wrongPasswordIsRejected()
{
    QFETCH(QString, kind);
    auto session = makeSession(kind);
    const LoginResult login = awaited(session->login(kUser, "wrong+password"));
    QCOMPARE(login.outcome, LoginResult::Outcome::Rejected);
    // The reason is text that may be shown to people, so it must not repeat the password.
    QVERIFY(!login.reason.contains("wrong+password"));
    QVERIFY(!session->loggedIn());
    QCOMPARE(awaited(session->lookup("W1ABC")).status, LookupResult::Status::NotLoggedIn);
    // The single request is the login. The lookup after it was answered locally, without trying
    // the rejected password again.
    QCOMPARE(service(kind).server().requests().size(), 1);
}

void TestXmlSessions::expiredSessionLogsInOnceSilently_data()
{
    addServiceRows();
}

void TestXmlSessions::expiredSessionLogsInOnceSilently()
{
    QFETCH(QString, kind);
    auto session = makeSession(kind);
    QCOMPARE(awaited(session->login(kUser, kPassword)).outcome, LoginResult::Outcome::LoggedIn);
    // Only the service forgets the token; the session still believes it is logged in and finds out
    // from the answer to its next lookup.
    service(kind).expireSessions();

    const LookupResult result = awaited(session->lookup("W1ABC"));
    QCOMPARE(result.status, LookupResult::Status::Found);
    // Two logins: the explicit one and the silent one. Two lookups: the one refused for its old
    // token and its repetition with the new one.
    QCOMPARE(service(kind).loginCount(), 2);
    QCOMPARE(service(kind).lookupCount(), 2);
    // The next lookup uses the new session as it is.
    QCOMPARE(awaited(session->lookup("W1ABC")).status, LookupResult::Status::Found);
    QCOMPARE(service(kind).loginCount(), 2);
}

void TestXmlSessions::expiryRightAfterTheNewLoginEndsTheLookup_data()
{
    addServiceRows();
}

// A service that ends every session at once is asked three times (lookup, login, lookup), not forever.
void TestXmlSessions::expiryRightAfterTheNewLoginEndsTheLookup()
{
    QFETCH(QString, kind);
    auto session = makeSession(kind);
    QCOMPARE(awaited(session->login(kUser, kPassword)).outcome, LoginResult::Outcome::LoggedIn);
    // Drops the first login from the record, so the count at the end covers the lookup alone.
    service(kind).server().clearRequests();
    const QByteArray expired =
        kind == "hamqth" ? "<HamQTH><session><error>Session does not exist or expired</error></session></HamQTH>"
                         : "<QRZDatabase><Session><Error>Invalid session key</Error></Session></QRZDatabase>";
    // The made-up token is easy to recognise, which lets the test check that it does not leak into
    // the reason.
    const QByteArray loggedIn = kind == "hamqth" ? "<HamQTH><session><session_id>fresh1</session_id></session></HamQTH>"
                                                 : "<QRZDatabase><Session><Key>fresh1</Key></Session></QRZDatabase>";
    // The order matters, as each request takes the next queued answer: the lookup is refused, the
    // silent login succeeds, and the repeated lookup is refused again.
    service(kind).queueAnswer(CannedResponse::page(expired));
    service(kind).queueAnswer(CannedResponse::page(loggedIn));
    service(kind).queueAnswer(CannedResponse::page(expired));

    const LookupResult result = awaited(session->lookup("W1ABC"));
    QCOMPARE(result.status, LookupResult::Status::NotLoggedIn);
    QVERIFY(!result.reason.contains("fresh1"));
    QCOMPARE(service(kind).server().requests().size(), 3);
}

void TestXmlSessions::passwordChangedMeanwhileLogsOut_data()
{
    addServiceRows();
}

void TestXmlSessions::passwordChangedMeanwhileLogsOut()
{
    QFETCH(QString, kind);
    auto session = makeSession(kind);
    QCOMPARE(awaited(session->login(kUser, kPassword)).outcome, LoginResult::Outcome::LoggedIn);
    service(kind).expireSessions();
    // Registering the same user again replaces the password. The lookup is refused for its expired
    // token, and the silent login then fails with the password the session remembered.
    service(kind).addAccount(kUser, "changed elsewhere");

    const LookupResult result = awaited(session->lookup("W1ABC"));
    QCOMPARE(result.status, LookupResult::Status::NotLoggedIn);
    QVERIFY2(result.reason.contains("no longer accepts"), qPrintable(result.reason));
    QVERIFY(!session->loggedIn());
    // The original login and the one refused silent attempt; the session does not keep trying a
    // password that has stopped working.
    QCOMPARE(service(kind).loginCount(), 2);
}

// Runs for QRZ only, where the answer to a lookup can carry a new key that replaces the one in
// use.
void TestXmlSessions::renewedQrzKeyIsUsed()
{
    auto session = makeSession("qrzxml");
    QCOMPARE(awaited(session->login(kUser, kPassword)).outcome, LoginResult::Outcome::LoggedIn);
    const QString first = *m_qrz.tokens().cbegin();
    m_qrz.renewKeyOnNextLookup();
    QCOMPARE(awaited(session->lookup("W1ABC")).status, LookupResult::Status::Found);
    // Relies on the fake dropping the old key when it renews; if it kept both, the first entry
    // could be either.
    const QString renewed = *m_qrz.tokens().cbegin();
    QVERIFY(renewed != first);

    // The old key no longer works; the session asks with the new one and needs no login.
    QCOMPARE(awaited(session->lookup("W1ABC")).status, LookupResult::Status::Found);
    QCOMPARE(m_qrz.queries().last().value("s"), renewed);
    // This count is what proves the point: a session that ignored the new key could still reach
    // Found by logging in again, but the count would then be 2.
    QCOMPARE(m_qrz.loginCount(), 1);
}

void TestXmlSessions::notFoundAndNonSubscriber_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("callsign");
    QTest::addColumn<bool>("subscriber");
    QTest::addColumn<LookupResult::Status>("status");
    QTest::addColumn<QString>("reason");

    using S = LookupResult::Status;
    // init() registers only W1ABC, so K9ZZZ is unknown to both services.
    QTest::newRow("HamQTH, not found") << "hamqth"
                                       << "K9ZZZ" << true << S::NotFound << "does not know";
    QTest::newRow("QRZ XML, not found") << "qrzxml"
                                        << "K9ZZZ" << true << S::NotFound << "does not know";
    QTest::newRow("QRZ XML, non-subscriber")
        << "qrzxml"
        << "W1ABC" << false << S::NoFullAddress << "no full address without a subscription";
}

void TestXmlSessions::notFoundAndNonSubscriber()
{
    QFETCH(QString, kind);
    QFETCH(QString, callsign);
    QFETCH(bool, subscriber);
    QFETCH(LookupResult::Status, status);
    QFETCH(QString, reason);

    // Reaches the QRZ fake only, so the value in the HamQTH row has no effect.
    m_qrz.setSubscriber(subscriber);
    auto session = makeSession(kind);
    QCOMPARE(awaited(session->login(kUser, kPassword)).outcome, LoginResult::Outcome::LoggedIn);
    const LookupResult result = awaited(session->lookup(callsign));
    QCOMPARE(result.status, status);
    QVERIFY2(result.reason.contains(reason), qPrintable(result.reason));
    QVERIFY(!result.address);
    // A non-subscriber still gets the QSL answers; the session stays logged in either way.
    QCOMPARE(result.qsl.has_value(), status == LookupResult::Status::NoFullAddress);
    QVERIFY(session->loggedIn());
}

void TestXmlSessions::lookupsThatNeedNoRequest_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("logIn");
    QTest::addColumn<QString>("callsign");
    QTest::addColumn<LookupResult::Status>("status");

    using S = LookupResult::Status;
    QTest::newRow("HamQTH, not logged in") << "hamqth" << false << "W1ABC" << S::NotLoggedIn;
    QTest::newRow("QRZ XML, not logged in") << "qrzxml" << false << "W1ABC" << S::NotLoggedIn;
    // "DL/P" is only a prefix and a suffix with no callsign between them, unlike "dl/w1abc/p".
    // Such input ends as NotFound even though the session is logged in.
    QTest::newRow("HamQTH, not a callsign") << "hamqth" << true << "DL/P" << S::NotFound;
    QTest::newRow("QRZ XML, not a callsign") << "qrzxml" << true << "hello world" << S::NotFound;
}

void TestXmlSessions::lookupsThatNeedNoRequest()
{
    QFETCH(QString, kind);
    QFETCH(bool, logIn);
    QFETCH(QString, callsign);
    QFETCH(LookupResult::Status, status);

    auto session = makeSession(kind);
    if (logIn)
        QCOMPARE(awaited(session->login(kUser, kPassword)).outcome, LoginResult::Outcome::LoggedIn);
    // Rows that log in have already made a request, so the test compares with the count before the
    // lookup: 0 stays 0, and 1 stays 1.
    const int before = int(service(kind).server().requests().size());
    const LookupResult result = awaited(session->lookup(callsign));
    QCOMPARE(result.status, status);
    QVERIFY(!result.reason.isEmpty());
    QCOMPARE(service(kind).server().requests().size(), before);
}

void TestXmlSessions::unreachableService_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("reason");

    // Six failures for each of two kinds give twelve rows, with names such as "hamqth, no server".
    for (const char* kind : {"hamqth", "qrzxml"}) {
        // Streams the first column and returns the row, so that each call below adds only the
        // failure and the expected fragment of the reason.
        const auto row = [kind](const char* name) -> QTestData& {
            return QTest::addRow("%s, %s", kind, name) << QString(kind);
        };
        row("no server") << "no server"
                         << "refused";
        row("wrong host name") << "wrong host"
                               << "host name did not match";
        row("self-signed") << "self-signed"
                           << "self-signed";
        row("no answer in time") << "silence"
                                 << "no answer within 1 second";
        row("HTTP 503") << "503"
                        << "HTTP status 503";
        row("HTML instead of XML") << "html"
                                   << "could not be read";
    }
}

// No usable answer is Unreachable, for the login and for a lookup, in words that hold neither the
// password nor the token; and the same session works once the service is back.
void TestXmlSessions::unreachableService()
{
    QFETCH(QString, kind);
    QFETCH(QString, failure);
    QFETCH(QString, reason);

    // A fake of its own, because this test closes and restarts the server. Being declared before
    // the session, it is also destroyed after it.
    std::unique_ptr<FakeXmlService> own;
    if (kind == "hamqth")
        own = std::make_unique<FakeHamQth>();
    else
        own = std::make_unique<FakeQrzXml>();
    QVERIFY(own->listen());
    own->addAccount(kUser, kPassword);
    own->setStation("W1ABC", kind == "hamqth" ? kHamQthStation : kQrzStation);
    // The session keeps its base address for life, so the server has to come back on this same
    // port later.
    const quint16 port = own->server().port();
    // The short limit applies only to the row that waits for it and matches its "1 second" text;
    // the other rows get ten seconds so that a slow handshake is not mistaken for their failure.
    auto session = makeSession(kind, failure == "silence" ? 1000 : 10000, own->baseAddress());
    QCOMPARE(awaited(session->login(kUser, kPassword)).outcome, LoginResult::Outcome::LoggedIn);
    const QString token = *own->tokens().cbegin();

    // Called before the lookup and again before the login, since a queued answer serves only one
    // request.
    const auto breakIt = [&] {
        if (failure == "no server")
            own->close();
        else if (failure == "wrong host")
            own->server().setCertificate(FakeSiteServer::Certificate::WrongHost);
        else if (failure == "self-signed")
            own->server().setCertificate(FakeSiteServer::Certificate::SelfSigned);
        else if (failure == "silence")
            own->queueAnswer(CannedResponse::silence());
        else if (failure == "503")
            own->queueAnswer(CannedResponse::page("<html>busy</html>", 503));
        else if (failure == "html")
            own->queueAnswer(CannedResponse::page("<html><body>Maintenance</body></html>"));
        // Forces a new connection. On one kept open from the login there would be no new
        // handshake, and a changed certificate would go unnoticed.
        own->server().closeConnections();
    };

    breakIt();
    const LookupResult lookup = awaited(session->lookup("W1ABC"));
    QCOMPARE(lookup.status, LookupResult::Status::Unreachable);
    QVERIFY2(lookup.reason.contains(reason), qPrintable(lookup.reason));
    QVERIFY(!lookup.reason.contains(token));
    // A failed request must leave the session free for the next one.
    QVERIFY(!session->busy());

    breakIt();
    const LoginResult login = awaited(session->login(kUser, kPassword));
    QCOMPARE(login.outcome, LoginResult::Outcome::Unreachable);
    QVERIFY2(login.reason.contains(reason), qPrintable(login.reason));
    QVERIFY(!login.reason.contains("s3cret"));

    // Closes in every row, including those where the server was still up, so that listen() can
    // take the old port again.
    own->close();
    QVERIFY(own->listen(port));
    own->server().setCertificate(FakeSiteServer::Certificate::Good);
    // No login call comes before this lookup: the failed attempt above must not have cost the
    // session what it needs to carry on.
    QCOMPARE(awaited(session->lookup("W1ABC")).status, LookupResult::Status::Found);
}

void TestXmlSessions::hostileHugeReplyIsCutOff_data()
{
    addServiceRows();
}

// 5 MB of well-formed XML in the service's own shape: refused by its size, before it is read.
void TestXmlSessions::hostileHugeReplyIsCutOff()
{
    QFETCH(QString, kind);
    auto session = makeSession(kind);
    QCOMPARE(awaited(session->login(kUser, kPassword)).outcome, LoginResult::Outcome::LoggedIn);
    const QByteArray root = kind == "hamqth" ? "HamQTH" : "QRZDatabase";
    QByteArray huge = '<' + root + "><search><adr_name>";
    // 5,000,000 bytes against a limit of 64 KiB (65,536 bytes), roughly 76 times too much.
    huge += QByteArray(5 * 1000 * 1000, 'A');
    huge += "</adr_name></search></" + root + '>';
    service(kind).queueAnswer(CannedResponse::page(huge));

    const LookupResult result = awaited(session->lookup("W1ABC"));
    // An oversized answer counts as no usable answer, not as an unknown callsign.
    QCOMPARE(result.status, LookupResult::Status::Unreachable);
    QVERIFY2(result.reason.contains("larger than 64 KiB"), qPrintable(result.reason));
    QVERIFY(!result.address);
    // The connection it came on is given up; the next lookup gets its own.
    QCOMPARE(awaited(session->lookup("W1ABC")).status, LookupResult::Status::Found);
}

void TestXmlSessions::abortEndsRunningLookup_data()
{
    addServiceRows();
}

void TestXmlSessions::abortEndsRunningLookup()
{
    QFETCH(QString, kind);
    auto session = makeSession(kind);
    QCOMPARE(awaited(session->login(kUser, kPassword)).outcome, LoginResult::Outcome::LoggedIn);
    service(kind).queueAnswer(CannedResponse::silence());
    QFuture<LookupResult> running = session->lookup("W1ABC");
    // Gives the request time to go out while staying far below the ten-second timeout, so the
    // lookup is still waiting when abort() is called.
    QTest::qWait(200);
    QVERIFY(session->busy());
    session->abort();

    // abort() has to finish the future before it returns, as no event loop runs in between.
    // Checking this first also matters because result() would block on an unfinished future.
    QVERIFY(running.isFinished());
    const LookupResult result = running.result();
    QCOMPARE(result.status, LookupResult::Status::Unreachable);
    QVERIFY2(result.reason.contains("cancelled"), qPrintable(result.reason));
    QVERIFY(!session->busy());
    // A cancelled lookup is not taken for an expired session: no login follows.
    QCOMPARE(service(kind).loginCount(), 1);
    QVERIFY(session->loggedIn());
}

// The window may go away while a lookup waits; the future finishes without touching the dead session.
void TestXmlSessions::sessionDestroyedMidRequest()
{
    auto owned = makeSession("hamqth");
    QCOMPARE(awaited(owned->login(kUser, kPassword)).outcome, LoginResult::Outcome::LoggedIn);
    // With no answer coming, the lookup is still open when the session is destroyed.
    m_hamQth.queueAnswer(CannedResponse::silence());
    QFuture<LookupResult> running = owned->lookup("W1ABC");
    QTest::qWait(200);
    owned.reset();
    // Destroying the session must itself finish the future; nobody would be left to do it later,
    // and result() would wait forever.
    QVERIFY(running.isFinished());
    QVERIFY(isCancelled(running.result()));
}

// Supplies a main() with a QCoreApplication, which gives the network code its event loop without
// needing a display. The moc include after it is required because the Q_OBJECT class is defined in
// a source file.
QTEST_GUILESS_MAIN(TestXmlSessions)
#include "tst_xmlsessions.moc"
