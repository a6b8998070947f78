#include "ui/uMain.h"

#include "settings/StoredSettings.h"
#include "ui/MessageBoxes.h"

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

} // namespace quorlet
