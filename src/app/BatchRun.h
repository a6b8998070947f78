#pragma once

#include "addressbook/IAddressBook.h"
#include "app/CommandLine.h"
#include "core/ISiteSession.h"
#include "core/LookupSource.h"
#include "envelope/IEnvelopeSession.h"
#include "labels/QsoLabel.h"
#include "labels/SheetCatalogue.h"
#include "queue/AddressResolver.h"
#include "queue/Destinations.h"
#include "secrets/ISecretStore.h"

#include <QDate>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <functional>
#include <memory>
#include <optional>

namespace quorlet {

// The exit statuses of a run without a window.
enum BatchExit { BatchDone = 0, BatchOutputFailed = 1, BatchBadInput = 2, BatchNothingSelected = 3 };

// What a run without a window works with; the program gives the real ones, tests fakes.
struct BatchServices
{
    QString settingsFile; // read when it exists (the envelope template, Print Callsign, the accounts)
    QString settingsNote; // said at the start: the settings file was moved to its place, or could not be
    QString appName;      // the settings' section
    QString defaultDocument;
    // A session for each lookup source; null for a source there is none for.
    std::function<std::unique_ptr<ISiteSession>(LookupSource)> source;
    // Asked only when a source in the lookup order has an account name.
    std::function<std::unique_ptr<ISecretStore>()> secrets;
    // The user's address book, found from the settings file's name; null, with why in `message`, when it
    // cannot be used. `message` also says when the book was moved to its place.
    std::function<std::unique_ptr<IAddressBook>(const QString& settingsFile, QString* message)> addressBook;
    // An office without a window on a profile in `profileFolder`, its temporary files in
    // `temporaryFolder`, started and ended by the run. Called on the office worker's thread.
    std::function<std::unique_ptr<IEnvelopeSession>(const QString& profileFolder, const QString& temporaryFolder)>
        envelope;
    QString sheetFolder; // the installed label templates
    QDate today;         // the date QSOs are marked sent on; null: today in UTC
    int lookupIntervalMs = queue::AddressResolver::kDefaultMinimumIntervalMs; // between two requests to the services
};

// The label sheet of that "Maker Part" name, or an error text naming close matches.
struct SheetChoice
{
    std::optional<labels::LabelSheet> sheet;
    QString error;
};
SheetChoice chooseSheet(const labels::SheetCatalogue& catalogue, const QString& name);

// A run without a window: reads the log, selects the QSOs, fills the addresses and writes the outputs
// the command line names, one line per output on `out`, problems on `err`. It works with the
// controllers the window uses (the lookup sources in the user's order with the address book, and the
// office worker), so each step returns at once and the next one follows from its answer: whoever
// starts it waits once, for the future start() gives.
class BatchRun : public QObject
{
    Q_OBJECT
public:
    // The exit status of a run interrupted by `signal`, as a shell reports one.
    static int interruptedExit(int signal) { return 128 + signal; }

    BatchRun(const CommandLine& command, const BatchServices& services, QTextStream& out, QTextStream& err,
             QObject* parent = nullptr);
    ~BatchRun() override;

    BatchRun(const BatchRun&) = delete;
    BatchRun& operator=(const BatchRun&) = delete;

    // Starts the run (once); the future finishes with a BatchExit, or interruptedExit().
    QFuture<int> start();
    // SIGINT, SIGTERM or SIGHUP came: the lookups and the envelopes running are cancelled, nothing
    // more is written or marked sent, the run's office is ended, and the run finishes.
    void interrupt(int signal);

private:
    class Steps;
    std::unique_ptr<Steps> m_steps;
};

// Runs the command line's outputs to the end: the program's one wait. Returns a BatchExit.
int runBatch(const CommandLine& command, const BatchServices& services, QTextStream& out, QTextStream& err);

} // namespace quorlet
