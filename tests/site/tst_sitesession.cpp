/*
 * Runs a SiteSession through login, lookup, logout and raw posts, and checks both what the server
 * recorded and what the session reports. A test first sets canned answers by path on the fake
 * server, then makes a session, waits for its futures and compares. The server is shared by most
 * tests and put back to a known state before each row, while sessions are made fresh, so cookies
 * and errors do not carry over. Client and server both depend on a running event loop, which
 * awaited() or QTest::qWait has to provide.
 */
#include "Awaited.h"
#include "FakeSiteServer.h"
#include "SitePages.h"
#include "site/SiteSession.h"

#include <QtTest>

#include <memory>

using namespace quorlet;
using namespace quorlet::test;

// Lets the enum travel through a test data column, which stores its values as QVariant. The macro
// has to stand outside any namespace.
Q_DECLARE_METATYPE(LoginResult::Outcome)

namespace {

// Space, quote, comma and slash all change in the form encoding, while the leading s3cret does
// not. Searching a message for s3cret therefore finds the password in both its plain and its
// encoded form.
const QString kPassword = QStringLiteral("s3cret pa\"ss,/");
// The password as the form body carries it.
const QString kEncodedPassword = QStringLiteral("s3cret+pa%22ss%2C%2F");

} // namespace

// The session against a real HTTPS server on loopback, trusted through the test CA.
class TestSiteSession : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void sendsFormPostAsTheSiteExpects();
    void loginOutcomes_data();
    void loginOutcomes();
    void loginWithoutUsableAnswer_data();
    void loginWithoutUsableAnswer();
    void keepsCookiesOfEveryAnswer_data();
    void keepsCookiesOfEveryAnswer();
    void lookupReadsServedPage();
    void failedLookupLeavesNothing_data();
    void failedLookupLeavesNothing();
    void pageSizeIsBounded_data();
    void pageSizeIsBounded();
    void slowAnswerWithinBoundKeepsLoopRunning();
    void abortEndsRunningCall();
    void logoutPostsEmptyForm();

private:
    // An empty base means the shared server's address.
    std::unique_ptr<SiteSession> makeSession(int timeoutMs = 5000, const QString& base = {});
    FakeSiteServer m_server;
};

void TestSiteSession::initTestCase()
{
    QVERIFY2(m_server.listen(), qPrintable(m_server.errorString()));
    QVERIFY(!FakeSiteServer::caCertificates().isEmpty());
}

// Qt Test calls this before each data row as well. The tests count requests from zero and index
// them by position, so a request left from an earlier row would break them.
void TestSiteSession::init()
{
    m_server.closeConnections();
    m_server.clearAnswers();
    m_server.clearRequests();
    m_server.setCertificate(FakeSiteServer::Certificate::Good);
}

// Qt ends a TLS connection partly asynchronously; let it finish before the process exits, or
// LeakSanitizer now and then reports the half-torn-down connection's OpenSSL objects.
void TestSiteSession::cleanupTestCase()
{
    m_server.close();
    QTest::qWait(300);
}

std::unique_ptr<SiteSession> TestSiteSession::makeSession(int timeoutMs, const QString& base)
{
    SiteSession::Options options;
    // The address is read here, so a server has to be listening before a session is made for it.
    options.baseAddress = base.isEmpty() ? m_server.baseAddress() : base;
    options.extraCaCertificates = FakeSiteServer::caCertificates();
    options.timeoutMs = timeoutMs;
    // The session is held by pointer so that a test can destroy it while a call is still running.
    return std::make_unique<SiteSession>(options);
}

