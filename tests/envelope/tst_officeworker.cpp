// The office worker on a real office and the CUPS queues of the `cups` fixture: 200 envelopes
// cancelled half-way send no job and leave no PDF, the worker ends cleanly when its owner goes in the
// middle of them, and a stopped office is heard of while this thread runs on.

#include "Cups.h"
#include "Office.h"

#include "envelope/EnvelopeController.h"

#include <QtTest>

#include <csignal>
#include <optional>

using namespace quorlet;
using namespace quorlet::test;

namespace {

QList<QStringList> destinations(int count)
{
    QList<QStringList> envelopes;
    for (int k = 1; k <= count; ++k)
        envelopes << QStringList{QStringLiteral("OPERATOR %1, W%1XYZ").arg(k), QStringLiteral("%1 Main Street").arg(k),
                                 QStringLiteral("Town %1").arg(k), QStringLiteral("USA")};
    return envelopes;
}

// The reports of a batch as "phase:done/total".
QStringList reports(const QSignalSpy& progress)
{
    QStringList out;
    for (const QList<QVariant>& signal : progress) {
        const auto p = signal.first().value<BatchProgress>();
        out << QStringLiteral("%1:%2/%3").arg(int(p.phase)).arg(p.done).arg(p.total);
    }
    return out;
}

} // namespace

class tst_OfficeWorker : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void cancelledEnvelopesMakeNothing_data();
    void cancelledEnvelopesMakeNothing();
    void goingAwayDuringEnvelopesEndsCleanly_data();
    void goingAwayDuringEnvelopesEndsCleanly();
    void aStoppedOfficeIsHeardOfWhileThisThreadRuns();

private:
    // A controller on this test's office with the envelope open; null when that failed.
    std::unique_ptr<EnvelopeController> openController(LibreOfficeSession::Options options);

    OfficeProcess office;
    QTemporaryDir dir;
    int opened = 0;
};

void tst_OfficeWorker::initTestCase()
{
    QVERIFY2(!cups::defaultPrinter().isEmpty(), "needs the cups fixture");
    QString error;
    QVERIFY2(office.start(&error), qPrintable(error));
}

void tst_OfficeWorker::cleanupTestCase()
{
    office.stop();
}

void tst_OfficeWorker::init()
{
    cups::cancelJobs(cups::HeldQueue);
}

void tst_OfficeWorker::cleanup()
{
    cups::cancelJobs(cups::HeldQueue);
}

std::unique_ptr<EnvelopeController> tst_OfficeWorker::openController(LibreOfficeSession::Options options)
{
    const QString path = copyTemplate(QStringLiteral("envelope"), dir.filePath(QString::number(++opened)),
                                      QStringLiteral("Envelope D2U.docx"));
    auto controller =
        std::make_unique<EnvelopeController>([options] { return std::make_unique<LibreOfficeSession>(options); });
    std::optional<EnvelopeStart> started;
    std::optional<EnvelopeOpen> open;
    controller->start(this, [&started](const EnvelopeStart& s) { started = s; });
    controller->openDocument(path, this, [&open](const EnvelopeOpen& o) { open = o; });
    if (!QTest::qWaitFor([&open] { return open.has_value(); }, 60000) ||
        started->status != EnvelopeStart::Status::Started || open->status != EnvelopeOpen::Status::Opened)
        return nullptr;
    return controller;
}

void tst_OfficeWorker::cancelledEnvelopesMakeNothing_data()
{
    QTest::addColumn<bool>("toPdf");
    QTest::addColumn<BatchProgress::Phase>("phase"); // when Cancel comes
    QTest::newRow("print, while copying") << false << BatchProgress::Phase::Copying;
    QTest::newRow("print, while addressing") << false << BatchProgress::Phase::Addressing;
    QTest::newRow("PDF, while copying") << true << BatchProgress::Phase::Copying;
    QTest::newRow("PDF, while addressing") << true << BatchProgress::Phase::Addressing;
}

