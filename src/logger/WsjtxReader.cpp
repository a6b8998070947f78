#include "logger/DatagramReader.h"

#include "log/LogReader.h"
#include "logger/TimeText.h"

#include <QTimeZone>
#include <QtEndian>

#include <cmath>

namespace quorlet::logger {

namespace {

constexpr quint32 kMagic = 0xadbccbda;
// A QByteArray's or QString's length that marks a null one.
constexpr quint32 kNullLength = 0xffffffff;

enum MessageType : quint32 {
    Heartbeat = 0,
    Status = 1,
    QsoLogged = 5,
    Close = 6,
    LoggedAdif = 12,
};

// Reads the stream's fields in order. The first failure sticks, as QDataStream's status does: every
// later read gives an empty value, so a message is read field after field and checked once.
class Cursor
{
public:
    explicit Cursor(QByteArrayView bytes) : m_bytes(bytes) {}

    bool ok() const { return !m_failure; }
    DropReason failure() const { return m_failure.value_or(DropReason::Malformed); }
    // More fields follow: an older sender may end a message early, at a field's end.
    bool more() const { return ok() && m_pos < m_bytes.size(); }

    quint8 u8() { return fixed<quint8>(); }
    bool boolean() { return u8() != 0; }
    quint32 u32() { return fixed<quint32>(); }
    qint32 i32() { return fixed<qint32>(); }
    quint64 u64() { return fixed<quint64>(); }
    qint64 i64() { return fixed<qint64>(); }

    // A QByteArray: its length, then that many bytes; null when the length says so.
    QByteArrayView bytes()
    {
        const quint32 size = u32();
        if (!ok() || size == kNullLength)
            return {};
        // Compared before anything is made: the length is the sender's word, the bytes left are ours.
        if (size > quint64(m_bytes.size() - m_pos)) {
            fail(DropReason::BadLength);
            return {};
        }
        const QByteArrayView out = m_bytes.sliced(m_pos, size);
        m_pos += size;
        return out;
    }

    // WSJT-X's "utf8": text sent as a QByteArray.
    QString utf8()
    {
        const QByteArrayView b = bytes();
        return b.isEmpty() ? QString() : QString::fromUtf8(b);
    }

    // A QString: its length in bytes, then UTF-16 big-endian.
    QString utf16()
    {
        const QByteArrayView b = bytes();
        if (b.size() % 2 != 0) {
            fail(DropReason::Malformed);
            return {};
        }
        QString out(b.size() / 2, Qt::Uninitialized);
        for (qsizetype i = 0; i < out.size(); ++i)
            out[i] = QChar(qFromBigEndian<quint16>(b.data() + 2 * i));
        return out;
    }

    // A QDateTime as Qt 5.2 and later stream it: QDate (Julian day), QTime (milliseconds since
    // midnight), the kind of time, then the offset or the time zone that kind asks for. Given in UTC; null
    // when the stream holds no readable time.
    QDateTime dateTime()
    {
        const qint64 julianDay = i64();
        const quint32 msecs = u32();
        const quint8 timeKind = u8();
        if (!ok())
            return {};
        const QDate date = QDate::fromJulianDay(julianDay);
        const QTime time = msecs < 24u * 3600 * 1000 ? QTime::fromMSecsSinceStartOfDay(int(msecs)) : QTime();
        // Beyond these the sender's clock is wrong, and Qt's arithmetic near its limits is not ours to test.
        const bool readable = date.isValid() && time.isValid() && date.year() >= 1900 && date.year() <= 2200;
        switch (timeKind) {
        case Qt::LocalTime:
            return readable ? QDateTime(date, time, Qt::LocalTime).toUTC() : QDateTime();
        case Qt::UTC:
            return readable ? QDateTime(date, time, Qt::UTC) : QDateTime();
        case Qt::OffsetFromUTC: {
            const qint32 offset = i32();
            constexpr qint32 kMaxOffset = 14 * 3600;
            if (!ok() || !readable || offset < -kMaxOffset || offset > kMaxOffset)
                return {};
            return QDateTime(date, time, Qt::OffsetFromUTC, offset).toUTC();
        }
        case Qt::TimeZone:
            return zoneDateTime(date, time, readable);
        default:
            // What follows the kind of time depends on it: the rest of the message cannot be found.
            fail(DropReason::Malformed);
            return {};
        }
    }

private:
    template <class T> T fixed()
    {
        if (!ok())
            return T();
        if (m_bytes.size() - m_pos < qsizetype(sizeof(T))) {
            fail(DropReason::Truncated);
            return T();
        }
        const T value = qFromBigEndian<T>(m_bytes.data() + m_pos);
        m_pos += sizeof(T);
        return value;
    }

