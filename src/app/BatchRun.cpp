#include "app/BatchRun.h"

#include "app/TopLevelWait.h"
#include "control/MainWindowRules.h"
#include "control/QueueOutput.h"
#include "labels/AddressLabel.h"
#include "labels/LabelGeometry.h"
#include "log/LogReader.h"
#include "lookup/LookupChain.h"
#include "queue/AddressResolver.h"
#include "queue/QueueCsv.h"
#include "settings/StoredSettings.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <sys/types.h>

namespace quorlet {

namespace {

QString joined(const QStringList& names, int most = 8)
{
    if (names.size() <= most)
        return names.join(QLatin1String(", "));
    return names.mid(0, most).join(QLatin1String(", ")) + QStringLiteral(" and %1 more").arg(names.size() - most);
}

QString plural(qsizetype n, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

// The account name the settings keep for a source.
QString accountName(const StoredSettings& settings, LookupSource source)
{
    switch (source) {
    case LookupSource::QrzPage:
        return settings.userName;
    case LookupSource::QrzXml:
        return settings.qrzXmlUserName;
    case LookupSource::HamQth:
        return settings.hamQthUserName;
    }
    return {};
}

// A copy of the envelope document in `folder`, under its own name, for the run's office to open: the
// window's office may hold the document itself open, and an office does not open what another holds.
// Empty when it cannot be made.
QString ownCopy(const QString& document, const QString& folder)
{
    const QString copy = QDir(folder).filePath(QFileInfo(document).fileName());
    return QDir().mkpath(folder) && QFile::copy(document, copy) ? copy : QString();
}

// The processes whose command line names `folder` (the office started on that profile).
QList<pid_t> processesUsing(const QString& folder)
{
    const QByteArray needle = QFile::encodeName(folder);
    QList<pid_t> found;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        bool number = false;
        const int id = pid.toInt(&number);
        if (!number)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(needle))
            found.append(pid_t(id));
    }
    return found;
}

bool waitUntilGone(const QString& profile, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!processesUsing(profile).isEmpty()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(100);
    }
    return true;
}

// The office quits after end() returns, unless a document it could not use as the envelope is
// still open in it. It is the run's own, on a profile nobody else uses: what is left of it after a
// while is ended, so that the run leaves no office behind and its profile can go.
void endOffice(const QString& profile)
{
    if (waitUntilGone(profile, 10000))
        return;
    for (const int signal : {SIGTERM, SIGKILL}) {
        for (const pid_t pid : processesUsing(profile))
            ::kill(pid, signal);
        if (waitUntilGone(profile, 5000))
            return;
    }
}

class Run
{
public:
    Run(const CommandLine& command, const BatchServices& services, QTextStream& out, QTextStream& err)
        : command(command), services(services), out(out), err(err)
    {
    }

    int exec();

private:
    void readSettings();
    std::optional<labels::LabelSheet> sheet();
    void fillAddresses();
    bool writeCsv();
    bool writeEnvelopes(const QList<queue::Destination>& complete);
    bool writeLabels(const labels::LabelSheet& sheet, const QList<queue::Destination>& complete);
    bool markSent(const QList<qsizetype>& records);
    void sayWhyNothingIsSelected();
    // An output that could not be written, as opposed to one with nothing to write.
    bool fail(const QString& what)
    {
        failed = true;
        return nothingToWrite(what);
    }
    bool nothingToWrite(const QString& what)
    {
        err << what << Qt::endl;
        return false;
    }

    const CommandLine& command;
    const BatchServices& services;
    QTextStream& out;
    QTextStream& err;
    StoredSettings settings;
    adif::LogFile log;
    QList<queue::Destination> destinations;
    bool failed = false;
};

void Run::readSettings()
{
    settings.docFileName = services.defaultDocument;
    // A run without a window leaves a missing settings file missing.
    if (services.settingsFile.isEmpty() || !QFile::exists(services.settingsFile))
        return;
    const ReadPassResult read = readStoredSettings(services.settingsFile, services.appName, services.defaultDocument);
    settings = read.values;
    if (!read.error.isEmpty())
        err << read.error << Qt::endl;
}

std::optional<labels::LabelSheet> Run::sheet()
{
    const labels::SheetCatalogue catalogue = labels::SheetCatalogue::load(services.sheetFolder);
    const SheetChoice choice = chooseSheet(catalogue, command.sheetName);
    if (!choice.sheet) {
        err << choice.error << Qt::endl;
        return std::nullopt;
    }
    // The number of labels is not known yet: only the sheet and the start are checked here.
    if (const QString problem = labels::labelRunProblem(*choice.sheet, command.startAt, 1); !problem.isEmpty()) {
        err << choice.sheet->name() << ": " << problem << Qt::endl;
        return std::nullopt;
    }
    return choice.sheet;
}

