#include "WsjtxWriter.h"
#include "logger/LoggerListener.h"

#include <QNetworkInterface>
#include <QUdpSocket>
#include <QtTest>

#include <algorithm>

using namespace quorlet::logger;

namespace {

const QString kWsjtx = QStringLiteral("WSJT-X");
const QString kSecond = QStringLiteral("WSJT-X - IC705");

StationStatus statusOf(const QString& id, const QString& dxCall, quint64 frequencyHz = 14074000)
{
    StationStatus s;
    s.clientId = id;
    s.dialFrequencyHz = frequencyHz;
    s.mode = QStringLiteral("FT8");
    s.dxCall = dxCall;
    s.deCall = QStringLiteral("DL1ABC");
    s.dxGrid = QStringLiteral("FN42");
    return s;
}

QByteArray adif(const char* name, const QByteArray& value)
{
    return '<' + QByteArray(name) + ':' + QByteArray::number(value.size()) + '>' + value + ' ';
}

// One QSO as WSJT-X reports it: first as QSO Logged, then as Logged ADIF.
std::pair<QByteArray, QByteArray> bothReportsOf(const QString& id, const QByteArray& call, const QTime& off)
{
    LoggedQso q;
    q.clientId = id;
    q.call = QString::fromLatin1(call);
    q.timeOff = QDateTime(QDate(2026, 3, 14), off, Qt::UTC);
    q.timeOn = q.timeOff.addSecs(-75);
    q.mode = QStringLiteral("FT8");
    const QByteArray record = adif("call", call) + adif("mode", "FT8") + adif("qso_date", "20260314") +
                              adif("time_on", q.timeOn.time().toString(QStringLiteral("HHmmss")).toLatin1()) +
                              adif("qso_date_off", "20260314") +
                              adif("time_off", off.toString(QStringLiteral("HHmmss")).toLatin1());
    return {wsjtx::qsoLogged(q), wsjtx::loggedAdif(id, wsjtx::adifText(record))};
}

} // namespace

// The listener on real UDP sockets on the loopback: what programs send arrives as signals, per program,
// and what cannot be read is counted.
class TestLoggerListener : public QObject
{
    Q_OBJECT

    QUdpSocket m_sender;

    // Sends and waits until the listener has read it: a heartbeat sent after `datagram` arrives after
    // it (one socket to one socket on the loopback keeps the order), so what `datagram` caused, or did
    // not, has happened.
    void sendAndSettle(LoggerListener& listener, const QByteArray& datagram, const QString& id = kWsjtx)
    {
        QSignalSpy heard(&listener, &LoggerListener::clientHeard);
        send(listener.localPort(), datagram);
        send(listener.localPort(), wsjtx::heartbeat(id, 3, QStringLiteral("settle"), QString()));
        QTRY_VERIFY(std::any_of(heard.cbegin(), heard.cend(), [&](const QList<QVariant>& args) {
            return args.at(0).value<LoggerClient>().version == u"settle";
        }));
    }

    void send(quint16 port, const QByteArray& datagram, const QHostAddress& to = QHostAddress(QHostAddress::LocalHost))
    {
        QCOMPARE(m_sender.writeDatagram(datagram, to, port), qint64(datagram.size()));
    }

    static ListenOptions loopback(Protocol protocol = Protocol::Wsjtx)
    {
        ListenOptions o;
        o.protocol = protocol;
        o.port = 0;
        return o;
    }

private Q_SLOTS:
    void initTestCase()
    {
        qRegisterMetaType<StationStatus>();
        qRegisterMetaType<LoggedQso>();
        qRegisterMetaType<LoggerClient>();
        qRegisterMetaType<DropReason>();
        QVERIFY(m_sender.bind(QHostAddress(QHostAddress::LocalHost), 0));
    }

