// Runs without a window, on the library: the log read, the QSOs chosen, the outputs and the
// marking written back, with fake sessions standing in for the office and the lookup services.

#include "app/BatchRun.h"
#include "app/TopLevelWait.h"
#include "labels/LabelGeometry.h"
#include "log/LogReader.h"
#include "queue/QueueCsv.h"

#include "FakeLookup.h"
#include "FakeSecretStore.h"
#include "LabelTestSupport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <csignal>

using namespace quorlet;

namespace {

// W1ABC twice with its address, DL1XYZ without one, EA8ZZ through its manager EA5XX, K2AAA sent
// already, G4BBB not requested.
const QByteArray kLog = QByteArrayLiteral(
    "Test log\r\n<ADIF_VER:5>3.1.4 <PROGRAMID:4>Test <EOH>\r\n"
    "<CALL:5>W1ABC <QSO_DATE:8>20260501 <TIME_ON:4>1200 <BAND:3>20M <MODE:3>SSB <RST_SENT:2>59 <QSL_SENT:1>R "
    "<ADDRESS:57>Ann Smith\r\n12 Main St\r\nNewington, CT 06111\r\nUnited States <EOR>\r\n"
    "<CALL:5>W1ABC <QSO_DATE:8>20260502 <TIME_ON:4>0930 <BAND:3>40M <MODE:2>CW <RST_SENT:3>599 <QSL_SENT:1>Q "
    "<EOR>\r\n"
    "<CALL:6>DL1XYZ <QSO_DATE:8>20260503 <TIME_ON:4>0800 <BAND:3>20M <MODE:3>FT8 <QSL_SENT:1>R <EOR>\r\n"
    "<CALL:5>EA8ZZ <QSO_DATE:8>20260504 <TIME_ON:4>2200 <BAND:3>15M <MODE:3>SSB <QSL_SENT:1>R <QSL_VIA:5>EA5XX "
    "<EOR>\r\n"
    "<call:5>K2AAA <qso_date:8>20260505 <time_on:4>1000 <band:3>10M <mode:3>SSB <qsl_sent:1>Y <EOR>\r\n"
    "<CALL:5>G4BBB <QSO_DATE:8>20260601 <TIME_ON:4>1100 <BAND:3>20M <MODE:3>SSB <QSL_SENT:1>N "
    "<ADDRESS:46>Bob Jones\r\n1 High St\r\nLondon SW1A 1AA\r\nEngland <EOR>\r\n");

// An office that keeps what it is asked to export, or fails, or lets something happen meanwhile.
class FakeOffice : public IEnvelopeSession
{
public:
    // Belongs to the test object and is only referenced by the fake, because the run owns the
    // session and has destroyed it by the time the test looks. init() empties it again for each
    // row.
    struct Record
    {
        QString profile;
        QString opened;
        // Read while the document is open, since the run works on a copy that is gone when it
        // ends; the path alone would leave a test nothing to compare.
        QByteArray openedContent;
        QStringList senderAtOpen; // the sender block's lines when the document opened
        QList<QStringList> envelopes;
        bool ended = false;
    };
    // The failure and the hook are taken over when the session is made, so a test has to set them
    // before run(); changing them later does not reach this session.
    FakeOffice(Record& record, QString failure, std::function<void(IEnvelopeSession&)> during)
        : m_record(record), m_failure(std::move(failure)), m_during(std::move(during))
    {
    }
    EnvelopeStart start() override { return {EnvelopeStart::Status::Started, {}}; }
    EnvelopeOpen openDocument(const QString& path) override
    {
        m_record.opened = path;
        QFile document(path);
        if (document.open(QIODevice::ReadOnly))
            m_record.openedContent = document.readAll();
        // Taken at this moment on purpose: a sender block handed over after the document opened
        // would not show up here, and the test of the settings' My station would fail.
        m_record.senderAtOpen = sender();
        return {EnvelopeOpen::Status::Opened, {}};
    }
    // The calls for single cells, the window and printing fail or do nothing, so envelopes can get
    // into the record only through exportEnvelopesPdf().
    bool writeCell(int, const QString&, QString*) override { return false; }
    void closeDocument() override {}
    void activate() override {}
    void setWindow(const WordWindow&) override {}
    bool window(WordWindow*, QString*) override { return false; }
    bool printFirstPage(const QString&, QString*) override { return false; }
    bool exportEnvelopesPdf(const QList<QStringList>& envelopes, const QString& pdfPath, QString* error) override
    {
        // Recorded before the hook, the cancel check and the failure, so the envelopes asked for
        // can be seen even when the export then fails.
        m_record.envelopes = envelopes;
        // Has to run before the cancel check below: the interruption test's hook returns once
        // cancelling is requested, and the export must then take the cancelled branch.
        if (m_during)
            m_during(*this);
        // As the office's export does: it stops, and leaves no PDF.
        if (cancelRequested()) {
            *error = QStringLiteral("cancelled");
            return false;
        }
        // An empty text stands for an office that works; any other text is both the switch to fail
        // and the message the run is given.
        if (!m_failure.isEmpty()) {
            *error = m_failure;
            return false;
        }
        // A header line is enough here, as the tests that use this office check only whether the
        // file exists. On cancel or failure this point is not reached, so no PDF appears.
        QFile pdf(pdfPath);
        return pdf.open(QIODevice::WriteOnly) && pdf.write("%PDF-1.4\n") > 0;
    }
    void end() override { m_record.ended = true; }

private:
    Record& m_record;
    QString m_failure;
    std::function<void(IEnvelopeSession&)> m_during;
};

// Keeps what it was asked past its end, when the run has dropped it.
struct SeenBySource
{
    QStringList logins;
    QStringList lookups;
};
// Copies out what it was asked in its destructor, which still may read the base class's lists
// because those are destroyed after it. The SeenBySource it refers to must therefore outlive the
// run, and a test may read it only after run() has returned.
class RecordingSource : public test::FakeSourceSession
{
public:
    RecordingSource(LookupSource source, SeenBySource& seen) : FakeSourceSession(source, nullptr), m_seen(seen) {}
    ~RecordingSource() override { m_seen = {loginNames, lookedUp}; }

private:
    SeenBySource& m_seen;
};

// Gives empty bytes for a file that cannot be opened, so a comparison with a log that has content
// also fails when the log is missing.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Outcome
{
    int exit = -1;
    QString out;
    QString err;
};

} // namespace

