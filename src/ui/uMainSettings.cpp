#include "ui/uMain.h"

#include "control/MainWindowRules.h"
#include "settings/StoredSettings.h"
#include "ui/MessageBoxes.h"

#include "ui_uMain.h"

#include <QGuiApplication>
#include <QScreen>

// The main window's settings job: read at start-up, written at close.

namespace quorlet {

namespace {

// Puts `window` at the stored place, or centres it, for its outer size at this moment.
void PlaceWindow(QWidget* window, int top, int left)
{
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window->move(placeWindow(top, left, window->frameGeometry().size(), screen->geometry()));
}

} // namespace

void TfrmMain::placeAtStoredPlace()
{
    if (!FStoredPlace)
        return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QSize outer = frameGeometry().size();
    const QPoint stored = placeWindow(FStoredPlace->y(), FStoredPlace->x(), outer, screen->geometry());
    // No place of its own that fits: beside the office window, clear of the envelope's address.
    // Where the office window was when last asked: at the end of the office's start.
    const OfficePlace place = WordApp ? WordApp->officePlace() : std::nullopt;
    const WordWindow office = place.value_or(WordWindow{});
    const bool officeShown = stored != *FStoredPlace && place && office.state != WordWindow::Minimized &&
                             office.width > 0 && office.height > 0;
    if (officeShown) {
        const QRect rect(office.left, office.top, office.width, office.height);
        const QScreen* at = QGuiApplication::screenAt(rect.center());
        move(placeBesideEnvelope(rect, outer, (at ? at : screen)->availableGeometry()));
    } else {
        move(stored);
    }
    // Shown while the office starts, the window is placed once more when its window is there.
    if (officeShown || stored == *FStoredPlace || !FStartingUp)
        FStoredPlace.reset();
}

void TfrmMain::ReadSettings()
{
    const ReadPassResult read = readStoredSettings(XmlIniFileName, AppName, defaultDocumentPath(AppFileName));
    const StoredSettings& v = read.values;

    adjustSize();
    PlaceWindow(this, v.top, v.left);
    // The rest of start-up changes the window's contents, and with them the fixed size it is shown
    // at: it is placed once more when first shown (showEvent).
    FStoredPlace = QPoint(v.left, v.top);
    m_accounts = SourceAccounts(v);
    SetShowPassword(v.showPassword);
    FLookupSources = parseLookupSourceOrder(v.lookupSources);
    FLabelSheet = v.labelSheet;
    FCustomLabelSheet = v.customLabelSheet;
    m_myStation = v.myStation;
    m_loggerSettings.listen = v.loggerListen;
    m_loggerSettings.protocol = v.loggerProtocol;
    m_loggerSettings.address = v.loggerAddress;
    m_loggerSettings.port = v.loggerPort;
    m_loggerSettings.multicastGroup = v.loggerMulticastGroup;
    m_loggerSettings.interfaceName = v.loggerInterface;
    ui->cbxFollowLogger->setChecked(v.loggerFollow);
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
    m_accounts.storeIn(v);
    v.showPassword = FSHowPassword;
    v.lookupSources = lookupSourceOrderText(FLookupSources);
    v.labelSheet = FLabelSheet;
    v.customLabelSheet = FCustomLabelSheet;
    v.myStation = m_myStation;
    v.loggerListen = m_loggerSettings.listen;
    v.loggerProtocol = m_loggerSettings.protocol;
    v.loggerAddress = m_loggerSettings.address;
    v.loggerPort = m_loggerSettings.port;
    v.loggerMulticastGroup = m_loggerSettings.multicastGroup;
    v.loggerInterface = m_loggerSettings.interfaceName;
    v.loggerFollow = ui->cbxFollowLogger->isChecked();
    v.printCallsign = PrintCallsign();
    v.docFileName = FDocFilename;
    v.word = WordPlace;
    const QString error = writeStoredSettings(XmlIniFileName, AppName, v, [this](WordWindow* window, QString* why) {
        if (!WordApp) {
            *why = tr("the word processor is not running");
            return false;
        }
        // As the office's end read it (or its start, before that); an office that showed no window
        // leaves the place as it was.
        if (const OfficePlace place = WordApp->officePlace(); place && place->width > 0 && place->height > 0)
            *window = *place;
        return true;
    });
    if (!error.isEmpty())
        MessageBox::warning(this, error);
}

} // namespace quorlet
