// How fast the envelope session is against a real office (visible when DISPLAY is set).

#include "Cups.h"
#include "Office.h"
#include "envelope/OfficeConnection.h"

#include <QtTest>

#include <algorithm>

using namespace quorlet;
using namespace quorlet::test;

class bench_Envelope : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void attach();
    void startToDocumentShown_data();
    void startToDocumentShown();
    void fieldWriteLatency();
    void fieldWrite();
    void senderBlock();
    void lookupWrite_data();
    void lookupWrite();
    void callBound();
    void printHandOff();
    void manyEnvelopes_data();
    void manyEnvelopes();

private:
    // A session on the running office with a fresh copy of the envelope (in `folder`) open.
    std::unique_ptr<LibreOfficeSession> openEnvelope(const QString& folder);

    OfficeProcess office;
    QTemporaryDir dir;
};

namespace {

void reportLatency(const char* what, std::vector<qint64> samples)
{
    std::sort(samples.begin(), samples.end());
    qInfo("%s: median %.2f ms, p95 %.2f ms, max %.2f ms (%zu samples)", what, samples[samples.size() / 2] / 1e6,
          samples[samples.size() * 95 / 100] / 1e6, samples.back() / 1e6, samples.size());
}

} // namespace

std::unique_ptr<LibreOfficeSession> bench_Envelope::openEnvelope(const QString& folder)
{
    auto session = std::make_unique<LibreOfficeSession>(office.sessionOptions());
    const QString path =
        copyTemplate(QStringLiteral("envelope"), dir.filePath(folder), QStringLiteral("Envelope D2U.docx"));
    if (session->start().status != EnvelopeStart::Status::Started ||
        session->openDocument(path).status != EnvelopeOpen::Status::Opened)
        return nullptr;
    return session;
}

void bench_Envelope::initTestCase()
{
    QString error;
    QVERIFY2(office.start(&error), qPrintable(error));
    qInfo("office %s", office.isVisible() ? "visible" : "headless");
}

void bench_Envelope::cleanupTestCase()
{
    office.stop();
}

// A new session attaching to the running office: connect and read its version.
void bench_Envelope::attach()
{
    QBENCHMARK
    {
        LibreOfficeSession session(office.sessionOptions());
        QCOMPARE(session.start().status, EnvelopeStart::Status::Started);
    }
}

void bench_Envelope::startToDocumentShown_data()
{
    QTest::addColumn<QString>("office"); // running, or a cold start on a new or a used profile
    QTest::newRow("office running, first document") << "running";
    QTest::newRow("office running, again") << "running";
    QTest::newRow("cold, new profile") << "new";
    QTest::newRow("cold, used profile") << "used";
}

// From start() to the envelope document open and checked.
void bench_Envelope::startToDocumentShown()
{
    QFETCH(QString, office);
    static OfficeProcess cold; // its profile outlives the "new" row for the "used" one
    LibreOfficeSession::Options options =
        office == QLatin1String("running") ? this->office.sessionOptions() : cold.sessionOptions();
    const QString path =
        copyTemplate(QStringLiteral("envelope"), dir.filePath(office), QStringLiteral("Envelope D2U.docx"));
    LibreOfficeSession session(options);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(session.start().status, EnvelopeStart::Status::Started);
    QCOMPARE(session.openDocument(path).status, EnvelopeOpen::Status::Opened);
    const qint64 ms = timer.elapsed();
    qInfo("start to document shown (%s): %lld ms", qPrintable(office), ms);
    if (office == QLatin1String("running")) {
        session.closeDocument();
    } else {
        session.end();
        QVERIFY(cold.waitForExit(30000));
    }
}

// Median and 95th percentile of single writes, as the window makes them.
void bench_Envelope::fieldWriteLatency()
{
    const auto opened = openEnvelope(QStringLiteral("latency"));
    QVERIFY(opened);
    LibreOfficeSession& session = *opened;
    std::vector<qint64> samples;
    QElapsedTimer timer;
    for (int i = 0; i < 400; ++i) {
        const QString text = QStringLiteral("Street %1").arg(i);
        timer.start();
        QVERIFY(session.writeCell(i % 4 + 1, text));
        samples.push_back(timer.nsecsElapsed());
    }
    reportLatency("field write", samples);
    session.closeDocument();
}

void bench_Envelope::fieldWrite()
{
    const auto opened = openEnvelope(QStringLiteral("write"));
    QVERIFY(opened);
    LibreOfficeSession& session = *opened;
    int row = 0;
    QBENCHMARK
    {
        QVERIFY(session.writeCell(++row % 4 + 1, QStringLiteral("DL1ABC")));
    }
    session.closeDocument();
}

// My station into the shipped template's sender block, as Preferences and every open write it.
void bench_Envelope::senderBlock()
{
    const auto opened = openEnvelope(QStringLiteral("sender"));
    QVERIFY(opened);
    LibreOfficeSession& session = *opened;
    int round = 0;
    QBENCHMARK
    {
        QVERIFY(session.setSender({QStringLiteral("DL%1ABC").arg(++round % 10), QStringLiteral("Jörg Müller"),
                                   QStringLiteral("Hauptstraße 1"), QStringLiteral("12345 Köln"),
                                   QStringLiteral("Germany")}));
    }
    session.closeDocument();
}

