#include "ui/uMain.h"

#include "ui/EditBoxes.h"
#include "ui/MessageBoxes.h"
#include "settings/StoredSettings.h"
#include "app/VersionInfo.h"
#include "ui/uLogin.h"

#include "ui_uMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>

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

// Keeps user input away from every window while a site request runs (the event loop keeps
// turning, so the windows still repaint), and turns a window's close into an abort of the
// request; the close is repeated once the request has returned.
class InputBlocker : public QObject
{
public:
    explicit InputBlocker(TfrmMain& owner) : m_owner(owner) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::InputMethod:
        case QEvent::Drop:
            return true;
        case QEvent::Close:
            if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
                event->ignore();
                m_owner.closeRequestedDuringRequest(static_cast<QWidget*>(watched));
                return true;
            }
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TfrmMain& m_owner;
};

TfrmMain::TfrmMain(Sessions sessions, const QString& appFilePath, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TfrmMain>()), FSessions(std::move(sessions)),
      FInputBlocker(std::make_unique<InputBlocker>(*this)),
      AppFileName(appFilePath.isEmpty() ? QCoreApplication::applicationFilePath() : appFilePath)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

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

    const std::pair<QAction*, void (TfrmMain::*)()> handlers[] = {
        {ui->actExit, &TfrmMain::actExitExecute},     {ui->actLogin, &TfrmMain::actLoginExecute},
        {ui->actLogout, &TfrmMain::actLogoutExecute}, {ui->actOpen, &TfrmMain::actOpenExecute},
        {ui->actFind, &TfrmMain::actFindExecute},     {ui->actPrint, &TfrmMain::actPrintExecute},
    };
    for (const auto& [action, handler] : handlers) {
        addAction(action); // the shortcuts work anywhere in the window
        connect(action, &QAction::triggered, this, [this, handler = handler] { runAction(handler); });
    }

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addAction(ui->actExit);
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(ui->actLogin);
    PopupMenu1->addAction(ui->actLogout);
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(ui->actOpen);
    PopupMenu1->addAction(ui->actFind);
    PopupMenu1->addAction(ui->actPrint);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(mapToGlobal(at)); });

    FormCreate();
}

TfrmMain::~TfrmMain()
{
    if (qApp)
        qApp->removeEventFilter(FInputBlocker.get());
    for (QLineEdit* edit : {ui->edtDestName, ui->edtAddress1, ui->edtAddress2, ui->edtCountry})
        edit->removeEventFilter(this);
    ui->lblPrintCallsign->removeEventFilter(this);
    // The word processor goes first, then the site session: the reverse order of their creation.
    WordApp.reset();
    HTTP.reset();
}

// ---- Start-up and close ---------------------------------------------------------------------------

void TfrmMain::FormCreate()
{
    FisOk = true;
    AppName = appNameOf(AppFileName);
    XmlIniFileName = settingsFilePath(AppFileName);
    ReadSettings();

    HTTP = FSessions.site ? FSessions.site() : nullptr;
    gLogin = false;

    StartWordSession();
    if (!FisOk)
        return;

    SetLoginActions(true);
    ClearQslInfo();
    ui->lblPrintCallsign->raise();
    guarded([this] {
        SetAppVersion(GetVersionInfoString(AppFileName, 3));
        SetCompanyName(GetVersionInfoString(AppFileName, 1));
    });
    raise();
}

