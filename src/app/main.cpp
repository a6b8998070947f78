#include "app/Program.h"

#include "addressbook/AddressBook.h"

#ifdef QUORLET_NULL_SESSIONS
#include "NullSessions.h"
#else
#include "envelope/LibreOfficeSession.h"
#include "secrets/KeychainSecretStore.h"
#include "site/HamQthSession.h"
#include "site/QrzXmlSession.h"
#include "site/SiteSession.h"
#endif

#include "labels/SheetCatalogue.h"
#include "settings/StoredSettings.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <csignal>
#include <memory>

namespace {

#ifndef QUORLET_NULL_SESSIONS
std::unique_ptr<quorlet::ISiteSession> sourceSession(quorlet::LookupSource source)
{
    switch (source) {
    case quorlet::LookupSource::HamQth:
        return std::make_unique<quorlet::HamQthSession>();
    case quorlet::LookupSource::QrzXml:
        return std::make_unique<quorlet::QrzXmlSession>();
    case quorlet::LookupSource::QrzPage:
        return std::make_unique<quorlet::SiteSession>();
    }
    return nullptr;
}

// An office of the run's own, without a window, on the profile folder the run gives it.
std::unique_ptr<quorlet::IEnvelopeSession> headlessOffice(const QString& profile, const QString& temporary)
{
    quorlet::LibreOfficeSession::Options options;
    options.sofficePath = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    options.headless = true;
    options.userProfile = profile;
    options.temporaryFolder = temporary;
    options.pipeName = QStringLiteral("quorlet-batch-%1").arg(QCoreApplication::applicationPid());
    return std::make_unique<quorlet::LibreOfficeSession>(options);
}
#endif

// The user's address book, one for the window and the command line: in the user's data folder, where a
// rebuild or a new copy of the program cannot reach it. Moved there once from beside the settings file,
// where earlier versions kept it, or from beside a program in a build tree, where their settings were.
quorlet::AddressBook::Opening openUsersAddressBook(const QString& settingsFile)
{
    using quorlet::AddressBook;
    const QString program = QCoreApplication::applicationFilePath();
    return AddressBook::open(
        AddressBook::pathInDataFolder(settingsFile),
        {AddressBook::pathBeside(settingsFile), AddressBook::pathBeside(quorlet::settingsFileBesideProgram(program))});
}

// The sessions the main window works with.
quorlet::MainWindow::Sessions chooseSessions()
{
    quorlet::MainWindow::Sessions sessions;
#ifdef QUORLET_NULL_SESSIONS
    // A build for process tests on machines without the site or an office.
    sessions.site = [] { return std::make_unique<quorlet::NullSiteSession>(); };
    sessions.envelope = [] { return std::make_unique<quorlet::NullEnvelopeSession>(); };
#else
    sessions.site = [] { return std::make_unique<quorlet::SiteSession>(); };
    sessions.source = [](quorlet::LookupSource source) -> std::unique_ptr<quorlet::ISiteSession> {
        // The QRZ page's session is the window's `site`.
        return source == quorlet::LookupSource::QrzPage ? nullptr : sourceSession(source);
    };
    sessions.envelope = [] {
        quorlet::LibreOfficeSession::Options options;
        // LibreOffice as the desktop finds it: not on the PATH means not installed.
        options.sofficePath = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        return std::make_unique<quorlet::LibreOfficeSession>(options);
    };
    sessions.addressBook = [](const QString& settingsFilePath) {
        quorlet::AddressBook::Opening opening = openUsersAddressBook(settingsFilePath);
        return quorlet::MainWindow::OpenedAddressBook{std::move(opening.book), opening.message, opening.note};
    };
    sessions.secrets = [] { return std::make_unique<quorlet::KeychainSecretStore>(); };
#endif
    return sessions;
}

// What a run without a window works with.
quorlet::BatchServices chooseBatchServices(const QString& appFilePath)
{
    quorlet::BatchServices services;
    const quorlet::SettingsPlace settings = quorlet::settingsPlace(appFilePath);
    services.settingsFile = settings.file;
    services.settingsNote = settings.note;
    services.appName = quorlet::appNameOf(appFilePath);
    services.defaultDocument = quorlet::defaultDocumentPath(appFilePath);
    services.sheetFolder = quorlet::labels::SheetCatalogue::defaultFolder();
    // The SQLite book reaches no network: the process tests' build has it too.
    services.addressBook = [](const QString& settingsFile, QString* message) -> std::unique_ptr<quorlet::IAddressBook> {
        quorlet::AddressBook::Opening opening = openUsersAddressBook(settingsFile);
        QStringList words{opening.note, opening.message};
        words.removeAll(QString());
        *message = words.join(u'\n');
        return std::move(opening.book);
    };
#ifndef QUORLET_NULL_SESSIONS
    services.source = sourceSession;
    services.secrets = [] { return std::make_unique<quorlet::KeychainSecretStore>(); };
    services.envelope = headlessOffice;
#else
    services.envelope = [](const QString&, const QString&) { return std::make_unique<quorlet::NullEnvelopeSession>(); };
#endif
    return services;
}

} // namespace

int main(int argc, char* argv[])
{
    // A write to the office's pipe after it went away must fail, not kill the program.
    std::signal(SIGPIPE, SIG_IGN);
    return quorlet::runProgram(argc, argv, {chooseSessions, chooseBatchServices});
}
