#include "ui/MainWindow.h"

#include "secrets/ISecretStore.h"
#include "settings/StoredSettings.h"
#include "ui/AccessibleWords.h"
#include "ui/EditBoxes.h"
#include "ui/LoginDialog.h"
#include "ui/MessageBoxes.h"
#include "ui/PreferencesDialog.h"
#include "ui/QueueWindow.h"
#include "version/VersionInfo.h"

#include "ui_MainWindow.h"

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

MainWindow::MainWindow(Sessions sessions, const QString& appFilePath, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::MainWindow>()), m_sessions(std::move(sessions)),
      m_appFileName(appFilePath.isEmpty() ? QCoreApplication::applicationFilePath() : appFilePath)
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
    connect(ui->cbxPrintCallsign, &QCheckBox::toggled, this, [this] { guarded([this] { onPrintCallsignClicked(); }); });
    connect(ui->btnFind, &QPushButton::clicked, ui->actFind, &QAction::trigger);
    connect(ui->btnPrint, &QPushButton::clicked, ui->actPrint, &QAction::trigger);
    connect(ui->btnSendToManager, &QPushButton::clicked, ui->actSendToManager, &QAction::trigger);
    // Another callsign typed: the lines shown are no longer that station's to correct or forget.
    connect(ui->edtCallsign, &QLineEdit::textEdited, this, [this] {
        if (m_lookup)
            m_lookup->callsignEdited();
    });

    const std::pair<QAction*, void (MainWindow::*)()> handlers[] = {
        {ui->actExit, &MainWindow::onExitTriggered},
        {ui->actLogin, &MainWindow::onLoginTriggered},
        {ui->actLogout, &MainWindow::onLogoutTriggered},
        {ui->actOpen, &MainWindow::onOpenTriggered},
        {ui->actFind, &MainWindow::onFindTriggered},
        {ui->actPrint, &MainWindow::onPrintTriggered},
        {ui->actPrintLabel, &MainWindow::onPrintLabelTriggered},
        {ui->actExportPdf, &MainWindow::onExportPdfTriggered},
        {ui->actSendToManager, &MainWindow::onSendToManagerTriggered},
        {ui->actForget, &MainWindow::onForgetTriggered},
        {ui->actPreferences, &MainWindow::onPreferencesTriggered},
        {ui->actManual, &MainWindow::onManualTriggered},
        {ui->actAbout, &MainWindow::onAboutTriggered},
    };
    for (const auto& [action, handler] : handlers) {
        addAction(action); // the shortcuts work anywhere in the window
        connect(action, &QAction::triggered, this, [this, handler = handler] { runAction(handler); });
    }
    addAction(ui->actOpenLog);
    connect(ui->actOpenLog, &QAction::triggered, this, [this] { runAction(&MainWindow::onOpenLogTriggered); });

    m_popupMenu = new QMenu(this);
    m_popupMenu->setObjectName(QStringLiteral("PopupMenu1"));
    m_popupMenu->addAction(ui->actExit);
    m_popupMenu->addSeparator();
    m_popupMenu->addAction(ui->actLogin);
    m_popupMenu->addAction(ui->actLogout);
    m_popupMenu->addSeparator();
    m_popupMenu->addAction(ui->actOpen);
    m_popupMenu->addAction(ui->actOpenLog);
    m_popupMenu->addAction(ui->actFind);
    m_popupMenu->addAction(ui->actPrint);
    m_popupMenu->addAction(ui->actPrintLabel);
    m_popupMenu->addAction(ui->actExportPdf);
    m_popupMenu->addSeparator();
    m_popupMenu->addAction(ui->actSendToManager);
    m_popupMenu->addAction(ui->actForget);
    m_popupMenu->addSeparator();
    m_popupMenu->addAction(ui->actPreferences);
    setAcceptDrops(true); // a log dropped on the window opens the QSL queue
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_popupMenu->popup(mapToGlobal(at)); });
    for (QLineEdit* edit : {ui->edtCallsign, ui->edtDestName, ui->edtAddress1, ui->edtAddress2, ui->edtCountry}) {
        edit->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(edit, &QWidget::customContextMenuRequested, this,
                [this, edit](const QPoint& at) { showEditBoxMenu(edit, at); });
    }
    // The Menu key opens the menu of the widget with the focus through the window system; Shift+F10
    // is the other key for it that keyboard users expect.
    auto* menuKey = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), this);
    connect(menuKey, &QShortcut::activated, this, &MainWindow::openMenuFromKeyboard);

    onFormCreated();
}