    // One program from its first heartbeat to its close: the station on the air as it changes, a
    // QSO it reports twice passed on once.
    void aProgramFromStartToClose()
    {
        LoggerListener listener;
        QCOMPARE(listener.listen(loopback()), QString());
        QVERIFY(listener.isListening());
        QVERIFY(listener.localPort() != 0);
        QSignalSpy heard(&listener, &LoggerListener::clientHeard);
        QSignalSpy changed(&listener, &LoggerListener::stationChanged);
        QSignalSpy logged(&listener, &LoggerListener::qsoLogged);
        QSignalSpy closed(&listener, &LoggerListener::clientClosed);

        const QDateTime before = QDateTime::currentDateTimeUtc();
        send(listener.localPort(), wsjtx::heartbeat(kWsjtx, 3, QStringLiteral("2.7.0"), QStringLiteral("abc")));
        QTRY_COMPARE(heard.size(), 1);
        const LoggerClient client = heard.first().at(0).value<LoggerClient>();
        QCOMPARE(client.id, kWsjtx);
        QCOMPARE(client.version, QStringLiteral("2.7.0"));
        QCOMPARE(client.maxSchema, 3u);
        QVERIFY(client.lastHeard >= before && client.lastHeard <= QDateTime::currentDateTimeUtc());

        send(listener.localPort(), wsjtx::status(statusOf(kWsjtx, QStringLiteral("EA5XX"))));
        QTRY_COMPARE(changed.size(), 1);
        QCOMPARE(changed.first().at(0).value<StationStatus>().dxCall, QStringLiteral("EA5XX"));
        QCOMPARE(listener.status(kWsjtx)->dxGrid, QStringLiteral("FN42"));

        // Decoding starts and stops: the same station, nothing passed on.
        StationStatus decoding = statusOf(kWsjtx, QStringLiteral("EA5XX"));
        decoding.decoding = true;
        sendAndSettle(listener, wsjtx::status(decoding));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(listener.status(kWsjtx)->decoding, true);

        // Another DX call, then another band.
        send(listener.localPort(), wsjtx::status(statusOf(kWsjtx, QStringLiteral("DL/W1ABC/P"))));
        send(listener.localPort(), wsjtx::status(statusOf(kWsjtx, QStringLiteral("DL/W1ABC/P"), 7074000)));
        QTRY_COMPARE(changed.size(), 3);
        QCOMPARE(changed.at(1).at(0).value<StationStatus>().dxCall, QStringLiteral("DL/W1ABC/P"));
        QCOMPARE(changed.at(2).at(0).value<StationStatus>().dialFrequencyHz, quint64(7074000));

        const auto [qsoLogged, loggedAdif] = bothReportsOf(kWsjtx, "DL/W1ABC/P", QTime(12, 1, 15));
        send(listener.localPort(), qsoLogged);
        sendAndSettle(listener, loggedAdif);
        QCOMPARE(logged.size(), 1);
        const LoggedQso qso = logged.first().at(0).value<LoggedQso>();
        QCOMPARE(qso.source, LoggedQso::Source::WsjtxQsoLogged);
        QCOMPARE(qso.homeCall(), QStringLiteral("W1ABC"));
        QCOMPARE(listener.duplicateCount(), quint64(1));

        // The same station worked again later is another QSO.
        const auto [again, againAdif] = bothReportsOf(kWsjtx, "DL/W1ABC/P", QTime(12, 9, 0));
        send(listener.localPort(), againAdif);
        QTRY_COMPARE(logged.size(), 2);
        QCOMPARE(logged.at(1).at(0).value<LoggedQso>().source, LoggedQso::Source::WsjtxAdif);

        send(listener.localPort(), wsjtx::close(kWsjtx));
        QTRY_COMPARE(closed.size(), 1);
        QCOMPARE(closed.first().at(0).value<LoggerClient>().id, kWsjtx);
        QVERIFY(closed.first().at(0).value<LoggerClient>().lastHeard >= client.lastHeard);
        QVERIFY(listener.clients().isEmpty());
        QCOMPARE(listener.drops().total(), quint64(0));
    }

    // Two instances on one port, told apart by their ids.
    void twoProgramsToldApart()
    {
        LoggerListener listener;
        QCOMPARE(listener.listen(loopback()), QString());
        QSignalSpy changed(&listener, &LoggerListener::stationChanged);
        QSignalSpy logged(&listener, &LoggerListener::qsoLogged);
        QSignalSpy closed(&listener, &LoggerListener::clientClosed);

        send(listener.localPort(), wsjtx::status(statusOf(kWsjtx, QStringLiteral("EA5XX"))));
        send(listener.localPort(), wsjtx::status(statusOf(kSecond, QStringLiteral("K1ABC"), 50313000)));
        // The same DX call at the other program is a change there.
        send(listener.localPort(), wsjtx::status(statusOf(kSecond, QStringLiteral("EA5XX"), 50313000)));
        QTRY_COMPARE(changed.size(), 3);
        QCOMPARE(listener.status(kWsjtx)->dxCall, QStringLiteral("EA5XX"));
        QCOMPARE(listener.status(kSecond)->dxCall, QStringLiteral("EA5XX"));
        QCOMPARE(listener.status(kSecond)->dialFrequencyHz, quint64(50313000));
        QCOMPARE(listener.clients().size(), 2);
        QCOMPARE(listener.clients().first().protocol, Protocol::Wsjtx);

        // Both log the same station in the same minute: two QSOs, one at each.
        const auto [first, firstAdif] = bothReportsOf(kWsjtx, "EA5XX", QTime(12, 1, 15));
        const auto [second, secondAdif] = bothReportsOf(kSecond, "EA5XX", QTime(12, 1, 15));
        for (const QByteArray& d : {first, second, firstAdif, secondAdif})
            send(listener.localPort(), d);
        QTRY_COMPARE(logged.size(), 2);
        sendAndSettle(listener, QByteArray());
        QCOMPARE(logged.size(), 2);
        QCOMPARE(logged.at(0).at(0).value<LoggedQso>().clientId, kWsjtx);
        QCOMPARE(logged.at(1).at(0).value<LoggedQso>().clientId, kSecond);

        send(listener.localPort(), wsjtx::close(kSecond));
        QTRY_COMPARE(closed.size(), 1);
        QCOMPARE(listener.clients().size(), 1);
        QCOMPARE(listener.clients().first().id, kWsjtx);
        QVERIFY(!listener.status(kSecond).has_value());
    }

