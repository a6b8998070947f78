// The envelope's sender block, your return address, in a real headless LibreOffice of the test's own:
// written where the document marks it, and nowhere else.

#include "Cups.h"
#include "Office.h"

#include <QtTest>

using namespace quorlet;
using namespace quorlet::test;

namespace {

const QString kMark = QStringLiteral("QuorletSender");
const QStringList kPlaceholder = {QStringLiteral("YOUR CALL"), QStringLiteral("Your Name"), QStringLiteral("Street 1"),
                                  QStringLiteral("Postcode Town"), QStringLiteral("Country")};
const QStringList kMine = {QStringLiteral("DL1ABC"), QStringLiteral("Jörg Müller"), QStringLiteral("Hauptstraße 1"),
                           QStringLiteral("12345 Köln"), QStringLiteral("Germany")};

QStringList pdfPages(const QString& pdf)
{
    return runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")})
        .split(QLatin1Char('\f'), Qt::SkipEmptyParts);
}

} // namespace

class tst_OfficeSender : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void fillsTheShippedTemplatesSenderBlock_data();
    void fillsTheShippedTemplatesSenderBlock();
    void emptySenderLeavesThePlaceholder();
    void documentWithoutTheMarkIsUntouched();
    void markSurvivesSavingInTheOffice_data();
    void markSurvivesSavingInTheOffice();
    void everyEnvelopeHasTheSender();

private:
    QString copy(const QString& name, const QString& fileName = QStringLiteral("Envelope D2U.docx"));

    OfficeProcess office;
    OfficeProbe probe;
    std::unique_ptr<LibreOfficeSession> session;
    QTemporaryDir dir;
    int copies = 0;
};

void tst_OfficeSender::initTestCase()
{
    QString error;
    QVERIFY2(office.start(&error), qPrintable(error));
    QVERIFY2(probe.connect(office.pipeName(), &error), qPrintable(error));
}

void tst_OfficeSender::cleanupTestCase()
{
    session.reset();
    probe.disconnect();
    office.stop();
}

void tst_OfficeSender::cleanup()
{
    // A session of each test's own: the sender lines it keeps are the test's.
    if (session)
        session->closeDocument();
    session.reset();
}

QString tst_OfficeSender::copy(const QString& name, const QString& fileName)
{
    session = std::make_unique<LibreOfficeSession>(office.sessionOptions());
    if (session->start().status != EnvelopeStart::Status::Started)
        return QString();
    return copyTemplate(name, dir.filePath(QString::number(++copies)), fileName);
}

void tst_OfficeSender::fillsTheShippedTemplatesSenderBlock_data()
{
    QTest::addColumn<bool>("whileOpen"); // written into the open envelope, or when it opens
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("paragraphs"); // the block afterwards

    const QStringList three = {"DL1ABC", "Jörg Müller", "Germany"};
    const QStringList seven = kMine + QStringList{"QSL via bureau", "Locator JO30"};
    QTest::newRow("five lines, at the open") << false << kMine << kMine;
    QTest::newRow("five lines, while open") << true << kMine << kMine;
    QTest::newRow("three lines: the rest emptied") << true << three << (three + QStringList{"", ""});
    QTest::newRow("seven lines: paragraphs added") << true << seven << seven;
}

void tst_OfficeSender::fillsTheShippedTemplatesSenderBlock()
{
    QFETCH(bool, whileOpen);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, paragraphs);

    const QString path = copy(QStringLiteral("envelope"));
    QVERIFY(!path.isEmpty());
    if (!whileOpen)
        QVERIFY(session->setSender(lines));
    QCOMPARE(session->openDocument(path).status, EnvelopeOpen::Status::Opened);
    QString error;
    if (whileOpen) {
        // Written over the lines of an earlier My station: none of them is left.
        const QStringList earlier = {"G4XYZ", "Old Name", "Old Street", "Old Town", "Old Country"};
        QVERIFY2(session->setSender(earlier, &error), qPrintable(error));
        QCOMPARE(probe.bookmarkParagraphs(path, kMark), earlier);
        QVERIFY2(session->setSender(lines, &error), qPrintable(error));
    }

    QList<bool> bold;
    QCOMPARE(probe.bookmarkParagraphs(path, kMark, &bold, &error), paragraphs);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Each line in its paragraph's format: the call in bold, as the template has it.
    QCOMPARE(bold.value(0), true);
    QCOMPARE(bold.value(1), false);
    // The address table is the window's, and the document stays unmodified.
    QCOMPARE(probe.tableTexts(path), QStringList({"", "", "", ""}));
    QVERIFY(!probe.isModified(path));
}

void tst_OfficeSender::emptySenderLeavesThePlaceholder()
{
    // An empty My station: the template's placeholder stays, to show where the address goes.
    const QString path = copy(QStringLiteral("envelope"));
    QVERIFY(!path.isEmpty());
    QVERIFY(session->setSender({}));
    QCOMPARE(session->openDocument(path).status, EnvelopeOpen::Status::Opened);
    QCOMPARE(probe.bookmarkParagraphs(path, kMark), kPlaceholder);
    QVERIFY(session->setSender({}));
    QCOMPARE(probe.bookmarkParagraphs(path, kMark), kPlaceholder);
    QVERIFY(!probe.isModified(path));
}

