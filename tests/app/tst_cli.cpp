// The built program started from the command line: help, runs without a window beside a running
// window, and a log handed over to the running instance.

#include "addressbook/AddressBook.h"
#include "app/InstanceLock.h"
#include "app/LogForwarding.h"
#include "labels/LabelGeometry.h"

#include "LabelTestSupport.h"

#ifdef QUORLET_OFFICE_EXECUTABLE
#include "Cups.h"
#include "Office.h"
#include "envelope/DocumentFile.h"
#include "settings/StoredSettings.h"
#endif

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace quorlet;

namespace {

// The number in each ADIF tag counts the bytes of its value, line breaks included: the first
// address is 9 + 1 + 10 + 1 + 19 + 1 + 13 = 54. Whoever edits a value must change its count too.
// W1ABC stands first here, while the tests expect DL1XYZ first in what the program makes, so the
// order of the output is the program's own.
const QByteArray kLog =
    QByteArrayLiteral("<ADIF_VER:5>3.1.4 <EOH>\n"
                      "<CALL:5>W1ABC <QSO_DATE:8>20260501 <TIME_ON:4>1200 <BAND:3>20M <MODE:3>SSB <QSL_SENT:1>R "
                      "<NAME:9>Ann Smith <ADDRESS:54>Ann Smith\n12 Main St\nNewington, CT 06111\nUnited States <EOR>\n"
                      "<CALL:6>DL1XYZ <QSO_DATE:8>20260503 <TIME_ON:4>0800 <BAND:3>20M <MODE:3>FT8 <QSL_SENT:1>R "
                      "<ADDRESS:56>Otto Meier\nHauptstr. 5\n12345 Berlin\nFED. REP. OF GERMANY <EOR>\n");

struct Ran
{
    // Stays -1 when the program timed out, crashed or could not be set up. No test expects -1, so
    // such a run cannot pass for an exit the program chose.
    int exit = -1;
    QString out;
    QString err;
};

// A folder of the test's own with a copy of the program (its settings file goes beside it), a
// home and a runtime folder.
struct Sandbox
{
    // Deletes the folder and its contents when the sandbox goes, so what a test leaves behind does
    // not reach the next one.
    QTemporaryDir dir;
    QString program;

    QString path(const QString& name) const { return dir.filePath(name); }
    QString runtime() const { return path("runtime"); }

    // Must succeed before run() or start(), which need `program` and the folders. The steps stop
    // at the first failure. QFile::copy does not overwrite, so a second call on the same sandbox
    // returns false.
    bool prepare(const QString& executable)
    {
        program = path(QFileInfo(executable).fileName());
        // Closed when prepare() returns, which flushes the log to disk before a caller can start
        // the program on it.
        QFile log(path("log.adi"));
        return QDir().mkpath(runtime()) && QDir().mkpath(path("home")) && QDir().mkpath(path("tmp")) &&
               QFile::setPermissions(runtime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) &&
               QFile::copy(executable, program) && log.open(QIODevice::WriteOnly) && log.write(kLog) == kLog.size();
    }

    // Blocks until the program ends and runs no event loop meanwhile. A test whose own objects
    // must answer the program, or which must act during the run, starts the process itself.
    Ran run(const QStringList& arguments, bool display = true, int timeoutMs = 60000,
            const QStringList& extraEnvironment = {}) const
    {
        QProcess p;
        start(p, arguments, display, extraEnvironment);
        Ran r;
        // kill() only sends the signal; the second wait collects the dead process before `p` is
        // destroyed. The exit stays -1 and the output so far is dropped. A program that could not
        // be started ends here as well, since waitForFinished() returns false for it.
        if (!p.waitForFinished(timeoutMs)) {
            p.kill();
            p.waitForFinished();
            r.err = QStringLiteral("did not end in time");
            return r;
        }
        // exitCode() means something only after a normal exit, so a crash is turned into -1.
        r.exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    // Starts the program and returns at once; the caller keeps `p` and waits. The working folder
    // is the sandbox, so relative names such as log.adi and out.pdf in the arguments mean files in
    // it.
    void start(QProcess& p, const QStringList& arguments, bool display, const QStringList& extraEnvironment) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Splits at the first equals sign only, because a value may hold more of them:
        // "ASAN_OPTIONS=detect_leaks=0:abort_on_error=0" gives the name ASAN_OPTIONS and the value
        // "detect_leaks=0:abort_on_error=0".
        for (const QString& setting : extraEnvironment)
            env.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
        // Set after the extra settings, so those cannot point the program out of the sandbox.
        // Without these variables a run would use the lock, settings and address book of whoever
        // runs the tests.
        env.insert("XDG_RUNTIME_DIR", runtime());
        env.insert("HOME", path("home"));
        env.insert("XDG_CONFIG_HOME", path("home/.config"));
        env.insert("XDG_DATA_HOME", path("home/.local/share"));
        env.insert("XDG_CACHE_HOME", path("home/.cache"));
        env.insert("TMPDIR", path("tmp"));
        // QT_QPA_PLATFORM goes too: a platform chosen in the test's own environment, such as
        // offscreen, would otherwise let a run that needs a display pass here.
        if (!display) {
            env.remove("DISPLAY");
            env.remove("WAYLAND_DISPLAY");
            env.remove("QT_QPA_PLATFORM");
        }
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir.path());
        p.start(program, arguments);
    }
};

