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
class TfrmMain;
}

namespace quorlet {

namespace test {
struct MainWindowTestAccess;
}

class InputBlocker;
class ISecretStore;
class TdlgLabels;
class TfrmQueue;

// The program's main window: the envelope fields, the QSL answers, every action, and the start-up
// and close sequences that bring the site session and the envelope document up and down.
class TfrmMain : public QWidget
{
    Q_OBJECT
public:
    // The address book the window was given, or why there is none (or what happened to a damaged one).
    struct OpenedAddressBook
    {
        std::unique_ptr<IAddressBook> book;
        QString message; // shown once at start when not empty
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
    explicit TfrmMain(Sessions sessions, const QString& appFilePath = {}, QWidget* parent = nullptr);
    ~TfrmMain() override;

    QString AppVersion() const { return FAppVersion; }
    QString CompanyName() const { return FCompanyName; }
    QString UserName() const { return m_accounts.userName(LookupSource::QrzPage); }
    bool ShowPassword() const { return FSHowPassword; }
    QList<LookupSource> LookupSources() const { return FLookupSources; }
    QString QrzXmlUserName() const { return m_accounts.userName(LookupSource::QrzXml); }
    QString HamQthUserName() const { return m_accounts.userName(LookupSource::HamQth); }
    MyStation myStation() const { return m_myStation; }
    QString DocFileName() const { return FDocFilename; }
    QString DestName() const { return FLines.text[EnvelopeLines::DestName]; }
    bool PrintCallsign() const { return FLines.printCallsign; }
    QString Address1() const { return FLines.text[EnvelopeLines::Address1]; }
    QString Address2() const { return FLines.text[EnvelopeLines::Address2]; }
    QString Country() const { return FLines.text[EnvelopeLines::Country]; }
    bool isOk() const { return FisOk; }
    // The start-up sequence has ended (see isOk()).
    bool startUpDone() const { return !FStartingUp; }

    bool loggedIn() const { return gLogin; }
    // The status line's words about the last lookup.
    QString statusText() const;
    bool docFileOpened() const { return gDocFileOpend; }
    int printerNo() const { return gPrinterNo; }
    // True while a Find or Send to manager waits for the sources; the window takes input meanwhile.
    bool isBusy() const { return FLookup && FLookup->running(); }

    // Ends the program the way Exit does, for a request from outside (the desktop session ends):
    // open dialogs are cancelled first.
    void requestExit();

    // Opens the log in the QSL queue window (made on first use) and shows it.
    void openLog(const QString& path);
    // The QSL queue window, once a log was opened.
    TfrmQueue* queueWindow() const { return FQueue.get(); }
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

    // Site session. DoLogin posts the login; DoLogout logs out of every source at once and refreshes
    // the caption and the login actions (the future finishes once the sources have been told).
    QFuture<LoginResult> DoLogin(LookupSource source, const QString& un, const QString& pw);
    QFuture<void> DoLogout();

    void UpdateCaption();
    // The user name the caption shows while logged in.
    QString captionUserName() const;
    // gLogin, the login actions and the caption as the sources' logins stand.
    void UpdateLoginState();
    void SetLoginActions(bool canLogin);
    void ClearQslInfo();
    void UpdateAbout();

    // Envelope document.
    // Opens `path` as the envelope document (asking the office on its worker); `then` runs once it
    // is open, or has been refused and the user told.
    void OpenEnvelopeDocument(const QString& path, const std::function<void()>& then = {});
    void envelopeOpened(const QString& path, const EnvelopeOpen& opened);
    void CloseEnvelopeDocument();
    void WriteEnvelopeCell(const QString& text, int row);
    // Writes rows 1-4 from the lines, in one call.
    void writeEnvelopeRows();
    // Under an envelope update the line setters show their lines and only mark the envelope as
    // behind; when the outermost update ends, the rows are written once, in one call (a failure is
    // shown then). Updates nest.
    class EnvelopeUpdate
    {
    public:
        explicit EnvelopeUpdate(TfrmMain& window) : window(window) { ++window.FEnvelopeUpdates; }
        ~EnvelopeUpdate() { window.endEnvelopeUpdate(); }
        EnvelopeUpdate(const EnvelopeUpdate&) = delete;
        EnvelopeUpdate& operator=(const EnvelopeUpdate&) = delete;

    private:
        TfrmMain& window;
    };
    void endEnvelopeUpdate();

    void actExitExecute();
    void actLoginExecute();
    void actLogoutExecute();
    void actOpenExecute();
    void actOpenLogExecute();
    // The print dialog for the queue's output: the printer's queue name or the PDF file chosen.
    PrintTarget chooseQueuePrinter(QWidget* parent);
    void actFindExecute();
    void actPrintExecute();
    // An address label of the envelope's lines, on the label sheet last chosen.
    void actPrintLabelExecute();
    // Page 1 of the envelope document as a PDF file.
    void actExportPdfExecute();
    // Writes page 1 of the envelope document to `path`; the user is told when it fails.
    void exportFirstPagePdf(const QString& path);
    // Shows the labels dialog and keeps the sheet chosen in it.
    void runLabelsDialog(TdlgLabels& dialog);