    // Qt 5 streams a time zone as its IANA id, or a fixed offset as "OffsetFromUtc" and its fields.
    // WSJT-X sends none; an offset is used, a named zone is read past and its time left unread, so that
    // no sender's text makes us search the system's zone files.
    QDateTime zoneDateTime(QDate date, QTime time, bool readable)
    {
        const QString id = utf16();
        if (id != u"OffsetFromUtc")
            return {};
        utf16(); // the zone's id
        const qint32 offset = i32();
        utf16(); // name
        utf16(); // abbreviation
        i32();   // country
        utf16(); // comment
        constexpr qint32 kMaxOffset = 14 * 3600;
        if (!ok() || !readable || offset < -kMaxOffset || offset > kMaxOffset)
            return {};
        return QDateTime(date, time, Qt::OffsetFromUTC, offset).toUTC();
    }

    void fail(DropReason reason)
    {
        if (!m_failure)
            m_failure = reason;
    }

    QByteArrayView m_bytes;
    qsizetype m_pos = 0;
    std::optional<DropReason> m_failure;
};

LoggerMessage heartbeat(Cursor& in, const QString& id)
{
    LoggerMessage m;
    m.kind = LoggerMessage::Kind::Heartbeat;
    m.client.id = id;
    m.client.protocol = Protocol::Wsjtx;
    // Senders from before schema 3 do not send the field, and speak schema 2 at most.
    m.client.maxSchema = in.more() ? in.u32() : 2;
    if (in.more())
        m.client.version = in.utf8();
    if (in.more())
        m.client.revision = in.utf8();
    return m;
}

LoggerMessage status(Cursor& in, const QString& id)
{
    LoggerMessage m;
    m.kind = LoggerMessage::Kind::Status;
    StationStatus& s = m.status;
    s.clientId = id;
    s.dialFrequencyHz = in.u64();
    s.mode = in.utf8();
    s.dxCall = in.utf8();
    // Fields were added to the end over the years; an older sender stops early.
    if (in.more())
        s.report = in.utf8();
    if (in.more())
        s.txMode = in.utf8();
    if (in.more())
        s.txEnabled = in.boolean();
    if (in.more())
        s.transmitting = in.boolean();
    if (in.more())
        s.decoding = in.boolean();
    if (in.more())
        in.u32(); // Rx DF
    if (in.more())
        in.u32(); // Tx DF
    if (in.more())
        s.deCall = in.utf8();
    if (in.more())
        s.deGrid = in.utf8();
    if (in.more())
        s.dxGrid = in.utf8();
    if (in.more())
        in.boolean(); // Tx watchdog
    if (in.more())
        s.subMode = in.utf8();
    if (in.more())
        in.boolean(); // fast mode
    if (in.more())
        in.u8(); // special operation mode
    if (in.more())
        in.u32(); // frequency tolerance
    if (in.more())
        in.u32(); // T/R period
    if (in.more())
        s.configurationName = in.utf8();
    return m;
}

LoggerMessage qsoLogged(Cursor& in, const QString& id)
{
    LoggedQso q;
    q.clientId = id;
    q.source = LoggedQso::Source::WsjtxQsoLogged;
    q.timeOff = in.dateTime();
    q.call = in.utf8();
    if (in.more())
        q.grid = in.utf8();
    if (in.more())
        q.frequencyHz = in.u64();
    if (in.more())
        q.mode = in.utf8();
    if (in.more())
        q.rstSent = in.utf8();
    if (in.more())
        q.rstReceived = in.utf8();
    if (in.more())
        q.txPower = in.utf8();
    if (in.more())
        q.comments = in.utf8();
    if (in.more())
        q.name = in.utf8();
    if (in.more())
        q.timeOn = in.dateTime();
    if (in.more())
        q.operatorCall = in.utf8();
    if (in.more())
        q.myCall = in.utf8();
    if (in.more())
        q.myGrid = in.utf8();
    if (in.more())
        q.exchangeSent = in.utf8();
    if (in.more())
        q.exchangeReceived = in.utf8();
    if (in.ok() && q.call.trimmed().isEmpty())
        return LoggerMessage::dropped(DropReason::Malformed);
    LoggerMessage m;
    m.kind = LoggerMessage::Kind::QsoLogged;
    m.qsos.append(q);
    return m;
}

QDateTime adifTime(const QString& dateText, const QString& timeText)
{
    const QDate date = dateOfDigits(QStringView(dateText).trimmed());
    const QTime time = timeOfDigits(QStringView(timeText).trimmed());
    return date.isValid() && time.isValid() ? QDateTime(date, time, Qt::UTC) : QDateTime();
}

// ADIF's FREQ is in MHz.
quint64 adifFrequencyHz(const QString& text)
{
    bool ok = false;
    const double mhz = text.trimmed().toDouble(&ok);
    return ok && mhz > 0 && mhz < 1e7 ? quint64(std::llround(mhz * 1e6)) : 0;
}

LoggedQso qsoOfRecord(const adif::LogRecord& r, const QString& id)
{
    LoggedQso q;
    q.clientId = id;
    q.source = LoggedQso::Source::WsjtxAdif;
    q.call = r.value(u"CALL").trimmed();
    q.grid = r.value(u"GRIDSQUARE").trimmed();
    const QString submode = r.value(u"SUBMODE").trimmed();
    q.mode = submode.isEmpty() ? r.value(u"MODE").trimmed() : submode;
    q.frequencyHz = adifFrequencyHz(r.value(u"FREQ"));
    const QString date = r.value(u"QSO_DATE");
    const QString dateOff = r.value(u"QSO_DATE_OFF");
    q.timeOn = adifTime(date, r.value(u"TIME_ON"));
    q.timeOff = adifTime(dateOff.trimmed().isEmpty() ? date : dateOff, r.value(u"TIME_OFF"));
    q.rstSent = r.value(u"RST_SENT").trimmed();
    q.rstReceived = r.value(u"RST_RCVD").trimmed();
    q.txPower = r.value(u"TX_PWR").trimmed();
    q.comments = r.value(u"COMMENT");
    q.name = r.value(u"NAME").trimmed();
    q.qth = r.value(u"QTH").trimmed();
    q.operatorCall = r.value(u"OPERATOR").trimmed();
    q.myCall = r.value(u"STATION_CALLSIGN").trimmed();
    q.myGrid = r.value(u"MY_GRIDSQUARE").trimmed();
    q.exchangeSent = r.value(u"STX_STRING").trimmed();
    q.exchangeReceived = r.value(u"SRX_STRING").trimmed();
    return q;
}

LoggerMessage loggedAdif(Cursor& in, const QString& id)
{
    const QByteArrayView text = in.bytes();
    if (!in.ok())
        return LoggerMessage::dropped(in.failure());
    const adif::ReadResult read = adif::parseAdi(text.toByteArray());
    if (!read.ok())
        return LoggerMessage::dropped(DropReason::Malformed);
    LoggerMessage m;
    m.kind = LoggerMessage::Kind::QsoLogged;
    for (const adif::LogRecord& record : read.log.records) {
        LoggedQso q = qsoOfRecord(record, id);
        if (!q.call.isEmpty())
            m.qsos.append(q);
    }
    if (m.qsos.isEmpty())
        return LoggerMessage::dropped(DropReason::Malformed);
    return m;
}

} // namespace

LoggerMessage readWsjtxDatagram(QByteArrayView datagram)
{
    if (datagram.size() > kMaxDatagramSize)
        return LoggerMessage::dropped(DropReason::Oversized);
    Cursor in(datagram);
    const quint32 magic = in.u32();
    if (in.ok() && magic != kMagic)
        return LoggerMessage::dropped(DropReason::BadMagic);
    const quint32 schema = in.u32();
    if (in.ok() && schema != 2 && schema != 3)
        return LoggerMessage::dropped(DropReason::BadSchema);
    const quint32 type = in.u32();
    if (!in.ok())
        return LoggerMessage::dropped(in.failure());
    const QString id = in.utf8();

    LoggerMessage m;
    switch (type) {
    case Heartbeat:
        m = heartbeat(in, id);
        break;
    case Status:
        m = status(in, id);
        break;
    case QsoLogged:
        m = qsoLogged(in, id);
        break;
    case Close:
        m.kind = LoggerMessage::Kind::Close;
        break;
    case LoggedAdif:
        m = loggedAdif(in, id);
        break;
    default:
        // Decodes, replies, newer types: not ours, whatever follows the id.
        m.kind = LoggerMessage::Kind::Ignored;
        m.clientId = in.ok() ? id : QString();
        return m;
    }
    if (!in.ok())
        return LoggerMessage::dropped(in.failure());
    if (m.kind != LoggerMessage::Kind::Dropped)
        m.clientId = id;
    return m;
}

LoggerMessage readDatagram(Protocol protocol, QByteArrayView datagram)
{
    return protocol == Protocol::N1mm ? readN1mmDatagram(datagram) : readWsjtxDatagram(datagram);
}

} // namespace quorlet::logger
