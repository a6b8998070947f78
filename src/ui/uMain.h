#pragma once

#include "envelope/IEnvelopeSession.h"
#include "site/ISiteSession.h"

#include <QEvent>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>

class QMenu;
class QPrintDialog;

namespace Ui {
class TfrmMain;
}

namespace quorlet {

// Posted by a window to itself from its show event, so that its handler runs once the window is
// on screen.
inline constexpr QEvent::Type WM_AFTER_SHOW = static_cast<QEvent::Type>(QEvent::User + 1);

class InputBlocker;

// The program's main window: the envelope fields, the QSL answers, every action, and the start-up
// and close sequences that bring the site session and the envelope document up and down.
class TfrmMain : public QWidget
{
    Q_OBJECT
public:
    // How the window gets its site session and its envelope session: the program passes the real
    // ones, tests pass fakes. Each is asked once, at its stage of the start-up sequence.
    struct Sessions
    {
        std::function<std::unique_ptr<ISiteSession>()> site;
        std::function<std::unique_ptr<IEnvelopeSession>()> envelope;
    };

    // Runs the start-up sequence; check isOk() before showing the window. `appFilePath` is the
    // executable (the running one when empty): it names the settings file and section, the
    // default envelope document and the file whose version record fills the about line.
    explicit TfrmMain(Sessions sessions, const QString& appFilePath = {}, QWidget* parent = nullptr);
    ~TfrmMain() override;

    QString AppVersion() const { return FAppVersion; }
    void SetAppVersion(const QString& value);
    QString CompanyName() const { return FCompanyName; }
    void SetCompanyName(const QString& value);
    QString UserName() const { return FUserName; }
    void SetUserName(const QString& value);
    bool ShowPassword() const { return FSHowPassword; }
    void SetShowPassword(bool value) { FSHowPassword = value; }
    QString DocFileName() const { return FDocFilename; }
    void SetDocFileName(const QString& value);
    QString DestName() const { return FDestName; }
    void SetDestName(const QString& value);
    bool PrintCallsign() const { return FPrintCallsign; }
    void SetPrintCallsign(bool value);
    QString Address1() const { return FAddress1; }
    void SetAddress1(const QString& value);
    QString Address2() const { return FAddress2; }
    void SetAddress2(const QString& value);
    QString Country() const { return FCountry; }
    void SetCountry(const QString& value);
    bool isOk() const { return FisOk; }

    bool LoggedIn() const { return gLogin; }
    bool DocFileOpened() const { return gDocFileOpend; }
    int PrinterNo() const { return gPrinterNo; }
    // True while a site request runs; the window then takes no input.
    bool Busy() const { return FBusyDepth > 0; }

    // Site session. DoLogin posts the login and says how it went; DoLogout refreshes the caption
    // and the login actions and posts the logout (always true).
    LoginResult DoLogin(const QString& un, const QString& pw);
    bool DoLogout();
    // True when the last site request was cut short because a window asked to close meanwhile.
    bool RequestAborted() const { return FRequestAborted; }

    void UpdateCaption();
    void SetLoginActions(bool canLogin);
    void ClearQslInfo();
    void UpdateAbout();

    // Envelope document.
    bool OpenEnvelopeDocument(const QString& path);
    void CloseEnvelopeDocument();
    void WriteEnvelopeCell(const QString& text, int row);

    void actExitExecute();
    void actLoginExecute();
    void actLogoutExecute();
    void actOpenExecute();
    void actFindExecute();
    void actPrintExecute();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class InputBlocker;

    void FormCreate();
    void FormClose();
    void ReadSettings();
    void WriteSettings();
    void StartWordSession();
    void EndWordSession();
    void LookupCallsign();
    void DocumentBeforeClose();
    void PrintDialog1Show(QPrintDialog& dialog);
    void PrintDialog1Close(QPrintDialog& dialog);
    void edtDestNameExit();
    void edtAddress1Exit();
    void edtAddress2Exit();
    void edtCountryExit();
    void cbxPrintCallsignClick();
    void lblPrintCallsignClick();

    // Runs an action handler unless a site request is running; what escapes it is shown in an
    // error box and the window stays open.
    void runAction(void (TfrmMain::*handler)());
    void guarded(const std::function<void()>& step);
    void showFailure(const std::exception& failure);
    template <class Call> auto siteCall(Call&& call);
    void beginBusy();
    void endBusy();
    void closeRequestedDuringRequest(QWidget* window);

    std::unique_ptr<Ui::TfrmMain> ui;
    QMenu* PopupMenu1 = nullptr;
    Sessions FSessions;
    std::unique_ptr<InputBlocker> FInputBlocker;

    QString AppFileName;
    QString AppName;
    QString XmlIniFileName;
    std::unique_ptr<ISiteSession> HTTP;        // the site session
    std::unique_ptr<IEnvelopeSession> WordApp; // the word processor and the envelope document in it
    WordWindow WordPlace;                      // the word processor's window as stored: state, top, left, height, width
    bool gLogin = false;
    bool gDocFileOpend = false;
    int gPrinterNo = 0;
    QString FCompanyName;
    QString FAppVersion;
    QString FUserName;
    QString FDocFilename;
    QString FDocName;
    QString FDestName;
    QString FAddress1;
    QString FAddress2;
    QString FCountry;
    bool FPrintCallsign = false;
    bool FSHowPassword = false;
    bool FisOk = false;

    int FBusyDepth = 0;
    bool FRequestAborted = false;
    QList<QPointer<QWidget>> FCloseRequests;
    bool FCloseRefusedWhileBusy = false;
    bool FLabelDoubleClicked = false;
    bool FClosed = false;
};

} // namespace quorlet
