// The command line read into what it asks for, and the label sheet named on it.

#include "app/BatchRun.h"
#include "app/CommandLine.h"

#include <QTest>

using namespace quorlet;

// Checks how an argument list becomes a CommandLine, and how a label sheet name is looked up in
// the catalogue. The data-driven tests feed parseCommandLine a list of arguments and compare the
// action or error that comes back, while one longer test reads the parsed values field by field.
// The sheet tests go on from there: chooseSheet gets a catalogue and a name and returns either a
// sheet or an error text. Nothing is run or written, so the file names in the arguments are plain
// strings. The metatype declaration lets an Action travel through a test data column as a
// QVariant.
Q_DECLARE_METATYPE(quorlet::CommandLine::Action)

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void optionErrors_data();
    void optionErrors();
    void actions_data();
    void actions();
    void valuesOfABatchRun();
    void helpNamesEveryOption();
    void sheetByName_data();
    void sheetByName();
};

void TestCommandLine::optionErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    // A complete request in itself, with a log and an output. Rows that append to it therefore
    // fail because of the added options and not for want of a log or an output.
    const QStringList csv{"--log", "l.adi", "--export-csv", "o.csv"};
    QTest::newRow("unknown option") << QStringList{"--colour"} << "Unknown option 'colour'";
    QTest::newRow("missing value") << QStringList{"--log"} << "Missing value after '--log'";
    QTest::newRow("stray argument") << QStringList{"l.adi"} << "Unexpected argument 'l.adi'";
    QTest::newRow("output without log") << QStringList{"--export-csv", "o.csv"} << "--export-csv needs --log FILE";
    QTest::newRow("filter without output")
        << QStringList{"--log", "l.adi", "--filter", "unsent"}
        << "--filter chooses the QSOs of an output: add --export-csv, --pdf or --mark-selected-sent.";
    QTest::newRow("unknown filter") << csv + QStringList{"--filter", "all"} << "Unknown --filter 'all'";
    // Shaped like YYYY-MM-DD, but there is no month 13: the value must be a real date as well as
    // match the pattern.
    QTest::newRow("bad date") << csv + QStringList{"--from", "2026-13-01"} << "--from wants a date as YYYY-MM-DD";
    QTest::newRow("date not ISO") << csv + QStringList{"--to", "1.2.2026"} << "--to wants a date as YYYY-MM-DD";
    // Both dates are valid on their own; only their order is wrong, by a single day.
    QTest::newRow("range backwards") << csv + QStringList{"--from", "2026-05-02", "--to", "2026-05-01"}
                                     << "--from 2026-05-02 is after --to 2026-05-01";
    QTest::newRow("unknown mark-sent") << QStringList{"--log", "l.adi", "--mark-sent", "email"}
                                       << "Unknown --mark-sent 'email'";
    QTest::newRow("unknown mark-selected-sent")
        << QStringList{"--log", "l.adi", "--mark-selected-sent", "lotw"} << "Unknown --mark-selected-sent 'lotw'";
    // A CSV is no card: marking the cards made needs a PDF that makes them.
    QTest::newRow("mark-sent alone") << QStringList{"--log", "l.adi", "--filter", "unsent", "--mark-sent", "direct"}
                                     << "--mark-sent marks the QSOs of the envelopes or labels made: add --pdf "
                                        "OUT.pdf, or mark every selected QSO with --mark-selected-sent direct.";
    // The CSV counts as an output but makes no cards, so the PDF is still demanded. The value is
    // typed "Bureau" and the advice repeats it as "bureau", in the spelling the option lists. Only
    // the end of the message is compared here.
    QTest::newRow("mark-sent beside a CSV")
        << csv + QStringList{"--mark-sent", "Bureau"} << "or mark every selected QSO with --mark-selected-sent bureau.";
    // The PDF is there so that --mark-sent has what it needs, which leaves the clash of the two
    // markings as the one error.
    QTest::newRow("both markings")
        << QStringList{"--log", "l.adi", "--pdf", "o.pdf", "--mark-sent", "direct", "--mark-selected-sent", "direct"}
        << "--mark-sent and --mark-selected-sent do not go together";
    QTest::newRow("labels without pdf") << csv + QStringList{"--labels", "Avery L7160"} << "--labels needs --pdf";
    QTest::newRow("start-at without labels")
        << csv + QStringList{"--start-at", "3"} << "--start-at needs --labels SHEET";
    QTest::newRow("kind without labels") << csv + QStringList{"--labels-kind", "qso"}
                                         << "--labels-kind needs --labels SHEET";
    // The base for the label rows: log, PDF and sheet are all present, so that only the appended
    // kind or start position can be refused.
    const QStringList labels{"--log", "l.adi", "--pdf", "o.pdf", "--labels", "Avery L7160"};
    QTest::newRow("unknown kind") << labels + QStringList{"--labels-kind", "card"} << "Unknown --labels-kind 'card'";
    // Labels are counted from 1, so 0 is refused with the same message as text that is no number.
    QTest::newRow("start-at zero") << labels + QStringList{"--start-at", "0"} << "--start-at wants a label number";
    QTest::newRow("start-at text") << labels + QStringList{"--start-at", "third"} << "--start-at wants a label number";
    // The base list already holds --export-csv o.csv. A second value is an error; it does not
    // replace the first.
    QTest::newRow("given twice") << csv + QStringList{"--export-csv", "p.csv"}
                                 << "--export-csv is given more than once";
    // The equals sign supplies a value of no characters, which is reported differently from an
    // option with nothing after it, as in the "missing value" row.
    QTest::newRow("empty value") << QStringList{"--log", "l.adi", "--pdf="} << "--pdf needs a value";
}