// Qt Test runs the private slots in the order declared. A slot with a partner ending in _data is
// run once for each row of that partner, with init() before each row.
class TestBatchRun : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void csvOfTheChosenQsos_data();
    void csvOfTheChosenQsos();
    void emptySelectionSaysWhy_data();
    void emptySelectionSaysWhy();
    void unreadableLogWritesNothing_data();
    void unreadableLogWritesNothing();
    void markingChangesOnlyTheMarkedFields();
    void markingFollowsWhatWasMade_data();
    void markingFollowsWhatWasMade();
    void envelopesLeaveIncompleteAddressesOut();
    void failedOutputMarksNothing_data();
    void failedOutputMarksNothing();
    void labelsLandInTheirCells_data();
    void labelsLandInTheirCells();
    void refusedLabelRuns_data();
    void refusedLabelRuns();
    void addressesFromTheBookAndLoggedInSources();
    void lookedUpManagerTakesTheStation();
    void looksUpThenMakesEnvelopes();
    void usesTheAccountTheWindowKept();
    void interruptedRunEndsCleanly_data();
    void interruptedRunEndsCleanly();

private:
    QString path(const QString& name) const { return m_dir->filePath(name); }
    void writeSettings(const QByteArray& mainKeys);
    Outcome run(const QStringList& arguments);

    std::unique_ptr<QTemporaryDir> m_dir;
    // Set to defaults by init(); a test then replaces the secrets, sources or address book it
    // needs before it calls run().
    BatchServices m_services;
    FakeOffice::Record m_office;
    QString m_officeFailure;
    std::function<void(IEnvelopeSession&)> m_duringExport; // on the office worker's thread
    BatchRun* m_batch = nullptr;                           // the run going on
};

// Gives each row a fresh folder, log and set of services, so no marking, settings file or fake
// session carries over from the row before.
void TestBatchRun::init()
{
    // Replacing the pointer destroys the previous QTemporaryDir, which removes its folder and what
    // the last row left there.
    m_dir = std::make_unique<QTemporaryDir>();
    QFile log(path("log.adi"));
    QVERIFY(log.open(QIODevice::WriteOnly) && log.write(kLog) == kLog.size());
    // Closed explicitly so that the bytes are on disk for the run to read, and not still in the
    // buffer of this object.
    log.close();
    m_services = BatchServices();
    // Only the path is set; the file does not exist until a test calls writeSettings(). Tests
    // without that call run with no settings file, and one of them checks that the run does not
    // create it.
    m_services.settingsFile = path("quorlet.XML");
    m_services.appName = QStringLiteral("quorlet");
    // Beside the program, in a folder of its own.
    m_services.defaultDocument = path("program/Envelope D2U.docx");
    // QFile does not create folders, so this has to come before the document is written. Being a
    // folder, it also stays out of the file listings that tests compare.
    QVERIFY(QDir(path(".")).mkpath("program"));
    QFile document(m_services.defaultDocument);
    QVERIFY(document.open(QIODevice::WriteOnly) && document.write("an envelope") > 0);
    m_services.sheetFolder = path("no-templates");
    // A fixed day, so that the marking can be compared exactly: it appears in the log as
    // QSLSDATE=20261216, which kLog does not contain beforehand.
    m_services.today = QDate(2026, 12, 16);
    m_services.lookupIntervalMs = 0;
    m_office = {};
    m_officeFailure.clear();
    m_duringExport = nullptr;
    // Reads the failure and the hook when the run asks for an office, not now, so tests can set
    // them after init(). Noting the profile here also means that an empty profile afterwards
    // proves no office was ever asked for.
    m_services.envelope = [this](const QString& profile, const QString&) {
        m_office.profile = profile;
        return std::make_unique<FakeOffice>(m_office, m_officeFailure, m_duringExport);
    };
}

// Goes through the real command line parser, with the program's name and the log put in front of
// the test's own options. A command that is not a batch run ends the test program, because a
// QVERIFY cannot return from a function with a result.
Outcome TestBatchRun::run(const QStringList& arguments)
{
    const CommandLine command = parseCommandLine(QStringList{"quorlet", "--log", path("log.adi")} + arguments);
    if (command.action != CommandLine::Action::Batch)
        qFatal("not a run without a window: %s", qPrintable(command.error));
    // Declared before the streams and the run, which write into its strings and are destroyed
    // before it.
    Outcome o;
    QTextStream out(&o.out);
    QTextStream err(&o.err);
    BatchRun batch(command, m_services, out, err);
    // Hooks reach the run through this pointer while waitFor() is waiting. It points at a local
    // object, so it is set before start() and cleared before that object goes away.
    m_batch = &batch;
    // The command line's one wait, as the program waits.
    o.exit = waitFor(batch.start());
    m_batch = nullptr;
    return o;
}

// Calls are listed as destinations, sorted, and not as QSOs. The default choice takes the four
// records with QSL_SENT R or Q, and W1ABC's two share one line, which leaves three.
void TestBatchRun::csvOfTheChosenQsos_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("calls"); // first column of each line
    QTest::addColumn<QString>("incomplete");
    QTest::newRow("requested") << QStringList{} << QStringList{"DL1XYZ", "EA8ZZ", "W1ABC"}
                               << "Address incomplete: DL1XYZ, EA5XX";
    // K2AAA is sent already and the four requested QSOs do not count as unsent, so G4BBB is left.
    // Its log entry has a full address, hence no complaint.
    QTest::newRow("unsent") << QStringList{"--filter", "unsent"} << QStringList{"G4BBB"} << "";
    // W1ABC's address is on its QSO before the range.
    QTest::newRow("date range") << QStringList{"--from", "2026-05-02", "--to", "2026-05-03"}
                                << QStringList{"DL1XYZ", "W1ABC"} << "Address incomplete: DL1XYZ, W1ABC";
}

void TestBatchRun::csvOfTheChosenQsos()
{
    QFETCH(QStringList, options);
    QFETCH(QStringList, calls);
    QFETCH(QString, incomplete);

    const Outcome o = run(QStringList{"--export-csv", path("out.csv")} + options);
    QCOMPARE(o.exit, int(BatchDone));
    // The plural depends on the count: one call gives "Wrote 1 destination to", three give "Wrote
    // 3 destinations to".
    QCOMPARE(o.out, QStringLiteral("Wrote %1 destination%2 to %3\n")
                        .arg(calls.size())
                        .arg(calls.size() == 1 ? "" : "s")
                        .arg(path("out.csv")));
    // An incomplete address is reported, yet the line is still written to the CSV and the run
    // still counts as done.
    QCOMPARE(o.err.trimmed(), incomplete);

    QFile csv(path("out.csv"));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QByteArray written = csv.readAll();
    // Exactly what the queue's export makes of the same choice.
    const CommandLine command = parseCommandLine(QStringList{"quorlet", "--log", "x", "--export-csv", "y"} + options);
    const adif::ReadResult read = adif::parseAdi(kLog);
    QCOMPARE(written, queue::destinationsCsv(queue::buildDestinations(
                          read.log.records, adif::selectQsos(read.log.records, command.selection))));
    QStringList lines = QString::fromUtf8(written).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // The first line is the header; what stays is one line for each destination.
    lines.removeFirst();
    QStringList firsts;
    for (const QString& line : lines)
        firsts.append(line.section(u',', 0, 0));
    QCOMPARE(firsts, calls);
    // Nothing but the CSV: the log and the settings are left alone.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList({"log.adi", "out.csv"}));
}

