/*
 * Runs office session calls one at a time, on a worker thread or the caller's own, and brings
 * their results back to the controller's thread. A call becomes a job: ask() and postWrite() wrap
 * it, post() queues it and drain() runs it against the session. The job then sends its result
 * back, where jobDone() updates the loss, session and pending state before the caller's reply is
 * made. The queue and the `current` pointer are shared under the worker's mutex. start() has to
 * come first, since without a session the calls only yield their fallback or an error.
 */
#include "envelope/EnvelopeController.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace quorlet {

struct EnvelopeController::Job
{
    // Gets null when there is no session, so a job that uses the pointer tests it first.
    std::function<void(IEnvelopeSession*)> run;
    unsigned cells = 0; // a cell write: the rows it writes
    bool batch = false; // many envelopes: not started once the controller stops
};

// Owns the session and runs the jobs, one at a time, on the thread it lives on. The queue is shared
// with the controller, which may drop a waiting write from it.
class EnvelopeController::Worker : public QObject
{
public:
    // Runs jobs until the queue is empty. A call made while a job runs returns at once and the
    // loop already going takes the new job: with CallerThread, replies are made inside job.run(),
    // so a reply that posts again would otherwise nest one job in another.
    void drain()
    {
        for (;;) {
            Job job;
            {
                std::lock_guard lock(mutex);
                if (queue.empty() || running)
                    return;
                job = std::move(queue.front());
                queue.pop_front();
                running = true;
            }
            // Run without the lock, so post(), cancelBatch() and stop() can take the mutex during
            // a long office call.
            job.run(session.get());
            {
                std::lock_guard lock(mutex);
                running = false;
                // Set only after the job, so a session made by start() cannot be reached by cancel
                // or interrupt until that job has returned.
                current = session.get();
            }
            changed.notify_all();
        }
    }

    // Waits until the queue is empty and no job runs, at most `timeoutMs`.
    bool waitUntilIdle(int timeoutMs)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                [this] { return queue.empty() && !running; });
    }

    std::unique_ptr<IEnvelopeSession> session; // the worker thread's alone
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Job> queue;
    // Needed beside the queue: a job is taken out before it runs, so an empty queue alone does not
    // mean idle.
    bool running = false;
    IEnvelopeSession* current = nullptr; // the session, for cancel and interrupt from other threads
    OfficePlace endPlace;                // the office window's place as end() read it
};

namespace {

// The cells of column 1 a write covers, one bit per row; never 0, which marks the other jobs.
unsigned rowMask(int firstRow, int count)
{
    // rowMask(2, 1) gives 4 and rowMask(1, 3) gives 2 + 4 + 8 = 14; a count of 0 sets no bit and
    // falls back to 1.
    unsigned mask = 0;
    for (int row = firstRow; row < firstRow + count; ++row)
        mask |= 1u << (row & 31);
    return mask ? mask : 1u;
}

} // namespace

EnvelopeController::EnvelopeController(SessionFactory factory, Threading threading, QObject* parent)
    : QObject(parent), m_factory(std::move(factory)), m_threading(threading), m_worker(std::make_shared<Worker>())
{
    qRegisterMetaType<OfficeLoss>();
    qRegisterMetaType<BatchProgress>();
    if (m_threading == Threading::OwnThread) {
        m_thread = new QThread;
        m_thread->setObjectName(QStringLiteral("office"));
        // Works because the worker has no parent: Qt does not move an object that has one. The
        // thread's event loop later runs the queued drain() calls.
        m_worker->moveToThread(m_thread);
        m_thread->start();
    }
}

// Jobs hold a plain `this`, so the worker has to be finished before the members go.
EnvelopeController::~EnvelopeController()
{
    stop();
}

