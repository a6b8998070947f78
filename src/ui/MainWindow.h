#pragma once

#include "addressbook/IAddressBook.h"
#include "control/MainWindowRules.h"
#include "control/SourceAccounts.h"
#include "core/ISiteSession.h"
#include "core/LookupSource.h"
#include "envelope/EnvelopeController.h"
#include "envelope/IEnvelopeSession.h"
#include "lookup/LoggerController.h"
#include "lookup/LookupChain.h"
#include "lookup/LookupController.h"
#include "ui/AfterShow.h"

#include <QEvent>
#include <QFuture>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
class QMenu;
class QPrintDialog;
class QPrinter;

namespace Ui {
class MainWindow;
}

namespace quorlet {

namespace test {
struct MainWindowTestAccess;
}

class InputBlocker;
class ISecretStore;
class LabelsDialog;
class QueueWindow;

// The program's main window: the envelope fields, the QSL answers, every action, and the start-up
// and close sequences that bring the site session and the envelope document up and down.
class MainWindow : public QWidget
{
    Q_OBJECT
public:
    // The address book the window was given, or why there is none (or what happened to a damaged one).
    struct OpenedAddressBook
    {
        std::unique_ptr<IAddressBook> book;
        QString message;   // shown once at start when not empty
        QString note = {}; // likewise, as news rather than a warning: the book was moved to its place
    };

    // How the window gets its sessions: the program passes the real ones, tests pass fakes. Each is
    // asked once, at its stage of the start-up sequence; any of them may be left empty.
    struct Sessions
    {
        std::function<std::unique_ptr<ISiteSession>()> site;         // the QRZ page
        std::function<std::unique_ptr<IEnvelopeSession>()> envelope; // made on the office worker's thread
        // Tests on fake sessions that record on the test's thread run the office jobs there.
        EnvelopeController::Threading envelopeThreading = EnvelopeController::Threading::OwnThread;
        // The other lookup sources' sessions; a source it gives nothing for is not offered.
        std::function<std::unique_ptr<ISiteSession>(LookupSource)> source;
        // The address book kept beside the settings file whose path it is given.
        std::function<OpenedAddressBook(const QString& settingsFilePath)> addressBook;
        // Where the login dialog keeps passwords the user wants remembered.
        std::function<std::unique_ptr<ISecretStore>()> secrets;
    };

    // Starts the start-up sequence, which ends with startedUp() once the office has answered (at
    // once on fake sessions that run on this thread); isOk() then says whether the window can be
    // used. The window shows itself meanwhile when the office takes its time. `appFilePath` is the
    // executable (the running one when empty): it names the settings file and section, the
    // default envelope document and the file whose version record fills the about line.
    explicit MainWindow(Sessions sessions, const QString& appFilePath = {}, QWidget* parent = nullptr);
    ~MainWindow() override;

    QString appVersion() const { return m_appVersion; }
    QString companyName() const { return m_companyName; }
    QString userName() const { return m_accounts.userName(LookupSource::QrzPage); }
    bool showPassword() const { return m_showPassword; }
    QList<LookupSource> lookupSources() const { return m_lookupSources; }
    QString qrzXmlUserName() const { return m_accounts.userName(LookupSource::QrzXml); }
    QString hamQthUserName() const { return m_accounts.userName(LookupSource::HamQth); }
    MyStation myStation() const { return m_myStation; }
    QString docFileName() const { return m_docFileName; }
    QString destName() const { return m_lines.text[EnvelopeLines::DestName]; }
    bool printCallsign() const { return m_lines.printCallsign; }
    QString address1() const { return m_lines.text[EnvelopeLines::Address1]; }
    QString address2() const { return m_lines.text[EnvelopeLines::Address2]; }
    QString country() const { return m_lines.text[EnvelopeLines::Country]; }
    bool isOk() const { return m_isOk; }
    // The start-up sequence has ended (see isOk()).
    bool startUpDone() const { return !m_startingUp; }

    bool loggedIn() const { return m_loggedIn; }
    // The status line's words about the last lookup.
    QString statusText() const;
    bool docFileOpened() const { return m_docFileOpened; }
    int printerNo() const { return m_printerNo; }
    // True while a Find or Send to manager waits for the sources; the window takes input meanwhile.
    bool isBusy() const { return m_lookup && m_lookup->running(); }

    // Ends the program the way Exit does, for a request from outside (the desktop session ends):
    // open dialogs are cancelled first, and nothing is asked (the session would wait for the answer).
    void requestExit();

    // Opens the log in the QSL queue window (made on first use) and shows it.
    void openLog(const QString& path);
    // The QSL queue window, once a log was opened.
    QueueWindow* queueWindow() const { return m_queue.get(); }
    // What the window does with the logging program; none before the start-up made it.
    const LoggerController* loggerController() const { return m_logger.get(); }

Q_SIGNALS:
    // The start-up sequence has ended; ok as isOk() then says.
    void startedUp(bool ok);

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    friend struct test::MainWindowTestAccess;