void TestCommandLine::optionErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    // The parser expects the program name as the first entry, as in argv, so the arguments under
    // test start at the second.
    const CommandLine c = parseCommandLine(QStringList{"quorlet"} + arguments);
    QCOMPARE(c.action, CommandLine::Action::Error);
    // A row may hold just a part of the message, hence contains() and not equality. The full text
    // is printed when the check fails.
    QVERIFY2(c.error.contains(error), qPrintable(c.error));
}

void TestCommandLine::actions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<CommandLine::Action>("action");
    QTest::newRow("nothing") << QStringList{} << CommandLine::Action::Window;
    QTest::newRow("a log alone opens the window") << QStringList{"--log", "l.adi"} << CommandLine::Action::Window;
    QTest::newRow("csv") << QStringList{"--log", "l.adi", "--export-csv", "o.csv"} << CommandLine::Action::Batch;
    QTest::newRow("pdf") << QStringList{"--log", "l.adi", "--pdf", "o.pdf"} << CommandLine::Action::Batch;
    // Marking changes the log and needs no output file to count as a batch run.
    QTest::newRow("marking every selected QSO alone")
        << QStringList{"--log", "l.adi", "--mark-selected-sent", "bureau"} << CommandLine::Action::Batch;
    // Without --help these same arguments would open the window.
    QTest::newRow("help wins over the rest") << QStringList{"--log", "l.adi", "--help"} << CommandLine::Action::Help;
    QTest::newRow("help with Qt's options") << QStringList{"--help-all"} << CommandLine::Action::Help;
    QTest::newRow("version") << QStringList{"--version"} << CommandLine::Action::Version;
}

void TestCommandLine::actions()
{
    QFETCH(QStringList, arguments);
    QFETCH(CommandLine::Action, action);
    const CommandLine c = parseCommandLine(QStringList{"quorlet"} + arguments);
    // Checked before the action, so that an unexpected refusal shows the parser's own message and
    // not merely two differing enum values.
    QVERIFY2(c.error.isEmpty(), qPrintable(c.error));
    QCOMPARE(c.action, action);
}