// The processes whose command line names `path`: an office started on a profile under it.
QStringList processesNaming(const QString& path)
{
    QStringList found;
    // /proc also holds folders that are no processes. They have no cmdline file, so the open fails
    // and they are skipped, as is a process that ended since the listing.
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // The file holds the arguments as raw bytes with a NUL after each, hence the byte search
        // with the path in the file system's encoding. A program started by its full path under
        // `path` matches by its first argument alone.
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(QFile::encodeName(path)))
            found.append(pid);
    }
    return found;
}

#ifdef QUORLET_OFFICE_EXECUTABLE
// `quorlet --log log.adi --pdf out.pdf` with `templateFile` as the envelope document and no display.
// LeakSanitizer finds UNO type descriptions left in LibreOffice's bridge cache at exit after the
// office's PDF export; the envelope session's own tests look after its leaks, these after the
// command line.
Ran envelopesPdfWithoutDisplay(Sandbox& box, const QString& templateFile)
{
    // A failed preparation comes back as a Ran with exit -1 and the reason in `err`, so it shows
    // up in the caller's check of the exit code.
    if (!box.prepare(QStringLiteral(QUORLET_OFFICE_EXECUTABLE)) ||
        !QFile::copy(templateFile, box.path("Envelope D2U.docx")))
        return {-1, {}, QStringLiteral("cannot prepare the sandbox")};
    // Four minutes instead of the usual one, because the run has to start an office before it can
    // make the PDF.
    return box.run({"--log", "log.adi", "--pdf", "out.pdf"}, false, 240000,
                   {"ASAN_OPTIONS=detect_leaks=0:abort_on_error=0"});
}
#endif

// A missing file and an empty one both give an empty array, so comparing with non-empty bytes also
// checks that the file is there.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces what the file held. The file is closed on return, so a program started afterwards sees
// all the bytes.
bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

// Qt Test calls the private slots in the order declared here and takes the rows for a slot from
// the one with the same name plus _data. A renamed test needs its data slot renamed with it.
class TestCli : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void helpAndVersion();
    void wrongOptionsExit2_data();
    void wrongOptionsExit2();
    void unreadableLogExits2_data();
    void unreadableLogExits2();
    void runsWhileTheWindowHoldsTheLock();
    void labelsWithoutDisplay();
    void dataOutOfTheBuildTree();
    void logHandedToTheRunningInstance_data();
    void logHandedToTheRunningInstance();
    void runningInstanceRefusesWhatIsNoFile_data();
    void runningInstanceRefusesWhatIsNoFile();
    void theWindowOpensTheLog_data();
    void theWindowOpensTheLog();
    void envelopesThroughAnOfficeWithoutDisplay();
    void officeEndsWhenTheTemplateIsRefused();
    void envelopesWhileTheUsersOfficeHoldsTheDocument();
    void interruptedEnvelopesEndCleanly_data();
    void interruptedEnvelopesEndCleanly();

private:
    // The sandbox of the current test or data row, with the build that has no office session asked
    // of it here. The office tests make a local Sandbox around the other executable.
    std::unique_ptr<Sandbox> m_box;
};

// Qt Test calls this before each test function and again for each data row, so every row starts
// with a fresh copy of the program and an untouched log.
void TestCli::init()
{
    m_box = std::make_unique<Sandbox>();
    QVERIFY(m_box->prepare(QStringLiteral(QUORLET_EXECUTABLE)));
}

