#include "ui/uMain.h"

#include "secrets/ISecretStore.h"
#include "settings/StoredSettings.h"
#include "ui/AccessibleWords.h"
#include "ui/EditBoxes.h"
#include "ui/MessageBoxes.h"
#include "ui/uLogin.h"
#include "ui/uPreferences.h"
#include "ui/uQueue.h"
#include "version/VersionInfo.h"

#include "ui_uMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QShortcut>
#include <QStandardPaths>
#include <QUrl>

#include <optional>
#include <stdexcept>
#include <utility>

namespace quorlet {

namespace {

const QColor kBlue(0, 0, 255);
const QColor kMaroon(128, 0, 0);

void setTextColour(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

} // namespace

TfrmMain::TfrmMain(Sessions sessions, const QString& appFilePath, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TfrmMain>()), FSessions(std::move(sessions)),
      AppFileName(appFilePath.isEmpty() ? QCoreApplication::applicationFilePath() : appFilePath)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // Above the fields, across the window.
    ui->layoutMain->setMenuBar(ui->mnuMain);
    announceChanges(ui->lblStatus, tr("Status"));

    for (QWidget* label : {static_cast<QWidget*>(ui->lblCallsign), static_cast<QWidget*>(ui->lblDestName),
                           static_cast<QWidget*>(ui->lblAddress1), static_cast<QWidget*>(ui->lblAddress2),
                           static_cast<QWidget*>(ui->lblCountry), static_cast<QWidget*>(ui->lblPrintCallsign),
                           static_cast<QWidget*>(ui->Label1), static_cast<QWidget*>(ui->Label2),
                           static_cast<QWidget*>(ui->Label3), static_cast<QWidget*>(ui->Label4)})
        setTextColour(label, kBlue);
    setTextColour(ui->lblAbout, kMaroon);

    prepareEditBox(ui->edtCallsign, {true, true});
    for (QLineEdit* edit : {ui->edtDestName, ui->edtAddress1, ui->edtAddress2, ui->edtCountry}) {
        prepareEditBox(edit, {false, true});
        edit->installEventFilter(this); // leaving the box
    }
    for (QLineEdit* edit : {ui->edtCallsign, ui->edtDestName, ui->edtAddress1, ui->edtAddress2, ui->edtCountry})
        connect(edit, &QLineEdit::returnPressed, ui->actFind, &QAction::trigger);
    ui->lblPrintCallsign->installEventFilter(this); // a click toggles the check box
    connect(ui->cbxPrintCallsign, &QCheckBox::toggled, this, [this] { guarded([this] { cbxPrintCallsignClick(); }); });
    connect(ui->btnFind, &QPushButton::clicked, ui->actFind, &QAction::trigger);
    connect(ui->btnPrint, &QPushButton::clicked, ui->actPrint, &QAction::trigger);
    connect(ui->btnSendToManager, &QPushButton::clicked, ui->actSendToManager, &QAction::trigger);
    // Another callsign typed: the lines shown are no longer that station's to correct or forget.
    connect(ui->edtCallsign, &QLineEdit::textEdited, this, [this] {
        if (FLookup)
            FLookup->callsignEdited();
    });

