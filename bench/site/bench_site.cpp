#include "Awaited.h"
#include "CurlTiming.h"
#include "FakeSiteServer.h"
#include "SitePages.h"
#include "site/LookupExtraction.h"
#include "site/SiteSession.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <memory>

using namespace quorlet;
using namespace quorlet::test;

// Extraction on a page shaped like a real lookup page and on a hostile one, and a whole lookup
// over loopback HTTPS next to curl posting the same form to the same server.
class BenchSite : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void extractRealisticPage();
    void extractHostilePage();
    void searchHostileBlock_data();
    void searchHostileBlock();
    void literalPatternsOnHostileText_data();
    void literalPatternsOnHostileText();
    void lookupWarmSession();
    void lookupVersusCurl();

private:
    SiteSession::Options options() const;
    // One curl run posting the lookup form; its own time_total in ms, or -1.
    double runCurl(const QString& caFile, double* wallMs);

    // The server answers from a thread of its own, as a remote site would, so that neither client
    // shares a thread with it.
    QThread m_serverThread;
    QObject m_serverContext;
    FakeSiteServer* m_server = nullptr;
    std::atomic<bool> m_closeConnections{false};
    QString m_realistic;
    QString m_hostile;
    QString m_curl;
};

void BenchSite::initTestCase()
{
    PageFields fields;
    fields.name = "Jürgen O&#39;Neill";
    m_realistic = lookupPage(fields, 200 * 1024);
    m_hostile = hostilePage(5 * 1000 * 1000);

    m_serverContext.moveToThread(&m_serverThread);
    m_serverThread.start();
    bool listening = false;
    QMetaObject::invokeMethod(
        &m_serverContext,
        [this, &listening] {
            m_server = new FakeSiteServer;
            listening = m_server->listen();
            const CannedResponse page = CannedResponse::page(m_realistic.toUtf8());
            m_server->setHandler([this, page](const RecordedRequest&) {
                CannedResponse answer = page;
                if (m_closeConnections)
                    answer.headers.emplaceBack("Connection", "close");
                return answer;
            });
        },
        Qt::BlockingQueuedConnection);
    QVERIFY(listening);
    m_curl = QStandardPaths::findExecutable("curl");
    qInfo("realistic page %lld characters, hostile page %lld characters", qlonglong(m_realistic.size()),
          qlonglong(m_hostile.size()));
}

void BenchSite::cleanupTestCase()
{
    QTest::qWait(300); // let Qt finish closing the TLS connections before the server goes
    QMetaObject::invokeMethod(
        &m_serverContext, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
    m_serverThread.quit();
    m_serverThread.wait();
}

void BenchSite::extractRealisticPage()
{
    LookupResult result;
    QBENCHMARK
    {
        parseLookupResponse(m_realistic, result);
    }
    QVERIFY(result.address);
    QCOMPARE(result.address->name, QString("Jürgen O'Neill"));
}

void BenchSite::extractHostilePage()
{
    LookupResult result;
    QBENCHMARK
    {
        parseLookupResponse(m_hostile, result);
    }
    QVERIFY(!result.address);
}

void BenchSite::searchHostileBlock_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::newRow("address") << "address";
    QTest::newRow("qsl") << "qsl";
}

// The inner patterns on the hostile page taken whole as a block (markers that did close around it).
void BenchSite::searchHostileBlock()
{
    QFETCH(QString, pattern);
    const auto search = pattern == "address" ? searchAddress : searchQsl;
    std::optional<QStringList> groups;
    QBENCHMARK
    {
        groups = search(m_hostile);
    }
    QVERIFY(!groups);
}

void BenchSite::literalPatternsOnHostileText_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("20 KB") << 20 * 1000;
    QTest::newRow("200 KB") << 200 * 1000;
    QTest::newRow("5 MB") << 5 * 1000 * 1000;
}

// For comparison only: what the patterns cost, and what they answer, when PCRE runs them as
// written. The text opens with a complete station (so each pattern should match) and goes on
// with the hostile page, closed by the end markers.
void BenchSite::literalPatternsOnHostileText()
{
    QFETCH(int, size);
    const QString text =
        calldataBlock(PageFields()) + detailBlock(PageFields()) + hostilePage(size) + "end calldata end detail";
    const QString block = removeCrLf(text);
    const struct
    {
        const char* name;
        const QRegularExpression& re;
        std::optional<QStringList> (*search)(const QString&);
        const QString& on;
    } patterns[] = {{"calldata", calldataRegex(), searchCalldata, text},
                    {"address", addressRegex(), searchAddress, block},
                    {"qsl", qslRegex(), searchQsl, block}};
    for (const auto& p : patterns) {
        QElapsedTimer timer;
        timer.start();
        const bool matched = p.re.match(p.on).hasMatch();
        const double regexMs = timer.nsecsElapsed() / 1e6;
        timer.restart();
        const bool searched = p.search(p.on).has_value();
        const double searchMs = timer.nsecsElapsed() / 1e6;
        qInfo("%-8s PCRE %9.2f ms, match: %-3s   linear search %7.2f ms, match: %s", p.name, regexMs,
              matched ? "yes" : "no", searchMs, searched ? "yes" : "no");
    }
}

