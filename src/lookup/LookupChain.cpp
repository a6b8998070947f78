#include "lookup/LookupChain.h"

#include <QStringList>

namespace quorlet {

namespace {

using Status = LookupResult::Status;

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
    default:
        return 0;
    }
}

QString withCorrections(const QString& text, bool corrected)
{
    return corrected ? LookupChain::tr("%1, with your corrections").arg(text) : text;
}

} // namespace

LookupChain::LookupChain(QObject* parent) : QObject(parent) {}

LookupChain::~LookupChain() = default;

void LookupChain::setSession(LookupSource source, std::unique_ptr<ISiteSession> session)
{
    m_sources[source].session = std::move(session);
    setLoggedIn(source, false);
}

ISiteSession* LookupChain::session(LookupSource source) const
{
    const auto it = m_sources.find(source);
    return it == m_sources.end() ? nullptr : it->second.session.get();
}

void LookupChain::setAddressBook(IAddressBook* book)
{
    m_book = book;
}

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

LoginResult LookupChain::login(LookupSource source, const QString& userName, const QString& password)
{
    const auto it = m_sources.find(source);
    if (it == m_sources.end() || !it->second.session) {
        LoginResult none;
        none.reason = tr("%1 is not available in this program").arg(lookupSourceName(source));
        return none;
    }
    if (m_busy) {
        LoginResult running;
        running.reason = tr("a lookup is still running");
        return running;
    }
    m_busy = true;
    m_running = source;
    const LoginResult result = it->second.session->login(userName, password);
    m_running.reset();
    m_busy = false;
    setLoggedIn(source, result.outcome == LoginResult::Outcome::LoggedIn);
    return result;
}

void LookupChain::logout(LookupSource source)
{
    const auto it = m_sources.find(source);
    if (it == m_sources.end() || !it->second.loggedIn)
        return;
    setLoggedIn(source, false);
    if (it->second.session)
        it->second.session->logout();
}

void LookupChain::logoutAll()
{
    for (const auto& [source, entry] : m_sources) {
        if (entry.loggedIn)
            logout(source);
    }
}

bool LookupChain::loggedIn(LookupSource source) const
{
    const auto it = m_sources.find(source);
    return it != m_sources.end() && it->second.session && it->second.loggedIn;
}

bool LookupChain::anyLoggedIn() const
{
    for (const auto& [source, entry] : m_sources) {
        if (entry.session && entry.loggedIn)
            return true;
    }
    return false;
}

bool LookupChain::busy() const
{
    if (m_busy)
        return true;
    for (const auto& [source, entry] : m_sources) {
        if (entry.session && entry.session->busy())
            return true;
    }
    return false;
}

void LookupChain::setLoggedIn(LookupSource source, bool loggedIn)
{
    Source& entry = m_sources[source];
    if (entry.loggedIn == loggedIn)
        return;
    entry.loggedIn = loggedIn;
    emit loginChanged(source, loggedIn);
}

ISiteSession* LookupChain::runningSession() const
{
    return m_running ? session(*m_running) : nullptr;
}

void LookupChain::abort()
{
    if (!m_busy)
        return;
    m_aborted = true;
    if (ISiteSession* running = runningSession())
        running->abort();
}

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
    StationAddress address = stored ? stored->address : StationAddress{};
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
        answer.storedAt = correction.correctedAt;
        answer.statusText = tr("from the address book, your corrections %1").arg(dayText(correction.correctedAt));
    }
    return answer;
}

ChainAnswer LookupChain::lookup(const QString& callsign)
{
    if (m_busy) {
        ChainAnswer refused;
        refused.statusText = tr("a lookup is still running");
        return refused;
    }
    m_busy = true;
    m_aborted = false;

    Attempts attempts;
    for (LookupSource source : std::as_const(m_order)) {
        if (!loggedIn(source))
            continue;
        attempts.asked = true;
        m_running = source;
        LookupResult result = session(source)->lookup(callsign);
        m_running.reset();
        if (m_aborted) {
            m_busy = false;
            m_aborted = false;
            ChainAnswer cancelled;
            cancelled.statusText = tr("lookup cancelled");
            return cancelled;
        }
        if (note(attempts, source, result)) {
            m_busy = false;
            return answerFrom(callsign, source, result, attempts);
        }
    }
    m_busy = false;
    return answerWithoutSource(callsign, attempts);
}

bool LookupChain::note(Attempts& attempts, LookupSource source, const LookupResult& result)
{
    // A source that claims the station but gives no address has not answered.
    const Status status = result.status == Status::Found && !result.address ? Status::NotFound : result.status;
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
    StationAddress address = *result.address;
    if (m_book) {
        StoredAnswer stored;
        stored.source = source;
        stored.address = address;
        stored.qsl = result.qsl;
        stored.answeredAt = QDateTime::currentDateTimeUtc();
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
    if (std::optional<ChainAnswer> stored = remembered(callsign)) {
        answer = std::move(*stored);
        if (attempts.failure == Status::NotFound || attempts.failure == Status::NoFullAddress) {
            // A source was reached but gave no address: say so before the book stands in.
            parts.append(failures);
            parts.append(answer.statusText);
        } else {
            parts.append((attempts.failure == Status::Unreachable ? tr("offline: %1") : tr("not logged in: %1"))
                             .arg(answer.statusText));
        }
    } else {
        answer.status = attempts.failure;
        parts.append(failures);
        if (!attempts.asked)
            parts.append(tr("not logged in to any lookup source"));
    }
    parts.append(attempts.notes);
    answer.statusText = parts.join(QStringLiteral("; "));
    return answer;
}

bool LookupChain::correct(const QString& callsign, AddressLine line, const QString& text)
{
    return m_book && m_book->storeCorrection(callsign, line, text);
}

bool LookupChain::forget(const QString& callsign)
{
    return m_book && m_book->forget(callsign);
}

} // namespace quorlet