    const std::pair<QAction*, void (TfrmMain::*)()> handlers[] = {
        {ui->actExit, &TfrmMain::actExitExecute},
        {ui->actLogin, &TfrmMain::actLoginExecute},
        {ui->actLogout, &TfrmMain::actLogoutExecute},
        {ui->actOpen, &TfrmMain::actOpenExecute},
        {ui->actFind, &TfrmMain::actFindExecute},
        {ui->actPrint, &TfrmMain::actPrintExecute},
        {ui->actPrintLabel, &TfrmMain::actPrintLabelExecute},
        {ui->actExportPdf, &TfrmMain::actExportPdfExecute},
        {ui->actSendToManager, &TfrmMain::actSendToManagerExecute},
        {ui->actForget, &TfrmMain::actForgetExecute},
        {ui->actPreferences, &TfrmMain::actPreferencesExecute},
        {ui->actManual, &TfrmMain::actManualExecute},
        {ui->actAbout, &TfrmMain::actAboutExecute},
    };
    for (const auto& [action, handler] : handlers) {
        addAction(action); // the shortcuts work anywhere in the window
        connect(action, &QAction::triggered, this, [this, handler = handler] { runAction(handler); });
    }
    addAction(ui->actOpenLog);
    connect(ui->actOpenLog, &QAction::triggered, this, [this] { runAction(&TfrmMain::actOpenLogExecute); });

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addAction(ui->actExit);
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(ui->actLogin);
    PopupMenu1->addAction(ui->actLogout);
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(ui->actOpen);
    PopupMenu1->addAction(ui->actOpenLog);
    PopupMenu1->addAction(ui->actFind);
    PopupMenu1->addAction(ui->actPrint);
    PopupMenu1->addAction(ui->actPrintLabel);
    PopupMenu1->addAction(ui->actExportPdf);
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(ui->actSendToManager);
    PopupMenu1->addAction(ui->actForget);
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(ui->actPreferences);
    setAcceptDrops(true); // a log dropped on the window opens the QSL queue
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(mapToGlobal(at)); });
    for (QLineEdit* edit : {ui->edtCallsign, ui->edtDestName, ui->edtAddress1, ui->edtAddress2, ui->edtCountry}) {
        edit->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(edit, &QWidget::customContextMenuRequested, this,
                [this, edit](const QPoint& at) { showEditBoxMenu(edit, at); });
    }
    // The Menu key opens the menu of the widget with the focus through the window system; Shift+F10
    // is the other key for it that keyboard users expect.
    auto* menuKey = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), this);
    connect(menuKey, &QShortcut::activated, this, &TfrmMain::openMenuFromKeyboard);

    FormCreate();
}

TfrmMain::~TfrmMain()
{
    FClosed = true; // what ends below finishes nothing that would close the window again
    for (QLineEdit* edit : {ui->edtDestName, ui->edtAddress1, ui->edtAddress2, ui->edtCountry})
        edit->removeEventFilter(this);
    ui->lblPrintCallsign->removeEventFilter(this);
    // The queue window uses both. The word processor goes first, then the site session: the reverse
    // order of their creation.
    m_logger.reset();
    FQueue.reset();
    WordApp.reset();
    HTTP = nullptr;
    FLookup.reset();
    FSecrets.reset();
}

// ---- Start-up and close ---------------------------------------------------------------------------

void TfrmMain::FormCreate()
{
    FStartingUp = true;
    FisOk = true;
    AppName = appNameOf(AppFileName);
    XmlIniFileName = settingsFilePath(AppFileName);
    ReadSettings();

    CreateLookupChain();
    createLoggerController();
    gLogin = false;

    SetLoginActions(true);
    ClearQslInfo();
    ui->lblPrintCallsign->raise();
    guarded([this] {
        SetAppVersion(GetVersionInfoString(AppFileName, 3));
        SetCompanyName(GetVersionInfoString(AppFileName, 1));
    });
    // The rest of the start-up waits for the office: startUpEnded.
    StartWordSession();
}

void TfrmMain::startUpEnded(bool ok)
{
    // A new office offered later is no start-up.
    if (!std::exchange(FStartingUp, false))
        return;
    FisOk = ok;
    if (!ok) {
        hide(); // shown while the office started, which then failed
        Q_EMIT startedUp(false);
        return;
    }
    raise();
    // Shown while the office started: placed beside the envelope now that the office window is
    // there, and the login dialog comes once the start-up is over.
    if (isVisible())
        placeAtStoredPlace();
    if (std::exchange(FAfterShowDeferred, false))
        QCoreApplication::postEvent(this, new QEvent(WM_AFTER_SHOW));
    Q_EMIT startedUp(true);
}

void TfrmMain::FormClose()
{
    // What still runs ends first, unseen; the window's answers would have nowhere to go. The logger
    // goes before the chain it asks.
    m_logger.reset();
    if (HTTP)
        HTTP->abort();
    FQueue.reset(); // it uses the chain and the envelope session
    // The office first: ending it reads where its window is, which the settings keep.
    EndWordSession();
    WriteSettings();
    // Whatever still runs ends here, unseen: its answers have no window to go to.
    HTTP = nullptr;
    FLookup.reset();
}

