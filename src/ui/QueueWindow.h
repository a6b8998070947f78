#pragma once

#include "addressbook/IAddressBook.h"
#include "control/MainWindowRules.h"
#include "control/QueueOutput.h"
#include "labels/AddressLabel.h"
#include "labels/QsoLabel.h"
#include "log/LogModel.h"
#include "log/LogWriter.h"
#include "log/QslSelection.h"
#include "queue/Destinations.h"
#include "queue/SentOffer.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class QueueWindow;
}

namespace quorlet {

class EnvelopeController;
class LookupChain;
struct BatchProgress;

namespace queue {
class AddressResolver;
class LogWatcher;
class QueueModel;
} // namespace queue
class QueueTable;

// What the queue window takes from the main window. Any of it may be missing: the queue then does
// without lookups, or refuses to print envelopes and says why.
struct QueueServices
{
    LookupChain* chain = nullptr;
    // The envelope controller while its document is open; null otherwise.
    std::function<EnvelopeController*()> envelope;
    // The main window's "Print Callsign ?".
    std::function<bool()> printCallsign;
    // Asks for the printer as the main window's print does: a printer, a PDF file ("Print to File"), or
    // neither when the user cancelled.
    std::function<PrintTarget(QWidget* parent)> choosePrinter;
    // Open the labels dialog on the main window's label sheet, with address labels or QSO labels. They
    // return what the dialog made ("Printed 12 labels on Alpha"), or an empty text when it made nothing.
    std::function<QString(QWidget* parent, const QList<labels::AddressLines>& addresses)> printAddressLabels;
    std::function<QString(QWidget* parent, const QList<labels::QsoGroup>& groups)> printQsoLabels;
    // The main window's Login… (Ctrl+L): logging in lets the sources fill in the missing addresses.
    std::function<void()> login;
};

// The QSL queue: the QSOs of a log that are owed a card, one row per station or QSL manager, with
// their addresses found in the background, and what can be done with them: envelopes printed or
// put into a PDF, a CSV for mail merge, the QSOs marked sent, a bureau list.
class QueueWindow : public QWidget
{
    Q_OBJECT
public:
    explicit QueueWindow(QueueServices services, QWidget* parent = nullptr);
    ~QueueWindow() override;

    // Reads the log in the background; the rows show when it is read (loaded() then). From then on
    // the log is watched: when another program changes it, it is read again (reloaded() then).
    void openLog(const QString& path);
    QString logPath() const { return m_path; }
    bool isLoading() const { return m_loading; }
    // Stops the background lookups of the addresses; the running one returns at once.
    void cancelLookups();

    // What leaving the queue (closing it, opening another log in it, quitting) would drop is asked
    // about first: envelopes being made, and an offer to mark made rows sent that is not answered.
    enum class Leaving { CloseQueue, OpenAnotherLog, Quit };
    enum class LeaveAnswer {
        Go,             // nothing more to ask: go on now
        Stay,           // the user chose to stay (or the marking the user chose failed, and was told)
        AfterEnvelopes, // the envelopes are being stopped: try again once envelopesDone() has come
    };
    LeaveAnswer askBeforeLeaving(Leaving why);

    queue::QueueModel* model() const { return m_model; }
    // The selected rows' destinations, or every shown row's when none is selected, as the table
    // shows them (sorted, narrowed by the search).
    QList<queue::Destination> selectedDestinations() const;