    // Site session. DoLogin posts the login; doLogout logs out of every source at once and refreshes
    // the caption and the login actions (the future finishes once the sources have been told).
    QFuture<LoginResult> doLogin(LookupSource source, const QString& un, const QString& pw);
    QFuture<void> doLogout();

    void updateCaption();
    // The user name the caption shows while logged in.
    QString captionUserName() const;
    // m_loggedIn, the login actions and the caption as the sources' logins stand.
    void updateLoginState();
    void setLoginActions(bool canLogin);
    void clearQslInfo();
    void updateAbout();

    // Envelope document.
    // Opens `path` as the envelope document (asking the office on its worker); `then` runs once it
    // is open, or has been refused and the user told.
    void openEnvelopeDocument(const QString& path, const std::function<void()>& then = {});
    void envelopeOpened(const QString& path, const EnvelopeOpen& opened);
    void closeEnvelopeDocument();
    void writeEnvelopeCell(const QString& text, int row);
    // Writes rows 1-4 from the lines, in one call.
    void writeEnvelopeRows();
    // Under an envelope update the line setters show their lines and only mark the envelope as
    // behind; when the outermost update ends, the rows are written once, in one call (a failure is
    // shown then). Updates nest.
    class EnvelopeUpdate
    {
    public:
        explicit EnvelopeUpdate(MainWindow& window) : window(window) { ++window.m_envelopeUpdates; }
        ~EnvelopeUpdate() { window.endEnvelopeUpdate(); }
        EnvelopeUpdate(const EnvelopeUpdate&) = delete;
        EnvelopeUpdate& operator=(const EnvelopeUpdate&) = delete;

    private:
        MainWindow& window;
    };
    void endEnvelopeUpdate();

    void onExitTriggered();
    void onLoginTriggered();
    void onLogoutTriggered();
    void onOpenTriggered();
    void onOpenLogTriggered();
    // The print dialog for the queue's output: the printer's queue name or the PDF file chosen.
    PrintTarget chooseQueuePrinter(QWidget* parent);
    // Asks the queue about what leaving it would drop (envelopes being made, an offer to mark made rows
    // sent): true to go on now. `quitting`: the program ends, else another log opens in the queue.
    // `again` runs once envelopes being stopped have ended.
    bool queueLetsGo(bool quitting, std::function<void()> again);
    void onFindTriggered();
    void onPrintTriggered();
    // An address label of the envelope's lines, on the label sheet last chosen.
    void onPrintLabelTriggered();
    // Page 1 of the envelope document as a PDF file.
    void onExportPdfTriggered();
    // Writes page 1 of the envelope document to `path`; the user is told when it fails.
    void exportFirstPagePdf(const QString& path);
    // The PDF file the envelope is offered to be written to: "Envelope W1ABC.pdf".
    QString envelopePdfName() const;
    // Shows the labels dialog and keeps the sheet chosen in it.
    void runLabelsDialog(LabelsDialog& dialog);

    void onFormCreated();
    void onFormClosed();
    void readSettings();
    // Places the window for the size it is shown at, once: at the stored place, or where there is
    // none (or it is off the screen) beside the envelope in the office window, else centred.
    void placeAtStoredPlace();
    void writeSettings();
    void startWordSession();
    // The office is not running and starts now, which takes seconds: the window shows it says so.
    void showOfficeStarting();
    // Starts a session and opens the envelope document in it; the message is shown when the office
    // cannot be used.
    void beginWordSession();
    // The end of the start-up sequence, once the office has answered.
    void startUpEnded(bool ok);
    void endWordSession();
    // After a failed envelope call: true when it failed because the office hangs or went away. The
    // envelope counts as closed from then on, and the user is told once, after the current action.
    bool officeLost();
    // Says the office is lost and offers a new one, which reopens the envelope with the fields.
    void offerNewOffice();
    void lookupCallsign();
    // Shows a lookup's answer (lines, QSL answers, status words) in the window and the envelope.
    void showAnswer(const ChainAnswer& answer);
    // The lookup controller's answer: the lines in one envelope write.
    void onAnswerReady(const ChainAnswer& answer);
    // A Find has ended (or was replaced and the last one ended): the envelope gets its lines now.
    void onLookupRunningChanged(bool running);
    void showLines(const StationAddress& address);
    void showQslInfo(const QslInfo& qsl);
    void setStatus(const QString& text);
    // Builds the lookup chain from the sessions and opens the address book; at start.
    void createLookupChain();
    // Keeps a line the user changed after a lookup as that station's correction.
    void storeCorrection(EnvelopeLines::Line line, const QString& text);
    // Forget follows the station shown, Send to manager the manager its QSL route names.
    void updateStationActions();
    void onForgetTriggered();
    void onSendToManagerTriggered();
    // The edit box's own menu with the station's actions after it.
    void showEditBoxMenu(QLineEdit* edit, const QPoint& at);
    // Shift+F10: the menu of the widget with the focus, as the Menu key opens it.
    void openMenuFromKeyboard();
    // Help: the manual in the browser, and the program's name and version.
    void onManualTriggered();
    void onAboutTriggered();
    // Edits the lookup order and My station; both are written to the settings file at once.
    void onPreferencesTriggered();
    // The logging program: heard as the settings say, its DX call followed when the user asks.
    void createLoggerController();
    // Listens as m_loggerSettings say; why it cannot is said on the status line.
    void applyLoggerSettings();
    void updateLoggerLabel();
    // The callsign box takes the logger's DX call and looks it up, unless the user is typing there or
    // has edited a field since the last lookup.
    void onLoggerDxCallChanged(const QString& call, const QString& loggerName);
    // Clears the lines and QSL answers and looks the callsign box's text up; one too short for a
    // lookup is an error the user hears of when the Find was his.
    void findShownCallsign(bool byUser);
    // Hands My station to the envelope session, which writes it into the envelope's sender block.
    void writeSenderBlock();
    void documentBeforeClose();
    void onPrintDialogShown(QPrintDialog& dialog);
    // The PDF file the print dialog's "Print to File (PDF)" names; empty when a printer was chosen.
    static QString pdfFileChosen(const QPrinter& printer);
    void onPrintDialogClosed(QPrintDialog& dialog);
    void setAppVersion(const QString& value);
    void setCompanyName(const QString& value);
    void setShowPassword(bool value) { m_showPassword = value; }
    void setDocFileName(const QString& value);
    // The envelope lines; each setter shows its line and writes its row of the envelope table.
    void setDestName(const QString& value) { setEnvelopeLine(EnvelopeLines::DestName, value); }
    void setPrintCallsign(bool value);
    void setAddress1(const QString& value) { setEnvelopeLine(EnvelopeLines::Address1, value); }
    void setAddress2(const QString& value) { setEnvelopeLine(EnvelopeLines::Address2, value); }
    void setCountry(const QString& value) { setEnvelopeLine(EnvelopeLines::Country, value); }
    // The one setter behind the four envelope lines.
    void setEnvelopeLine(EnvelopeLines::Line line, const QString& value);
    // Leaving an envelope edit box hands a changed text to the line's setter.
    void onEnvelopeLineLeft(EnvelopeLines::Line line);
    QLineEdit* envelopeBox(EnvelopeLines::Line line) const;
    void onPrintCallsignClicked();
    void onPrintCallsignLabelClicked();