void TestSiteSession::sendsFormPostAsTheSiteExpects()
{
    m_server.setAnswer("/login", CannedResponse::redirect("/"));
    m_server.setAnswer("/lookup", CannedResponse::page("no data"));
    auto session = makeSession();
    // Each call is awaited before the next one, because a session refuses a second request while
    // one is running.
    awaited(session->login("DL1ABC", kPassword));
    awaited(session->lookup("DL1ABC/P"));

    QCOMPARE(m_server.requests().size(), 2);
    const RecordedRequest& login = m_server.requests().at(0);
    QCOMPARE(login.method, QByteArray("POST"));
    QCOMPARE(login.path, QByteArray("/login"));
    const QByteArray base = QUrl::toPercentEncoding(m_server.baseAddress() + '/');
    // The whole body is compared, which fixes the order of the fields as well as their values.
    QCOMPARE(login.body, "loguri=" + base + "&flush=1&username=DL1ABC&password=" + kEncodedPassword.toLatin1());

    const RecordedRequest& lookup = m_server.requests().at(1);
    QCOMPARE(lookup.path, QByteArray("/lookup"));
    QCOMPARE(lookup.body, QByteArray("tquery=DL1ABC%2FP&mode=callsign"));
    for (const RecordedRequest& r : m_server.requests()) {
        QCOMPARE(r.version, QByteArray("HTTP/1.1"));
        QCOMPARE(r.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(r.header("Accept"), QByteArray("text/html, */*"));
        // Asking for identity tells the server to send the body uncompressed.
        QCOMPARE(r.header("Accept-Encoding"), QByteArray("identity"));
        QCOMPARE(r.header("User-Agent"), QByteArray("Mozilla/3.0 (compatible; Indy Library)"));
    }
}

void TestSiteSession::loginOutcomes_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<LoginResult::Outcome>("outcome");
    // Part of the expected reason. An empty text means that the result must carry no reason at
    // all.
    QTest::addColumn<QString>("reason");

    using O = LoginResult::Outcome;
    QTest::newRow("302") << 302 << QByteArray("moved") << O::LoggedIn << "";
    QTest::newRow("303") << 303 << QByteArray() << O::LoggedIn << "";
    QTest::newRow("200 welcome page") << 200 << QByteArray("<p>Welcome DL1ABC</p>") << O::LoggedIn << "";
    QTest::newRow("200 failure page") << 200 << QByteArray("<p>\r\nError: username or password incorrect\r\n</p>")
                                      << O::Rejected << "";
    // The failure text is matched whatever its case. Only this text turns a page with status 200
    // into a rejected login.
    QTest::newRow("200 failure page, other case")
        << 200 << QByteArray("<b>Username Or Password INCORRECT</b>") << O::Rejected << "";
    QTest::newRow("500") << 500 << QByteArray("oops") << O::Unreachable << "HTTP status 500";
    // The status is judged before the text: a 503 says nothing about the password, even if its
    // body does.
    QTest::newRow("503 with the failure text")
        << 503 << QByteArray("username or password incorrect") << O::Unreachable << "HTTP status 503";
    QTest::newRow("404") << 404 << QByteArray("gone") << O::Unreachable << "HTTP status 404";
}

void TestSiteSession::loginOutcomes()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(LoginResult::Outcome, outcome);
    QFETCH(QString, reason);

    // The target has a path of its own, so a session that followed the redirect would show up as a
    // second request.
    CannedResponse answer =
        status >= 300 && status < 400 ? CannedResponse::redirect("/followed") : CannedResponse::page(body, status);
    // redirect() is given no status, so the 303 row gets its number here.
    answer.status = status;
    m_server.setAnswer("/login", answer);
    auto session = makeSession();
    const LoginResult result = awaited(session->login("DL1ABC", kPassword));
    QCOMPARE(result.outcome, outcome);
    // An empty text is contained in any reason, so this line alone proves nothing for rows without
    // one. The next line closes that gap.
    QVERIFY2(result.reason.contains(reason), qPrintable(result.reason));
    QCOMPARE(result.reason.isEmpty(), reason.isEmpty());
    QVERIFY(!result.reason.contains("s3cret"));
    // The redirect was not followed.
    QCOMPARE(m_server.requests().size(), 1);
}

void TestSiteSession::loginWithoutUsableAnswer_data()
{
    // A keyword that the test below turns into a state of the server. A new row needs a branch
    // there too.
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("reason");

    QTest::newRow("no server") << "no server"
                               << "refused";
    QTest::newRow("wrong host name") << "wrong host"
                                     << "host name did not match";
    QTest::newRow("self-signed certificate") << "self-signed"
                                             << "self-signed";
    QTest::newRow("no answer in time") << "silence"
                                       << "no answer within 1 second";
}

