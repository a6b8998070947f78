// A contest burst: 300 QSOs logged in 10 s by a WSJT-X-speaking sender on another thread, heard by
// the real main window under Xvfb, each station looked up at the HamQTH stand-in (on a thread of its
// own, so that its work is not counted as the window's) and kept in the real SQLite address book.
// The program's own stall probe measures how long the window's thread goes without turning its
// event loop; the stand-in notes when each lookup reaches it, which shows the background pace.
// Prints the figures; fails only when a station does not reach the address book.

#include "../../tests/logger/WsjtxWriter.h"
#include "../../tests/ui/Harness.h"
#include "FakeXmlServices.h"
#include "addressbook/AddressBook.h"
#include "app/StallProbe.h"
#include "site/HamQthSession.h"
#include "ui/MessageBoxes.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QThread>
#include <QUdpSocket>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <chrono>
#include <thread>

using namespace quorlet;
using namespace quorlet::test;

namespace {

constexpr int kQsos = 300;
constexpr int kBurstMs = 10000;

QString callOf(int i)
{
    const QString letters = QString(QChar(u'A' + (i / 100) % 26)) + QChar(u'A' + (i / 10) % 10) + QChar(u'A' + i % 10);
    return QStringLiteral("K%1%2").arg(i % 10).arg(letters);
}

QByteArray loggedAdif(const QString& call)
{
    const auto field = [](const char* name, const QByteArray& value) {
        return '<' + QByteArray(name) + ':' + QByteArray::number(value.size()) + '>' + value + ' ';
    };
    return wsjtx::loggedAdif(QStringLiteral("WSJT-X"),
                             wsjtx::adifText(field("call", call.toLatin1()) + field("mode", "FT8") +
                                             field("qso_date", "20261201") + field("time_on", "120000") +
                                             field("time_off", "120100")));
}

double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

class BenchLoggerBurst : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        MessageBox::answerInAdvance(true);
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    }

    void contestBurst();
};