// A run that selects nothing says what the log holds and which filter would select something, and
// exits with its own status; it writes nothing, marks nothing and claims no output.
void TestBatchRun::emptySelectionSaysWhy_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("err");

    // The data files are found through the source folder compiled into the test, so the test does
    // not depend on the folder it is started from.
    QFile lotw(QStringLiteral(QUORLET_SOURCE_DIR "/tests/log/data/lotw-report.adi"));
    QVERIFY(lotw.open(QIODevice::ReadOnly));
    QTest::newRow("received, in a LoTW download")
        << lotw.readAll() << QStringList{"--filter", "received"}
        << "No QSO selected: 3 QSOs read: requested 0 · received 0 · unsent 3; not counted as received cards: "
           "3 LoTW confirmations\nTry --filter unsent (3 QSOs).\n";
    // The counts may overlap: K1A is both received and unsent, and K2B, with no QSL fields at all,
    // is unsent. That gives 1 and 2 for two QSOs, and both filters are suggested with their
    // counts.
    QTest::newRow("requested, in an export that requests none")
        << QByteArray("<CALL:3>K1A <QSL_SENT:1>N <QSL_RCVD:1>Y <EOR>\n<CALL:3>K2B <EOR>\n") << QStringList{}
        << "No QSO selected: 2 QSOs read: requested 0 · received 1 · unsent 2\n"
           "Try --filter received (1 QSO) or --filter unsent (2 QSOs).\n";
    // With nothing in the range each filter would select nothing, so the line suggesting a filter
    // is missing.
    QTest::newRow("none in the date range")
        << kLog << QStringList{"--from", "2027-01-01"}
        << "No QSO selected: 6 QSOs read, 0 in the date range: requested 0 · received 0 · unsent 0\n";
    QFile log4om(QStringLiteral(QUORLET_SOURCE_DIR "/tests/log/data/log4om.adi"));
    QVERIFY(log4om.open(QIODevice::ReadOnly));
    QTest::newRow("every QSO sent, in a Log4OM export")
        << log4om.readAll() << QStringList{}
        << "No QSO selected: every QSO in this log is already marked sent (2 QSOs read)\n";
    // Only K2AAA, marked Y, falls on 5 May. The range is therefore not empty, and the message says
    // that everything in it was sent instead of giving the three counts.
    QTest::newRow("every QSO in the date range sent")
        << kLog << QStringList{"--filter", "unsent", "--from", "2026-05-05", "--to", "2026-05-05"}
        << "No QSO selected: every QSO of this log in the date range is already marked sent (6 QSOs read, 1 in the "
           "date range)\n";
}

void TestBatchRun::emptySelectionSaysWhy()
{
    QFETCH(QByteArray, log);
    QFETCH(QStringList, options);
    QFETCH(QString, err);
    QFile file(path("log.adi"));
    // init() has already written kLog, which may be longer than the row's log; without truncating,
    // its tail would stay behind the new bytes.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(log) == log.size());
    file.close();

    // A CSV, a PDF and a marking are all asked for, so the checks below show that an empty
    // selection stops each of them.
    const Outcome o =
        run(QStringList{"--export-csv", path("out.csv"), "--pdf", path("out.pdf"), "--mark-sent", "direct"} + options);
    QCOMPARE(o.err, err);
    QCOMPARE(o.exit, int(BatchNothingSelected));
    QCOMPARE(o.out, QString());
    // The listing covers the outputs and the log's backup at once: out.csv, out.pdf or log.adi.bak
    // would each make it differ.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{"log.adi"});
    QVERIFY(m_office.profile.isEmpty()); // no office was started for nothing
    QCOMPARE(contents(path("log.adi")), log);
}

void TestBatchRun::unreadableLogWritesNothing_data()
{
    QTest::addColumn<QByteArray>("log"); // empty: no file
    QTest::addColumn<QString>("error");
    QTest::newRow("length past the end") << QByteArray("<CALL:5>W1ABC <QSL_SENT:1>R <EOR>\n<CALL:40>DL1X")
                                         << "log.adi:2:1: the data of CALL (40 bytes) runs past the end of the file\n";
    // The tag opens on the third line after two spaces, hence 3:3. The text after the position is
    // left open, as the test only looks for this part.
    QTest::newRow("tag never closed") << QByteArray("<EOH>\n\n  <CALL:5 W1ABC <EOR>") << "log.adi:3:3: ";
    QTest::newRow("no such file") << QByteArray() << "cannot read";
}

