/*
 * Queues lookups, logins and logouts for one session and runs them one at a time. A request goes
 * into m_waiting, pump() picks the next one, start() hands it to the session, and the session's
 * continuation clears m_running, arms the timer for the next pump() and then finishes the askers'
 * promises. Promises finish last because the code waiting on them may queue new requests or
 * destroy the scheduler. The cancelling methods finish waiting requests themselves but leave a
 * running one to the continuation that the session's abort() brings about.
 */
#include "lookup/SourceScheduler.h"

#include <QPromise>

#include <algorithm>

namespace quorlet {

namespace {

// Two spellings of a callsign share one request: " ab1c" and "AB1C " both give the key "AB1C".
QString keyOf(const QString& callsign)
{
    return callsign.trimmed().toUpper();
}

} // namespace

// One entry of the queue. The kind decides which fields count: a lookup has a callsign, a key and
// waiters, a login or logout its own single promise. Continuations hold it by shared pointer, so
// it outlives its place in the queue.
struct SourceScheduler::Request
{
    enum class Kind { Lookup, Login, Logout };
    // One asker of a lookup. Several can hang on the same request, each with its own priority and
    // promise, so one can be cancelled without the others.
    struct Waiter
    {
        LookupPriority priority;
        std::shared_ptr<QPromise<LookupResult>> promise;
    };

    Kind kind = Kind::Lookup;
    QString callsign; // as the first asker typed it
    QString key;
    QString userName;
    QString password; // for a login, and only until it is sent
    QList<Waiter> waiters;
    std::shared_ptr<QPromise<LoginResult>> login;
    std::shared_ptr<QPromise<void>> logout;
    // Keeps the session from being told twice to end the same request.
    bool aborted = false; // the session was told to end it

    // Worked out from the waiters each time, not stored: a background lookup that the user joins
    // counts as his the next time pump() chooses, and falls back to background when he cancels.
    LookupPriority priority() const
    {
        if (kind != Kind::Lookup)
            return LookupPriority::Interactive;
        const bool interactive = std::any_of(waiters.cbegin(), waiters.cend(),
                                             [](const Waiter& w) { return w.priority == LookupPriority::Interactive; });
        return interactive ? LookupPriority::Interactive : LookupPriority::Background;
    }
};

SourceScheduler::SourceScheduler(std::unique_ptr<ISiteSession> session, QObject* parent)
    : QObject(parent), m_session(std::move(session))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &SourceScheduler::pump);
}

SourceScheduler::~SourceScheduler()
{
    // Set first, so that continuations run by the abort below neither arm the timer nor start
    // another request.
    m_closing = true;
    abort();
    // The session's own running future finishes as it goes.
    m_session.reset();
    // Still set only if the running request's continuation has not come; its askers are then told
    // here, so that no future is left unfinished. A promise that has finished already must not get
    // a second result.
    if (const std::shared_ptr<Request> running = std::exchange(m_running, nullptr)) {
        for (const Request::Waiter& w : std::as_const(running->waiters)) {
            w.promise->addResult(cancelledLookup());
            w.promise->finish();
        }
        if (running->login && !running->login->future().isFinished()) {
            running->login->addResult(cancelledLogin());
            running->login->finish();
        }
        if (running->logout && !running->logout->future().isFinished())
            running->logout->finish();
    }
}

void SourceScheduler::setBackgroundInterval(int milliseconds)
{
    // A timer already counting keeps its old wait; the new value is used from the next pump() on.
    m_backgroundIntervalMs = std::max(0, milliseconds);
}

bool SourceScheduler::busy() const
{
    return m_running || !m_waiting.isEmpty();
}