void tst_OfficeSender::documentWithoutTheMarkIsUntouched()
{
    // The same document opened by the user beside it, for what it says untouched.
    const QString reference = copyTemplate(QStringLiteral("unmarked-sender"), dir.filePath(QStringLiteral("reference")),
                                           QStringLiteral("Reference.docx"));
    QString error;
    QVERIFY2(probe.open(reference, &error), qPrintable(error));
    const QString untouched = probe.bodyText(reference);
    QVERIFY2(untouched.contains(QLatin1String("YOUR CALL")), qPrintable(untouched));
    QVERIFY(probe.close(reference));

    const QString path = copy(QStringLiteral("unmarked-sender"));
    QVERIFY(!path.isEmpty());
    QVERIFY(session->setSender(kMine));
    QCOMPARE(session->openDocument(path).status, EnvelopeOpen::Status::Opened);
    QVERIFY2(session->setSender(kMine, &error), qPrintable(error));
    QCOMPARE(probe.bodyText(path), untouched);
    QVERIFY(!probe.isModified(path));

    // Its envelopes too.
    const QString pdf = dir.filePath(QStringLiteral("unmarked.pdf"));
    QVERIFY2(session->exportEnvelopesPdf({{"Ann Smith", "12 Main St", "Newington", "USA"}}, pdf, &error),
             qPrintable(error));
    const QStringList pages = pdfPages(pdf);
    QCOMPARE(pages.size(), 1);
    QVERIFY2(pages[0].contains(QLatin1String("YOUR CALL")) && !pages[0].contains(QLatin1String("DL1ABC")),
             qPrintable(pages[0]));
}

void tst_OfficeSender::markSurvivesSavingInTheOffice_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("filter");

    QTest::newRow("saved as .odt") << "Envelope.odt"
                                   << "writer8";
    QTest::newRow("saved as .docx") << "Envelope.docx"
                                    << "MS Word 2007 XML";
}

void tst_OfficeSender::markSurvivesSavingInTheOffice()
{
    QFETCH(QString, fileName);
    QFETCH(QString, filter);

    // The user's own envelope: the shipped one, changed and saved in LibreOffice.
    const QString original = copy(QStringLiteral("envelope"), QStringLiteral("Original.docx"));
    QVERIFY(!original.isEmpty());
    const QString saved = QFileInfo(original).dir().filePath(fileName);
    QString error;
    QVERIFY2(probe.open(original, &error), qPrintable(error));
    QVERIFY2(probe.saveCopy(original, saved, filter, &error), qPrintable(error));
    QVERIFY(probe.close(original));

    QVERIFY(session->setSender(kMine));
    const EnvelopeOpen opened = session->openDocument(saved);
    QVERIFY2(opened.status == EnvelopeOpen::Status::Opened, qPrintable(opened.error));
    QCOMPARE(probe.bookmarkParagraphs(saved, kMark), kMine);
}

void tst_OfficeSender::everyEnvelopeHasTheSender()
{
    const QString path = copy(QStringLiteral("envelope"));
    QVERIFY(!path.isEmpty());
    QCOMPARE(session->openDocument(path).status, EnvelopeOpen::Status::Opened);
    QString error;
    QVERIFY2(session->setSender(kMine, &error), qPrintable(error));

    const QList<QStringList> envelopes = {{"Ann Smith", "12 Main St", "Newington, CT 06111", "USA"},
                                          {"Otto Meier", "Hauptstr. 5", "12345 Berlin", "Germany"}};
    const QString batch = dir.filePath(QStringLiteral("batch.pdf"));
    QVERIFY2(session->exportEnvelopesPdf(envelopes, batch, &error), qPrintable(error));
    const QString single = dir.filePath(QStringLiteral("single.pdf"));
    QVERIFY2(session->exportFirstPagePdf(single, &error), qPrintable(error));

    const QStringList pages = pdfPages(batch) + pdfPages(single);
    QCOMPARE(pages.size(), 3);
    for (const QString& page : pages) {
        for (const QString& line : kMine)
            QVERIFY2(page.contains(line), qPrintable(page));
        QVERIFY2(!page.contains(QLatin1String("YOUR CALL")), qPrintable(page));
    }
    QVERIFY2(pages[0].contains(QLatin1String("Newington")) && pages[1].contains(QLatin1String("Berlin")),
             qPrintable(pages.join(u'\f')));
    // The file on disk keeps its placeholder: the office never saved it.
    QVERIFY(session->setSender({}));
    session->closeDocument();
    QString reopenError;
    QVERIFY2(probe.open(path, &reopenError), qPrintable(reopenError));
    QCOMPARE(probe.bookmarkParagraphs(path, kMark), kPlaceholder);
    QVERIFY(probe.close(path));
}

QTEST_GUILESS_MAIN(tst_OfficeSender)
#include "tst_officesender.moc"
