/*
 * Checks the code that turns UDP datagrams from WSJT-X-style programs and N1MM into LoggerMessage
 * values. Sample structs are serialised by the wsjtx writer, or put into an XML template, then
 * read back and compared field by field as string lists, so that a mismatch names its position. Qt
 * Test runs a slot ending in _data first and then calls its partner once per row, with QFETCH
 * picking columns up by the names given there. Broken input is built by cutting or patching good
 * datagrams at computed offsets, so a change to the sample id or the field order moves those
 * offsets. The slots share no state and can run singly.
 */
#include "WsjtxWriter.h"
#include "logger/DatagramReader.h"
#include "logger/TimeText.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>
#include <QtEndian>
#include <QtTest>

using namespace quorlet::logger;
using Kind = LoggerMessage::Kind;

// addColumn and QFETCH need the enum known to the meta-type system, as n1mmKinds uses it for a
// column. The macro specialises a Qt template, so it has to stand outside the unnamed namespace
// below.
Q_DECLARE_METATYPE(LoggerMessage::Kind)

namespace {

// Returns a test file's bytes unchanged, without newline translation. An unreadable file ends the
// whole run through qFatal, because an empty array would look like a reader failure.
QByteArray fixture(const QString& name)
{
    // The directory macro must expand to a string literal, since it is joined to the slash by
    // literal concatenation at compile time.
    QFile file(QStringLiteral(QUORLET_TEST_DATA_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read fixture %s", qPrintable(name));
    return file.readAll();
}

// Four bytes in big-endian order, the default of QDataStream: 3 becomes 00 00 00 03. Used to build
// headers and lengths by hand that the writer would not produce.
QByteArray u32(quint32 value)
{
    // The buffer may start uninitialised because the next step overwrites exactly these four
    // bytes.
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian(value, out.data());
    return out;
}

// Builds one ADIF field. The length counts bytes, not characters: a name of José in UTF-8 gives
// <name:5>, since é takes two bytes. The trailing space lies outside the counted value.
QByteArray adif(const char* name, const QByteArray& value)
{
    return '<' + QByteArray(name) + ':' + QByteArray::number(value.size()) + '>' + value + ' ';
}

// The values differ from field to field where they can, so that two swapped fields show up in the
// comparison. The mode and the transmit mode are both FT8, so a swap of those two would go unseen.
StationStatus sampleStatus(const QString& id = QStringLiteral("WSJT-X"))
{
    StationStatus s;
    s.clientId = id;
    s.dialFrequencyHz = 14074000;
    s.mode = QStringLiteral("FT8");
    s.dxCall = QStringLiteral("DL/W1ABC/P");
    s.report = QStringLiteral("-12");
    s.txMode = QStringLiteral("FT8");
    s.txEnabled = true;
    s.decoding = true;
    s.deCall = QStringLiteral("DL1ABC");
    s.deGrid = QStringLiteral("JO62");
    s.dxGrid = QStringLiteral("FN42");
    s.subMode = QStringLiteral("A");
    s.configurationName = QStringLiteral("IC-7300");
    return s;
}

// Flattens a status for QCOMPARE, which then reports the index of the first difference. A field
// added to StationStatus is not tested until it is added here as well.
QStringList fieldsOf(const StationStatus& s)
{
    return {s.clientId,
            s.dxCall,
            s.dxGrid,
            s.mode,
            QString::number(s.dialFrequencyHz),
            s.deCall,
            s.deGrid,
            s.report,
            s.txMode,
            s.subMode,
            s.configurationName,
            QStringLiteral("%1%2%3").arg(s.txEnabled).arg(s.transmitting).arg(s.decoding)};
}

// The comment and the name hold non-ASCII letters so that a wrong text encoding shows, and timeOff
// carries 250 ms so that lost milliseconds show. The qth stays unset and is expected back empty.
LoggedQso sampleQso(const QString& id = QStringLiteral("WSJT-X"))
{
    LoggedQso q;
    q.clientId = id;
    q.timeOff = QDateTime(QDate(2026, 3, 14), QTime(12, 1, 15, 250), Qt::UTC);
    q.call = QStringLiteral("EA5XX");
    q.grid = QStringLiteral("IM99");
    q.frequencyHz = 14075500;
    q.mode = QStringLiteral("FT8");
    q.rstSent = QStringLiteral("-10");
    q.rstReceived = QStringLiteral("-12");
    q.txPower = QStringLiteral("50");
    q.comments = QStringLiteral("tnx für QSO");
    q.name = QStringLiteral("José");
    q.timeOn = QDateTime(QDate(2026, 3, 14), QTime(12, 0), Qt::UTC);
    q.operatorCall = QStringLiteral("DL2XYZ");
    q.myCall = QStringLiteral("DL1ABC");
    q.myGrid = QStringLiteral("JO62QM");
    q.exchangeSent = QStringLiteral("599 14");
    q.exchangeReceived = QStringLiteral("599 28");
    return q;
}

// The source and edited members are left out, so tests that care about them compare them
// separately. Times are written with milliseconds, as in 2026-03-14T12:01:15.250Z, and an invalid
// time becomes an empty string.
QStringList fieldsOf(const LoggedQso& q)
{
    return {q.clientId,
            q.call,
            q.grid,
            q.mode,
            QString::number(q.frequencyHz),
            q.timeOn.toString(Qt::ISODateWithMs),
            q.timeOff.toString(Qt::ISODateWithMs),
            q.rstSent,
            q.rstReceived,
            q.txPower,
            q.comments,
            q.name,
            q.qth,
            q.operatorCall,
            q.myCall,
            q.myGrid,
            q.exchangeSent,
            q.exchangeReceived};
}

// An N1MM contact with places for the root element, the call and the station name. The XML
// declaration must be the very first bytes, so nothing may come between the opening of the raw
// string and it. N1MM gives frequencies in tens of hertz: 1402512 is 14025120 Hz.
const char kContact[] = R"(<?xml version="1.0" encoding="utf-8"?>
<%1>
	<app>N1MM</app>
	<contestname>CQWWCW</contestname>
	<timestamp>2026-11-28 14:32:07</timestamp>
	<mycall>DL1ABC</mycall>
	<band>14</band>
	<rxfreq>1402512</rxfreq>
	<txfreq>1402512</txfreq>
	<operator>DL2XYZ</operator>
	<mode>CW</mode>
	<call>%2</call>
	<snt>599</snt>
	<rcv>599</rcv>
	<gridsquare>FN42</gridsquare>
	<exchange1>05</exchange1>
	<comment>fb sig</comment>
	<qth>Newington</qth>
	<name>Hiram</name>
	<power>100</power>
	<NetBiosName>SHACK-PC</NetBiosName>
	<StationName>%3</StationName>
	<ID>0f1e2d3c4b5a69788796a5b4c3d2e1f0</ID>
	<SentExchange>599 14</SentExchange>
</%1>
)";

// Fills the template; the root name goes into both the opening and the closing tag. The values are
// inserted without XML escaping, so a call or station holding & or < would give a malformed
// document.
QByteArray n1mm(const char* root, const QString& call = QStringLiteral("W1AW"),
                const QString& station = QStringLiteral("RUN1"))
{
    // The three-argument form of arg replaces the markers in one pass, so a percent sign inside a
    // value is not taken for a later marker.
    return QString::fromUtf8(kContact).arg(QString::fromLatin1(root), call, station).toUtf8();
}

} // namespace

// The readers of what logging programs send: every field in its place, every broken datagram
// dropped for the right reason.
class TestDatagramReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The two schema versions the reader accepts; brokenDatagramsAreDropped covers 0, 1 and 4,
    // which lie just outside them.
    void statusIsReadWhole_data()
    {
        QTest::addColumn<quint32>("schema");
        QTest::newRow("schema 2") << 2u;
        QTest::newRow("schema 3") << 3u;
    }
    void statusIsReadWhole()
    {
        QFETCH(quint32, schema);
        // The writer gets the row's schema, while the expected fields stay the same for both.
        const LoggerMessage m = readWsjtxDatagram(wsjtx::status(sampleStatus(), schema));
        QCOMPARE(m.kind, Kind::Status);
        QCOMPARE(m.clientId, QStringLiteral("WSJT-X"));
        QCOMPARE(fieldsOf(m.status), fieldsOf(sampleStatus()));
    }