QFuture<LookupResult> SourceScheduler::lookup(const QString& callsign, LookupPriority priority)
{
    auto promise = std::make_shared<QPromise<LookupResult>>();
    promise->start();
    QFuture<LookupResult> future = promise->future();
    // Without a session, or while closing, nothing would ever pick the request up, so it finishes
    // as cancelled at once.
    if (!m_session || m_closing) {
        promise->addResult(cancelledLookup());
        promise->finish();
        return future;
    }
    const QString key = keyOf(callsign);
    const auto sameCall = [&key](const std::shared_ptr<Request>& r) {
        // The null check is for m_running, which is empty between requests.
        return r && r->kind == Request::Kind::Lookup && r->key == key;
    };
    // The answer on its way serves this asker too.
    if (sameCall(m_running)) {
        m_running->waiters.append({priority, promise});
        return future;
    }
    const auto queued = std::find_if(m_waiting.begin(), m_waiting.end(), sameCall);
    if (queued != m_waiting.end()) {
        (*queued)->waiters.append({priority, promise});
        return future;
    }
    auto request = std::make_shared<Request>();
    request->callsign = callsign;
    request->key = key;
    request->waiters.append({priority, promise});
    m_waiting.append(request);
    pump();
    return future;
}

QFuture<LoginResult> SourceScheduler::login(const QString& userName, const QString& password)
{
    auto request = std::make_shared<Request>();
    request->kind = Request::Kind::Login;
    request->userName = userName;
    request->password = password;
    request->login = std::make_shared<QPromise<LoginResult>>();
    request->login->start();
    QFuture<LoginResult> future = request->login->future();
    if (!m_session || m_closing) {
        request->login->addResult(cancelledLogin());
        request->login->finish();
        return future;
    }
    m_waiting.append(request);
    pump();
    return future;
}

QFuture<void> SourceScheduler::logout()
{
    auto request = std::make_shared<Request>();
    request->kind = Request::Kind::Logout;
    request->logout = std::make_shared<QPromise<void>>();
    request->logout->start();
    QFuture<void> future = request->logout->future();
    if (!m_session || m_closing) {
        request->logout->finish();
        return future;
    }
    m_waiting.append(request);
    pump();
    return future;
}

void SourceScheduler::pump()
{
    // The gate that keeps the session to one request: calls made while one runs leave the queue
    // alone, and the timer armed at its end calls again.
    if (m_running || m_waiting.isEmpty() || m_closing)
        return;
    // The first of the user's requests, else the oldest background lookup once its turn has come.
    auto next = std::find_if(m_waiting.begin(), m_waiting.end(), [](const std::shared_ptr<Request>& r) {
        return r->priority() == LookupPriority::Interactive;
    });
    if (next == m_waiting.end()) {
        // The clock is invalid until the first background lookup, which therefore starts at once.
        // After that, with an interval of 400 ms and 150 ms gone, the timer waits 250 ms; if the
        // last lookup took 600 ms, the wait is negative and the next one starts directly. A user's
        // request queued meanwhile calls pump() itself and does not wait for the timer.
        if (m_sinceBackground.isValid()) {
            const qint64 wait = m_backgroundIntervalMs - m_sinceBackground.elapsed();
            if (wait > 0) {
                m_timer.start(int(wait));
                return;
            }
        }
        next = m_waiting.begin();
        m_sinceBackground.start();
    }
    // Copied out before the erase, which makes the iterator invalid.
    const std::shared_ptr<Request> request = *next;
    m_waiting.erase(next);
    start(request);
}

void SourceScheduler::start(const std::shared_ptr<Request>& request)
{
    // Set before the session is called: its future may be finished already, and the continuation
    // that clears this could then run right here.
    m_running = request;
    switch (request->kind) {
    case Request::Kind::Lookup:
        m_session->lookup(request->callsign).then(this, [this, request](const LookupResult& result) {
            finishLookup(request, result);
        });
        break;
    case Request::Kind::Login: {
        // Taken out of the request, so the queue entry holds no password while the login runs.
        const QString password = std::exchange(request->password, QString());
        m_session->login(request->userName, password).then(this, [this, request](const LoginResult& result) {
            if (m_running == request)
                m_running.reset();
            // Zero delay starts the next request from the event loop, after the askers have been
            // told, instead of from within this continuation.
            if (!m_closing)
                m_timer.start(0);
            // Last: whoever waits may end the scheduler from here.
            request->login->addResult(result);
            request->login->finish();
        });
        break;
    }
    case Request::Kind::Logout:
        m_session->logout().then(this, [this, request] {
            if (m_running == request)
                m_running.reset();
            if (!m_closing)
                m_timer.start(0);
            request->logout->finish(); // last: whoever waits may end the scheduler from here
        });
        break;
    }
}

