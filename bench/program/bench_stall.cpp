// The window's longest stall while the built program does the long jobs a user meets: 200 queue
// envelopes printed to the private CUPS queue, the same exported to PDF, a 100,000-QSO log opened,
// a login and a lookup through the loopback stand-in, and a lookup whose answer goes to an office
// stopped with SIGSTOP. One program run, under Xvfb with a visible office; the program's own stall
// probe (QUORLET_STALL_PROBE) writes every gap between the ticks of a timer on the window's thread.
//
// Each scenario runs from the key press that starts it until its outcome is seen and the window
// answers again; its line gives the longest stall in that span (a stall that began before counts
// from the key press), the stalls over 50 ms, and how long the scenario took. Long stalls are
// figures, not failures: a scenario fails only when its outcome did not come (no job, a wrong page
// count, no answer, no message).

#include "BenchLogs.h"
#include "Cups.h"
#include "Desktop.h"
#include "FakeSiteServer.h"
#include "Office.h"
#include "SitePages.h"

#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <csignal>
#include <functional>
#include <optional>

using namespace quorlet::test;
using namespace quorlet::test::desktop;

namespace {

const QString kMain = QStringLiteral("^quorlet - .*\\(Envelope D2U\\.docx\\)");
const QString kQueue = QStringLiteral("^QSL queue$");
// Every answer of the stand-in waits this long, as a real site's would: a window that waits for
// the network shows it as a stall.
constexpr int kNetworkMs = 300;
constexpr int kEnvelopes = 200;

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

using quorlet::bench::adifField;

// `count` stations owed a card, each with a complete address of its own.
QByteArray addressedLog(int count)
{
    QByteArray log = "Generated for the benchmark\n" + adifField("ADIF_VER", "3.1.4") + "<EOH>\n";
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(i);
        log += adifField("CALL", "DL" + QByteArray::number(i % 10) + "Q" + QByteArray::number(100 + i));
        log += adifField("QSO_DATE", "20240301") + adifField("TIME_ON", "1405") + adifField("BAND", "20m") +
               adifField("MODE", "CW");
        log += adifField("QSL_SENT", "R");
        log += adifField("ADDRESS", "Operator " + n + "\nHauptstr. " + n + "\n10115 Berlin\nGermany");
        log += "<EOR>\n";
    }
    return log;
}

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// Pages of a PDF file; 0 while it is missing or not complete.
int pdfPages(const QString& path)
{
    if (!QFile::exists(path))
        return 0;
    int exitCode = 0;
    const QString info = runTool(QStringLiteral("pdfinfo"), {path}, &exitCode);
    const auto pages =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption).match(info);
    return exitCode == 0 && pages.hasMatch() ? pages.captured(1).toInt() : 0;
}

// Dark pixels in the middle of the queue window, where its table shows rows below the column titles:
// none while the table is empty, many once rows with text are painted.
int inkInRows(const QString& window)
{
    const QImage shot = QGuiApplication::primaryScreen()
                            ->grabWindow(window.toULongLong())
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
    int ink = 0;
    for (int y = shot.height() * 35 / 100; y < shot.height() * 60 / 100; ++y) {
        for (int x = shot.width() * 5 / 100; x < shot.width() * 95 / 100; ++x)
            ink += qGray(shot.pixel(x, y)) < 100;
    }
    return ink;
}
constexpr int kRowsInk = 200;

// Waits, with the event loop running, until `done` holds; false on time-out.
template <class Done> bool waitUntil(Done done, int timeoutMs, int stepMs = 20)
{
    const qint64 deadline = nowMs() + timeoutMs;
    while (!done()) {
        if (nowMs() > deadline)
            return false;
        QTest::qWait(stepMs);
    }
    return true;
}

// What the probe's file says about a span of time.
struct Stall
{
    double longestMs = 0;
    int over50 = 0;       // stalls longer than 50 ms
    double stalledMs = 0; // all gaps over the probe's threshold together
    QStringList over50At; // each stall over 50 ms: "+start ms (length)", from the span's start
    qint64 answersAt = 0; // when the window answered again after the span's end
    // The longest wait inside an event loop deeper than the one the span began in: the window
    // repaints meanwhile, but the program is stuck in the middle of something.
    double nestedMs = 0;
};

class ProbeFile
{
public:
    explicit ProbeFile(QString path) : m_path(std::move(path)) {}