    // A heartbeat names the program and the newest schema it speaks; a close carries nothing but
    // the id.
    void heartbeatAndClose()
    {
        LoggerMessage m = readWsjtxDatagram(
            wsjtx::heartbeat(QStringLiteral("JTDX"), 3, QStringLiteral("2.2.159"), QStringLiteral("r1a2b")));
        QCOMPARE(m.kind, Kind::Heartbeat);
        QCOMPARE(m.clientId, QStringLiteral("JTDX"));
        // The extra parentheses keep the commas inside the braces from being taken as further
        // macro arguments.
        QCOMPARE((QStringList{m.client.id, m.client.version, m.client.revision}),
                 (QStringList{QStringLiteral("JTDX"), QStringLiteral("2.2.159"), QStringLiteral("r1a2b")}));
        QCOMPARE(m.client.maxSchema, 3u);

        // Before schema 3 a heartbeat had no schema field, and its sender spoke schema 2 at most.
        m = readWsjtxDatagram(wsjtx::Writer(wsjtx::Heartbeat, QStringLiteral("old"), 2).bytes());
        QCOMPARE(m.kind, Kind::Heartbeat);
        QCOMPARE(m.client.maxSchema, 2u);
        // Compares equal to an empty string as well as a null one, so this accepts either for a
        // version that was not sent.
        QCOMPARE(m.client.version, QString());

        // The id is kept whole, with the part after the dash, since that part tells apart two
        // instances of one program.
        m = readWsjtxDatagram(wsjtx::close(QStringLiteral("WSJT-X - IC7300")));
        QCOMPARE(m.kind, Kind::Close);
        QCOMPARE(m.clientId, QStringLiteral("WSJT-X - IC7300"));
    }

