#include "app/BatchRun.h"

#include "app/TopLevelWait.h"
#include "control/MainWindowRules.h"
#include "control/QueueOutput.h"
#include "control/SourceAccounts.h"
#include "envelope/EnvelopeController.h"
#include "labels/AddressLabel.h"
#include "labels/LabelGeometry.h"
#include "log/LogReader.h"
#include "lookup/LookupChain.h"
#include "lookup/LookupController.h"
#include "queue/AddressResolver.h"
#include "queue/QueueCsv.h"
#include "queue/QueueModel.h"
#include "settings/StoredSettings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QPdfWriter>
#include <QPromise>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>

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

} // namespace

class BatchRun::Steps : public QObject
{
public:
    Steps(const CommandLine& command, const BatchServices& services, QTextStream& out, QTextStream& err)
        : command(command), services(services), out(out), err(err)
    {
    }

    QFuture<int> start();
    void interrupt(int signal);

private:
    void readSettings();
    std::optional<labels::LabelSheet> sheet();
    // The steps, each started by the answer of the one before.
    void begin();
    void lookUpAddresses();
    void resolveAddresses();
    void writeOutputs();
    void writeEnvelopes(const QList<queue::Destination>& complete);
    void envelopesStarted(const EnvelopeStart& started);
    void envelopeOpened(const EnvelopeOpen& opened);
    // Ends the run's office, waits until its processes have gone and its folder is removed, then
    // goes on with the PDF done (or not).
    void endOffice(bool ok, const QString& error);
    void reapOffice(int step);
    void pdfDone(bool ok);
    void finish(int exit);
    void finishInterrupted();

    bool writeCsv();
    bool writeLabels(const labels::LabelSheet& sheet, const QList<queue::Destination>& complete);
    // Marks `records`, the QSOs of `marked`, sent and names those destinations.
    bool markSent(const QList<qsizetype>& records, const QList<queue::Destination>& marked);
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
    std::optional<labels::LabelSheet> labelSheet;
    QList<qsizetype> selected;
    QList<queue::Destination> destinations;
    bool pdfNeedsAddress = false;
    QList<queue::Destination> printed; // the destinations on paper
    int envelopeCount = 0;
    bool ok = true;
    bool failed = false;

    std::unique_ptr<ISecretStore> m_secrets;
    std::unique_ptr<LookupController> m_lookup;
    std::unique_ptr<queue::AddressResolver> m_resolver;
    std::unique_ptr<QTemporaryDir> m_officeFolder; // the office's profile and temporary files
    std::unique_ptr<EnvelopeController> m_office;
    QString m_copy; // the run's copy of the envelope document
    QString m_officeError;
    bool m_officeOk = false;

    QPromise<int> m_promise;
    bool m_started = false;
    bool m_finished = false;
    int m_signal = 0; // the signal that interrupted the run; 0 while none has
};

QFuture<int> BatchRun::Steps::start()
{
    if (!std::exchange(m_started, true)) {
        m_promise.start();
        begin();
    }
    return m_promise.future();
}

void BatchRun::Steps::finish(int exit)
{
    if (std::exchange(m_finished, true))
        return;
    m_promise.addResult(exit);
    m_promise.finish();
}

void BatchRun::Steps::interrupt(int signal)
{
    if (m_finished || m_signal != 0)
        return;
    m_signal = signal;
    // What runs ends as cancelled, and its answer takes the run to its end; the office, if the run
    // started one, is ended on the way.
    if (m_resolver)
        m_resolver->cancel();
    if (m_lookup)
        m_lookup->chain().abort();
    if (m_office)
        m_office->cancelBatch();
}

void BatchRun::Steps::finishInterrupted()
{
    err << QStringLiteral("Interrupted: nothing more is written, no QSO is marked sent") << Qt::endl;
    finish(interruptedExit(m_signal));
}

void BatchRun::Steps::readSettings()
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

std::optional<labels::LabelSheet> BatchRun::Steps::sheet()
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