bool TfrmMain::event(QEvent* event)
{
    if (event->type() == WM_AFTER_SHOW) {
        // Shown while the office started, which then failed: the window is not used.
        if (!FisOk)
            return true;
        if (FStartingUp)
            FAfterShowDeferred = true;
        else
            runAction(&TfrmMain::actLoginExecute);
        return true;
    }
    return QWidget::event(event);
}

void TfrmMain::showEvent(QShowEvent* event)
{
    // The layout has given the window its size by now; it is not yet on the screen.
    placeAtStoredPlace();
    QWidget::showEvent(event);
    // Only when the program shows the window, not when the user restores it from the task bar.
    if (!event->spontaneous())
        QCoreApplication::postEvent(this, new QEvent(WM_AFTER_SHOW));
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    // A window whose start failed never ran, so it has nothing to write back.
    if (FisOk && !FClosed) {
        FClosed = true;
        FormClose();
    }
    event->accept();
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut) {
        for (int i = 0; i < EnvelopeLines::Count; ++i) {
            const auto line = EnvelopeLines::Line(i);
            if (watched == envelopeBox(line))
                guarded([this, line] { edtEnvelopeLineExit(line); });
        }
    } else if (watched == ui->lblPrintCallsign && event->type() == QEvent::MouseButtonDblClick) {
        // The release that ends a double-click is no second click.
        FLabelDoubleClicked = true;
        return true;
    } else if (watched == ui->lblPrintCallsign && event->type() == QEvent::MouseButtonRelease &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (!std::exchange(FLabelDoubleClicked, false) &&
            ui->lblPrintCallsign->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint()))
            guarded([this] { lblPrintCallsignClick(); });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Properties -------------------------------------------------------------------------------------

void TfrmMain::SetAppVersion(const QString& value)
{
    FAppVersion = value;
    UpdateAbout();
}

void TfrmMain::SetCompanyName(const QString& value)
{
    FCompanyName = value;
    UpdateAbout();
}

void TfrmMain::SetDocFileName(const QString& value)
{
    FDocFilename = value;
    FDocName = QFileInfo(value).fileName();
    UpdateCaption();
}

void TfrmMain::setEnvelopeLine(EnvelopeLines::Line line, const QString& value)
{
    FLines.text[line] = value;
    envelopeBox(line)->setText(value);
    if (gDocFileOpend && FEnvelopeUpdates > 0)
        FEnvelopeBehind = true;
    else if (gDocFileOpend)
        WriteEnvelopeCell(FLines.rowText(line, ui->edtCallsign->text()), EnvelopeLines::tableRow(line));
}

void TfrmMain::SetPrintCallsign(bool value)
{
    FLines.printCallsign = value;
    ui->cbxPrintCallsign->setChecked(value);
    SetDestName(DestName());
}

QLineEdit* TfrmMain::envelopeBox(EnvelopeLines::Line line) const
{
    QLineEdit* const boxes[EnvelopeLines::Count] = {ui->edtDestName, ui->edtAddress1, ui->edtAddress2, ui->edtCountry};
    return boxes[line];
}

// ---- Screen state -----------------------------------------------------------------------------------

void TfrmMain::UpdateCaption()
{
    setWindowTitle(captionText(gLogin, captionUserName(), gDocFileOpend, FDocName));
}

QString TfrmMain::captionUserName() const
{
    // The account of the first source of the order that is logged in.
    for (LookupSource source : FLookupSources) {
        if (HTTP && HTTP->loggedIn(source))
            return m_accounts.userName(source);
    }
    return m_accounts.userName(LookupSource::QrzPage);
}

void TfrmMain::SetLoginActions(bool canLogin)
{
    // Logout is on offer while any source is logged in; with one source in the order exactly one
    // of the two shows.
    const bool canLogout = HTTP && HTTP->anyLoggedIn();
    ui->actLogin->setEnabled(canLogin);
    ui->actLogin->setVisible(canLogin);
    ui->actLogout->setEnabled(canLogout);
    ui->actLogout->setVisible(canLogout);
}

void TfrmMain::UpdateLoginState()
{
    gLogin = HTTP && HTTP->anyLoggedIn();
    bool someLoggedOut = false;
    for (LookupSource source : std::as_const(FLookupSources))
        someLoggedOut = someLoggedOut || !HTTP || !HTTP->loggedIn(source);
    SetLoginActions(someLoggedOut);
    UpdateCaption();
}

