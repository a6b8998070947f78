// Printing page 1 of the envelope document through a real CUPS queue (the `cups` fixture).

#include "Cups.h"
#include "Office.h"

#include <QtTest>

using namespace quorlet;
using namespace quorlet::test;

class tst_OfficePrint : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void printsPageOneOnTheChosenQueue();
    void printsTheShippedTemplateAsOneDLPage();
    void refusesAQueueTheOfficeDoesNotKnow();
    void printsNothingWithoutADocument();
    void reportsAFailedPrint();

private:
    // One office and one session serve all the tests, because starting them is slow; each test
    // opens its own document in them.
    OfficeProcess office;
    std::unique_ptr<LibreOfficeSession> session;
    QTemporaryDir dir;
};

void tst_OfficePrint::initTestCase()
{
    // The office learns the queues when it starts: the fixture has set them up before.
    QVERIFY2(!cups::defaultPrinter().isEmpty(), "needs the cups fixture");
    // The tests count the jobs in this queue, so leftovers from an earlier run have to go first.
    cups::cancelJobs(cups::HeldQueue);
    QString error;
    QVERIFY2(office.start(&error), qPrintable(error));
    session = std::make_unique<LibreOfficeSession>(office.sessionOptions());
    QCOMPARE(session->start().status, EnvelopeStart::Status::Started);
}

void tst_OfficePrint::cleanupTestCase()
{
    // The session lets go of the office before the office is stopped.
    session.reset();
    office.stop();
}

// Runs after a failed test as well, so no open document or waiting job reaches the next one.
// printsNothingWithoutADocument needs the first, and the job counts need the second.
void tst_OfficePrint::cleanup()
{
    session->closeDocument();
    cups::cancelJobs(cups::HeldQueue);
}

void tst_OfficePrint::printsPageOneOnTheChosenQueue()
{
    // Each test copies into a folder of its own name, so the same file name never collides.
    const QString path = copyTemplate(QStringLiteral("two-pages"), dir.filePath(QStringLiteral("two")),
                                      QStringLiteral("Envelope D2U.docx"));
    QCOMPARE(session->openDocument(path).status, EnvelopeOpen::Status::Opened);
    const QStringList lines{QStringLiteral("Jörg Ørsted DL1ABC"), QStringLiteral("Hauptstraße 1"),
                            QStringLiteral("12345 Köln"), QStringLiteral("GERMANY")};
    // Table rows count from 1 and the list from 0, so row 1 takes lines[0] and row 4 takes
    // lines[3].
    for (int row = 1; row <= 4; ++row)
        QVERIFY(session->writeCell(row, lines[row - 1]));
    // Kept to show that naming a queue for one job leaves the system's default printer alone.
    const QString defaultBefore = cups::defaultPrinter();

    QString error;
    QVERIFY2(session->printFirstPage(cups::HeldQueue, &error), qPrintable(error));

    // The job reaches the queue some time after the call returns, so the count is polled.
    QTRY_COMPARE(cups::jobIds(cups::HeldQueue).size(), 1);
    cups::PrintedJob job;
    QVERIFY2(cups::takeJob(cups::HeldQueue, &job, &error), qPrintable(error));
    QCOMPARE(job.pages, 1);
    for (const QString& line : lines)
        QVERIFY2(job.text.contains(line), qPrintable(job.text));
    QVERIFY2(job.text.contains(QLatin1String("FIRST PAGE")), qPrintable(job.text));
    // The document has two pages, and only the first may be printed.
    QVERIFY2(!job.text.contains(QLatin1String("SECOND PAGE")), qPrintable(job.text));
    QCOMPARE(cups::defaultPrinter(), defaultBefore);
}