// Both runs have no display, so neither option may depend on a connection to a window system.
void TestCli::helpAndVersion()
{
    const Ran help = m_box->run({"--help"}, false);
    QCOMPARE(help.exit, 0);
    for (const char* option : {"--log", "--filter", "--from", "--to", "--export-csv", "--pdf", "--mark-sent",
                               "--mark-selected-sent", "--labels", "--labels-kind", "--start-at", "--version"})
        QVERIFY2(help.out.contains(QLatin1String(option)), option);
    const Ran version = m_box->run({"--version"}, false);
    QCOMPARE(version.exit, 0);
    QVERIFY2(version.out.startsWith("Quorlet "), qPrintable(version.out));
    // Neither started anything: no settings file was made.
    QVERIFY(!QFile::exists(m_box->path("quorlet_nullsessions.XML")));
}

void TestCli::wrongOptionsExit2_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    QTest::newRow("labels without a PDF")
        << QStringList{"--labels", "Avery L7160", "--export-csv", "out.csv"} << "--labels needs --pdf OUT.pdf.";
    // Marking the cards made where no card is made: refused before the log is read or anything written.
    QTest::newRow("mark-sent without a PDF")
        << QStringList{"--filter", "unsent", "--export-csv", "out.csv", "--mark-sent", "direct"}
        << "--mark-sent marks the QSOs of the envelopes or labels made: add --pdf OUT.pdf, or mark every selected "
           "QSO with --mark-selected-sent direct.";
}

// The log beside the program is readable, so exit 2 can come only from the options. Standard
// output must stay empty, and the unchanged log and the absent CSV and .bak show that nothing was
// written before the refusal.
void TestCli::wrongOptionsExit2()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    const Ran r = m_box->run(QStringList{"--log", "log.adi"} + arguments, false);
    QCOMPARE(r.exit, 2);
    QVERIFY2(r.err.contains(error) && r.err.contains("Try --help."), qPrintable(r.err));
    QCOMPARE(r.out, QString());
    QVERIFY(!QFile::exists(m_box->path("out.csv")));
    QCOMPARE(contents(m_box->path("log.adi")), kLog);
    QVERIFY(!QFile::exists(m_box->path("log.adi.bak")));
}

void TestCli::unreadableLogExits2_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QString>("error");
    QTest::newRow("record never ended") << QByteArray("<EOH>\n<CALL:5>W1ABC <QSL_SENT:1>R\n<CALL:6>DL1XYZ")
                                        << "log.adi:2:1: a record is never ended";
    QTest::newRow("binary junk") << QByteArray("<EOH>\n<CALL:5>W1ABC <EOR>\n\x01\x02\x03\x00<EOR>") << "log.adi:3:";
}

