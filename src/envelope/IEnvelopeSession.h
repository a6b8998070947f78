#pragma once

#include "core/WordWindow.h"

#include <QList>
#include <QObject>

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

namespace quorlet {

struct EnvelopeStart
{
    enum class Status {
        Started,
        NotFound, // office not installed, not starting, or not answering in time
        TooOld,   // office older than the minimum major version
    };
    Status status = Status::NotFound;
    QString detail; // what went wrong, for the curious; not part of the numbered message
};

struct EnvelopeOpen
{
    enum class Status {
        Opened,     // open, and table 1 has at least 4 rows
        Missing,    // no file at the path; refused without a message
        InUse,      // another office that still runs has the file open; `error` names who
        Modified,   // this office has the file open with changes not saved: the user's, left alone
        NoTable,    // open in the office, but has no table
        ShortTable, // open in the office, but table 1 has fewer than 4 rows
        Failed,     // the office could not open it (damaged file, ...); `error` says why
    };
    Status status = Status::Failed;
    QString error;
    bool takenOver = false; // Opened: the office had it open already, unmodified (left by an earlier run)
};

// What became of the office during the session.
struct OfficeLoss
{
    enum class Kind {
        None,
        NotAnswering, // a call was not answered in time (the office hangs)
        Gone,         // the office went away (it crashed, or was ended)
    };
    Kind kind = Kind::None;
    QString detail;
};

// How far a batch of envelopes has got. The copies of the envelope page take about two thirds of the
// time, then the addresses are written, then the pages go out.
struct BatchProgress
{
    enum class Phase {
        Copying,    // the envelope page copied once per envelope, in steps of about the same length:
                    // `done` of `total` steps
        Addressing, // the addresses written into the copies: `done` of `total` envelopes
        Output,     // the pages going to the printer or into the PDF file; a print can no longer be cancelled
    };
    Phase phase = Phase::Copying;
    int done = 0;
    int total = 0;
};

// The envelope document in the word processor. Every call blocks until the office has answered, or
// the call's deadline has passed, so the program calls it only from the office worker's thread
// (EnvelopeController), the window and the command line alike.
// Errors are reasons ("the printer refused the job"), for the window to put into its sentence.
class IEnvelopeSession : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~IEnvelopeSession() override = default;

    // Attaches to the user's running office or starts one (visible) and checks its version.
    virtual EnvelopeStart start() = 0;
    // Checks the file (exists, not in use elsewhere; read-only is fine), opens `path` as the
    // envelope document and checks its first table. The caller closes any envelope document open
    // before (closeDocument).
    virtual EnvelopeOpen openDocument(const QString& path) = 0;
    // Replaces the text of the first table's cell (row, column 1) of the open envelope document.
    virtual bool writeCell(int row, const QString& text, QString* error = nullptr) = 0;
    // Replaces the texts of column 1 of rows 1 to texts.size() of that table, in one call. A session
    // that cannot write them at once writes them one by one (stopping at the first failure).
    virtual bool writeRows(const QStringList& texts, QString* error = nullptr);
    // The sender block, your return address: one line per paragraph of the block that a document marks
    // with the bookmark "QuorletSender", in the envelope document open now, in those opened later and in
    // the envelopes made from it. A document without that bookmark keeps its own, and so does every
    // document while `lines` is empty. The lines are kept even when the open document could not be
    // written (false, and `error` says why).
    virtual bool setSender(const QStringList& lines, QString* error = nullptr);
    QStringList sender() const { return m_sender; }
    // Closes the envelope document without saving and without asking; failures are ignored.
    virtual void closeDocument() = 0;
    // Brings the office window forward.
    virtual void activate() = 0;
    virtual void setWindow(const WordWindow& window) = 0;
    // Reads the office window's state and placement into `window`; an office that shows no window
    // leaves it as it was. False when the office cannot be asked.
    virtual bool window(WordWindow* window, QString* error = nullptr) = 0;
    // Prints one copy of page 1 of the envelope document on `printer` (a system queue name),
    // leaving the system's default printer alone.
    virtual bool printFirstPage(const QString& printer, QString* error = nullptr) = 0;
    // Several envelopes at once, for the QSL queue: each item holds the texts of column 1 of rows 1-4
    // (as writeRows takes them) for one destination. The envelope document open in the office is
    // left as it is: the pages are made in a hidden copy of it, page 1 once per destination, in
    // the order given.
    // Prints them on `printer` (a system queue name) as one print job, one page per destination,
    // leaving the system's default printer alone.
    virtual bool printEnvelopes(const QList<QStringList>& envelopes, const QString& printer, QString* error = nullptr);
    // Writes the same pages into one PDF file at `pdfPath` (replaced when it exists).
    virtual bool exportEnvelopesPdf(const QList<QStringList>& envelopes, const QString& pdfPath,
                                    QString* error = nullptr);
    // While printEnvelopes or exportEnvelopesPdf runs: told of each copy made, each envelope addressed
    // and the start of the output, on the calling thread. Set before the call.
    std::function<void(const BatchProgress& progress)> batchProgress;
    // Asks a running printEnvelopes or exportEnvelopesPdf to stop, from any thread: it stops at its
    // next copy or page, sends nothing to the printer and leaves no PDF behind, and fails. Holds until
    // clearCancel(), so that a request made just before the call starts still counts.
    void requestCancel() { m_cancel = true; }
    void clearCancel() { m_cancel = false; }
    bool cancelRequested() const { return m_cancel; }
    // Cuts every call waiting on the office short, from any thread; the office counts as lost
    // afterwards. For a program that must end while a long call runs.
    virtual void interrupt() {}
    // Writes page 1 of the open envelope document, as printFirstPage would print it, to a PDF file.
    virtual bool exportFirstPagePdf(const QString& pdfPath, QString* error = nullptr);
    // Drops the close guard, closes the envelope document, and quits the office when no other
    // document is open in it.
    virtual void end() = 0;

    // Every call is bounded in time. Once one finds the office not answering or gone, this says so
    // and every later call fails at once with its detail as the reason; window() then keeps the
    // placement it is given, and end() leaves the office alone.
    // A session whose office cannot be lost keeps the defaults.
    virtual OfficeLoss loss() const;
    // Ends an office that stopped answering (its unsaved work is lost, as in a crash), so that a new
    // one can start on its profile. Nothing for an office that answers or is gone.
    virtual void endHungOffice();

Q_SIGNALS:
    // The user tried to close the envelope document in the office and was refused.
    void closeRefused();
    // Sent by start() when no office runs yet and it starts one, which takes a few seconds.
    void starting();

private:
    QStringList m_sender;
    std::atomic<bool> m_cancel = false;
};

} // namespace quorlet