MainWindow::~MainWindow()
{
    m_closed = true; // what ends below finishes nothing that would close the window again
    for (QLineEdit* edit : {ui->edtDestName, ui->edtAddress1, ui->edtAddress2, ui->edtCountry})
        edit->removeEventFilter(this);
    ui->lblPrintCallsign->removeEventFilter(this);
    // The queue window uses both. The word processor goes first, then the site session: the reverse
    // order of their creation.
    m_logger.reset();
    m_queue.reset();
    m_wordApp.reset();
    m_chain = nullptr;
    m_lookup.reset();
    m_secrets.reset();
}

// ---- Start-up and close ---------------------------------------------------------------------------

void MainWindow::onFormCreated()
{
    m_startingUp = true;
    m_isOk = true;
    m_appName = appNameOf(m_appFileName);
    const SettingsPlace settings = settingsPlace(m_appFileName);
    m_xmlIniFileName = settings.file;
    if (!settings.note.isEmpty())
        m_startNotes.append(settings.note);
    readSettings();

    createLookupChain();
    // Said once, together: where the settings and the address book went.
    if (!m_startNotes.isEmpty())
        MessageBox::information(this, m_startNotes.join(QStringLiteral("\n\n")));
    createLoggerController();
    m_loggedIn = false;

    setLoginActions(true);
    clearQslInfo();
    ui->lblPrintCallsign->raise();
    guarded([this] {
        setAppVersion(versionInfoString(m_appFileName, 3));
        setCompanyName(versionInfoString(m_appFileName, 1));
    });
    // The rest of the start-up waits for the office: startUpEnded.
    startWordSession();
}

void MainWindow::startUpEnded(bool ok)
{
    // A new office offered later is no start-up.
    if (!std::exchange(m_startingUp, false))
        return;
    m_isOk = ok;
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
    if (std::exchange(m_afterShowDeferred, false))
        QCoreApplication::postEvent(this, new QEvent(WM_AFTER_SHOW));
    Q_EMIT startedUp(true);
}

void MainWindow::onFormClosed()
{
    // What still runs ends first, unseen; the window's answers would have nowhere to go. The logger
    // goes before the chain it asks.
    m_logger.reset();
    if (m_chain)
        m_chain->abort();
    m_queue.reset(); // it uses the chain and the envelope session
    // The office first: ending it reads where its window is, which the settings keep.
    endWordSession();
    writeSettings();
    // Whatever still runs ends here, unseen: its answers have no window to go to.
    m_chain = nullptr;
    m_lookup.reset();
}

bool MainWindow::event(QEvent* event)
{
    if (event->type() == WM_AFTER_SHOW) {
        // Shown while the office started, which then failed: the window is not used.
        if (!m_isOk)
            return true;
        if (m_startingUp)
            m_afterShowDeferred = true;
        else
            runAction(&MainWindow::onLoginTriggered);
        return true;
    }
    return QWidget::event(event);
}

void MainWindow::showEvent(QShowEvent* event)
{
    // The layout has given the window its size by now; it is not yet on the screen.
    placeAtStoredPlace();
    QWidget::showEvent(event);
    // Only when the program shows the window, not when the user restores it from the task bar.
    if (!event->spontaneous())
        QCoreApplication::postEvent(this, new QEvent(WM_AFTER_SHOW));
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Closing the window quits, queue and office included: what that would drop is asked about first,
    // unless Exit has asked already.
    if (m_isOk && !m_closed && !m_exiting && !queueLetsGo(true, [this] { close(); })) {
        event->ignore();
        return;
    }
    // A window whose start failed never ran, so it has nothing to write back.
    if (m_isOk && !m_closed) {
        m_closed = true;
        onFormClosed();
    }
    event->accept();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut) {
        for (int i = 0; i < EnvelopeLines::Count; ++i) {
            const auto line = EnvelopeLines::Line(i);
            if (watched == envelopeBox(line))
                guarded([this, line] { onEnvelopeLineLeft(line); });
        }
    } else if (watched == ui->lblPrintCallsign && event->type() == QEvent::MouseButtonDblClick) {
        // The release that ends a double-click is no second click.
        m_labelDoubleClicked = true;
        return true;
    } else if (watched == ui->lblPrintCallsign && event->type() == QEvent::MouseButtonRelease &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (!std::exchange(m_labelDoubleClicked, false) &&
            ui->lblPrintCallsign->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint()))
            guarded([this] { onPrintCallsignLabelClicked(); });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Properties -------------------------------------------------------------------------------------

void MainWindow::setAppVersion(const QString& value)
{
    m_appVersion = value;
    updateAbout();
}

void MainWindow::setCompanyName(const QString& value)
{
    m_companyName = value;
    updateAbout();
}

void MainWindow::setDocFileName(const QString& value)
{
    m_docFileName = value;
    m_docName = QFileInfo(value).fileName();
    updateCaption();
}

