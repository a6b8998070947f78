#include "log/LogReader.h"
#include "log/LogWriter.h"
#include "log/QslSelection.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>

using namespace quorlet::adif;

// A log of 100,000 QSOs (about 30 MB) read, and written back with half of them marked sent: each
// should take no more than a second.
class BenchLog : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_path;
    QByteArray m_original;

    static QByteArray field(const char* name, const QByteArray& data)
    {
        return '<' + QByteArray(name) + ':' + QByteArray::number(data.size()) + '>' + data + ' ';
    }

    static double cpuMs()
    {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
    }

    // On a loaded machine the wall time says little: the CPU time of the process per run too.
    static void reportCpu(const char* what, double startMs, int runs)
    {
        qInfo("%s: %.0f ms CPU per run (%d runs)", what, (cpuMs() - startMs) / std::max(runs, 1), runs);
    }

    // QtTest may run a benchmark function more than once: each run starts from the unmarked log.
    void restore()
    {
        QFile::remove(m_path + QStringLiteral(".bak"));
        QFile out(m_path);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(out.write(m_original), m_original.size());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("big.adi"));
        static const char* const names[] = {"Hans M\xC3\xBCller", "Jean Dupont", "John Smith",
                                            "Jos\xC3\xA9 Garc\xC3\xAD"
                                            "a"};
        static const char* const bands[] = {"160m", "80m", "40m", "20m", "15m", "10m"};
        static const char* const modes[] = {"SSB", "CW", "FT8", "RTTY"};
        QByteArray log = "Generated for the benchmark\n<ADIF_VER:5>3.1.6 <PROGRAMID:7>Quorlet <EOH>\n";
        log.reserve(32 * 1024 * 1024);
        for (int i = 0; i < 100000; ++i) {
            const QByteArray n = QByteArray::number(i);
            log += field("CALL", "DL" + QByteArray::number(i % 10) + "A" + n.right(3));
            log += field("QSO_DATE", "2024" + QByteArray::number(1001 + i % 1200).right(4));
            log += field("TIME_ON", QByteArray::number(100000 + i % 90000));
            log += field("TIME_OFF", QByteArray::number(100000 + (i + 3) % 90000));
            log += field("BAND", bands[i % 6]);
            log += field("FREQ", "14." + QByteArray::number(100000 + i % 350000));
            log += field("MODE", modes[i % 4]);
            log += field("RST_SENT", "59");
            log += field("RST_RCVD", "57");
            log += field("NAME", names[i % 4]);
            log += field("QTH", "Musterstadt " + n);
            log += field("COUNTRY", "Fed. Rep. of Germany");
            log += field("DXCC", "230");
            log += field("GRIDSQUARE", "JO31AB");
            log += field("QSL_SENT", i % 2 ? "R" : "N");
            log += field("QSL_RCVD", "N");
            log += field("QSL_VIA", "DL9XYZ");
            log += field("COMMENT", "Contest QSO, serial " + n);
            log += "<EOR>\n";
        }
        m_original = log;
        restore();
        qInfo("log: 100000 QSOs, %.1f MB", log.size() / 1e6);
    }

    // The reader alone, from memory.
    void parse()
    {
        int runs = 0;
        const double start = cpuMs();
        QBENCHMARK
        {
            ++runs;
            const ReadResult r = parseAdi(m_original);
            if (!r.ok() || r.log.records.size() != 100000)
                QFAIL(qPrintable(r.error));
        }
        reportCpu("parse", start, runs);
    }

    void read()
    {
        int runs = 0;
        const double start = cpuMs();
        QBENCHMARK
        {
            ++runs;
            const ReadResult r = readLog(m_path);
            if (!r.ok() || r.log.records.size() != 100000)
                QFAIL(qPrintable(r.error));
        }
        reportCpu("read", start, runs);
    }

    // A field's value is made when asked for: every value of every record once, more than a queue asks.
    void everyValue()
    {
        const ReadResult r = parseAdi(m_original);
        QVERIFY(r.ok());
        qsizetype characters = 0;
        int runs = 0;
        const double start = cpuMs();
        QBENCHMARK
        {
            ++runs;
            for (const LogRecord& record : r.log.records) {
                for (const LogField& f : record.fields)
                    characters += record.value(f).size();
            }
        }
        reportCpu("every value", start, runs);
        QVERIFY(characters > 0);
    }

    // Selecting the QSOs and the write-back of the marks (the file on disk compared with the bytes read, the
    // temporary file, fsync, the .bak and the rename).
    void markSentAndWriteBack()
    {
        restore();
        const ReadResult r = readLog(m_path);
        QVERIFY(r.ok());
        QList<qsizetype> selected;
        QElapsedTimer clock;
        QBENCHMARK_ONCE
        {
            clock.start();
            const double cpu0 = cpuMs();
            selected = selectQsos(r.log.records, {QslFilter::Requested, {}, {}});
            const qint64 selectMs = clock.elapsed();
            const double cpu1 = cpuMs();
            const QByteArray bytes = applyEdits(r.log, markSentEdits(selected, QDate(2026, 12, 16), SentVia::Bureau));
            const qint64 editMs = clock.elapsed();
            const double cpu2 = cpuMs();
            const QString error = writeBack(r.log, bytes);
            if (!error.isEmpty())
                QFAIL(qPrintable(error));
            qInfo("select %lld ms (%.0f CPU), edits %lld ms (%.0f CPU), write-back %lld ms (%.0f CPU)",
                  static_cast<long long>(selectMs), cpu1 - cpu0, static_cast<long long>(editMs - selectMs), cpu2 - cpu1,
                  static_cast<long long>(clock.elapsed() - editMs), cpuMs() - cpu2);
        }
        QCOMPARE(selected.size(), 50000);
    }
};

QTEST_GUILESS_MAIN(BenchLog)
#include "bench_log.moc"