    void FormCreate();
    void FormClose();
    void ReadSettings();
    // Places the window for the size it is shown at, once: at the stored place, or where there is
    // none (or it is off the screen) beside the envelope in the office window, else centred.
    void placeAtStoredPlace();
    void WriteSettings();
    void StartWordSession();
    // The office is not running and starts now, which takes seconds: the window shows it says so.
    void showOfficeStarting();
    // Starts a session and opens the envelope document in it; the message is shown when the office
    // cannot be used.
    void BeginWordSession();
    // The end of the start-up sequence, once the office has answered.
    void startUpEnded(bool ok);
    void EndWordSession();
    // After a failed envelope call: true when it failed because the office hangs or went away. The
    // envelope counts as closed from then on, and the user is told once, after the current action.
    bool OfficeLost();
    // Says the office is lost and offers a new one, which reopens the envelope with the fields.
    void OfferNewOffice();
    void LookupCallsign();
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
    void CreateLookupChain();
    // Keeps a line the user changed after a lookup as that station's correction.
    void storeCorrection(EnvelopeLines::Line line, const QString& text);
    // Forget follows the station shown, Send to manager the manager its QSL route names.
    void UpdateStationActions();
    void actForgetExecute();
    void actSendToManagerExecute();
    // The edit box's own menu with the station's actions after it.
    void showEditBoxMenu(QLineEdit* edit, const QPoint& at);
    // Shift+F10: the menu of the widget with the focus, as the Menu key opens it.
    void openMenuFromKeyboard();
    // Help: the manual in the browser, and the program's name and version.
    void actManualExecute();
    void actAboutExecute();
    // Edits the lookup order and My station; both are written to the settings file at once.
    void actPreferencesExecute();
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
    void DocumentBeforeClose();
    void PrintDialog1Show(QPrintDialog& dialog);
    // The PDF file the print dialog's "Print to File (PDF)" names; empty when a printer was chosen.
    static QString pdfFileChosen(const QPrinter& printer);
    void PrintDialog1Close(QPrintDialog& dialog);
    void SetAppVersion(const QString& value);
    void SetCompanyName(const QString& value);
    void SetShowPassword(bool value) { FSHowPassword = value; }
    void SetDocFileName(const QString& value);
    // The envelope lines; each setter shows its line and writes its row of the envelope table.
    void SetDestName(const QString& value) { setEnvelopeLine(EnvelopeLines::DestName, value); }
    void SetPrintCallsign(bool value);
    void SetAddress1(const QString& value) { setEnvelopeLine(EnvelopeLines::Address1, value); }
    void SetAddress2(const QString& value) { setEnvelopeLine(EnvelopeLines::Address2, value); }
    void SetCountry(const QString& value) { setEnvelopeLine(EnvelopeLines::Country, value); }
    // The one setter behind the four envelope lines.
    void setEnvelopeLine(EnvelopeLines::Line line, const QString& value);
    // Leaving an envelope edit box hands a changed text to the line's setter.
    void edtEnvelopeLineExit(EnvelopeLines::Line line);
    QLineEdit* envelopeBox(EnvelopeLines::Line line) const;
    void cbxPrintCallsignClick();
    void lblPrintCallsignClick();

    // Runs an action handler unless a site request is running; what escapes it is shown in an
    // error box and the window stays open.
    void runAction(void (TfrmMain::*handler)());
    void guarded(const std::function<void()>& step);
    void showFailure(const std::exception& failure);

    std::unique_ptr<Ui::TfrmMain> ui;
    QMenu* PopupMenu1 = nullptr;
    Sessions FSessions;

    QString AppFileName;
    QString AppName;
    QString XmlIniFileName;
    std::unique_ptr<ISecretStore> FSecrets;
    std::unique_ptr<LookupController> FLookup;   // the lookup sources, the address book, the station shown
    LookupChain* HTTP = nullptr;                 // FLookup's chain
    std::unique_ptr<EnvelopeController> WordApp; // the word processor and the envelope document in it
    std::optional<QPoint> FStoredPlace;          // the stored top-left, until the window is placed
    WordWindow WordPlace; // the word processor's window as stored: state, top, left, height, width
    bool gLogin = false;
    bool gDocFileOpend = false;
    int gPrinterNo = 0;
    QString FCompanyName;
    QString FAppVersion;
    SourceAccounts m_accounts; // the user name each lookup source logs in with
    QString FDocFilename;
    QString FDocName;
    EnvelopeLines FLines;
    bool FSHowPassword = false;
    QList<LookupSource> FLookupSources = {LookupSource::QrzPage};
    QString FLabelSheet;       // the label sheet last chosen, as stored
    QString FCustomLabelSheet; // the numbers of the Custom sheet, as stored
    MyStation m_myStation;     // the envelope's sender block and the return address labels
    bool FisOk = false;
    bool FStartingUp = false;        // the start-up sequence runs
    bool FOfficeStarting = false;    // an office is being started
    bool FAfterShowDeferred = false; // shown while starting up: the login waits for the end of it

    bool FFindHoldsEnvelope = false; // a Find runs: the envelope gets the lines found, not the cleared ones
    bool FExiting = false;           // Exit waits for the logout before the window closes
    bool FLabelDoubleClicked = false;
    bool FClosed = false;
    bool FOfficeLostSaid = false;
    int FEnvelopeUpdates = 0;     // open envelope updates
    bool FEnvelopeBehind = false; // a line changed under them, its row not written yet

    LoggerSettings m_loggerSettings;
    bool m_editedSinceLookup = false; // the user typed into a box since the last lookup
    QString m_followedFrom;           // "From WSJT-X: EA5XX" for a lookup of the logger's DX call; empty: the user's

    // Go before the chain and the envelope session they use.
    std::unique_ptr<LoggerController> m_logger;
    std::unique_ptr<TfrmQueue> FQueue;
};

} // namespace quorlet
