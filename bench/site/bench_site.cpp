#include "FakeSiteServer.h"
#include "LookupExtraction.h"
#include "SitePages.h"
#include "SiteSession.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <algorithm>
#include <memory>

using namespace quorlet;
using namespace quorlet::test;

namespace {

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

} // namespace

// Extraction on a page shaped like a real lookup page and on a hostile one, and a whole lookup
// over loopback HTTPS next to curl posting the same form to the same server.
class BenchSite : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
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
    double runCurl(double* wallMs);

    FakeSiteServer m_server;
    QString m_realistic;
    QString m_hostile;
    QString m_curl;
};

void BenchSite::initTestCase()
{
    QVERIFY(m_server.listen());
    PageFields fields;
    fields.name = "Jürgen O&#39;Neill";
    m_realistic = lookupPage(fields, 200 * 1024);
    m_hostile = hostilePage(5 * 1000 * 1000);
    m_server.setAnswer("/lookup", CannedResponse::page(m_realistic.toUtf8()));
    m_curl = QStandardPaths::findExecutable("curl");
    qInfo("realistic page %lld characters, hostile page %lld characters", qlonglong(m_realistic.size()),
          qlonglong(m_hostile.size()));
}

void BenchSite::extractRealisticPage()
{
    LookupResult result;
    QBENCHMARK
    {
        ParseLookupResponse(m_realistic, result);
    }
    QVERIFY(result.address);
    QCOMPARE(result.address->name, QString("Jürgen O'Neill"));
}

void BenchSite::extractHostilePage()
{
    LookupResult result;
    QBENCHMARK
    {
        ParseLookupResponse(m_hostile, result);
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
}

// For comparison only: what the patterns cost when PCRE runs them as written.
void BenchSite::literalPatternsOnHostileText()
{
    QFETCH(int, size);
    QString text = hostilePage(size);
    text += "end calldata end detail"; // let the wrappers close so the inner patterns run on the block
    const struct
    {
        const char* name;
        const QRegularExpression& re;
    } patterns[] = {{"calldata", calldataRegex()}, {"address", addressRegex()}, {"qsl", qslRegex()}};
    for (const auto& p : patterns) {
        QElapsedTimer timer;
        timer.start();
        const bool matched = p.re.match(text).hasMatch();
        const double regexMs = timer.nsecsElapsed() / 1e6;
        timer.restart();
        const bool searched = p.re.pattern().startsWith(".*(begin") ? searchCalldata(text).has_value()
                              : p.re.pattern().contains("csgnl")    ? searchAddress(text).has_value()
                                                                    : searchQsl(text).has_value();
        const double searchMs = timer.nsecsElapsed() / 1e6;
        qInfo("%-8s regex %9.2f ms (match: %d)   linear search %7.2f ms (match: %d)", p.name, regexMs, matched,
              searchMs, searched);
    }
}

SiteSession::Options BenchSite::options() const
{
    SiteSession::Options o;
    o.baseAddress = m_server.baseAddress();
    o.extraCaCertificates = FakeSiteServer::caCertificates();
    return o;
}

// Reused connection, as successive lookups of one program run go.
void BenchSite::lookupWarmSession()
{
    SiteSession session(options());
    QVERIFY(session.lookup("DL1ABC").address);
    LookupResult result;
    QBENCHMARK
    {
        result = session.lookup("DL1ABC");
    }
    QVERIFY(result.address);
}

double BenchSite::runCurl(double* wallMs)
{
    QProcess curl;
    QEventLoop loop;
    connect(&curl, &QProcess::finished, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    curl.start(m_curl, {"--silent", "--show-error", "--http1.1", "--cacert", FakeSiteServer::caFile(), "-A",
                        "Mozilla/3.0 (compatible; Indy Library)", "-H", "Accept: text/html, */*", "-H",
                        "Accept-Encoding: identity", "--data-binary", "tquery=DL1ABC&mode=callsign", "-o", "/dev/null",
                        "-w", "%{http_code} %{time_total}", m_server.baseAddress() + "/lookup"});
    loop.exec();
    *wallMs = timer.nsecsElapsed() / 1e6;
    const QList<QByteArray> out = curl.readAllStandardOutput().split(' ');
    if (curl.exitCode() != 0 || out.value(0) != "200") {
        qWarning("curl failed: %s", curl.readAllStandardError().constData());
        return -1;
    }
    return out.value(1).toDouble() * 1000;
}

// Interleaved runs of a fresh session (new connection and TLS handshake, as the first lookup of a
// program run) and of curl against the same server.
void BenchSite::lookupVersusCurl()
{
    if (m_curl.isEmpty())
        QSKIP("curl is not installed");
    const int runs = 40;
    QList<double> session;
    QList<double> sessionWithSetup;
    QList<double> curlOwn;
    QList<double> curlWall;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        SiteSession s(options());
        const qint64 setup = timer.nsecsElapsed();
        timer.restart();
        const LookupResult result = s.lookup("DL1ABC");
        session.append(timer.nsecsElapsed() / 1e6);
        sessionWithSetup.append((timer.nsecsElapsed() + setup) / 1e6);
        QVERIFY(result.address);

        double wall = 0;
        const double own = runCurl(&wall);
        QVERIFY(own >= 0);
        curlOwn.append(own);
        curlWall.append(wall);
    }
    const double s = median(session);
    const double c = median(curlOwn);
    qInfo("median of %d runs: session lookup %.2f ms (with session setup %.2f ms); curl time_total %.2f ms, "
          "curl process %.2f ms",
          runs, s, median(sessionWithSetup), c, median(curlWall));
    qInfo("session lookup / curl time_total = %.2f; session lookup / curl process = %.2f", s / c, s / median(curlWall));
}

QTEST_GUILESS_MAIN(BenchSite)
#include "bench_site.moc"
