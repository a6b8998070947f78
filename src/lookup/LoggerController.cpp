/*
 * Turns what a logging program reports into background address lookups and DX call signals.
 * apply() checks the settings and opens or closes the listener, whose signals then drive the slots
 * that keep the state stateText() puts into words. A logged QSO is reduced to its home call, held
 * against the calls already asked and the book, queued in m_pending and handed by askNext() to the
 * chain. m_asking names the station in flight and doubles as the lock: while it is set, no second
 * lookup starts.
 */
#include "lookup/LoggerController.h"

#include "site/HomeCallsign.h"

#include <QLocale>
#include <QTimer>

#include <utility>

namespace quorlet {

using logger::LoggedQso;
using logger::LoggerClient;
using logger::StationStatus;

// apply() skips a restart when this says equal, so a field left out here could change without the
// listener noticing.
bool LoggerSettings::operator==(const LoggerSettings& other) const
{
    return listen == other.listen && protocol == other.protocol && address == other.address && port == other.port &&
           multicastGroup == other.multicastGroup && interfaceName == other.interfaceName;
}

// Stops at the first problem, so the result holds either options or an error, not both.
ListenChoice listenOptionsOf(const LoggerSettings& settings)
{
    ListenChoice choice;
    const std::optional<logger::Protocol> protocol = logger::protocolFromId(settings.protocol);
    if (!protocol) {
        choice.error = LoggerController::tr("%1 is no logging program this version knows.").arg(settings.protocol);
        return choice;
    }
    // Has to come before the cast to quint16, which wraps: 65536 would turn into 0, a value this
    // check lets through.
    if (settings.port < 0 || settings.port > 65535) {
        choice.error = LoggerController::tr("%1 is no UDP port: ports go from 1 to 65535.").arg(settings.port);
        return choice;
    }
    logger::ListenOptions options;
    options.protocol = *protocol;
    options.port = quint16(settings.port);
    options.interfaceName = settings.interfaceName.trimmed();
    const QString group = settings.multicastGroup.trimmed();
    // A group takes precedence over the address, which is then not read at all, so text left there
    // cannot fail the check.
    if (!group.isEmpty()) {
        options.multicastGroup = QHostAddress(group);
        if (options.multicastGroup.isNull() || !options.multicastGroup.isMulticast()) {
            choice.error = LoggerController::tr("%1 is no multicast group: those go from 224.0.0.0 to "
                                                "239.255.255.255.")
                               .arg(group);
            return choice;
        }
    } else {
        const QString address = settings.address.trimmed();
        // Empty text has to become localhost here: a QHostAddress made from it would be null and
        // refused just below.
        options.address = address.isEmpty() ? QHostAddress(QHostAddress::LocalHost) : QHostAddress(address);
        if (options.address.isNull()) {
            choice.error = LoggerController::tr("%1 is no IP address (such as 127.0.0.1).").arg(address);
            return choice;
        }
    }
    choice.options = options;
    return choice;
}

LoggerController::LoggerController(LookupChain& chain, QObject* parent) : QObject(parent), m_chain(chain)
{
    qRegisterMetaType<StationStatus>("quorlet::logger::StationStatus");
    qRegisterMetaType<LoggedQso>("quorlet::logger::LoggedQso");
    qRegisterMetaType<LoggerClient>("quorlet::logger::LoggerClient");
    connect(&m_listener, &logger::LoggerListener::stationChanged, this, &LoggerController::onStationChanged);
    connect(&m_listener, &logger::LoggerListener::qsoLogged, this, &LoggerController::onQsoLogged);
    connect(&m_listener, &logger::LoggerListener::clientHeard, this, &LoggerController::onClientHeard);
    connect(&m_listener, &logger::LoggerListener::clientClosed, this, &LoggerController::onClientClosed);
    // Stations logged while no source was logged in are asked once one is.
    connect(&m_chain, &LookupChain::loginChanged, this, [this](LookupSource, bool loggedIn) {
        if (loggedIn)
            askNext();
    });
}

LoggerController::~LoggerController()
{
    // The window may be half gone: nobody hears of what ends here.
    blockSignals(true);
    m_listener.close();
    // The chain cancels by priority, not by callsign, so this ends other background lookups too;
    // with nothing of its own in flight the controller leaves them alone.
    if (!m_asking.isEmpty())
        m_chain.cancel(LookupPriority::Background);
}

QString LoggerController::apply(const LoggerSettings& settings)
{
    // Equal settings still go through when listening is wanted but not running, which makes a
    // second apply() a retry after a failed start. m_applied lets the first call through even if
    // it brings the defaults.
    if (m_applied && settings == m_settings && (listening() || !settings.listen))
        return m_error;
    m_applied = true;
    m_settings = settings;
    m_error.clear();
    m_dxCalls.clear();
    m_closed.reset();
    if (!settings.listen) {
        m_listener.close();
        Q_EMIT stateChanged();
        return {};
    }
    const ListenChoice choice = listenOptionsOf(settings);
    if (choice.options)
        m_error = m_listener.listen(*choice.options);
    else {
        m_listener.close();
        m_error = choice.error;
    }
    Q_EMIT stateChanged();
    return m_error;
}

// Takes the front of the list, so it relies on the listener keeping the client heard last there.
std::optional<LoggerClient> LoggerController::connectedClient() const
{
    if (!listening())
        return std::nullopt;
    const QList<LoggerClient> clients = m_listener.clients();
    return clients.isEmpty() ? std::nullopt : std::optional<LoggerClient>(clients.constFirst());
}

// The order of the tests decides what shows: a client still connected hides one that closed, so
// with two programs running the end of one leaves the other displayed.
QString LoggerController::stateText() const
{
    if (!m_settings.listen)
        return tr("Logger off");
    if (!m_error.isEmpty() || !listening())
        return tr("Logger: not listening");
    const auto timeText = [](const QDateTime& at) {
        return QLocale::system().toString(at.toLocalTime().time(), QStringLiteral("HH:mm:ss"));
    };
    if (const std::optional<LoggerClient> client = connectedClient())
        return tr("%1, heard %2").arg(client->id, timeText(client->lastHeard));
    if (m_closed)
        return tr("%1 closed %2").arg(m_closed->id, timeText(m_closed->lastHeard));
    return tr("Logger: waiting on UDP %1").arg(localPort());
}

void LoggerController::onClientHeard(const LoggerClient&)
{
    m_closed.reset();
    Q_EMIT stateChanged();
}

void LoggerController::onClientClosed(const LoggerClient& client)
{
    // With its entry gone, the client's next status counts as new, so a program restarted on the
    // same station announces it again.
    m_dxCalls.remove(client.id);
    m_closed = client;
    Q_EMIT stateChanged();
}

void LoggerController::onStationChanged(const StationStatus& status)
{
    m_closed.reset();
    Q_EMIT stateChanged();
    const QString call = status.dxCall.trimmed().toUpper();
    // A change of band or mode alone, or the DX call cleared at a QSO's end, is no other station.
    const auto last = m_dxCalls.constFind(status.clientId);
    // A call, then an empty one, then the same call gives two signals: the empty text is stored
    // below without a signal, and the returning call differs from it.
    const bool changed = last == m_dxCalls.cend() ? !call.isEmpty() : *last != call;
    // Must follow the comparison above, since it overwrites the value `last` points at.
    m_dxCalls.insert(status.clientId, call);
    if (changed && !call.isEmpty())
        Q_EMIT dxCallChanged(call, status.clientId);
}

bool LoggerController::knownToBook(const QString& call) const
{
    const IAddressBook* book = m_chain.addressBook();
    if (!book)
        return false;
    const std::optional<StoredAnswer> stored = book->lastAnswer(call);
    // daysTo() counts midnights passed, not spans of 24 hours: 29 is still fresh, 30 is asked
    // again.
    return stored && stored->answeredAt.isValid() &&
           stored->answeredAt.daysTo(QDateTime::currentDateTimeUtc()) < kFreshDays;
}

void LoggerController::onQsoLogged(const LoggedQso& qso)
{
    m_closed.reset();
    Q_EMIT stateChanged();
    // The queue looks a portable call up by its home call: the book keeps the station under that.
    const QString home = homeCallsign(qso.call);
    if (home.isEmpty() || m_asked.contains(home))
        return;
    // Marked before the book is checked, and not unmarked later: a lookup that ends without an
    // address is not repeated for the station's next QSO. A cancelled one returns through
    // m_pending and does not pass here.
    m_asked.insert(home);
    if (knownToBook(home))
        return;
    m_pending.append(home);
    askNext();
}

// Called on a new entry, a login, a finished lookup and the retry timer, so it must do nothing
// when it cannot start; the station then stays in m_pending for the next call.
void LoggerController::askNext()
{
    // One at a time: the queue's lookups and the user's share the sources, and each source's
    // scheduler spaces the background ones out.
    if (!m_asking.isEmpty() || m_pending.isEmpty() || !m_chain.anyLoggedIn())
        return;
    m_asking = m_pending.takeFirst();
    m_chain.lookup(m_asking, LookupPriority::Background).then(this, [this](const ChainAnswer& answer) {
        // Releases the lock on both paths below, or the queue would stand still. It also happens
        // before the signal, so a slot reading pendingCount() no longer counts this station.
        const QString call = std::exchange(m_asking, QString());
        if (answer.cancelled) {
            // The queue cancels every background lookup when it stops: the station is asked again
            // shortly, not at once, so that a chain being shut down is not asked anew.
            m_pending.prepend(call);
            QTimer::singleShot(kRetryMs, this, &LoggerController::askNext);
            return;
        }
        {
            // Found alone does not prove a new entry: an answer taken from the book has that
            // status too, and a failed write shows only in addressBookError.
            const bool stored = answer.status == LookupResult::Status::Found && answer.address &&
                                !answer.fromAddressBook && answer.answeredBy && answer.addressBookError.isEmpty();
            if (stored)
                ++m_stored;
            Q_EMIT stationLookedUp(call, stored, answer.statusText);
        }
        askNext();
    });
}

} // namespace quorlet
