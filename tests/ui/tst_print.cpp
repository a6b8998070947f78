// The Print action against a private CUPS scheduler with real queues: the print dialog decides the
// printer, on OK and on Cancel alike.

#include "Harness.h"
#include "queue/QueueModel.h"
#include "ui/MessageBoxes.h"
#include "ui/QueueWindow.h"

#include <QComboBox>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>

using namespace quorlet;
using namespace quorlet::test;

namespace {

// What a Qt update may do to the dialog's inner printer box, which is no public interface.
enum class BoxChange { None, Renamed, ShowsDescriptions };

// Picks `printer` in the dialog's printer box as the user would, then closes the dialog with OK or
// Cancel. `during` runs while the dialog is open.
void answerPrintDialog(const QString& printer, bool ok, std::function<void()> during = {},
                       BoxChange change = BoxChange::None)
{
    // The values are captured by copy because this function returns before the dialog exists: a
    // caller arms the answer first and then triggers the action, which blocks until the dialog
    // closes.
    whenModal<QPrintDialog>([=](QPrintDialog* dialog) {
        auto* box = child<QComboBox>(dialog, "printers");
        const int at = box->findText(printer);
        QVERIFY2(at >= 0, qPrintable(printer));
        box->setCurrentIndex(at);
        // The box changes only after the printer was picked, so the pick itself runs on the box as
        // Qt built it. When the dialog closes, a search for "printers" finds no box in the one
        // case, and in the other the item reads "beta_queue (office, 2nd floor)", which equals no
        // queue name.
        if (change == BoxChange::Renamed)
            box->setObjectName(QStringLiteral("printerList"));
        else if (change == BoxChange::ShowsDescriptions)
            box->setItemText(at, printer + QStringLiteral(" (office, 2nd floor)"));
        // This runs between choice and OK, so a queue removed here was still listed when it was
        // picked.
        if (during)
            during();
        // accept() is virtual, so the call through QDialog still reaches an override in the print
        // dialog.
        if (ok)
            static_cast<QDialog*>(dialog)->accept();
        else
            dialog->reject();
    });
}

// Picks "Print to File (PDF)" in the dialog and types `pdf` as its file, as the user would, then OK.
void answerPrintToFile(const QString& pdf)
{
    whenModal<QPrintDialog>([=](QPrintDialog* dialog) {
        auto* box = child<QComboBox>(dialog, "printers");
        const int at = box->findText(QStringLiteral("Print to File (PDF)"));
        QVERIFY(at >= 0);
        // The file entry has to be current before the name is typed. The check on isEnabled()
        // below proves that choosing it opened the field to the user, as setText() would also fill
        // a disabled one.
        box->setCurrentIndex(at);
        auto* file = child<QLineEdit>(dialog, "filename");
        QVERIFY(file->isEnabled());
        file->setText(pdf);
        static_cast<QDialog*>(dialog)->accept();
    });
}

// Blocks until lpadmin ends and returns its exit code. QProcess::execute() gives a negative number
// when the program cannot be started or crashes, so comparing with 0 covers those cases too.
int lpadmin(const QStringList& arguments)
{
    return QProcess::execute("lpadmin", arguments);
}

// Returns what the program wrote to standard output. If it cannot start, the result is empty, and
// the caller's search for the expected words fails.
QString runText(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

// Lets a BoxChange travel through a QTest data column. The macro specialises a Qt template and so
// has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(BoxChange)

class TestPrint : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        MessageBox::answerInAdvance(true);
        // CUPS_SERVER names the scheduler that the CUPS client library talks to. Cases here add
        // and remove queues, which must not happen on the machine's own scheduler; a failure here
        // keeps the cases from running.
        QVERIFY2(qEnvironmentVariableIsSet("CUPS_SERVER"), "runs against the private scheduler");
        // The order matters as much as the names: the expected printerNo values are positions in
        // this list, 0 for Alpha and 1 for beta_queue, with -1 for a choice that is not in it.
        QCOMPARE(QPrinterInfo::availablePrinterNames(), QStringList({"Alpha", "beta_queue"}));
    }
    // Runs before each data row, so the message counts below belong to that row alone.
    void init() { MessageBox::clearShown(); }

