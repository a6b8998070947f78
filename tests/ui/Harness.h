#pragma once

// Builds the real main window on fake sessions in a folder of its own, and a few helpers to drive
// it by object name.

#include "FakeBook.h"
#include "FakeSecretStore.h"
#include "Fakes.h"
#include "ui/LoginDialog.h"
#include "ui/MainWindow.h"
#include "ui/MessageBoxes.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace quorlet::test {

template <class T = QWidget> T* child(const QObject* parent, const char* name)
{
    T* found = parent->findChild<T*>(QLatin1String(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}

inline QAction* action(const QObject* window, const char* name)
{
    return child<QAction>(window, name);
}

// Runs `act` on the modal dialog of type T as soon as it is up (the caller opens it next).
template <class T> void whenModal(std::function<void(T*)> act, int timeoutMs = 10000)
{
    auto* timer = new QTimer;
    const QDeadlineTimer deadline(timeoutMs);
    QObject::connect(timer, &QTimer::timeout, [timer, deadline, act] {
        T* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialog && !deadline.hasExpired())
            return;
        timer->stop();
        timer->deleteLater();
        if (dialog)
            act(dialog);
    });
    timer->start(10);
}

struct Harness
{
    QTemporaryDir dir;
    Recorder rec;
    FakeSite* site = nullptr;         // owned by the window; gone once it has closed
    FakeEnvelope* envelope = nullptr; // likewise
    std::function<void(FakeSite&)> setupSite;
    std::function<void(FakeEnvelope&)> setupEnvelope;
    // Sources beside the QRZ page that get a fake session of their own (named by their id), and
    // those fakes once the window has made them; owned by the window.
    QList<LookupSource> otherSources;
    QMap<LookupSource, FakeSite*> sources;
    // The address book the window gets (in memory, owned by the window) and what it is told about it.
    bool withBook = false;
    QString bookMessage;
    FakeBook* book = nullptr;
    QString bookAskedFor; // the settings file's path the window opened the book beside
    // Opens the window's address book instead of the one in memory (a real one, say).
    std::function<MainWindow::OpenedAddressBook(const QString& settingsFilePath)> openBook;
    // A secret store in memory for the login dialog (owned by the window), or none.
    bool withSecrets = false;
    FakeSecretStore* secrets = nullptr;
    // Lookups go only to sources logged in to: create() then logs in through the login dialog as
    // W1AW, sets the site up afterwards and starts the event log from there.
    bool loggedIn = false;
    std::unique_ptr<MainWindow> window;

    QString appFilePath() const { return dir.filePath(QStringLiteral("quorlet")); }
    QString settingsFile() const { return dir.filePath(QStringLiteral("quorlet.XML")); }
    QString defaultDocument() const { return dir.filePath(QStringLiteral("Envelope D2U.docx")); }

    void writeSettings(const QByteArray& xml) const
    {
        QFile file(settingsFile());
        if (!file.open(QIODevice::WriteOnly) || file.write(xml) != xml.size())
            qFatal("cannot write the settings file");
    }
    QByteArray readSettings() const
    {
        QFile file(settingsFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    MainWindow& create()
    {
        MainWindow::Sessions sessions;
        sessions.site = [this] {
            auto fake = std::make_unique<FakeSite>(rec);
            site = fake.get();
            sources.insert(LookupSource::QrzPage, site);
            if (setupSite && !loggedIn)
                setupSite(*fake);
            return fake;
        };
        sessions.envelopeThreading = EnvelopeController::Threading::CallerThread;
        sessions.envelope = [this] {
            auto fake = std::make_unique<FakeEnvelope>(rec);
            envelope = fake.get();
            if (setupEnvelope)
                setupEnvelope(*fake);
            return fake;
        };
        sessions.source = [this](LookupSource source) -> std::unique_ptr<ISiteSession> {
            if (!otherSources.contains(source))
                return nullptr;
            auto fake = std::make_unique<FakeSite>(rec, lookupSourceId(source));
            sources.insert(source, fake.get());
            return fake;
        };
        sessions.addressBook = [this](const QString& settingsFilePath) {
            bookAskedFor = settingsFilePath;
            if (openBook)
                return openBook(settingsFilePath);
            MainWindow::OpenedAddressBook opened;
            opened.message = bookMessage;
            if (withBook) {
                auto fake = std::make_unique<FakeBook>();
                book = fake.get();
                opened.book = std::move(fake);
            }
            return opened;
        };
        sessions.secrets = [this]() -> std::unique_ptr<ISecretStore> {
            if (!withSecrets)
                return nullptr;
            auto fake = std::make_unique<FakeSecretStore>();
            secrets = fake.get();
            return fake;
        };
        window = std::make_unique<MainWindow>(sessions, appFilePath());
        if (loggedIn)
            logIn();
        return *window;
    }

private:
    void logIn();
};

// Sets what a case starts from through the window's own setters, which only the window calls.
struct MainWindowTestAccess
{
    using EnvelopeUpdate = MainWindow::EnvelopeUpdate;
    static void setLine(MainWindow& window, EnvelopeLines::Line line, const QString& text)
    {
        window.setEnvelopeLine(line, text);
    }
    static void setCompanyName(MainWindow& window, const QString& name) { window.setCompanyName(name); }
};

// Logs in through the login dialog the Login action shows.
inline void loginAs(MainWindow& window, const QString& user, const QString& password)
{
    whenModal<LoginDialog>([user, password](LoginDialog* dialog) {
        child<QLineEdit>(dialog, "edtUserName")->setText(user);
        child<QLineEdit>(dialog, "edtPassword")->setText(password);
        child<QPushButton>(dialog, "btnLogin")->click();
    });
    action(&window, "actLogin")->trigger();
}

// Shows the window and cancels the login dialog that opens right after it; true once the window
// is active.
inline bool showWithoutLogin(MainWindow& window)
{
    bool cancelled = false;
    whenModal<LoginDialog>([&cancelled](LoginDialog* dialog) {
        cancelled = true;
        dialog->reject();
    });
    window.show();
    if (!QTest::qWaitFor([&cancelled] { return cancelled; }, 10000))
        return false;
    // The offscreen platform has no window manager to give the activation back.
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

inline void Harness::logIn()
{
    loginAs(*window, QStringLiteral("w1aw"), QStringLiteral("secret"));
    if (!window->loggedIn())
        qFatal("the harness could not log in");
    if (setupSite)
        setupSite(*site);
    rec.events.clear();
}

// The four envelope lines as the boxes show them.
// The texts of the message boxes shown since MessageBox::clearShown().
inline QStringList shownTexts()
{
    QStringList texts;
    for (const MessageBox::Shown& box : MessageBox::shown())
        texts << box.text;
    return texts;
}

inline QStringList shownLines(const MainWindow& window)
{
    QStringList lines;
    for (const char* box : {"edtDestName", "edtAddress1", "edtAddress2", "edtCountry"})
        lines << child<QLineEdit>(&window, box)->text();
    return lines;
}

inline QString statusLineOf(const MainWindow& window)
{
    return child<QLabel>(&window, "lblStatus")->text();
}

// Lets the running Find or Send to manager end (sessions on the network answer later than fakes).
inline void waitForLookup(MainWindow& window)
{
    if (!QTest::qWaitFor([&window] { return !window.isBusy(); }, 20000))
        QTest::qFail("the lookup did not end", __FILE__, __LINE__);
}

// Types the callsign, runs Find and waits for its answer.
inline void lookUp(MainWindow& window, const QString& callsign)
{
    child<QLineEdit>(&window, "edtCallsign")->setText(callsign);
    action(&window, "actFind")->trigger();
    waitForLookup(window);
}

// The user types `text` into the box and leaves it.
inline void leaveBoxWith(MainWindow& window, const char* box, const QString& text)
{
    auto* edit = child<QLineEdit>(&window, box);
    edit->setText(text);
    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(edit, &leave);
}

// Logs in through the login dialog on the source it opens on (the user name typed unless empty,
// Remember password as asked); the name of that source.
inline QString loginOnOffer(MainWindow& window, const QString& user, const QString& password, bool remember = false)
{
    QString opened;
    whenModal<LoginDialog>([&](LoginDialog* dialog) {
        opened = child<QComboBox>(dialog, "cmbSource")->currentText();
        if (!user.isEmpty())
            child<QLineEdit>(dialog, "edtUserName")->setText(user);
        child<QLineEdit>(dialog, "edtPassword")->setText(password);
        child<QCheckBox>(dialog, "cbxRememberPassword")->setChecked(remember);
        child<QPushButton>(dialog, "btnLogin")->click();
    });
    action(&window, "actLogin")->trigger();
    return opened;
}

inline LookupResult station()
{
    LookupResult result;
    result.status = LookupResult::Status::Found;
    result.address = StationAddress{QStringLiteral("John Smith"), QStringLiteral("225 Main Street"),
                                    QStringLiteral("Newington, CT 06111"), QStringLiteral("United States")};
    result.qsl = QslInfo{QStringLiteral("<b>via bureau</b>"), QStringLiteral("Yes"), QStringLiteral("No"),
                         QStringLiteral("Yes")};
    return result;
}

} // namespace quorlet::test
