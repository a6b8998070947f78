#pragma once

#include "logger/LoggerMessage.h"

#include <QByteArrayView>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <optional>

class QUdpSocket;

namespace quorlet::logger {

struct ListenOptions
{
    Protocol protocol = Protocol::Wsjtx;
    // Unicast: the address listened on. The port is then ours alone, so that a port another program
    // holds is reported rather than shared: of several unicast listeners only one would hear anything.
    QHostAddress address = QHostAddress(QHostAddress::LocalHost);
    quint16 port = kWsjtxDefaultPort; // 0: a free port, see LoggerListener::localPort
    // Not null: the multicast group joined instead (224.0.0.1, 239.255.0.1). The port is then shared
    // with every other program listening to the group, and each hears every datagram.
    QHostAddress multicastGroup;
    // The interface the group is joined on ("lo", "eth0"); empty: the one the system picks.
    QString interfaceName;
};

// Hears the logging programs: WSJT-X (and the programs speaking its protocol) or N1MM Logger+. Each
// program is told apart by its id; what it says comes as typed signals, what cannot be read is
// counted. Lives on the thread that made it; reading a datagram takes microseconds.
class LoggerListener : public QObject
{
    Q_OBJECT

public:
    // Programs remembered at most; a sender making up ids cannot grow the list further: the one
    // heard longest ago is forgotten.
    static constexpr int kMaxClients = 16;

    explicit LoggerListener(QObject* parent = nullptr);
    ~LoggerListener() override;

    // Starts listening, after closing what listened before, with the programs heard and the counts
    // cleared. Returns an empty text, or why it cannot listen.
    QString listen(const ListenOptions& options);
    void close();
    bool isListening() const;
    // The port listened on (the one the system chose when 0 was asked for); 0 when not listening.
    quint16 localPort() const;
    const ListenOptions& options() const { return m_options; }

    const DropCounts& drops() const { return m_drops; }
    // Datagrams read and of no use to us (decodes, replies, newer message types).
    quint64 ignoredCount() const { return m_ignored; }
    // QSOs heard a second time: WSJT-X tells of every QSO twice, as QSO Logged and as Logged ADIF.
    quint64 duplicateCount() const { return m_duplicates; }

    // The programs heard and not closed since, the most recently heard first.
    QList<LoggerClient> clients() const;
    // The station last on the air at that program, if it told.
    std::optional<StationStatus> status(const QString& clientId) const;

Q_SIGNALS:
    // A program's station on the air changed: DX call or grid, mode, dial frequency or DE call (the
    // first Status of a program counts as a change). Status datagrams that change none of these,
    // such as the start and end of every decoding period, are not passed on.
    void stationChanged(const quorlet::logger::StationStatus& status);
    // A QSO logged, once even when the program tells of it twice.
    void qsoLogged(const quorlet::logger::LoggedQso& qso);
    // A program heard: its heartbeat (WSJT-X), its radio or application datagram (N1MM), or any
    // first datagram from it.
    void clientHeard(const quorlet::logger::LoggerClient& client);
    // A program said it closes; `client.lastHeard` is when.
    void clientClosed(const quorlet::logger::LoggerClient& client);
    void datagramDropped(quorlet::logger::DropReason reason);

private:
    struct ClientState
    {
        LoggerClient client;
        std::optional<StationStatus> status;
        std::optional<LoggedQso> lastQso;
    };

    void onReadyRead();
    void handleDatagram(QByteArrayView datagram);
    // The program's state, made when it is first heard (then `isNew` is set).
    ClientState& clientState(const QString& id, bool* isNew);
    bool isDuplicate(const ClientState& state, const LoggedQso& qso) const;

    ListenOptions m_options;
    QUdpSocket* m_socket = nullptr;
    QHash<QString, ClientState> m_clients;
    DropCounts m_drops;
    quint64 m_ignored = 0;
    quint64 m_duplicates = 0;
};

} // namespace quorlet::logger