void Run::fillAddresses()
{
    const bool missing = std::any_of(destinations.cbegin(), destinations.cend(),
                                     [](const queue::Destination& d) { return d.incomplete; });
    if (!missing)
        return;
    LookupChain chain;
    std::unique_ptr<IAddressBook> book;
    if (services.addressBook) {
        QString message;
        book = services.addressBook(services.settingsFile, &message);
        if (!message.isEmpty())
            err << message << Qt::endl;
        chain.setAddressBook(book.get());
    }
    const QList<LookupSource> order = parseLookupSourceOrder(settings.lookupSources);
    chain.setOrder(order);
    // Only sources whose password the user let the keyring keep: a script cannot ask for one.
    std::unique_ptr<ISecretStore> secrets;
    for (LookupSource source : order) {
        const QString user = accountName(settings, source);
        if (user.isEmpty() || !services.source)
            continue;
        std::unique_ptr<ISiteSession> session = services.source(source);
        if (!session)
            continue;
        if (!secrets && services.secrets)
            secrets = services.secrets();
        if (!secrets || !secrets->available())
            break;
        const std::optional<QString> password = waitFor(secrets->readPassword(source, user)).password;
        if (!password || password->isEmpty())
            continue;
        chain.setSession(source, std::move(session));
        const LoginResult login = waitFor(chain.login(source, user, *password));
        if (login.outcome == LoginResult::Outcome::Rejected)
            err << QStringLiteral("%1: the user name %2 or its stored password was refused")
                       .arg(lookupSourceName(source), user)
                << Qt::endl;
        else if (login.outcome == LoginResult::Outcome::Unreachable)
            err << QStringLiteral("%1: cannot log in: %2").arg(lookupSourceName(source), login.reason) << Qt::endl;
    }
    queue::AddressResolver resolver(chain);
    resolver.setMinimumInterval(services.lookupIntervalMs);
    const QFuture<bool> finished = QtFuture::connect(&resolver, &queue::AddressResolver::finished);
    resolver.start(destinations);
    waitUntilFinished(QFuture<void>(finished));
    destinations = resolver.destinations();
}

bool Run::writeCsv()
{
    QSaveFile file(command.csvPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(queue::destinationsCsv(destinations)) < 0 || !file.commit())
        return fail(QStringLiteral("Cannot write %1: %2").arg(command.csvPath, file.errorString()));
    out << QStringLiteral("Wrote %1 to %2")
               .arg(plural(destinations.size(), "destination", "destinations"), command.csvPath)
        << Qt::endl;
    return true;
}

bool Run::writeEnvelopes(const QList<queue::Destination>& complete)
{
    if (!services.envelope)
        return fail(
            QStringLiteral("Cannot write %1: this build has no office to make envelopes in").arg(command.pdfPath));
    QList<QStringList> envelopes;
    for (const queue::Destination& d : complete)
        envelopes.append(envelopeRows(d, settings.printCallsign));

    // An office of the run's own: the user's office, if one runs, is left alone. Its profile and its
    // temporary files go into one folder, removed with everything in it once that office has quit.
    const QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/quorlet-office-XXXXXX"));
    if (!folder.isValid() || !QDir(folder.path()).mkdir(QStringLiteral("tmp")))
        return fail(QStringLiteral("Cannot write %1: no folder for the office's profile").arg(command.pdfPath));
    std::unique_ptr<IEnvelopeSession> office = services.envelope(folder.filePath(QStringLiteral("profile")));
    const QByteArray tmpdir = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(folder.filePath(QStringLiteral("tmp"))));
    const EnvelopeStart started = office->start();
    if (tmpdir.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", tmpdir);

    QString error;
    bool ok = false;
    if (started.status != EnvelopeStart::Status::Started) {
        error = started.status == EnvelopeStart::Status::TooOld ? QStringLiteral("LibreOffice is too old")
                                                                : QStringLiteral("LibreOffice could not be started");
        if (!started.detail.isEmpty())
            error += QStringLiteral(" (%1)").arg(started.detail);
    } else if (!QFileInfo(settings.docFileName).isFile()) {
        error = QStringLiteral("the envelope template %1 is missing").arg(settings.docFileName);
    } else if (const QString copy = ownCopy(settings.docFileName, folder.filePath(QStringLiteral("envelope")));
               copy.isEmpty()) {
        error = QStringLiteral("the envelope template %1 cannot be read").arg(settings.docFileName);
    } else {
        office->setSender(senderLines(settings.myStation));
        const EnvelopeOpen opened = office->openDocument(copy);
        switch (opened.status) {
        case EnvelopeOpen::Status::Opened:
            ok = office->exportEnvelopesPdf(envelopes, command.pdfPath, &error);
            break;
        case EnvelopeOpen::Status::Missing:
            error = QStringLiteral("the envelope template %1 is missing").arg(settings.docFileName);
            break;
        case EnvelopeOpen::Status::NoTable:
        case EnvelopeOpen::Status::ShortTable:
            error = QStringLiteral("the envelope template %1 has no table of four rows").arg(settings.docFileName);
            break;
        default:
            error =
                QStringLiteral("the envelope template %1 cannot be opened: %2").arg(settings.docFileName, opened.error);
            break;
        }
    }
    office->end();
    office.reset();
    endOffice(folder.path());
    if (!ok)
        return fail(QStringLiteral("Cannot write %1: %2").arg(command.pdfPath, error));
    out << QStringLiteral("Wrote %1 to %2").arg(plural(envelopes.size(), "envelope", "envelopes"), command.pdfPath)
        << Qt::endl;
    return true;
}