void bench_Envelope::lookupWrite_data()
{
    QTest::addColumn<bool>("atOnce");
    QTest::newRow("cell by cell, cleared first") << false;
    QTest::newRow("rows 1-4 at once") << true;
}

// What a lookup costs the office: the four envelope rows replaced by the station found, the way
// the window once did it (eight calls: four cells cleared, four filled) and the way it does now.
void bench_Envelope::lookupWrite()
{
    QFETCH(bool, atOnce);
    const auto opened = openEnvelope(QStringLiteral("lookup"));
    QVERIFY(opened);
    LibreOfficeSession& session = *opened;
    std::vector<qint64> samples;
    QElapsedTimer timer;
    for (int lookup = 0; lookup < 100; ++lookup) {
        const QStringList rows{QStringLiteral("Operator K%1ABC").arg(lookup), QStringLiteral("Hauptstr. 1"),
                               QStringLiteral("12345 Berlin"), QStringLiteral("Germany")};
        timer.start();
        if (atOnce) {
            QVERIFY(session.writeRows(rows));
        } else {
            for (int row = 1; row <= 4; ++row)
                QVERIFY(session.writeCell(row, QString()));
            for (int row = 1; row <= 4; ++row)
                QVERIFY(session.writeCell(row, rows.at(row - 1)));
        }
        samples.push_back(timer.nsecsElapsed());
    }
    reportLatency(qPrintable(QStringLiteral("a lookup's write, ") + QLatin1String(QTest::currentDataTag())), samples);
    session.closeDocument();
}

// What bounding one office call costs: the watch every call from the window runs beside it.
void bench_Envelope::callBound()
{
    DeadlineWatch watch;
    QBENCHMARK
    {
        watch.arm(LibreOfficeSession::CallDeadlineMs, [] {});
        watch.disarm();
    }
}

// printFirstPage() until the queue has the job (the queue holds it, so no paper is involved).
void bench_Envelope::printHandOff()
{
    const QString path = copyTemplate(QStringLiteral("envelope"), dir.filePath(QStringLiteral("print")),
                                      QStringLiteral("Envelope D2U.docx"));
    LibreOfficeSession session(office.sessionOptions());
    QCOMPARE(session.start().status, EnvelopeStart::Status::Started);
    QCOMPARE(session.openDocument(path).status, EnvelopeOpen::Status::Opened);
    QVERIFY(session.writeCell(1, QStringLiteral("JOHN SMITH, G4ABC")));
    QBENCHMARK
    {
        QString error;
        QVERIFY2(session.printFirstPage(cups::HeldQueue, &error), qPrintable(error));
    }
    cups::cancelJobs(cups::HeldQueue);
    session.closeDocument();
}

void bench_Envelope::manyEnvelopes_data()
{
    QTest::addColumn<bool>("print");
    QTest::newRow("one print job") << true;
    QTest::newRow("one PDF") << false;
}

// 200 envelopes from the shipped template, as the QSL queue hands them over: to the held queue until
// it has the job, or to a PDF file.
void bench_Envelope::manyEnvelopes()
{
    QFETCH(bool, print);
    constexpr int Count = 200;
    QList<QStringList> envelopes;
    for (int k = 0; k < Count; ++k)
        envelopes << QStringList{QStringLiteral("OPERATOR %1, DL%1ABC").arg(k), QStringLiteral("Street %1").arg(k),
                                 QStringLiteral("%1 Town").arg(10000 + k), QStringLiteral("GERMANY")};
    const QString path = copyTemplate(QStringLiteral("envelope"), dir.filePath(QStringLiteral("many")),
                                      QStringLiteral("Envelope D2U.docx"));
    LibreOfficeSession session(office.sessionOptions());
    QCOMPARE(session.start().status, EnvelopeStart::Status::Started);
    QCOMPARE(session.openDocument(path).status, EnvelopeOpen::Status::Opened);
    cups::cancelJobs(cups::HeldQueue);
    const QString pdf = dir.filePath(QStringLiteral("many.pdf"));
    QElapsedTimer timer;
    QBENCHMARK_ONCE
    {
        timer.start();
        QString error;
        if (print) {
            QVERIFY2(session.printEnvelopes(envelopes, cups::HeldQueue, &error), qPrintable(error));
            QTRY_COMPARE_WITH_TIMEOUT(cups::jobIds(cups::HeldQueue).size(), 1, 60000);
        } else {
            QVERIFY2(session.exportEnvelopesPdf(envelopes, pdf, &error), qPrintable(error));
        }
    }
    qInfo("%d envelopes to %s: %.2f s", Count, print ? "one print job" : "one PDF", timer.elapsed() / 1000.0);
    cups::cancelJobs(cups::HeldQueue);
    session.closeDocument();
}

QTEST_GUILESS_MAIN(bench_Envelope)
#include "bench_envelope.moc"
