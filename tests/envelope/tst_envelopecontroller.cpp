// The office worker with a fake session at the seam: the order of the jobs, the cell writes a later
// write replaces, results and losses handed back on the caller's thread, and a batch's progress and
// cancel.

#include "envelope/EnvelopeController.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <condition_variable>
#include <mutex>

using namespace quorlet;

namespace {

// Records every call with the thread it ran on; `activate` waits for the gate while it is shut,
// so the jobs given meanwhile wait in the queue.
struct Log
{
    // Held by each method of this struct, because the worker adds events while the test thread
    // reads them or moves the gate.
    std::mutex mutex;
    std::condition_variable opened;
    bool gateShut = false;
    QStringList events;
    // Grows in step with events: the thread at index i made the call at index i.
    QList<QThread*> threads;

    // Called by the session on whatever thread the controller runs it, which is how the tests
    // learn where the work was done.
    void add(const QString& event)
    {
        std::lock_guard lock(mutex);
        events << event;
        threads << QThread::currentThread();
    }
    void shut()
    {
        std::lock_guard lock(mutex);
        gateShut = true;
    }
    void open()
    {
        {
            std::lock_guard lock(mutex);
            gateShut = false;
        }
        // Notified after the lock is released, so the woken worker can take the mutex at once
        // instead of blocking on it again.
        opened.notify_all();
    }
    void waitAtGate()
    {
        std::unique_lock lock(mutex);
        // The condition is checked before the first wait as well, so a worker that comes after
        // open() passes straight through, and a spurious wakeup goes back to waiting.
        opened.wait(lock, [this] { return !gateShut; });
    }
    // Hands out a copy made under the lock, so a test can compare it while the worker goes on
    // adding events.
    QStringList taken()
    {
        std::lock_guard lock(mutex);
        return events;
    }
};

// The controller makes this session through the factory each test gives it. It keeps only a
// reference to the log, so the log must outlive the controller; the tests declare the log first
// for that reason.
class SeamSession : public IEnvelopeSession
{
public:
    explicit SeamSession(Log& log) : log(log) {}

    // Once printFirstPage sets this it stays set, so each later write fails with the same loss, as
    // with an office that is gone for good.
    OfficeLoss lost;
    int pages = 0; // pages of a batch made so far

    EnvelopeStart start() override
    {
        log.add(QStringLiteral("start"));
        return {EnvelopeStart::Status::Started, {}};
    }
    EnvelopeOpen openDocument(const QString&) override { return {EnvelopeOpen::Status::Opened, {}}; }
    bool writeCell(int row, const QString& text, QString* error) override
    {
        // The same notation that give() reads, so a row's given jobs can be compared directly with
        // what reached the session.
        log.add(QStringLiteral("cell:%1:%2").arg(row).arg(text));
        return answer(error);
    }
    bool writeRows(const QStringList& texts, QString* error) override
    {
        log.add(QStringLiteral("rows:%1").arg(texts.join(u'|')));
        return answer(error);
    }
    void closeDocument() override { log.add(QStringLiteral("close")); }
    void activate() override
    {
        log.add(QStringLiteral("activate"));
        log.waitAtGate();
    }
    void setWindow(const WordWindow&) override {}
    bool window(WordWindow*, QString*) override { return true; }
    bool printFirstPage(const QString&, QString* error) override
    {
        // A hung office: the call runs into its deadline on the worker.
        log.add(QStringLiteral("print"));
        log.waitAtGate();
        // Set only after the gate opens, so the loss cannot be seen while the call still hangs.
        // The test compares this text with the error it gets back.
        lost = {OfficeLoss::Kind::NotAnswering, QStringLiteral("LibreOffice did not answer within 60 s")};
        return answer(error);
    }
    // Reports a page first and asks for a cancel after it, so a cancelled batch has already
    // reported the page it stops at. Three envelopes give exactly three reports. The "printed"
    // event is logged only when no page was cut short, which is how the tests tell a finished
    // batch from a cancelled one.
    bool printEnvelopes(const QList<QStringList>& envelopes, const QString& printer, QString* error) override
    {
        for (pages = 1; pages <= envelopes.size(); ++pages) {
            // At 5 ms a page, a batch of 200 takes at least a second, which leaves a test time to
            // cancel it or destroy the controller midway.
            QThread::msleep(5);
            if (batchProgress)
                batchProgress({BatchProgress::Phase::Addressing, pages, int(envelopes.size())});
            if (cancelRequested()) {
                *error = QStringLiteral("cancelled");
                return false;
            }
        }
        log.add(QStringLiteral("printed:%1").arg(printer));
        return true;
    }
    void end() override { log.add(QStringLiteral("end")); }
    OfficeLoss loss() const override { return lost; }

private:
    // Succeeds until a loss is recorded, then fails with the loss's own detail. The error pointer
    // may be null.
    bool answer(QString* error)
    {
        if (lost.kind == OfficeLoss::Kind::None)
            return true;
        if (error)
            *error = lost.detail;
        return false;
    }

