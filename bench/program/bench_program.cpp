// The program as a user meets it, timed: start-up to the window shown (office running; cold
// office, and there the window's first sight while the office starts), callsign Enter to the
// envelope filled (and the same request by curl), a field edit to its cell written, the print
// hand-off, and the program's peak memory. Prints one table; asserts nothing about the figures.

#include "Cups.h"
#include "Desktop.h"
#include "FakeSiteServer.h"
#include "Office.h"
#include "SitePages.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QUrl>

#include <algorithm>

using namespace quorlet::test;
using namespace quorlet::test::desktop;

namespace {

const QString kMain = QStringLiteral("^quorlet - .*\\(Envelope D2U\\.docx\\)");
// The main window with or without the envelope (not the login dialog).
const QString kAnyMain = QStringLiteral("^quorlet( - .*)?$");

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

double percentile95(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[std::min<qsizetype>(values.size() - 1, (values.size() * 95 + 99) / 100 - 1)];
}

// Waits, with the event loop running, until `done` holds; milliseconds taken, -1 on time-out.
template <class Done> double timeUntil(const QElapsedTimer& since, Done done, int timeoutMs = 30000)
{
    while (!done()) {
        if (since.elapsed() > timeoutMs)
            return -1;
        QTest::qWait(2);
    }
    return since.nsecsElapsed() / 1e6;
}

qint64 peakRssKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

void report(const char* what, const QString& figure)
{
    qInfo("%-48s %s", what, qPrintable(figure));
}

} // namespace

class BenchProgram : public QObject
{
    Q_OBJECT

    FakeSiteServer site;

    void exitProgram(QProcess& program)
    {
        const QString main = waitForWindow(kMain, 10000);
        keys(main, {QStringLiteral("alt+o"), QStringLiteral("Tab"), QStringLiteral("ctrl+x")});
        if (!waitForExit(program, 60000))
            program.kill();
    }

    // Starts the program and times it to its main window with the envelope open, and to the
    // first sight of that window into `firstShown` when asked.
    double timeStart(Installation& app, std::unique_ptr<QProcess>* program, double* firstShown = nullptr)
    {
        QElapsedTimer clock;
        clock.start();
        *program = app.start();
        if (firstShown)
            *firstShown = timeUntil(
                clock, [] { return windowVisible(kAnyMain); }, 120000);
        const double ms = timeUntil(
            clock, [] { return windowVisible(kMain); }, 120000);
        const QString login = waitForWindow(QStringLiteral("^Quorlet Login"), 30000);
        if (!login.isEmpty())
            keys(login, {QStringLiteral("Escape")});
        return ms;
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QUrl base(QStringLiteral(QUORLET_SITE_BASE_ADDRESS));
        if (base.host() != QLatin1String("127.0.0.1") || base.port() <= 0)
            QSKIP("configure QUORLET_SITE_BASE_ADDRESS=https://127.0.0.1:<port> (see scripts/bench.sh)");
        QVERIFY2(site.listen(static_cast<quint16>(base.port())), qPrintable(site.errorString()));
        // A page the size of a real lookup page; the name carries the callsign asked for.
        site.setHandler([](const RecordedRequest& request) {
            if (request.path == "/login")
                return CannedResponse::redirect("/", "xf_session=b3nch; path=/; secure");
            if (request.path != "/lookup")
                return CannedResponse::page("<html></html>");
            PageFields fields;
            fields.callsign = QString::fromUtf8(request.body).section(u'&', 0, 0).section(u'=', 1);
            fields.name = QStringLiteral("Operator ") + fields.callsign;
            return CannedResponse::page(lookupPage(fields, 200000).toUtf8());
        });
    }