void BatchRun::Steps::begin()
{
    if (!services.settingsNote.isEmpty())
        err << services.settingsNote << Qt::endl;
    const adif::ReadResult read = adif::readLog(command.logPath);
    if (!read.ok()) {
        if (read.line > 0) {
            // The compiler's way, which editors and scripts read: FILE:LINE:COLUMN: reason.
            const QString where = QStringLiteral("line %1, column %2: ").arg(read.line).arg(read.column);
            const QString reason = read.error.startsWith(where) ? read.error.mid(where.size()) : read.error;
            err << command.logPath << ':' << read.line << ':' << read.column << ": " << reason << Qt::endl;
        } else
            err << read.error << Qt::endl;
        return finish(BatchBadInput);
    }
    log = read.log;
    readSettings();

    if (command.labels()) {
        labelSheet = sheet();
        if (!labelSheet)
            return finish(BatchBadInput);
    }

    selected = adif::selectQsos(log, command.selection);
    if (selected.isEmpty()) {
        // Nothing is written and nothing marked: an empty CSV or a line saying "Wrote 0" would read
        // as if the run had done its work.
        sayWhyNothingIsSelected();
        return finish(BatchNothingSelected);
    }
    destinations = queue::buildDestinations(log.records, selected);

    // Addresses matter for the CSV, envelopes and address labels, not for QSO labels or marking alone.
    pdfNeedsAddress = !command.pdfPath.isEmpty() && command.labelKind == CommandLine::LabelKind::Address;
    const bool needAddresses = !command.csvPath.isEmpty() || pdfNeedsAddress;
    const bool missing = std::any_of(destinations.cbegin(), destinations.cend(),
                                     [](const queue::Destination& d) { return d.incomplete; });
    if (needAddresses && missing)
        lookUpAddresses();
    else
        writeOutputs();
}

void BatchRun::Steps::lookUpAddresses()
{
    // The window's lookup controller: the sources in the user's order, the address book behind them,
    // the user's corrections laid over their answers, a QSL manager's route followed.
    m_lookup = std::make_unique<LookupController>();
    if (services.addressBook) {
        QString message;
        std::unique_ptr<IAddressBook> book = services.addressBook(services.settingsFile, &message);
        if (!message.isEmpty())
            err << message << Qt::endl;
        m_lookup->setAddressBook(std::move(book));
    }
    LookupChain& chain = m_lookup->chain();
    const QList<LookupSource> order = parseLookupSourceOrder(settings.lookupSources);
    chain.setOrder(order);
    const SourceAccounts accounts(settings);
    if (services.source) {
        for (LookupSource source : order) {
            if (!secretStoreName(accounts.userName(source)).isEmpty())
                chain.setSession(source, services.source(source));
        }
    }
    // Only sources whose password the user let the keyring keep: a script cannot ask for one.
    if (services.secrets && accounts.anyIn(order))
        m_secrets = services.secrets();
    logInWithStoredPasswords(chain, order, accounts, m_secrets.get())
        .then(this, [this](const QList<StoredLogin>& logins) {
            for (const StoredLogin& login : logins) {
                const QString source = lookupSourceName(login.source);
                if (login.outcome == StoredLogin::Outcome::StoreFailed)
                    err << QStringLiteral("%1: the stored password of %2 cannot be read: %3")
                               .arg(source, login.userName, login.error)
                        << Qt::endl;
                if (login.outcome != StoredLogin::Outcome::Answered || isCancelled(login.login))
                    continue;
                if (login.login.outcome == LoginResult::Outcome::Rejected)
                    err << QStringLiteral("%1: the user name %2 or its stored password was refused")
                               .arg(source, login.userName)
                        << Qt::endl;
                else if (login.login.outcome == LoginResult::Outcome::Unreachable)
                    err << QStringLiteral("%1: cannot log in: %2").arg(source, login.login.reason) << Qt::endl;
            }
            if (m_signal != 0)
                return finishInterrupted();
            resolveAddresses();
        });
}

void BatchRun::Steps::resolveAddresses()
{
    m_resolver = std::make_unique<queue::AddressResolver>(m_lookup->chain());
    m_resolver->setMinimumInterval(services.lookupIntervalMs);
    // Queued: the next steps never run inside the resolver's own call.
    connect(
        m_resolver.get(), &queue::AddressResolver::finished, this,
        [this](bool) {
            destinations = m_resolver->destinations();
            if (m_signal != 0)
                return finishInterrupted();
            writeOutputs();
        },
        Qt::QueuedConnection);
    m_resolver->start(destinations);
}

void BatchRun::Steps::writeOutputs()
{
    const AddressedSplit split = splitByAddress(destinations);
    QStringList incomplete;
    for (const queue::Destination& d : split.leftOut)
        incomplete.append(d.callsign);
    const bool needAddresses = !command.csvPath.isEmpty() || pdfNeedsAddress;
    if (needAddresses && !incomplete.isEmpty()) {
        err << QStringLiteral("Address incomplete%1: %2")
                   .arg(pdfNeedsAddress ? QStringLiteral(", left out of %1").arg(command.pdfPath) : QString(),
                        joined(incomplete, 50))
            << Qt::endl;
    }

    if (!command.csvPath.isEmpty())
        ok = writeCsv() && ok;

    if (command.pdfPath.isEmpty())
        return pdfDone(true);
    printed = pdfNeedsAddress ? split.made : destinations;
    if (printed.isEmpty())
        return pdfDone(
            nothingToWrite(QStringLiteral("Nothing to write to %1: no address is complete").arg(command.pdfPath)));
    if (labelSheet)
        return pdfDone(writeLabels(*labelSheet, printed));
    writeEnvelopes(printed);
}