    Log& log;
};

// Runs "cell:ROW:TEXT", "rows:A|B|C|D" and "close" on the controller.
void give(EnvelopeController& controller, const QString& job)
{
    // "cell:2:a" splits into "cell", "2" and "a", so a text in the data rows must not hold a colon
    // itself.
    const QStringList parts = job.split(u':');
    if (parts.at(0) == u"cell")
        controller.writeCell(parts.at(1).toInt(), parts.at(2));
    else if (parts.at(0) == u"rows")
        controller.writeRows(parts.at(1).split(u'|'));
    else if (parts.at(0) == u"close")
        controller.closeDocument();
    else
        QFAIL(qPrintable(job));
}

} // namespace

class tst_EnvelopeController : public QObject
{
    Q_OBJECT
private slots:
    void writesKeepTheirOrder_data();
    void writesKeepTheirOrder();
    void aHungOfficeIsHeardOfWithoutWaiting();
    void aBatchReportsPagesAndCanBeCancelled();
    void goingAwayDuringABatchEndsIt();
};

void tst_EnvelopeController::writesKeepTheirOrder_data()
{
    QTest::addColumn<QStringList>("given");   // while the worker is held up
    QTest::addColumn<QStringList>("written"); // what reached the session, in order

    QTest::newRow("the same cell again replaces the waiting write")
        << QStringList{"cell:2:a", "cell:2:b", "cell:2:c"} << QStringList{"cell:2:c"};
    // The newer write goes to the end instead of into the old one's place: cell 2's "a" is
    // dropped, 3:b stays where it was, and 2:c follows it.
    QTest::newRow("writes of other cells keep their place")
        << QStringList{"cell:2:a", "cell:3:b", "cell:2:c"} << QStringList{"cell:3:b", "cell:2:c"};
    QTest::newRow("all four rows replace the single cells")
        << QStringList{"cell:2:a", "cell:3:b", "rows:w|x|y|z"} << QStringList{"rows:w|x|y|z"};
    QTest::newRow("one cell does not replace the four rows")
        << QStringList{"rows:w|x|y|z", "cell:2:a"} << QStringList{"rows:w|x|y|z", "cell:2:a"};
    // Merging the two writes here would carry one of them across the close, so both must arrive.
    QTest::newRow("no write is moved past another job")
        << QStringList{"cell:2:a", "close", "cell:2:b"} << QStringList{"cell:2:a", "close", "cell:2:b"};
}

void tst_EnvelopeController::writesKeepTheirOrder()
{
    QFETCH(QStringList, given);
    QFETCH(QStringList, written);

    Log log;
    EnvelopeController controller([&log] { return std::make_unique<SeamSession>(log); });
    controller.start();
    // Shut before activate() is given, so the worker is sure to stop there. The fake's start()
    // does not wait at the gate.
    log.shut();
    controller.activate();
    // Waits until the worker is inside activate(). Given any earlier, the first jobs could be told
    // from the rest only by chance timing.
    QTRY_COMPARE(log.taken(), QStringList({"start", "activate"}));
    for (const QString& job : std::as_const(given))
        give(controller, job);
    log.open();
    QTRY_COMPARE(controller.pending(), 0);
    // The first two events are "start" and "activate" from the setup above.
    QCOMPARE(log.taken().mid(2), written);
    // Every call ran on the worker, none on this thread.
    for (QThread* thread : std::as_const(log.threads)) {
        QVERIFY(thread != QThread::currentThread());
        QCOMPARE(thread, log.threads.first());
    }
}