    // The latest moment the window's thread is known to have turned its loop; 0 when none.
    qint64 lastTick() const
    {
        qint64 last = 0;
        for (const QByteArrayList& words : lines()) {
            if (words.first() == "beat" || words.first() == "start")
                last = std::max(last, words.value(1).toLongLong());
            else if (words.first() == "gap")
                last = std::max(last, words.value(2).toLongLong());
        }
        return last;
    }

    // The span [from, to], a stall under way at `to` counted to its end; waits until the window has
    // ticked after `to`. Empty when it did not within `timeoutMs`.
    std::optional<Stall> between(qint64 from, qint64 to, int timeoutMs) const
    {
        if (!waitUntil([&] { return lastTick() >= to; }, timeoutMs))
            return std::nullopt;
        Stall stall;
        stall.answersAt = to;
        qint64 previousBeat = 0;
        double threshold = 0;
        for (const QByteArrayList& words : lines()) {
            if (words.first() == "start") {
                previousBeat = words.value(1).toLongLong();
                threshold = words.value(3).toDouble();
            } else if (words.first() == "gap") {
                const qint64 begin = words.value(1).toLongLong();
                const qint64 end = words.value(2).toLongLong();
                if (end <= from || begin >= to)
                    continue;
                // The part before the span belongs to what went before it.
                const double ms = begin < from ? double(end - from) : words.value(3).toDouble();
                stall.longestMs = std::max(stall.longestMs, ms);
                stall.over50 += ms > 50;
                if (ms > 50)
                    stall.over50At.append(QStringLiteral("+%1 ms (%2)").arg(std::max(begin - from, qint64(0))).arg(ms));
                stall.stalledMs += ms;
                stall.answersAt = std::max(stall.answersAt, end);
            } else if (words.first() == "beat") {
                // The short gaps, below the threshold, are known only per beat.
                const qint64 at = words.value(1).toLongLong();
                const double longest = words.value(2).toDouble();
                if (at >= from && previousBeat <= to && longest <= threshold)
                    stall.longestMs = std::max(stall.longestMs, longest);
                previousBeat = at;
            }
        }
        stall.nestedMs = nestedWait(from, to);
        return stall;
    }

    // The longest time in [from, to] spent in an event loop deeper than the one at `from`. The depth
    // is seen only at ticks, so a stall is no part of a wait: it splits it (a stall between leaving
    // one nested loop and entering the next would otherwise read as one long wait).
    double nestedWait(qint64 from, qint64 to) const
    {
        QList<QPair<qint64, int>> levels;
        QList<QPair<qint64, qint64>> gaps;
        for (const QByteArrayList& words : lines()) {
            if (words.first() == "level")
                levels.append({words.value(1).toLongLong(), words.value(2).toInt()});
            else if (words.first() == "gap")
                gaps.append({words.value(1).toLongLong(), words.value(2).toLongLong()});
        }
        int base = 0;
        for (const auto& level : levels) {
            if (level.first <= from)
                base = level.second;
        }
        QList<QPair<qint64, qint64>> waits;
        qint64 nestedSince = -1;
        for (const auto& level : levels) {
            const qint64 at = std::clamp(level.first, from, to);
            if (level.second > base && nestedSince < 0) {
                nestedSince = at;
            } else if (level.second <= base && nestedSince >= 0) {
                waits.append({nestedSince, at});
                nestedSince = -1;
            }
        }
        if (nestedSince >= 0)
            waits.append({nestedSince, to});
        qint64 longest = 0;
        for (auto [begin, end] : waits) {
            for (const auto& gap : gaps) {
                if (gap.second <= begin || gap.first >= end)
                    continue;
                longest = std::max(longest, gap.first - begin);
                begin = gap.second;
            }
            longest = std::max(longest, end - begin);
        }
        return double(longest);
    }

private:
    QList<QByteArrayList> lines() const
    {
        QFile file(m_path);
        QList<QByteArrayList> lines;
        if (!file.open(QIODevice::ReadOnly))
            return lines;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (!line.isEmpty())
                lines.append(line.split(' '));
        }
        return lines;
    }

    QString m_path;
};

} // namespace

class BenchStall : public QObject
{
    Q_OBJECT

    FakeSiteServer m_site;
    Installation m_app;
    std::unique_ptr<QProcess> m_office;
    qint64 m_officeProcess = 0; // soffice.bin, the process that answers on the pipe
    std::unique_ptr<QProcess> m_program;
    std::unique_ptr<ProbeFile> m_probe;
    QString m_main;
    QString m_queue;

    QString path(const char* name) const { return m_app.dir.filePath(QString::fromLatin1(name)); }

