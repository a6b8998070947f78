// Several envelopes in one print job or one PDF, and the envelope as it is now as a PDF, from a real
// office and through the CUPS queues of the `cups` fixture.

#include "Cups.h"
#include "Office.h"

#include <QtTest>

#include <csignal>

using namespace quorlet;
using namespace quorlet::test;

namespace {

// The first three with letters beyond ASCII, then as many more as asked for.
QList<QStringList> destinations(int count)
{
    // Each envelope has four lines, name first and country last; the tests rely on both places.
    const QList<QStringList> all{
        {QStringLiteral("Jörg Ørsted, DL1ABC"), QStringLiteral("Hauptstraße 1"), QStringLiteral("12345 Köln"),
         QStringLiteral("GERMANY")},
        {QStringLiteral("JOHN SMITH, G4XYZ"), QStringLiteral("1 Long Lane"), QStringLiteral("Leeds LS1 1AA"),
         QStringLiteral("ENGLAND")},
        {QStringLiteral("Ana Pérez, EA3QRS"), QStringLiteral("Calle Mayor 9"), QStringLiteral("08001 Barcelona"),
         QStringLiteral("SPAIN")},
    };
    QList<QStringList> envelopes = all.mid(0, count);
    // Numbering goes on after the fixed ones: a count of 7 gives the three above and then
    // operators 4 to 7, while a count of 1 or 2 never enters the loop. One arg() call fills both
    // %1 marks, so k = 4 gives "OPERATOR 4 X, W4XYZ". The words around the number keep one name
    // from being part of another.
    for (int k = int(envelopes.size()) + 1; k <= count; ++k)
        envelopes << QStringList{QStringLiteral("OPERATOR %1 X, W%1XYZ").arg(k),
                                 QStringLiteral("%1 Main Street").arg(k), QStringLiteral("Town %1 Y").arg(k),
                                 QStringLiteral("USA")};
    return envelopes;
}

// Gives -1 when the tool fails or prints no page count, a value that no expected count can equal.
int pdfPages(const QString& pdf)
{
    int exitCode = 0;
    const QString info = runTool(QStringLiteral("pdfinfo"), {pdf}, &exitCode);
    // With the multiline option, ^ matches at the start of each line of the output and not just at
    // the very beginning.
    const auto match =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption).match(info);
    return exitCode == 0 && match.hasMatch() ? match.captured(1).toInt() : -1;
}

// The size of each page, in points.
QList<QSizeF> pdfPageSizes(const QString& pdf, int pages)
{
    // Given a page range, pdfinfo prints one numbered size line for each page, and the pattern
    // below needs that number.
    const QString info = runTool(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"),
                                                             QStringLiteral("-l"), QString::number(pages), pdf});
    // A line that does not match adds nothing, so the list can be shorter than `pages`; a caller
    // must check its size before relying on it.
    QList<QSizeF> sizes;
    auto matches = QRegularExpression(QStringLiteral("^Page\\s+\\d+ size:\\s+([\\d.]+) x ([\\d.]+)"),
                                      QRegularExpression::MultilineOption)
                       .globalMatch(info);
    while (matches.hasNext()) {
        const auto match = matches.next();
        sizes << QSizeF(match.captured(1).toDouble(), match.captured(2).toDouble());
    }
    return sizes;
}

// Where `word` first stands on a page (its top left corner, in points); (-1, -1) when it is not there.
QPointF wordPosition(const QString& pdf, int page, const QString& word)
{
    // The -bbox output wraps each single word in an element with its box, so only one word can be
    // looked up, not a phrase with spaces.
    const QString html =
        runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(page),
                                              QStringLiteral("-l"), QString::number(page), pdf, QStringLiteral("-")});
    // The word is escaped because it goes into a pattern, where a dot or bracket would otherwise
    // have a meaning of its own.
    const auto match = QRegularExpression(QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\"[^>]*>%1</word>")
                                              .arg(QRegularExpression::escape(word)))
                           .match(html);
    return match.hasMatch() ? QPointF(match.captured(1).toDouble(), match.captured(2).toDouble()) : QPointF(-1, -1);
}

QString pdfPageText(const QString& pdf, int page)
{
    // Reads just the one page, counted from 1, and writes it to standard output instead of a file.
    return runTool(QStringLiteral("pdftotext"),
                   {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                    QString::number(page), pdf, QStringLiteral("-")});
}

} // namespace

