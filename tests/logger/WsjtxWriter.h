#pragma once

// Datagrams as WSJT-X's documentation of its UDP messages describes them, written with Qt's own
// QDataStream at the stream version each schema names (2: Qt 5.2, 3: Qt 5.4): an encoder apart from
// the reader under test, so that the two check each other.

#include "logger/LoggerMessage.h"

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>

namespace wsjtx {

constexpr quint32 kMagic = 0xadbccbda;

enum Type : quint32 {
    Heartbeat = 0,
    Status = 1,
    Decode = 2,
    Clear = 3,
    Reply = 4,
    QsoLogged = 5,
    Close = 6,
    Replay = 7,
    HaltTx = 8,
    FreeText = 9,
    WsprDecode = 10,
    Location = 11,
    LoggedAdif = 12,
    HighlightCallsign = 13,
};

// One message: the header written at once, the fields by <<. Text goes as utf8 (a QByteArray).
class Writer
{
public:
    Writer(quint32 type, const QString& id, quint32 schema = 3) : m_out(&m_bytes, QIODevice::WriteOnly)
    {
        m_out.setVersion(schema <= 2 ? QDataStream::Qt_5_2 : QDataStream::Qt_5_4);
        m_out << kMagic << schema << type << id.toUtf8();
    }

    Writer& operator<<(const QString& text)
    {
        m_out << text.toUtf8();
        return *this;
    }
    template <class T> Writer& operator<<(const T& value)
    {
        m_out << value;
        return *this;
    }
    QByteArray bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
    QDataStream m_out;
};

inline QByteArray heartbeat(const QString& id, quint32 maxSchema, const QString& version, const QString& revision,
                            quint32 schema = 3)
{
    return (Writer(Heartbeat, id, schema) << maxSchema << version << revision).bytes();
}

// Every field of today's Status, in order.
inline QByteArray status(const quorlet::logger::StationStatus& s, quint32 schema = 3)
{
    Writer w(Status, s.clientId, schema);
    w << quint64(s.dialFrequencyHz) << s.mode << s.dxCall << s.report << s.txMode << s.txEnabled << s.transmitting
      << s.decoding << quint32(1200) << quint32(1500) << s.deCall << s.deGrid << s.dxGrid << false << s.subMode << false
      << quint8(0) << quint32(0xffffffff) << quint32(15) << s.configurationName;
    return w.bytes();
}

// Every field of today's QSO Logged, in order.
inline QByteArray qsoLogged(const quorlet::logger::LoggedQso& q, quint32 schema = 3)
{
    Writer w(QsoLogged, q.clientId, schema);
    w << q.timeOff << q.call << q.grid << quint64(q.frequencyHz) << q.mode << q.rstSent << q.rstReceived << q.txPower
      << q.comments << q.name << q.timeOn << q.operatorCall << q.myCall << q.myGrid << q.exchangeSent
      << q.exchangeReceived;
    return w.bytes();
}

inline QByteArray close(const QString& id, quint32 schema = 3)
{
    return Writer(Close, id, schema).bytes();
}

inline QByteArray loggedAdif(const QString& id, const QByteArray& adif, quint32 schema = 3)
{
    return (Writer(LoggedAdif, id, schema) << adif).bytes();
}

// A record as WSJT-X writes it after its ADIF header.
inline QByteArray adifText(const QByteArray& record)
{
    return "\n<adif_ver:5>3.1.0\n<programid:6>WSJT-X\n<EOH>\n" + record + " <EOR>";
}

} // namespace wsjtx
