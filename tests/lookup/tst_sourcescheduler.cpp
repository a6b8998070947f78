/*
 * Checks how SourceScheduler passes lookups and logins to a session: one at a time, by priority,
 * with repeated callsigns shared and background lookups spaced out. HeldSession stands in for the
 * site; it keeps a request open until release() or abort() and logs what it was sent. The table
 * test plays short scripts of steps and compares that log with the results the callers got. The
 * other two tests cover the interval and the scheduler's destruction with requests still open.
 */
#include "Awaited.h"
#include "lookup/SourceScheduler.h"

#include <QElapsedTimer>
#include <QPromise>
#include <QTest>

#include <memory>

using namespace quorlet;
using namespace quorlet::test;

namespace {

// A session whose every request waits until the test releases it, and which writes down what it was
// sent ("lookup:W1ABC", "login:USER", "logout", "abort") and when each lookup began.
class HeldSession : public ISiteSession
{
public:
    // Gives a request still held its cancelled result. A QPromise destroyed unfinished would leave
    // its future cancelled and without a result to read.
    ~HeldSession() override { abort(); }

    QFuture<LoginResult> login(const QString& userName, const QString&) override
    {
        log << QStringLiteral("login:%1").arg(userName);
        return hold<LoginResult>(m_login);
    }
    QFuture<void> logout() override
    {
        log << QStringLiteral("logout");
        return QtFuture::makeReadyFuture();
    }
    QFuture<LookupResult> lookup(const QString& callsign) override
    {
        log << QStringLiteral("lookup:%1").arg(callsign);
        started.append(clock.elapsed());
        // Skips hold(), so such a lookup does not count in m_count or maxRunning.
        if (answerAtOnce)
            return QtFuture::makeReadyFuture(found());
        return hold<LookupResult>(m_lookup);
    }
    bool busy() const override { return m_count > 0; }
    void abort() override
    {
        // An abort with nothing held leaves no trace in the log, so an "abort" entry means that a
        // request was really cut off.
        if (m_count == 0)
            return;
        log << QStringLiteral("abort");
        finish(m_lookup, cancelledLookup());
        finish(m_login, cancelledLogin());
    }
    // Answers the running request: Found for a lookup, LoggedIn for a login.
    void release()
    {
        // Both slots are tried because finish() does nothing on an empty one; a release with no
        // request held is harmless.
        finish(m_lookup, found());
        finish(m_login, LoginResult{LoginResult::Outcome::LoggedIn, {}});
    }
    static LookupResult found()
    {
        LookupResult r;
        r.status = LookupResult::Status::Found;
        r.address = StationAddress{QStringLiteral("Name"), QStringLiteral("Street"), QStringLiteral("City"), {}};
        return r;
    }

    QStringList log;
    QList<qint64> started;
    QElapsedTimer clock;
    bool answerAtOnce = false;
    int maxRunning = 0;

private:
    // A second request sent while one is held takes m_count to 2, and maxRunning keeps that peak
    // after both have ended. This is how the test sees that requests overlapped.
    template <class T> QFuture<T> hold(std::shared_ptr<QPromise<T>>& slot)
    {
        slot = std::make_shared<QPromise<T>>();
        slot->start();
        maxRunning = std::max(maxRunning, ++m_count);
        return slot->future();
    }
    // The slot is emptied and the count lowered before the promise finishes. Code that runs on the
    // finished future may send the next request at once; it must find busy() false and a free
    // slot, or its new promise would be lost and counted as a second running one.
    template <class T, class V> void finish(std::shared_ptr<QPromise<T>>& slot, const V& value)
    {
        if (const auto promise = std::exchange(slot, nullptr)) {
            --m_count;
            promise->addResult(value);
            promise->finish();
        }
    }

    std::shared_ptr<QPromise<LookupResult>> m_lookup;
    std::shared_ptr<QPromise<LoginResult>> m_login;
    int m_count = 0;
};

// A result that is neither cancelled nor Found becomes "other", a word no row expects, so it fails
// the comparison.
QString word(const LookupResult& result)
{
    if (isCancelled(result))
        return QStringLiteral("cancelled");
    return result.status == LookupResult::Status::Found ? QStringLiteral("found") : QStringLiteral("other");
}

} // namespace

class TestSourceScheduler : public QObject
{
    Q_OBJECT
private slots:
    void orderSharingAndCancel_data();
    void orderSharingAndCancel();
    void backgroundKeepsItsInterval();
    void goingAwayFinishesEveryFuture();
};