    void printerChosenInTheDialog_data();
    void printerChosenInTheDialog();
    void printerBoxOfANewerQt_data();
    void printerBoxOfANewerQt();
    void nothingWithoutADocument();
    void printerGoneBeforeOk();
    void printToFileWritesThePdf_data();
    void printToFileWritesThePdf();
    void printToFileOffersTheDocumentsFolder_data();
    void printToFileOffersTheDocumentsFolder();
};

void TestPrint::printerChosenInTheDialog_data()
{
    QTest::addColumn<QString>("printer");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("printError");
    QTest::addColumn<int>("printerNo");
    QTest::addColumn<QStringList>("printed");
    QTest::addColumn<QString>("message");

    QTest::newRow("first printer") << "Alpha" << true << "" << 0 << QStringList{"print:Alpha"} << "";
    QTest::newRow("second printer") << "beta_queue" << true << "" << 1 << QStringList{"print:beta_queue"} << "";
    // Cancel keeps the choice but prints nothing: printerNo goes to 1 while no print event is
    // recorded.
    QTest::newRow("cancelled, printer remembered") << "beta_queue" << false << "" << 1 << QStringList{} << "";
    // Print to File is an entry of the dialog but no queue, so it gives -1, even on Cancel.
    QTest::newRow("cancelled on print to file") << "Print to File (PDF)" << false << "" << -1 << QStringList{} << "";
    // The fake session records the attempt before the outcome counts, so a failing print still
    // leaves its "print:Alpha" event beside the message.
    QTest::newRow("printing fails") << "Alpha" << true << "queue stopped" << 0 << QStringList{"print:Alpha"}
                                    << "(212)The envelope could not be printed on Alpha: queue stopped";
}

void TestPrint::printerChosenInTheDialog()
{
    QFETCH(QString, printer);
    QFETCH(bool, ok);
    QFETCH(QString, printError);
    QFETCH(int, printerNo);
    QFETCH(QStringList, printed);
    QFETCH(QString, message);

    Harness h;
    h.setupEnvelope = [printError](FakeEnvelope& e) { e.printError = printError; };
    MainWindow& w = h.create();
    // The window starts on Alpha, so an expected 1 or -1 can only have come from the dialog.
    QCOMPARE(w.printerNo(), 0);
    answerPrintDialog(printer, ok);
    action(&w, "actPrint")->trigger();
    QCOMPARE(w.printerNo(), printerNo);
    QCOMPARE(h.rec.events.filter("print:"), printed);
    QCOMPARE(MessageBox::shown().size(), message.isEmpty() ? 0 : 1);
    // The size was compared first, and a failed QCOMPARE returns, so constFirst() is not reached
    // on an empty list.
    if (!message.isEmpty())
        QCOMPARE(MessageBox::shown().constFirst().text, message);
}

void TestPrint::printerBoxOfANewerQt_data()
{
    QTest::addColumn<BoxChange>("change");
    QTest::addColumn<bool>("ok");
    QTest::newRow("box renamed, OK") << BoxChange::Renamed << true;
    QTest::newRow("box renamed, Cancel") << BoxChange::Renamed << false;
    QTest::newRow("box shows descriptions, OK") << BoxChange::ShowsDescriptions << true;
    QTest::newRow("box shows descriptions, Cancel") << BoxChange::ShowsDescriptions << false;
}

void TestPrint::printerBoxOfANewerQt()
{
    QFETCH(BoxChange, change);
    QFETCH(bool, ok);

    Harness h;
    MainWindow& w = h.create();
    answerPrintDialog("beta_queue", ok, {}, change);
    action(&w, "actPrint")->trigger();
    // The same 1 is expected for OK and Cancel and for both changes of the box: neither its object
    // name nor its item text may be the only way to the chosen printer.
    QCOMPARE(w.printerNo(), 1);
    QCOMPARE(h.rec.events.filter("print:"), ok ? QStringList{"print:beta_queue"} : QStringList());
    QVERIFY(MessageBox::shown().isEmpty());
}

