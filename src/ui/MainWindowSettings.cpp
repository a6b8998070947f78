#include "ui/MainWindow.h"

#include "control/MainWindowRules.h"
#include "settings/StoredSettings.h"
#include "ui/MessageBoxes.h"

#include "ui_MainWindow.h"

#include <QGuiApplication>
#include <QScreen>

// The main window's settings job: read at start-up, written at close.

namespace quorlet {

namespace {

// Puts `window` at the stored place, or centres it, for its outer size at this moment.
void moveToStoredPlace(QWidget* window, int top, int left)
{
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window->move(placeWindow(top, left, window->frameGeometry().size(), screen->geometry()));
}

} // namespace

void MainWindow::placeAtStoredPlace()
{
    if (!m_storedPlace)
        return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QSize outer = frameGeometry().size();
    const QPoint stored = placeWindow(m_storedPlace->y(), m_storedPlace->x(), outer, screen->geometry());
    // No place of its own that fits: beside the office window, clear of the envelope's address.
    // Where the office window was when last asked: at the end of the office's start.
    const OfficePlace place = m_wordApp ? m_wordApp->officePlace() : std::nullopt;
    const WordWindow office = place.value_or(WordWindow{});
    const bool officeShown = stored != *m_storedPlace && place && office.state != WordWindow::Minimized &&
                             office.width > 0 && office.height > 0;
    if (officeShown) {
        const QRect rect(office.left, office.top, office.width, office.height);
        const QScreen* at = QGuiApplication::screenAt(rect.center());
        move(placeBesideEnvelope(rect, outer, (at ? at : screen)->availableGeometry()));
    } else {
        move(stored);
    }
    // Shown while the office starts, the window is placed once more when its window is there.
    if (officeShown || stored == *m_storedPlace || !m_startingUp)
        m_storedPlace.reset();
}

void MainWindow::readSettings()
{
    const ReadPassResult read = readStoredSettings(m_xmlIniFileName, m_appName, defaultDocumentPath(m_appFileName));
    const StoredSettings& v = read.values;

    adjustSize();
    moveToStoredPlace(this, v.top, v.left);
    // The rest of start-up changes the window's contents, and with them the fixed size it is shown
    // at: it is placed once more when first shown (showEvent).
    m_storedPlace = QPoint(v.left, v.top);
    m_accounts = SourceAccounts(v);
    setShowPassword(v.showPassword);
    m_lookupSources = parseLookupSourceOrder(v.lookupSources);
    m_labelSheet = v.labelSheet;
    m_customLabelSheet = v.customLabelSheet;
    m_myStation = v.myStation;
    m_loggerSettings.listen = v.loggerListen;
    m_loggerSettings.protocol = v.loggerProtocol;
    m_loggerSettings.address = v.loggerAddress;
    m_loggerSettings.port = v.loggerPort;
    m_loggerSettings.multicastGroup = v.loggerMulticastGroup;
    m_loggerSettings.interfaceName = v.loggerInterface;
    ui->cbxFollowLogger->setChecked(v.loggerFollow);
    setPrintCallsign(v.printCallsign);
    setDocFileName(v.docFileName);
    m_wordPlace = v.word;

    if (!read.error.isEmpty())
        MessageBox::warning(this, read.error);
}

void MainWindow::writeSettings()
{
    StoredSettings v;
    v.top = pos().y();
    v.left = pos().x();
    m_accounts.storeIn(v);
    v.showPassword = m_showPassword;
    v.lookupSources = lookupSourceOrderText(m_lookupSources);
    v.labelSheet = m_labelSheet;
    v.customLabelSheet = m_customLabelSheet;
    v.myStation = m_myStation;
    v.loggerListen = m_loggerSettings.listen;
    v.loggerProtocol = m_loggerSettings.protocol;
    v.loggerAddress = m_loggerSettings.address;
    v.loggerPort = m_loggerSettings.port;
    v.loggerMulticastGroup = m_loggerSettings.multicastGroup;
    v.loggerInterface = m_loggerSettings.interfaceName;
    v.loggerFollow = ui->cbxFollowLogger->isChecked();
    v.printCallsign = printCallsign();
    v.docFileName = m_docFileName;
    v.word = m_wordPlace;
    const QString error = writeStoredSettings(m_xmlIniFileName, m_appName, v, [this](WordWindow* window, QString* why) {
        if (!m_wordApp) {
            *why = tr("the word processor is not running");
            return false;
        }
        // As the office's end read it (or its start, before that); an office that showed no window
        // leaves the place as it was.
        if (const OfficePlace place = m_wordApp->officePlace(); place && place->width > 0 && place->height > 0)
            *window = *place;
        return true;
    });
    if (!error.isEmpty())
        MessageBox::warning(this, error);
}

} // namespace quorlet
