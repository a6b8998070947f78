#include "logger/LoggerListener.h"

#include "logger/DatagramReader.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QUdpSocket>

#include <algorithm>

namespace quorlet::logger {

namespace {

// The minute a QSO began or ended; WSJT-X's two reports of one QSO agree on it (the ADIF one drops
// the milliseconds).
qint64 minuteOf(const QDateTime& t)
{
    return t.toSecsSinceEpoch() / 60;
}

} // namespace

LoggerListener::LoggerListener(QObject* parent) : QObject(parent) {}

LoggerListener::~LoggerListener() = default;

QString LoggerListener::listen(const ListenOptions& options)
{
    close();
    m_options = options;
    m_clients.clear();
    m_drops = DropCounts();
    m_ignored = 0;
    m_duplicates = 0;

    auto* socket = new QUdpSocket(this);
    const bool multicast = !options.multicastGroup.isNull();
    bool bound = false;
    if (multicast) {
        if (!options.multicastGroup.isMulticast()) {
            delete socket;
            return tr("%1 is not a multicast group address.").arg(options.multicastGroup.toString());
        }
        const QHostAddress any = options.multicastGroup.protocol() == QAbstractSocket::IPv6Protocol
                                     ? QHostAddress(QHostAddress::AnyIPv6)
                                     : QHostAddress(QHostAddress::AnyIPv4);
        bound = socket->bind(any, options.port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint);
    } else {
        bound = socket->bind(options.address, options.port, QUdpSocket::DontShareAddress);
    }
    if (!bound) {
        const QString error = tr("Cannot listen on UDP port %1: %2").arg(options.port).arg(socket->errorString());
        delete socket;
        return error;
    }
    if (multicast) {
        QNetworkInterface networkInterface;
        if (!options.interfaceName.isEmpty()) {
            networkInterface = QNetworkInterface::interfaceFromName(options.interfaceName);
            if (!networkInterface.isValid()) {
                delete socket;
                return tr("There is no network interface named %1.").arg(options.interfaceName);
            }
        }
        const bool joined = networkInterface.isValid()
                                ? socket->joinMulticastGroup(options.multicastGroup, networkInterface)
                                : socket->joinMulticastGroup(options.multicastGroup);
        if (!joined) {
            const QString error = tr("Cannot join the multicast group %1: %2")
                                      .arg(options.multicastGroup.toString(), socket->errorString());
            delete socket;
            return error;
        }
    }
    m_socket = socket;
    connect(m_socket, &QUdpSocket::readyRead, this, &LoggerListener::onReadyRead);
    return {};
}

void LoggerListener::close()
{
    if (!m_socket)
        return;
    // Closing the socket leaves the group too.
    m_socket->disconnect(this);
    m_socket->close();
    m_socket->deleteLater();
    m_socket = nullptr;
}

bool LoggerListener::isListening() const
{
    return m_socket && m_socket->state() == QAbstractSocket::BoundState;
}

quint16 LoggerListener::localPort() const
{
    return m_socket ? m_socket->localPort() : 0;
}

QList<LoggerClient> LoggerListener::clients() const
{
    QList<LoggerClient> out;
    out.reserve(m_clients.size());
    for (const ClientState& state : m_clients)
        out.append(state.client);
    std::sort(out.begin(), out.end(),
              [](const LoggerClient& a, const LoggerClient& b) { return a.lastHeard > b.lastHeard; });
    return out;
}

std::optional<StationStatus> LoggerListener::status(const QString& clientId) const
{
    const auto it = m_clients.constFind(clientId);
    return it == m_clients.cend() ? std::nullopt : it->status;
}

void LoggerListener::onReadyRead()
{
    while (m_socket && m_socket->hasPendingDatagrams()) {
        // One byte more than is ever read, so that a larger datagram shows as such and is dropped; Qt
        // discards the rest of it.
        const QNetworkDatagram datagram = m_socket->receiveDatagram(kMaxDatagramSize + 1);
        if (!datagram.isValid())
            break;
        handleDatagram(datagram.data());
    }
}

LoggerListener::ClientState& LoggerListener::clientState(const QString& id, bool* isNew)
{
    auto it = m_clients.find(id);
    *isNew = it == m_clients.end();
    if (*isNew) {
        if (m_clients.size() >= kMaxClients) {
            const auto oldest =
                std::min_element(m_clients.begin(), m_clients.end(), [](const ClientState& a, const ClientState& b) {
                    return a.client.lastHeard < b.client.lastHeard;
                });
            m_clients.erase(oldest);
        }
        it = m_clients.insert(id, ClientState());
        it->client.id = id;
        it->client.protocol = m_options.protocol;
    }
    return *it;
}

bool LoggerListener::isDuplicate(const ClientState& state, const LoggedQso& qso) const
{
    if (!state.lastQso)
        return false;
    const LoggedQso& last = *state.lastQso;
    if (last.call.compare(qso.call, Qt::CaseInsensitive) != 0)
        return false;
    const bool sameOn = last.timeOn.isValid() && qso.timeOn.isValid() && minuteOf(last.timeOn) == minuteOf(qso.timeOn);
    const bool sameOff =
        last.timeOff.isValid() && qso.timeOff.isValid() && minuteOf(last.timeOff) == minuteOf(qso.timeOff);
    return sameOn || sameOff;
}

void LoggerListener::handleDatagram(QByteArrayView datagram)
{
    const LoggerMessage message = readDatagram(m_options.protocol, datagram);
    using Kind = LoggerMessage::Kind;
    if (message.kind == Kind::Dropped) {
        m_drops.add(message.drop);
        Q_EMIT datagramDropped(message.drop);
        return;
    }
    if (message.kind == Kind::Ignored)
        ++m_ignored;
    if (message.clientId.isEmpty() && message.kind == Kind::Ignored)
        return;

    bool isNew = false;
    ClientState& state = clientState(message.clientId, &isNew);
    state.client.lastHeard = QDateTime::currentDateTimeUtc();

    switch (message.kind) {
    case Kind::Close: {
        const LoggerClient closed = state.client;
        m_clients.remove(message.clientId);
        Q_EMIT clientClosed(closed);
        return;
    }
    case Kind::Heartbeat:
        if (m_options.protocol == Protocol::Wsjtx) {
            state.client.version = message.client.version;
            state.client.revision = message.client.revision;
            state.client.maxSchema = message.client.maxSchema;
        }
        Q_EMIT clientHeard(LoggerClient(state.client));
        return;
    default:
        break;
    }
    // Signals carry copies, and the program is looked up again after each: a slot may make the
    // listener forget it (listen again).
    if (isNew)
        Q_EMIT clientHeard(LoggerClient(state.client));

    if (message.kind == Kind::Status) {
        auto it = m_clients.find(message.clientId);
        if (it == m_clients.end())
            return;
        const bool changed = !it->status || !it->status->sameStation(message.status);
        it->status = message.status;
        if (changed)
            Q_EMIT stationChanged(message.status);
    } else if (message.kind == Kind::QsoLogged) {
        for (const LoggedQso& qso : message.qsos) {
            auto it = m_clients.find(message.clientId);
            if (it == m_clients.end())
                return;
            if (isDuplicate(*it, qso)) {
                ++m_duplicates;
                continue;
            }
            it->lastQso = qso;
            Q_EMIT qsoLogged(qso);
        }
    }
}

} // namespace quorlet::logger