void MainWindow::setEnvelopeLine(EnvelopeLines::Line line, const QString& value)
{
    m_lines.text[line] = value;
    envelopeBox(line)->setText(value);
    if (m_docFileOpened && m_envelopeUpdates > 0)
        m_envelopeBehind = true;
    else if (m_docFileOpened)
        writeEnvelopeCell(m_lines.rowText(line, ui->edtCallsign->text()), EnvelopeLines::tableRow(line));
}

void MainWindow::setPrintCallsign(bool value)
{
    m_lines.printCallsign = value;
    ui->cbxPrintCallsign->setChecked(value);
    setDestName(destName());
}

QLineEdit* MainWindow::envelopeBox(EnvelopeLines::Line line) const
{
    QLineEdit* const boxes[EnvelopeLines::Count] = {ui->edtDestName, ui->edtAddress1, ui->edtAddress2, ui->edtCountry};
    return boxes[line];
}

// ---- Screen state -----------------------------------------------------------------------------------

void MainWindow::updateCaption()
{
    setWindowTitle(captionText(m_loggedIn, captionUserName(), m_docFileOpened, m_docName));
}

QString MainWindow::captionUserName() const
{
    // The account of the first source of the order that is logged in.
    for (LookupSource source : m_lookupSources) {
        if (m_chain && m_chain->loggedIn(source))
            return m_accounts.userName(source);
    }
    return m_accounts.userName(LookupSource::QrzPage);
}

void MainWindow::setLoginActions(bool canLogin)
{
    // Logout is on offer while any source is logged in; with one source in the order exactly one
    // of the two shows.
    const bool canLogout = m_chain && m_chain->anyLoggedIn();
    ui->actLogin->setEnabled(canLogin);
    ui->actLogin->setVisible(canLogin);
    ui->actLogout->setEnabled(canLogout);
    ui->actLogout->setVisible(canLogout);
}

void MainWindow::updateLoginState()
{
    m_loggedIn = m_chain && m_chain->anyLoggedIn();
    bool someLoggedOut = false;
    for (LookupSource source : std::as_const(m_lookupSources))
        someLoggedOut = someLoggedOut || !m_chain || !m_chain->loggedIn(source);
    setLoginActions(someLoggedOut);
    updateCaption();
}

void MainWindow::clearQslInfo()
{
    ui->lblQslInfo->clear();
    ui->lblQslInfo->setToolTip(QString());
    ui->lblQslByMail->clear();
    ui->lblQslByEQsl->clear();
    ui->lblUserLotw->clear();
}

void MainWindow::updateAbout()
{
    ui->lblAbout->setText(aboutLine(m_appVersion, m_companyName));
}

// ---- Site session -----------------------------------------------------------------------------------

QFuture<LoginResult> MainWindow::doLogin(LookupSource source, const QString& un, const QString& pw)
{
    if (!m_chain)
        return QtFuture::makeReadyFuture(
            LoginResult{LoginResult::Outcome::Unreachable, tr("there is no site session")});
    return m_chain->login(source, un, pw);
}

QFuture<void> MainWindow::doLogout()
{
    // Every source: logging out is a step back to the state at start.
    QFuture<void> told = m_chain ? m_chain->logoutAll() : QtFuture::makeReadyFuture();
    updateLoginState();
    return told;
}

// ---- Actions ------------------------------------------------------------------------------------------

void MainWindow::runAction(void (MainWindow::*handler)())
{
    guarded([this, handler] { (this->*handler)(); });
}

void MainWindow::guarded(const std::function<void()>& step)
{
    try {
        step();
    } catch (const std::exception& failure) {
        showFailure(failure);
    } catch (...) {
        MessageBox::error(this, tr("An unexpected error occurred."));
    }
}

void MainWindow::showFailure(const std::exception& failure)
{
    MessageBox::error(this, QString::fromUtf8(failure.what()));
}

void MainWindow::onExitTriggered()
{
    if (m_exiting || !queueLetsGo(true, [this] { runAction(&MainWindow::onExitTriggered); }))
        return;
    m_exiting = true;
    // Nothing that still runs is waited for: the sources are free for the logout at once.
    if (m_chain)
        m_chain->abort();
    // The logout is posted before the window goes, as the site expects; its answer does not matter.
    doLogout().then(this, [this] {
        if (!m_closed)
            close();
    });
}