void EnvelopeController::stop()
{
    // Set first, so post() ignores new jobs from here on and a second stop() does nothing.
    if (std::exchange(m_stopped, true))
        return;
    {
        std::lock_guard lock(m_worker->mutex);
        // A batch running stops at its next page, and one waiting does not start.
        if (m_worker->current)
            m_worker->current->requestCancel();
        auto& queue = m_worker->queue;
        queue.erase(std::remove_if(queue.begin(), queue.end(), [](const Job& job) { return job.batch; }), queue.end());
    }
    // The session goes on the thread it lives on.
    auto* worker = m_worker.get();
    // Clears `current` under the lock before the session is destroyed, so no other thread can
    // cancel or interrupt a dead one.
    const auto dropSession = [worker](IEnvelopeSession*) {
        {
            std::lock_guard lock(worker->mutex);
            worker->current = nullptr;
        }
        worker->session.reset();
    };
    if (m_threading == Threading::CallerThread) {
        worker->drain();
        dropSession(nullptr);
    } else {
        {
            // Pushed directly, since post() refuses jobs by now. Being last, it runs after the
            // jobs kept in the queue.
            std::lock_guard lock(worker->mutex);
            worker->queue.push_back({dropSession, 0, false});
        }
        QMetaObject::invokeMethod(
            worker, [worker] { worker->drain(); }, Qt::QueuedConnection);
        if (!worker->waitUntilIdle(StopGraceMs)) {
            // A long office call that does not look at the cancel request (a PDF being stored, a hung
            // office): cut it short, so the thread can end.
            std::lock_guard lock(worker->mutex);
            if (worker->current)
                worker->current->interrupt();
        }
        // quit() takes effect once drain() has returned to the event loop, and wait() has no time
        // limit.
        m_thread->quit();
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
    // With a worker thread, the reply of an end() job cannot arrive while this thread blocks here,
    // so the place it read is fetched from the worker.
    std::lock_guard lock(worker->mutex);
    if (worker->endPlace)
        m_place = worker->endPlace;
    m_hasSession = false;
}

// With CallerThread the job and its reply are over when this returns, unless it was called from
// inside another job; that job's drain() then runs the new one.
void EnvelopeController::post(std::function<void(IEnvelopeSession*)> run, unsigned cells, bool batch)
{
    if (m_stopped)
        return;
    ++m_pending;
    {
        std::lock_guard lock(m_worker->mutex);
        auto& queue = m_worker->queue;
        if (cells != 0) {
            // The writes waiting since the last other job, whose cells this one writes again, would
            // be overwritten at once: drop them. Writes of other cells and every other job keep their place.
            for (auto it = queue.end(); it != queue.begin();) {
                --it;
                // Writes before another kind of job stay: one waiting ahead of an openDocument()
                // is meant for the document open until then.
                if (it->cells == 0)
                    break;
                // True when the waiting write has no row outside the new one. Row 2 waiting (4)
                // under new rows 1 to 3 (14) gives 4 & ~14 = 0 and is dropped; the other way
                // round, 14 & ~4 = 10 and it stays.
                if ((it->cells & ~cells) == 0) {
                    // A dropped write never reaches jobDone() or its `failed` callback, so the
                    // count is lowered here.
                    it = queue.erase(it);
                    --m_pending;
                }
            }
        }
        queue.push_back({std::move(run), cells, batch});
    }
    Worker* worker = m_worker.get();
    if (m_threading == Threading::CallerThread)
        worker->drain();
    else
        QMetaObject::invokeMethod(
            worker, [worker] { worker->drain(); }, Qt::QueuedConnection);
}

// Called before the caller's reply, which therefore sees the new state and comes after officeLost
// and idle.
void EnvelopeController::jobDone(const OfficeLoss& loss, bool hasSession)
{
    m_hasSession = hasSession;
    const bool newlyLost = m_loss.kind == OfficeLoss::Kind::None && loss.kind != OfficeLoss::Kind::None;
    m_loss = loss;
    --m_pending;
    if (newlyLost)
        Q_EMIT officeLost(m_loss);
    // Tested after officeLost, so a slot that posts a new job there holds idle back.
    if (m_pending == 0)
        Q_EMIT idle();
}

// Without a session `call` is not made and `done` gets `fallback`. With a null `context` no reply
// is made at all.
template <class T>
void EnvelopeController::ask(std::function<T(IEnvelopeSession*)> call, T fallback, QObject* context, Reply<T> done,
                             bool batch)
{
    post(
        [this, call = std::move(call), fallback = std::move(fallback), context = QPointer<QObject>(context),
         done = std::move(done)](IEnvelopeSession* session) {
            T result = session ? call(session) : fallback;
            // Read on the session's thread and carried over as a copy, since the controller's
            // thread does not touch the session for it.
            const OfficeLoss loss = session ? session->loss() : OfficeLoss();
            const bool alive = m_worker->session != nullptr;
            // The pointer is read on this object's thread only, where the context lives.
            QMetaObject::invokeMethod(this, [this, result = std::move(result), loss, alive, context, done] {
                jobDone(loss, alive);
                if (context && done)
                    done(result);
            });
        },
        0, batch);
}

void EnvelopeController::start(QObject* context, Reply<EnvelopeStart> done)
{
    post([this, context = QPointer<QObject>(context), done = std::move(done)](IEnvelopeSession*) {
        Worker& worker = *m_worker;
        {
            // The assignment below destroys the old session, so other threads must lose sight of
            // it first.
            std::lock_guard lock(worker.mutex);
            worker.current = nullptr;
        }
        worker.session = m_factory ? m_factory() : nullptr;
        EnvelopeStart started;
        started.detail = QStringLiteral("there is no word processor to start");
        if (worker.session) {
            IEnvelopeSession* session = worker.session.get();
            // Emitted on this thread; the controller's own thread hears of them.
            connect(session, &IEnvelopeSession::starting, this, &EnvelopeController::starting);
            connect(session, &IEnvelopeSession::closeRefused, this, &EnvelopeController::closeRefused);
            // A plain callback, not a signal, so the hop to the controller's thread is made by
            // hand.
            session->batchProgress = [this](const BatchProgress& progress) {
                QMetaObject::invokeMethod(this, [this, progress] { Q_EMIT batchProgress(progress); });
            };
            started = session->start();
            if (started.status != EnvelopeStart::Status::Started)
                worker.session.reset();
        }
        const bool alive = worker.session != nullptr;
        // After a failed start jobDone() gets the old m_loss back, so officeLost is not sent
        // again.
        QMetaObject::invokeMethod(this, [this, started, alive, context, done] {
            // A lost office stays lost until a new one has started.
            jobDone(started.status == EnvelopeStart::Status::Started ? OfficeLoss() : m_loss, alive);
            if (context && done)
                done(started);
        });
    });
}

// An empty optional means success and is also the fallback, so without a session `failed` is not
// called.
void EnvelopeController::setSender(const QStringList& lines, QObject* context, Reply<QString> failed)
{
    // Not a cell write: the sender block is no cell, and a later write must not replace it.
    ask<std::optional<QString>>(
        [lines](IEnvelopeSession* session) -> std::optional<QString> {
            QString error;
            if (session->setSender(lines, &error))
                return std::nullopt;
            return error;
        },
        std::nullopt, this,
        [this, context = QPointer<QObject>(context), failed = std::move(failed)](const std::optional<QString>& error) {
            // jobDone() has already stored this call's loss, so a failure due to a lost office is
            // left to officeLost.
            if (error && m_loss.kind == OfficeLoss::Kind::None && context && failed)
                failed(*error);
        });
}

void EnvelopeController::openDocument(const QString& path, QObject* context, Reply<EnvelopeOpen> done)
{
    EnvelopeOpen none;
    none.error = QStringLiteral("LibreOffice is not running");
    ask<EnvelopeOpen>([path](IEnvelopeSession* session) { return session->openDocument(path); }, none, context,
                      std::move(done));
}

void EnvelopeController::closeDocument()
{
    // ask() needs a value to carry, hence the dummy true; the null context means nobody hears it.
    ask<bool>(
        [](IEnvelopeSession* session) {
            session->closeDocument();
            return true;
        },
        true, nullptr, {});
}

void EnvelopeController::writeCell(int row, const QString& text, QObject* context, Reply<QString> failed)
{
    postWrite(
        rowMask(row, 1),
        [row, text](IEnvelopeSession* session, QString* error) { return session->writeCell(row, text, error); },
        context, std::move(failed));
}

// Three texts give mask 14, which replaces waiting single writes of rows 1, 2 and 3.
void EnvelopeController::writeRows(const QStringList& texts, QObject* context, Reply<QString> failed)
{
    postWrite(
        rowMask(1, int(texts.size())),
        [texts](IEnvelopeSession* session, QString* error) { return session->writeRows(texts, error); }, context,
        std::move(failed));
}

void EnvelopeController::postWrite(unsigned cells, std::function<bool(IEnvelopeSession*, QString*)> write,
                                   QObject* context, Reply<QString> failed)
{
    post(
        [this, write = std::move(write), context = QPointer<QObject>(context),
         failed = std::move(failed)](IEnvelopeSession* session) {
            // Stays as the reason when there is no session, because && then skips `write`.
            QString error = QStringLiteral("LibreOffice is not running");
            const bool written = session && write(session, &error);
            const OfficeLoss loss = session ? session->loss() : OfficeLoss();
            const bool alive = session != nullptr;
            QMetaObject::invokeMethod(this, [this, written, error, loss, alive, context, failed] {
                jobDone(loss, alive);
                if (written || loss.kind != OfficeLoss::Kind::None)
                    return;
                Q_EMIT writeFailed(error);
                if (context && failed)
                    failed(error);
            });
        },
        cells);
}

void EnvelopeController::activate()
{
    ask<bool>(
        [](IEnvelopeSession* session) {
            session->activate();
            return true;
        },
        true, nullptr, {});
}

void EnvelopeController::setWindow(const WordWindow& window)
{
    ask<bool>(
        [window](IEnvelopeSession* session) {
            session->setWindow(window);
            return true;
        },
        true, nullptr, {});
}

// ask() gets `this` as context, so m_place is updated even when the caller's context is gone. A
// failed read leaves m_place as it was.
void EnvelopeController::readWindow(QObject* context, Reply<OfficePlace> done)
{
    ask<OfficePlace>(
        [](IEnvelopeSession* session) -> OfficePlace {
            WordWindow place;
            place.width = place.height = 0; // an office that shows no window leaves it empty
            if (!session->window(&place))
                return std::nullopt;
            return place;
        },
        std::nullopt, this,
        [this, context = QPointer<QObject>(context), done = std::move(done)](OfficePlace place) {
            if (place)
                m_place = place;
            if (context && done)
                done(place);
        });
}

void EnvelopeController::printFirstPage(const QString& printer, QObject* context, Reply<EnvelopeOutcome> done)
{
    ask<EnvelopeOutcome>(
        [printer](IEnvelopeSession* session) {
            EnvelopeOutcome outcome;
            outcome.ok = session->printFirstPage(printer, &outcome.error);
            return outcome;
        },
        {false, false, QStringLiteral("LibreOffice is not running")}, context, std::move(done));
}

void EnvelopeController::exportFirstPagePdf(const QString& pdfPath, QObject* context, Reply<EnvelopeOutcome> done)
{
    ask<EnvelopeOutcome>(
        [pdfPath](IEnvelopeSession* session) {
            EnvelopeOutcome outcome;
            outcome.ok = session->exportFirstPagePdf(pdfPath, &outcome.error);
            return outcome;
        },
        {false, false, QStringLiteral("LibreOffice is not running")}, context, std::move(done));
}

void EnvelopeController::batch(std::function<bool(IEnvelopeSession*, QString*)> call, QObject* context,
                               Reply<EnvelopeOutcome> done)
{
    // Raised when the batch is asked for, so batchRunning() is already true while it waits in the
    // queue.
    ++m_batches;
    ask<EnvelopeOutcome>(
        [call = std::move(call)](IEnvelopeSession* session) {
            EnvelopeOutcome outcome;
            outcome.ok = call(session, &outcome.error);
            // A batch that finished despite a late cancel counts as ok. The request is read before
            // it is cleared, and cleared so it does not carry over to the next batch.
            outcome.cancelled = !outcome.ok && session->cancelRequested();
            session->clearCancel();
            return outcome;
        },
        {false, false, QStringLiteral("LibreOffice is not running")}, this,
        [this, context = QPointer<QObject>(context), done = std::move(done)](EnvelopeOutcome outcome) {
            // Reached even when the caller's context is gone, because ask() was given `this`.
            --m_batches;
            if (context && done)
                done(outcome);
        },
        true);
}

void EnvelopeController::printEnvelopes(const QList<QStringList>& envelopes, const QString& printer, QObject* context,
                                        Reply<EnvelopeOutcome> done)
{
    batch([envelopes, printer](IEnvelopeSession* session,
                               QString* error) { return session->printEnvelopes(envelopes, printer, error); },
          context, std::move(done));
}

void EnvelopeController::exportEnvelopesPdf(const QList<QStringList>& envelopes, const QString& pdfPath,
                                            QObject* context, Reply<EnvelopeOutcome> done)
{
    batch([envelopes, pdfPath](IEnvelopeSession* session,
                               QString* error) { return session->exportEnvelopesPdf(envelopes, pdfPath, error); },
          context, std::move(done));
}

void EnvelopeController::cancelBatch()
{
    // With no batch there would be nothing to clear the request again.
    if (m_batches == 0)
        return;
    // Called from this thread, not queued: as a job it would wait behind the very batch it is to
    // stop. The lock keeps the session alive meanwhile.
    std::lock_guard lock(m_worker->mutex);
    if (m_worker->current)
        m_worker->current->requestCancel();
}

void EnvelopeController::endHungOffice()
{
    ask<bool>(
        [](IEnvelopeSession* session) {
            session->endHungOffice();
            return true;
        },
        true, nullptr, {});
}

void EnvelopeController::end(bool closeDocument)
{
    post([this, closeDocument](IEnvelopeSession* session) {
        OfficePlace place;
        if (session) {
            WordWindow read;
            read.width = read.height = 0;
            if (session->window(&read))
                place = read;
            if (closeDocument)
                session->closeDocument();
            session->end();
        }
        {
            // endPlace is kept for stop(), which may block the controller's thread before the
            // reply below is delivered.
            std::lock_guard lock(m_worker->mutex);
            m_worker->current = nullptr;
            m_worker->endPlace = place;
        }
        m_worker->session.reset();
        // The empty loss resets loss(), so losing the next office is signalled afresh.
        QMetaObject::invokeMethod(this, [this, place] {
            if (place)
                m_place = place;
            jobDone({}, false);
        });
    });
}

bool EnvelopeController::waitForIdle(int timeoutMs)
{
    // post() has already run the jobs and their replies in this mode.
    if (m_threading == Threading::CallerThread)
        return true;
    // A job posts its result before `running` is cleared, so after a successful wait the results
    // are already in this object's event queue.
    const bool done = m_worker->waitUntilIdle(timeoutMs);
    // The results posted back meanwhile, delivered now: this thread's event loop is not running.
    QCoreApplication::sendPostedEvents(this);
    // Replies delivered above may have posted new jobs, so pending() can be above 0 even when this
    // is true.
    return done;
}

} // namespace quorlet
