#include "InstanceLock.h"
#include "NullSessions.h"
#include "uMain.h"

#include <QApplication>
#include <QStandardPaths>

#include <csignal>
#include <memory>

namespace {

// Sessions that reach neither the site nor an office, so that the program can run where neither
// exists (the process tests ask for them with QUORLET_NULL_SESSIONS=1).
quorlet::TfrmMain::Sessions NullSessions()
{
    quorlet::TfrmMain::Sessions sessions;
    sessions.site = [] { return std::make_unique<quorlet::NullSiteSession>(); };
    sessions.envelope = [] { return std::make_unique<quorlet::NullEnvelopeSession>(); };
    return sessions;
}

// The sessions the main window works with.
quorlet::TfrmMain::Sessions ChooseSessions()
{
    if (qEnvironmentVariableIntValue("QUORLET_NULL_SESSIONS") == 1)
        return NullSessions();
    // The site and office sessions are not part of this build yet.
    return NullSessions();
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
    QApplication::setApplicationDisplayName(QStringLiteral("Quorlet"));

    quorlet::TfrmMain frmMain(ChooseSessions());
    if (!frmMain.isOk())
        return 1;
    frmMain.show();
    return QApplication::exec();
}