void TfrmMain::ClearQslInfo()
{
    ui->lblQslInfo->clear();
    ui->lblQslInfo->setToolTip(QString());
    ui->lblQslByMail->clear();
    ui->lblQslByEQsl->clear();
    ui->lblUserLotw->clear();
}

void TfrmMain::UpdateAbout()
{
    ui->lblAbout->setText(aboutLine(FAppVersion, FCompanyName));
}

// ---- Site session -----------------------------------------------------------------------------------

QFuture<LoginResult> TfrmMain::DoLogin(LookupSource source, const QString& un, const QString& pw)
{
    if (!HTTP)
        return QtFuture::makeReadyFuture(
            LoginResult{LoginResult::Outcome::Unreachable, tr("there is no site session")});
    return HTTP->login(source, un, pw);
}

QFuture<void> TfrmMain::DoLogout()
{
    // Every source: logging out is a step back to the state at start.
    QFuture<void> told = HTTP ? HTTP->logoutAll() : QtFuture::makeReadyFuture();
    UpdateLoginState();
    return told;
}

// ---- Actions ------------------------------------------------------------------------------------------

void TfrmMain::runAction(void (TfrmMain::*handler)())
{
    guarded([this, handler] { (this->*handler)(); });
}

void TfrmMain::guarded(const std::function<void()>& step)
{
    try {
        step();
    } catch (const std::exception& failure) {
        showFailure(failure);
    } catch (...) {
        MessageBox::error(this, tr("An unexpected error occurred."));
    }
}

void TfrmMain::showFailure(const std::exception& failure)
{
    MessageBox::error(this, QString::fromUtf8(failure.what()));
}

void TfrmMain::actExitExecute()
{
    if (std::exchange(FExiting, true))
        return;
    // Nothing that still runs is waited for: the sources are free for the logout at once.
    if (HTTP)
        HTTP->abort();
    // The logout is posted before the window goes, as the site expects; its answer does not matter.
    DoLogout().then(this, [this] {
        if (!FClosed)
            close();
    });
}

void TfrmMain::actLoginExecute()
{
    const auto login = [this](LookupSource source, const QString& userName, const QString& password) {
        return DoLogin(source, userName, password);
    };
    const auto cancelLogin = [this](LookupSource source) {
        if (HTTP)
            HTTP->cancelLogin(source);
    };
    LoginChoices choices;
    // The dialog opens on the first source of the order not logged in yet: at start, the first.
    for (LookupSource source : std::as_const(FLookupSources)) {
        if (!HTTP || !HTTP->loggedIn(source))
            choices.order.append(source);
    }
    for (LookupSource source : std::as_const(FLookupSources)) {
        if (!choices.order.contains(source))
            choices.order.append(source);
    }
    choices.userNames = m_accounts.userNames();
    choices.showPassword = FSHowPassword;
    TfrmLogin frmLogin(login, cancelLogin, choices, FSecrets.get(), this);
    const bool ok = frmLogin.exec() == QDialog::Accepted;
    SetShowPassword(frmLogin.showPassword());
    if (!ok)
        return;
    const QString userName = frmLogin.enteredUserName();
    const LookupSource chosen = frmLogin.chosenSource();
    // The user logged in to look stations up there: a source the order does not name joins it, last.
    if (!FLookupSources.contains(chosen)) {
        FLookupSources.append(chosen);
        if (HTTP)
            HTTP->setOrder(FLookupSources);
        setStatus(tr("%1 is asked now, after the sources before it (Preferences, Ctrl+, sets the order)")
                      .arg(lookupSourceName(chosen)));
    }
    m_accounts.setUserName(chosen, userName);
    UpdateLoginState();
}

void TfrmMain::actPreferencesExecute()
{
    TfrmPreferences frmPreferences(FLookupSources, this);
    frmPreferences.setMyStation(m_myStation);
    frmPreferences.setLoggerSettings(m_loggerSettings);
    if (m_logger)
        frmPreferences.setLoggerError(m_logger->error());
    if (frmPreferences.exec() != QDialog::Accepted)
        return;
    FLookupSources = frmPreferences.order();
    if (HTTP)
        HTTP->setOrder(FLookupSources);
    UpdateLoginState();
    m_myStation = frmPreferences.myStation();
    m_loggerSettings = frmPreferences.loggerSettings();
    applyLoggerSettings();
    // At once, not at close: a run from the command line beside the window reads them from the file.
    WriteSettings();
    writeSenderBlock();
}