SiteSession::Options BenchSite::options() const
{
    SiteSession::Options o;
    o.baseAddress = m_server->baseAddress();
    o.extraCaCertificates = FakeSiteServer::caCertificates();
    return o;
}

// Reused connection, as successive lookups of one program run go.
void BenchSite::lookupWarmSession()
{
    SiteSession session(options());
    QVERIFY(awaited(session.lookup("DL1ABC")).address);
    LookupResult result;
    QBENCHMARK
    {
        result = awaited(session.lookup("DL1ABC"));
    }
    QVERIFY(result.address);
}

double BenchSite::runCurl(const QString& caFile, double* wallMs)
{
    return quorlet::test::runCurl(m_curl,
                                  {"--cacert", caFile, "-A", "Mozilla/3.0 (compatible; Indy Library)", "-H",
                                   "Accept: text/html, */*", "-H", "Accept-Encoding: identity", "--data-binary",
                                   "tquery=DL1ABC&mode=callsign", m_server->baseAddress() + "/lookup"},
                                  wallMs);
}

// Interleaved runs against the same server: the session with a kept-alive connection, the same
// session with a new connection each time, a brand-new session each time, and curl (a new
// process and connection each time; its own time_total and the wall time of the process).
// curl runs once trusting only the test CA and once trusting the system store plus the test CA,
// as the session does.
void BenchSite::lookupVersusCurl()
{
    if (m_curl.isEmpty())
        QSKIP("curl is not installed");
    QTemporaryFile bundle;
    QVERIFY(bundle.open());
    QFile system("/etc/ssl/certs/ca-certificates.crt");
    if (system.open(QIODevice::ReadOnly))
        bundle.write(system.readAll());
    QFile ca(FakeSiteServer::caFile());
    QVERIFY(ca.open(QIODevice::ReadOnly));
    bundle.write(ca.readAll());
    bundle.close();

    const int runs = 40;
    QMap<QString, QList<double>> ms;
    SiteSession kept(options());
    SiteSession reconnecting(options());
    QVERIFY(awaited(kept.lookup("DL1ABC")).address);
    QVERIFY(awaited(reconnecting.lookup("DL1ABC")).address);
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        QVERIFY(awaited(kept.lookup("DL1ABC")).address);
        ms["session, kept-alive connection"].append(timer.nsecsElapsed() / 1e6);

        m_closeConnections = true;
        timer.restart();
        QVERIFY(awaited(reconnecting.lookup("DL1ABC")).address);
        ms["session, new connection"].append(timer.nsecsElapsed() / 1e6);
        m_closeConnections = false;

        timer.restart();
        SiteSession fresh(options());
        const qint64 setup = timer.nsecsElapsed();
        timer.restart();
        QVERIFY(awaited(fresh.lookup("DL1ABC")).address);
        ms["new session (setup not counted)"].append(timer.nsecsElapsed() / 1e6);
        ms["new session setup"].append(setup / 1e6);
        timer.restart();
        {
            SiteSession::Options systemOnly = options();
            systemOnly.extraCaCertificates.clear();
            SiteSession production(systemOnly);
        }
        ms["new session setup, system store only"].append(timer.nsecsElapsed() / 1e6);

        double wall = 0;
        double own = runCurl(FakeSiteServer::caFile(), &wall);
        QVERIFY(own >= 0);
        ms["curl --cacert test CA: time_total"].append(own);
        ms["curl --cacert test CA: process"].append(wall);
        own = runCurl(bundle.fileName(), &wall);
        QVERIFY(own >= 0);
        ms["curl --cacert system+test: time_total"].append(own);
        ms["curl --cacert system+test: process"].append(wall);
    }
    const double curl = median(ms["curl --cacert test CA: time_total"]);
    qInfo("median of %d interleaved runs, ms (ratio to curl --cacert test CA time_total):", runs);
    for (auto it = ms.cbegin(); it != ms.cend(); ++it)
        qInfo("  %-40s %7.2f  (%.2f)", qPrintable(it.key()), median(it.value()), median(it.value()) / curl);
}

QTEST_GUILESS_MAIN(BenchSite)
#include "bench_site.moc"