// Each failure is reported with a reason fit for the user, and the same session logs in once the
// site is back.
void TestSiteSession::loginWithoutUsableAnswer()
{
    QFETCH(QString, failure);
    QFETCH(QString, reason);

    // A server of its own, since this test closes it, changes its certificate and opens it again.
    FakeSiteServer site;
    QVERIFY(site.listen());
    // The session keeps the address it was made with, so the site must come back on this same port
    // for the second login.
    const quint16 port = site.port();
    // A short bound where the time-out is the point; elsewhere one no loaded machine reaches.
    auto session = makeSession(failure == "silence" ? 1000 : 10000, site.baseAddress());
    if (failure == "no server")
        site.close();
    else if (failure == "wrong host")
        site.setCertificate(FakeSiteServer::Certificate::WrongHost);
    else if (failure == "self-signed")
        site.setCertificate(FakeSiteServer::Certificate::SelfSigned);
    else if (failure == "silence")
        site.setAnswer("/login", CannedResponse::silence());

    const LoginResult failed = awaited(session->login("DL1ABC", kPassword));
    QCOMPARE(failed.outcome, LoginResult::Outcome::Unreachable);
    QVERIFY2(failed.reason.contains(reason), qPrintable(failed.reason));
    QVERIFY(!failed.reason.contains("s3cret"));
    QVERIFY(!failed.reason.contains(kEncodedPassword));
    QVERIFY(session->recvStream().isEmpty());
    QVERIFY(!session->busy());

    // Closing frees the port for listen() below. In the "no server" row the site is closed
    // already.
    site.close();
    QVERIFY(site.listen(port));
    site.setCertificate(FakeSiteServer::Certificate::Good);
    // Replaces the silent answer, which would otherwise let the second login time out as well.
    site.setAnswer("/login", CannedResponse::redirect("/", "sid=1"));
    QCOMPARE(awaited(session->login("DL1ABC", kPassword)).outcome, LoginResult::Outcome::LoggedIn);
}

void TestSiteSession::keepsCookiesOfEveryAnswer_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("302") << 302;
    QTest::newRow("200") << 200;
    QTest::newRow("500") << 500;
}

void TestSiteSession::keepsCookiesOfEveryAnswer()
{
    QFETCH(int, status);
    CannedResponse answer = CannedResponse::redirect(m_server.baseAddress().toLatin1() + "/followed");
    // Only the number changes, so the 200 and 500 rows carry the same cookies as the redirect.
    answer.status = status;
    // A Secure cookie goes back only over HTTPS, which the fake server speaks.
    answer.headers.emplaceBack("Set-Cookie", "xf_session=abc123; Path=/; Secure; HttpOnly");
    answer.headers.emplaceBack("Set-Cookie", "xf_user=DL1ABC; Path=/");
    m_server.setAnswer("/login", answer);
    m_server.setAnswer("/lookup", CannedResponse::page("no data"));

    auto session = makeSession();
    // The outcome is left unchecked on purpose of the 500 row: that login fails, yet its cookies
    // must still be sent with the lookup.
    awaited(session->login("DL1ABC", kPassword));
    awaited(session->lookup("W1AW"));

    QCOMPARE(m_server.requests().size(), 2);
    // A new session starts without cookies.
    QVERIFY(m_server.requests().at(0).cookies().isEmpty());
    const RecordedRequest& lookup = m_server.requests().at(1);
    QCOMPARE(lookup.path, QByteArray("/lookup")); // "/followed" was never asked for
    QCOMPARE(lookup.cookies().value("xf_session"), QByteArray("abc123"));
    QCOMPARE(lookup.cookies().value("xf_user"), QByteArray("DL1ABC"));
}

void TestSiteSession::lookupReadsServedPage()
{
    PageFields fields;
    // The umlauts go out as UTF-8 bytes and the apostrophe as a numeric entity, so the expected
    // name needs both decodings. Read as Latin-1, each umlaut would turn into two characters.
    fields.name = "Jürgen Ö&#39;Neill";
    fields.country = "Österreich";
    // The page says Latin-1 and starts with a BOM; it is read as UTF-8 all the same.
    CannedResponse answer = CannedResponse::page("\xEF\xBB\xBF" + lookupPage(fields, 30000).toUtf8());
    // The assignment replaces the whole header list, so the answer has only this content type.
    answer.headers = {{"Content-Type", "text/html; charset=iso-8859-1"}};
    m_server.setAnswer("/lookup", answer);

    auto session = makeSession();
    const LookupResult result = awaited(session->lookup("OE1ABC"));
    QCOMPARE(result.status, LookupResult::Status::Found);
    QVERIFY(result.address);
    QCOMPARE(result.address->name, QString("Jürgen Ö'Neill"));
    // The test sets only name and country. The other values come from the defaults of the page
    // helper.
    QCOMPARE(result.address->address1, QString("Hauptstr. 1"));
    QCOMPARE(result.address->address2, QString("12345 Berlin"));
    QCOMPARE(result.address->country, QString("Österreich"));
    QVERIFY(result.qsl);
    QCOMPARE(result.qsl->route, QString("via DARC bureau"));
    QCOMPARE(result.qsl->lotw, QString("Yes"));
    QVERIFY(session->recvText().startsWith("<!DOCTYPE html>\r\n<html>\r\n"));
    QVERIFY(session->recvText().endsWith("</html>\r\n"));
    // An empty line appears as CR LF CR LF and passes. Two LFs side by side would mean a break
    // without its CR.
    QVERIFY(!session->recvText().contains('\n' + QString("\n")));

    // The body's own line breaks, whatever they are, become CR LF after every line.
    m_server.setAnswer("/lookup", CannedResponse::page("one\ntwo\rthree"));
    // A raw post fills the received lines without reading them as a lookup page.
    QVERIFY(awaited(session->postRequest(m_server.baseAddress() + "/lookup", {})));
    QCOMPARE(session->recvStream(), QStringList({"one", "two", "three"}));
    QCOMPARE(session->recvText(), QString("one\r\ntwo\r\nthree\r\n"));
}