    // The times as Qt streams them in each kind of time (local, UTC, offset, zone), given back in UTC.
    void qsoLoggedIsReadWhole_data()
    {
        // The sent time and the expected time are separate columns because the reader may give
        // back an invalid time for a valid one.
        QTest::addColumn<quint32>("schema");
        QTest::addColumn<QDateTime>("timeOff");
        QTest::addColumn<QDateTime>("expected");
        const QDate day(2026, 3, 14);
        const QDateTime utc(day, QTime(12, 1, 15, 250), Qt::UTC);
        QTest::newRow("UTC, schema 2") << 2u << utc << utc;
        QTest::newRow("UTC, schema 3") << 3u << utc << utc;
        // 14:01:15.250 at 7200 seconds east of UTC is 12:01:15.250 UTC, the same instant as in the
        // rows above.
        QTest::newRow("offset from UTC") << 3u << QDateTime(day, QTime(14, 1, 15, 250), Qt::OffsetFromUTC, 7200) << utc;
        // 13:01:15.250 less the zone's 3600 seconds gives 12:01:15.250 UTC again. Qt streams a
        // time zone in another form than a plain offset, which makes this a case of its own.
        QTest::newRow("fixed-offset zone") << 3u << QDateTime(day, QTime(13, 1, 15, 250), QTimeZone(3600)) << utc;
        // Derived from the UTC value, so the row holds whatever time zone the test machine is set
        // to.
        QTest::newRow("local time") << 3u << utc.toLocalTime() << utc;
        // A named zone is read past, its time not looked up.
        QTest::newRow("named zone") << 3u << QDateTime(day, QTime(13, 1), QTimeZone("Europe/Berlin")) << QDateTime();
        // In this row and the next the time comes back invalid, but the contact itself is still
        // expected: a time that cannot be used does not drop the datagram.
        QTest::newRow("null") << 3u << QDateTime() << QDateTime();
        QTest::newRow("year 30000") << 3u << QDateTime(QDate(30000, 1, 1), QTime(0, 0), Qt::UTC) << QDateTime();
    }
    void qsoLoggedIsReadWhole()
    {
        QFETCH(quint32, schema);
        QFETCH(QDateTime, timeOff);
        QFETCH(QDateTime, expected);
        LoggedQso sent = sampleQso();
        sent.timeOff = timeOff;
        const LoggerMessage m = readWsjtxDatagram(wsjtx::qsoLogged(sent, schema));
        QCOMPARE(m.kind, Kind::QsoLogged);
        QCOMPARE(m.qsos.size(), 1);
        const LoggedQso& q = m.qsos.first();
        QCOMPARE(q.source, LoggedQso::Source::WsjtxQsoLogged);
        QCOMPARE(q.timeOff, expected);
        // QDateTime comparison looks at the instant and would accept an equal time in another
        // zone, so the UTC spec needs its own check. An invalid QDateTime reports local time,
        // hence the condition.
        if (expected.isValid())
            QCOMPARE(q.timeOff.timeSpec(), Qt::UTC);
        // Apart from the time that the row replaces, the contact must match what was sent, which
        // also proves that the bytes of the time were consumed exactly and the next field starts
        // in the right place.
        sent.timeOff = expected;
        QCOMPARE(fieldsOf(q), fieldsOf(sent));
    }

    // Older programs send fewer fields, newer ones more: both are read.
    void olderAndNewerSenders()
    {
        // This status stops after the DX call, at a field's end. The fields that were never sent
        // must come back empty instead of causing a drop.
        LoggerMessage m = readWsjtxDatagram((wsjtx::Writer(wsjtx::Status, QStringLiteral("old"))
                                             << quint64(7074000) << QStringLiteral("JT65") << QStringLiteral("K1ABC"))
                                                .bytes());
        QCOMPARE(m.kind, Kind::Status);
        QCOMPARE((QStringList{m.status.dxCall, m.status.mode, m.status.deCall, m.status.dxGrid}),
                 (QStringList{QStringLiteral("K1ABC"), QStringLiteral("JT65"), QString(), QString()}));
        QCOMPARE(m.status.dialFrequencyHz, quint64(7074000));

        const LoggedQso full = sampleQso();
        // The contact stops after the name, before timeOn. The cast fixes the frequency at eight
        // bytes on the wire, because the width streamed follows from the C++ type.
        m = readWsjtxDatagram((wsjtx::Writer(wsjtx::QsoLogged, QStringLiteral("old"))
                               << full.timeOff << full.call << full.grid << quint64(full.frequencyHz) << full.mode
                               << full.rstSent << full.rstReceived << full.txPower << full.comments << full.name)
                                  .bytes());
        QCOMPARE(m.kind, Kind::QsoLogged);
        QCOMPARE(m.qsos.first().name, full.name);
        QCOMPARE(m.qsos.first().timeOn, QDateTime());
        QCOMPARE(m.qsos.first().myCall, QString());

        // Fields a later version appends are not ours to know.
        const QByteArray newer = wsjtx::status(sampleStatus()) + u32(3) + "new" + u32(7);
        // The appended bytes are a string with its length in front, then a bare integer. Neither
        // may disturb the fields before them or count as an error.
        m = readWsjtxDatagram(newer);
        QCOMPARE(m.kind, Kind::Status);
        QCOMPARE(fieldsOf(m.status), fieldsOf(sampleStatus()));
    }

