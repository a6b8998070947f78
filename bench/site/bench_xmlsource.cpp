#include "Awaited.h"
#include "CurlTiming.h"
#include "FakeXmlServices.h"
#include "site/HamQthSession.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <memory>

using namespace quorlet;
using namespace quorlet::test;

namespace {

const StationFields kStation = hamQthStation();

} // namespace

// A HamQTH lookup over loopback HTTPS next to curl sending the same GET to the same stand-in.
class BenchXmlSource : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void hamQthLookupWarmSession();
    void hamQthLookupVersusCurl();

private:
    HamQthSession::Options options() const;
    // One curl run of the lookup GET; its own time_total in ms, or -1.
    double runCurl(const QString& url, double* wallMs);

    // The stand-in answers from a thread of its own, as a remote service would.
    QThread m_serverThread;
    QObject m_serverContext;
    FakeHamQth* m_service = nullptr;
    QString m_base;
    QString m_curl;
};

void BenchXmlSource::initTestCase()
{
    m_serverContext.moveToThread(&m_serverThread);
    m_serverThread.start();
    bool listening = false;
    QMetaObject::invokeMethod(
        &m_serverContext,
        [this, &listening] {
            m_service = new FakeHamQth;
            listening = m_service->listen();
            m_service->addAccount("dl1abc", "secret");
            m_service->setStation("W1ABC", kStation);
            m_base = m_service->baseAddress();
        },
        Qt::BlockingQueuedConnection);
    QVERIFY(listening);
    m_curl = QStandardPaths::findExecutable("curl");
}

void BenchXmlSource::cleanupTestCase()
{
    QTest::qWait(300); // let Qt finish closing the TLS connections before the server goes
    QMetaObject::invokeMethod(
        &m_serverContext, [this] { delete m_service; }, Qt::BlockingQueuedConnection);
    m_serverThread.quit();
    m_serverThread.wait();
}

HamQthSession::Options BenchXmlSource::options() const
{
    HamQthSession::Options o;
    o.baseAddress = m_base;
    o.extraCaCertificates = FakeSiteServer::caCertificates();
    return o;
}

// Reused connection, as successive lookups of one program run go.
void BenchXmlSource::hamQthLookupWarmSession()
{
    HamQthSession session(options());
    QCOMPARE(awaited(session.login("dl1abc", "secret")).outcome, LoginResult::Outcome::LoggedIn);
    LookupResult result;
    QBENCHMARK
    {
        result = awaited(session.lookup("W1ABC"));
    }
    QCOMPARE(result.status, LookupResult::Status::Found);
}

double BenchXmlSource::runCurl(const QString& url, double* wallMs)
{
    return quorlet::test::runCurl(
        m_curl, {"--cacert", FakeSiteServer::caFile(), "-A", "Quorlet", "-H", "Accept-Encoding: identity", url},
        wallMs);
}

// Interleaved runs: the session on its kept-alive connection, a logged-in session on a new
// connection (a new session each time, its set-up not counted), and curl (a new process and
// connection each time: its own time_total, and the wall time of the process).
void BenchXmlSource::hamQthLookupVersusCurl()
{
    if (m_curl.isEmpty())
        QSKIP("curl is not installed");
    HamQthSession kept(options());
    QCOMPARE(awaited(kept.login("dl1abc", "secret")).outcome, LoginResult::Outcome::LoggedIn);
    QCOMPARE(awaited(kept.lookup("W1ABC")).status, LookupResult::Status::Found);
    QString token;
    QMetaObject::invokeMethod(
        &m_serverContext, [this, &token] { token = *m_service->tokens().cbegin(); }, Qt::BlockingQueuedConnection);
    const QString url = m_base + "?id=" + token + "&callsign=W1ABC&prg=Quorlet";

    const int runs = 40;
    QMap<QString, QList<double>> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(awaited(kept.lookup("W1ABC")).status, LookupResult::Status::Found);
        ms["session, kept-alive connection"].append(timer.nsecsElapsed() / 1e6);

        // A logged-in session whose lookup needs a new connection, as after the service dropped an idle one.
        m_service->setConnectionClose(true);
        auto lookupOnly = std::make_unique<HamQthSession>(options());
        QCOMPARE(awaited(lookupOnly->login("dl1abc", "secret")).outcome, LoginResult::Outcome::LoggedIn);
        timer.restart();
        QCOMPARE(awaited(lookupOnly->lookup("W1ABC")).status, LookupResult::Status::Found);
        ms["session, new connection"].append(timer.nsecsElapsed() / 1e6);
        m_service->setConnectionClose(false);

        double wall = 0;
        const double own = runCurl(url, &wall);
        QVERIFY(own >= 0);
        ms["curl: time_total"].append(own);
        ms["curl: process"].append(wall);
    }
    const double curl = median(ms["curl: time_total"]);
    qInfo("HamQTH lookup, median of %d interleaved runs, ms (ratio to curl's time_total):", runs);
    for (auto it = ms.cbegin(); it != ms.cend(); ++it)
        qInfo("  %-32s %7.2f  (%.2f)", qPrintable(it.key()), median(it.value()), median(it.value()) / curl);
}

QTEST_GUILESS_MAIN(BenchXmlSource)
#include "bench_xmlsource.moc"
