#include "BenchLogs.h"
#include "log/LogReader.h"
#include "log/QslSelection.h"
#include "queue/Destinations.h"
#include "queue/LiveLog.h"
#include "queue/QueueModel.h"
#include "ui/QueueWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace quorlet;
using quorlet::bench::adifField;

// The queue on a log of 100,000 QSOs (about 22 MB, 10,000 stations, 5,000 of them owed a card): how long the rows take
// to build, and whether the window keeps answering while the log is read.
class BenchQueue : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_path;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("big.adi"));
        const QByteArray log = quorlet::bench::contestLog();
        QFile out(m_path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(log), log.size());
        qInfo("log: 100000 QSOs, %.1f MB", log.size() / 1e6);
    }

    // What the window does on its own thread after the log is read, and at each change of the filter.
    void destinations()
    {
        const adif::ReadResult read = adif::readLog(m_path);
        QVERIFY(read.ok());
        qsizetype rows = 0;
        QBENCHMARK
        {
            const QList<queue::Destination> all =
                queue::buildDestinations(read.log.records, adif::selectQsos(read.log.records, {}));
            queue::QueueModel model;
            model.setDestinations(all);
            rows = model.rowCount();
        }
        qInfo("%lld destinations", static_cast<long long>(rows));
    }

    // The window opening the log: the longest time its event loop did not turn (a timer every
    // 10 ms), and the time until the rows show.
    void windowWhileLoading()
    {
        QueueWindow window({});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QElapsedTimer sinceTick;
        qint64 longestGap = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
        QSignalSpy loaded(&window, &QueueWindow::loaded);
        QElapsedTimer total;
        total.start();
        sinceTick.start();
        ticker.start(10);
        window.openLog(m_path);
        QVERIFY(loaded.wait(120000));
        const qint64 untilRows = total.elapsed();
        QTest::qWait(50); // a stall just before the rows showed is measured by the next tick
        ticker.stop();
        QVERIFY(loaded.first().first().toBool());
        qInfo("rows shown after %lld ms; longest stall of the window meanwhile %lld ms",
              static_cast<long long>(untilRows), static_cast<long long>(longestGap));
    }

    // The window showing that log while another program appends a QSO to it: the time from the write
    // to the row shown, and the longest stall of the window meanwhile.
    void windowWhileReloading()
    {
        QueueWindow window({});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy loaded(&window, &QueueWindow::loaded);
        window.openLog(m_path);
        QVERIFY(loaded.wait(120000));
        QElapsedTimer sinceTick;
        qint64 longestGap = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
        QSignalSpy reloaded(&window, &QueueWindow::reloaded);
        const qsizetype rowsBefore = window.model()->rowCount();
        sinceTick.start();
        ticker.start(10);
        QElapsedTimer total;
        total.start();
        QFile log(m_path);
        QVERIFY(log.open(QIODevice::Append));
        const QByteArray qso =
            adifField("CALL", "N0NEW") + adifField("QSO_DATE", "20241231") + adifField("QSL_SENT", "R") + "<EOR>\n";
        QCOMPARE(log.write(qso), qso.size());
        log.close();
        QVERIFY(reloaded.wait(120000));
        const qint64 untilRow = total.elapsed();
        QTest::qWait(50);
        ticker.stop();
        QCOMPARE(window.model()->rowCount(), rowsBefore + 1);
        qInfo("appended QSO shown after %lld ms (%d ms of it waiting for the writes to settle); longest stall "
              "of the window meanwhile %lld ms",
              static_cast<long long>(untilRow), queue::LogWatcher::kSettleMs, static_cast<long long>(longestGap));
    }

    // Clicks on the titles of the window showing that log's rows: sorted by country (then call), and
    // by QSO count, most first.
    void sortByClick()
    {
        QueueWindow window({});
        QSignalSpy loaded(&window, &QueueWindow::loaded);
        window.openLog(m_path);
        QVERIFY(loaded.wait(120000));
        auto* table = window.findChild<QTableView*>(QStringLiteral("tblQueue"));
        QVERIFY(table);
        QBENCHMARK
        {
            table->sortByColumn(queue::QueueModel::CountryColumn, Qt::AscendingOrder);
            table->sortByColumn(queue::QueueModel::QsosColumn, Qt::DescendingOrder);
        }
        qInfo("%d rows sorted", table->model()->rowCount());
    }
};

QTEST_MAIN(BenchQueue)
#include "bench_queue.moc"