void TestSourceScheduler::orderSharingAndCancel_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QStringList>("answers"); // of the lookups, in the order they were asked for

    // bg:CALL and fg:CALL ask at background and interactive priority, login:USER logs in, release
    // answers the running request, cancel:bg cancels the background lookups.
    QTest::newRow("the user's lookup goes ahead of waiting background ones")
        << QStringList{"bg:W1A", "bg:W1B", "fg:K1C", "release", "release", "release"}
        << QStringList{"lookup:W1A", "lookup:K1C", "lookup:W1B"} << QStringList{"found", "found", "found"};
    // Three releases but two answers: the login's future is not collected, so the answers column
    // leaves it out.
    QTest::newRow("a login waits for the running lookup, then goes ahead")
        << QStringList{"bg:W1A", "bg:W1B", "login:DL1ABC", "release", "release", "release"}
        << QStringList{"lookup:W1A", "login:DL1ABC", "lookup:W1B"} << QStringList{"found", "found"};
    // "w1a " with its small letters and trailing space has to match the running W1A. Both callers
    // get a result from the one request.
    QTest::newRow("one callsign asked twice while running is one request")
        << QStringList{"bg:W1A", "fg:w1a ", "release"} << QStringList{"lookup:W1A"} << QStringList{"found", "found"};
    // Four askings make three requests. The second asking for W1C lifts it ahead of W1B, which had
    // waited longer, and both W1C callers are answered.
    QTest::newRow("one callsign asked twice while waiting is one request, at the higher priority")
        << QStringList{"bg:W1A", "bg:W1B", "bg:W1C", "fg:W1C", "release", "release", "release"}
        << QStringList{"lookup:W1A", "lookup:W1C", "lookup:W1B"} << QStringList{"found", "found", "found", "found"};
    // W1B was still waiting, so it is cancelled without a "lookup:W1B" in the log; W1A had been
    // sent and needs the abort.
    QTest::newRow("cancel drops the waiting background lookups and aborts the running one")
        << QStringList{"bg:W1A", "bg:W1B", "cancel:bg"} << QStringList{"lookup:W1A", "abort"}
        << QStringList{"cancelled", "cancelled"};
    // The two callers of W1A part ways: the background one gets "cancelled" at once, the user's
    // gets "found" on release. No "abort" is logged, because the request is still wanted.
    QTest::newRow("cancel spares the user's lookup, also one it shares")
        << QStringList{"bg:W1A", "fg:W1A", "fg:K1C", "cancel:bg", "release", "release"}
        << QStringList{"lookup:W1A", "lookup:K1C"} << QStringList{"cancelled", "found", "found"};
}

void TestSourceScheduler::orderSharingAndCancel()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, sent);
    QFETCH(QStringList, answers);

    auto owned = std::make_unique<HeldSession>();
    // Taken before the move and good as long as the scheduler lives, since it owns the session
    // from then on.
    HeldSession& session = *owned;
    SourceScheduler scheduler(std::move(owned));
    // Without a pause between background lookups, the 5 ms after each step are enough for the next
    // request to go out.
    scheduler.setBackgroundInterval(0);
    QList<QFuture<LookupResult>> lookups;
    for (const QString& step : std::as_const(steps)) {
        // "bg:W1A" splits into "bg" and "W1A"; "release" has no colon and gives an empty arg. The
        // arg of "cancel:bg" is not read, as that step cancels the background priority in any
        // case.
        const QString what = step.section(u':', 0, 0);
        const QString arg = step.section(u':', 1);
        if (what == u"bg" || what == u"fg")
            lookups.append(
                scheduler.lookup(arg, what == u"bg" ? LookupPriority::Background : LookupPriority::Interactive));
        else if (what == u"login")
            scheduler.login(arg, QStringLiteral("secret"));
        else if (what == u"release")
            session.release();
        else if (what == u"cancel")
            scheduler.cancel(LookupPriority::Background);
        // The scheduler takes its next step when the event loop turns.
        QTest::qWait(5);
    }
    QCOMPARE(session.log, sent);
    QCOMPARE(session.maxRunning, 1);
    QStringList got;
    for (const QFuture<LookupResult>& f : std::as_const(lookups)) {
        // Checked before result(), which would block on an unfinished future and hang the test
        // instead of failing it.
        QVERIFY(f.isFinished());
        got << word(f.result());
    }
    QCOMPARE(got, answers);
    QVERIFY(!scheduler.busy());
}

// Background lookups start no closer together than the interval, even when the source answers at once.
void TestSourceScheduler::backgroundKeepsItsInterval()
{
    auto owned = std::make_unique<HeldSession>();
    HeldSession& session = *owned;
    session.answerAtOnce = true;
    // lookup() reads this clock for its start times, so it must run before the first request.
    session.clock.start();
    SourceScheduler scheduler(std::move(owned));
    constexpr int kIntervalMs = 150;
    scheduler.setBackgroundInterval(kIntervalMs);
    QList<QFuture<LookupResult>> lookups;
    for (const char* call : {"W1A", "W1B", "W1C"})
        lookups.append(scheduler.lookup(QString::fromLatin1(call), LookupPriority::Background));
    for (const QFuture<LookupResult>& f : std::as_const(lookups))
        QCOMPARE(word(awaited(f)), QStringLiteral("found"));
    QCOMPARE(session.started.size(), 3);
    // Three lookups leave two gaps, so the test takes about 300 ms. A gap of 149 ms still passes,
    // which leaves one millisecond for rounding between clocks.
    for (int i = 1; i < session.started.size(); ++i)
        QVERIFY2(session.started[i] - session.started[i - 1] >= kIntervalMs - 1,
                 qPrintable(QStringLiteral("%1 ms apart").arg(session.started[i] - session.started[i - 1])));
}

void TestSourceScheduler::goingAwayFinishesEveryFuture()
{
    auto scheduler = std::make_unique<SourceScheduler>(std::make_unique<HeldSession>());
    QFuture<LookupResult> running = scheduler->lookup(QStringLiteral("W1A"), LookupPriority::Background);
    // Lets W1A reach the session, so that the scheduler goes away with one request running and two
    // waiting.
    QTest::qWait(5);
    QFuture<LookupResult> waiting = scheduler->lookup(QStringLiteral("W1B"), LookupPriority::Interactive);
    QFuture<LoginResult> login = scheduler->login(QStringLiteral("DL1ABC"), QStringLiteral("secret"));
    scheduler.reset();
    // No event loop turns between the reset and this line, so the futures must be finished by the
    // time the destructor returns.
    QVERIFY(running.isFinished() && waiting.isFinished() && login.isFinished());
    QCOMPARE(word(running.result()), QStringLiteral("cancelled"));
    QCOMPARE(word(waiting.result()), QStringLiteral("cancelled"));
    QVERIFY(isCancelled(login.result()));
}

QTEST_GUILESS_MAIN(TestSourceScheduler)
#include "tst_sourcescheduler.moc"