namespace {

// Puts `window` at the stored place, or centres it, for its outer size at this moment.
void PlaceWindow(QWidget* window, int top, int left)
{
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window->move(placeWindow(top, left, window->frameGeometry().size(), screen->geometry()));
}

// Places the window once more when it is first shown: the rest of start-up changes its contents,
// and with them the fixed size it is shown at, after the settings are read.
class PlaceOnFirstShow : public QObject
{
public:
    PlaceOnFirstShow(QWidget* window, int top, int left) : QObject(window), m_top(top), m_left(left)
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The layout has given the window its size by now; it is not yet on the screen.
        if (event->type() == QEvent::Show) {
            PlaceWindow(static_cast<QWidget*>(watched), m_top, m_left);
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    int m_top;
    int m_left;
};

} // namespace

void TfrmMain::ReadSettings()
{
    const ReadPassResult read = readStoredSettings(XmlIniFileName, AppName, defaultDocumentPath(AppFileName));
    const StoredSettings& v = read.values;

    adjustSize();
    PlaceWindow(this, v.top, v.left);
    new PlaceOnFirstShow(this, v.top, v.left);
    FUserName = v.userName.toUpper();
    SetShowPassword(v.showPassword);
    SetPrintCallsign(v.printCallsign);
    SetDocFileName(v.docFileName);
    WordPlace = v.word;

    if (!read.error.isEmpty())
        MessageBox::warning(this, read.error);
}

void TfrmMain::WriteSettings()
{
    StoredSettings v;
    v.top = pos().y();
    v.left = pos().x();
    v.userName = FUserName;
    v.showPassword = FSHowPassword;
    v.printCallsign = PrintCallsign();
    v.docFileName = FDocFilename;
    v.word = WordPlace;
    const QString error = writeStoredSettings(XmlIniFileName, AppName, v, [this](WordWindow* window, QString* why) {
        if (!WordApp) {
            *why = tr("the word processor is not running");
            return false;
        }
        return WordApp->window(window, why);
    });
    if (!error.isEmpty())
        MessageBox::warning(this, error);
}

void TfrmMain::StartWordSession()
{
    if (!BeginWordSession(FSessions.envelope ? FSessions.envelope() : nullptr))
        FisOk = false;
}

bool TfrmMain::BeginWordSession(std::unique_ptr<IEnvelopeSession> session)
{
    if (!session) {
        MessageBox::error(this, QStringLiteral("(201)cann't found LibreOffice"));
        return false;
    }
    const EnvelopeStart started = session->start();
    switch (started.status) {
    case EnvelopeStart::Status::Started:
        break;
    case EnvelopeStart::Status::NotFound:
        MessageBox::error(this, QStringLiteral("(201)cann't found LibreOffice"), {}, started.detail);
        return false;
    case EnvelopeStart::Status::TooOld:
        MessageBox::error(this, QStringLiteral("(203)LibreOffice's version is too old"), {}, started.detail);
        return false;
    }
    if (WordApp)
        disconnect(WordApp.get(), nullptr, this, nullptr);
    WordApp = std::move(session);
    FOfficeLostSaid = false;
    connect(WordApp.get(), &IEnvelopeSession::closeRefused, this, [this] {
        // Under a running request all input is held back, so a box shown now could never be
        // answered: tell the user once the request is over.
        if (isBusy())
            FCloseRefusedWhileBusy = true;
        else
            guarded([this] { DocumentBeforeClose(); });
    });
    // A document that cannot be opened or written is reported; the program runs on without one.
    guarded([this] { OpenEnvelopeDocument(FDocFilename); });
    WordApp->activate();
    WordApp->setWindow(WordPlace);
    return true;
}

bool TfrmMain::OfficeLost()
{
    if (!WordApp || WordApp->loss().kind == OfficeLoss::Kind::None)
        return false;
    if (!std::exchange(FOfficeLostSaid, true)) {
        // What the user types from now on stays in the fields, for the envelope reopened later.
        gDocFileOpend = false;
        UpdateCaption();
        // Once the action that found it is over, not in the middle of it.
        QMetaObject::invokeMethod(
            this, [this] { guarded([this] { OfferNewOffice(); }); }, Qt::QueuedConnection);
    }
    return true;
}

void TfrmMain::OfferNewOffice()
{
    if (FClosed || !WordApp)
        return;
    const OfficeLoss loss = WordApp->loss();
    if (loss.kind == OfficeLoss::Kind::None)
        return;
    const QString text = loss.kind == OfficeLoss::Kind::NotAnswering
                             ? QStringLiteral("(217)LibreOffice does not answer. End it, start a new LibreOffice "
                                              "and reopen the envelope?")
                             : QStringLiteral("(218)LibreOffice has gone away. Start a new LibreOffice and reopen "
                                              "the envelope?");
    if (!MessageBox::confirm(this, text))
        return;
    WordApp->endHungOffice();
    // On failure the lost session stays, and Ctrl+O offers this again.
    BeginWordSession(FSessions.envelope ? FSessions.envelope() : nullptr);
}

void TfrmMain::EndWordSession()
{
    if (!WordApp)
        return;
    disconnect(WordApp.get(), nullptr, this, nullptr);
    guarded([this] { CloseEnvelopeDocument(); });
    WordApp->end();
    WordApp.reset();
}

void TfrmMain::FormClose()
{
    WriteSettings();
    EndWordSession();
    HTTP.reset();
}

bool TfrmMain::event(QEvent* event)
{
    if (event->type() == WM_AFTER_SHOW) {
        runAction(&TfrmMain::actLoginExecute);
        return true;
    }
    return QWidget::event(event);
}

void TfrmMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only when the program shows the window, not when the user restores it from the task bar.
    if (!event->spontaneous())
        QCoreApplication::postEvent(this, new QEvent(WM_AFTER_SHOW));
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    if (isBusy()) {
        event->ignore();
        closeRequestedDuringRequest(this);
        return;
    }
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

void TfrmMain::SetUserName(const QString& value)
{
    FUserName = value;
    UpdateCaption();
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
    if (gDocFileOpend)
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
    setWindowTitle(captionText(gLogin, FUserName, gDocFileOpend, FDocName));
}

void TfrmMain::SetLoginActions(bool canLogin)
{
    ui->actLogin->setEnabled(canLogin);
    ui->actLogin->setVisible(canLogin);
    ui->actLogout->setEnabled(!canLogin);
    ui->actLogout->setVisible(!canLogin);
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

void TfrmMain::beginBusy()
{
    if (FBusyDepth++ > 0)
        return;
    FRequestAborted = false;
    qApp->installEventFilter(FInputBlocker.get());
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

void TfrmMain::endBusy()
{
    if (--FBusyDepth > 0)
        return;
    QGuiApplication::restoreOverrideCursor();
    qApp->removeEventFilter(FInputBlocker.get());
    if (std::exchange(FCloseRefusedWhileBusy, false))
        QMetaObject::invokeMethod(
            this, [this] { guarded([this] { DocumentBeforeClose(); }); }, Qt::QueuedConnection);
    // Closes asked for during the request, now that nothing is running under them.
    for (const QPointer<QWidget>& window : std::exchange(FCloseRequests, {})) {
        if (window)
            QMetaObject::invokeMethod(
                window, [window] { window->close(); }, Qt::QueuedConnection);
    }
}

void TfrmMain::closeRequestedDuringRequest(QWidget* window)
{
    if (!FCloseRequests.contains(window))
        FCloseRequests.append(window);
    FRequestAborted = true;
    if (HTTP)
        HTTP->abort();
}

template <class Call> auto TfrmMain::siteCall(Call&& call)
{
    struct Scope
    {
        TfrmMain& window;
        explicit Scope(TfrmMain& w) : window(w) { window.beginBusy(); }
        ~Scope() { window.endBusy(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    } scope(*this);
    return call();
}

LoginResult TfrmMain::DoLogin(const QString& un, const QString& pw)
{
    if (!HTTP)
        return {LoginResult::Outcome::Unreachable, tr("there is no site session")};
    return siteCall([&] { return HTTP->login(un, pw); });
}

bool TfrmMain::DoLogout()
{
    UpdateCaption();
    SetLoginActions(true);
    if (HTTP)
        siteCall([this] { HTTP->logout(); });
    return true;
}

void TfrmMain::LookupCallsign()
{
    if (!HTTP)
        return;
    const LookupResult result = siteCall([this] { return HTTP->lookup(ui->edtCallsign->text()); });
    if (result.address) {
        SetDestName(result.address->name);
        SetAddress1(result.address->address1);
        SetAddress2(result.address->address2);
        SetCountry(result.address->country);
    }
    if (result.qsl) {
        ui->lblQslInfo->setText(result.qsl->route);
        // A long route is cut at the window's edge; the tip shows all of it, as text, not markup.
        ui->lblQslInfo->setToolTip(QStringLiteral("<p>%1</p>").arg(result.qsl->route.toHtmlEscaped()));
        ui->lblQslByMail->setText(result.qsl->byMail);
        ui->lblQslByEQsl->setText(result.qsl->byEqsl);
        ui->lblUserLotw->setText(result.qsl->lotw);
    }
}

// ---- Envelope document --------------------------------------------------------------------------

bool TfrmMain::OpenEnvelopeDocument(const QString& path)
{
    if (!WordApp || path.isEmpty())
        return false;
    const EnvelopeOpen opened = WordApp->openDocument(path);
    switch (opened.status) {
    case EnvelopeOpen::Status::Opened:
        if (opened.takenOver)
            MessageBox::warning(this,
                                QStringLiteral("(216)Document \"%1\" was still open in LibreOffice, unchanged; "
                                               "Quorlet uses it again.")
                                    .arg(QDir::toNativeSeparators(path)),
                                QStringLiteral("Confirming"));
        break;
    case EnvelopeOpen::Status::Missing:
        return false;
    case EnvelopeOpen::Status::InUse:
        MessageBox::warning(this,
                            QStringLiteral("(214)Document \"%1\" is in use elsewhere: %2. Close it there, then open "
                                           "it with Ctrl+O.")
                                .arg(QDir::toNativeSeparators(path), opened.error),
                            QStringLiteral("Confirming"));
        return false;
    case EnvelopeOpen::Status::Modified:
        MessageBox::warning(this,
                            QStringLiteral("(215)Document \"%1\" is open in LibreOffice with changes that are not "
                                           "saved. Save or close it there, then open it with Ctrl+O.")
                                .arg(QDir::toNativeSeparators(path)),
                            QStringLiteral("Confirming"));
        return false;
    case EnvelopeOpen::Status::NoTable:
        MessageBox::warning(this, QStringLiteral("(204)Document does not fit the Quorlet format"),
                            QStringLiteral("Confirming"));
        return false;
    case EnvelopeOpen::Status::ShortTable:
        MessageBox::warning(this, QStringLiteral("(205)1st table of Document does not fit the Quorlet format"),
                            QStringLiteral("Confirming"));
        return false;
    case EnvelopeOpen::Status::Failed:
        if (OfficeLost())
            return false;
        MessageBox::warning(this,
                            QStringLiteral("(207)Document \"%1\" can not be opened: %2")
                                .arg(QDir::toNativeSeparators(path), opened.error),
                            QStringLiteral("Confirming"));
        return false;
    }
    SetDocFileName(path);
    gDocFileOpend = true;
    UpdateCaption();
    writeEnvelopeRows();
    return true;
}

void TfrmMain::CloseEnvelopeDocument()
{
    if (!WordApp)
        return;
    if (gDocFileOpend)
        WordApp->closeDocument();
    gDocFileOpend = false;
    // The caption must not go on naming a document that is no longer open.
    UpdateCaption();
}

void TfrmMain::WriteEnvelopeCell(const QString& text, int row)
{
    if (!gDocFileOpend || !WordApp)
        return;
    QString error;
    if (!WordApp->writeCell(row, text, &error) && !OfficeLost())
        throw std::runtime_error(
            tr("Row %1 of the envelope could not be written: %2").arg(row).arg(error).toStdString());
}

void TfrmMain::writeEnvelopeRows()
{
    const QStringList rows = FLines.rows(ui->edtCallsign->text());
    for (int i = 0; i < rows.size(); ++i)
        WriteEnvelopeCell(rows.at(i), i + 1);
}

void TfrmMain::DocumentBeforeClose()
{
    MessageBox::error(this, QStringLiteral("(210)Document can not be closed because they are used in 'Quorlet'"),
                      QStringLiteral("Error"));
}

// ---- Actions ------------------------------------------------------------------------------------------

void TfrmMain::runAction(void (TfrmMain::*handler)())
{
    if (isBusy())
        return;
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
    DoLogout();
    close();
}

void TfrmMain::actLoginExecute()
{
    const auto login = [this](const QString& userName, const QString& password) -> std::optional<LoginResult> {
        LoginResult result = DoLogin(userName, password);
        if (result.outcome == LoginResult::Outcome::Unreachable && requestAborted())
            return std::nullopt;
        return result;
    };
    TfrmLogin frmLogin(login, FUserName, FSHowPassword, this);
    const bool ok = frmLogin.exec() == QDialog::Accepted;
    SetShowPassword(frmLogin.showPassword());
    if (!ok)
        return;
    gLogin = true;
    SetUserName(frmLogin.enteredUserName());
    SetLoginActions(false);
}

void TfrmMain::actLogoutExecute()
{
    gLogin = false;
    SetLoginActions(true);
    DoLogout();
}

void TfrmMain::actOpenExecute()
{
    // With the office gone there is nothing to open the document in: offer a new one, which
    // reopens the envelope.
    if (WordApp && WordApp->loss().kind != OfficeLoss::Kind::None) {
        OfferNewOffice();
        return;
    }
    QFileDialog OpenDialog1(this);
    OpenDialog1.setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1.setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog1.setFileMode(QFileDialog::ExistingFile);
    OpenDialog1.setNameFilter(QStringLiteral("Word Documents (*.docx *.doc)"));
    OpenDialog1.setDefaultSuffix(QStringLiteral("docx"));
    const QFileInfo current(FDocFilename);
    OpenDialog1.setDirectory(current.absolutePath());
    OpenDialog1.selectFile(current.fileName());
    if (OpenDialog1.exec() != QDialog::Accepted)
        return;
    const QStringList chosen = OpenDialog1.selectedFiles();
    if (chosen.isEmpty())
        return;
    CloseEnvelopeDocument();
    OpenEnvelopeDocument(chosen.first());
}

void TfrmMain::actFindExecute()
{
    for (int line = 0; line < EnvelopeLines::Count; ++line)
        setEnvelopeLine(EnvelopeLines::Line(line), QString());
    ClearQslInfo();
    if (ui->edtCallsign->text().size() > 2)
        LookupCallsign();
    else
        MessageBox::error(this, QStringLiteral("(101)Length of callsign is too short"));
    raise();
    activateWindow();
    ui->edtCallsign->setFocus();
    ui->edtCallsign->selectAll();
}

void TfrmMain::actPrintExecute()
{
    if (!gDocFileOpend) {
        MessageBox::warning(this, QStringLiteral("(213)Nothing can be printed: no envelope document is open"));
        return;
    }
    QPrinter printer;
    QPrintDialog PrintDialog1(&printer, this);
    PrintDialog1.setObjectName(QStringLiteral("PrintDialog1"));
    PrintDialog1Show(PrintDialog1);
    connect(&PrintDialog1, &QDialog::finished, this, [this, &PrintDialog1] { PrintDialog1Close(PrintDialog1); });
    if (PrintDialog1.exec() != QDialog::Accepted)
        return;

    const QStringList printers = QPrinterInfo::availablePrinterNames();
    if (gPrinterNo < 0 || gPrinterNo >= printers.size()) {
        MessageBox::error(this, QStringLiteral("(211)The chosen printer is not in the list of printers"));
        return;
    }
    QString error;
    if (WordApp && WordApp->printFirstPage(printers.at(gPrinterNo), &error))
        return;
    if (!OfficeLost())
        MessageBox::error(
            this,
            QStringLiteral("(212)The envelope could not be printed on %1: %2").arg(printers.at(gPrinterNo), error));
}

void TfrmMain::PrintDialog1Show(QPrintDialog& dialog)
{
    dialog.setAttribute(Qt::WA_InputMethodEnabled, false);
    for (QLineEdit* edit : dialog.findChildren<QLineEdit*>())
        edit->setAttribute(Qt::WA_InputMethodEnabled, false);
}

void TfrmMain::PrintDialog1Close(QPrintDialog& dialog)
{
    // The dialog hands every printer picked in it to its printer at once, so this is also the
    // printer shown when it was cancelled. "Print to File" leaves the last one there but is none.
    const QPrinter& printer = *dialog.printer();
    const QString name = printer.outputFormat() == QPrinter::NativeFormat ? printer.printerName() : QString();
    gPrinterNo = printerIndex(QPrinterInfo::availablePrinterNames(), name);
}

// ---- Edit boxes and the callsign check box -------------------------------------------------------------

void TfrmMain::edtEnvelopeLineExit(EnvelopeLines::Line line)
{
    const QString typed = envelopeBox(line)->text();
    if (typed != FLines.text[line])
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
