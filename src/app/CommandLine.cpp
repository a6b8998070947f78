/*
 * Turns the program's arguments into a CommandLine that says which kind of run to make and with
 * what values, or gives the first error found. Options and setUp() describe the options once, and
 * both parseCommandLine() and commandLineHelp() build their parser from them, so the help text
 * lists just what is accepted. Values are read one option at a time into the result, then the
 * combinations are checked, and the action is chosen last. No file is opened here, so a missing
 * log or an unknown label sheet passes.
 */
#include "app/CommandLine.h"

#include <QCommandLineParser>
#include <QDate>

namespace quorlet {

namespace {

// The first name of each option is also what the error texts print after "--". No option has a
// default value, so the parser gives an empty list for one that was not typed; the defaults are
// those of CommandLine's own fields.
struct Options
{
    QCommandLineOption log{QStringLiteral("log"), QStringLiteral("The ADIF log (.adi or .adx) to take the QSOs from."),
                           QStringLiteral("FILE")};
    QCommandLineOption filter{QStringLiteral("filter"),
                              QStringLiteral("Which QSOs are owed a card: requested (QSL_SENT R or Q; the default), "
                                             "received (QSL_RCVD Y or V, not sent yet) or unsent."),
                              QStringLiteral("requested|received|unsent")};
    QCommandLineOption from{QStringLiteral("from"), QStringLiteral("Only QSOs on or after this date."),
                            QStringLiteral("YYYY-MM-DD")};
    QCommandLineOption to{QStringLiteral("to"), QStringLiteral("Only QSOs on or before this date."),
                          QStringLiteral("YYYY-MM-DD")};
    QCommandLineOption exportCsv{
        QStringLiteral("export-csv"),
        QStringLiteral("Write the destinations as CSV for mail merge, incomplete addresses too."),
        QStringLiteral("OUT.csv")};
    QCommandLineOption pdf{QStringLiteral("pdf"),
                           QStringLiteral("Write one envelope per destination (through LibreOffice), or labels with "
                                          "--labels, to a PDF file."),
                           QStringLiteral("OUT.pdf")};
    QCommandLineOption markSent{QStringLiteral("mark-sent"),
                                QStringLiteral("With --pdf: once the envelopes or labels are made, mark their QSOs "
                                               "sent in the log (QSL_SENT Y, today's date, direct or via the "
                                               "bureau). QSOs left out of the PDF are not marked."),
                                QStringLiteral("direct|bureau")};
    QCommandLineOption markSelectedSent{
        QStringLiteral("mark-selected-sent"),
        QStringLiteral("After the other outputs, mark every selected QSO sent in the log, whether a card was made "
                       "for it or not (QSL_SENT Y, today's date, direct or via the bureau)."),
        QStringLiteral("direct|bureau")};
    QCommandLineOption labels{QStringLiteral("labels"),
                              QStringLiteral("With --pdf: labels on this sheet, named by maker and part "
                                             "(\"Avery L7160\"), instead of envelopes."),
                              QStringLiteral("SHEET")};
    QCommandLineOption labelsKind{QStringLiteral("labels-kind"),
                                  QStringLiteral("address (one label per destination; the default) or qso (the QSOs "
                                                 "for the card)."),
                                  QStringLiteral("address|qso")};
    QCommandLineOption startAt{QStringLiteral("start-at"),
                               QStringLiteral("The first label to use on a partly used sheet (1 is the top left)."),
                               QStringLiteral("N")};
};

// The parser copies the options, but later lookups go by the same Options object, so it has to
// stay alive as long as the parser is asked about them.
void setUp(QCommandLineParser& parser, const Options& o)
{
    parser.setApplicationDescription(
        QStringLiteral("Looks up a radio amateur's address and prints the QSL envelope.\n\n"
                       "With --log FILE alone the log opens in the QSL queue window (in the Quorlet that runs "
                       "already, if one does). With --export-csv, --pdf or --mark-selected-sent the work is done "
                       "without a window, one line per output is printed (the QSOs marked sent are counted and "
                       "their calls named), and the exit status is 0 when all went well, 1 "
                       "when an output failed, 2 when the log or the options are wrong, 3 when no QSO is "
                       "selected (what the log holds and what each filter would select is printed; nothing is "
                       "written) and 128 plus the signal's number when the run is interrupted."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions({o.log, o.filter, o.from, o.to, o.exportCsv, o.pdf, o.markSent, o.markSelectedSent, o.labels,
                       o.labelsKind, o.startAt});
}

// For the actions that need no values: the other fields keep their defaults.
CommandLine only(CommandLine::Action action)
{
    CommandLine c;
    c.action = action;
    return c;
}

// Starts from a fresh CommandLine, so values read before the error never reach the caller along
// with it.
CommandLine failed(const QString& error)
{
    CommandLine c;
    c.action = CommandLine::Action::Error;
    c.error = error;
    return c;
}

// An error text when the option was given twice or empty.
void checkSingle(const QCommandLineParser& parser, const QCommandLineOption& option, QString* error)
{
    // Call it only for an option that is set: the list is empty otherwise and constFirst() needs
    // an element.
    const QStringList values = parser.values(option);
    const QString name = QStringLiteral("--") + option.names().constFirst();
    // QCommandLineParser::value() would quietly take the last of several values, so "--log a.adi
    // --log b.adi" is refused here instead of dropping a.adi.
    if (values.size() > 1)
        *error = QStringLiteral("%1 is given more than once.").arg(name);
    else if (values.constFirst().trimmed().isEmpty())
        *error = QStringLiteral("%1 needs a value (%2).").arg(name, option.valueName());
}

// A text in the right form can still be no date: 2024-02-30 gives an invalid QDate and so nullopt,
// and the caller words the error.
std::optional<QDate> date(const QString& text)
{
    const QDate d = QDate::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd"));
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

} // namespace

CommandLine parseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    const Options o;
    setUp(parser, o);
    // parse() only reports, where process() would print and end the program itself. That leaves
    // help, version and errors to the caller, and it lets runProgram() call this before any
    // application object exists.
    if (!parser.parse(arguments))
        return failed(parser.errorText());
    // Asked before the values are checked, so --help works beside a bad --filter value; an option
    // the parser does not know has already failed above. With --version given too, help wins.
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all")))
        return only(CommandLine::Action::Help);
    if (parser.isSet(QStringLiteral("version")))
        return only(CommandLine::Action::Version);
    // A bare file name is not taken as a log: "quorlet my.adi" ends here with my.adi named in the
    // error.
    if (!parser.positionalArguments().isEmpty())
        return failed(QStringLiteral("Unexpected argument '%1': a log is opened with --log FILE.")
                          .arg(parser.positionalArguments().constFirst()));

    CommandLine c;
    QString error;
    QString text;
    // The code below relies on each option having exactly one value that is not blank, so a new
    // option belongs in this list as well as in setUp(). The order decides which error is reported
    // when several options are wrong.
    const QList<const QCommandLineOption*> all{&o.log,       &o.filter,     &o.from,     &o.to,
                                               &o.exportCsv, &o.pdf,        &o.markSent, &o.markSelectedSent,
                                               &o.labels,    &o.labelsKind, &o.startAt};
    for (const QCommandLineOption* option : all) {
        if (parser.isSet(*option)) {
            checkSingle(parser, *option, &error);
            if (!error.isEmpty())
                return failed(error);
        }
    }

    // Kept as typed, neither trimmed nor made absolute; a relative path is resolved later against
    // the current folder.
    if (parser.isSet(o.log))
        c.logPath = parser.value(o.log);

    // Case and outer spaces do not matter, so " Received" is accepted, while the error quotes the
    // value as it was typed. Without the option the filter keeps the default of the selection.
    if (parser.isSet(o.filter)) {
        text = parser.value(o.filter).trimmed().toLower();
        if (text == QLatin1String("requested"))
            c.selection.filter = adif::QslFilter::Requested;
        else if (text == QLatin1String("received"))
            c.selection.filter = adif::QslFilter::Received;
        else if (text == QLatin1String("unsent"))
            c.selection.filter = adif::QslFilter::Unsent;
        else
            return failed(QStringLiteral("Unknown --filter '%1': use requested, received or unsent.")
                              .arg(parser.value(o.filter)));
    }
    // Each option is paired with a pointer to the date it fills, so writing through the pointer
    // changes c.selection although the pairs are copies. An option not given leaves its date null,
    // which means no limit on that side.
    for (const auto& [option, target] : {std::pair{&o.from, &c.selection.from}, std::pair{&o.to, &c.selection.to}}) {
        if (!parser.isSet(*option))
            continue;
        const std::optional<QDate> d = date(parser.value(*option));
        if (!d)
            return failed(QStringLiteral("--%1 wants a date as YYYY-MM-DD, not '%2'.")
                              .arg(option->names().constFirst(), parser.value(*option)));
        *target = *d;
    }
    // Compared only when both ends were given. The same day twice is a valid range of one day;
    // from 2024-05-02 to 2024-05-01 is refused.
    if (c.selection.from.isValid() && c.selection.to.isValid() && c.selection.from > c.selection.to)
        return failed(QStringLiteral("--from %1 is after --to %2.")
                          .arg(c.selection.from.toString(Qt::ISODate), c.selection.to.toString(Qt::ISODate)));

    if (parser.isSet(o.exportCsv))
        c.csvPath = parser.value(o.exportCsv);
    if (parser.isSet(o.pdf))
        c.pdfPath = parser.value(o.pdf);
    // Both options fill the one field c.markSent, so with both given the later would overwrite the
    // earlier; this has to be refused before the loop below.
    if (parser.isSet(o.markSent) && parser.isSet(o.markSelectedSent))
        return failed(QStringLiteral("--mark-sent and --mark-selected-sent do not go together: --mark-sent marks the "
                                     "QSOs of the cards made, --mark-selected-sent every selected QSO."));
    // At most one of the two is set by now, so the loop body gets past its first test once at the
    // most.
    for (const QCommandLineOption* option : {&o.markSent, &o.markSelectedSent}) {
        if (!parser.isSet(*option))
            continue;
        text = parser.value(*option).trimmed().toLower();
        if (text == QLatin1String("direct"))
            c.markSent = adif::SentVia::Direct;
        else if (text == QLatin1String("bureau"))
            c.markSent = adif::SentVia::Bureau;
        else
            return failed(QStringLiteral("Unknown --%1 '%2': use direct or bureau.")
                              .arg(option->names().constFirst(), parser.value(*option)));
        // Comparing addresses tells which option this pass is about: true for
        // --mark-selected-sent, false for --mark-sent.
        c.markEverySelected = option == &o.markSelectedSent;
    }
    // Runs of spaces inside the name shrink to one, so "Avery   L7160" becomes "Avery L7160". The
    // name cannot end up empty, because blank values were refused above, and so c.labels() is true
    // exactly when --labels was given.
    if (parser.isSet(o.labels))
        c.sheetName = parser.value(o.labels).simplified();
    // Read even without --labels; that combination is refused further down, after a wrong value
    // has had its own error.
    if (parser.isSet(o.labelsKind)) {
        text = parser.value(o.labelsKind).trimmed().toLower();
        if (text == QLatin1String("address"))
            c.labelKind = CommandLine::LabelKind::Address;
        else if (text == QLatin1String("qso"))
            c.labelKind = CommandLine::LabelKind::Qso;
        else
            return failed(
                QStringLiteral("Unknown --labels-kind '%1': use address or qso.").arg(parser.value(o.labelsKind)));
    }
    // toInt() clears the flag for text such as "two" and for a number too large for an int, and 0
    // or less fails the second test. There is no upper limit here, since the number of labels on
    // the sheet is not known yet.
    if (parser.isSet(o.startAt)) {
        bool number = false;
        c.startAt = parser.value(o.startAt).trimmed().toInt(&number);
        if (!number || c.startAt < 1)
            return failed(
                QStringLiteral("--start-at wants a label number from 1 on, not '%1'.").arg(parser.value(o.startAt)));
    }

    // Which options go together.
    const bool output = !c.csvPath.isEmpty() || !c.pdfPath.isEmpty() || c.markSent;
    // Holds every option but --log itself. An empty logPath can only mean that --log was not
    // given, so "--pdf out.pdf" alone fails with "--pdf needs --log FILE."
    for (const QCommandLineOption* option : {&o.filter, &o.from, &o.to, &o.exportCsv, &o.pdf, &o.markSent,
                                             &o.markSelectedSent, &o.labels, &o.labelsKind, &o.startAt}) {
        if (parser.isSet(*option) && c.logPath.isEmpty())
            return failed(QStringLiteral("--%1 needs --log FILE.").arg(option->names().constFirst()));
    }
    // A CSV is no card: --mark-sent marks only what was put on paper, so without a PDF it would mark
    // nothing, or (as it once did) QSOs for which nothing was made.
    if (parser.isSet(o.markSent) && c.pdfPath.isEmpty())
        return failed(QStringLiteral("--mark-sent marks the QSOs of the envelopes or labels made: add --pdf OUT.pdf, "
                                     "or mark every selected QSO with --mark-selected-sent %1.")
                          .arg(parser.value(o.markSent).trimmed().toLower()));
    // Without an output the run would open the window, which is handed only the log's path, so the
    // choice of QSOs would be lost without a word. As --mark-sent without a PDF has been refused
    // by now, the marking that can count as an output by itself is --mark-selected-sent.
    for (const QCommandLineOption* option : {&o.filter, &o.from, &o.to}) {
        if (parser.isSet(*option) && !output)
            return failed(
                QStringLiteral("--%1 chooses the QSOs of an output: add --export-csv, --pdf or --mark-selected-sent.")
                    .arg(option->names().constFirst()));
    }
    // A CSV does not satisfy this: the sheet only shapes the PDF.
    if (c.labels() && c.pdfPath.isEmpty())
        return failed(QStringLiteral("--labels needs --pdf OUT.pdf."));
    // Both options have defaults that look like typed values (Address and 1), so isSet() is asked
    // rather than the fields.
    for (const QCommandLineOption* option : {&o.labelsKind, &o.startAt}) {
        if (parser.isSet(*option) && !c.labels())
            return failed(QStringLiteral("--%1 needs --labels SHEET.").arg(option->names().constFirst()));
    }

    // With no arguments at all this gives Window with an empty logPath, and with --log alone
    // Window with the path.
    c.action = output ? CommandLine::Action::Batch : CommandLine::Action::Window;
    return c;
}

// Needs an application object to exist, because the parser takes the program's name in the usage
// line from QCoreApplication.
QString commandLineHelp()
{
    QCommandLineParser parser;
    const Options o;
    setUp(parser, o);
    return parser.helpText();
}

} // namespace quorlet