void tst_EnvelopeController::aHungOfficeIsHeardOfWithoutWaiting()
{
    Log log;
    EnvelopeController controller([&log] { return std::make_unique<SeamSession>(log); });
    QSignalSpy lost(&controller, &EnvelopeController::officeLost);
    QSignalSpy writeFailed(&controller, &EnvelopeController::writeFailed);
    controller.start();
    log.shut();
    std::optional<EnvelopeOutcome> printed;
    // The continuation runs through this thread's event loop, so it can set `printed` without a
    // lock.
    controller.printFirstPage(QStringLiteral("Alpha"), this, [&](EnvelopeOutcome outcome) {
        // The loss is known by the time the result is.
        QCOMPARE(controller.loss().kind, OfficeLoss::Kind::NotAnswering);
        printed = outcome;
    });
    controller.writeCell(1, QStringLiteral("John Smith"));
    // This thread goes on while the office call hangs on the worker.
    int ticks = 0;
    QTimer tick;
    connect(&tick, &QTimer::timeout, this, [&ticks] { ++ticks; });
    tick.start(10);
    // Waiting this way keeps the event loop turning, so the timer can fire while the worker sits
    // at the gate.
    QTRY_VERIFY(log.taken().contains("print"));
    QTRY_VERIFY(ticks >= 3);
    QVERIFY(!printed);
    // The print that hangs counts as pending too, beside the cell write that waits behind it.
    QCOMPARE(controller.pending(), 2);

    log.open(); // the call's deadline passes
    QTRY_VERIFY(printed.has_value());
    QVERIFY(!printed->ok);
    QCOMPARE(printed->error, "LibreOffice did not answer within 60 s");
    // Lets the queued cell write run and fail before the signals are counted.
    QTRY_COMPARE(controller.pending(), 0);
    // Said once, and the write that failed after it is no failure of its own.
    QCOMPARE(lost.size(), 1);
    QCOMPARE(lost.at(0).at(0).value<OfficeLoss>().kind, OfficeLoss::Kind::NotAnswering);
    QCOMPARE(writeFailed.size(), 0);
}

void tst_EnvelopeController::aBatchReportsPagesAndCanBeCancelled()
{
    Log log;
    EnvelopeController controller([&log] { return std::make_unique<SeamSession>(log); });
    controller.start();
    QSignalSpy progress(&controller, &EnvelopeController::batchProgress);
    const QList<QStringList> envelopes(200, QStringList{"John Smith", "225 Main Street", "Newington, CT", "USA"});

    std::optional<EnvelopeOutcome> done;
    controller.printEnvelopes(envelopes.mid(0, 3), QStringLiteral("Alpha"), this, [&](EnvelopeOutcome o) { done = o; });
    QTRY_VERIFY(done.has_value());
    QVERIFY(done->ok);
    // One report per page, all of them delivered before the result was.
    QCOMPARE(progress.size(), 3);
    const auto last = progress.last().first().value<BatchProgress>();
    QCOMPARE(last.done, 3);
    QCOMPARE(last.total, 3);

    // Without the reset, the first batch's result would satisfy the next wait at once.
    done.reset();
    progress.clear();
    controller.printEnvelopes(envelopes, QStringLiteral("Alpha"), this, [&](EnvelopeOutcome o) { done = o; });
    QVERIFY(controller.batchRunning());
    // Two reports show that the batch is well under way, so the cancel hits a running job and not
    // a waiting one.
    QTRY_VERIFY(progress.size() >= 2);
    controller.cancelBatch();
    QTRY_VERIFY(done.has_value());
    QVERIFY(!done->ok);
    // A cancel is told apart from a plain failure: `ok` is false and `cancelled` is true.
    QVERIFY(done->cancelled);
    QVERIFY(!controller.batchRunning());
    QVERIFY(progress.last().first().value<BatchProgress>().done < 200);
    QCOMPARE(log.taken().filter("printed").size(), 1); // the first batch's only

    // The cancel does not stick to the next batch.
    done.reset();
    controller.printEnvelopes(envelopes.mid(0, 2), QStringLiteral("Alpha"), this, [&](EnvelopeOutcome o) { done = o; });
    QTRY_VERIFY(done.has_value());
    QVERIFY(done->ok);
}

void tst_EnvelopeController::goingAwayDuringABatchEndsIt()
{
    Log log;
    // Held by pointer so that the test can destroy it in the middle of the batch.
    auto controller = std::make_unique<EnvelopeController>([&log] { return std::make_unique<SeamSession>(log); });
    controller->start();
    QSignalSpy progress(controller.get(), &EnvelopeController::batchProgress);
    bool continued = false;
    QObject context;
    controller->printEnvelopes(QList<QStringList>(200, QStringList{"A", "B", "C", "D"}), QStringLiteral("Alpha"),
                               &context, [&continued](EnvelopeOutcome) { continued = true; });
    QTRY_VERIFY(!progress.isEmpty());
    controller.reset(); // joins the worker; the batch stops at its next page
    QCOMPARE(log.taken().filter("printed").size(), 0);
    // Runs the event loop, so a continuation still queued would be delivered now. The context
    // object is still alive, so it is the controller's going away that must hold it back.
    QTest::qWait(20);
    QVERIFY(!continued);
}

// No window is needed, but the timer and the results handed back across threads need the event
// loop of a core application.
QTEST_GUILESS_MAIN(tst_EnvelopeController)
#include "tst_envelopecontroller.moc"