    // The scenario's figures, from the key press at `from` until its outcome was seen at `seen`.
    // `parts` (when given) are the spans of a scenario that begins in a dialog: each its own base
    // for the nested waits; `more` is called once the probe has all of the span.
    void report(const char* scenario, qint64 from, qint64 seen, const std::function<QString()>& more = {},
                const QList<QPair<qint64, qint64>>& parts = {})
    {
        std::optional<Stall> stall = m_probe->between(from, seen, 300000);
        QVERIFY2(stall, "the window did not answer again within 5 minutes");
        for (const auto& part : parts)
            stall->nestedMs = std::max(stall->nestedMs, m_probe->nestedWait(part.first, part.second));
        const QString words = more ? more() : QString();
        qInfo("%-34s longest stall %6.0f ms; %d stalls over 50 ms, %6.0f ms stalled in all; longest wait in a nested "
              "event loop %6.0f ms; took %6lld ms%s%s",
              scenario, stall->longestMs, stall->over50, stall->stalledMs, stall->nestedMs,
              static_cast<long long>(stall->answersAt - from), words.isEmpty() ? "" : "; ", qPrintable(words));
        // Where the long ones fell: at the key press (a dialog closing) or later (the work itself).
        if (!stall->over50At.isEmpty())
            qInfo("%-34s stalls over 50 ms at %s", scenario, qPrintable(stall->over50At.join(QStringLiteral(", "))));
    }

    // Opens a log with Open log… in the main window; when the key press that chooses it was sent.
    qint64 chooseLog(const QString& log)
    {
        keys(m_main, {QStringLiteral("ctrl+shift+o")});
        const QString dialog = waitForWindow(QStringLiteral("^Open log"), 20000);
        if (dialog.isEmpty())
            return 0;
        type(dialog, log);
        const qint64 from = nowMs();
        xdo({QStringLiteral("key"), QStringLiteral("Return")});
        return from;
    }

    // Whether the stand-in was asked to look `call` up.
    bool lookedUp(const QString& call) const
    {
        const QByteArray query = "tquery=" + call.toLatin1() + '&';
        return std::any_of(m_site.requests().cbegin(), m_site.requests().cend(), [&](const RecordedRequest& request) {
            return request.path == "/lookup" && request.body.startsWith(query);
        });
    }

    static bool sendSignal(qint64 pid, int signal) { return pid > 0 && ::kill(pid_t(pid), signal) == 0; }

    // Whether a process runs (a zombie nobody reaped yet does not).
    static bool runs(qint64 pid)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        return pid > 0 && stat.open(QIODevice::ReadOnly) && stat.readAll().split(')').value(1).trimmed() != "Z";
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QUrl base(QStringLiteral(QUORLET_SITE_BASE_ADDRESS));
        if (base.host() != QLatin1String("127.0.0.1") || base.port() <= 0)
            QSKIP("configure QUORLET_SITE_BASE_ADDRESS=https://127.0.0.1:<port> (see scripts/bench.sh)");
        QVERIFY2(m_site.listen(static_cast<quint16>(base.port())), qPrintable(m_site.errorString()));
        m_site.setHandler([](const RecordedRequest& request) {
            CannedResponse response;
            if (request.path == "/login") {
                response = CannedResponse::redirect("/", "xf_session=b3nch; path=/; secure");
            } else if (request.path == "/lookup") {
                PageFields fields;
                fields.callsign = QString::fromUtf8(request.body).section(u'&', 0, 0).section(u'=', 1);
                fields.name = QStringLiteral("Operator ") + fields.callsign;
                response = CannedResponse::page(lookupPage(fields, 200000).toUtf8());
            } else {
                response = CannedResponse::page("<html></html>");
            }
            response.delayMs = kNetworkMs;
            return response;
        });

        QVERIFY(m_app.prepare(QStringLiteral(QUORLET_EXECUTABLE)));
        QVERIFY(writeFile(path("queue.adi"), addressedLog(kEnvelopes)));
        QVERIFY(writeFile(path("big.adi"), quorlet::bench::contestLog()));
        cups::cancelJobs(cups::HeldQueue);

        // The office runs before the program starts, as the user's would; its process is known here
        // so that it can be stopped, and ended whatever happens.
        QString error;
        m_office = m_app.startOffice(&error);
        QVERIFY2(m_office, qPrintable(error));
        const QStringList children =
            runTool(QStringLiteral("pgrep"), {QStringLiteral("-P"), QString::number(m_office->processId()),
                                              QStringLiteral("-x"), QStringLiteral("soffice.bin")})
                .split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(children.size(), 1);
        m_officeProcess = children.first().toLongLong();