void MainWindow::onLoginTriggered()
{
    const auto login = [this](LookupSource source, const QString& userName, const QString& password) {
        return doLogin(source, userName, password);
    };
    const auto cancelLogin = [this](LookupSource source) {
        if (m_chain)
            m_chain->cancelLogin(source);
    };
    LoginChoices choices;
    // The dialog opens on the first source of the order not logged in yet: at start, the first.
    for (LookupSource source : std::as_const(m_lookupSources)) {
        if (!m_chain || !m_chain->loggedIn(source))
            choices.order.append(source);
    }
    for (LookupSource source : std::as_const(m_lookupSources)) {
        if (!choices.order.contains(source))
            choices.order.append(source);
    }
    choices.userNames = m_accounts.userNames();
    choices.showPassword = m_showPassword;
    LoginDialog frmLogin(login, cancelLogin, choices, m_secrets.get(), this);
    const bool ok = frmLogin.exec() == QDialog::Accepted;
    setShowPassword(frmLogin.showPassword());
    if (!ok)
        return;
    const QString userName = frmLogin.enteredUserName();
    const LookupSource chosen = frmLogin.chosenSource();
    // The user logged in to look stations up there: a source the order does not name joins it, last.
    if (!m_lookupSources.contains(chosen)) {
        m_lookupSources.append(chosen);
        if (m_chain)
            m_chain->setOrder(m_lookupSources);
        setStatus(tr("%1 is asked now, after the sources before it (Preferences, Ctrl+, sets the order)")
                      .arg(lookupSourceName(chosen)));
    }
    m_accounts.setUserName(chosen, userName);
    updateLoginState();
}

void MainWindow::onPreferencesTriggered()
{
    PreferencesDialog frmPreferences(m_lookupSources, this);
    frmPreferences.setMyStation(m_myStation);
    frmPreferences.setLoggerSettings(m_loggerSettings);
    if (m_logger)
        frmPreferences.setLoggerError(m_logger->error());
    if (frmPreferences.exec() != QDialog::Accepted)
        return;
    m_lookupSources = frmPreferences.order();
    if (m_chain)
        m_chain->setOrder(m_lookupSources);
    updateLoginState();
    m_myStation = frmPreferences.myStation();
    m_loggerSettings = frmPreferences.loggerSettings();
    applyLoggerSettings();
    // At once, not at close: a run from the command line beside the window reads them from the file.
    writeSettings();
    writeSenderBlock();
}

void MainWindow::onLogoutTriggered()
{
    doLogout();
}

void MainWindow::onFindTriggered()
{
    m_followedFrom.clear();
    findShownCallsign(true);
    raise();
    activateWindow();
    ui->edtCallsign->setFocus();
    ui->edtCallsign->selectAll();
}

void MainWindow::findShownCallsign(bool byUser)
{
    // The envelope gets the lines found, in one write, never the cleared ones first.
    const EnvelopeUpdate update(*this);
    for (int line = 0; line < EnvelopeLines::Count; ++line)
        setEnvelopeLine(EnvelopeLines::Line(line), QString());
    clearQslInfo();
    m_editedSinceLookup = false;
    if (ui->edtCallsign->text().size() > 2)
        lookupCallsign();
    else if (byUser)
        MessageBox::error(this, QStringLiteral("(101)Length of callsign is too short"));
}

// ---- Menus and help ------------------------------------------------------------------------------------

void MainWindow::showEditBoxMenu(QLineEdit* edit, const QPoint& at)
{
    QMenu* menu = edit->createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addSeparator();
    menu->addAction(ui->actSendToManager);
    menu->addAction(ui->actForget);
    menu->popup(edit->mapToGlobal(at));
}

void MainWindow::openMenuFromKeyboard()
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

void MainWindow::onManualTriggered()
{
    // A page of the installed version, read offline in the user's own browser.
    const QString manual = userManualPath(m_appFileName);
    if (manual.isEmpty()) {
        MessageBox::warning(this, tr("The user manual is not installed: the quorlet package puts it in "
                                     "/usr/share/quorlet/manual."));
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(manual)))
        MessageBox::warning(this, tr("No web browser could be started for the user manual. Open %1 in one.")
                                      .arg(QDir::toNativeSeparators(manual)));
}

void MainWindow::onAboutTriggered()
{
    MessageBox::information(this,
                            tr("%1 %2\n\nLooks up the station you worked and fills and prints its QSL envelope "
                               "in LibreOffice Writer.")
                                .arg(programDisplayName(), aboutLine(m_appVersion, m_companyName)),
                            tr("About %1").arg(programDisplayName()));
}

// ---- Edit boxes and the callsign check box -------------------------------------------------------------

void MainWindow::onEnvelopeLineLeft(EnvelopeLines::Line line)
{
    const QString typed = envelopeBox(line)->text();
    if (typed == m_lines.text[line])
        return;
    // Kept first: a failed envelope write must not lose the user's correction.
    storeCorrection(line, typed);
    setEnvelopeLine(line, typed);
}

void MainWindow::onPrintCallsignClicked()
{
    if (ui->cbxPrintCallsign->isChecked() != m_lines.printCallsign)
        setPrintCallsign(ui->cbxPrintCallsign->isChecked());
}

void MainWindow::onPrintCallsignLabelClicked()
{
    ui->cbxPrintCallsign->toggle();
}

} // namespace quorlet