void BenchLoggerBurst::contestBurst()
{
    // The stand-in on its own thread.
    QThread serverThread;
    serverThread.start();
    QObject serverContext;
    serverContext.moveToThread(&serverThread);
    FakeHamQth* hamQth = nullptr;
    QString baseAddress;
    QMutex seenLock;
    QList<qint64> lookupSeenMs; // since the burst's start, in the order they reached the stand-in
    QElapsedTimer clock;
    clock.start();
    QMetaObject::invokeMethod(
        &serverContext,
        [&] {
            hamQth = new FakeHamQth;
            if (!hamQth->listen())
                qFatal("the HamQTH stand-in cannot listen");
            hamQth->addAccount("W1AW", "hq pass");
            for (int i = 0; i < kQsos; ++i)
                hamQth->setStation(callOf(i), {{"callsign", callOf(i).toLower()},
                                               {"adr_name", "Contest Op"},
                                               {"adr_street1", "1 Main St"},
                                               {"adr_city", "Springfield"},
                                               {"us_state", "IL"},
                                               {"adr_zip", "62701"},
                                               {"adr_country", "United States"}});
            baseAddress = hamQth->baseAddress();
            QObject::connect(&hamQth->server(), &FakeSiteServer::requestReceived, hamQth,
                             [&](const RecordedRequest& request) {
                                 const QUrlQuery query(QUrl(QString::fromLatin1(request.path)).query());
                                 if (!query.hasQueryItem(QStringLiteral("callsign")))
                                     return;
                                 const QMutexLocker locked(&seenLock);
                                 lookupSeenMs.append(clock.elapsed());
                             });
        },
        Qt::BlockingQueuedConnection);

    Harness h;
    h.writeSettings("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root><quorlet>"
                    "<LookupSources Type=\"10\">hamqth</LookupSources>"
                    "<Logger><Listen Type=\"2\">-1</Listen><Port Type=\"9\">0</Port></Logger>"
                    "</quorlet></root>\n");
    MainWindow::Sessions sessions;
    sessions.envelopeThreading = EnvelopeController::Threading::CallerThread;
    sessions.envelope = [&h] { return std::make_unique<FakeEnvelope>(h.rec); };
    sessions.source = [baseAddress](LookupSource source) -> std::unique_ptr<ISiteSession> {
        if (source != LookupSource::HamQth)
            return nullptr;
        HamQthSession::Options options;
        options.baseAddress = baseAddress;
        options.extraCaCertificates = FakeSiteServer::caCertificates();
        return std::make_unique<HamQthSession>(options);
    };
    sessions.addressBook = [](const QString& settingsFilePath) {
        AddressBook::Opening opening = AddressBook::open(AddressBook::pathBeside(settingsFilePath));
        return MainWindow::OpenedAddressBook{std::move(opening.book), opening.message};
    };
    auto w = std::make_unique<MainWindow>(sessions, h.appFilePath());
    QVERIFY(showWithoutLogin(*w));
    QCOMPARE(loginOnOffer(*w, "W1AW", "hq pass"), "HamQTH");
    const quint16 port = w->loggerController()->localPort();
    QVERIFY(port != 0);

    const QString probeFile = h.dir.filePath(QStringLiteral("stall-probe.txt"));
    auto probe = std::make_unique<StallProbe>();
    QVERIFY(probe->start(probeFile));

    {
        const QMutexLocker locked(&seenLock);
        lookupSeenMs.clear();
    }
    const qint64 burstStartMs = clock.elapsed();
    const qint64 burstStartEpochMs = QDateTime::currentMSecsSinceEpoch();
    std::thread sender([port] {
        QUdpSocket socket;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kQsos; ++i) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(qint64(i) * kBurstMs / kQsos));
            const QByteArray datagram = loggedAdif(callOf(i));
            socket.writeDatagram(datagram, QHostAddress(QHostAddress::LocalHost), port);
        }
    });
    const bool allStored = QTest::qWaitFor([&w] { return w->loggerController()->storedCount() == kQsos; }, 600000);
    const qint64 endMs = clock.elapsed();
    sender.join();
    probe.reset(); // writes its end line

    // The probe's gaps (those over 16 ms are written).
    double longestStallMs = 0;
    int stallsOver50 = 0;
    QList<std::pair<double, qint64>> longest; // length, its start in ms since the burst began
    QFile lines(probeFile);
    QVERIFY(lines.open(QIODevice::ReadOnly));
    while (!lines.atEnd()) {
        const QList<QByteArray> fields = lines.readLine().simplified().split(' ');
        if (fields.value(0) == "gap" && fields.size() >= 4) {
            const double length = fields.at(3).toDouble();
            longestStallMs = std::max(longestStallMs, length);
            stallsOver50 += length > 50 ? 1 : 0;
            longest.append({length, fields.at(1).toLongLong() - burstStartEpochMs});
        }
    }

    QList<qint64> seen;
    {
        const QMutexLocker locked(&seenLock);
        seen = lookupSeenMs;
    }
    QList<double> intervals;
    for (qsizetype i = 1; i < seen.size(); ++i)
        intervals.append(double(seen.at(i) - seen.at(i - 1)));
    const int stored = w->loggerController()->storedCount();
    w->close();
    w.reset();

    int inBook = 0;
    {
        AddressBook::Opening opened = AddressBook::open(AddressBook::pathBeside(h.settingsFile()));
        QVERIFY(opened.book);
        for (int i = 0; i < kQsos; ++i)
            inBook += opened.book->lastAnswer(callOf(i)) ? 1 : 0;
    }

    qInfo("burst: %d QSOs logged in %d ms; background interval %d ms", kQsos, kBurstMs,
          SourceScheduler::kDefaultBackgroundIntervalMs);
    qInfo("longest window stall: %.1f ms; stalls over 50 ms: %d", longestStallMs, stallsOver50);
    std::sort(longest.begin(), longest.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (qsizetype i = 0; i < std::min<qsizetype>(longest.size(), 5); ++i)
        qInfo("  stall of %.1f ms at %lld ms", longest.at(i).first, longest.at(i).second);
    qInfo("lookups at the stand-in: %lld; between two: min %.0f ms, median %.0f ms, max %.0f ms", qint64(seen.size()),
          intervals.isEmpty() ? 0.0 : *std::min_element(intervals.cbegin(), intervals.cend()), median(intervals),
          intervals.isEmpty() ? 0.0 : *std::max_element(intervals.cbegin(), intervals.cend()));
    qInfo("first QSO sent to the last station stored: %lld ms; stored %d, in the address book %d", endMs - burstStartMs,
          stored, inBook);

    QMetaObject::invokeMethod(
        &serverContext,
        [&] {
            hamQth->close();
            delete hamQth;
        },
        Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();

    QVERIFY(allStored);
    QCOMPARE(inBook, kQsos);
}

QTEST_MAIN(BenchLoggerBurst)
#include "bench_logger_burst.moc"