void TfrmMain::actLogoutExecute()
{
    DoLogout();
}

void TfrmMain::actFindExecute()
{
    m_followedFrom.clear();
    findShownCallsign(true);
    raise();
    activateWindow();
    ui->edtCallsign->setFocus();
    ui->edtCallsign->selectAll();
}

void TfrmMain::findShownCallsign(bool byUser)
{
    // The envelope gets the lines found, in one write, never the cleared ones first.
    const EnvelopeUpdate update(*this);
    for (int line = 0; line < EnvelopeLines::Count; ++line)
        setEnvelopeLine(EnvelopeLines::Line(line), QString());
    ClearQslInfo();
    m_editedSinceLookup = false;
    if (ui->edtCallsign->text().size() > 2)
        LookupCallsign();
    else if (byUser)
        MessageBox::error(this, QStringLiteral("(101)Length of callsign is too short"));
}

// ---- Menus and help ------------------------------------------------------------------------------------

void TfrmMain::showEditBoxMenu(QLineEdit* edit, const QPoint& at)
{
    QMenu* menu = edit->createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addSeparator();
    menu->addAction(ui->actSendToManager);
    menu->addAction(ui->actForget);
    menu->popup(edit->mapToGlobal(at));
}

void TfrmMain::openMenuFromKeyboard()
{
    // What the window system sends for the Menu key: a keyboard context menu event to the widget
    // with the focus, at its caret, which goes up to the window when the widget has no menu.
    QWidget* target = focusWidget() ? focusWidget() : this;
    const QRect caret = target->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const QPoint at =
        caret.isValid() && target->rect().contains(caret.center()) ? caret.center() : target->rect().center();
    QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, at, target->mapToGlobal(at));
    QCoreApplication::sendEvent(target, &menuEvent);
}

namespace {

// The manual's page: beside the program in a build tree, else in the installed data folder.
QString userManualPath(const QString& appFilePath)
{
    const QString page = QStringLiteral("manual/index.html");
    const QString dir = QFileInfo(appFilePath).absolutePath();
    for (const QString& candidate : {dir + u'/' + page, dir + QStringLiteral("/../share/quorlet/") + page}) {
        if (QFileInfo::exists(candidate))
            return QDir::cleanPath(candidate);
    }
    return QStandardPaths::locate(QStandardPaths::GenericDataLocation, QStringLiteral("quorlet/") + page);
}

} // namespace

void TfrmMain::actManualExecute()
{
    // A page of the installed version, read offline in the user's own browser.
    const QString manual = userManualPath(AppFileName);
    if (manual.isEmpty()) {
        MessageBox::warning(this, tr("The user manual is not installed: the quorlet package puts it in "
                                     "/usr/share/quorlet/manual."));
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(manual)))
        MessageBox::warning(this, tr("No web browser could be started for the user manual. Open %1 in one.")
                                      .arg(QDir::toNativeSeparators(manual)));
}

void TfrmMain::actAboutExecute()
{
    MessageBox::information(this,
                            tr("%1 %2\n\nLooks up the station you worked and fills and prints its QSL envelope "
                               "in LibreOffice Writer.")
                                .arg(programDisplayName(), aboutLine(FAppVersion, FCompanyName)),
                            tr("About %1").arg(programDisplayName()));
}

// ---- Edit boxes and the callsign check box -------------------------------------------------------------

void TfrmMain::edtEnvelopeLineExit(EnvelopeLines::Line line)
{
    const QString typed = envelopeBox(line)->text();
    if (typed == FLines.text[line])
        return;
    // Kept first: a failed envelope write must not lose the user's correction.
    storeCorrection(line, typed);
    setEnvelopeLine(line, typed);
}

void TfrmMain::cbxPrintCallsignClick()
{
    if (ui->cbxPrintCallsign->isChecked() != FLines.printCallsign)
        SetPrintCallsign(ui->cbxPrintCallsign->isChecked());
}

void TfrmMain::lblPrintCallsignClick()
{
    ui->cbxPrintCallsign->toggle();
}

} // namespace quorlet