void SourceScheduler::finishLookup(const std::shared_ptr<Request>& request, const LookupResult& result)
{
    if (m_running == request)
        m_running.reset();
    if (!m_closing)
        m_timer.start(0);
    // Last, and nothing of the scheduler after it: whoever waits may end the scheduler from here.
    const QList<Request::Waiter> waiters = std::exchange(request->waiters, {});
    for (const Request::Waiter& waiter : waiters) {
        waiter.promise->addResult(result);
        waiter.promise->finish();
    }
}

void SourceScheduler::dropIfUnwanted(const std::shared_ptr<Request>& request)
{
    if (request->kind != Request::Kind::Lookup || !request->waiters.isEmpty())
        return;
    // A running request whose abort was sent before falls through to removeOne(), which finds
    // nothing in the queue and changes nothing.
    if (request == m_running && !std::exchange(request->aborted, true))
        m_session->abort(); // its future finishes now, with no one left to tell
    else
        m_waiting.removeOne(request);
}

void SourceScheduler::cancel(LookupPriority priority)
{
    // A copy, because finishing a promise can run code that changes m_waiting. Logins and logouts
    // are in it too, but have no waiters and so stay untouched.
    QList<std::shared_ptr<Request>> touched = m_waiting;
    if (m_running)
        touched.prepend(m_running);
    for (const std::shared_ptr<Request>& request : std::as_const(touched)) {
        QList<Request::Waiter> cancelled;
        // The waiters leave the request before their promises finish, so no later step can finish
        // them again. With a user's and a background asker on one lookup, only the one of the
        // given priority goes and the request lives on.
        request->waiters.removeIf([&](const Request::Waiter& w) {
            if (w.priority != priority)
                return false;
            cancelled.append(w);
            return true;
        });
        for (const Request::Waiter& w : std::as_const(cancelled)) {
            w.promise->addResult(cancelledLookup());
            w.promise->finish();
        }
        if (!cancelled.isEmpty())
            dropIfUnwanted(request);
    }
}

void SourceScheduler::cancelLogins()
{
    const QList<std::shared_ptr<Request>> logins = m_waiting;
    for (const std::shared_ptr<Request>& request : logins) {
        if (request->kind != Request::Kind::Login)
            continue;
        m_waiting.removeOne(request);
        request->login->addResult(cancelledLogin());
        request->login->finish();
    }
    if (m_running && m_running->kind == Request::Kind::Login && !std::exchange(m_running->aborted, true))
        m_session->abort(); // its future finishes now, as cancelled
}

void SourceScheduler::abort()
{
    // Emptied before any promise finishes: a request queued by someone who hears of it lands in
    // the new list, not in the one being walked.
    const QList<std::shared_ptr<Request>> waiting = std::exchange(m_waiting, {});
    for (const std::shared_ptr<Request>& request : waiting) {
        switch (request->kind) {
        case Request::Kind::Lookup:
            for (const Request::Waiter& w : std::as_const(request->waiters)) {
                w.promise->addResult(cancelledLookup());
                w.promise->finish();
            }
            break;
        case Request::Kind::Login:
            request->login->addResult(cancelledLogin());
            request->login->finish();
            break;
        case Request::Kind::Logout:
            // A logout that has not started finishes without the session being asked.
            request->logout->finish();
            break;
        }
    }
    m_timer.stop();
    // The running request's future finishes as cancelled, and its continuation tells its askers.
    if (m_running && m_session && !std::exchange(m_running->aborted, true))
        m_session->abort();
}

} // namespace quorlet