        QProcessEnvironment env = m_app.environment();
        env.insert(QStringLiteral("QUORLET_STALL_PROBE"), path("stall.probe"));
        m_probe = std::make_unique<ProbeFile>(path("stall.probe"));
        m_program = std::make_unique<QProcess>();
        m_program->setProcessEnvironment(env);
        m_program->setProcessChannelMode(QProcess::ForwardedChannels);
        m_program->start(m_app.program(), {});
        // The login dialog opens by itself at the first start: not now.
        const QString login = waitForWindow(QStringLiteral("^Quorlet Login"), 120000);
        QVERIFY2(!login.isEmpty(), "the login dialog did not appear");
        keys(login, {QStringLiteral("Escape")});
        m_main = waitForWindow(kMain, 60000);
        QVERIFY2(!m_main.isEmpty(), "the main window did not show with its envelope");
        QVERIFY2(m_probe->lastTick() > 0, "the program wrote no stall probe");

        // The queue with the 200 destinations, its rows shown.
        QVERIFY(chooseLog(path("queue.adi")) > 0);
        m_queue = waitForWindow(kQueue, 30000);
        QVERIFY2(!m_queue.isEmpty(), "the queue window did not show");
        QVERIFY2(waitUntil([&] { return inkInRows(m_queue) > kRowsInk; }, 60000, 100), "the queue shows no rows");
    }

    // Nothing asked of the window for 5 s: the stalls the machine itself makes (other processes on
    // its cores, the X server), against which the other figures are read.
    void idleWindow()
    {
        const qint64 from = nowMs();
        QTest::qWait(5000);
        report("the window idle (the machine's own)", from, nowMs());
    }

    // Print envelopes, the held queue picked in the print dialog: one job of 200 pages.
    void printEnvelopes()
    {
        keys(m_queue, {QStringLiteral("alt+p")});
        const QString dialog = waitForWindow(QStringLiteral("^Print"), 20000);
        QVERIFY2(!dialog.isEmpty(), "the print dialog did not open");
        keys(dialog, {QStringLiteral("alt+n")});
        type(dialog, cups::HeldQueue);
        const qint64 from = nowMs();
        xdo({QStringLiteral("key"), QStringLiteral("Return")});
        QVERIFY2(waitUntil([] { return !cups::jobIds(cups::HeldQueue).isEmpty(); }, 300000, 50),
                 "no job reached the queue");
        const qint64 seen = nowMs();
        report("print 200 envelopes to CUPS", from, seen);
        QTest::qWait(1000); // a second job would show up now
        QCOMPARE(cups::jobIds(cups::HeldQueue).size(), 1);
        cups::PrintedJob job;
        QString error;
        QVERIFY2(cups::takeJob(cups::HeldQueue, &job, &error), qPrintable(error));
        QCOMPARE(job.pages, kEnvelopes);
    }

    // Export PDF… of the same rows: one file of 200 pages.
    void exportPdf()
    {
        const QString pdf = path("envelopes.pdf");
        QFile::remove(pdf);
        keys(m_queue, {QStringLiteral("alt+x")});
        const QString dialog = waitForWindow(QStringLiteral("^Export the envelopes as PDF"), 20000);
        QVERIFY2(!dialog.isEmpty(), "Export PDF… asked for no file");
        type(dialog, pdf);
        const qint64 from = nowMs();
        xdo({QStringLiteral("key"), QStringLiteral("Return")});
        // A file still being written may read as a PDF of fewer pages.
        int pages = 0;
        waitUntil([&] { return (pages = pdfPages(pdf)) == kEnvelopes; }, 300000, 50);
        const qint64 seen = nowMs();
        QCOMPARE(pages, kEnvelopes);
        report("export 200 envelopes to PDF", from, seen);
    }

    // Open log… of 100,000 QSOs: the table empties, then shows the new rows.
    void openBigLog()
    {
        const qint64 from = chooseLog(path("big.adi"));
        QVERIFY2(from > 0, "Open log… showed no file dialog");
        QVERIFY2(waitUntil([&] { return inkInRows(m_queue) <= kRowsInk; }, 60000, 10),
                 "the queue kept the rows of the log before");
        QVERIFY2(waitUntil([&] { return inkInRows(m_queue) > kRowsInk; }, 300000, 20), "the rows did not show");
        const qint64 seen = nowMs();
        report("open a 100,000-QSO log", from, seen);
    }

    // Login… through the stand-in, then Find: the envelope holds the station's answer.
    void loginAndLookup()
    {
        keys(m_main, {QStringLiteral("ctrl+l")});
        const QString login = waitForWindow(QStringLiteral("^Quorlet Login"), 20000);
        QVERIFY2(!login.isEmpty(), "Ctrl+L opened no login dialog");
        type(login, QStringLiteral("dl1abc"));
        keys(login, {QStringLiteral("Tab")});
        type(login, QStringLiteral("secret"));
        const qint64 from = nowMs();
        xdo({QStringLiteral("key"), QStringLiteral("Return")});
        QVERIFY2(!waitForWindow(QStringLiteral("^quorlet - DL1ABC"), 60000).isEmpty(), "the login did not finish");
        const qint64 loggedIn = nowMs();

        OfficeProbe office;
        QString error;
        QVERIFY2(office.connect(QStringLiteral("quorlet"), &error), qPrintable(error));
        const QString call = QStringLiteral("K1ABC");
        keys(m_main, {QStringLiteral("alt+c")});
        type(m_main, call);
        const qint64 asked = nowMs();
        xdo({QStringLiteral("key"), QStringLiteral("Return")});
        PageFields station;
        const QStringList filled{QStringLiteral("Operator ") + call, station.address1, station.address2,
                                 station.country};
        QVERIFY2(waitUntil([&] { return office.tableTexts(m_app.document()).mid(0, 4) == filled; }, 60000),
                 qPrintable(office.tableTexts(m_app.document()).join(u'|')));
        const qint64 seen = nowMs();
        office.disconnect();
        report("log in and look up", from, seen,
               [&] {
                   return QStringLiteral(
                              "login %1 ms (%2 ms in a nested loop beyond the dialog's), lookup %3 ms (%4 ms "
                              "nested), each answer of the stand-in %5 ms late")
                       .arg(loggedIn - from)
                       .arg(m_probe->nestedWait(from, loggedIn))
                       .arg(seen - asked)
                       .arg(m_probe->nestedWait(asked, seen))
                       .arg(kNetworkMs);
               },
               {{from, loggedIn}, {asked, seen}});
    }

    // A lookup while the office is stopped: the answer comes, the envelope cannot take it, and the
    // window meets the hung office until it says so. Cancel goes on without an envelope; the office
    // is let go on afterwards.
    void lookupIntoStoppedOffice()
    {
        keys(m_main, {QStringLiteral("alt+c")});
        const QString call = QStringLiteral("K2HUNG");
        type(m_main, call);
        QVERIFY(sendSignal(m_officeProcess, SIGSTOP));
        const qint64 from = nowMs();
        xdo({QStringLiteral("key"), QStringLiteral("Return")});
        const QString box = waitForWindow(QStringLiteral("^Quorlet$"), 180000);
        const qint64 seen = nowMs();
        QVERIFY2(!box.isEmpty(), "the program did not say that the office does not answer");
        report("look up into a stopped office", from, seen, [&] {
            return lookedUp(call) ? QStringLiteral("the stand-in had answered")
                                  : QStringLiteral("the stand-in was not asked yet");
        });
        keys(box, {QStringLiteral("Escape")});
        QVERIFY2(!waitForWindow(QStringLiteral("^quorlet - DL1ABC$"), 30000).isEmpty(),
                 "the window still names an envelope after Cancel");
        QVERIFY(sendSignal(m_officeProcess, SIGCONT));
    }

    void cleanupTestCase()
    {
        // An office left stopped would hold the program's exit up.
        sendSignal(m_officeProcess, SIGCONT);
        if (m_program && m_program->state() != QProcess::NotRunning) {
            m_program->terminate();
            if (!waitForExit(*m_program, 60000)) {
                qWarning("the program did not end on SIGTERM: killed");
                m_program->kill();
                waitForExit(*m_program, 10000);
            }
        }
        // The office this benchmark started, still running when the program gave up its envelope.
        if (sendSignal(m_officeProcess, SIGTERM) && !waitUntil([&] { return !runs(m_officeProcess); }, 20000, 100)) {
            qWarning("the office did not end on SIGTERM: killed");
            sendSignal(m_officeProcess, SIGKILL);
        }
        if (m_office && m_office->state() != QProcess::NotRunning) {
            m_office->kill();
            waitForExit(*m_office, 10000);
        }
        QVERIFY2(waitUntil([&] { return !runs(m_officeProcess); }, 10000, 100), "the office is still running");
        cups::cancelJobs(cups::HeldQueue);
    }
};

QTEST_MAIN(BenchStall)
#include "bench_stall.moc"