    // What the buttons do once a printer or file is chosen. Envelopes and address labels are made of
    // the rows whose address is complete; the others are left out and named. Each says what it did
    // below the buttons, tells the user what went wrong and returns false then, or when nothing was made.
    // Envelopes are made on the office's worker, with their progress and Cancel shown: their calls
    // return true once the envelopes are on their way (envelopesDone() tells the end).
    bool printEnvelopes();
    bool exportEnvelopesPdf(const QString& pdfPath);
    bool exportCsv(const QString& csvPath);
    bool markSent(adif::SentVia via);
    bool printBureauList();
    // Hand the selected rows to the labels dialog: one address label per destination whose address is
    // complete, or the QSO labels of the cards, which need no address.
    bool printAddressLabels();
    bool printQsoLabels();
    // A .pdf path gets the list as a PDF, any other a CSV file.
    bool exportBureauList(const QString& path);
    // After envelopes or labels were printed or written: the destinations made, whose QSOs the user is
    // offered to mark sent, until the offer is answered. Empty when there is no offer.
    const QList<queue::Destination>& madeDestinations() const { return m_offer.destinations(); }
    // Marks the QSOs of the destinations made sent, after asking; false when nothing was marked.
    bool markMadeSent(adif::SentVia via);

signals:
    // The log was read and its rows are shown (ok), or it could not be read and the user was told.
    void loaded(bool ok);
    // The rows of the log or of a new filter are shown.
    void rowsShown();
    // The lookups of the addresses ended.
    void lookupsFinished(bool cancelled);
    // The log changed on disk and the rows show it as it is now.
    void reloaded();
    // Envelopes printed or written (ok), cancelled, or failed (the user told why).
    void envelopesDone(bool ok);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A log read and its rows grouped, off the window's thread.
    struct Grouped
    {
        adif::ReadResult read;
        QList<queue::Destination> destinations;
        adif::QslCounts counts;
        adif::DiskIdentity seen; // the file when the read began
        bool waiting = false;    // a record at its end is still being written
        bool newcomers = false;  // a reload has destinations the rows shown had not
    };
    void inBackground(std::function<Grouped()> work, std::function<void(Grouped)> done);
    void logRead(Grouped grouped);
    // The log changed on disk: read again, keeping what the user did with the rows.
    void reloadLog();
    void logReloaded(Grouped grouped);
    void applyReload(Grouped grouped);
    adif::QsoSelection selection() const;
    // The filter or the dates changed: the rows grouped anew.
    void selectionChanged();
    // `before`: the rows shown until now, of the same log read again, `newcomers` whether there are
    // destinations they had not.
    void showDestinations(QList<queue::Destination> destinations, const adif::QslCounts& counts,
                          const QList<queue::Destination>* before = nullptr, bool newcomers = false);
    // A new log is shown as it is: the default filter, every date, no search.
    void resetView();
    // What the user has chosen in the table, by the rows' identities, and that choice made again.
    struct TableChoice
    {
        QStringList selected;
        QString current;
        int currentColumn = 0;
        QString top;
    };
    TableChoice tableChoice() const;
    // A cell of the table is being edited (its editor is open, also while another window is active).
    bool typingInTable() const;
    void restoreTableChoice(const TableChoice& choice);
    void startLookups();
    void addressFound(int index, const StationAddress& address, const QString& source);
    void routedToManager(int index, const QString& manager);
    void addressEdited(int row, AddressLine line, const QString& text);
    void lookupsEnded(bool cancelled);
    // A source was logged in or out: the missing addresses are looked up now, or the user is told.
    void loginChanged(bool loggedIn);
    // Says, once, why addresses stay missing: no source logged in, or none reachable.
    void showSourcesNotice();
    // Whether the rows the buttons would take (the selected ones, or every one shown) are there, and
    // whether one of them has a complete address.
    struct ChosenRows
    {
        bool any = false;
        bool addressed = false;
    };
    ChosenRows chosenRows() const;
    void updateButtons();
    void updateRowCount();
    void setLogText(const QString& text);
    // The table, or in its place why there are no rows and the filters that have some.
    void showTableOrWhyEmpty();
    // Column widths from their contents, none so wide that another is pushed out of view.
    void fitColumns();
    // The envelope controller, or none (the user told why).
    EnvelopeController* envelopeSession();
    // The selected destinations split into those an output needing the address makes and those it
    // leaves out; none (the user told why, `refusal` naming the rows) when it would make nothing.
    std::optional<AddressedSplit> addressedSelection(const QString& refusal);
    // Whether a row is chosen; if not, the user is told `nothing` (": no row is shown").
    bool someRowChosen(const QString& nothing);
    QList<QStringList> envelopes(const QList<queue::Destination>& destinations) const;
    // Says what was done, beside the offer to mark made rows sent (which it leaves as it is).
    void setDone(const QString& text);
    void showOffer();
    // `what` was made of the split's made rows, whose records point into `records`: said, and their
    // QSOs added to the offer.
    void setMade(const QString& what, const AddressedSplit& split, queue::SentOffer::Output output, qsizetype count,
                 const QList<adif::LogRecord>& records);
    // `offer`: the destinations are the offer's, which goes once they are marked. `ask`: confirm first.
    bool markDestinationsSent(const QList<queue::Destination>& destinations, const QList<qsizetype>& records,
                              adif::SentVia via, bool offer, bool ask);
    adif::SentVia chosenVia() const;
    QString askSavePath(const QString& caption, const QString& filter, const QString& suffix);
    bool writeEnvelopesPdf(EnvelopeController& office, const AddressedSplit& split, const QString& pdfPath);
    // Shows the progress and Cancel of envelopes being made, and takes the buttons that would start
    // more meanwhile; false (the user told) when envelopes are being made already. `output` says
    // where the pages go once made; `printing`: a print, which Cancel cannot call back from there.
    bool beginEnvelopes(EnvelopeController& office, int total, const QString& output, bool printing);
    void showEnvelopeProgress(const BatchProgress& progress);
    void cancelEnvelopes();
    // Hides them again; the outcome as the envelope calls return it.
    bool endEnvelopes(bool ok, bool cancelled);
    bool m_makingEnvelopes = false;
    QString m_envelopesOutput;
    QString m_envelopesTarget; // the printer, or the PDF file's name
    int m_envelopesTotal = 0;
    bool m_envelopesPrinting = false;
    std::optional<bool> m_envelopesOutcome; // set when the envelopes ended before their call returned

    std::unique_ptr<Ui::QueueWindow> ui;
    QueueServices m_services;
    queue::QueueModel* m_model = nullptr;
    QueueTable* m_table = nullptr;
    QList<int> m_contentWidths; // each column's width from its contents, when the rows were shown
    queue::SentOffer m_offer;   // what was made and is offered to be marked sent
    // The records the offer points into while its log is read again (a Mark sent, an Open of the same
    // log): it follows them into the log as read once the read is done.
    std::optional<QList<adif::LogRecord>> m_offerBase;
    QAction* m_addressLabels = nullptr;
    queue::AddressResolver* m_resolver = nullptr;
    queue::LogWatcher* m_watcher = nullptr;
    int m_generation = 0;
    bool m_busy = false;                 // the newest background request is running
    bool m_recheck = false;              // the log changed meanwhile: look at it again once the request is done
    std::optional<Grouped> m_heldReload; // read while the user was typing in the table
    bool m_loading = false;
    QString m_path;
    QString m_logText; // what the log's label says when it is wide enough
    adif::LogFile m_log;
    adif::QslCounts m_counts; // of the log and the date range shown
    QList<int> m_lookupRows;  // the model row of each destination handed to the resolver
    // Addresses the sources gave or the user typed, by destination, kept across filter changes.
    QHash<QString, std::pair<StationAddress, QString>> m_found;
    // Stations whose cards go to the QSL manager a source named, kept across filter changes.
    QHash<QString, QString> m_routes;
    // Stations whose address the user typed: their cards go where the user said.
    QSet<QString> m_edited;
    // Destinations whose address the user typed: the typing wins over the log's own address.
    QSet<QString> m_typed;
};

} // namespace quorlet