class tst_OfficeEnvelopes : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void exportsOnePagePerDestination_data();
    void exportsOnePagePerDestination();
    void refusesAPdfPathItCannotWrite_data();
    void refusesAPdfPathItCannotWrite();
    void printsOneJobWithAPagePerDestination();
    void reportsAPrinterThatDoesNotPrint_data();
    void reportsAPrinterThatDoesNotPrint();
    void refusesWithoutDocumentOrEnvelopes();
    void refusesMoreLinesThanTheTableHas();
    void exportsTheEnvelopeAsItIsNow();
    void exportsWithoutADisplay();
    void givesUpOnAHungOffice();

private:
    // Opens a copy of a test template as the envelope, with the user's current lines in its table.
    QString openEnvelope(const QString& templateName);

    OfficeProcess office;
    // A second connection to the same office. It tells what the office itself holds, independently
    // of what the session reports.
    OfficeProbe probe;
    std::unique_ptr<LibreOfficeSession> session;
    QTemporaryDir dir;
    // Numbers the folders, so each opened envelope has a path of its own within the one temporary
    // directory.
    int opened = 0;
    // The word CURRENT stands in each line, so one search shows whether the user's own address got
    // into a page meant for another.
    const QStringList current{QStringLiteral("CURRENT NAME"), QStringLiteral("CURRENT STREET"),
                              QStringLiteral("CURRENT TOWN"), QStringLiteral("CURRENT COUNTRY")};
};

void tst_OfficeEnvelopes::initTestCase()
{
    // The office learns the queues when it starts: the fixture has set them up before.
    QVERIFY2(!cups::defaultPrinter().isEmpty(), "needs the cups fixture");
    // Jobs left by an earlier run would spoil the counts in the print tests.
    cups::cancelJobs(cups::HeldQueue);
    QString error;
    QVERIFY2(office.start(&error), qPrintable(error));
    // The probe and the session both need the running office, so it is started first.
    QVERIFY2(probe.connect(office.pipeName(), &error), qPrintable(error));
    session = std::make_unique<LibreOfficeSession>(office.sessionOptions());
    QCOMPARE(session->start().status, EnvelopeStart::Status::Started);
}

void tst_OfficeEnvelopes::cleanupTestCase()
{
    // Both users of the office let go of it before it is stopped.
    probe.disconnect();
    session.reset();
    office.stop();
}

// Runs after each test, failed ones too, so the next one starts with no document open and an empty
// held queue. refusesWithoutDocumentOrEnvelopes depends on that.
void tst_OfficeEnvelopes::cleanup()
{
    session->closeDocument();
    cups::cancelJobs(cups::HeldQueue);
}

// Copies, opens and fills in one chain that stops at the first failure. An empty path stands for
// any failure, so each caller checks it before going on.
QString tst_OfficeEnvelopes::openEnvelope(const QString& templateName)
{
    const QString path =
        copyTemplate(templateName, dir.filePath(QString::number(++opened)), QStringLiteral("Envelope D2U.docx"));
    if (path.isEmpty() || session->openDocument(path).status != EnvelopeOpen::Status::Opened ||
        !session->writeRows(current))
        return QString();
    return path;
}

void tst_OfficeEnvelopes::exportsOnePagePerDestination_data()
{
    QTest::addColumn<QString>("templateName");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("onEveryPage"); // the template's own text on page 1, first word first

    // Seven goes past the three fixed addresses into the generated ones. The two-page template
    // shows that only its first page is repeated, even for a single envelope.
    QTest::newRow("shipped template, three") << "envelope" << 3 << "YOUR CALL";
    QTest::newRow("page 1 of two, three") << "two-pages" << 3 << "FIRST PAGE";
    QTest::newRow("page 1 of two, one") << "two-pages" << 1 << "FIRST PAGE";
    QTest::newRow("shipped template, seven") << "envelope" << 7 << "YOUR CALL";
}