void TestPrint::nothingWithoutADocument()
{
    Harness h;
    h.setupEnvelope = [](FakeEnvelope& e) { e.openResult = {EnvelopeOpen::Status::Missing, {}}; };
    MainWindow& w = h.create();
    // A print dialog would run modally inside the action, where this watch sees it; none may come.
    bool dialogShown = false;
    // With no dialog, trigger() returns at once and the timer may never fire. If one did open, its
    // nested event loop would run the timer, and the reject() lets the action return and the case
    // fail instead of hanging.
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&dialogShown] {
        if (auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget())) {
            dialogShown = true;
            dialog->reject();
        }
    });
    watch.start(10);
    action(&w, "actPrint")->trigger();
    watch.stop();
    QVERIFY(!dialogShown);
    QCOMPARE(w.printerNo(), 0);
    QVERIFY(h.rec.events.filter("print:").isEmpty());
    // Not silently, though.
    QCOMPARE(MessageBox::shown().size(), 1);
    QCOMPARE(MessageBox::shown().constFirst().text, "(213)Nothing can be printed: no envelope document is open");
}

void TestPrint::printerGoneBeforeOk()
{
    // A printer removed while the dialog is open is not in the list when it closes.
    QCOMPARE(lpadmin({"-p", "Gamma", "-v", "file:///dev/null", "-E", "-P", "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"}),
             0);
    // Gamma has to exist before the dialog opens, or the pick would not find it.
    Harness h;
    MainWindow& w = h.create();
    // Removing Gamma while the dialog is open also restores the two queues that initTestCase()
    // checked, on which the other cases' positions rest.
    answerPrintDialog("Gamma", true, [] { QCOMPARE(lpadmin({"-x", "Gamma"}), 0); });
    action(&w, "actPrint")->trigger();
    QCOMPARE(w.printerNo(), -1);
    QVERIFY(h.rec.events.filter("print:").isEmpty());
    QCOMPARE(MessageBox::shown().size(), 1);
    QCOMPARE(MessageBox::shown().constFirst().text, "(211)The chosen printer is not in the list of printers");
}

void TestPrint::printToFileWritesThePdf_data()
{
    QTest::addColumn<QString>("from"); // the window's Print, or the queue's Print envelopes or bureau list
    QTest::addColumn<QString>("exportError");
    QTest::addColumn<QString>("written"); // the session's event
    QTest::addColumn<QString>("message");

    QTest::newRow("main window") << "main"
                                 << ""
                                 << "pdf:out.pdf"
                                 << "";
    // {pdf} stands for the full path, which is known only once the case has its temporary folder.
    // The event carries just the file name, and for the queue also the number of envelopes, here
    // 2.
    QTest::newRow("main window, the office fails") << "main"
                                                   << "disk full"
                                                   << "pdf:out.pdf"
                                                   << "The envelope could not be exported to {pdf}: disk full";
    QTest::newRow("queue's envelopes") << "queue"
                                       << ""
                                       << "exportEnvelopesPdf:out.pdf:2"
                                       << "";
    QTest::newRow("queue's envelopes, the office fails") << "queue"
                                                         << "disk full"
                                                         << "exportEnvelopesPdf:out.pdf:2"
                                                         << "The envelopes could not be written to {pdf}: disk full";
    // The bureau list leaves no event of the kinds checked, so `written` is empty and the case
    // reads the PDF's text instead.
    QTest::newRow("queue's bureau list") << "bureau"
                                         << ""
                                         << ""
                                         << "";
}

