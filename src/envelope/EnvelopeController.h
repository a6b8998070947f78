#pragma once

#include "envelope/IEnvelopeSession.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QThread;

namespace quorlet {

// How an envelope call that makes something (a print, a PDF) ended.
struct EnvelopeOutcome
{
    bool ok = false;
    bool cancelled = false; // the user cancelled it: nothing was printed or written
    QString error;          // why not, when neither ok nor cancelled
};

// The office window's place as last read, or nothing when it could not be read.
using OfficePlace = std::optional<WordWindow>;

// The envelope session as the rest of the program uses it: every office call runs on one worker
// thread, which owns the session (made there by the factory), so the window never waits for the
// office. Calls return at once; their results come back on this object's thread, to the callback
// given with a context object (not called once the context is gone, like a queued slot), or as signals. Jobs run one at
// a time in the order given, except that a cell write still waiting is dropped when a later write covers the same
// cells.
//
// A call's deadline is the session's: a hung office fails its call on the worker, and this object
// says so (officeLost) on its own thread.
class EnvelopeController : public QObject
{
    Q_OBJECT
public:
    using SessionFactory = std::function<std::unique_ptr<IEnvelopeSession>()>;
    template <class T> using Reply = std::function<void(T)>;
    enum class Threading {
        OwnThread,    // the session lives on a worker thread of its own
        CallerThread, // jobs run at once on this object's thread: for fakes that record on a test's thread
    };
    // How long stop() waits for a running job before it cuts the office's calls short: a PDF of the
    // envelope is written in a few seconds even on a busy machine; a batch stops at its next page.
    static constexpr int StopGraceMs = 15000;

    explicit EnvelopeController(SessionFactory factory, Threading threading = Threading::OwnThread,
                                QObject* parent = nullptr);
    // stop(); the session is dropped without end().
    ~EnvelopeController() override;

    // Drops the session there is and starts a new one from the factory. Not Started: there is no
    // session afterwards.
    void start(QObject* context = nullptr, Reply<EnvelopeStart> done = {});
    bool hasSession() const { return m_hasSession; }

    // `failed` hears why the open document's sender block was not written (not when the office is lost).
    void setSender(const QStringList& lines, QObject* context = nullptr, Reply<QString> failed = {});
    void openDocument(const QString& path, QObject* context = nullptr, Reply<EnvelopeOpen> done = {});
    void closeDocument();
    // Cell writes: a failure comes back as writeFailed and to `failed` (why), or as officeLost.
    void writeCell(int row, const QString& text, QObject* context = nullptr, Reply<QString> failed = {});
    void writeRows(const QStringList& texts, QObject* context = nullptr, Reply<QString> failed = {});
    void activate();
    void setWindow(const WordWindow& window);
    // Reads the office window's place; officePlace() keeps the last one read.
    void readWindow(QObject* context = nullptr, Reply<OfficePlace> done = {});
    OfficePlace officePlace() const { return m_place; }
    void printFirstPage(const QString& printer, QObject* context, Reply<EnvelopeOutcome> done);
    void exportFirstPagePdf(const QString& pdfPath, QObject* context, Reply<EnvelopeOutcome> done);
    // Many envelopes at once, with batchProgress as copies and pages are made; cancelBatch() stops them.
    void printEnvelopes(const QList<QStringList>& envelopes, const QString& printer, QObject* context,
                        Reply<EnvelopeOutcome> done);
    void exportEnvelopesPdf(const QList<QStringList>& envelopes, const QString& pdfPath, QObject* context,
                            Reply<EnvelopeOutcome> done);
    void cancelBatch();
    bool batchRunning() const { return m_batches > 0; }
    void endHungOffice();
    // Reads the office window's place (into officePlace()) while the document still shows it, closes
    // the document when `closeDocument`, quits the office when nothing else is open in it, and drops
    // the session.
    void end(bool closeDocument = true);
    // Cancels a running batch, drops what waits, runs what was given before (end() say) and joins
    // the worker: a job still running after StopGraceMs has its office calls cut short. No job
    // runs after it, and no reply is given.
    void stop();

    // As the session reported it after its last call.
    OfficeLoss loss() const { return m_loss; }
    // Jobs given and not yet done.
    int pending() const { return m_pending; }

    // Waits (without an event loop) until every job given so far is done, at most `timeoutMs`; false
    // when time ran out. For the command line's one top-level wait and for tests.
    bool waitForIdle(int timeoutMs);

Q_SIGNALS:
    // The session starts an office, which takes a few seconds.
    void starting();
    // The user tried to close the envelope document in the office and was refused.
    void closeRefused();
    // A cell write failed for another reason than the office being lost.
    void writeFailed(const QString& error);
    // The office stopped answering or went away (once per session).
    void officeLost(const OfficeLoss& loss);
    // How far the running batch has got.
    void batchProgress(const quorlet::BatchProgress& progress);
    // No job is waiting or running any more.
    void idle();

private:
    struct Job;
    class Worker;
    // Queues `run` for the worker; `cells` marks a write of those rows (bit per row), which a later
    // write of the same rows may replace while it waits.
    void post(std::function<void(IEnvelopeSession*)> run, unsigned cells = 0, bool batch = false);
    void postWrite(unsigned cells, std::function<bool(IEnvelopeSession*, QString*)> write, QObject* context,
                   Reply<QString> failed);
    // On this object's thread, after a job: the session's loss and whether one is still there.
    void jobDone(const OfficeLoss& loss, bool hasSession);
    template <class T>
    void ask(std::function<T(IEnvelopeSession*)> call, T fallback, QObject* context, Reply<T> done, bool batch = false);
    void batch(std::function<bool(IEnvelopeSession*, QString*)> call, QObject* context, Reply<EnvelopeOutcome> done);

    SessionFactory m_factory;
    Threading m_threading;
    std::shared_ptr<Worker> m_worker;
    QThread* m_thread = nullptr;
    OfficeLoss m_loss;
    OfficePlace m_place;
    bool m_hasSession = false;
    bool m_stopped = false;
    int m_pending = 0;
    int m_batches = 0;
};

} // namespace quorlet

Q_DECLARE_METATYPE(quorlet::OfficeLoss)
Q_DECLARE_METATYPE(quorlet::BatchProgress)