void tst_OfficeEnvelopes::exportsOnePagePerDestination()
{
    QFETCH(QString, templateName);
    QFETCH(int, count);
    QFETCH(QString, onEveryPage);
    const QString path = openEnvelope(templateName);
    QVERIFY(!path.isEmpty());
    // openEnvelope has just raised the counter, so this folder is new for each data row and can be
    // checked for stray files at the end.
    const QDir out(dir.filePath(QStringLiteral("out-%1").arg(opened)));
    QVERIFY(out.mkpath(QStringLiteral(".")));
    const QString pdf = out.filePath(QStringLiteral("envelopes.pdf"));
    {
        // An older export, to be replaced.
        QFile old(pdf);
        // The inner scope closes the file before the export has to replace it.
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("not a PDF");
    }

    const auto envelopes = destinations(count);
    QString error;
    QVERIFY2(session->exportEnvelopesPdf(envelopes, pdf, &error), qPrintable(error));

    QCOMPARE(pdfPages(pdf), count);
    // Every envelope in the template's page style: DL, landscape, 220 x 110 mm.
    const auto sizes = pdfPageSizes(pdf, count);
    QCOMPARE(sizes.size(), count);
    // 220 mm / 25.4 * 72 is 623.6 points and 110 mm is 311.8; two points of slack allow for
    // rounding.
    for (const QSizeF& size : sizes)
        QVERIFY2(qAbs(size.width() - 623.6) < 2 && qAbs(size.height() - 311.8) < 2,
                 qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
    // Laid out as the first: the template's own text and the address (its country) where they are on page 1.
    const QString templateWord = onEveryPage.section(QLatin1Char(' '), 0, 0);
    const QPointF templateAt = wordPosition(pdf, 1, templateWord);
    const QPointF addressAt = wordPosition(pdf, 1, envelopes.at(0).at(3));
    // A word that is not found has x = -1. Without this check, a word missing from all pages would
    // compare equal everywhere.
    QVERIFY(templateAt.x() >= 0 && addressAt.x() >= 0);
    // The list counts from 0 and the PDF pages from 1, so envelope k is on page k + 1.
    for (int k = 0; k < count; ++k) {
        QCOMPARE(wordPosition(pdf, k + 1, templateWord), templateAt);
        // Only the height is compared for the country, whose word changes between pages, as from
        // GERMANY to ENGLAND. The template's word is the same on each page, so its whole position
        // must match.
        QCOMPARE(wordPosition(pdf, k + 1, envelopes.at(k).at(3)).y(), addressAt.y());
        const QString text = pdfPageText(pdf, k + 1);
        for (const QString& line : envelopes.at(k))
            QVERIFY2(text.contains(line), qPrintable(QStringLiteral("page %1: %2").arg(k + 1).arg(text)));
        // An address must not carry over to another page. The names are compared because they
        // differ for each envelope, while the country may repeat.
        for (int other = 0; other < count; ++other) {
            if (other != k)
                QVERIFY2(!text.contains(envelopes.at(other).first()), qPrintable(text));
        }
        QVERIFY2(text.contains(onEveryPage), qPrintable(text));
        QVERIFY2(!text.contains(QLatin1String("SECOND PAGE")) && !text.contains(QLatin1String("CURRENT")),
                 qPrintable(text));
    }
    // Nothing beside it, the user's envelope as it was, and no hidden copy left in the office.
    QCOMPARE(out.entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("envelopes.pdf")});
    QCOMPARE(probe.tableTexts(path), current);
    QVERIFY(!probe.isModified(path));
    // The user's document must be the only one open. A working copy that was not closed would add
    // a second entry.
    QCOMPARE(probe.documents(), QStringList{OfficeProbe::canonical(path)});
}

void tst_OfficeEnvelopes::refusesAPdfPathItCannotWrite_data()
{
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<QString>("reason");

    // Both paths are relative to a new directory in which the test makes just the one folder.
    QTest::newRow("folder missing") << "missing/envelopes.pdf"
                                    << "does not exist";
    QTest::newRow("a folder") << "folder"
                              << "is a folder";
}

