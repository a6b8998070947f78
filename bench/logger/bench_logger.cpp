#include "logger/DatagramReader.h"

#include <QFile>
#include <QTest>

using namespace quorlet::logger;

Q_DECLARE_METATYPE(Protocol)

// One datagram of each kind a logging program sends often, read as the listener reads it: each
// should take no more than 10 µs.
class BenchLogger : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readOneDatagram_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<Protocol>("protocol");
        QTest::newRow("WSJT-X status") << QStringLiteral("wsjtx-status.bin") << Protocol::Wsjtx;
        QTest::newRow("WSJT-X decode (ignored)") << QStringLiteral("wsjtx-decode.bin") << Protocol::Wsjtx;
        QTest::newRow("WSJT-X QSO logged") << QStringLiteral("wsjtx-qsologged.bin") << Protocol::Wsjtx;
        QTest::newRow("WSJT-X logged ADIF") << QStringLiteral("wsjtx-loggedadif.bin") << Protocol::Wsjtx;
        QTest::newRow("N1MM contactinfo") << QStringLiteral("n1mm-contactinfo.xml") << Protocol::N1mm;
        QTest::newRow("N1MM radioinfo") << QStringLiteral("n1mm-radioinfo.xml") << Protocol::N1mm;
    }
    void readOneDatagram()
    {
        QFETCH(QString, fixture);
        QFETCH(Protocol, protocol);
        QFile file(QStringLiteral(QUORLET_SOURCE_DIR "/tests/logger/data/") + fixture);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray datagram = file.readAll();
        QVERIFY(readDatagram(protocol, datagram).kind != LoggerMessage::Kind::Dropped);
        LoggerMessage::Kind kind{};
        QBENCHMARK
        {
            kind = readDatagram(protocol, datagram).kind;
        }
        QVERIFY(kind != LoggerMessage::Kind::Dropped);
    }
};

QTEST_GUILESS_MAIN(BenchLogger)
#include "bench_logger.moc"