void tst_OfficePrint::printsTheShippedTemplateAsOneDLPage()
{
    // The very file the build puts beside the program.
    const QString path = dir.filePath(QStringLiteral("Envelope D2U.docx"));
    // Printed from a copy, so that opening and filling it in leaves the built file as it was.
    QVERIFY(QFile::copy(QStringLiteral(QUORLET_BINARY_DIR "/Envelope D2U.docx"), path));
    QCOMPARE(session->openDocument(path).status, EnvelopeOpen::Status::Opened);
    QVERIFY(session->writeCell(1, QStringLiteral("JOHN SMITH, G4ABC")));
    // Only the first and last rows are written; the page must come out right without the two
    // between them.
    QVERIFY(session->writeCell(4, QStringLiteral("ENGLAND")));
    QString error;
    QVERIFY2(session->printFirstPage(cups::HeldQueue, &error), qPrintable(error));
    QTRY_COMPARE(cups::jobIds(cups::HeldQueue).size(), 1);
    cups::PrintedJob job;
    QVERIFY2(cups::takeJob(cups::HeldQueue, &job, &error), qPrintable(error));
    QCOMPARE(job.pages, 1);
    // DL, landscape: 220 x 110 mm is 623.6 x 311.8 points.
    QVERIFY2(qAbs(job.pageSize.width() - 623.6) < 2 && qAbs(job.pageSize.height() - 311.8) < 2,
             qPrintable(QStringLiteral("%1 x %2").arg(job.pageSize.width()).arg(job.pageSize.height())));
    QVERIFY2(job.text.contains(QLatin1String("JOHN SMITH, G4ABC")), qPrintable(job.text));
    QVERIFY2(job.text.contains(QLatin1String("YOUR CALL")), qPrintable(job.text));
}

void tst_OfficePrint::refusesAQueueTheOfficeDoesNotKnow()
{
    const QString path = copyTemplate(QStringLiteral("envelope"), dir.filePath(QStringLiteral("unknown")),
                                      QStringLiteral("Envelope D2U.docx"));
    QCOMPARE(session->openDocument(path).status, EnvelopeOpen::Status::Opened);
    QString error;
    QVERIFY(!session->printFirstPage(QStringLiteral("quorlet-no-such-queue"), &error));
    // The reason, for the window's sentence that names the printer.
    QVERIFY2(error.contains(QLatin1String("does not know this printer")), qPrintable(error));
    // Gives a job sent by mistake time to show up, in the held queue or in the other one, before
    // both are found empty.
    QTest::qWait(500);
    QVERIFY(cups::jobIds(cups::HeldQueue).isEmpty());
    QVERIFY(cups::jobIds(cups::PdfQueue).isEmpty());
}

void tst_OfficePrint::printsNothingWithoutADocument()
{
    QString error;
    // Nothing is open here, since cleanup() has closed the document of the test before.
    QVERIFY(!session->printFirstPage(cups::HeldQueue, &error));
    QVERIFY(!error.isEmpty());
}

void tst_OfficePrint::reportsAFailedPrint()
{
    const QString path = copyTemplate(QStringLiteral("envelope"), dir.filePath(QStringLiteral("refused")),
                                      QStringLiteral("Envelope D2U.docx"));
    QCOMPARE(session->openDocument(path).status, EnvelopeOpen::Status::Opened);
    QString error;
    // The office knows this queue, so the failure comes from the printing itself and not from
    // looking up the name.
    QVERIFY(!session->printFirstPage(cups::RefusingQueue, &error));
    QVERIFY2(!error.isEmpty(), qPrintable(error));
    // The session goes on: the next print works.
    QVERIFY2(session->printFirstPage(cups::HeldQueue, &error), qPrintable(error));
    // Exactly one job: the retry arrived, and the refused print did not end up here as well.
    QTRY_COMPARE(cups::jobIds(cups::HeldQueue).size(), 1);
}

// A core application is enough, as the office does the drawing and the polling only needs an event
// loop.
QTEST_GUILESS_MAIN(tst_OfficePrint)
#include "tst_officeprint.moc"