void TestPrint::printToFileWritesThePdf()
{
    QFETCH(QString, from);
    QFETCH(QString, exportError);
    QFETCH(QString, written);
    QFETCH(QString, message);

    Harness h;
    h.setupEnvelope = [exportError](FakeEnvelope& e) { e.printError = exportError; };
    MainWindow& w = h.create();
    const QString pdf = h.dir.filePath(QStringLiteral("out.pdf"));
    answerPrintToFile(pdf);
    if (from == u"main") {
        action(&w, "actPrint")->trigger();
    } else {
        const QString log = h.dir.filePath(QStringLiteral("log.adi"));
        QFile file(log);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // An ADIF length counts the value's bytes, line breaks included: the first address is 9 +
        // 10 + 9 + 3 characters and 3 breaks, 34; the second is 10 + 11 + 12 + 7 and 3 breaks, 43.
        // Change an address and its length has to follow.
        file.write("<ADIF_VER:5>3.1.4 <EOH>\n"
                   "<CALL:5>W1ABC <QSO_DATE:8>20260501 <QSL_SENT:1>R <ADDRESS:34>Ann Smith\n12 Main St\nNewington\nUSA"
                   "<EOR>\n<CALL:6>DL1XYZ <QSO_DATE:8>20260503 <QSL_SENT:1>R <ADDRESS:43>Otto Meier\nHauptstr. 5\n"
                   "12345 Berlin\nGermany <EOR>\n");
        // Closing flushes the buffered bytes, so the window reads a whole log.
        file.close();
        w.openLog(log);
        QueueWindow* queue = w.queueWindow();
        QVERIFY(queue);
        // The rows arrive after openLog() has returned, hence the wait. Both addresses are
        // complete, which gives the 2 in the expected event.
        QTRY_COMPARE(queue->model()->rowCount(), 2);
        // The call has to report success exactly when the row expects no message.
        QVERIFY((from == u"queue" ? queue->printEnvelopes() : queue->printBureauList()) == message.isEmpty());
    }
    QCOMPARE(w.printerNo(), -1);
    // The "print" alternative also matches "print:" and "printEnvelopes:", so a job sent to a
    // printer besides the PDF would fail the comparison.
    QCOMPARE(h.rec.events.filter(QRegularExpression("^(pdf|exportEnvelopesPdf|print)")),
             written.isEmpty() ? QStringList() : QStringList{written});
    message.replace(QStringLiteral("{pdf}"), pdf);
    QCOMPARE(shownTexts(), message.isEmpty() ? QStringList() : QStringList{message});
    if (from == u"bureau") {
        const QString text = runText("pdftotext", {pdf, "-"});
        QVERIFY2(text.contains(u"DL1XYZ") && text.contains(u"W1ABC"), qPrintable(text));
    }
}

// Started from its source tree (somewhere in the home folder), the program used to offer that tree as
// the place for Print to File. It offers the user's Documents folder, or the home folder without one,
// and the dialog still opens on the printer chosen last.
void TestPrint::printToFileOffersTheDocumentsFolder_data()
{
    QTest::addColumn<bool>("documents");  // the home has a Documents folder
    QTest::addColumn<QString>("offered"); // below the home
    QTest::newRow("Documents folder") << true << "Documents/Envelope.pdf";
    QTest::newRow("no Documents folder") << false << "Envelope.pdf";
}

void TestPrint::printToFileOffersTheDocumentsFolder()
{
    QFETCH(bool, documents);
    QFETCH(QString, offered);
    QTemporaryDir home;
    QVERIFY(QDir(home.path()).mkpath(QStringLiteral("src/quorlet")));
    if (documents)
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("Documents")));
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    const QString oldCurrent = QDir::currentPath();
    // A failed check returns early, and the environment and current folder belong to the whole
    // process, so a guard puts them back for later cases. Being declared after `home`, it also
    // runs before that folder is deleted, while the process may still stand in it.
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", oldHome);
        // A null value means the variable was not set, which differs from set but empty, so it is
        // unset again.
        if (oldConfig.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", oldConfig);
        QDir::setCurrent(oldCurrent);
    });
    qputenv("HOME", home.path().toLocal8Bit());
    // Without this variable Qt looks for the user's folder settings in .config below HOME, so a
    // setting of the real user cannot redirect Documents.
    qunsetenv("XDG_CONFIG_HOME");
    QVERIFY(QDir::setCurrent(home.filePath(QStringLiteral("src/quorlet"))));

    Harness h;
    MainWindow& w = h.create();
    QString file;
    QString printer;
    // Capturing by reference works here because the dialog opens and closes inside trigger()
    // below, while `file` and `printer` are alive.
    whenModal<QPrintDialog>([&](QPrintDialog* dialog) {
        file = child<QLineEdit>(dialog, "filename")->text();
        printer = child<QComboBox>(dialog, "printers")->currentText();
        dialog->reject();
    });
    action(&w, "actPrint")->trigger();
    QCOMPARE(file, home.filePath(offered));
    QCOMPARE(printer, QStringLiteral("Alpha"));
}

// The class with Q_OBJECT is defined in this .cpp, so its moc output is included after it.
QTEST_MAIN(TestPrint)
#include "tst_print.moc"
