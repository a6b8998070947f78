#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

#include <array>
#include <optional>

namespace quorlet::logger {

// The logging programs heard: WSJT-X and the programs that speak its protocol (JTDX, MSHV), and N1MM
// Logger+'s contact broadcasts.
enum class Protocol { Wsjtx, N1mm };

constexpr quint16 kWsjtxDefaultPort = 2237;
constexpr quint16 kN1mmDefaultPort = 12060;

// The protocol's id as the settings keep it ("wsjtx", "n1mm"), and back; nothing for an unknown id.
QString protocolId(Protocol protocol);
std::optional<Protocol> protocolFromId(const QString& id);
quint16 defaultPort(Protocol protocol);

// Datagrams are read no further than this: real ones are a few hundred bytes, a logged ADIF record or
// an N1MM contact about two kilobytes. A larger one is dropped unread.
constexpr qsizetype kMaxDatagramSize = 32 * 1024;

// Why a datagram was dropped.
enum class DropReason {
    Oversized, // larger than kMaxDatagramSize
    Truncated, // ends inside a field
    BadLength, // a length that claims more bytes than the datagram has left
    BadMagic,  // not a WSJT-X datagram
    BadSchema, // a schema this reader does not know (only 2 and 3 are)
    Malformed, // fields that cannot be what they claim: XML that is not well-formed, a QSO without a call
};
constexpr int kDropReasonCount = 6;

// A short English name for logs and tests ("truncated").
QString dropReasonName(DropReason reason);

// The station on the air, from a WSJT-X Status: what the operator is working now.
struct StationStatus
{
    QString clientId;
    QString dxCall;
    QString dxGrid;
    QString mode;
    quint64 dialFrequencyHz = 0;
    QString deCall;
    QString deGrid;
    QString report;
    QString txMode;
    QString subMode;
    QString configurationName;
    bool txEnabled = false;
    bool transmitting = false;
    bool decoding = false;

    // The part a change of which matters to a listener: DX call and grid, mode, dial frequency, DE call.
    bool sameStation(const StationStatus& other) const;
};

// A QSO the logging program has just logged.
struct LoggedQso
{
    enum class Source {
        WsjtxQsoLogged, // WSJT-X "QSO Logged"
        WsjtxAdif,      // WSJT-X "Logged ADIF", read by the ADIF reader
        N1mmContact,    // N1MM <contactinfo>, or <contactreplace> (edited is then true)
    };

    QString clientId;
    Source source = Source::WsjtxQsoLogged;
    bool edited = false;
    QString call; // as logged: a portable call stays whole ("DL/W1ABC/P"); homeCall() gives the station
    QString grid;
    QString mode; // the submode where the log has one (FT4 rather than MFSK)
    quint64 frequencyHz = 0;
    QDateTime timeOn; // UTC; null when not sent or not readable
    QDateTime timeOff;
    QString rstSent;
    QString rstReceived;
    QString txPower;
    QString comments;
    QString name;
    QString qth;
    QString operatorCall;
    QString myCall;
    QString myGrid;
    QString exchangeSent;
    QString exchangeReceived;

    // The station's home call by the lookups' own rule ("DL/W1ABC/P" → "W1ABC"); empty when the call
    // holds none.
    QString homeCall() const;
};

// A logging program heard on the port.
struct LoggerClient
{
    QString id; // WSJT-X: its id ("WSJT-X", "WSJT-X - IC7300"); N1MM: "N1MM - <station name>"
    Protocol protocol = Protocol::Wsjtx;
    QString version; // from a WSJT-X Heartbeat
    QString revision;
    quint32 maxSchema = 0; // from a WSJT-X Heartbeat; 0 until one is heard
    QDateTime lastHeard;   // UTC, of the last datagram read from it
};

// What one datagram says.
struct LoggerMessage
{
    enum class Kind {
        Dropped,   // unreadable: `drop` says why
        Ignored,   // readable, of a kind that says nothing to us (decodes, N1MM radio changes, …)
        Heartbeat, // the program is there: `client`
        Status,    // `status`
        QsoLogged, // `qsos`, one or more
        Close,     // the program is closing
    };

    Kind kind = Kind::Ignored;
    DropReason drop = DropReason::Malformed;
    // The sender's id; empty for a dropped datagram and an ignored one whose id could not be read.
    QString clientId;
    LoggerClient client;
    StationStatus status;
    QList<LoggedQso> qsos;

    static LoggerMessage dropped(DropReason reason);
};

// Counts of the datagrams dropped, by reason.
class DropCounts
{
public:
    void add(DropReason reason) { ++m_counts[static_cast<std::size_t>(reason)]; }
    quint64 count(DropReason reason) const { return m_counts[static_cast<std::size_t>(reason)]; }
    quint64 total() const;

private:
    std::array<quint64, kDropReasonCount> m_counts{};
};

} // namespace quorlet::logger

Q_DECLARE_METATYPE(quorlet::logger::StationStatus)
Q_DECLARE_METATYPE(quorlet::logger::LoggedQso)
Q_DECLARE_METATYPE(quorlet::logger::LoggerClient)
Q_DECLARE_METATYPE(quorlet::logger::DropReason)