    // What cannot be read is dropped and counted, by reason; the listener goes on.
    void brokenDatagramsAreCounted()
    {
        LoggerListener listener;
        QCOMPARE(listener.listen(loopback()), QString());
        QSignalSpy dropped(&listener, &LoggerListener::datagramDropped);
        const QByteArray status = wsjtx::status(statusOf(kWsjtx, QStringLiteral("EA5XX")));
        QByteArray wrongMagic = status;
        wrongMagic[0] = '\0';
        QByteArray schema4 = status;
        schema4[7] = 4;
        QByteArray hostileLength = status.left(16);
        hostileLength[12] = hostileLength[13] = hostileLength[14] = '\xff';
        hostileLength[15] = '\xfe';
        const QByteArray datagrams[] = {status.left(10), status.chopped(2), wrongMagic,
                                        schema4,         hostileLength,     QByteArray(kMaxDatagramSize + 1, 'x'),
                                        status.left(43)};
        for (const QByteArray& d : datagrams)
            send(listener.localPort(), d);
        QTRY_COMPARE(dropped.size(), 7);
        QCOMPARE(listener.drops().count(DropReason::Truncated), quint64(2));
        QCOMPARE(listener.drops().count(DropReason::BadLength), quint64(2));
        QCOMPARE(listener.drops().count(DropReason::BadMagic), quint64(1));
        QCOMPARE(listener.drops().count(DropReason::BadSchema), quint64(1));
        QCOMPARE(listener.drops().count(DropReason::Oversized), quint64(1));
        QCOMPARE(listener.drops().total(), quint64(7));
        QVERIFY(listener.clients().isEmpty());

        // Ignored is not dropped.
        sendAndSettle(listener, wsjtx::Writer(wsjtx::Replay, kWsjtx).bytes());
        QCOMPARE(listener.ignoredCount(), quint64(1));
        QCOMPARE(listener.drops().total(), quint64(7));
        QSignalSpy changed(&listener, &LoggerListener::stationChanged);
        send(listener.localPort(), status);
        QTRY_COMPARE(changed.size(), 1);
    }

    // A sender making up ids cannot make the listener remember more programs than it keeps.
    void programsRememberedAreBounded()
    {
        LoggerListener listener;
        QCOMPARE(listener.listen(loopback()), QString());
        QSignalSpy heard(&listener, &LoggerListener::clientHeard);
        const int sent = LoggerListener::kMaxClients + 5;
        for (int i = 0; i < sent; ++i)
            send(listener.localPort(), wsjtx::heartbeat(QStringLiteral("fake %1").arg(i), 3, QString(), QString()));
        QTRY_COMPARE(heard.size(), sent);
        QCOMPARE(listener.clients().size(), LoggerListener::kMaxClients);
        // The one heard last is never the one forgotten.
        const QList<LoggerClient> kept = listener.clients();
        QVERIFY(std::any_of(kept.cbegin(), kept.cend(),
                            [&](const LoggerClient& c) { return c.id == QStringLiteral("fake %1").arg(sent - 1); }));
    }

