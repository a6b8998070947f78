#include "ui/QueueWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace quorlet;

// Logs of QSOs owed a card, as a contest station's log is after a season: --export-csv of them timed
// side by side with a plain Python script doing the same (bench/queue/export_csv.py), and the queue
// window opening the same log. The goals: the export in at most a quarter of the script's time and
// within a second for 100,000 owed QSOs, the window's rows within 1.5 s of Open.
class BenchExport : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_program;
    QString m_python;

    static QByteArray field(const char* name, const QByteArray& data)
    {
        return '<' + QByteArray(name) + ':' + QByteArray::number(data.size()) + '>' + data + ' ';
    }

    static QByteArray letters(int n, int count)
    {
        QByteArray out;
        for (int i = 0; i < count; ++i, n /= 26)
            out.prepend(char('A' + n % 26));
        return out;
    }

    // Station s of the log: DL1ABC-like calls over twenty prefixes.
    static QByteArray station(int s)
    {
        static const char* const prefixes[] = {"DL", "F",  "G",  "K",  "W",  "JA", "VK", "EA", "I",  "OH",
                                               "SM", "PA", "ON", "OK", "SP", "HA", "YO", "LZ", "UR", "N"};
        return prefixes[s % 20] + QByteArray::number((s / 20) % 10) + letters(s / 200, 3);
    }

    // `qsos` QSOs, all requested, with `stations` stations: every tenth worked portable, one station in
    // 25 through one of 100 QSL managers, half of them with a full ADDRESS and half with NAME and QTH
    // only, as real exports mostly are.
    static QByteArray log(int qsos, int stations)
    {
        static const char* const bands[] = {"160m", "80m", "40m", "20m", "15m", "10m"};
        static const char* const modes[] = {"SSB", "CW", "FT8", "RTTY"};
        QByteArray log = "Generated for the export benchmark\n<ADIF_VER:5>3.1.6 <PROGRAMID:4>Test <EOH>\n";
        log.reserve(qsos * 330);
        for (int i = 0; i < qsos; ++i) {
            const int s = i % stations;
            const QByteArray n = QByteArray::number(s);
            log += field("CALL", station(s) + (i % 10 == 3 ? "/P" : ""));
            log += field("QSO_DATE",
                         QByteArray::number((2020 + i / 36000) * 10000 + (1 + i / 3000 % 12) * 100 + 1 + i % 28));
            log += field("TIME_ON", QByteArray::number(100000 + i % 90000).right(6));
            log += field("BAND", bands[i % 6]);
            log += field("FREQ", "14." + QByteArray::number(100 + i % 250));
            log += field("MODE", modes[i % 4]);
            log += field("RST_SENT", "59");
            log += field("RST_RCVD", "57");
            if (s % 25 == 0)
                log += field("QSL_VIA", "via EA5" + letters(s / 25 % 100, 2));
            if (s % 2 == 0) {
                log += field("ADDRESS", "Op " + n + "\nStreet " + n + "\n" + QByteArray::number(10000 + s % 89999) +
                                            " Town\nGermany");
            } else {
                log += field("NAME", "Op " + n);
                log += field("QTH", "Town " + n);
                log += field("COUNTRY", "United States");
                log += field("STATE", "MA");
            }
            log += field("GRIDSQUARE", "JO31AB");
            log += field("QSL_SENT", "R");
            log += field("QSL_RCVD", "N");
            log += field("COMMENT", "Contest QSO, serial " + QByteArray::number(i));
            log += "<EOR>\n";
        }
        return log;
    }

    QString writeLog(int qsos, int stations)
    {
        const QString path = m_dir.filePath(QStringLiteral("log-%1.adi").arg(qsos));
        if (!QFile::exists(path)) {
            QFile out(path);
            const QByteArray bytes = log(qsos, stations);
            if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
                return {};
            qInfo("log: %d QSOs, %d stations, %.1f MB", qsos, stations, bytes.size() / 1e6);
        }
        return path;
    }

    // The wall time of one run, in ms; -1 when it failed.
    static qint64 timed(const QString& program, const QStringList& arguments, QByteArray* out,
                        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
    {
        QProcess p;
        p.setProcessEnvironment(environment);
        QElapsedTimer clock;
        clock.start();
        p.start(program, arguments);
        if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            qWarning("%s failed: %s", qPrintable(program), p.readAllStandardError().constData());
            return -1;
        }
        const qint64 ms = clock.elapsed();
        *out = p.readAllStandardOutput();
        return ms;
    }

    // A home of the benchmark's own: the program keeps its address book in the user's data folder.
    QProcessEnvironment ownHome() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString home = m_dir.filePath(QStringLiteral("home"));
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        return env;
    }

    static qint64 median(QList<qint64> values)
    {
        std::sort(values.begin(), values.end());
        return values.value(values.size() / 2);
    }

    static int lines(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : -1;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // A copy of the program in a folder of its own: its settings and address book go beside it.
        m_program = m_dir.filePath(QStringLiteral("quorlet"));
        QVERIFY(QFile::copy(QStringLiteral(QUORLET_EXECUTABLE), m_program));
        QVERIFY(QFile::setPermissions(m_program, QFileDevice::ExeOwner | QFileDevice::ReadOwner));
        m_python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        QVERIFY2(!m_python.isEmpty(), "python3 is the yardstick");
    }

    void exportCsv_data()
    {
        QTest::addColumn<int>("qsos");
        QTest::addColumn<int>("stations");
        QTest::newRow("60,000 owed QSOs") << 60000 << 52000;
        QTest::newRow("100,000 owed QSOs") << 100000 << 83000;
    }

    // Three runs of each, taking turns, so that both meet the same load of the machine.
    void exportCsv()
    {
        QFETCH(int, qsos);
        QFETCH(int, stations);
        const QString path = writeLog(qsos, stations);
        QVERIFY(!path.isEmpty());
        const QString ours = m_dir.filePath(QStringLiteral("quorlet.csv"));
        const QString theirs = m_dir.filePath(QStringLiteral("python.csv"));
        // An earlier build of the program, when one is named, runs in the same turns: its figure is the
        // "before" of a change.
        const QString baseline = qEnvironmentVariable("QUORLET_BENCH_BASELINE");
        QString earlier;
        if (!baseline.isEmpty()) {
            earlier = m_dir.filePath(QStringLiteral("baseline/quorlet"));
            if (!QFile::exists(earlier)) {
                QVERIFY(QDir().mkpath(QFileInfo(earlier).path()));
                QVERIFY(QFile::copy(baseline, earlier));
            }
        }
        QList<qint64> quorlet;
        QList<qint64> python;
        QList<qint64> before;
        QByteArray said;
        for (int round = 0; round < 3; ++round) {
            quorlet.append(timed(m_program, {"--log", path, "--export-csv", ours}, &said, ownHome()));
            QVERIFY(quorlet.last() >= 0);
            python.append(timed(
                m_python, {QStringLiteral(QUORLET_SOURCE_DIR "/bench/queue/export_csv.py"), path, theirs}, &said));
            QVERIFY(python.last() >= 0);
            if (!earlier.isEmpty()) {
                before.append(
                    timed(earlier, {"--log", path, "--export-csv", m_dir.filePath("baseline.csv")}, &said, ownHome()));
                QVERIFY(before.last() >= 0);
            }
        }
        // The same work: as many destinations either way.
        QCOMPARE(lines(ours), lines(theirs));
        const qint64 q = median(quorlet);
        const qint64 p = median(python);
        qInfo("--export-csv of %d owed QSOs, %d destinations: quorlet %lld ms, python %lld ms (median of 3); "
              "quorlet takes %.2f of the script's time (goal 0.25%s)",
              qsos, lines(ours) - 1, static_cast<long long>(q), static_cast<long long>(p), double(q) / double(p),
              qsos == 100000 ? ", and 1000 ms" : "");
        if (!before.isEmpty())
            qInfo("the baseline build %s took %lld ms: %.2f of the script's time", qPrintable(baseline),
                  static_cast<long long>(median(before)), double(median(before)) / double(p));
    }

    // The window opening the bigger log: the time until its rows show.
    void windowShowsRows()
    {
        const QString path = writeLog(100000, 83000);
        QVERIFY(!path.isEmpty());
        QList<qint64> times;
        int rows = 0;
        for (int round = 0; round < 3; ++round) {
            QueueWindow window({});
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QSignalSpy shown(&window, &QueueWindow::rowsShown);
            QElapsedTimer clock;
            clock.start();
            window.openLog(path);
            QVERIFY(shown.wait(120000));
            times.append(clock.elapsed());
            rows = window.findChild<QTableView*>(QStringLiteral("tblQueue"))->model()->rowCount();
        }
        qInfo("the queue window shows the %d rows of 100,000 owed QSOs %lld ms after Open (median of 3; goal 1500 ms)",
              rows, static_cast<long long>(median(times)));
    }
};

QTEST_MAIN(BenchExport)
#include "bench_export.moc"
