#include "app/ExitSignals.h"
#include "app/InstanceLock.h"
#include "ui/uMain.h"

#ifdef QUORLET_NULL_SESSIONS
#include "NullSessions.h"
#else
#include "addressbook/AddressBook.h"
#include "envelope/LibreOfficeSession.h"
#include "secrets/KeychainSecretStore.h"
#include "site/HamQthSession.h"
#include "site/QrzXmlSession.h"
#include "site/SiteSession.h"
#endif

#include <QApplication>
#include <QStandardPaths>

#include <csignal>
#include <memory>

namespace {

// The sessions the main window works with.
quorlet::TfrmMain::Sessions chooseSessions()
{
    quorlet::TfrmMain::Sessions sessions;
#ifdef QUORLET_NULL_SESSIONS
    // A build for process tests on machines without the site or an office.
    sessions.site = [] { return std::make_unique<quorlet::NullSiteSession>(); };
    sessions.envelope = [] { return std::make_unique<quorlet::NullEnvelopeSession>(); };
#else
    sessions.site = [] { return std::make_unique<quorlet::SiteSession>(); };
    sessions.source = [](quorlet::LookupSource source) -> std::unique_ptr<quorlet::ISiteSession> {
        switch (source) {
        case quorlet::LookupSource::HamQth:
            return std::make_unique<quorlet::HamQthSession>();
        case quorlet::LookupSource::QrzXml:
            return std::make_unique<quorlet::QrzXmlSession>();
        case quorlet::LookupSource::QrzPage:
            break;
        }
        return nullptr;
    };
    sessions.envelope = [] {
        quorlet::LibreOfficeSession::Options options;
        // LibreOffice as the desktop finds it: not on the PATH means not installed.
        options.sofficePath = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        return std::make_unique<quorlet::LibreOfficeSession>(options);
    };
    sessions.addressBook = [](const QString& settingsFilePath) {
        quorlet::AddressBook::Opening opening =
            quorlet::AddressBook::open(quorlet::AddressBook::pathBeside(settingsFilePath));
        return quorlet::TfrmMain::OpenedAddressBook{std::move(opening.book), opening.message};
    };
    sessions.secrets = [] { return std::make_unique<quorlet::KeychainSecretStore>(); };
#endif
    return sessions;
}

} // namespace

int main(int argc, char* argv[])
{
    // A write to the office's pipe after it went away must fail, not kill the program.
    std::signal(SIGPIPE, SIG_IGN);

    quorlet::InstanceLock lock;
    if (lock.acquire(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)) ==
        quorlet::InstanceLock::Result::HeldElsewhere)
        return 0;

    QApplication app(argc, argv);
    // The captions carry the program's name themselves; a display name would be added to each of
    // them again by the window system integration ("Quorlet - ... — Quorlet").

    // The end of the desktop session, `kill` or Ctrl+C close the program the way Exit does, so
    // that the settings are written and the envelope is let go in the office. Caught from here
    // on, acted on once the window runs.
    quorlet::ExitSignals exitSignals;
    quorlet::TfrmMain frmMain(chooseSessions());
    if (!frmMain.isOk())
        return 1;
    QObject::connect(&exitSignals, &quorlet::ExitSignals::received, &frmMain, &quorlet::TfrmMain::requestExit);
    exitSignals.start();
    frmMain.show();
    return QApplication::exec();
}