    // A logged ADIF datagram is a client id followed by ADIF text. The id must come from the
    // datagram, while the contact's fields come from the record.
    void loggedAdifIsReadByTheLogReader()
    {
        const QByteArray record =
            adif("call", "DL/W1ABC/P") + adif("gridsquare", "FN42") + adif("mode", "MFSK") + adif("submode", "FT4") +
            adif("rst_sent", "-05") + adif("rst_rcvd", "+02") + adif("qso_date", "20260314") +
            adif("time_on", "235930") + adif("qso_date_off", "20260315") + adif("time_off", "0001") +
            adif("band", "20m") + adif("freq", "14.080000") + adif("station_callsign", "DL1ABC") +
            adif("my_gridsquare", "JO62QM") + adif("name", "Jos\xC3\xA9") + adif("comment", "TNX 73");
        // The record is wrapped by adifText before sending; the broken-datagram rows use the same
        // helper when the text itself should be well formed.
        const LoggerMessage m = readWsjtxDatagram(wsjtx::loggedAdif(QStringLiteral("WSJT-X"), wsjtx::adifText(record)));
        QCOMPARE(m.kind, Kind::QsoLogged);
        QCOMPARE(m.qsos.size(), 1);
        const LoggedQso& q = m.qsos.first();
        QCOMPARE(q.source, LoggedQso::Source::WsjtxAdif);
        LoggedQso expected;
        expected.clientId = QStringLiteral("WSJT-X");
        expected.call = QStringLiteral("DL/W1ABC/P");
        expected.grid = QStringLiteral("FN42");
        // The submode is more exact than the mode, so MFSK with submode FT4 is expected as FT4.
        expected.mode = QStringLiteral("FT4");
        // ADIF gives the frequency in MHz: 14.080000 becomes 14080000 Hz. The record also has a
        // band, but the stated frequency is what must come through.
        expected.frequencyHz = 14080000;
        expected.timeOn = QDateTime(QDate(2026, 3, 14), QTime(23, 59, 30), Qt::UTC);
        // The contact runs over midnight, so the end needs its own date. Its time has four digits,
        // and 0001 reads as 00:01:00.
        expected.timeOff = QDateTime(QDate(2026, 3, 15), QTime(0, 1), Qt::UTC);
        expected.rstSent = QStringLiteral("-05");
        expected.rstReceived = QStringLiteral("+02");
        expected.myCall = QStringLiteral("DL1ABC");
        expected.myGrid = QStringLiteral("JO62QM");
        expected.name = QStringLiteral("José");
        expected.comments = QStringLiteral("TNX 73");
        QCOMPARE(fieldsOf(q), fieldsOf(expected));
        // The lookups' own rule gives the station of a portable call.
        QCOMPARE(q.homeCall(), QStringLiteral("W1ABC"));
    }

