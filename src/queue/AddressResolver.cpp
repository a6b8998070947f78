/*
 * Fills in the addresses of a list of destinations, first from the log and the address book, then
 * by asking the chain for one callsign after another. start() builds the list of pending indexes;
 * the timer calls askNext(), whose answer goes through take() and advance(), which arms the timer
 * again until finish() ends the run. Results are reported by index into the list given to start().
 * Slots may cancel the run or delete the resolver while an answer is handled, so that path checks
 * m_running and a QPointer after its signals.
 */
#include "queue/AddressResolver.h"

#include "lookup/LookupChain.h"

#include <QPointer>

#include <algorithm>

namespace quorlet::queue {

AddressResolver::AddressResolver(LookupChain& chain, QObject* parent) : QObject(parent), m_chain(chain)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &AddressResolver::askNext);
}

AddressResolver::~AddressResolver()
{
    // Nobody hears of the run any more: the owner may be half gone.
    blockSignals(true);
    // The run is marked as ended before the chain cancels, so a continuation that comes at once
    // returns without touching anything.
    const bool inLookup = m_inLookup;
    m_running = false;
    if (inLookup)
        m_chain.cancel(LookupPriority::Background);
}

void AddressResolver::setMinimumInterval(int milliseconds)
{
    // The pace is kept by the chain's schedulers; the resolver's own timer always runs with zero
    // delay.
    m_chain.setBackgroundInterval(milliseconds);
}

int AddressResolver::minimumInterval() const
{
    return m_chain.backgroundInterval();
}

QString AddressResolver::sourceWords(const QString& source, bool corrected)
{
    return corrected ? tr("%1, corrected").arg(source) : source;
}

void AddressResolver::start(const QList<Destination>& destinations)
{
    // A run still going ends first, with its own finished(true); the new run number then makes any
    // answer of it that comes later count as stale.
    cancel();
    ++m_run;
    m_destinations = destinations;
    m_pending.clear();
    m_rerouted = QList<bool>(m_destinations.size(), false);
    m_answers.clear();
    m_done = 0;
    m_cancelled = false;
    m_reached = false;
    m_unreachableInARow = 0;
    m_running = true;

    const QString logWords = QStringLiteral("log");
    // A log holds thousands of stations, the book mostly far fewer: it is asked about its own alone.
    const IAddressBook* book = m_chain.addressBook();
    // Without a book the set is empty and no destination is looked for in it. When the book cannot
    // list its stations there is no set at all, and each destination is tried against it.
    const std::optional<QSet<QString>> held = book ? book->stations() : std::optional<QSet<QString>>(QSet<QString>());
    for (int i = 0; i < m_destinations.size(); ++i) {
        const Destination& d = m_destinations.at(i);
        const bool inBook = !held || held->contains(d.callsign.trimmed().toUpper());
        // Read before resolve() can change the source to the corrected wording, which would no
        // longer compare equal.
        const bool fromLog = d.source == logWords;
        if (fromLog) {
            StationAddress address = d.address;
            if (inBook && applyCorrection(address, book->correction(d.callsign)))
                resolve(i, address, sourceWords(logWords, true));
            // A complete address from the log needs no source. Any other destination becomes
            // pending, even when the book fills it below, so that a source can give a newer
            // answer.
            if (!isIncomplete(address))
                continue;
        }
        if (inBook)
            resolveFromBook(i, fromLog);
        m_pending.append(i);
    }

    // Said while an address is missing that a source might give; an unreachable source stays said
    // until one answers.
    const bool missing =
        std::any_of(m_pending.cbegin(), m_pending.cend(), [this](int i) { return m_destinations.at(i).incomplete; });
    if (!m_chain.anyLoggedIn())
        setReach(missing ? Reach::NotLoggedIn : Reach::Asked);
    else if (!missing || m_reach == Reach::NotLoggedIn)
        setReach(Reach::Asked);

    // With no source logged in nothing can be asked: the run ends within start(), with what the
    // log and the book gave.
    m_total = m_chain.anyLoggedIn() ? int(m_pending.size()) : 0;
    if (m_total == 0) {
        m_pending.clear();
        finish(false);
        return;
    }
    emit progress(0, m_total);
    m_timer.start(0);
}

void AddressResolver::cancel()
{
    if (!m_running)
        return;
    m_cancelled = true;
    m_timer.stop();
    m_pending.clear();
    if (m_inLookup)
        m_chain.cancel(LookupPriority::Background); // its answer comes at once, as cancelled
    // The chain's cancelled answer may have ended the run already; this check keeps finished()
    // from going out twice.
    if (m_running)
        finish(true);
}

void AddressResolver::askNext()
{
    if (!m_running || m_inLookup)
        return;
    if (m_pending.isEmpty() || !m_chain.anyLoggedIn()) {
        if (!m_pending.isEmpty())
            setReach(Reach::NotLoggedIn); // logged out meanwhile
        finish(false);
        return;
    }

    const int index = m_pending.takeFirst();
    const QString callsign = m_destinations.at(index).callsign;
    // A callsign can come up again, as when several stations name one manager: the answer kept
    // from this run then serves without another request.
    if (const auto known = m_answers.constFind(callsign); known != m_answers.cend()) {
        QPointer<AddressResolver> alive(this);
        take(index, *known);
        if (alive && m_running)
            advance();
        return;
    }
    m_inLookup = true;
    const int run = m_run;
    m_chain.lookup(callsign, LookupPriority::Background)
        .then(this, [this, run, index, callsign](const ChainAnswer& answer) {
            // Checked before m_inLookup is cleared, since by now that flag may belong to a newer
            // run.
            if (run != m_run || !m_running)
                return; // the answer of a run that has ended
            m_inLookup = false;
            if (answer.cancelled || m_cancelled) {
                finish(true);
                return;
            }
            // Only a source's own answer with an address is kept for reuse; after a failure the
            // same callsign is asked again.
            if (answer.status == LookupResult::Status::Found && answer.address && !answer.fromAddressBook &&
                answer.answeredBy)
                m_answers.insert(callsign, answer);
            QPointer<AddressResolver> alive(this);
            take(index, answer);
            if (alive && m_running)
                advance();
        });
}