void BatchRun::Steps::pdfDone(bool pdfOk)
{
    ok = pdfOk && ok;
    if (m_signal != 0)
        return finishInterrupted();
    if (command.markSent) {
        // Cards that were not made are not sent, and a run whose output failed marks nothing at all.
        if (!ok) {
            fail(QStringLiteral("Nothing marked sent in %1: %2")
                     .arg(command.logPath, failed ? QStringLiteral("an output failed")
                                                  : QStringLiteral("no envelope or label was made")));
            return finish(BatchOutputFailed);
        }
        // Asked for in so many words, every selected QSO; else those of the envelopes or labels made.
        if (command.markEverySelected)
            ok = markSent(selected, destinations) && ok;
        else
            ok = markSent(qsoRecords(printed), printed) && ok;
    }
    finish(ok ? BatchDone : BatchOutputFailed);
}

void BatchRun::Steps::writeEnvelopes(const QList<queue::Destination>& complete)
{
    if (!services.envelope) {
        fail(QStringLiteral("Cannot write %1: this build has no office to make envelopes in").arg(command.pdfPath));
        return pdfDone(false);
    }
    // An office of the run's own: the user's office, if one runs, is left alone. Its profile and its
    // temporary files go into one folder, removed with everything in it once that office has quit.
    m_officeFolder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/quorlet-office-XXXXXX"));
    if (!m_officeFolder->isValid() || !QDir(m_officeFolder->path()).mkdir(QStringLiteral("tmp"))) {
        m_officeFolder.reset();
        fail(QStringLiteral("Cannot write %1: no folder for the office's profile").arg(command.pdfPath));
        return pdfDone(false);
    }
    envelopeCount = int(complete.size());
    const QString profile = m_officeFolder->filePath(QStringLiteral("profile"));
    const QString temporary = m_officeFolder->filePath(QStringLiteral("tmp"));
    m_office = std::make_unique<EnvelopeController>(
        [factory = services.envelope, profile, temporary] { return factory(profile, temporary); });
    m_office->start(this, [this](const EnvelopeStart& started) { envelopesStarted(started); });
}

void BatchRun::Steps::envelopesStarted(const EnvelopeStart& started)
{
    if (m_signal != 0)
        return endOffice(false, {});
    if (started.status != EnvelopeStart::Status::Started) {
        QString error = started.status == EnvelopeStart::Status::TooOld
                            ? QStringLiteral("LibreOffice is too old")
                            : QStringLiteral("LibreOffice could not be started");
        if (!started.detail.isEmpty())
            error += QStringLiteral(" (%1)").arg(started.detail);
        return endOffice(false, error);
    }
    if (!QFileInfo(settings.docFileName).isFile())
        return endOffice(false, QStringLiteral("the envelope template %1 is missing").arg(settings.docFileName));
    m_copy = ownCopy(settings.docFileName, m_officeFolder->filePath(QStringLiteral("envelope")));
    if (m_copy.isEmpty())
        return endOffice(false, QStringLiteral("the envelope template %1 cannot be read").arg(settings.docFileName));
    m_office->setSender(senderLines(settings.myStation));
    m_office->openDocument(m_copy, this, [this](const EnvelopeOpen& opened) { envelopeOpened(opened); });
}

void BatchRun::Steps::envelopeOpened(const EnvelopeOpen& opened)
{
    if (m_signal != 0)
        return endOffice(false, {});
    switch (opened.status) {
    case EnvelopeOpen::Status::Opened:
        break;
    case EnvelopeOpen::Status::Missing:
        return endOffice(false, QStringLiteral("the envelope template %1 is missing").arg(settings.docFileName));
    case EnvelopeOpen::Status::NoTable:
    case EnvelopeOpen::Status::ShortTable:
        return endOffice(
            false, QStringLiteral("the envelope template %1 has no table of four rows").arg(settings.docFileName));
    default:
        return endOffice(
            false,
            QStringLiteral("the envelope template %1 cannot be opened: %2").arg(settings.docFileName, opened.error));
    }
    QList<QStringList> envelopes;
    for (const queue::Destination& d : std::as_const(printed))
        envelopes.append(envelopeRows(d, settings.printCallsign));
    m_office->exportEnvelopesPdf(envelopes, command.pdfPath, this,
                                 [this](const EnvelopeOutcome& outcome) { endOffice(outcome.ok, outcome.error); });
}

void BatchRun::Steps::endOffice(bool pdfOk, const QString& error)
{
    m_officeOk = pdfOk;
    m_officeError = error;
    connect(
        m_office.get(), &EnvelopeController::idle, this,
        [this] {
            // Not inside the controller's own signal: its worker is joined as it goes.
            QTimer::singleShot(0, this, [this] {
                m_office.reset();
                reapOffice(0);
            });
        },
        Qt::SingleShotConnection);
    m_office->end();
}