// The run asks for a CSV and for marking, the two things that would write to disk. Neither may
// happen, not even in part, when the log cannot be read.
void TestCli::unreadableLogExits2()
{
    QFETCH(QByteArray, log);
    QFETCH(QString, error);
    QFile file(m_box->path("log.adi"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(log) == log.size());
    // Closed by hand because `file` lives until the end of the test, and bytes still in its buffer
    // would be missing from the log the program reads.
    file.close();
    const Ran r = m_box->run({"--log", "log.adi", "--export-csv", "out.csv", "--mark-selected-sent", "direct"}, false);
    QCOMPARE(r.exit, 2);
    // Only the start is compared, so a row may give the place alone and leave the wording after it
    // open.
    QVERIFY2(r.err.startsWith(error), qPrintable(r.err));
    QCOMPARE(contents(m_box->path("log.adi")), log);
    QVERIFY(!QFile::exists(m_box->path("out.csv")));
    QVERIFY(!QFile::exists(m_box->path("log.adi.bak")));
}

void TestCli::runsWhileTheWindowHoldsTheLock()
{
    InstanceLock window;
    // This is the folder the program gets as XDG_RUNTIME_DIR, so it meets a lock already held, as
    // it would beside an open window.
    QCOMPARE(window.acquire(m_box->runtime()), InstanceLock::Result::Acquired);
    // No display either: the CSV and the marking need none.
    const Ran r = m_box->run({"--log", "log.adi", "--export-csv", "out.csv", "--mark-selected-sent", "bureau"}, false);
    QCOMPARE(r.exit, 0);
    // One run both exports and marks. The calls are listed as DL1XYZ, W1ABC although the log has
    // them the other way round.
    QCOMPARE(r.out, QStringLiteral("Wrote 2 destinations to out.csv\nMarked 2 QSOs sent (bureau) in log.adi: DL1XYZ, "
                                   "W1ABC\n"));
    QVERIFY(contents(m_box->path("out.csv")).startsWith("call,name,address1,address2,country,via,source,qsos\r\n"));
    // The postal countries are built into the program: the log's DXCC name is addressed as the post knows it.
    QVERIFY(contents(m_box->path("out.csv")).contains("Otto Meier,Hauptstr. 5,12345 Berlin,Germany,"));
    // "bureau" on the command line becomes the one-letter code B in the log.
    QVERIFY(contents(m_box->path("log.adi")).contains("<QSL_SENT_VIA:1>B"));
    // The window's settings are its own: a run without one makes none.
    QVERIFY(!QFile::exists(m_box->path("quorlet_nullsessions.XML")));
}

// Starting at cell 8 of a used sheet puts two labels in cells 8 and 9. The test checks the
// message, the number of pages and where the words really lie on the page.
void TestCli::labelsWithoutDisplay()
{
    const Ran r =
        m_box->run({"--log", "log.adi", "--pdf", "labels.pdf", "--labels", "Avery L7160", "--start-at", "8"}, false);
    QVERIFY2(r.exit == 0, qPrintable(r.err));
    QCOMPARE(r.out, QStringLiteral("Wrote 2 address labels on 1 page (Avery L7160) to labels.pdf\n"));
    // The sheet as the program found it, installed or built in.
    const std::optional<labels::LabelSheet> sheet = labels::SheetCatalogue::load().find("Avery L7160");
    QVERIFY(sheet);
    const QList<Page> pages = pdfWords(m_box->path("labels.pdf"));
    // Has to hold before pages[0] is read below.
    QCOMPARE(pages.size(), 1);
    // DL1XYZ before W1ABC, in cells 8 and 9.
    const QStringList names{"Berlin", "Newington,"};
    for (int i = 0; i < names.size(); ++i) {
        // Labels count from 1: i = 0 asks for label 1, which lands in cell 8, and i = 1 for label
        // 2 in cell 9. The cell and the word's box must be in the same unit, millimetres, for
        // contains() to mean anything.
        const QRectF cell = labels::labelPlace(*sheet, i + 1, 8)->rect;
        const auto word = std::find_if(pages[0].words.cbegin(), pages[0].words.cend(),
                                       [&](const Word& w) { return w.text == names[i]; });
        QVERIFY2(word != pages[0].words.cend(), qPrintable(names[i]));
        QVERIFY2(cell.contains(word->mm), qPrintable(names[i]));
    }
}

// A program run from a build tree, where an earlier version kept the settings and the address book
// beside it: the run takes both over into the user's folders, says so once, and finds in the moved book
// what the log lacks.
void TestCli::dataOutOfTheBuildTree()
{
    const QString settings = m_box->path("quorlet_nullsessions.XML");
    const QString book = m_box->path("quorlet_nullsessions-addressbook.sqlite");
    // This file is what makes the sandbox look like a build tree to the program. It must be there
    // before the first run, or the settings and the book would have no reason to move.
    QVERIFY(writeAll(m_box->path("CMakeCache.txt"), "# a build folder\n"));
    const QByteArray mySettings = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root><quorlet_nullsessions><MyStation>"
                                  "<Call Type=\"10\">DL1ABC</Call></MyStation></quorlet_nullsessions></root>\n";
    QVERIFY(writeAll(settings, mySettings));
    {
        // The inner block lets go of the address book before the program runs, so the test does
        // not hold the database open while the file is moved.
        AddressBook::Opening opened = AddressBook::open(book);
        QVERIFY2(opened.book, qPrintable(opened.message));
        QVERIFY(opened.book->storeAnswer(
            "DL1XYZ", {LookupSource::HamQth, StationAddress{"Otto Meier", "Hauptstr. 5", "12345 Berlin", "Germany"},
                       std::nullopt, QDateTime(QDate(2026, 1, 2), QTime(3, 4), Qt::UTC)}));
    }
    // The record has no address, so the one in the CSV can only come from the stored answer.
    const QByteArray log = "<EOH>\n<CALL:6>DL1XYZ <QSO_DATE:8>20260503 <QSL_SENT:1>R <EOR>\n";
    QVERIFY(writeAll(m_box->path("log.adi"), log));

    const QString configFile = m_box->path("home/.config/quorlet_nullsessions/quorlet_nullsessions.XML");
    const QString dataBook =
        m_box->path("home/.local/share/quorlet_nullsessions/quorlet_nullsessions-addressbook.sqlite");
    // The first run moves both files and says so. The second finds them in their new place, and
    // must print nothing on standard error and give the same CSV line.
    for (int run = 0; run < 2; ++run) {
        const Ran r = m_box->run({"--log", "log.adi", "--export-csv", "out.csv"}, false);
        QVERIFY2(r.exit == 0, qPrintable(r.err));
        QCOMPARE(r.out, QStringLiteral("Wrote 1 destination to out.csv\n"));
        // The empty field between Germany and "address book" is the via column; the source column
        // then names where the address was found.
        QVERIFY2(contents(m_box->path("out.csv"))
                     .contains("\r\nDL1XYZ,Otto Meier,Hauptstr. 5,12345 Berlin,Germany,,address book,"),
                 contents(m_box->path("out.csv")).constData());
        if (run == 0)
            QCOMPARE(r.err, QStringLiteral("The settings were moved out of the build folder, where a clean rebuild "
                                           "deletes them, to %1.\nThe address book was moved to \"%2\", out of "
                                           "reach of a rebuild (it was \"%3\").\n")
                                .arg(configFile, dataBook, book));
        else
            QCOMPARE(r.err, QString());
        // Compared byte for byte: the settings are moved, not read and written anew.
        QCOMPARE(contents(configFile), mySettings);
        QVERIFY(!QFileInfo::exists(settings));
        QVERIFY(!QFileInfo::exists(book));
        QVERIFY(QFileInfo::exists(dataBook));
    }
}

void TestCli::logHandedToTheRunningInstance_data()
{
    QTest::addColumn<QString>("log");
    QTest::addColumn<bool>("listening");
    QTest::addColumn<int>("exit");
    QTest::addColumn<QString>("error");
    // The rows cover a log that is accepted, a name with no file behind it, and a lock that is
    // held while nobody listens. In the last two the program must end with 1 instead of waiting on
    // or opening a window of its own.
    QTest::newRow("taken") << "log.adi" << true << 0 << "";
    QTest::newRow("no such file") << "gone.adi" << true << 1 << "there is no file";
    QTest::newRow("instance not listening") << "log.adi" << false << 1 << "does not answer";
}

void TestCli::logHandedToTheRunningInstance()
{
    QFETCH(QString, log);
    QFETCH(bool, listening);
    QFETCH(int, exit);
    QFETCH(QString, error);

    // This test plays the running instance.
    InstanceLock lock;
    QCOMPARE(lock.acquire(m_box->runtime()), InstanceLock::Result::Acquired);
    LogForwardServer server;
    QStringList received;
    server.setHandler([&](const QString& path) { received.append(path); });
    // The socket's path is derived from the lock file's, so the program finds it from the runtime
    // folder alone. Without this call the lock is still held but nothing answers.
    if (listening)
        QCOMPARE(server.listen(logForwardingSocket(lock.filePath())), QString());

    // Sandbox::run() would block the event loop that `server` needs to take the message, so the
    // process is started here and watched with a QTRY macro.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", m_box->runtime());
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(m_box->dir.path());
    p.start(m_box->program, {"--log", log});
    // The event loop runs while the program waits for the answer.
    QTRY_VERIFY_WITH_TIMEOUT(p.state() == QProcess::NotRunning, 30000);
    QCOMPARE(p.exitCode(), exit);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    if (exit == 0) {
        // "log.adi" was given relative to the program's folder and must arrive as an absolute
        // path, since the running instance may have another working folder.
        QCOMPARE(received, QStringList{m_box->path("log.adi")});
        QCOMPARE(err, QString());
    } else {
        QVERIFY(received.isEmpty());
        QVERIFY2(err.contains(QStringLiteral("cannot open %1 in the Quorlet that runs").arg(log)) &&
                     err.contains(error),
                 qPrintable(err));
    }
}

// Messages are sent over a bare socket here, so the server is tested with things the program
// itself would not send.
void TestCli::runningInstanceRefusesWhatIsNoFile_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("answer");
    QTest::newRow("relative path") << QByteArray("log.adi\n") << "error: 'log.adi' is not an absolute path";
    QTest::newRow("a folder") << QByteArray("/tmp\n") << "error: there is no file '/tmp'";
    QTest::newRow("not UTF-8") << QByteArray("/tmp/\xff\xfe.adi\n") << "error: the message is not a file's path";
    // There is no line break at the end, so the server has to refuse on length alone and not wait
    // for the message to be complete.
    QTest::newRow("too long") << QByteArray(LogForwardServer::MaxMessageBytes + 10, 'a')
                              << "error: the message is too long for a path";
    // Empty stands for the path of the sandbox's log, which the test fills in: Qt Test collects
    // the rows before init() makes the sandbox.
    QTest::newRow("an existing file") << QByteArray() << "ok";
}

