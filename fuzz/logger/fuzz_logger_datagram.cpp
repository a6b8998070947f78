// Any datagram read as WSJT-X's and as N1MM's. Checked: a dropped datagram leaves nothing behind, a
// QSO logged always has a call and its sender's id, times come in UTC, a datagram larger than the
// limit or (WSJT-X) without the magic is dropped for that, and the datagram cut by its last byte is
// either dropped as cut short or read as the same kind: no reader takes more than it was given.

#include "logger/DatagramReader.h"

#include <QStringList>
#include <QtEndian>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace quorlet::logger;
using Kind = LoggerMessage::Kind;

namespace {

[[noreturn]] void fail(const char* why)
{
    std::fprintf(stderr, "fuzz_logger_datagram: %s\n", why);
    std::abort();
}

void checkMessage(const LoggerMessage& m)
{
    if (m.kind == Kind::Dropped) {
        if (!m.clientId.isEmpty() || !m.qsos.isEmpty() || !m.status.dxCall.isEmpty())
            fail("a dropped datagram left fields behind");
        return;
    }
    if ((m.kind == Kind::QsoLogged) == m.qsos.isEmpty())
        fail("QSOs without a QSO Logged, or none with one");
    for (const LoggedQso& q : m.qsos) {
        if (q.call.trimmed().isEmpty())
            fail("a QSO without a call");
        if (q.clientId != m.clientId)
            fail("a QSO of another program than the datagram's");
        for (const QDateTime& t : {q.timeOn, q.timeOff}) {
            if (t.isValid() && t.timeSpec() != Qt::UTC)
                fail("a QSO time not in UTC");
        }
    }
    if (m.kind == Kind::Status && m.status.clientId != m.clientId)
        fail("a status of another program than the datagram's");
}

// What an N1MM message says, field by field.
QStringList wordsOf(const LoggerMessage& m)
{
    QStringList words{QString::number(int(m.kind)), QString::number(int(m.drop)), m.clientId, m.client.id};
    for (const LoggedQso& q : m.qsos)
        words << q.call << q.grid << q.mode << QString::number(q.frequencyHz) << q.timeOn.toString(Qt::ISODate)
              << q.rstSent << q.rstReceived << q.txPower << q.comments << q.name << q.qth << q.operatorCall << q.myCall
              << q.exchangeSent << q.exchangeReceived << QString::number(q.edited);
    return words;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    const LoggerMessage wsjtx = readWsjtxDatagram(bytes);
    checkMessage(wsjtx);
    if (bytes.size() > kMaxDatagramSize && wsjtx.drop != DropReason::Oversized)
        fail("an oversized datagram was read");
    if (bytes.size() >= 4 && bytes.size() <= kMaxDatagramSize &&
        qFromBigEndian<quint32>(bytes.constData()) != 0xadbccbda &&
        (wsjtx.kind != Kind::Dropped || wsjtx.drop != DropReason::BadMagic))
        fail("a datagram without the magic was not dropped for it");
    if (wsjtx.kind != Kind::Dropped && !bytes.isEmpty()) {
        // A copy of its own size, so that a read past its end is the sanitizer's to see.
        const QByteArray cut = bytes.chopped(1);
        const LoggerMessage shorter = readWsjtxDatagram(cut);
        const bool cutShort = shorter.kind == Kind::Dropped &&
                              (shorter.drop == DropReason::Truncated || shorter.drop == DropReason::BadLength);
        if (!cutShort && shorter.kind != wsjtx.kind)
            fail("a datagram cut by a byte was read as another kind, or dropped for another reason");
    }

    const LoggerMessage n1mm = readN1mmDatagram(bytes);
    checkMessage(n1mm);
    if (bytes.size() > kMaxDatagramSize && n1mm.drop != DropReason::Oversized)
        fail("an oversized datagram was read");
    if (n1mm.kind == Kind::QsoLogged && n1mm.qsos.size() != 1)
        fail("an N1MM contact is one QSO");
    // The plain shape read without the XML reader says what the XML reader says.
    if (wordsOf(n1mm) != wordsOf(readN1mmDatagramWithXmlReader(bytes)))
        fail("an N1MM datagram read otherwise than by the XML reader");
    return 0;
}
