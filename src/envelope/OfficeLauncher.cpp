#include "envelope/EnvelopeDocument.h"

#include "envelope/DocumentFile.h"
#include "envelope/EnvelopeLog.h"

#include <com/sun/star/configuration/theDefaultProvider.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/util/XMacroExpander.hpp>
#include <com/sun/star/util/theMacroExpander.hpp>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QThread>
#include <QUrl>

#include <cerrno>
#include <csignal>

namespace quorlet {

namespace {

bool processGone(qint64 pid)
{
    if (pid <= 0)
        return false;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
        return true;
    // An exited process nobody has reaped yet.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const int end = line.lastIndexOf(')');
    return end > 0 && line.size() > end + 2 && line.at(end + 2) == 'Z';
}

} // namespace

bool LibreOfficeSession::spawnOffice(qint64* pid, QString* error)
{
    QStringList arguments{QStringLiteral("--accept=pipe,name=%1;urp;").arg(options.pipeName),
                          QStringLiteral("--norestore"), QStringLiteral("--nologo"), QStringLiteral("--nodefault")};
    if (options.headless)
        arguments << QStringLiteral("--headless") << QStringLiteral("--invisible");
    if (!options.userProfile.isEmpty()) {
        const QString url = QUrl::fromLocalFile(QFileInfo(options.userProfile).absoluteFilePath()).toString();
        arguments << QStringLiteral("-env:UserInstallation=%1").arg(url);
    }
    // Detached: the office outlives us when the user keeps working in it. Its output goes nowhere,
    // so it can never block on a pipe of ours.
    QProcess process;
    process.setProgram(options.sofficePath);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!options.temporaryFolder.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), options.temporaryFolder);
        process.setProcessEnvironment(environment);
    }
    if (!process.startDetached(pid)) {
        *error = QStringLiteral("%1 could not be started: %2").arg(options.sofficePath, process.errorString());
        return false;
    }
    return true;
}

EnvelopeStart LibreOfficeSession::start()
{
    EnvelopeStart result;
    if (m_wordApp) {
        result.status = EnvelopeStart::Status::Started;
        return result;
    }
    const QFileInfo soffice(options.sofficePath);
    if (!soffice.isFile() || !soffice.isExecutable()) {
        result.detail = QStringLiteral("LibreOffice is not installed (%1 is missing)").arg(options.sofficePath);
        return result;
    }

    auto app = std::make_unique<OfficeConnection>();
    QString error;
    auto connected = app->connect(options.pipeName, &error, options.connectDeadlineMs);
    // An office that is restarting itself (after a crash on its profile, or on a new profile), or
    // still on its way out, drops the connection it has just taken: start one, or wait for it.
    const auto notYet = [&connected] {
        return connected == OfficeConnection::Result::NoOffice || connected == OfficeConnection::Result::Dropped;
    };
    if (notYet()) {
        emit starting();
        qint64 pid = 0;
        if (!spawnOffice(&pid, &error)) {
            result.detail = error;
            return result;
        }
        // A second office on the same profile hands its arguments to the running one and exits, so
        // the process going away is no failure by itself; an office that stays silent after it is.
        const QDeadlineTimer deadline(options.connectDeadlineMs);
        QElapsedTimer gone;
        while ((connected = app->connect(options.pipeName, &error, int(qMax<qint64>(1, deadline.remainingTime())))),
               notYet()) {
            if (deadline.hasExpired()) {
                result.detail =
                    QStringLiteral("LibreOffice did not answer within %1 s").arg(options.connectDeadlineMs / 1000.0);
                return result;
            }
            if (!gone.isValid() && processGone(pid))
                gone.start();
            if (gone.isValid() && gone.elapsed() > 10000) {
                result.detail = QStringLiteral("LibreOffice exited without answering");
                return result;
            }
            QThread::msleep(50);
        }
    }
    if (connected == OfficeConnection::Result::NoAnswer) {
        result.detail = error;
        return result;
    }
    if (connected != OfficeConnection::Result::Connected) {
        result.detail = QStringLiteral("LibreOffice did not answer: %1").arg(error);
        return result;
    }

    QString shortVersion;
    try {
        const auto provider = css::configuration::theDefaultProvider::get(app->context());
        Sequence<Any> arguments(1);
        arguments.getArray()[0] <<= propertyValue("nodepath", Any(rtl::OUString("/org.openoffice.Setup/Product")));
        const Reference<css::container::XNameAccess> product(
            provider->createInstanceWithArguments(rtl::OUString("com.sun.star.configuration.ConfigurationAccess"),
                                                  arguments),
            UNO_QUERY_THROW);
        rtl::OUString text;
        product->getByName(rtl::OUString("ooSetupVersion")) >>= text;
        shortVersion = toQString(text);
        product->getByName(rtl::OUString("ooSetupVersionAboutBox")) >>= text;
        version = toQString(text);

        const auto expander = css::util::theMacroExpander::get(app->context());
        ownLock = LockOwner{};
        ownLock->host = QSysInfo::machineHostName();
        ownLock->profileUrl =
            toQString(expander->expandMacros(rtl::OUString("${$BRAND_BASE_DIR/program/bootstraprc:UserInstallation}")));
    } catch (const css::uno::Exception& e) {
        result.detail = QStringLiteral("LibreOffice did not tell its version: %1").arg(describe(e));
        return result;
    }
    if (majorVersion(shortVersion) < options.minimumMajorVersion) {
        result.status = EnvelopeStart::Status::TooOld;
        result.detail =
            QStringLiteral("LibreOffice %1 is older than %2").arg(shortVersion).arg(options.minimumMajorVersion);
        return result;
    }
    m_wordApp = std::move(app);
    {
        std::lock_guard lock(cutMutex);
        cutBridge = m_wordApp->cutter();
    }
    officePid = officeProcessId(options.pipeName);
    lost = {};
    result.status = EnvelopeStart::Status::Started;
    result.detail = QStringLiteral("LibreOffice %1").arg(version);
    return result;
}

void LibreOfficeSession::interrupt()
{
    std::lock_guard lock(cutMutex);
    if (cutBridge)
        cutBridge();
}

void LibreOfficeSession::endHungOffice()
{
    if (lost.kind != OfficeLoss::Kind::NotAnswering || officePid <= 0)
        return;
    ::kill(static_cast<pid_t>(officePid), SIGKILL);
    // A new office must not find this one still on its way out and hand over to it.
    const QDeadlineTimer deadline(10000);
    while (!processGone(officePid) && !deadline.hasExpired())
        QThread::msleep(50);
    officePid = 0;
}

} // namespace quorlet
