/*
 * Looks a callsign up at the logged-in sources in a set order until one gives an address, and lets
 * the address book stand in when none does. lookup() opens a Run and step() asks one source;
 * note() then either accepts the answer, which answerFrom() stores and words, or records the
 * failure so that step() moves on. When the order is used up, answerWithoutSource() builds the
 * reply from the failures and the book. m_runs lists the runs still open and finish() takes them
 * out, so a late answer to an ended run is dropped. A source needs setSession() and then a
 * successful login() before it is asked.
 */
#include "lookup/LookupChain.h"

#include "country/PostalCountry.h"

#include <QPromise>
#include <QStringList>

#include <algorithm>

namespace quorlet {

namespace {

using Status = LookupResult::Status;

// The day is the user's, not UTC's: an answer stored at 23:30 UTC shows the following day at
// UTC+2.
QString dayText(const QDateTime& at)
{
    return at.toLocalTime().date().toString(Qt::ISODate);
}

// The most telling failure wins: a source that knows the station, then one that does not, then none reached.
int failureRank(Status status)
{
    switch (status) {
    case Status::NoFullAddress:
        return 3;
    case Status::NotFound:
        return 2;
    case Status::Unreachable:
        return 1;
    // Rank 0 cannot displace a failure already recorded, because note() asks for a strictly higher
    // rank.
    default:
        return 0;
    }
}

// The address with the country line the post needs: each source writes the country its own way ("USA",
// "ENGLAND", "Fed. Rep. of Germany"). The book keeps the source's words; the user's corrections go over this.
StationAddress withPostalCountry(StationAddress address)
{
    address.country = postalCountry(address.country);
    return address;
}

QString withCorrections(const QString& text, bool corrected)
{
    return corrected ? LookupChain::tr("%1, with your corrections").arg(text) : text;
}

} // namespace

// One lookup under way. Both m_runs and the continuation waiting at a source hold it, so it stays
// valid for that continuation even after finish() has taken it off the list.
struct LookupChain::Run
{
    QString callsign;
    LookupPriority priority = LookupPriority::Interactive;
    QList<LookupSource> order; // as it was when the lookup began
    int next = 0;              // the index in `order` of the next source to ask
    Attempts attempts;
    QPromise<ChainAnswer> promise;
};

LookupChain::LookupChain(QObject* parent) : QObject(parent) {}

LookupChain::~LookupChain()
{
    // The sessions go first, while the chain is whole: the runs waiting on them end as cancelled.
    m_closing = true;
    // m_closing has to be set by now: a continuation that runs because its scheduler goes away
    // tests it and ends the run instead of asking the next source.
    for (auto& [source, entry] : m_sources)
        entry.scheduler.reset();
    // Ends the runs that no continuation has ended, so that no caller keeps a future that never
    // finishes. The list is emptied first: finish() then refuses these runs and no promise is
    // completed twice.
    for (const std::shared_ptr<Run>& run : std::exchange(m_runs, {})) {
        ChainAnswer cancelled;
        cancelled.cancelled = true;
        cancelled.statusText = tr("lookup cancelled");
        run->promise.addResult(cancelled);
        run->promise.finish();
    }
}

// The old scheduler goes before the new one is made, and the source counts as logged out
// afterwards even if it was logged in before. A null session just removes the source from use.
void LookupChain::setSession(LookupSource source, std::unique_ptr<ISiteSession> session)
{
    Source& entry = m_sources[source];
    entry.scheduler.reset();
    if (session) {
        entry.scheduler = std::make_unique<SourceScheduler>(std::move(session));
        // setBackgroundInterval() reaches only the schedulers present when it is called, so a
        // later one gets the value here.
        entry.scheduler->setBackgroundInterval(m_backgroundIntervalMs);
    }
    setLoggedIn(source, false);
}

SourceScheduler* LookupChain::scheduler(LookupSource source) const
{
    const auto it = m_sources.find(source);
    return it == m_sources.end() ? nullptr : it->second.scheduler.get();
}

ISiteSession* LookupChain::session(LookupSource source) const
{
    const SourceScheduler* s = scheduler(source);
    return s ? s->session() : nullptr;
}

// The chain keeps a plain pointer and does not delete the book, which must live as long as it is
// set here. Null is allowed: lookups then run without storing, and correct() and forget() return
// false.
void LookupChain::setAddressBook(IAddressBook* book)
{
    m_book = book;
}

// A repeated source keeps its first place: A, B, A becomes A, B. Runs already started go on with
// the copy they took in lookup().
void LookupChain::setOrder(const QList<LookupSource>& order)
{
    m_order.clear();
    for (LookupSource source : order) {
        if (!m_order.contains(source))
            m_order.append(source);
    }
    if (m_order.isEmpty())
        m_order.append(LookupSource::QrzPage);
}

void LookupChain::setBackgroundInterval(int milliseconds)
{
    m_backgroundIntervalMs = std::max(0, milliseconds);
    for (auto& [source, entry] : m_sources) {
        if (entry.scheduler)
            entry.scheduler->setBackgroundInterval(m_backgroundIntervalMs);
    }
}

QFuture<LoginResult> LookupChain::login(LookupSource source, const QString& userName, const QString& password)
{
    SourceScheduler* const s = scheduler(source);
    if (!s) {
        LoginResult none;
        none.reason = tr("%1 is not available in this program").arg(lookupSourceName(source));
        return QtFuture::makeReadyFuture(none);
    }
    // The result reaches the caller unchanged; on the way the login flag follows it. A cancelled
    // login proves nothing about the session, so the flag stays as it was, while any other outcome
    // but LoggedIn clears it.
    return s->login(userName, password).then(this, [this, source](const LoginResult& result) {
        if (!m_closing && !isCancelled(result))
            setLoggedIn(source, result.outcome == LoginResult::Outcome::LoggedIn);
        return result;
    });
}

QFuture<void> LookupChain::logout(LookupSource source)
{
    SourceScheduler* const s = scheduler(source);
    if (!loggedIn(source) || !s)
        return QtFuture::makeReadyFuture();
    // Cleared before the source is told, so that no new lookup is sent there while the logout is
    // under way.
    setLoggedIn(source, false);
    return s->logout();
}

QFuture<void> LookupChain::logoutAll()
{
    QList<QFuture<void>> told;
    // logout() writes to the map being walked, which works because it changes a flag in an
    // existing entry and inserts none.
    for (const auto& [source, entry] : m_sources) {
        if (entry.loggedIn)
            told.append(logout(source));
    }
    if (told.isEmpty())
        return QtFuture::makeReadyFuture();
    return QtFuture::whenAll(told.begin(), told.end()).then([](const QList<QFuture<void>>&) {});
}

bool LookupChain::loggedIn(LookupSource source) const
{
    const auto it = m_sources.find(source);
    return it != m_sources.end() && it->second.scheduler && it->second.loggedIn;
}

bool LookupChain::anyLoggedIn() const
{
    for (const auto& [source, entry] : m_sources) {
        if (entry.scheduler && entry.loggedIn)
            return true;
    }
    return false;
}

// The schedulers are asked as well because logins and logouts pass through them without a run.
bool LookupChain::busy() const
{
    if (!m_runs.isEmpty())
        return true;
    for (const auto& [source, entry] : m_sources) {
        if (entry.scheduler && entry.scheduler->busy())
            return true;
    }
    return false;
}

void LookupChain::setLoggedIn(LookupSource source, bool loggedIn)
{
    Source& entry = m_sources[source];
    if (entry.loggedIn == loggedIn)
        return;
    // Set before the signal, since directly connected slots run inside it and may start a lookup
    // that reads the flag.
    entry.loggedIn = loggedIn;
    emit loginChanged(source, loggedIn);
}

void LookupChain::cancel(LookupPriority priority)
{
    // The runs end through their sources' cancelled answers; a run between two sources ends here.
    for (auto& [source, entry] : m_sources) {
        if (entry.scheduler)
            entry.scheduler->cancel(priority);
    }
    // Walks a copy because finish() removes runs from m_runs. A run its source has already ended
    // is ignored there.
    for (const std::shared_ptr<Run>& run : QList<std::shared_ptr<Run>>(m_runs)) {
        if (run->priority != priority)
            continue;
        ChainAnswer cancelled;
        cancelled.cancelled = true;
        cancelled.statusText = tr("lookup cancelled");
        finish(run, cancelled);
    }
}

void LookupChain::cancelLogin(LookupSource source)
{
    if (SourceScheduler* const s = scheduler(source))
        s->cancelLogins();
}

// The runs end before the schedulers are aborted, so an answer the abort brings back finds no run
// and cannot make step() ask the next source.
void LookupChain::abort()
{
    cancel(LookupPriority::Background);
    cancel(LookupPriority::Interactive);
    for (auto& [source, entry] : m_sources) {
        if (entry.scheduler)
            entry.scheduler->abort();
    }
}

// Answers from the book alone, without asking a source. Corrections with no stored answer are
// enough for a Found: the address then starts empty and holds just the corrected lines. Empty when
// there is no book, or neither of the two for this callsign.
std::optional<ChainAnswer> LookupChain::remembered(const QString& callsign) const
{
    if (!m_book)
        return std::nullopt;
    const std::optional<StoredAnswer> stored = m_book->lastAnswer(callsign);
    const StationCorrection correction = m_book->correction(callsign);
    if (!stored && correction.isEmpty())
        return std::nullopt;

    ChainAnswer answer;
    answer.status = Status::Found;
    answer.fromAddressBook = true;
    StationAddress address = stored ? withPostalCountry(stored->address) : StationAddress{};
    answer.corrected = applyCorrection(address, correction);
    answer.address = address;
    if (stored) {
        answer.qsl = stored->qsl;
        answer.answeredBy = stored->source;
        answer.storedAt = stored->answeredAt;
        answer.statusText = withCorrections(
            tr("from the address book, %1 %2").arg(lookupSourceName(stored->source), dayText(stored->answeredAt)),
            answer.corrected);
    } else {
        // answeredBy stays unset, as no source gave this address; the date is that of the
        // correction.
        answer.storedAt = correction.correctedAt;
        answer.statusText = tr("from the address book, your corrections %1").arg(dayText(correction.correctedAt));
    }
    return answer;
}

QFuture<ChainAnswer> LookupChain::lookup(const QString& callsign, LookupPriority priority)
{
    auto run = std::make_shared<Run>();
    run->callsign = callsign;
    run->priority = priority;
    run->order = m_order;
    run->promise.start();
    QFuture<ChainAnswer> future = run->promise.future();
    // Has to precede step(), which can finish the run at once when no source is logged in:
    // finish() ignores a run that is not listed, and the future would never end.
    m_runs.append(run);
    step(run);
    return future;
}

// Asks at most one source per call and is called again by that source's answer. With the order A,
// B, C and only B logged in, A is skipped and `next` is 2 when B is asked; should B fail, the next
// call skips C and falls through to the answer without a source.
void LookupChain::step(const std::shared_ptr<Run>& run)
{
    while (run->next < run->order.size()) {
        const LookupSource source = run->order.at(run->next++);
        if (!loggedIn(source))
            continue;
        run->attempts.asked = true;
        scheduler(source)
            ->lookup(run->callsign, run->priority)
            .then(this, [this, run, source](const LookupResult& result) {
                if (!m_runs.contains(run))
                    return; // ended meanwhile (cancelled)
                // A cancelled answer ends the whole run instead of counting as this source's
                // failure: neither the next source nor the book is tried.
                if (m_closing || isCancelled(result)) {
                    ChainAnswer cancelled;
                    cancelled.cancelled = true;
                    cancelled.statusText = tr("lookup cancelled");
                    finish(run, cancelled);
                    return;
                }
                if (note(run->attempts, source, result))
                    finish(run, answerFrom(run->callsign, source, result, run->attempts));
                else
                    step(run);
            });
        return;
    }
    finish(run, answerWithoutSource(run->callsign, run->attempts));
}

// A run can be ended by its source's answer or by cancel(); the first to arrive removes it and the
// second returns here, so the promise finishes once. It leaves the list first, so code woken by
// the future no longer finds it in busy().
void LookupChain::finish(const std::shared_ptr<Run>& run, const ChainAnswer& answer)
{
    if (!m_runs.removeOne(run))
        return;
    run->promise.addResult(answer);
    run->promise.finish();
}

// Files one source's answer under `attempts` and returns true only for a Found that has an
// address, which answerFrom() relies on when it dereferences it.
bool LookupChain::note(Attempts& attempts, LookupSource source, const LookupResult& result)
{
    // A source that claims the station but gives no address has not answered.
    const Status status = result.status == Status::Found && !result.address ? Status::NotFound : result.status;
    // Keeps the most telling failure whatever the order: Unreachable (1) followed by NotFound (2)
    // ends as NotFound, and so does the reverse.
    if (failureRank(status) > failureRank(attempts.failure))
        attempts.failure = status;
    const QString name = lookupSourceName(source);
    switch (status) {
    case Status::Found:
        return true;
    case Status::NotFound:
        attempts.notFound.append(name);
        break;
    case Status::NoFullAddress:
        // The first time, the source's remark goes into the notes, which show even when another
        // source finds the address. After that only its name is kept, and that shows only when no
        // source delivers.
        if (m_noFullAddressSaid.contains(static_cast<int>(source))) {
            attempts.noFullAddress.append(name);
        } else {
            m_noFullAddressSaid.insert(static_cast<int>(source));
            attempts.notes.append(source == LookupSource::QrzXml
                                      ? tr("%1: no full address without a subscription").arg(name)
                                      : tr("%1: no full address").arg(name));
        }
        break;
    case Status::Unreachable:
        attempts.unreachable.append(result.reason.isEmpty() ? tr("%1 unreachable").arg(name)
                                                            : tr("%1 unreachable (%2)").arg(name, result.reason));
        break;
    case Status::NotLoggedIn:
        // The source itself reports the session as over, so later lookups skip it until the next
        // login. The status ranks 0 and would not show as a failure, hence the note.
        setLoggedIn(source, false);
        attempts.notes.append(tr("%1: logged out, please log in again").arg(name));
        break;
    }
    return false;
}

ChainAnswer LookupChain::answerFrom(const QString& callsign, LookupSource source, const LookupResult& result,
                                    const Attempts& attempts)
{
    ChainAnswer answer;
    answer.status = Status::Found;
    answer.answeredBy = source;
    answer.qsl = result.qsl;
    StationAddress address = withPostalCountry(*result.address);
    if (m_book) {
        StoredAnswer stored;
        stored.source = source;
        // Taken from the result, not from `address`, so that the country wording and the
        // corrections are applied anew at each reading and are not frozen into the book.
        stored.address = *result.address;
        stored.qsl = result.qsl;
        stored.answeredAt = QDateTime::currentDateTimeUtc();
        // A failed write does not fail the lookup: the caller still gets the address, with the
        // book's error in the status text.
        if (!m_book->storeAnswer(callsign, stored))
            answer.addressBookError = m_book->lastError();
        answer.corrected = applyCorrection(address, m_book->correction(callsign));
    }
    answer.address = address;

    QStringList parts{withCorrections(lookupSourceName(source), answer.corrected)};
    parts.append(attempts.notes);
    if (!answer.addressBookError.isEmpty())
        parts.append(tr("the address book could not keep it: %1").arg(answer.addressBookError));
    answer.statusText = parts.join(QStringLiteral("; "));
    return answer;
}

ChainAnswer LookupChain::answerWithoutSource(const QString& callsign, const Attempts& attempts) const
{
    QStringList failures;
    if (!attempts.notFound.isEmpty())
        failures.append(tr("not found at %1").arg(attempts.notFound.join(QStringLiteral(", "))));
    if (!attempts.noFullAddress.isEmpty())
        failures.append(tr("no full address at %1").arg(attempts.noFullAddress.join(QStringLiteral(", "))));
    failures.append(attempts.unreachable);

    QStringList parts;
    ChainAnswer answer;
    // The book's answer keeps its status Found, so the failure at the sources survives only in the
    // text and in sourcesUnreachable.
    if (std::optional<ChainAnswer> stored = remembered(callsign)) {
        answer = std::move(*stored);
        if (attempts.failure == Status::NotFound || attempts.failure == Status::NoFullAddress) {
            // A source was reached but gave no address: say so before the book stands in.
            parts.append(failures);
            parts.append(answer.statusText);
        } else {
            // "Not logged in" covers two cases: no source was asked, or those asked replied that
            // the session was over.
            parts.append((attempts.failure == Status::Unreachable ? tr("offline: %1") : tr("not logged in: %1"))
                             .arg(answer.statusText));
        }
    } else {
        answer.status = attempts.failure;
        parts.append(failures);
        // Sources that were asked but found logged out have left their own note, so this is said
        // only when none was asked.
        if (!attempts.asked)
            parts.append(tr("not logged in to any lookup source"));
    }
    parts.append(attempts.notes);
    answer.statusText = parts.join(QStringLiteral("; "));
    // True only when no source asked got further than being unreachable: one unreachable and one
    // NotFound gives false. It is set even if the book supplied the address.
    answer.sourcesUnreachable = attempts.asked && attempts.failure == Status::Unreachable;
    return answer;
}

// Goes to the book alone; remembered() and answerFrom() read corrections at each call, so the next
// answer has it. False without a book, or when the book reports failure.
bool LookupChain::correct(const QString& callsign, AddressLine line, const QString& text)
{
    return m_book && m_book->storeCorrection(callsign, line, text);
}

bool LookupChain::forget(const QString& callsign)
{
    return m_book && m_book->forget(callsign);
}

} // namespace quorlet