void tst_OfficeEnvelopes::refusesAPdfPathItCannotWrite()
{
    QFETCH(QString, relativePath);
    QFETCH(QString, reason);
    QVERIFY(!openEnvelope(QStringLiteral("envelope")).isEmpty());
    const QTemporaryDir target;
    QVERIFY(QDir(target.path()).mkdir(QStringLiteral("folder")));

    QString error;
    QVERIFY(!session->exportEnvelopesPdf(destinations(2), target.filePath(relativePath), &error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    QVERIFY(!session->exportFirstPagePdf(target.filePath(relativePath), &error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    // After both refusals the directory holds what it held before: neither the missing folder nor
    // a partial file was made.
    QCOMPARE(QDir(target.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("folder")});
    QVERIFY(QDir(target.filePath(QStringLiteral("folder"))).isEmpty());
}

void tst_OfficeEnvelopes::printsOneJobWithAPagePerDestination()
{
    const QString path = openEnvelope(QStringLiteral("two-pages"));
    QVERIFY(!path.isEmpty());
    // Taken before printing, to show afterwards that choosing a queue for this job changed neither
    // the system's default printer nor the one set in the document.
    const QString defaultBefore = cups::defaultPrinter();
    const QString printerBefore = probe.printerName(path);
    const auto envelopes = destinations(3);

    QString error;
    QVERIFY2(session->printEnvelopes(envelopes, cups::HeldQueue, &error), qPrintable(error));

    QTRY_COMPARE(cups::jobIds(cups::HeldQueue).size(), 1);
    // The first job has arrived; the wait gives further ones time to come. Printing each envelope
    // as its own job would end with three here instead of one.
    QTest::qWait(500);
    QCOMPARE(cups::jobIds(cups::HeldQueue).size(), 1);
    cups::PrintedJob job;
    QVERIFY2(cups::takeJob(cups::HeldQueue, &job, &error), qPrintable(error));
    QCOMPARE(job.pages, 3);
    for (const QStringList& lines : envelopes) {
        for (const QString& line : lines)
            QVERIFY2(job.text.contains(line), qPrintable(job.text));
    }
    // The template's own text stands once on each page, so three envelopes give three.
    QCOMPARE(job.text.count(QLatin1String("FIRST PAGE")), 3);
    QVERIFY2(!job.text.contains(QLatin1String("SECOND PAGE")), qPrintable(job.text));
    QCOMPARE(cups::defaultPrinter(), defaultBefore);
    QCOMPARE(probe.printerName(path), printerBefore);
    QCOMPARE(probe.tableTexts(path), current);
    QVERIFY(!probe.isModified(path));
    QCOMPARE(probe.documents(), QStringList{OfficeProbe::canonical(path)});
}

void tst_OfficeEnvelopes::reportsAPrinterThatDoesNotPrint_data()
{
    QTest::addColumn<QString>("printer");
    QTest::addColumn<QString>("reason");

    // A name that no queue of the fixture has, so the refusal comes before anything is printed.
    QTest::newRow("unknown to the office") << "quorlet-no-such-queue"
                                           << "does not know this printer";
    QTest::newRow("refusing jobs") << cups::RefusingQueue << "";
}

void tst_OfficeEnvelopes::reportsAPrinterThatDoesNotPrint()
{
    QFETCH(QString, printer);
    QFETCH(QString, reason);
    const QString path = openEnvelope(QStringLiteral("envelope"));
    QVERIFY(!path.isEmpty());
    QString error;
    QVERIFY(!session->printEnvelopes(destinations(2), printer, &error));
    QVERIFY2(!error.isEmpty() && error.contains(reason), qPrintable(error));
    // Gives a stray job time to appear before the queues are found empty.
    QTest::qWait(500);
    QVERIFY(cups::jobIds(cups::HeldQueue).isEmpty());
    // A job must not fall back to another queue either, so both working queues are looked at.
    QVERIFY(cups::jobIds(cups::PdfQueue).isEmpty());
    QCOMPARE(probe.documents(), QStringList{OfficeProbe::canonical(path)});
}

void tst_OfficeEnvelopes::refusesWithoutDocumentOrEnvelopes()
{
    const QString pdf = dir.filePath(QStringLiteral("never.pdf"));
    QString error;
    // No document is open at this point, because cleanup() closed the last test's.
    QVERIFY(!session->printEnvelopes(destinations(1), cups::HeldQueue, &error));
    QVERIFY2(error.contains(QLatin1String("no envelope document")), qPrintable(error));
    QVERIFY(!session->exportFirstPagePdf(pdf, &error));
    QVERIFY2(error.contains(QLatin1String("no envelope document")), qPrintable(error));

    QVERIFY(!openEnvelope(QStringLiteral("envelope")).isEmpty());
    // Cleared so that the message from the refusals above cannot pass for a new one.
    error.clear();
    QVERIFY(!session->exportEnvelopesPdf({}, pdf, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFile::exists(pdf));
}

void tst_OfficeEnvelopes::refusesMoreLinesThanTheTableHas()
{
    const QString path = openEnvelope(QStringLiteral("envelope"));
    QVERIFY(!path.isEmpty());
    auto envelopes = destinations(3);
    // Only the third envelope is too long. The first two would fit, yet the whole export is
    // refused and no shorter PDF is left behind.
    envelopes[2] << QStringLiteral("A FIFTH LINE");
    const QString pdf = dir.filePath(QStringLiteral("long.pdf"));
    QString error;
    QVERIFY(!session->exportEnvelopesPdf(envelopes, pdf, &error));
    // Rows are counted from 1, so the fifth line asks for row 5 of a table with four.
    QVERIFY2(error.contains(QLatin1String("no row 5")), qPrintable(error));
    QVERIFY(!QFile::exists(pdf));
    // The hidden copy is closed all the same.
    QCOMPARE(probe.documents(), QStringList{OfficeProbe::canonical(path)});
}

void tst_OfficeEnvelopes::exportsTheEnvelopeAsItIsNow()
{
    const QString path = openEnvelope(QStringLiteral("two-pages"));
    QVERIFY(!path.isEmpty());
    const QString pdf = dir.filePath(QStringLiteral("now.pdf"));
    QString error;
    QVERIFY2(session->exportFirstPagePdf(pdf, &error), qPrintable(error));
    QCOMPARE(pdfPages(pdf), 1);
    const QString text = pdfPageText(pdf, 1);
    // Unlike an export for given destinations, this one must show the user's own lines, which
    // openEnvelope wrote.
    for (const QString& line : current)
        QVERIFY2(text.contains(line), qPrintable(text));
    QVERIFY2(!text.contains(QLatin1String("SECOND PAGE")), qPrintable(text));
    QVERIFY(!probe.isModified(path));
}

void tst_OfficeEnvelopes::exportsWithoutADisplay()
{
    // As the command line does: an office of its own, started headless, with no display at all.
    const QByteArray display = qgetenv("DISPLAY");
    // Done before the office is started, since a child process inherits the environment as it is
    // at that moment.
    qunsetenv("DISPLAY");
    // A failed check returns from the test at once, so the variable is put back by a guard and not
    // by a line at the end.
    const auto restore = qScopeGuard([&] {
        if (!display.isEmpty())
            qputenv("DISPLAY", display);
    });
    OfficeProcess own; // not started: its profile, and it ends what is left on it
    LibreOfficeSession::Options options = own.sessionOptions();
    QVERIFY(options.headless);
    LibreOfficeSession headless(options);
    const auto started = headless.start();
    QVERIFY2(started.status == EnvelopeStart::Status::Started, qPrintable(started.detail));
    const QString path = copyTemplate(QStringLiteral("envelope"), dir.filePath(QStringLiteral("headless")),
                                      QStringLiteral("Envelope D2U.docx"));
    QCOMPARE(headless.openDocument(path).status, EnvelopeOpen::Status::Opened);
    const QString pdf = dir.filePath(QStringLiteral("headless.pdf"));
    QString error;
    QVERIFY2(headless.exportEnvelopesPdf(destinations(2), pdf, &error), qPrintable(error));
    QCOMPARE(pdfPages(pdf), 2);
    QVERIFY(pdfPageText(pdf, 2).contains(destinations(2).at(1).first()));

    // Shows that an office really is running on this profile, so the wait for its exit below
    // cannot succeed just because there was none.
    QVERIFY(!own.processIds().isEmpty());
    headless.end();
    QVERIFY2(own.waitForExit(30000), "the office it started is still running");
}

void tst_OfficeEnvelopes::givesUpOnAHungOffice()
{
    // An office of its own, because this one is frozen and then ended; the shared one must go on
    // serving the other tests.
    OfficeProcess own;
    QString error;
    QVERIFY2(own.start(&error), qPrintable(error));
    const QString path = copyTemplate(QStringLiteral("envelope"), dir.filePath(QStringLiteral("hung")),
                                      QStringLiteral("Envelope D2U.docx"));
    {
        // Loaded once with time to spare: the short deadline is for the envelopes.
        LibreOfficeSession loader(own.sessionOptions());
        QCOMPARE(loader.start().status, EnvelopeStart::Status::Started);
        QCOMPARE(loader.openDocument(path).status, EnvelopeOpen::Status::Opened);
    }
    auto options = own.sessionOptions();
    // Two seconds in place of the usual limit, so the test does not have to sit out the full
    // deadline.
    options.longCallDeadlineMs = 2000;
    LibreOfficeSession hung(options);
    QCOMPARE(hung.start().status, EnvelopeStart::Status::Started);
    QCOMPARE(hung.openDocument(path).status, EnvelopeOpen::Status::Opened);
    const QTemporaryDir target;

    // SIGSTOP freezes the process without ending it: its connections stay open but nothing
    // answers, so the session can notice only by its deadline.
    QCOMPARE(::kill(pid_t(own.pid()), SIGSTOP), 0);
    QVERIFY(!hung.exportEnvelopesPdf(destinations(3), target.filePath(QStringLiteral("hung.pdf")), &error));
    QVERIFY2(hung.loss().kind == OfficeLoss::Kind::NotAnswering, qPrintable(error));
    // The caller's message and the recorded loss must be the same text.
    QCOMPARE(error, hung.loss().detail);
    QVERIFY(QDir(target.path()).isEmpty());
    // A frozen process cannot act on a polite request to quit, so the session has to end it from
    // outside.
    hung.endHungOffice();
    QVERIFY(own.waitForExit(10000));
}

QTEST_GUILESS_MAIN(tst_OfficeEnvelopes)
#include "tst_officeenvelopes.moc"