bool Run::writeLabels(const labels::LabelSheet& sheet, const QList<queue::Destination>& complete)
{
    QSaveFile file(command.pdfPath);
    if (!file.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("Cannot write %1: %2").arg(command.pdfPath, file.errorString()));
    QString error;
    QStringList elided;
    int count = 0;
    int pages = 0;
    {
        QPdfWriter pdf(&file);
        pdf.setCreator(programDisplayName());
        pdf.setTitle(QFileInfo(command.pdfPath).completeBaseName());
        if (command.labelKind == CommandLine::LabelKind::Address) {
            const labels::LabelRun run = labels::renderAddressLabels(
                pdf, sheet, addressLabels(complete, settings.printCallsign), command.startAt);
            error = run.error;
            count = int(run.labels.size());
            pages = run.pages;
            for (qsizetype i = 0; i < run.labels.size(); ++i) {
                if (run.labels[i].elided())
                    elided.append(complete[i].callsign);
            }
        } else {
            const QList<labels::QsoGroup> groups = qsoGroups(log.records, destinations);
            const labels::QsoLabelRun run = labels::renderQsoLabels(pdf, sheet, groups, command.startAt);
            error = run.error;
            count = int(run.labels.size());
            pages = run.pages;
            for (const labels::DrawnQsoLabel& label : run.labels) {
                if (label.elided && !elided.contains(groups[label.group].callsign))
                    elided.append(groups[label.group].callsign);
            }
        }
    }
    if (!error.isEmpty()) {
        file.cancelWriting();
        return fail(QStringLiteral("Cannot write %1: %2").arg(command.pdfPath, error));
    }
    if (!file.commit())
        return fail(QStringLiteral("Cannot write %1: %2").arg(command.pdfPath, file.errorString()));
    if (!elided.isEmpty())
        err << QStringLiteral("Cut short to fit the label: %1").arg(joined(elided)) << Qt::endl;
    const char* kind = command.labelKind == CommandLine::LabelKind::Address ? "address label" : "QSO label";
    out << QStringLiteral("Wrote %1 on %2 (%3) to %4")
               .arg(plural(count, kind,
                           command.labelKind == CommandLine::LabelKind::Address ? "address labels" : "QSO labels"),
                    plural(pages, "page", "pages"), sheet.name(), command.pdfPath)
        << Qt::endl;
    return true;
}

bool Run::markSent(const QList<qsizetype>& records)
{
    const QDate date = services.today.isValid() ? services.today : QDateTime::currentDateTimeUtc().date();
    const adif::SentVia via = *command.markSent;
    if (records.isEmpty()) {
        out << QStringLiteral("Marked no QSOs sent: none selected") << Qt::endl;
        return true;
    }
    if (const QString error = adif::markSent(log, records, date, via); !error.isEmpty())
        return fail(QStringLiteral("Cannot mark the QSOs sent in %1: %2").arg(command.logPath, error));
    out << QStringLiteral("Marked %1 sent (%2) in %3")
               .arg(plural(records.size(), "QSO", "QSOs"),
                    via == adif::SentVia::Direct ? QStringLiteral("direct") : QStringLiteral("bureau"), command.logPath)
        << Qt::endl;
    return true;
}

