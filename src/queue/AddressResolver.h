#pragma once

#include "lookup/LookupChain.h"
#include "queue/Destinations.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

namespace quorlet::queue {

// Finds the addresses the log does not give, for the queue's destinations. start() lays the
// user's corrections over the log's addresses and gives the address book's answers at once; then
// the lookup sources are asked in the background, one destination at a time, at the chain's
// background priority: the user's own lookups go first, and each source's scheduler keeps the
// minimum interval (the services are shared by everyone). Sources are skipped while none is logged
// in; reach() says so, or that the sources could not be reached. A station whose looked-up QSL route names a manager
// gets no address of its own: its QSOs go to the manager, whose address is looked up in turn (book first, then the
// sources). Runs on the thread of the chain.
class AddressResolver : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDefaultMinimumIntervalMs = SourceScheduler::kDefaultBackgroundIntervalMs;

    // Whether the sources could be asked for the addresses the log and the book do not give.
    enum class Reach {
        Asked,       // a source answered, or no address had to be asked for
        NotLoggedIn, // addresses are missing and no source is logged in: none is asked
        Unreachable, // no source asked in this run could be reached (offline)
    };
    Q_ENUM(Reach)

    explicit AddressResolver(LookupChain& chain, QObject* parent = nullptr);
    ~AddressResolver() override;

    AddressResolver(const AddressResolver&) = delete;
    AddressResolver& operator=(const AddressResolver&) = delete;

    // Between the starts of two background lookups at a source (the chain's setting); 0 asks as fast
    // as the sources answer.
    void setMinimumInterval(int milliseconds);
    int minimumInterval() const;

    // Starts on these destinations (indexes in the signals are into this list; a station routed to
    // its manager keeps its index, which stands for the manager's destination from then on); a run
    // still going is cancelled first. The log's and the book's answers are signalled before this returns.
    void start(const QList<Destination>& destinations);
    // Ends the run at once: the running lookup is cancelled, no source is asked again.
    void cancel();
    bool running() const { return m_running; }
    // As the last run left it; an Unreachable stays, over later runs, until a source answers.
    Reach reach() const { return m_reach; }

    // The destinations with every address found so far, a routed station's QSOs in its manager's
    // destination (merged and sorted as the queue groups them).
    QList<Destination> destinations() const;

    // The words a destination's address came from: "log", "address book", a source's name.
    static QString sourceWords(const QString& source, bool corrected);

signals:
    // A destination got an address (the corrections laid over it), and where it came from.
    void destinationResolved(int index, const quorlet::StationAddress& address, const QString& source);
    // The sources gave no address for it; `reason` is the chain's status line.
    void destinationFailed(int index, const QString& reason);
    // The sources name `manager` as the QSL manager of the station destination at `index`, whose QSOs
    // now go to the manager's destination; its address comes by this index. `source` named it.
    void routedToManager(int index, const QString& manager, const QString& source);
    // `done` of the `total` destinations the sources are asked for.
    void progress(int done, int total);
    void finished(bool cancelled);
    void reachChanged(quorlet::queue::AddressResolver::Reach reach);

private:
    void askNext();
    // One more destination done: says so, then asks for the next one or ends the run.
    void advance();
    void finish(bool cancelled);
    void resolve(int index, const StationAddress& address, const QString& source);
    // Signals what the address book holds for the destination, if anything.
    void resolveFromBook(int index, bool fromLog);
    // A source's answer (or its failure) for the destination at `index`.
    void take(int index, const ChainAnswer& answer);
    void reroute(int index, const QString& manager, const QString& source);
    void setReach(Reach reach);

    LookupChain& m_chain;
    QList<Destination> m_destinations;
    QList<int> m_pending;   // indexes still to ask the sources for
    QList<bool> m_rerouted; // by index: now the destination of the station's manager
    // The sources' answers of this run by callsign: a manager of several stations is asked once.
    QHash<QString, ChainAnswer> m_answers;
    int m_total = 0;
    int m_done = 0;
    int m_run = 0; // counts the starts
    bool m_running = false;
    bool m_inLookup = false;
    bool m_cancelled = false;
    Reach m_reach = Reach::Asked;
    bool m_reached = false;      // a source answered in this run
    int m_unreachableInARow = 0; // answers that reached no source since the last that did
    QTimer m_timer;
};

} // namespace quorlet::queue