void TestBatchRun::unreadableLogWritesNothing()
{
    QFETCH(QByteArray, log);
    QFETCH(QString, error);
    // init() wrote a readable log, which must go first: the row with empty bytes tests a file that
    // does not exist.
    QFile::remove(path("log.adi"));
    if (!log.isEmpty()) {
        QFile file(path("log.adi"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(log) == log.size());
    }
    const Outcome o = run({"--export-csv", path("out.csv"), "--pdf", path("out.pdf"), "--mark-sent", "direct"});
    QCOMPARE(o.exit, int(BatchBadInput));
    // A part of the message is compared, because two rows give only its beginning or its position.
    QVERIFY2(o.err.contains(error), qPrintable(o.err));
    QCOMPARE(o.out, QString());
    QVERIFY(m_office.opened.isEmpty());
    // A log that was missing must still be missing, and one that could not be parsed must be alone
    // in the folder, without outputs or a backup.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), log.isEmpty() ? QStringList() : QStringList{"log.adi"});
    if (!log.isEmpty()) {
        QFile file(path("log.adi"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), log);
    }
}

namespace {

// Each record's fields as name=value, in file order.
QList<QStringList> fieldsOf(const QString& file)
{
    const adif::ReadResult read = adif::readLog(file);
    if (!read.ok())
        qFatal("%s", qPrintable(read.error));
    QList<QStringList> records;
    for (const adif::LogRecord& r : read.log.records) {
        QStringList fields;
        for (const adif::LogField& f : r.fields)
            fields.append(r.name(f) + u'=' + r.value(f));
        records.append(fields);
    }
    return records;
}

} // namespace

void TestBatchRun::markingChangesOnlyTheMarkedFields()
{
    // Taken before the run, which rewrites the same file.
    const QList<QStringList> before = fieldsOf(path("log.adi"));
    const Outcome o = run({"--mark-selected-sent", "bureau"});
    QCOMPARE(o.exit, int(BatchDone));
    // Four QSOs but three names, since W1ABC has two of them. A station reached through a manager
    // is named with both calls.
    QCOMPARE(
        o.out,
        QStringLiteral("Marked 4 QSOs sent (bureau) in %1: DL1XYZ, EA8ZZ via EA5XX, W1ABC\n").arg(path("log.adi")));

    const QList<QStringList> after = fieldsOf(path("log.adi"));
    QCOMPARE(after.size(), before.size());
    for (int i = 0; i < before.size(); ++i) {
        QStringList expected = before[i];
        // Records 0 to 3 hold R, Q, R and R. Record 4 is sent already and record 5 is not
        // requested, so these two must come back exactly as they were.
        if (i < 4) { // the requested ones
            // The value changes where the field stands, and the two new fields go to the end in
            // this order. For the first W1ABC record, QSL_SENT=R becomes QSL_SENT=Y ahead of its
            // ADDRESS, with QSLSDATE and QSL_SENT_VIA=B last.
            expected.replaceInStrings(QRegularExpression("^QSL_SENT=.*"), "QSL_SENT=Y");
            expected << "QSLSDATE=20261216"
                     << "QSL_SENT_VIA=B";
        }
        QCOMPARE(after[i], expected);
    }
    // The log as it was is kept once.
    QFile bak(path("log.adi.bak"));
    QVERIFY(bak.open(QIODevice::ReadOnly));
    // Compared with the original bytes and not with parsed fields, so line ends and the header
    // count too.
    QCOMPARE(bak.readAll(), kLog);
}

// --mark-sent marks the QSOs of the envelopes or labels made, QSO labels counting as made for their
// QSOs whatever the address; --mark-selected-sent marks every selected QSO. Either way the line says
// how many and which, a long list cut short.
void TestBatchRun::markingFollowsWhatWasMade_data()
{
    QTest::addColumn<QByteArray>("log"); // empty: kLog
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("marked"); // the last line printed
    QTest::addColumn<QList<int>>("records");
    // Only W1ABC has a complete address. Its second QSO carries none itself but goes on the same
    // label, so records 0 and 1 are both marked.
    QTest::newRow("address labels: the complete addresses")
        << QByteArray() << QStringList{"--pdf", "{pdf}", "--labels", "Avery L7160", "--mark-sent", "direct"}
        << "Marked 2 QSOs sent (direct) in {log}: W1ABC" << QList<int>{0, 1};
    QTest::newRow("QSO labels: every card")
        << QByteArray()
        << QStringList{"--pdf", "{pdf}", "--labels", "Avery L7163", "--labels-kind", "qso", "--mark-sent", "bureau"}
        << "Marked 4 QSOs sent (bureau) in {log}: DL1XYZ, EA8ZZ via EA5XX, W1ABC" << QList<int>{0, 1, 2, 3};
    QTest::newRow("every selected QSO, beside a CSV")
        << QByteArray() << QStringList{"--export-csv", "{csv}", "--mark-selected-sent", "direct"}
        << "Marked 4 QSOs sent (direct) in {log}: DL1XYZ, EA8ZZ via EA5XX, W1ABC" << QList<int>{0, 1, 2, 3};
    // One envelope can be made here, yet four QSOs are marked: this option follows the selection,
    // and an address left out is not a failed output.
    QTest::newRow("every selected QSO, envelopes left out")
        << QByteArray() << QStringList{"--pdf", "{pdf}", "--mark-selected-sent", "direct"}
        << "Marked 4 QSOs sent (direct) in {log}: DL1XYZ, EA8ZZ via EA5XX, W1ABC" << QList<int>{0, 1, 2, 3};
    // Fifteen unsent QSOs, none with an address.
    QByteArray fifteen = "<EOH>\n";
    QList<int> all;
    for (int i = 0; i < 15; ++i) {
        // Gives K0AA to K9AA and then K0BB to K4BB, each four characters long as the tag says.
        // Sorted, the first five pairs make ten names, K5AA and K6AA bring them to twelve, and
        // K7AA, K8AA and K9AA are the 3 more.
        fifteen += "<CALL:4>K" + QByteArray::number(i % 10) + (i < 10 ? "AA" : "BB") + " <QSL_SENT:1>N <EOR>\n";
        all.append(i);
    }
    QTest::newRow("fifteen stations named as twelve and 3 more")
        << fifteen << QStringList{"--filter", "unsent", "--mark-selected-sent", "direct"}
        << "Marked 15 QSOs sent (direct) in {log}: K0AA, K0BB, K1AA, K1BB, K2AA, K2BB, K3AA, K3BB, K4AA, K4BB, "
           "K5AA, K6AA and 3 more"
        << all;
}

void TestBatchRun::markingFollowsWhatWasMade()
{
    QFETCH(QByteArray, log);
    QFETCH(QStringList, options);
    QFETCH(QString, marked);
    QFETCH(QList<int>, records);
    // Empty bytes keep the kLog that init() wrote. Otherwise the file object's scope ends before
    // the run, so the new log is closed by then.
    if (!log.isEmpty()) {
        QFile file(path("log.adi"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(log) == log.size());
    }
    // The rows are built before init() makes the folder they run in, so they carry placeholders
    // that can be filled in only here.
    options.replaceInStrings("{pdf}", path("out.pdf")).replaceInStrings("{csv}", path("out.csv"));

    const Outcome o = run(options);
    QCOMPARE(o.exit, int(BatchDone));
    // Lines about the outputs come first and differ between rows; the marking is the last thing
    // reported.
    QCOMPARE(o.out.trimmed().split(u'\n').constLast(), marked.replace("{log}", path("log.adi")));
    QList<int> sent;
    const QList<QStringList> after = fieldsOf(path("log.adi"));
    for (int i = 0; i < after.size(); ++i) {
        // The run's date identifies a marked record, since none of these logs has that field
        // before. QSL_SENT=Y would not do, as K2AAA has it from the start.
        if (after[i].contains("QSLSDATE=20261216"))
            sent.append(i);
    }
    QCOMPARE(sent, records);
}

// Wraps the given elements in the root and the element named like the appName of init(). Call it
// before run(); a second call replaces the whole file.
void TestBatchRun::writeSettings(const QByteArray& mainKeys)
{
    QFile settings(path("quorlet.XML"));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root><quorlet>" + mainKeys + "</quorlet></root>\n");
}

void TestBatchRun::envelopesLeaveIncompleteAddressesOut()
{
    // Print Callsign is on in the settings, the template is named there, and so is My station.
    QVERIFY(QDir(path(".")).mkpath("elsewhere"));
    QFile document(path("elsewhere/Envelope.docx"));
    QVERIFY(document.open(QIODevice::WriteOnly) && document.write("the user's envelope") > 0);
    document.close();
    // The call is in small letters on purpose, to be compared with the capitals expected in the
    // sender block. The texts are UTF-8, as the XML declaration says, which matters for the name's
    // umlaut.
    writeSettings("<PrintCallsign Type=\"2\">-1</PrintCallsign>"
                  "<MyStation><Call Type=\"10\">dl1abc</Call><Name Type=\"10\">Jörg Müller</Name>"
                  "<Country Type=\"10\">Germany</Country></MyStation>"
                  "<Word><FileName Type=\"10\">" +
                  path("elsewhere/Envelope.docx").toUtf8() + "</FileName></Word>");

    const Outcome o = run({"--pdf", path("out.pdf"), "--mark-sent", "direct"});
    QCOMPARE(o.exit, int(BatchDone));
    // A copy of its own, which no office beside it holds open, with the sender block's lines.
    QCOMPARE(QFileInfo(m_office.opened).fileName(), "Envelope.docx");
    // The same file name in another place, with the same content, shows that a copy was opened and
    // not the user's own document.
    QVERIFY(m_office.opened != path("elsewhere/Envelope.docx"));
    QCOMPARE(m_office.openedContent, QByteArray("the user's envelope"));
    QVERIFY(!QFileInfo::exists(m_office.opened));
    QCOMPARE(m_office.senderAtOpen, QStringList({"DL1ABC", "Jörg Müller", "Germany"}));
    // The callsign follows the name because Print Callsign is on. W1ABC's two QSOs make one
    // envelope.
    const QList<QStringList> expected{{"Ann Smith  W1ABC", "12 Main St", "Newington, CT 06111", "United States"}};
    QCOMPARE(m_office.envelopes, expected);
    QVERIFY(m_office.ended);
    // Needed for the next check to mean anything, because an empty path does not exist either.
    QVERIFY(!m_office.profile.isEmpty());
    QVERIFY(!QFileInfo::exists(m_office.profile)); // the office's profile is the run's own
    // The second one is named by the manager EA5XX, whose address is missing, and not by the
    // station EA8ZZ.
    QCOMPARE(o.err.trimmed(), QStringLiteral("Address incomplete, left out of %1: DL1XYZ, EA5XX").arg(path("out.pdf")));
    QCOMPARE(o.out, QStringLiteral("Wrote 1 envelope to %1\nMarked 2 QSOs sent (direct) in %2: W1ABC\n")
                        .arg(path("out.pdf"), path("log.adi")));
    // Only the cards made are marked: W1ABC's two QSOs.
    const QList<QStringList> after = fieldsOf(path("log.adi"));
    // D stands for direct, as given on the command line; the run for the bureau in another test
    // leaves B.
    QVERIFY(after[0].contains("QSL_SENT_VIA=D") && after[1].contains("QSL_SENT_VIA=D"));
    QVERIFY(after[2].contains("QSL_SENT=R") && !after[2].contains("QSL_SENT_VIA=D"));
    QVERIFY(after[3].contains("QSL_SENT=R"));
}

void TestBatchRun::failedOutputMarksNothing_data()
{
    QTest::addColumn<QStringList>("marking");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<bool>("logChanges"); // another program writes the log while the office works
    QTest::addColumn<QString>("error");
    const QStringList cardsMade{"--mark-sent", "direct"};
    const QStringList everySelected{"--mark-selected-sent", "direct"};
    QTest::newRow("office fails")
        << cardsMade << QStringList{} << "the office went away" << false
        << "Cannot write {pdf}: the office went away\nNothing marked sent in {log}: an output failed";
    // Marking every selected QSO does not depend on which envelopes were made, but a failed output
    // still holds it back.
    QTest::newRow("office fails, every selected QSO asked for")
        << everySelected << QStringList{} << "the office went away" << false
        << "Nothing marked sent in {log}: an output failed";
    // The office itself succeeds here, so the failure comes from the marking step. The reason
    // after the colon is not compared.
    QTest::newRow("log written meanwhile")
        << cardsMade << QStringList{} << "" << true << "Cannot mark the QSOs sent in {log}: ";
    // DL1XYZ and EA8ZZ alone, neither with an address, and no source to ask.
    QTest::newRow("no address complete")
        << cardsMade << QStringList{"--from", "2026-05-03", "--to", "2026-05-04"} << "" << false
        << "Nothing to write to {pdf}: no address is complete\nNothing marked sent in {log}: no envelope or label "
           "was made";
}

void TestBatchRun::failedOutputMarksNothing()
{
    QFETCH(QStringList, marking);
    QFETCH(QStringList, options);
    QFETCH(QString, failure);
    QFETCH(bool, logChanges);
    QFETCH(QString, error);
    // What the log must look like after the other program has added a record: the old bytes, then
    // the new record, nothing marked.
    const QByteArray other = kLog + "<CALL:4>N0NE <QSL_SENT:1>R <EOR>\r\n";
    m_officeFailure = failure;
    if (logChanges) {
        // Runs inside the export, so after the run has read the log and before it would mark it.
        // Only the part beyond kLog is appended.
        m_duringExport = [&](IEnvelopeSession&) {
            QFile log(path("log.adi"));
            QVERIFY(log.open(QIODevice::Append) && log.write(other.mid(kLog.size())) > 0);
        };
    }
    const Outcome o = run(QStringList{"--pdf", path("out.pdf")} + marking + options);
    QCOMPARE(o.exit, int(BatchOutputFailed));
    QVERIFY2(!o.out.contains("Marked"), qPrintable(o.out));
    error.replace("{pdf}", path("out.pdf")).replace("{log}", path("log.adi"));
    QVERIFY2(o.err.contains(error), qPrintable(o.err));
    QFile log(path("log.adi"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    // The other program's record must survive. Writing back the log as it was first read would
    // lose it.
    QCOMPARE(log.readAll(), logChanges ? other : kLog);
    // No backup may exist either, as none is made when the marking is not carried out.
    QVERIFY(!QFile::exists(path("log.adi.bak")));
}

void TestBatchRun::labelsLandInTheirCells_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("startAt");
    QTest::addColumn<QStringList>("words"); // a word of each label, in order
    QTest::addColumn<QString>("summary");
    QTest::newRow("address, first cell") << "Avery L7160"
                                         << "address" << 1 << QStringList{"Smith"}
                                         << "1 address label on 1 page (Avery L7160)";
    // The start cell shifts the label on the sheet but changes neither the count nor the page
    // number in the summary.
    QTest::newRow("address, part-used sheet")
        << "Avery L7160"
        << "address" << 5 << QStringList{"Smith"} << "1 address label on 1 page (Avery L7160)";
    // The edge case: this sheet ends at cell 30, so a single label starting there must still fit
    // on the first page.
    QTest::newRow("address, last cell of a letter sheet")
        << "Avery 5160"
        << "address" << 30 << QStringList{"Smith"} << "1 address label on 1 page (Avery 5160)";
    // One card per station: DL1XYZ, EA8ZZ via its manager EA5XX, W1ABC's two QSOs, whatever their addresses.
    QTest::newRow("qso labels") << "Avery L7163"
                                << "qso" << 3 << QStringList{"DL1XYZ", "EA8ZZ", "W1ABC"}
                                << "3 QSO labels on 1 page (Avery L7163)";
}

void TestBatchRun::labelsLandInTheirCells()
{
    QFETCH(QString, sheet);
    QFETCH(QString, kind);
    QFETCH(int, startAt);
    QFETCH(QStringList, words);
    QFETCH(QString, summary);

    const Outcome o = run(
        {"--pdf", path("out.pdf"), "--labels", sheet, "--labels-kind", kind, "--start-at", QString::number(startAt)});
    QCOMPARE(o.exit, int(BatchDone));
    QCOMPARE(o.out, QStringLiteral("Wrote %1 to %2\n").arg(summary, path("out.pdf")));

    const labels::LabelSheet s = builtInSheet(sheet);
    const QList<Page> pages = pdfWords(path("out.pdf"));
    QCOMPARE(pages.size(), 1);
    for (int i = 0; i < words.size(); ++i) {
        // Labels are counted from 1 while the words are indexed from 0. In the QSO row, EA8ZZ has
        // index 1 and is the second label of a sheet started at cell 3, so it belongs one cell
        // after DL1XYZ.
        const std::optional<labels::LabelPlace> place = labels::labelPlace(s, i + 1, startAt);
        QVERIFY(place);
        bool found = false;
        for (const Word& w : pages[0].words) {
            if (w.text == words[i]) {
                // The cell is widened by 0.5 on each side to allow for rounding in the positions
                // read from the PDF. Each occurrence of the word has to lie inside it, and at
                // least one must be found.
                QVERIFY2(place->rect.adjusted(-0.5, -0.5, 0.5, 0.5).contains(w.mm),
                         qPrintable(QStringLiteral("%1 outside cell %2").arg(words[i]).arg(place->cell)));
                found = true;
            }
        }
        QVERIFY2(found, qPrintable(words[i]));
    }
}

void TestBatchRun::refusedLabelRuns_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exit");
    QTest::addColumn<QString>("error");
    // A name that matches no sheet is bad input and is answered with a close match; the run does
    // not go on with that similar sheet.
    QTest::newRow("unknown sheet") << QStringList{"--labels", "Avery L7169"} << int(BatchBadInput)
                                   << "No label sheet \"Avery L7169\". Close matches: \"Avery L7160\"";
    // This sheet has 14 labels, so 15 is the first value beyond it.
    QTest::newRow("start past the sheet") << QStringList{"--labels", "Avery L7163", "--start-at", "15"}
                                          << int(BatchBadInput) << "Start at label must be between 1 and 14.";
    QTest::newRow("nothing chosen") << QStringList{"--labels", "Avery L7160", "--from", "2030-01-01"}
                                    << int(BatchNothingSelected) << "No QSO selected: ";
}

void TestBatchRun::refusedLabelRuns()
{
    QFETCH(QStringList, options);
    QFETCH(int, exit);
    QFETCH(QString, error);
    // Marking is asked for as well, so the missing backup below shows that a refused run left the
    // log alone.
    const Outcome o = run(QStringList{"--pdf", path("out.pdf"), "--mark-sent", "direct"} + options);
    QCOMPARE(o.exit, exit);
    QVERIFY2(o.err.contains(error.contains("%1") ? error.arg(path("out.pdf")) : error), qPrintable(o.err));
    QVERIFY(!QFile::exists(path("out.pdf")));
    QVERIFY(!QFile::exists(path("log.adi.bak")));
}

void TestBatchRun::addressesFromTheBookAndLoggedInSources()
{
    // Two sources with accounts; only HamQTH's password is in the keyring.
    writeSettings("<LookupSources Type=\"10\">qrzxml,hamqth</LookupSources>"
                  "<QrzXmlUserName Type=\"10\">DL1ABC</QrzXmlUserName>"
                  "<HamQthUserName Type=\"10\">DL2XYZ</HamQthUserName>");
    struct Keyring : test::FakeSecretStore
    {
        explicit Keyring(QStringList& asked) : asked(asked) {}
        // The run owns the keyring and destroys it, so the calls are copied out at the end, as
        // RecordingSource does with its lookups.
        ~Keyring() override { asked = calls; }
        QStringList& asked;
    };
    QStringList keyringCalls;
    m_services.secrets = [&] {
        auto keyring = std::make_unique<Keyring>(keyringCalls);
        // Stored for one source and user name only. Looking for the other source's password finds
        // nothing, which is what keeps that source from being logged in.
        keyring->stored.insert(test::FakeSecretStore::keyOf(LookupSource::HamQth, "DL2XYZ"), "secret");
        return keyring;
    };

    QMap<LookupSource, SeenBySource> seen;
    m_services.source = [&](LookupSource source) {
        auto session = std::make_unique<RecordingSource>(source, seen[source]);
        // HamQTH knows the manager, not DL1XYZ.
        session->duringLookup = [s = session.get()] {
            // The result stays in the session from one lookup to the next, so it is cleared first;
            // otherwise an earlier address could answer a later call.
            s->result = {};
            s->result.status = LookupResult::Status::NotFound;
            if (s->lookedUp.last() == "EA5XX") {
                s->result.status = LookupResult::Status::Found;
                s->result.address = StationAddress{"Jose Ruiz", "Calle Mayor 1", "03001 Alicante", "Spain"};
            }
        };
        return session;
    };
    // The book remembers DL1XYZ.
    m_services.addressBook = [&](const QString& settingsFile, QString*) {
        // A book opened beside other settings would be the wrong one. The run is stopped here
        // because this function must return a book and cannot use QVERIFY.
        if (settingsFile != path("quorlet.XML"))
            qFatal("book asked beside %s", qPrintable(settingsFile));
        auto b = std::make_unique<test::FakeAddressBook>();
        b->storeAnswer("DL1XYZ",
                       {LookupSource::QrzPage, StationAddress{"Otto Meier", "Hauptstr. 5", "12345 Berlin", "Germany"},
                        std::nullopt, QDateTime(QDate(2026, 1, 2), QTime(3, 4), Qt::UTC)});
        return b;
    };

    const Outcome o = run({"--export-csv", path("out.csv")});
    QCOMPARE(o.exit, int(BatchDone));
    QCOMPARE(o.err, QString());
    // Both accounts are tried, in the order in which the settings list the sources, and each
    // password is read once.
    QCOMPARE(keyringCalls, QStringList({"read:qrzxml:DL1ABC", "read:hamqth:DL2XYZ"}));
    // Only the source with a stored password was logged in and asked, for the two the log leaves open.
    QCOMPARE(seen.value(LookupSource::HamQth).logins, QStringList{"DL2XYZ"});
    // W1ABC is not asked for because the log has its address. For EA8ZZ the manager is asked for,
    // as the card goes to EA5XX.
    QCOMPARE(seen.value(LookupSource::HamQth).lookups, QStringList({"DL1XYZ", "EA5XX"}));
    // value() also gives empty lists for a source that has no entry, so this holds whether or not
    // a session was made for it.
    QCOMPARE(seen.value(LookupSource::QrzXml).logins, QStringList());
    QCOMPARE(seen.value(LookupSource::QrzXml).lookups, QStringList());

    QFile csv(path("out.csv"));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(csv.readAll()).split("\r\n", Qt::SkipEmptyParts);
    // The header and three destinations.
    QCOMPARE(lines.size(), 4);
    // HamQTH did not find DL1XYZ, so the address remembered in the book is used and named as its
    // origin. The empty column before it is the manager.
    QVERIFY2(lines[1].startsWith("DL1XYZ,Otto Meier,Hauptstr. 5,12345 Berlin,Germany,,address book,"),
             qPrintable(lines[1]));
    QVERIFY2(lines[2].startsWith("EA8ZZ,Jose Ruiz,Calle Mayor 1,03001 Alicante,Spain,EA5XX,HamQTH,"),
             qPrintable(lines[2]));
    QVERIFY2(lines[3].startsWith("W1ABC,Ann Smith,12 Main St,\"Newington, CT 06111\",United States,,log,"),
             qPrintable(lines[3]));
}

// A source naming DL1XYZ's QSL manager sends its card there, in one envelope with the log's client of the
// same manager.
void TestBatchRun::lookedUpManagerTakesTheStation()
{
    writeSettings("<LookupSources Type=\"10\">hamqth</LookupSources>"
                  "<HamQthUserName Type=\"10\">DL2XYZ</HamQthUserName>");
    m_services.secrets = [] {
        auto keyring = std::make_unique<test::FakeSecretStore>();
        keyring->stored.insert(test::FakeSecretStore::keyOf(LookupSource::HamQth, "DL2XYZ"), "secret");
        return keyring;
    };
    SeenBySource seen;
    m_services.source = [&](LookupSource source) {
        auto session = std::make_unique<RecordingSource>(source, seen);
        session->duringLookup = [s = session.get()] {
            s->result = {};
            s->result.status = LookupResult::Status::Found;
            if (s->lookedUp.last() == "EA5XX") {
                s->result.address = StationAddress{"Jose Ruiz", "Calle Mayor 1", "03001 Alicante", "Spain"};
            } else {
                // DL1XYZ gets an address of its own together with a note naming a manager. The
                // note must win, so Otto Meier may not appear in the CSV.
                s->result.address = StationAddress{"Otto Meier", "Hauptstr. 5", "12345 Berlin", "Germany"};
                s->result.qsl = QslInfo{"QSL via EA5XX", {}, {}, {}};
            }
        };
        return session;
    };

    const Outcome o = run({"--export-csv", path("out.csv")});
    QCOMPARE(o.exit, int(BatchDone));
    QCOMPARE(o.err, QString());
    // The manager is asked for once, although two stations now go through EA5XX.
    QCOMPARE(seen.lookups, QStringList({"DL1XYZ", "EA5XX"}));

    QFile csv(path("out.csv"));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(csv.readAll()).split("\r\n", Qt::SkipEmptyParts);
    // The header, the shared line and W1ABC: the two stations have become one destination.
    QCOMPARE(lines.size(), 3);
    // Both calls stand in the first column, divided by a space, and their QSOs in the last one,
    // divided by a semicolon.
    QCOMPARE(lines[1], QStringLiteral("DL1XYZ EA8ZZ,Jose Ruiz,Calle Mayor 1,03001 Alicante,Spain,EA5XX,HamQTH,"
                                      "2026-05-03 08:00 20M FT8;2026-05-04 22:00 15M SSB"));
    QVERIFY2(lines[2].startsWith("W1ABC,Ann Smith,"), qPrintable(lines[2]));
}

namespace {

// A keyring with HamQTH's password, and HamQTH knowing DL1XYZ and the manager EA5XX.
std::unique_ptr<ISecretStore> hamQthKeyring()
{
    auto keyring = std::make_unique<test::FakeSecretStore>();
    keyring->stored.insert(test::FakeSecretStore::keyOf(LookupSource::HamQth, "DL2XYZ"), "secret");
    return keyring;
}

// To be called from a duringLookup hook only, since it reads the last callsign looked up and that
// list must not be empty. A call other than EA5XX is answered with Otto Meier's address.
void answerFromHamQth(test::FakeSourceSession& session)
{
    session.result = {};
    session.result.status = LookupResult::Status::Found;
    session.result.address = session.lookedUp.last() == "EA5XX"
                                 ? StationAddress{"Jose Ruiz", "Calle Mayor 1", "03001 Alicante", "Spain"}
                                 : StationAddress{"Otto Meier", "Hauptstr. 5", "12345 Berlin", "Germany"};
}

} // namespace

// The lookups and the office worker in one run, which the program waits for once: the addresses the
// sources give reach the envelopes, and the cards made are marked.
void TestBatchRun::looksUpThenMakesEnvelopes()
{
    writeSettings("<LookupSources Type=\"10\">hamqth</LookupSources>"
                  "<HamQthUserName Type=\"10\">DL2XYZ</HamQthUserName>");
    m_services.secrets = hamQthKeyring;
    SeenBySource seen;
    m_services.source = [&](LookupSource source) {
        auto session = std::make_unique<RecordingSource>(source, seen);
        session->duringLookup = [s = session.get()] { answerFromHamQth(*s); };
        return session;
    };

    const Outcome o = run({"--pdf", path("out.pdf"), "--mark-sent", "direct"});
    // With both missing addresses found, nothing is left out and there is nothing to report.
    // Compared before the exit status, so a failure shows the run's own message.
    QCOMPARE(o.err, QString());
    QCOMPARE(o.exit, int(BatchDone));
    QCOMPARE(o.out, QStringLiteral(
                        "Wrote 3 envelopes to %1\nMarked 4 QSOs sent (direct) in %2: DL1XYZ, EA8ZZ via EA5XX, W1ABC\n")
                        .arg(path("out.pdf"), path("log.adi")));
    QCOMPARE(seen.lookups, QStringList({"DL1XYZ", "EA5XX"}));
    QStringList names;
    // The first line is the name alone here, because these settings do not turn on Print Callsign.
    // value(0) gives an empty text for an envelope without lines instead of stopping the test.
    for (const QStringList& envelope : std::as_const(m_office.envelopes))
        names.append(envelope.value(0));
    // In the order of the stations DL1XYZ, EA8ZZ and W1ABC, not of the names or the managers.
    QCOMPARE(names, QStringList({"Otto Meier", "Jose Ruiz", "Ann Smith"}));
    QVERIFY(QFile::exists(path("out.pdf")));
    QVERIFY(m_office.ended);
    QVERIFY(!QFileInfo::exists(m_office.profile));
}

// The QRZ page's account as the window keeps it: the name in capitals, spaces as typed, its password
// in the keyring under the name without them. The run finds that password and logs in as the window does.
void TestBatchRun::usesTheAccountTheWindowKept()
{
    // Typed in small letters with a space on either side, so that the two forms differ: the
    // password is looked for under W1AW, while the login gets the name in capitals with its
    // spaces.
    writeSettings("<UserName Type=\"10\"> w1aw </UserName>");
    QStringList keyringCalls;
    m_services.secrets = [&keyringCalls] {
        struct Keyring : test::FakeSecretStore
        {
            explicit Keyring(QStringList& asked) : asked(asked) {}
            ~Keyring() override { asked = calls; }
            QStringList& asked;
        };
        auto keyring = std::make_unique<Keyring>(keyringCalls);
        keyring->stored.insert(test::FakeSecretStore::keyOf(LookupSource::QrzPage, "W1AW"), "secret");
        return keyring;
    };
    SeenBySource seen;
    m_services.source = [&](LookupSource source) {
        auto session = std::make_unique<RecordingSource>(source, seen);
        session->duringLookup = [s = session.get()] { answerFromHamQth(*s); };
        return session;
    };

    const Outcome o = run({"--export-csv", path("out.csv")});
    QCOMPARE(o.exit, int(BatchDone));
    // One read under the trimmed name. A search with the spaces left in would be recorded
    // differently and would not find the password.
    QCOMPARE(keyringCalls, QStringList{"read:qrzpage:W1AW"});
    QCOMPARE(seen.logins, QStringList{" W1AW "});
    QCOMPARE(seen.lookups, QStringList({"DL1XYZ", "EA5XX"}));
}

// Ctrl+C or `kill` while the sources are asked, or while the office makes the envelopes: what runs is
// cancelled, the office (if started) is ended and its profile goes, nothing is written or marked.
void TestBatchRun::interruptedRunEndsCleanly_data()
{
    QTest::addColumn<bool>("duringExport"); // else during a lookup
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT during a lookup") << false << int(SIGINT);
    QTest::newRow("SIGTERM during the envelopes") << true << int(SIGTERM);
}

void TestBatchRun::interruptedRunEndsCleanly()
{
    QFETCH(bool, duringExport);
    QFETCH(int, signal);
    writeSettings("<LookupSources Type=\"10\">hamqth</LookupSources>"
                  "<HamQthUserName Type=\"10\">DL2XYZ</HamQthUserName>");
    m_services.secrets = hamQthKeyring;
    m_services.source = [&](LookupSource source) {
        auto session = std::make_unique<test::FakeSourceSession>(source, nullptr);
        // A lookup on the wire until it is aborted, with the signal on its way.
        session->hold = !duringExport;
        // The signal is posted to the event loop and not delivered inside the lookup call, so the
        // lookup is under way when it arrives. With the run as its context, the timer is dropped
        // if the run is destroyed first.
        session->duringLookup = [this, s = session.get(), duringExport, signal] {
            answerFromHamQth(*s);
            if (!duringExport)
                QTimer::singleShot(0, m_batch, [this, signal] { m_batch->interrupt(signal); });
        };
        return session;
    };
    if (duringExport) {
        // The signal reaches the run while the office works; the office stops once it is told.
        m_duringExport = [this, signal](IEnvelopeSession& office) {
            // This hook is on the office worker's thread, so the interruption is queued to the
            // thread the run lives in and is not called across threads.
            QMetaObject::invokeMethod(m_batch, [this, signal] { m_batch->interrupt(signal); });
            // A limit of ten seconds: if the run never passed the cancellation on, the export
            // would go on to succeed and the checks below would fail, instead of the test hanging.
            const QDeadlineTimer deadline(10000);
            while (!office.cancelRequested() && !deadline.hasExpired())
                QThread::msleep(5);
        };
    }

    const Outcome o = run({"--export-csv", path("out.csv"), "--pdf", path("out.pdf"), "--mark-sent", "direct"});
    // The status depends on the signal, so it is taken from the run's own mapping and differs from
    // the status of a finished run.
    QCOMPARE(o.exit, BatchRun::interruptedExit(signal));
    QVERIFY2(o.err.contains("Interrupted: nothing more is written, no QSO is marked sent"), qPrintable(o.err));
    if (duringExport) {
        // The CSV was written before the signal came; the envelopes were not.
        QCOMPARE(o.out, QStringLiteral("Wrote 3 destinations to %1\n").arg(path("out.csv")));
        // The office had been started in this row, so it has to be ended and its profile removed
        // in spite of the interruption.
        QVERIFY(m_office.ended);
        QVERIFY(!QFileInfo::exists(m_office.profile));
    } else {
        QCOMPARE(o.out, QString());
        // The lookups come before the office, so a run stopped there has not asked for one, and no
        // output has been reported either.
        QVERIFY(m_office.profile.isEmpty());
    }
    QVERIFY(!QFile::exists(path("out.pdf")));
    QCOMPARE(contents(path("log.adi")), kLog);
    QVERIFY(!QFile::exists(path("log.adi.bak")));
}

// Supplies main(), with the application object whose event loop the waiting and the posted signals
// need. The generated file included after it is required because the Q_OBJECT class is defined in
// this source file and not in a header.
QTEST_MAIN(TestBatchRun)
#include "tst_batchrun.moc"