void BatchRun::Steps::reapOffice(int step)
{
    // The office quits after end(), unless a document it could not use as the envelope is still open
    // in it. It is the run's own, on a profile nobody else uses: what is left of it after a while is
    // ended, so that the run leaves no office behind and its profile can go. Every 100 ms: 10 s for
    // it to quit, then 5 s after SIGTERM, then 5 s after SIGKILL.
    constexpr int kTicksToQuit = 100;
    constexpr int kTicksAfterSignal = 50;
    const QString folder = m_officeFolder->path();
    const QList<pid_t> left = processesUsing(folder);
    const bool giveUp = step >= kTicksToQuit + 2 * kTicksAfterSignal;
    if (!left.isEmpty() && !giveUp) {
        const int signal = step == kTicksToQuit ? SIGTERM : step == kTicksToQuit + kTicksAfterSignal ? SIGKILL : 0;
        if (signal != 0) {
            for (const pid_t pid : left)
                ::kill(pid, signal);
        }
        QTimer::singleShot(100, this, [this, step] { reapOffice(step + 1); });
        return;
    }
    m_officeFolder.reset();
    if (!m_officeOk) {
        // Cut short by a signal, the PDF is not left behind (the office removes its own), and the
        // run's end says why.
        if (m_signal == 0)
            fail(QStringLiteral("Cannot write %1: %2").arg(command.pdfPath, m_officeError));
        return pdfDone(false);
    }
    out << QStringLiteral("Wrote %1 to %2").arg(plural(envelopeCount, "envelope", "envelopes"), command.pdfPath)
        << Qt::endl;
    pdfDone(true);
}

bool BatchRun::Steps::writeCsv()
{
    QSaveFile file(command.csvPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(queue::destinationsCsv(destinations)) < 0 || !file.commit())
        return fail(QStringLiteral("Cannot write %1: %2").arg(command.csvPath, file.errorString()));
    out << QStringLiteral("Wrote %1 to %2")
               .arg(plural(destinations.size(), "destination", "destinations"), command.csvPath)
        << Qt::endl;
    return true;
}

bool BatchRun::Steps::writeLabels(const labels::LabelSheet& sheet, const QList<queue::Destination>& complete)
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

bool BatchRun::Steps::markSent(const QList<qsizetype>& records, const QList<queue::Destination>& marked)
{
    const QDate date = services.today.isValid() ? services.today : QDateTime::currentDateTimeUtc().date();
    const adif::SentVia via = *command.markSent;
    if (records.isEmpty()) {
        out << QStringLiteral("Marked no QSOs sent: none selected") << Qt::endl;
        return true;
    }
    if (const QString error = adif::markSent(log, records, date, via); !error.isEmpty())
        return fail(QStringLiteral("Cannot mark the QSOs sent in %1: %2").arg(command.logPath, error));
    // Which ones, as the queue window names them, so that a marking nobody meant is seen at once.
    QStringList calls;
    for (const queue::Destination& d : marked)
        calls.append(queue::QueueModel::destinationText(d));
    out << QStringLiteral("Marked %1 sent (%2) in %3: %4")
               .arg(plural(records.size(), "QSO", "QSOs"),
                    via == adif::SentVia::Direct ? QStringLiteral("direct") : QStringLiteral("bureau"), command.logPath,
                    joined(calls, 12))
        << Qt::endl;
    return true;
}

void BatchRun::Steps::sayWhyNothingIsSelected()
{
    const adif::QslCounts counts = adif::countQsos(log, command.selection);
    if (counts.allSent()) {
        // No filter would select one: three zeros and no suggestion would leave the user guessing.
        QString read = plural(counts.read, "QSO read", "QSOs read");
        if (counts.ranged)
            read += QStringLiteral(", %1 in the date range").arg(counts.inRange);
        err << QStringLiteral("No QSO selected: every QSO %1 is already marked sent (%2)")
                   .arg(counts.ranged ? QStringLiteral("of this log in the date range") : QStringLiteral("in this log"),
                        read)
            << Qt::endl;
        return;
    }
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

BatchRun::BatchRun(const CommandLine& command, const BatchServices& services, QTextStream& out, QTextStream& err,
                   QObject* parent)
    : QObject(parent), m_steps(std::make_unique<Steps>(command, services, out, err))
{
}

BatchRun::~BatchRun() = default;

QFuture<int> BatchRun::start()
{
    return m_steps->start();
}

void BatchRun::interrupt(int signal)
{
    m_steps->interrupt(signal);
}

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
    BatchRun run(command, services, out, err);
    return waitFor(run.start());
}

} // namespace quorlet
