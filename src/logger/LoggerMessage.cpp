#include "logger/LoggerMessage.h"

#include "site/HomeCallsign.h"

#include <numeric>

namespace quorlet::logger {

QString protocolId(Protocol protocol)
{
    return protocol == Protocol::N1mm ? QStringLiteral("n1mm") : QStringLiteral("wsjtx");
}

std::optional<Protocol> protocolFromId(const QString& id)
{
    const QString text = id.trimmed();
    if (text.compare(u"wsjtx", Qt::CaseInsensitive) == 0)
        return Protocol::Wsjtx;
    if (text.compare(u"n1mm", Qt::CaseInsensitive) == 0)
        return Protocol::N1mm;
    return std::nullopt;
}

quint16 defaultPort(Protocol protocol)
{
    return protocol == Protocol::N1mm ? kN1mmDefaultPort : kWsjtxDefaultPort;
}

QString dropReasonName(DropReason reason)
{
    switch (reason) {
    case DropReason::Oversized:
        return QStringLiteral("oversized");
    case DropReason::Truncated:
        return QStringLiteral("truncated");
    case DropReason::BadLength:
        return QStringLiteral("bad length");
    case DropReason::BadMagic:
        return QStringLiteral("bad magic");
    case DropReason::BadSchema:
        return QStringLiteral("bad schema");
    case DropReason::Malformed:
        return QStringLiteral("malformed");
    }
    return QStringLiteral("unknown");
}

bool StationStatus::sameStation(const StationStatus& other) const
{
    return dxCall == other.dxCall && dxGrid == other.dxGrid && mode == other.mode &&
           dialFrequencyHz == other.dialFrequencyHz && deCall == other.deCall;
}

QString LoggedQso::homeCall() const
{
    return homeCallsign(call);
}

LoggerMessage LoggerMessage::dropped(DropReason reason)
{
    LoggerMessage m;
    m.kind = Kind::Dropped;
    m.drop = reason;
    return m;
}

quint64 DropCounts::total() const
{
    return std::accumulate(m_counts.begin(), m_counts.end(), quint64(0));
}

} // namespace quorlet::logger