void AddressResolver::advance()
{
    QPointer<AddressResolver> alive(this);
    ++m_done;
    emit progress(m_done, m_total);
    if (!alive || !m_running)
        return; // cancelled from a slot
    if (m_pending.isEmpty())
        finish(false);
    else
        m_timer.start(0);
}

void AddressResolver::resolve(int index, const StationAddress& address, const QString& source)
{
    // Changed before the signal, so a slot that calls destinations() sees the new address.
    Destination& d = m_destinations[index];
    d.address = address;
    d.source = source;
    d.incomplete = isIncomplete(address);
    emit destinationResolved(index, address, source);
}

void AddressResolver::resolveFromBook(int index, bool fromLog)
{
    const std::optional<ChainAnswer> book = m_chain.remembered(m_destinations.at(index).callsign);
    if (!book || !book->address)
        return;
    // With no source named, the book holds corrections only. For a log address start() has already
    // laid those over it, so they are skipped here.
    if (book->answeredBy) {
        resolve(index, *book->address, sourceWords(tr("address book"), book->corrected));
    } else if (!fromLog) {
        // Corrections alone, with nothing from the log to lay them over.
        resolve(index, *book->address, sourceWords(tr("address book"), true));
    }
}

void AddressResolver::take(int index, const ChainAnswer& answer)
{
    // Offline: nothing reached since the run began, or the last few went nowhere (one lost request
    // is no reason to say so).
    constexpr int kUnreachableInARow = 3;
    // If the first answer of a run is unreachable, that is said at once. After one success, two
    // such answers in a row stay silent and the third is reported; any answer from a source that
    // was reached sets the count back to 0.
    if (answer.sourcesUnreachable) {
        if (!m_reached || ++m_unreachableInARow >= kUnreachableInARow)
            setReach(Reach::Unreachable);
    } else if (answer.status != LookupResult::Status::NotLoggedIn) {
        m_reached = true;
        m_unreachableInARow = 0;
        setReach(Reach::Asked);
    }
    // A stored answer counts as a failure here: the book was consulted before the source was
    // asked, so it brings nothing new.
    if (answer.status != LookupResult::Status::Found || !answer.address || answer.fromAddressBook ||
        !answer.answeredBy) {
        emit destinationFailed(index, answer.statusText);
        return;
    }
    if (answer.qsl) {
        // The station's own address is passed over when its cards go to a manager, who takes over
        // the index.
        if (const std::optional<QString> manager = managerOnRoute(m_destinations.at(index), answer.qsl->route)) {
            reroute(index, *manager, lookupSourceName(*answer.answeredBy));
            return;
        }
    }
    resolve(index, *answer.address, sourceWords(lookupSourceName(*answer.answeredBy), answer.corrected));
}

void AddressResolver::reroute(int index, const QString& manager, const QString& source)
{
    // The index now stands for the manager's destination of the station's QSOs; its address, if the
    // station's was found in the book or the log, is not the manager's.
    Destination& d = m_destinations[index];
    d.callsign = manager;
    d.manager = true;
    d.address = {};
    d.source.clear();
    d.incomplete = true;
    m_rerouted[index] = true;
    QPointer<AddressResolver> alive(this);
    emit routedToManager(index, manager, source);
    if (!alive || !m_running)
        return;
    resolveFromBook(index, false);
    if (!alive || !m_running)
        return;
    // The manager is asked next, under the same interval as any other destination.
    m_pending.prepend(index);
    // The station still counts as done in advance(), and the manager is one more to ask: 3 of 10
    // becomes 4 of 11.
    ++m_total;
}

QList<Destination> AddressResolver::destinations() const
{
    // Once something was rerouted, the result can be shorter and in another order, since routed
    // entries are merged in after the rest, so its positions need not match the indexes in the
    // signals.
    if (std::none_of(m_rerouted.cbegin(), m_rerouted.cend(), [](bool rerouted) { return rerouted; }))
        return m_destinations;
    QList<Destination> result;
    QList<Destination> routed;
    for (qsizetype i = 0; i < m_destinations.size(); ++i)
        (m_rerouted.value(i) ? routed : result).append(m_destinations.at(i));
    for (Destination& d : routed)
        mergeDestination(result, std::move(d));
    return result;
}

void AddressResolver::setReach(Reach reach)
{
    if (reach == m_reach)
        return;
    m_reach = reach;
    emit reachChanged(reach);
}

void AddressResolver::finish(bool cancelled)
{
    // The state is settled before the signal, so a slot may call start() again from it.
    m_running = false;
    m_inLookup = false;
    m_timer.stop();
    emit finished(cancelled);
}

} // namespace quorlet::queue
