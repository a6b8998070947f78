// The QSL queue as a user walks it: the built program under Xvfb with a real LibreOffice and a
// private CUPS queue; a log opened with Open log…, its envelopes printed as one job, the QSOs
// marked sent, and the log checked byte for byte.

#include "Cups.h"
#include "Desktop.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QTest>

using namespace quorlet::test;
using namespace quorlet::test::desktop;

namespace {

QByteArray field(const char* name, const QByteArray& value)
{
    return '<' + QByteArray(name) + ':' + QByteArray::number(value.size()) + '>' + value;
}

// Two stations owed a card, with their addresses in the log; a third already sent.
const QByteArray kLog =
    "Exported by a logging program\n" + field("ADIF_VER", "3.1.4") + " <EOH>\n" + field("CALL", "K1ABC") +
    field("QSO_DATE", "20240301") + field("TIME_ON", "1405") + field("BAND", "20m") + field("MODE", "CW") +
    field("QSL_SENT", "R") + field("ADDRESS", "Bob Brown\n12 Elm St\nNewington CT 06111\nUnited States") + "<EOR>\n" +
    field("CALL", "DL1XYZ") + field("QSO_DATE", "20240302") + field("TIME_ON", "0900") + field("BAND", "40m") +
    field("MODE", "SSB") + field("QSL_SENT", "Q") + field("ADDRESS", "Hans Meier\nHauptstr. 5\n10115 Berlin\nGermany") +
    "<EOR>\n" + field("CALL", "G4AAA") + field("QSO_DATE", "20240303") + field("QSL_SENT", "Y") + "<EOR>\n";

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestQueueEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void openPrintMarkSent()
    {
        Installation app;
        QVERIFY(app.prepare(QStringLiteral(QUORLET_EXECUTABLE)));
        const QString logPath = app.dir.filePath(QStringLiteral("contest.adi"));
        {
            QFile log(logPath);
            QVERIFY(log.open(QIODevice::WriteOnly) && log.write(kLog) == kLog.size());
        }
        const QString defaultBefore = cups::defaultPrinter();
        cups::cancelJobs(cups::HeldQueue);
        const auto program = app.start();

        // Not logged in anywhere: the log's own addresses are all the queue needs.
        const QString login = waitForWindow(QStringLiteral("^Quorlet Login"), 120000);
        QVERIFY2(!login.isEmpty(), "the login dialog did not appear");
        keys(login, {QStringLiteral("Escape")});
        const QString main = waitForWindow(QStringLiteral("^Quorlet - \\(Envelope D2U\\.docx\\)"), 30000);
        QVERIFY2(!main.isEmpty(), "the main window did not show with its envelope");

        keys(main, {QStringLiteral("ctrl+shift+o")});
        const QString open = waitForWindow(QStringLiteral("^Open log"), 20000);
        QVERIFY2(!open.isEmpty(), "Open log… showed no file dialog");
        type(open, logPath);
        keys(open, {QStringLiteral("Return")});
        const QString queue = waitForWindow(QStringLiteral("^QSL queue$"), 20000);
        QVERIFY2(!queue.isEmpty(), "the queue window did not show");
        QTest::qWait(1000); // the log is read in the background
        QVERIFY(screenshot(queue, QStringLiteral("e2e-queue-window.png")));

        // Print envelopes, the capture queue picked in the print dialog: one job, a page each.
        keys(queue, {QStringLiteral("alt+p")});
        const QString dialog = waitForWindow(QStringLiteral("^Print"), 20000);
        QVERIFY2(!dialog.isEmpty(), "the print dialog did not open");
        keys(dialog, {QStringLiteral("alt+n")});
        type(dialog, cups::HeldQueue);
        keys(dialog, {QStringLiteral("Return")});
        QTRY_VERIFY_WITH_TIMEOUT(!cups::jobIds(cups::HeldQueue).isEmpty(), 60000);
        QTest::qWait(1000); // a second job would show up now
        QCOMPARE(cups::jobIds(cups::HeldQueue).size(), 1);
        cups::PrintedJob job;
        QString error;
        QVERIFY2(cups::takeJob(cups::HeldQueue, &job, &error), qPrintable(error));
        QCOMPARE(job.pages, 2);
        const QString printed = job.text.simplified();
        for (const char* line : {"Bob Brown", "12 Elm St", "Newington CT 06111", "United States", "Hans Meier",
                                 "Hauptstr. 5", "10115 Berlin", "Germany"})
            QVERIFY2(printed.contains(QLatin1String(line)), qPrintable(printed));
        QVERIFY2(printed.indexOf(QLatin1String("Hans Meier")) < printed.indexOf(QLatin1String("Bob Brown")),
                 qPrintable(printed)); // DL1XYZ before K1ABC
        QCOMPARE(cups::defaultPrinter(), defaultBefore);

        // Mark sent (direct, the default), confirmed: only the marked fields change.
        keys(queue, {QStringLiteral("alt+s")});
        const QString confirm = waitForWindow(QStringLiteral("^Quorlet$"), 20000);
        QVERIFY2(!confirm.isEmpty(), "Mark sent asked nothing");
        keys(confirm, {QStringLiteral("Return")});
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(logPath + QStringLiteral(".bak")), 20000);
        QCOMPARE(readFile(logPath + QStringLiteral(".bak")), kLog);
        const QByteArray today = QDateTime::currentDateTimeUtc().date().toString(u"yyyyMMdd").toLatin1();
        QByteArray expected = kLog;
        for (const char* call : {"<CALL:5>K1ABC", "<CALL:6>DL1XYZ"}) {
            const qsizetype at = expected.indexOf(call);
            const qsizetype sent = expected.indexOf("<QSL_SENT:1>", at);
            expected[sent + 12] = 'Y';
            expected.insert(expected.indexOf("<EOR>", at), "<QSLSDATE:8>" + today + "<QSL_SENT_VIA:1>D");
        }
        QCOMPARE(readFile(logPath), expected);

        program->terminate();
        QVERIFY2(waitForExit(*program, 60000), "the program did not end on SIGTERM");
        QCOMPARE(program->exitStatus(), QProcess::NormalExit);
        QTRY_VERIFY_WITH_TIMEOUT(!officeOnOurPipeRuns(), 30000);
    }
};

QTEST_MAIN(TestQueueEndToEnd)
#include "tst_queue_endtoend.moc"