void tst_OfficeWorker::cancelledEnvelopesMakeNothing()
{
    QFETCH(bool, toPdf);
    QFETCH(BatchProgress::Phase, phase);
    auto controller = openController(office.sessionOptions());
    QVERIFY(controller);
    const QTemporaryDir target;
    const QString pdf = target.filePath(QStringLiteral("envelopes.pdf"));
    QSignalSpy progress(controller.get(), &EnvelopeController::batchProgress);
    std::optional<EnvelopeOutcome> outcome;
    const auto done = [&outcome](const EnvelopeOutcome& o) { outcome = o; };
    if (toPdf)
        controller->exportEnvelopesPdf(destinations(200), pdf, this, done);
    else
        controller->printEnvelopes(destinations(200), cups::HeldQueue, this, done);
    // Some copies made, or some addresses written.
    const int after = phase == BatchProgress::Phase::Copying ? 2 : 20;
    QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty() && progress.last().first().value<BatchProgress>().phase == phase &&
                                 progress.last().first().value<BatchProgress>().done >= after,
                             60000);
    controller->cancelBatch();
    QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 60000);
    QVERIFY(!outcome->ok);
    QVERIFY2(outcome->cancelled, qPrintable(outcome->error));
    // It stopped in that phase.
    const auto last = progress.last().first().value<BatchProgress>();
    QVERIFY2(last.phase == phase && last.done < 200, qPrintable(reports(progress).join(u' ')));
    QTest::qWait(1000); // a job on its way would be in the spool by now
    QCOMPARE(cups::jobIds(cups::HeldQueue), QList<int>());
    QCOMPARE(QDir(target.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());

    // The office is still there for the next envelopes, and says how far they have got: the copies,
    // the addresses, then the output.
    outcome.reset();
    progress.clear();
    controller->exportEnvelopesPdf(destinations(3), pdf, this, done);
    QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 60000);
    QVERIFY2(outcome->ok, qPrintable(outcome->error));
    QVERIFY(QFileInfo::exists(pdf));
    QCOMPARE(reports(progress), QStringList({"0:1/3", "0:2/3", "0:3/3", "1:1/3", "1:2/3", "1:3/3", "2:3/3"}));
}

void tst_OfficeWorker::goingAwayDuringEnvelopesEndsCleanly_data()
{
    cancelledEnvelopesMakeNothing_data();
}

void tst_OfficeWorker::goingAwayDuringEnvelopesEndsCleanly()
{
    QFETCH(bool, toPdf);
    auto controller = openController(office.sessionOptions());
    QVERIFY(controller);
    const QTemporaryDir target;
    QSignalSpy progress(controller.get(), &EnvelopeController::batchProgress);
    bool answered = false;
    QObject owner;
    const auto done = [&answered](const EnvelopeOutcome&) { answered = true; };
    if (toPdf)
        controller->exportEnvelopesPdf(destinations(200), target.filePath(QStringLiteral("gone.pdf")), &owner, done);
    else
        controller->printEnvelopes(destinations(200), cups::HeldQueue, &owner, done);
    QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty(), 60000);
    // The batch is cancelled and the worker joined (end() would quit this test's office).
    controller.reset();
    QTest::qWait(1000);
    QVERIFY(!answered);
    QCOMPARE(cups::jobIds(cups::HeldQueue), QList<int>());
    QCOMPARE(QDir(target.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    // The office answers the next client.
    auto next = openController(office.sessionOptions());
    QVERIFY(next);
}

void tst_OfficeWorker::aStoppedOfficeIsHeardOfWhileThisThreadRuns()
{
    OfficeProcess own;
    QString error;
    QVERIFY2(own.start(&error), qPrintable(error));
    auto options = own.sessionOptions();
    options.callDeadlineMs = 2000; // a cell; opening the envelope keeps its long deadline
    auto controller = openController(options);
    QVERIFY(controller);
    QSignalSpy lost(controller.get(), &EnvelopeController::officeLost);
    QSignalSpy writeFailed(controller.get(), &EnvelopeController::writeFailed);
    int ticks = 0;
    QTimer tick;
    connect(&tick, &QTimer::timeout, this, [&ticks] { ++ticks; });
    tick.start(20);

    QCOMPARE(::kill(pid_t(own.pid()), SIGSTOP), 0);
    controller->writeCell(1, QStringLiteral("TYPED MEANWHILE"));
    bool afterwards = false; // a call given after the hung one fails at once
    controller->readWindow(this, [&afterwards](const OfficePlace&) { afterwards = true; });
    const int ticksBefore = ticks;
    QTRY_VERIFY_WITH_TIMEOUT(afterwards, 30000);
    // This thread went on while the write waited for its deadline on the worker.
    QVERIFY(ticks > ticksBefore);
    QCOMPARE(lost.size(), 1);
    QCOMPARE(controller->loss().kind, OfficeLoss::Kind::NotAnswering);
    QCOMPARE(writeFailed.size(), 0); // the loss is the news, not the write

    // The window's answer to "(217)": end the hung office.
    controller->endHungOffice();
    QVERIFY(own.waitForExit(15000));
    QTRY_COMPARE(controller->pending(), 0);
    QCOMPARE(lost.size(), 1);
}

QTEST_GUILESS_MAIN(tst_OfficeWorker)
#include "tst_officeworker.moc"
