#include "ui/uMain.h"

#include "ui/EditBoxes.h"
#include "ui/MessageBoxes.h"
#include "settings/StoredSettings.h"
#include "app/VersionInfo.h"
#include "ui/uLogin.h"

#include "ui_uMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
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

#include <stdexcept>
#include <utility>

namespace quorlet {

namespace {

const QColor kBlue(0, 0, 255);
const QColor kMaroon(128, 0, 0);

// Longest printer name the print dialog's printer box is read for.
constexpr int kPrinterNameMax = 260;

void SetTextColour(QWidget* widget, const QColor& colour)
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
        SetTextColour(label, kBlue);
    SetTextColour(ui->lblAbout, kMaroon);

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
    v.printCallsign = FPrintCallsign;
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
    WordApp = FSessions.envelope ? FSessions.envelope() : nullptr;
    if (!WordApp) {
        MessageBox::error(this, QStringLiteral("(201)cann't found LibreOffice"));
        FisOk = false;
        return;
    }
    connect(WordApp.get(), &IEnvelopeSession::closeRefused, this, [this] {
        // Under a running request all input is held back, so a box shown now could never be
        // answered: tell the user once the request is over.
        if (Busy())
            FCloseRefusedWhileBusy = true;
        else
            guarded([this] { DocumentBeforeClose(); });
    });
    const EnvelopeStart started = WordApp->start();
    switch (started.status) {
    case EnvelopeStart::Status::Started:
        break;
    case EnvelopeStart::Status::NotFound:
        MessageBox::error(this, QStringLiteral("(201)cann't found LibreOffice"), {}, started.detail);
        FisOk = false;
        return;
    case EnvelopeStart::Status::TooOld:
        MessageBox::error(this, QStringLiteral("(203)LibreOffice's version is too old"), {}, started.detail);
        FisOk = false;
        return;
    }
    // A document that cannot be opened or written is reported; the program runs on without one.
    guarded([this] { OpenEnvelopeDocument(FDocFilename); });
    WordApp->activate();
    WordApp->setWindow(WordPlace);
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
    if (Busy()) {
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
        if (watched == ui->edtDestName)
            guarded([this] { edtDestNameExit(); });
        else if (watched == ui->edtAddress1)
            guarded([this] { edtAddress1Exit(); });
        else if (watched == ui->edtAddress2)
            guarded([this] { edtAddress2Exit(); });
        else if (watched == ui->edtCountry)
            guarded([this] { edtCountryExit(); });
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

void TfrmMain::SetDestName(const QString& value)
{
    FDestName = value;
    ui->edtDestName->setText(FDestName);
    QString row1 = FDestName;
    if (FPrintCallsign)
        row1 += QStringLiteral("  ") + ui->edtCallsign->text();
    if (gDocFileOpend)
        WriteEnvelopeCell(row1, 1);
}

void TfrmMain::SetPrintCallsign(bool value)
{
    FPrintCallsign = value;
    ui->cbxPrintCallsign->setChecked(value);
    SetDestName(FDestName);
}

void TfrmMain::SetAddress1(const QString& value)
{
    FAddress1 = value;
    ui->edtAddress1->setText(FAddress1);
    if (gDocFileOpend)
        WriteEnvelopeCell(FAddress1, 2);
}

void TfrmMain::SetAddress2(const QString& value)
{
    FAddress2 = value;
    ui->edtAddress2->setText(FAddress2);
    if (gDocFileOpend)
        WriteEnvelopeCell(FAddress2, 3);
}

void TfrmMain::SetCountry(const QString& value)
{
    FCountry = value;
    ui->edtCountry->setText(FCountry);
    if (gDocFileOpend)
        WriteEnvelopeCell(FCountry, 4);
}

// ---- Screen state -----------------------------------------------------------------------------------

void TfrmMain::UpdateCaption()
{
    QString caption = AppName;
    if (gLogin || gDocFileOpend)
        caption += QStringLiteral(" - ");
    if (gLogin)
        caption += FUserName;
    if (gDocFileOpend && !FDocName.isEmpty())
        caption += u'(' + FDocName + u')';
    setWindowTitle(caption);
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
    QString about = QStringLiteral("Ver ") + FAppVersion;
    if (!FCompanyName.isEmpty())
        about += u'(' + FCompanyName + u')';
    ui->lblAbout->setText(about);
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
        break;
    case EnvelopeOpen::Status::Missing:
    case EnvelopeOpen::Status::InUse:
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
        MessageBox::warning(this,
                            QStringLiteral("(207)Document \"%1\" can not be opened: %2")
                                .arg(QDir::toNativeSeparators(path), opened.error),
                            QStringLiteral("Confirming"));
        return false;
    }
    SetDocFileName(path);
    gDocFileOpend = true;
    UpdateCaption();
    SetDestName(FDestName);
    SetAddress1(FAddress1);
    SetAddress2(FAddress2);
    SetCountry(FCountry);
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
    if (!WordApp->writeCell(row, text, &error))
        throw std::runtime_error(
            tr("Row %1 of the envelope could not be written: %2").arg(row).arg(error).toStdString());
}

void TfrmMain::DocumentBeforeClose()
{
    MessageBox::error(this, QStringLiteral("(210)Document can not be closed because they are used in 'Quorlet'"),
                      QStringLiteral("Error"));
}

// ---- Actions ------------------------------------------------------------------------------------------

void TfrmMain::runAction(void (TfrmMain::*handler)())
{
    if (Busy())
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
    TfrmLogin frmLogin(*this);
    if (frmLogin.exec() != QDialog::Accepted)
        return;
    gLogin = true;
    SetUserName(frmLogin.EnteredUserName());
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
    SetDestName(QString());
    SetAddress1(QString());
    SetAddress2(QString());
    SetCountry(QString());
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
    if (!gDocFileOpend)
        return;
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
    if (!WordApp || !WordApp->printFirstPage(printers.at(gPrinterNo), &error))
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
    // The printer box shows the choice also on Cancel, when the dialog leaves the printer alone.
    QString name;
    if (const auto* box = dialog.findChild<QComboBox*>(QStringLiteral("printers")))
        name = box->currentText();
    else if (dialog.printer())
        name = dialog.printer()->printerName();
    name.truncate(kPrinterNameMax);

    const QStringList printers = QPrinterInfo::availablePrinterNames();
    gPrinterNo = -1;
    for (int i = 0; i < printers.size(); ++i) {
        if (printers.at(i).compare(name, Qt::CaseInsensitive) == 0) {
            gPrinterNo = i;
            break;
        }
    }
}

// ---- Edit boxes and the callsign check box -------------------------------------------------------------

void TfrmMain::edtDestNameExit()
{
    if (ui->edtDestName->text() != FDestName)
        SetDestName(ui->edtDestName->text());
}

void TfrmMain::edtAddress1Exit()
{
    if (ui->edtAddress1->text() != FAddress1)
        SetAddress1(ui->edtAddress1->text());
}

void TfrmMain::edtAddress2Exit()
{
    if (ui->edtAddress2->text() != FAddress2)
        SetAddress2(ui->edtAddress2->text());
}

void TfrmMain::edtCountryExit()
{
    if (ui->edtCountry->text() != FCountry)
        SetCountry(ui->edtCountry->text());
}

void TfrmMain::cbxPrintCallsignClick()
{
    if (ui->cbxPrintCallsign->isChecked() != FPrintCallsign)
        SetPrintCallsign(ui->cbxPrintCallsign->isChecked());
}

void TfrmMain::lblPrintCallsignClick()
{
    ui->cbxPrintCallsign->toggle();
}

} // namespace quorlet