void TestCommandLine::valuesOfABatchRun()
{
    // Mixes the accepted spellings on purpose: values as separate arguments and after an equals
    // sign, a capital in "Received", a space inside a file name and stray spaces around and within
    // the sheet name.
    const CommandLine c = parseCommandLine(
        {"quorlet",         "--log", "my log.adi", "--filter",    "Received",     "--from",   "2026-05-01",
         "--to=2026-05-31", "--pdf", "labels.pdf", "--mark-sent", "bureau",       "--labels", "  avery   l7160 ",
         "--labels-kind",   "qso",   "--start-at", "7",           "--export-csv", "all.csv"});
    QCOMPARE(c.action, CommandLine::Action::Batch);
    QCOMPARE(c.logPath, "my log.adi");
    QCOMPARE(c.selection.filter, adif::QslFilter::Received);
    QCOMPARE(c.selection.from, QDate(2026, 5, 1));
    QCOMPARE(c.selection.to, QDate(2026, 5, 31));
    QCOMPARE(c.csvPath, "all.csv");
    QCOMPARE(c.pdfPath, "labels.pdf");
    // QVERIFY leaves the test when markSent is empty, so the dereference on the next line is
    // reached only with a value.
    QVERIFY(c.markSent);
    QCOMPARE(*c.markSent, adif::SentVia::Bureau);
    QVERIFY(!c.markEverySelected);
    // The outer spaces are trimmed and the inner run is reduced to one, but the letter case stays
    // as typed. Matching regardless of case is left to chooseSheet, see the "letter case" row.
    QCOMPARE(c.sheetName, "avery l7160");
    QCOMPARE(c.labelKind, CommandLine::LabelKind::Qso);
    QCOMPARE(c.startAt, 7);

    // The defaults.
    const CommandLine d = parseCommandLine({"quorlet", "--log", "l.adi", "--pdf", "o.pdf", "--labels", "Avery L7160"});
    QCOMPARE(d.selection.filter, adif::QslFilter::Requested);
    QVERIFY(d.selection.from.isNull() && d.selection.to.isNull());
    QVERIFY(!d.markSent);
    QCOMPARE(d.labelKind, CommandLine::LabelKind::Address);
    QCOMPARE(d.startAt, 1);

    // Both marking options fill markSent; markEverySelected tells them apart. The spaces and the
    // capital in " Direct " are tolerated.
    const CommandLine every = parseCommandLine({"quorlet", "--log", "l.adi", "--mark-selected-sent", " Direct "});
    QCOMPARE(every.action, CommandLine::Action::Batch);
    QVERIFY(every.markSent && every.markEverySelected);
    QCOMPARE(*every.markSent, adif::SentVia::Direct);
}

void TestCommandLine::helpNamesEveryOption()
{
    const QString help = commandLineHelp();
    // The value placeholder is part of each text looked for, so changing the choices shown for an
    // option, such as those of --filter, fails here too.
    for (const char* option :
         {"--log <FILE>", "--filter <requested|received|unsent>", "--from <YYYY-MM-DD>", "--to <YYYY-MM-DD>",
          "--export-csv <OUT.csv>", "--pdf <OUT.pdf>", "--mark-sent <direct|bureau>",
          "--mark-selected-sent <direct|bureau>", "--labels <SHEET>", "--labels-kind <address|qso>", "--start-at <N>",
          "--help", "--version"})
        QVERIFY2(help.contains(QLatin1String(option)), option);
}

void TestCommandLine::sheetByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("found");   // the sheet's name, or empty
    QTest::addColumn<QString>("matches"); // for a sheet not found: a close match named
    QTest::newRow("exact") << "Avery L7160"
                           << "Avery L7160"
                           << "";
    QTest::newRow("letter case") << "avery l7163"
                                 << "Avery L7163"
                                 << "";
    QTest::newRow("digit wrong") << "Avery L7169"
                                 << ""
                                 << "\"Avery L7160\"";
    // Part of a name is not enough to select a sheet, even where it points to one: the full name
    // is only suggested.
    QTest::newRow("part alone") << "L7161"
                                << ""
                                << "\"Avery L7161\"";
    QTest::newRow("nothing like it") << "Qzqzqz 1"
                                     << ""
                                     << "";
}

void TestCommandLine::sheetByName()
{
    QFETCH(QString, name);
    QFETCH(QString, found);
    QFETCH(QString, matches);
    // The built-in sheets alone, whatever this machine has installed.
    const labels::SheetCatalogue catalogue = labels::SheetCatalogue::load(QStringLiteral("/nonexistent"));
    const SheetChoice choice = chooseSheet(catalogue, name);
    // An empty "found" column means that the lookup must fail, and the checks after this block
    // then apply to the error text.
    if (!found.isEmpty()) {
        QVERIFY(choice.sheet);
        QCOMPARE(choice.sheet->name(), found);
        return;
    }
    QVERIFY(!choice.sheet);
    // The name is quoted back as it was given, for example: No label sheet "L7161".
    QVERIFY2(choice.error.startsWith(QStringLiteral("No label sheet \"%1\".").arg(name)), qPrintable(choice.error));
    // With no similar sheet the message must leave out the suggestion altogether, not show an
    // empty list.
    if (matches.isEmpty())
        QVERIFY2(!choice.error.contains("Close matches"), qPrintable(choice.error));
    else
        QVERIFY2(choice.error.contains(matches), qPrintable(choice.error));
}

// Runs on a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
