#pragma once

#include "logger/LoggerListener.h"
#include "logger/LoggerMessage.h"
#include "lookup/LookupChain.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

namespace quorlet {

// Listening to a logging program as the settings keep it: texts as typed, checked when applied.
struct LoggerSettings
{
    bool listen = false;
    QString protocol = QStringLiteral("wsjtx"); // "wsjtx" or "n1mm"
    QString address = QStringLiteral("127.0.0.1");
    int port = logger::kWsjtxDefaultPort; // 0: a free port (tests)
    QString multicastGroup;               // empty: unicast on `address`
    QString interfaceName;                // the multicast group's interface; empty: the system's choice

    bool operator==(const LoggerSettings& other) const;
    bool operator!=(const LoggerSettings& other) const { return !(*this == other); }
};

// The settings as the listener takes them, or why they cannot be (an address that is none, a port out
// of range, a group that is no multicast group).
struct ListenChoice
{
    std::optional<logger::ListenOptions> options;
    QString error;
};
ListenChoice listenOptionsOf(const LoggerSettings& settings);

// What the program does with a logging program, without a window: it listens as the settings say,
// looks every logged QSO's station up in the background (behind the user's own lookups, at the
// sources' background pace, each station once a run) so that the address book has it before the card
// is owed, tells which program was heard last and when, and passes on the DX call the operator is
// working. Runs on the chain's thread; the chain must outlive it.
class LoggerController : public QObject
{
    Q_OBJECT
public:
    // A station the book has an answer for from a source within this many days is not asked again.
    static constexpr int kFreshDays = 30;
    // A lookup cancelled from elsewhere (the queue stopping its own) is asked again after this.
    static constexpr int kRetryMs = 1000;

    explicit LoggerController(LookupChain& chain, QObject* parent = nullptr);
    ~LoggerController() override;

    LoggerController(const LoggerController&) = delete;
    LoggerController& operator=(const LoggerController&) = delete;

    // Listens as the settings say (or stops); the same settings again change nothing. Returns an empty
    // text, or why it does not listen (also in error()).
    QString apply(const LoggerSettings& settings);
    const LoggerSettings& settings() const { return m_settings; }
    bool listening() const { return m_listener.isListening(); }
    quint16 localPort() const { return m_listener.localPort(); }
    QString error() const { return m_error; }

    // The program heard most recently and not closed since; none before one is heard.
    std::optional<logger::LoggerClient> connectedClient() const;
    // The last program that said it closes, while no other is heard.
    std::optional<logger::LoggerClient> closedClient() const { return m_closed; }
    // One short line for the window: "Logger off", "WSJT-X, heard 14:03:05", "WSJT-X closed 14:05:00"
    // (local time).
    QString stateText() const;

    // Stations waiting for the sources, and the one being asked.
    int pendingCount() const { return int(m_pending.size()) + (m_asking.isEmpty() ? 0 : 1); }
    // Stations the sources gave an address for this run (now in the book).
    int storedCount() const { return m_stored; }

Q_SIGNALS:
    // The operator works another station: `call` as the logger has it, `loggerName` its id ("WSJT-X").
    void dxCallChanged(const QString& call, const QString& loggerName);
    // What stateText() says changed, or the error.
    void stateChanged();
    // A logged station's lookup ended: stored in the book, or not (`statusText` says why).
    void stationLookedUp(const QString& call, bool stored, const QString& statusText);

private:
    void onStationChanged(const logger::StationStatus& status);
    void onQsoLogged(const logger::LoggedQso& qso);
    void onClientHeard(const logger::LoggerClient& client);
    void onClientClosed(const logger::LoggerClient& client);
    // True when the book holds a source's recent answer for the station.
    bool knownToBook(const QString& call) const;
    void askNext();

    LookupChain& m_chain;
    logger::LoggerListener m_listener;
    LoggerSettings m_settings;
    bool m_applied = false;
    QString m_error;
    QHash<QString, QString> m_dxCalls; // by client id, the DX call last passed on
    std::optional<logger::LoggerClient> m_closed;
    QSet<QString> m_asked; // home calls queued or asked this run
    QList<QString> m_pending;
    QString m_asking;
    int m_stored = 0;
};

} // namespace quorlet