    // Runs an action handler unless a site request is running; what escapes it is shown in an
    // error box and the window stays open.
    void runAction(void (MainWindow::*handler)());
    void guarded(const std::function<void()>& step);
    void showFailure(const std::exception& failure);

    std::unique_ptr<Ui::MainWindow> ui;
    QMenu* m_popupMenu = nullptr;
    Sessions m_sessions;

    QString m_appFileName;
    QString m_appName;
    QString m_xmlIniFileName;
    QStringList m_startNotes; // told once the start-up has read the settings and opened the book
    std::unique_ptr<ISecretStore> m_secrets;
    std::unique_ptr<LookupController> m_lookup;    // the lookup sources, the address book, the station shown
    LookupChain* m_chain = nullptr;                // m_lookup's chain
    std::unique_ptr<EnvelopeController> m_wordApp; // the word processor and the envelope document in it
    std::optional<QPoint> m_storedPlace;           // the stored top-left, until the window is placed
    WordWindow m_wordPlace; // the word processor's window as stored: state, top, left, height, width
    bool m_loggedIn = false;
    bool m_docFileOpened = false;
    int m_printerNo = 0;
    QString m_companyName;
    QString m_appVersion;
    SourceAccounts m_accounts; // the user name each lookup source logs in with
    QString m_docFileName;
    QString m_docName;
    EnvelopeLines m_lines;
    bool m_showPassword = false;
    QList<LookupSource> m_lookupSources = {LookupSource::QrzPage};
    QString m_labelSheet;       // the label sheet last chosen, as stored
    QString m_customLabelSheet; // the numbers of the Custom sheet, as stored
    MyStation m_myStation;      // the envelope's sender block and the return address labels
    bool m_isOk = false;
    bool m_startingUp = false;        // the start-up sequence runs
    bool m_officeStarting = false;    // an office is being started
    bool m_afterShowDeferred = false; // shown while starting up: the login waits for the end of it

    bool m_findHoldsEnvelope = false; // a Find runs: the envelope gets the lines found, not the cleared ones
    bool m_exiting = false;           // Exit waits for the logout before the window closes
    bool m_sessionEnding = false;     // ended from outside: nothing is asked any more
    bool m_labelDoubleClicked = false;
    bool m_closed = false;
    bool m_officeLostSaid = false;
    int m_envelopeUpdates = 0;     // open envelope updates
    bool m_envelopeBehind = false; // a line changed under them, its row not written yet

    LoggerSettings m_loggerSettings;
    bool m_editedSinceLookup = false; // the user typed into a box since the last lookup
    QString m_followedFrom;           // "From WSJT-X: EA5XX" for a lookup of the logger's DX call; empty: the user's

    // Go before the chain and the envelope session they use.
    std::unique_ptr<LoggerController> m_logger;
    std::unique_ptr<QueueWindow> m_queue;
};

} // namespace quorlet