    // Message types that are recognised as WSJT-X traffic but hold nothing to log. They must come
    // out as Ignored, which differs from Dropped: the datagram is not at fault.
    void otherTypesAreIgnored_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<QString>("clientId");
        const QString id = QStringLiteral("WSJT-X");
        // The numbers are cast because the stream operator chosen by the type decides how many
        // bytes go out.
        QTest::newRow("decode") << (wsjtx::Writer(wsjtx::Decode, id)
                                    << true << QTime(12, 0) << qint32(-12) << 0.2 << quint32(1500)
                                    << QStringLiteral("~") << QStringLiteral("CQ K1ABC FN42") << false << false)
                                       .bytes()
                                << id;
        QTest::newRow("clear") << wsjtx::Writer(wsjtx::Clear, id).bytes() << id;
        QTest::newRow("replay") << wsjtx::Writer(wsjtx::Replay, id).bytes() << id;
        QTest::newRow("WSPR decode") << (wsjtx::Writer(wsjtx::WsprDecode, id) << true).bytes() << id;
        QTest::newRow("highlight") << wsjtx::Writer(wsjtx::HighlightCallsign, id).bytes() << id;
        QTest::newRow("a newer type") << (wsjtx::Writer(99, id) << quint64(1)).bytes() << id;
        // Whatever a type we do not read holds, its id included, is not ours to judge.
        QTest::newRow("a newer type, id cut") << (wsjtx::Writer(99, id).bytes().chopped(2)) << QString();
    }
    void otherTypesAreIgnored()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(QString, clientId);
        const LoggerMessage m = readWsjtxDatagram(datagram);
        QCOMPARE(m.kind, Kind::Ignored);
        QCOMPARE(m.clientId, clientId);
    }

    // A cut inside a fixed-size value is Truncated, while a string length larger than the bytes
    // left is BadLength. Most rows start from a good datagram and change one thing, so the reason
    // can come from nowhere else.
    void brokenDatagramsAreDropped_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<DropReason>("reason");
        const QByteArray magic = u32(wsjtx::kMagic);
        const QByteArray status = wsjtx::status(sampleStatus());
        const QByteArray qso = wsjtx::qsoLogged(sampleQso());
        // Header: magic, schema, type, then the id's length at 12.
        const qsizetype afterId = 16 + 6;

        QTest::newRow("empty") << QByteArray() << DropReason::Truncated;
        QTest::newRow("half a magic") << magic.left(2) << DropReason::Truncated;
        QTest::newRow("magic only") << magic << DropReason::Truncated;
        QTest::newRow("no type") << magic + u32(3) << DropReason::Truncated;
        // From byte 4 on the datagram is intact, so the first four bytes alone must cause the
        // drop.
        QTest::newRow("wrong magic") << u32(0xdacbbcad) + status.mid(4) << DropReason::BadMagic;
        QTest::newRow("text, not a datagram") << QByteArray("<contactinfo/>") << DropReason::BadMagic;
        // Replacing bytes 4 to 7 changes the schema and leaves the type and the body as they were.
        QTest::newRow("schema 1") << magic + u32(1) + status.mid(8) << DropReason::BadSchema;
        QTest::newRow("schema 4") << magic + u32(4) + status.mid(8) << DropReason::BadSchema;
        QTest::newRow("schema 0") << magic + u32(0) + status.mid(8) << DropReason::BadSchema;
        // Lengths the datagram cannot hold; 0xfffffffe is no null marker in these schemas.
        QTest::newRow("id length 0xfffffffe")
            << magic + u32(3) + u32(1) + u32(0xfffffffe) + "WSJT-X" << DropReason::BadLength;
        // The length says 7 but WSJT-X leaves only 6 bytes, the smallest possible overrun.
        QTest::newRow("id length one too many") << magic + u32(3) + u32(1) + u32(7) + "WSJT-X" << DropReason::BadLength;
        // Two of the length's four bytes are there, so no length can be read yet; that is why this
        // counts as Truncated and not as BadLength.
        QTest::newRow("id length cut") << magic + u32(3) + u32(1) + QByteArray(2, '\0') << DropReason::Truncated;
        // Byte 30, just past the eight-byte frequency, is where the mode's length starts. The
        // value is the largest signed 32-bit number, so adding it to a position in 32 bits would
        // overflow.
        QTest::newRow("mode length 0x7fffffff")
            << status.left(afterId + 8) + u32(0x7fffffff) + "FT8" << DropReason::BadLength;
        // Five of the frequency's eight bytes are left.
        QTest::newRow("status cut in the frequency") << status.left(afterId + 5) << DropReason::Truncated;
        // After the frequency (8) and the mode (4 + 3) come the DX call's four length bytes and
        // two of its ten characters, so the length promises 10 with 2 left.
        QTest::newRow("status cut in the DX call") << status.left(afterId + 8 + 7 + 6) << DropReason::BadLength;
        QTest::newRow("status cut in a later field") << status.chopped(3) << DropReason::BadLength;
        // A streamed QDateTime is eight bytes of date, four of time of day and one for the kind of
        // time. Ten bytes end in the middle of the time of day.
        QTest::newRow("QSO cut in its time") << qso.left(afterId + 10) << DropReason::Truncated;
        // Byte 12 of the time is the kind of time. The value 7 is none the reader knows, so it
        // cannot tell how many bytes follow and must give up.
        QTest::newRow("QSO time kind unknown")
            << qso.left(afterId + 12) + char(7) + qso.mid(afterId + 13) << DropReason::Malformed;
        // A call of two blanks counts as no call, and a contact without a call is refused even
        // though its framing is right.
        QTest::newRow("QSO without a call") << wsjtx::qsoLogged([] {
            LoggedQso q = sampleQso();
            q.call = QStringLiteral("  ");
            return q;
        }()) << DropReason::Malformed;
        // The length is written as a bare integer, with just the 8 bytes of <call:4> behind it.
        QTest::newRow("ADIF length 0xffffff00")
            << (wsjtx::Writer(wsjtx::LoggedAdif, QStringLiteral("W")) << quint32(0xffffff00)).bytes() + "<call:4>"
            << DropReason::BadLength;
        // The datagram's own length is right here; the fault is inside the text, where the field
        // claims 40 bytes and 11 follow.
        QTest::newRow("ADIF that is not ADIF")
            << wsjtx::loggedAdif(QStringLiteral("W"), "<call:40>K1ABC <eor>") << DropReason::Malformed;
        QTest::newRow("ADIF without a call")
            << wsjtx::loggedAdif(QStringLiteral("W"), wsjtx::adifText(adif("mode", "FT8"))) << DropReason::Malformed;
        // The padding brings the total to exactly kMaxDatagramSize + 1, the smallest size over the
        // limit. Trailing bytes are otherwise accepted on a status, so size alone must cause the
        // drop.
        QTest::newRow("oversized") << status + QByteArray(kMaxDatagramSize + 1 - status.size(), 'x')
                                   << DropReason::Oversized;
    }
    void brokenDatagramsAreDropped()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(DropReason, reason);
        const LoggerMessage m = readWsjtxDatagram(datagram);
        QCOMPARE(m.kind, Kind::Dropped);
        // Comparing names instead of enum values makes a failure show the reasons in words.
        QCOMPARE(dropReasonName(m.drop), dropReasonName(reason));
        // A dropped message must carry nothing over from the part read before the fault, not even
        // a client id that was read correctly.
        QVERIFY(m.clientId.isEmpty() && m.qsos.isEmpty() && m.status.dxCall.isEmpty());
    }

    // Cut anywhere, a real datagram is dropped as cut short, or read as one that ends at a field.
    void everyCutIsReadOrDropped_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::newRow("heartbeat") << wsjtx::heartbeat(QStringLiteral("WSJT-X"), 3, QStringLiteral("2.7.0"),
                                                       QStringLiteral("abc"));
        QTest::newRow("status") << wsjtx::status(sampleStatus());
        QTest::newRow("QSO logged") << wsjtx::qsoLogged(sampleQso());
        QTest::newRow("logged ADIF") << wsjtx::loggedAdif(QStringLiteral("WSJT-X"),
                                                          wsjtx::adifText(adif("call", "K1ABC")));
    }
    // Reads each proper prefix of a good datagram, from zero bytes up to one short of the whole.
    void everyCutIsReadOrDropped()
    {
        QFETCH(QByteArray, datagram);
        const Kind whole = readWsjtxDatagram(datagram).kind;
        // If the whole datagram were dropped, the cuts would prove nothing, so this is checked
        // first.
        QVERIFY(whole != Kind::Dropped);
        int read = 0;
        for (qsizetype size = 0; size < datagram.size(); ++size) {
            // A copy of just that size, so that the sanitizer sees any read past its end.
            const QByteArray cut = datagram.left(size);
            const LoggerMessage m = readWsjtxDatagram(cut);
            if (m.kind == Kind::Dropped) {
                // A cut may only look like missing bytes. BadMagic, BadSchema or Malformed here
                // would mean that the reader judged bytes that are not there.
                QVERIFY2(m.drop == DropReason::Truncated || m.drop == DropReason::BadLength,
                         qPrintable(QStringLiteral("%1 bytes: %2").arg(size).arg(dropReasonName(m.drop))));
            } else {
                // A shorter datagram may lose trailing fields, but it must not turn into another
                // kind of message.
                QCOMPARE(m.kind, whole);
                ++read;
            }
        }
        // Only cuts at the end of an optional field read; the header alone never does.
        QVERIFY(read < datagram.size() / 4);
    }

    // Pins the actual values of an N1MM contact. n1mmContactWrittenAnyWay checks only against
    // other readings of the same data, so it relies on this test.
    void n1mmContactIsReadWhole()
    {
        const LoggerMessage m = readN1mmDatagram(fixture(QStringLiteral("n1mm-contactinfo.xml")));
        QCOMPARE(m.kind, Kind::QsoLogged);
        // The id is made from the program's name and the station name, which keeps several
        // stations on one network apart.
        QCOMPARE(m.clientId, QStringLiteral("N1MM - RUN1"));
        QCOMPARE(m.qsos.size(), 1);
        const LoggedQso& q = m.qsos.first();
        QCOMPARE(q.source, LoggedQso::Source::N1mmContact);
        QVERIFY(!q.edited);
        LoggedQso expected;
        expected.clientId = QStringLiteral("N1MM - RUN1");
        expected.call = QStringLiteral("W1AW");
        expected.grid = QStringLiteral("FN31");
        expected.mode = QStringLiteral("CW");
        // Tens of hertz in the datagram become hertz here.
        expected.frequencyHz = 14025120;
        expected.timeOn = QDateTime(QDate(2026, 11, 28), QTime(14, 32, 7), Qt::UTC);
        expected.rstSent = QStringLiteral("599");
        expected.rstReceived = QStringLiteral("599");
        expected.txPower = QStringLiteral("100");
        expected.comments = QStringLiteral("Ø fb sig");
        expected.name = QStringLiteral("Hiram");
        expected.qth = QStringLiteral("Newington");
        expected.operatorCall = QStringLiteral("DL2XYZ");
        expected.myCall = QStringLiteral("DL1ABC");
        expected.exchangeSent = QStringLiteral("599 14");
        expected.exchangeReceived = QStringLiteral("05");
        QCOMPARE(fieldsOf(q), fieldsOf(expected));
    }

    // Which root element leads to which kind, and how the client id is chosen. The edited column
    // has meaning only in rows that log a contact.
    void n1mmKinds_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("clientId");
        QTest::addColumn<bool>("edited");
        QTest::newRow("contactreplace") << n1mm("contactreplace") << Kind::QsoLogged << QStringLiteral("N1MM - RUN1")
                                        << true;
        // With StationName empty, the id falls back on NetBiosName, here SHACK-PC.
        QTest::newRow("no station name: the computer's")
            << n1mm("contactinfo", QStringLiteral("W1AW"), QString()) << Kind::QsoLogged
            << QStringLiteral("N1MM - SHACK-PC") << false;
        // A deletion is not passed on as a contact, though its fields would make a complete one.
        QTest::newRow("contactdelete") << n1mm("contactdelete") << Kind::Ignored << QStringLiteral("N1MM - RUN1")
                                       << false;
        QTest::newRow("radio") << fixture(QStringLiteral("n1mm-radioinfo.xml")) << Kind::Heartbeat
                               << QStringLiteral("N1MM - RUN1") << false;
        // With neither a station nor a computer name in the datagram, the id is just N1MM.
        QTest::newRow("application") << QByteArray("<AppInfo><app>N1MM</app><contestname>CQWWCW</contestname>"
                                                   "</AppInfo>")
                                     << Kind::Heartbeat << QStringLiteral("N1MM") << false;
        QTest::newRow("score") << QByteArray("<dynamicresults><contest>CQWW</contest><call>DL1ABC</call>"
                                             "</dynamicresults>")
                               << Kind::Ignored << QStringLiteral("N1MM") << false;
    }
    void n1mmKinds()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(Kind, kind);
        QFETCH(QString, clientId);
        QFETCH(bool, edited);
        const LoggerMessage m = readN1mmDatagram(datagram);
        QCOMPARE(m.kind, kind);
        QCOMPARE(m.clientId, clientId);
        // Exactly one contact for a logged QSO and none otherwise, which makes the call to first
        // below valid.
        QCOMPARE(m.qsos.size(), kind == Kind::QsoLogged ? 1 : 0);
        if (kind == Kind::QsoLogged)
            QCOMPARE(m.qsos.first().edited, edited);
        if (kind == Kind::Heartbeat)
            QCOMPARE(m.client.protocol, Protocol::N1mm);
    }

    // However a contact is written, its fields read the same: the plain shape N1MM sends and every
    // other well-formed way of writing it.
    void n1mmContactWrittenAnyWay_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<QString>("comment");
        const QByteArray contact = n1mm("contactinfo");
        // Swaps the comment element in a copy of the contact. The search text must match the
        // template exactly: if it did not, replace would change nothing and the row would test the
        // plain form.
        const auto withComment = [&contact](const QByteArray& comment) {
            QByteArray out = contact;
            return out.replace("<comment>fb sig</comment>", comment);
        };
        QTest::newRow("as N1MM sends it") << contact << QStringLiteral("fb sig");
        // Starts after the first line end, which removes the XML declaration and nothing else.
        QTest::newRow("no declaration") << contact.mid(contact.indexOf('\n') + 1) << QStringLiteral("fb sig");
        QTest::newRow("Windows line ends") << QByteArray(contact).replace("\n", "\r\n") << QStringLiteral("fb sig");
        QTest::newRow("an attribute on the root")
            << QByteArray(contact).replace("<contactinfo>", "<contactinfo version=\"2\">") << QStringLiteral("fb sig");
        // Named and numeric references are resolved: &#x00D8; is Ø.
        QTest::newRow("entities") << withComment("<comment>fb &amp; 5&lt;9 &#x00D8;</comment>")
                                  << QStringLiteral("fb & 5<9 Ø");
        QTest::newRow("CDATA") << withComment("<comment><![CDATA[a<b]]></comment>") << QStringLiteral("a<b");
        QTest::newRow("an XML comment") << withComment("<!-- x --><comment>fb sig</comment>")
                                        << QStringLiteral("fb sig");
        // Blanks around a value are trimmed, the one inside is kept.
        QTest::newRow("UTF-8") << withComment("<comment> Ø fb </comment>") << QStringLiteral("Ø fb");
        QTest::newRow("empty element") << withComment("<comment/>") << QString();
        // Element names match without regard to case, so COMMENT is a second comment, and the
        // first one wins.
        QTest::newRow("sent twice: the first")
            << withComment("<comment>one</comment><COMMENT>two</COMMENT>") << QStringLiteral("one");
        QTest::newRow("nested: not a field's text") << withComment("<comment><b>x</b></comment>") << QString();
    }
    void n1mmContactWrittenAnyWay()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(QString, comment);
        const LoggerMessage m = readN1mmDatagram(datagram);
        QCOMPARE(m.kind, Kind::QsoLogged);
        // Both reading functions must give the same fields for the same bytes. value(0) yields a
        // default contact on an empty list, so a missing one fails the comparison instead of
        // stopping the program.
        QCOMPARE(fieldsOf(m.qsos.value(0)), fieldsOf(readN1mmDatagramWithXmlReader(datagram).qsos.value(0)));
        // The plain contact is the reference, and only its comment is replaced: the other fields
        // must not be affected by how the comment was written.
        LoggedQso expected = readN1mmDatagram(n1mm("contactinfo")).qsos.value(0);
        expected.comments = comment;
        QCOMPARE(fieldsOf(m.qsos.value(0)), fieldsOf(expected));
    }

    void n1mmBrokenDatagramsAreDropped_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<DropReason>("reason");
        const QByteArray contact = n1mm("contactinfo");
        // For N1MM an empty datagram is Malformed, while the WSJT-X reader calls it Truncated: XML
        // has no fixed header that could be cut short.
        QTest::newRow("empty") << QByteArray() << DropReason::Malformed;
        QTest::newRow("cut short") << contact.left(contact.size() / 2) << DropReason::Malformed;
        QTest::newRow("two roots") << contact + "<RadioInfo/>" << DropReason::Malformed;
        QTest::newRow("a WSJT-X datagram") << wsjtx::status(sampleStatus()) << DropReason::Malformed;
        // The text would expand to just 10 x 8 x 8 = 640 characters, yet the datagram must be
        // refused, so the refusal cannot depend on the expansion growing large.
        QTest::newRow("entity expansion")
            << QByteArray("<!DOCTYPE c [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
                          "<contactinfo><call>&b;&b;&b;&b;&b;&b;&b;&b;</call></contactinfo>")
            << DropReason::Malformed;
        QTest::newRow("undeclared entity")
            << QByteArray("<contactinfo><call>&x;</call></contactinfo>") << DropReason::Malformed;
        QTest::newRow("contact without a call") << n1mm("contactinfo", QStringLiteral(" ")) << DropReason::Malformed;
        QTest::newRow("tags that do not match")
            << QByteArray(contact).replace("</call>", "</cal>") << DropReason::Malformed;
        QTest::newRow("text after the root") << contact + "x" << DropReason::Malformed;
        QTest::newRow("a bare ampersand") << QByteArray(contact).replace("fb sig", "fb & sig") << DropReason::Malformed;
        // The byte 0xff occurs nowhere in valid UTF-8. It must cause a drop, not a replacement
        // character in the comment.
        QTest::newRow("not UTF-8") << QByteArray(contact).replace("fb sig", "fb \xff sig") << DropReason::Malformed;
        // Blanks after the root element are allowed in XML, so the size is the sole reason to
        // refuse this one.
        QTest::newRow("oversized") << contact + QByteArray(kMaxDatagramSize, ' ') << DropReason::Oversized;
    }
    void n1mmBrokenDatagramsAreDropped()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(DropReason, reason);
        // Both functions must refuse the datagram, and for the same reason.
        for (const LoggerMessage& m : {readN1mmDatagram(datagram), readN1mmDatagramWithXmlReader(datagram)}) {
            QCOMPARE(m.kind, Kind::Dropped);
            QCOMPARE(dropReasonName(m.drop), dropReasonName(reason));
        }
    }

    // Each row gives a time in two notations: separate digits for date and time as in ADIF, and
    // the single string N1MM sends. Both must lead to the expected value, and an invalid one means
    // that the reader must refuse.
    void timesAsLoggersWriteThem_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("n1mm");
        QTest::addColumn<QDateTime>("expected");
        const QDateTime t(QDate(2026, 3, 14), QTime(12, 1, 15), Qt::UTC);
        QTest::newRow("seconds") << "20260314"
                                 << "120115"
                                 << "2026-03-14 12:01:15" << t;
        // Without seconds the time is 12:01:00, 15 seconds before t. There is no N1MM form of
        // this, so that column is empty and its check is skipped.
        QTest::newRow("minutes") << "20260314"
                                 << "1201" << QString() << t.addSecs(-15);
        QTest::newRow("leap day") << "20240229"
                                  << "000000"
                                  << "2024-02-29 00:00:00" << QDateTime(QDate(2024, 2, 29), QTime(0, 0), Qt::UTC);
        // 2026 is not a leap year, so February 29 does not exist. The times are valid, so the
        // dates must cause the refusal.
        QTest::newRow("no such day") << "20260229"
                                     << "1201"
                                     << "2026-02-30 12:01:15" << QDateTime();
        QTest::newRow("hour 24") << "20260314"
                                 << "2400"
                                 << "2026-03-14 24:00:00" << QDateTime();
        QTest::newRow("minute 60") << "20260314"
                                   << "1260"
                                   << "2026-03-14 12:60:00" << QDateTime();
        // The strings have the right lengths of 8, 4 and 19 characters, so a length check does not
        // catch them, and a plain number conversion would accept the plus sign.
        QTest::newRow("signs") << "+2026031"
                               << "+120"
                               << "+026-03-14 12:01:15" << QDateTime();
        // One digit in each string is Arabic-Indic. Unicode counts it as a digit, but only 0 to 9
        // are accepted.
        QTest::newRow("other digits") << QStringLiteral(u"2026031\u0664") << QStringLiteral(u"120\u0661")
                                      << QStringLiteral(u"2026-03-14 12:01:1\u0665") << QDateTime();
        QTest::newRow("lengths") << "2026314"
                                 << "12011"
                                 << "2026-3-14 12:01:15" << QDateTime();
        QTest::newRow("ISO with T") << "2026-03-14"
                                    << "12:01"
                                    << "2026-03-14T12:01:15" << QDateTime();
    }
    void timesAsLoggersWriteThem()
    {
        QFETCH(QString, date);
        QFETCH(QString, time);
        QFETCH(QString, n1mm);
        QFETCH(QDateTime, expected);
        const QDate d = dateOfDigits(date);
        const QTime t = timeOfDigits(time);
        // A date and a time are usable only together, so one invalid part makes the whole value
        // invalid.
        QCOMPARE(d.isValid() && t.isValid() ? QDateTime(d, t, Qt::UTC) : QDateTime(), expected);
        if (!n1mm.isEmpty()) {
            QDate nd;
            QTime nt;
            const bool read = readDateTime(n1mm, &nd, &nt);
            QCOMPARE(read ? QDateTime(nd, nt, Qt::UTC) : QDateTime(), expected);
            // The return value must agree with the outputs: true means that both are valid, and
            // after a failure they must not both look valid.
            QCOMPARE(read, nd.isValid() && nt.isValid());
        }
    }

    // The fixtures (also the fuzzer's seeds) are what their names say.
    void fixturesAreRealDatagrams()
    {
        const QDir data(QStringLiteral(QUORLET_TEST_DATA_DIR));
        const QStringList names = data.entryList(QDir::Files);
        // Without a minimum, an empty or wrong directory would skip the loop and pass.
        QVERIFY(names.size() >= 8);
        for (const QString& name : names) {
            const Protocol protocol = name.startsWith(u"n1mm") ? Protocol::N1mm : Protocol::Wsjtx;
            const LoggerMessage m = readDatagram(protocol, fixture(name));
            // The expected kind comes from the file's name, and a name with none of these words is
            // expected to be a logged contact. A new fixture must be named to fit, with n1mm at
            // the start if it is XML.
            const Kind kind = name.contains(u"heartbeat") || name.contains(u"radioinfo") ? Kind::Heartbeat
                              : name.contains(u"status")                                 ? Kind::Status
                              : name.contains(u"close")                                  ? Kind::Close
                              : name.contains(u"decode")                                 ? Kind::Ignored
                                                                                         : Kind::QsoLogged;
            QVERIFY2(m.kind == kind, qPrintable(name));
        }
    }
};

// Runs the tests without a GUI application, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDatagramReader)
#include "tst_datagramreader.moc"