    // N1MM's contact broadcast on its own port kind: the contact, its station as the program, an edit.
    void n1mmContacts()
    {
        LoggerListener listener;
        QCOMPARE(listener.listen(loopback(Protocol::N1mm)), QString());
        QSignalSpy logged(&listener, &LoggerListener::qsoLogged);
        QSignalSpy heard(&listener, &LoggerListener::clientHeard);
        QFile contact(QStringLiteral(QUORLET_TEST_DATA_DIR "/n1mm-contactinfo.xml"));
        QVERIFY(contact.open(QIODevice::ReadOnly));
        send(listener.localPort(), contact.readAll());
        QTRY_COMPARE(logged.size(), 1);
        const LoggedQso qso = logged.first().at(0).value<LoggedQso>();
        QCOMPARE((QStringList{qso.clientId, qso.call, qso.mode, qso.name, qso.qth, qso.myCall}),
                 (QStringList{QStringLiteral("N1MM - RUN1"), QStringLiteral("W1AW"), QStringLiteral("CW"),
                              QStringLiteral("Hiram"), QStringLiteral("Newington"), QStringLiteral("DL1ABC")}));
        QCOMPARE(qso.frequencyHz, quint64(14025120));
        QCOMPARE(qso.timeOn, QDateTime(QDate(2026, 11, 28), QTime(14, 32, 7), Qt::UTC));
        QCOMPARE(heard.size(), 1);
        QCOMPARE(heard.first().at(0).value<LoggerClient>().protocol, Protocol::N1mm);

        QFile replace(QStringLiteral(QUORLET_TEST_DATA_DIR "/n1mm-contactreplace.xml"));
        QVERIFY(replace.open(QIODevice::ReadOnly));
        send(listener.localPort(), replace.readAll());
        QTRY_COMPARE(logged.size(), 2);
        QCOMPARE(logged.at(1).at(0).value<LoggedQso>().call, QStringLiteral("W1AW/4"));
        QVERIFY(logged.at(1).at(0).value<LoggedQso>().edited);

        QFile radio(QStringLiteral(QUORLET_TEST_DATA_DIR "/n1mm-radioinfo.xml"));
        QVERIFY(radio.open(QIODevice::ReadOnly));
        send(listener.localPort(), radio.readAll());
        QTRY_COMPARE(heard.size(), 2);
        // A WSJT-X datagram on an N1MM port is not XML.
        send(listener.localPort(), wsjtx::heartbeat(kWsjtx, 3, QString(), QString()));
        QTRY_COMPARE(listener.drops().count(DropReason::Malformed), quint64(1));
        QCOMPARE(listener.clients().size(), 1);
    }

    // Several programs listen to one multicast group on one port; each hears every datagram.
    void multicastGroupShared_data()
    {
        QTest::addColumn<QString>("group");
        QTest::newRow("239.255.0.1") << QStringLiteral("239.255.0.1");
        QTest::newRow("224.0.0.1") << QStringLiteral("224.0.0.1");
    }
    void multicastGroupShared()
    {
        QFETCH(QString, group);
        const QNetworkInterface lo = QNetworkInterface::interfaceFromName(QStringLiteral("lo"));
        QVERIFY2(lo.isValid(), "no loopback interface named lo");
        ListenOptions options = loopback();
        options.multicastGroup = QHostAddress(group);
        options.interfaceName = lo.name();

        LoggerListener first;
        QCOMPARE(first.listen(options), QString());
        options.port = first.localPort();
        LoggerListener second;
        QCOMPARE(second.listen(options), QString());
        QCOMPARE(second.localPort(), first.localPort());

        QUdpSocket sender;
        QVERIFY(sender.bind(QHostAddress(QHostAddress::AnyIPv4), 0));
        sender.setMulticastInterface(lo);
        sender.setSocketOption(QAbstractSocket::MulticastLoopbackOption, 1);
        QSignalSpy firstChanged(&first, &LoggerListener::stationChanged);
        QSignalSpy secondChanged(&second, &LoggerListener::stationChanged);
        const QByteArray status = wsjtx::status(statusOf(kWsjtx, QStringLiteral("EA5XX")));
        QCOMPARE(sender.writeDatagram(status, QHostAddress(group), options.port), qint64(status.size()));
        QTRY_COMPARE(firstChanged.size(), 1);
        QTRY_COMPARE(secondChanged.size(), 1);
        QCOMPARE(secondChanged.first().at(0).value<StationStatus>().dxCall, QStringLiteral("EA5XX"));
    }

    void whyItCannotListen()
    {
        // A unicast port another program holds is reported, not shared.
        QUdpSocket holder;
        QVERIFY(holder.bind(QHostAddress(QHostAddress::LocalHost), 0));
        LoggerListener listener;
        ListenOptions options = loopback();
        options.port = holder.localPort();
        const QString taken = listener.listen(options);
        QVERIFY2(taken.contains(QString::number(options.port)), qPrintable(taken));
        QVERIFY(!listener.isListening());

        options.port = 0;
        options.multicastGroup = QHostAddress(QStringLiteral("192.168.1.1"));
        QVERIFY(listener.listen(options).contains(QStringLiteral("not a multicast group")));
        options.multicastGroup = QHostAddress(QStringLiteral("239.255.0.1"));
        options.interfaceName = QStringLiteral("no-such-if0");
        QVERIFY(listener.listen(options).contains(QStringLiteral("no-such-if0")));
        QVERIFY(!listener.isListening());
        QCOMPARE(listener.localPort(), quint16(0));
    }
};

QTEST_GUILESS_MAIN(TestLoggerListener)
#include "tst_loggerlistener.moc"