void TestCli::runningInstanceRefusesWhatIsNoFile()
{
    QFETCH(QByteArray, message);
    QFETCH(QString, answer);
    if (message.isEmpty())
        message = m_box->path("log.adi").toUtf8() + '\n';

    // Built from the lock file's path by hand, as no lock is taken in this test.
    const QString socketPath = logForwardingSocket(m_box->path("runtime/MutexQuorlet"));
    LogForwardServer server;
    QCOMPARE(server.listen(socketPath), QString());
    // Only the user may connect.
    QCOMPARE(QFileInfo(socketPath).permissions() &
                 (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());

    QLocalSocket client;
    client.connectToServer(socketPath);
    QVERIFY(client.waitForConnected(5000));
    client.write(message);
    QByteArray reply;
    // The macro evaluates the expression again and again and lets the server work in between.
    // Adding to `reply` there does no harm, since readAll() returns just the new bytes, and an
    // answer that comes in pieces is joined up to its line break.
    QTRY_VERIFY_WITH_TIMEOUT((reply += client.readAll()).endsWith('\n'), 5000);
    QCOMPARE(QString::fromUtf8(reply.trimmed()), answer);

    // What was taken before there was a window waits for it; what was refused never reaches it.
    QStringList received;
    // The handler is set after the answer has come, and `received` is checked with no event loop
    // in between, so setHandler() itself must deliver a path that is waiting.
    server.setHandler([&](const QString& path) { received.append(path); });
    QCOMPARE(received, answer == "ok" ? QStringList{m_box->path("log.adi")} : QStringList());
}

void TestCli::theWindowOpensTheLog_data()
{
    QTest::addColumn<bool>("atFirstStart");
    QTest::newRow("given at the first start") << true;
    QTest::newRow("handed over by a second start") << false;
}

void TestCli::theWindowOpensTheLog()
{
    QFETCH(bool, atFirstStart);
    // xdotool looks for windows on an X display, so there is nothing to search without one.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs the test display to find the queue window on");
    QProcess first;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", m_box->runtime());
    first.setProcessEnvironment(env);
    first.setWorkingDirectory(m_box->dir.path());
    first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    first.start(m_box->program, atFirstStart ? QStringList{"--log", "log.adi"} : QStringList{});
    QVERIFY(first.waitForStarted());
    const QString socket = logForwardingSocket(m_box->path("runtime/MutexQuorlet"));
    // Also stops waiting when the program ends early. The next line then tells the two cases apart
    // at once, without the full 30 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket) || first.state() != QProcess::Running, 30000);
    QCOMPARE(first.state(), QProcess::Running);

    // The queue window of that instance, by its title.
    const auto queueShown = [&] {
        // With --all a window has to match both the process and the title; otherwise a window
        // matching just one of them would count. xdotool exits with 0 when it found a window.
        QProcess search;
        search.start("xdotool", {"search", "--all", "--onlyvisible", "--pid", QString::number(first.processId()),
                                 "--name", "^QSL queue$"});
        return search.waitForFinished(10000) && search.exitCode() == 0;
    };
    // The half second gives a queue window that should not be there time to appear before its
    // absence is checked. Only then does the second start hand over the log, so the window seen
    // later is due to that.
    if (!atFirstStart) {
        QTest::qWait(500);
        QVERIFY(!queueShown());
        const Ran second = m_box->run({"--log", "log.adi"});
        QCOMPARE(second.exit, 0);
        QCOMPARE(second.err, QString());
    }
    QTRY_VERIFY_WITH_TIMEOUT(queueShown(), 20000);
    QCOMPARE(first.state(), QProcess::Running);

    // Sends SIGTERM. The instance must end by itself within the time and take its socket file with
    // it.
    first.terminate();
    QVERIFY(first.waitForFinished(20000));
    // Gone with the instance that listened.
    QVERIFY(!QFile::exists(socket));
}

void TestCli::envelopesThroughAnOfficeWithoutDisplay()
{
#ifndef QUORLET_OFFICE_EXECUTABLE
    QSKIP("this build has no office session");
#else
    if (QStandardPaths::findExecutable("soffice").isEmpty())
        QSKIP("LibreOffice is not installed");
    Sandbox box;
    const Ran r = envelopesPdfWithoutDisplay(box, QStringLiteral(QUORLET_ENVELOPE_TEMPLATE));
    QVERIFY2(r.exit == 0, qPrintable(QStringLiteral("exit %1: %2%3").arg(r.exit).arg(r.out, r.err)));
    QCOMPARE(r.out, QStringLiteral("Wrote 2 envelopes to out.pdf\n"));

    // One page per destination, in order, each with its own lines only.
    QProcess text;
    // pdftotext writes to standard output because of the "-" and ends each page with a form feed.
    // Splitting there gives one string per page, and the empty part after the last form feed is
    // skipped.
    text.start("pdftotext", {"-layout", box.path("out.pdf"), "-"});
    QVERIFY(text.waitForFinished(30000));
    const QStringList pages = QString::fromUtf8(text.readAllStandardOutput()).split(u'\f', Qt::SkipEmptyParts);
    QCOMPARE(pages.size(), 2);
    QVERIFY2(pages[0].contains("12345 Berlin") && !pages[0].contains("Newington"), qPrintable(pages[0]));
    QVERIFY2(pages[1].contains("Newington, CT 06111") && !pages[1].contains("Berlin"), qPrintable(pages[1]));
    // The office's profile was the run's own, and went with it.
    QCOMPARE(QDir(box.path("tmp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
#endif
}

// The template opens but lacks the table the envelope needs, so the run fails after the office has
// started. That is the case in which an office could be left behind.
void TestCli::officeEndsWhenTheTemplateIsRefused()
{
#ifndef QUORLET_OFFICE_EXECUTABLE
    QSKIP("this build has no office session");
#else
    if (QStandardPaths::findExecutable("soffice").isEmpty())
        QSKIP("LibreOffice is not installed");
    Sandbox box;
    const Ran r = envelopesPdfWithoutDisplay(box, QStringLiteral(QUORLET_NO_TABLE_TEMPLATE));
    QCOMPARE(r.exit, 1);
    QVERIFY2(r.err.contains("has no table of four rows"), qPrintable(r.err));
    QVERIFY(!QFile::exists(box.path("out.pdf")));
    // The office the run started went with it, although it had the refused document open.
    QCOMPARE(processesNaming(box.dir.path()), QStringList());
    QCOMPARE(QDir(box.path("tmp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
#endif
}

void TestCli::envelopesWhileTheUsersOfficeHoldsTheDocument()
{
#ifndef QUORLET_OFFICE_EXECUTABLE
    QSKIP("this build has no office session");
#else
    if (QStandardPaths::findExecutable("soffice").isEmpty())
        QSKIP("LibreOffice is not installed");
    // The window's envelope, open in the user's office, and My station in the window's settings.
    Sandbox box;
    QVERIFY(box.prepare(QStringLiteral(QUORLET_OFFICE_EXECUTABLE)));
    const QString envelope = box.path("Envelope D2U.docx");
    QVERIFY(QFile::copy(QStringLiteral(QUORLET_ENVELOPE_TEMPLATE), envelope));
    StoredSettings settings;
    // An absolute path to the document the user's office will hold, so both work on the same file.
    settings.docFileName = envelope;
    settings.myStation = {"DL1ABC", "Jörg Müller", "Hauptstraße 1", "12345 Köln", "Germany"};
    QCOMPARE(writeStoredSettings(box.path("quorlet.XML"), "quorlet", settings, {}), QString());
    // Declared before `probe`, so the probe is destroyed first and does not outlive the office it
    // is connected to.
    test::OfficeProcess users;
    test::OfficeProbe probe;
    QString error;
    QVERIFY2(users.start(&error), qPrintable(error));
    QVERIFY2(probe.connect(users.pipeName(), &error), qPrintable(error));
    QVERIFY2(probe.open(envelope, &error), qPrintable(error));
    // The lock file shows that the user's office really holds the document before the run starts;
    // without it the test would prove nothing about sharing.
    QVERIFY(QFile::exists(lockFilePath(envelope)));

    const Ran r = box.run({"--log", "log.adi", "--pdf", "out.pdf"}, false, 240000,
                          {"ASAN_OPTIONS=detect_leaks=0:abort_on_error=0"});
    QVERIFY2(r.exit == 0, qPrintable(QStringLiteral("exit %1: %2%3").arg(r.exit).arg(r.out, r.err)));
    QCOMPARE(r.out, QStringLiteral("Wrote 2 envelopes to out.pdf\n"));
    const QStringList pages =
        test::runTool("pdftotext", {"-layout", box.path("out.pdf"), "-"}).split(u'\f', Qt::SkipEmptyParts);
    QCOMPARE(pages.size(), 2);
    // The sender's lines come from the settings written above and belong on each envelope. The
    // umlauts also check the text's way through the settings file and the PDF.
    for (const QString& page : pages) {
        for (const QString& line : QStringList{"DL1ABC", "Jörg Müller", "Hauptstraße 1", "12345 Köln", "Germany"})
            QVERIFY2(page.contains(line), qPrintable(page));
    }
    QVERIFY2(pages[0].contains("12345 Berlin") && pages[1].contains("Newington, CT 06111"),
             qPrintable(pages.join('\f')));
    // The user's office still has the envelope, as it was.
    QVERIFY(probe.isOpen(envelope));
    // The run must neither close the user's document nor change it, and the lock file must still
    // be there, since losing it would let others open the envelope for writing.
    QVERIFY(!probe.isModified(envelope));
    QVERIFY(QFile::exists(lockFilePath(envelope)));
    QCOMPARE(QDir(box.path("tmp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    probe.close(envelope);
#endif
}

void TestCli::interruptedEnvelopesEndCleanly_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("Ctrl+C") << int(SIGINT);
    QTest::newRow("kill") << int(SIGTERM);
}

// A signal while the run's office makes 200 envelopes: the run ends on its own terms under the
// sanitizers, its office with it, and leaves no PDF, no marks and no office files behind.
void TestCli::interruptedEnvelopesEndCleanly()
{
#ifndef QUORLET_OFFICE_EXECUTABLE
    QSKIP("this build has no office session");
#else
    QFETCH(int, signal);
    if (QStandardPaths::findExecutable("soffice").isEmpty())
        QSKIP("LibreOffice is not installed");
    Sandbox box;
    QVERIFY(box.prepare(QStringLiteral(QUORLET_OFFICE_EXECUTABLE)));
    QVERIFY(QFile::copy(QStringLiteral(QUORLET_ENVELOPE_TEMPLATE), box.path("Envelope D2U.docx")));
    QByteArray log = "<ADIF_VER:5>3.1.4 <EOH>\n";
    // Each round gives another call, so there are 200 destinations. The lengths are computed
    // because the numbers grow: DL7AB has 5 bytes and an address of 43, DL150AB has 7 and an
    // address of 45.
    for (int i = 0; i < 200; ++i) {
        const QByteArray call = "DL" + QByteArray::number(i) + "AB";
        const QByteArray address = "Otto Meier\nHauptstr. " + QByteArray::number(i) + "\n12345 Berlin\nGermany";
        log += "<CALL:" + QByteArray::number(call.size()) + '>' + call +
               " <QSO_DATE:8>20260503 <QSL_SENT:1>R <ADDRESS:" + QByteArray::number(address.size()) + '>' + address +
               " <EOR>\n";
    }
    QFile file(box.path("log.adi"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(log) == log.size());
    file.close();

    QProcess run;
    // A check that fails must not leave the run or its office running on the machine.
    const auto endLeftovers = qScopeGuard([&] {
        for (const QString& pid : processesNaming(box.dir.path()))
            ::kill(pid_t(pid.toLongLong()), SIGKILL);
    });
    // --mark-sent is given so that a run allowed to finish would change the log; the unchanged log
    // below then says something.
    box.start(run, {"--log", "log.adi", "--pdf", "out.pdf", "--mark-sent", "direct"}, false,
              {"ASAN_OPTIONS=detect_leaks=0:abort_on_error=0"});
    QVERIFY(run.waitForStarted());
    // The run's office is on its profile in the sandbox's temporary folder.
    QTRY_VERIFY_WITH_TIMEOUT(!processesNaming(box.path("tmp")).isEmpty() || run.state() != QProcess::Running, 120000);
    QCOMPARE(run.state(), QProcess::Running);
    // The office's process exists before it has made any envelope. The pause lets the run get into
    // its work, and the check after it makes sure the signal does not come too late.
    QTest::qWait(1500);
    QCOMPARE(run.state(), QProcess::Running);
    // Sent to the run alone, not to its office, so ending the office is left to the run.
    QCOMPARE(::kill(pid_t(run.processId()), signal), 0);
    QVERIFY(run.waitForFinished(120000));
    const QString err = QString::fromUtf8(run.readAllStandardError());
    // A process killed by the signal would count as a crash. A normal exit means the program
    // caught the signal and ended through its own code.
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    // Follows the shell's convention: SIGINT is 2 and gives 130, SIGTERM is 15 and gives 143.
    QVERIFY2(run.exitCode() == 128 + signal, qPrintable(QStringLiteral("exit %1: %2").arg(run.exitCode()).arg(err)));
    QVERIFY2(err.contains("Interrupted: nothing more is written, no QSO is marked sent"), qPrintable(err));
    QCOMPARE(QString::fromUtf8(run.readAllStandardOutput()), QString());
    QVERIFY(!QFile::exists(box.path("out.pdf")));
    QCOMPARE(contents(box.path("log.adi")), log);
    QVERIFY(!QFile::exists(box.path("log.adi.bak")));
    QCOMPARE(processesNaming(box.dir.path()), QStringList());
    QCOMPARE(QDir(box.path("tmp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
#endif
}

// Makes a QCoreApplication, which has the event loop that the sockets and processes need but wants
// no display. The .moc include is required because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