int Run::exec()
{
    const adif::ReadResult read = adif::readLog(command.logPath);
    if (!read.ok()) {
        if (read.line > 0) {
            // The compiler's way, which editors and scripts read: FILE:LINE:COLUMN: reason.
            const QString where = QStringLiteral("line %1, column %2: ").arg(read.line).arg(read.column);
            const QString reason = read.error.startsWith(where) ? read.error.mid(where.size()) : read.error;
            err << command.logPath << ':' << read.line << ':' << read.column << ": " << reason << Qt::endl;
        } else
            err << read.error << Qt::endl;
        return BatchBadInput;
    }
    log = read.log;
    readSettings();

    std::optional<labels::LabelSheet> labelSheet;
    if (command.labels()) {
        labelSheet = sheet();
        if (!labelSheet)
            return BatchBadInput;
    }

    const QList<qsizetype> selected = adif::selectQsos(log, command.selection);
    if (selected.isEmpty())
        sayWhyNothingIsSelected();
    destinations = queue::buildDestinations(log.records, selected);

    // Addresses matter for the CSV, envelopes and address labels, not for QSO labels or marking alone.
    const bool pdfNeedsAddress = !command.pdfPath.isEmpty() && command.labelKind == CommandLine::LabelKind::Address;
    const bool needAddresses = !command.csvPath.isEmpty() || pdfNeedsAddress;
    if (needAddresses)
        fillAddresses();

    const AddressedSplit split = splitByAddress(destinations);
    const QList<queue::Destination>& complete = split.made;
    QStringList incomplete;
    for (const queue::Destination& d : split.leftOut)
        incomplete.append(d.callsign);
    if (needAddresses && !incomplete.isEmpty()) {
        err << QStringLiteral("Address incomplete%1: %2")
                   .arg(pdfNeedsAddress ? QStringLiteral(", left out of %1").arg(command.pdfPath) : QString(),
                        joined(incomplete, 50))
            << Qt::endl;
    }

    bool ok = true;
    if (!command.csvPath.isEmpty())
        ok = writeCsv() && ok;

    // The QSOs whose cards were made; with no PDF, every selected one.
    QList<qsizetype> made = selected;
    if (!command.pdfPath.isEmpty()) {
        const QList<queue::Destination>& printed = pdfNeedsAddress ? complete : destinations;
        if (printed.isEmpty()) {
            ok = nothingToWrite(QStringLiteral("Nothing to write to %1: %2")
                                    .arg(command.pdfPath, destinations.isEmpty()
                                                              ? QStringLiteral("no QSO is selected")
                                                              : QStringLiteral("no address is complete")));
        } else if (labelSheet) {
            ok = writeLabels(*labelSheet, printed) && ok;
        } else {
            ok = writeEnvelopes(printed) && ok;
        }
        made = qsoRecords(printed);
    }

    if (command.markSent) {
        // Cards that were not made are not sent.
        if (!ok && !selected.isEmpty()) {
            fail(QStringLiteral("Nothing marked sent in %1: an output failed").arg(command.logPath));
            return BatchOutputFailed;
        }
        ok = markSent(made) && ok;
    }
    if (selected.isEmpty() && !failed)
        return BatchNothingSelected;
    return ok ? BatchDone : BatchOutputFailed;
}

void Run::sayWhyNothingIsSelected()
{
    const adif::QslCounts counts = adif::countQsos(log, command.selection);
    err << QStringLiteral("No QSO selected: ") << adif::countsText(counts) << Qt::endl;
    QStringList others;
    for (const adif::QslFilter filter :
         {adif::QslFilter::Requested, adif::QslFilter::Received, adif::QslFilter::Unsent}) {
        if (filter != command.selection.filter && counts.of(filter) > 0)
            others.append(QStringLiteral("--filter %1 (%2)")
                              .arg(adif::filterName(filter), plural(counts.of(filter), "QSO", "QSOs")));
    }
    if (!others.isEmpty())
        err << QStringLiteral("Try %1.").arg(others.join(QLatin1String(" or "))) << Qt::endl;
}

} // namespace

SheetChoice chooseSheet(const labels::SheetCatalogue& catalogue, const QString& name)
{
    if (std::optional<labels::LabelSheet> sheet = catalogue.find(name))
        return {sheet, {}};
    // Close matches: the name, then ever shorter beginnings of it.
    QList<labels::LabelSheet> close;
    for (QString query = name.simplified(); close.isEmpty() && query.size() >= 2; query.chop(1))
        close = catalogue.search(query);
    QStringList names;
    for (const labels::LabelSheet& s : std::as_const(close))
        names.append(QLatin1Char('"') + s.name() + QLatin1Char('"'));
    QString error = QStringLiteral("No label sheet \"%1\".").arg(name);
    if (!names.isEmpty())
        error += QStringLiteral(" Close matches: %1.").arg(joined(names, 10));
    return {std::nullopt, error};
}

int runBatch(const CommandLine& command, const BatchServices& services, QTextStream& out, QTextStream& err)
{
    return Run(command, services, out, err).exec();
}

} // namespace quorlet