void TestSiteSession::failedLookupLeavesNothing_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("redirect") << 302;
    QTest::newRow("server error") << 500;
    QTest::newRow("not found") << 404;
}

void TestSiteSession::failedLookupLeavesNothing()
{
    QFETCH(int, status);
    m_server.setAnswer("/lookup", CannedResponse::page(lookupPage(PageFields()).toUtf8()));
    auto session = makeSession();
    // A good lookup comes first so that there are received lines to clear. Without it the
    // emptiness check further down would pass on a new session too.
    QVERIFY(awaited(session->lookup("DL1ABC")).address);
    QVERIFY(!session->recvStream().isEmpty());

    // The same page with a status outside 2xx counts as no answer.
    m_server.setAnswer("/lookup", CannedResponse::page(lookupPage(PageFields()).toUtf8(), status));
    const LookupResult result = awaited(session->lookup("DL1ABC"));
    QVERIFY(!result.address);
    QVERIFY(!result.qsl);
    QCOMPARE(result.status, LookupResult::Status::Unreachable);
    QCOMPARE(result.reason, session->lastError());
    QVERIFY(session->recvStream().isEmpty());
    // The real status stays readable, although the result only says that the site gave no usable
    // answer.
    QCOMPARE(session->lastStatus(), status);

    // A page without an address block is an answer: the site does not know the station.
    m_server.setAnswer("/lookup", CannedResponse::page("<html><body>Not found: DL1ABC</body></html>"));
    // A status of 200 without an address gives NotFound, not Unreachable, so a caller can tell an
    // unknown station from a failing site. Both carry a reason.
    const LookupResult unknown = awaited(session->lookup("DL1ABC"));
    QCOMPARE(unknown.status, LookupResult::Status::NotFound);
    QVERIFY(!unknown.address);
    QVERIFY(!unknown.reason.isEmpty());
}

void TestSiteSession::pageSizeIsBounded_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("untilClose");
    QTest::addColumn<bool>("read");

    // Real lookup pages are about 200 KB.
    QTest::newRow("1.5 MB page") << 1'500'000 << false << true;
    // Without a length the end of the page is the end of the connection, so the session has to
    // count bytes as they arrive.
    QTest::newRow("1.5 MB page, no length") << 1'500'000 << true << true;
    QTest::newRow("3 MB page") << 3'000'000 << false << false;
    QTest::newRow("3 MB page, no length") << 3'000'000 << true << false;
}

// A page over the bound is refused with its reason, whether its header or only its bytes show the
// size, and the session goes on with the next lookup.
void TestSiteSession::pageSizeIsBounded()
{
    QFETCH(int, size);
    QFETCH(bool, untilClose);
    QFETCH(bool, read);

    CannedResponse answer = CannedResponse::page(lookupPage(PageFields(), size).toUtf8());
    answer.untilClose = untilClose;
    m_server.setAnswer("/lookup", answer);
    auto session = makeSession();
    const LookupResult result = awaited(session->lookup("DL1ABC"));
    if (read) {
        QCOMPARE(result.status, LookupResult::Status::Found);
        // The text may be longer than asked, since each line is given CR LF, but a shorter one
        // would mean that the page was cut.
        QVERIFY(session->recvText().size() >= size);
        return;
    }
    QCOMPARE(result.status, LookupResult::Status::Unreachable);
    QVERIFY(!result.address);
    QVERIFY2(result.reason.contains("larger than 2 MiB"), qPrintable(result.reason));
    QCOMPARE(session->lastError(), result.reason);
    QVERIFY(session->recvStream().isEmpty());

    // The large answer has to be replaced, as it would be served again for the same path.
    m_server.setAnswer("/lookup", CannedResponse::page(lookupPage(PageFields()).toUtf8()));
    QCOMPARE(awaited(session->lookup("DL1ABC")).status, LookupResult::Status::Found);
}