    void program()
    {
        QList<double> cold;
        QList<double> coldFirstShown;
        for (int run = 0; run < 3; ++run) {
            Installation app;
            QVERIFY(app.prepare(QStringLiteral(QUORLET_EXECUTABLE)));
            std::unique_ptr<QProcess> program;
            double firstShown = 0;
            cold << timeStart(app, &program, &firstShown);
            coldFirstShown << firstShown;
            exitProgram(*program);
            QTRY_VERIFY_WITH_TIMEOUT(!officeOnOurPipeRuns(), 30000);
        }

        // The office already runs (as the user's would), with a document of the user's open.
        Installation app;
        QVERIFY(app.prepare(QStringLiteral(QUORLET_EXECUTABLE),
                            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root><quorlet><Top Type=\"9\">60</Top>"
                            "<Left Type=\"9\">1020</Left></quorlet></root>\n"));
        QString error;
        const auto office = app.startOffice(&error);
        QVERIFY2(office, qPrintable(error));
        OfficeProbe probe;
        QVERIFY2(probe.connect(QStringLiteral("quorlet"), &error), qPrintable(error));
        const QString letter = copyTemplate(QStringLiteral("two-pages"), app.dir.path(), QStringLiteral("letter.docx"));
        QVERIFY2(probe.open(letter, &error), qPrintable(error));

        QList<double> warm;
        std::unique_ptr<QProcess> program;
        for (int run = 0; run < 5; ++run) {
            warm << timeStart(app, &program);
            if (run < 4) {
                exitProgram(*program);
                QTRY_VERIFY_WITH_TIMEOUT(!probe.isOpen(app.document()), 30000);
            }
        }

        // Log in, then 20 lookups, each timed from Enter to rows 1-4 of the envelope holding the station.
        const QString main = waitForWindow(kMain, 10000);
        keys(main, {QStringLiteral("ctrl+l")});
        const QString login = waitForWindow(QStringLiteral("^Quorlet Login"), 10000);
        type(login, QStringLiteral("dl1abc"));
        keys(login, {QStringLiteral("Tab")});
        type(login, QStringLiteral("secret"));
        keys(login, {QStringLiteral("Return")});
        QVERIFY(!waitForWindow(QStringLiteral("^quorlet - DL1ABC"), 20000).isEmpty());
        QList<double> lookups;
        for (int i = 0; i < 20; ++i) {
            const QString call = QStringLiteral("K%1AB").arg(i % 10) + QChar(u'A' + i);
            keys(main, {QStringLiteral("alt+c")});
            type(main, call);
            QElapsedTimer clock;
            clock.start();
            xdo({QStringLiteral("key"), QStringLiteral("Return")});
            PageFields station;
            const QStringList filled{QStringLiteral("Operator ") + call, station.address1, station.address2,
                                     station.country};
            lookups << timeUntil(clock, [&] { return probe.tableTexts(app.document()).mid(0, 4) == filled; });
        }

        // The same form posted by curl to the same server, with the same session cookie.
        QList<double> curls;
        for (int i = 0; i < 20; ++i) {
            QProcess curl;
            curl.start(QStringLiteral("curl"),
                       {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-w"),
                        QStringLiteral("%{time_total}"), QStringLiteral("--cacert"), FakeSiteServer::caFile(),
                        QStringLiteral("-b"), QStringLiteral("xf_session=b3nch"), QStringLiteral("-d"),
                        QStringLiteral("tquery=K1ABC&mode=callsign"),
                        QStringLiteral(QUORLET_SITE_BASE_ADDRESS "/lookup")});
            QTRY_VERIFY_WITH_TIMEOUT(curl.state() == QProcess::NotRunning, 30000);
            curls << curl.readAllStandardOutput().toDouble() * 1000;
        }

        // A corrected address line, timed from the focus leaving the box to the cell written.
        QList<double> edits;
        for (int i = 0; i < 20; ++i) {
            const QString text = QStringLiteral("%1 Main Street").arg(100 + i);
            keys(main, {QStringLiteral("alt+1"), QStringLiteral("ctrl+a")});
            type(main, text);
            QElapsedTimer clock;
            clock.start();
            xdo({QStringLiteral("key"), QStringLiteral("Tab")});
            edits << timeUntil(clock, [&] { return probe.tableTexts(app.document()).value(1) == text; });
        }

        // Print: from OK in the dialog to the job in the CUPS queue.
        QList<double> prints;
        for (int i = 0; i < 5; ++i) {
            cups::cancelJobs(cups::HeldQueue);
            keys(main, {QStringLiteral("ctrl+p")});
            const QString dialog = waitForWindow(QStringLiteral("^Print"), 20000);
            QVERIFY(!dialog.isEmpty());
            keys(dialog, {QStringLiteral("alt+n")});
            type(dialog, cups::HeldQueue);
            QElapsedTimer clock;
            clock.start();
            xdo({QStringLiteral("key"), QStringLiteral("Return")});
            prints << timeUntil(clock, [] { return !cups::jobIds(cups::HeldQueue).isEmpty(); });
        }
        cups::cancelJobs(cups::HeldQueue);

        // What the synthetic key press itself costs (an xdotool process), inside the figures above.
        QList<double> keyPresses;
        for (int i = 0; i < 20; ++i) {
            QElapsedTimer clock;
            clock.start();
            xdo({QStringLiteral("key"), QStringLiteral("shift")});
            keyPresses << clock.nsecsElapsed() / 1e6;
        }

        const qint64 rss = peakRssKiB(program->processId());
        exitProgram(*program);
        probe.close(letter);
        probe.disconnect();

        const auto ms = [](double v) { return QStringLiteral("%1 ms").arg(v, 0, 'f', 1); };
        qInfo("Figures (median unless said; xdotool's own key delivery is inside the UI figures)");
        report("start-up to window shown, office running (n=5)", ms(median(warm)));
        report("start-up to window shown, cold office (n=3)", ms(median(cold)));
        report("  to the window's first sight, cold office (n=3)", ms(median(coldFirstShown)));
        report("callsign Enter to envelope filled, rows 1-4 (n=20)",
               ms(median(lookups)) + QStringLiteral(", p95 ") + ms(percentile95(lookups)));
        report("  the same POST by curl, time_total (n=20)",
               ms(median(curls)) + QStringLiteral(", ratio %1").arg(median(lookups) / median(curls), 0, 'f', 2));
        report("field edit to cell written (n=20)",
               ms(median(edits)) + QStringLiteral(", p95 ") + ms(percentile95(edits)));
        report("print OK to job in the CUPS queue (n=5)", ms(median(prints)));
        report("  one synthetic key press alone (n=20)", ms(median(keyPresses)));
        report("peak RSS of the program (VmHWM)", QStringLiteral("%1 MiB").arg(rss / 1024.0, 0, 'f', 1));
        QVERIFY(!lookups.contains(-1) && !edits.contains(-1) && !prints.contains(-1));
    }
};

QTEST_MAIN(BenchProgram)
#include "bench_program.moc"