// A slow answer inside the bound arrives; the call returns at once, and a second request while the
// first runs is refused without touching it.
void TestSiteSession::slowAnswerWithinBoundKeepsLoopRunning()
{
    CannedResponse answer = CannedResponse::page(lookupPage(PageFields()).toUtf8());
    answer.delayMs = 400;
    m_server.setAnswer("/lookup", answer);
    // The answer comes after 400 ms, which leaves 1600 ms before the time-out.
    auto session = makeSession(2000);

    QFuture<LookupResult> running = session->lookup("DL1ABC");
    // No event loop has run since the call, so the answer cannot have been handled yet.
    QVERIFY(!running.isFinished());
    QVERIFY(session->busy());
    QFuture<bool> second = session->postRequest(m_server.baseAddress() + "/other", {});
    // The refusal is known at once, so the future is finished on return and reading its result
    // does not block.
    QVERIFY(second.isFinished());
    QVERIFY(!second.result());
    // The refused request sets the last error even though the first one is still running well.
    QCOMPARE(session->lastError(), QString("another request to the site is still running"));

    const LookupResult result = awaited(running);
    QVERIFY(result.address);
    QVERIFY(!session->busy());
    // One request in all: the refused post to /other never reached the server.
    QCOMPARE(m_server.requests().size(), 1);
}

// abort() and the session's end both finish the running call's future at once, as cancelled.
void TestSiteSession::abortEndsRunningCall()
{
    m_server.setAnswer("/lookup", CannedResponse::silence());
    // A bound far beyond the test's own time limit: only abort() can end the call.
    auto session = makeSession(600'000);
    QFuture<LookupResult> aborted = session->lookup("DL1ABC");
    // Runs the event loop for a moment so that abort() meets a call under way and not one just
    // made.
    QTest::qWait(100);
    QVERIFY(session->busy());
    session->abort();
    // This check has to come before result(), which would block the thread, and with it the event
    // loop, on an unfinished future.
    QVERIFY(aborted.isFinished());
    QVERIFY(!aborted.result().address);
    QVERIFY(isCancelled(aborted.result()));
    QVERIFY(!session->busy());
    QCOMPARE(session->lastError(), QString("the request was cancelled"));

    m_server.setAnswer("/lookup", CannedResponse::page(lookupPage(PageFields()).toUtf8()));
    // A session stays usable after abort().
    QVERIFY(awaited(session->lookup("DL1ABC")).address);

    // Ending the session itself while the request runs also ends the call.
    m_server.setAnswer("/lookup", CannedResponse::silence());
    QFuture<LookupResult> gone = session->lookup("DL1ABC");
    QTest::qWait(100);
    // The future outlives the session, so its result has to be complete by the time the destructor
    // returns.
    session.reset();
    QVERIFY(gone.isFinished());
    QVERIFY(isCancelled(gone.result()));

    // The same for a login, whose outcome and reason must not be read from the dead session.
    session = makeSession(600'000);
    m_server.setAnswer("/login", CannedResponse::silence());
    QFuture<LoginResult> login = session->login("DL1ABC", kPassword);
    QTest::qWait(100);
    session.reset();
    QVERIFY(login.isFinished());
    QCOMPARE(login.result().outcome, LoginResult::Outcome::Unreachable);
    QCOMPARE(login.result().reason, QString("the request was cancelled"));
}

void TestSiteSession::logoutPostsEmptyForm()
{
    m_server.setAnswer("/login", CannedResponse::redirect("/", "sid=42; Path=/"));
    m_server.setAnswer("/logout", CannedResponse::redirect("/"));
    auto session = makeSession();
    awaited(session->login("DL1ABC", kPassword));
    awaited(session->logout());
    QCOMPARE(m_server.requests().size(), 2);
    const RecordedRequest& logout = m_server.requests().at(1);
    QCOMPARE(logout.method, QByteArray("POST"));
    QCOMPARE(logout.path, QByteArray("/logout"));
    QCOMPARE(logout.body, QByteArray());
    // The logout has no fields, so the cookie from the login is the only thing that tells the site
    // which session to end.
    QCOMPARE(logout.cookies().value("sid"), QByteArray("42"));
}

// Networking needs an application object with an event loop, but no GUI.
QTEST_GUILESS_MAIN(TestSiteSession)
#include "tst_sitesession.moc"
