#include "app/Program.h"

#include "app/CommandLine.h"
#include "app/ExitSignals.h"
#include "app/InstanceLock.h"
#include "app/LogForwarding.h"
#include "app/StallProbe.h"
#include "app/TopLevelWait.h"

#include <QApplication>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

namespace quorlet {

namespace {

QStringList argumentList(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

int answer(const CommandLine& command, int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    switch (command.action) {
    case CommandLine::Action::Help:
        out << commandLineHelp();
        return 0;
    case CommandLine::Action::Version:
        out << programDisplayName() << ' ' << QStringLiteral(QUORLET_VERSION) << Qt::endl;
        return 0;
    default:
        err << QFileInfo(app.applicationFilePath()).fileName() << ": " << command.error << Qt::endl
            << "Try --help." << Qt::endl;
        return BatchBadInput;
    }
}

int batch(const CommandLine& command, const ProgramParts& parts, int argc, char* argv[])
{
    std::unique_ptr<QCoreApplication> app;
    if (command.pdfPath.isEmpty()) {
        app = std::make_unique<QCoreApplication>(argc, argv);
    } else {
        // Labels are drawn with the fonts of a GUI application, which needs no screen to draw into a PDF.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
            qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    }
    QTextStream out(stdout);
    QTextStream err(stderr);
    const BatchServices services = parts.batchServices(QCoreApplication::applicationFilePath());
    BatchRun run(command, services, out, err);
    // Ctrl+C, `kill` or a closed terminal end the run the way it ends itself: what runs is
    // cancelled, the run's office quits and its files go, and nothing more is written or marked.
    ExitSignals exitSignals;
    QObject::connect(&exitSignals, &ExitSignals::received, &run, &BatchRun::interrupt);
    exitSignals.start();
    // The program's one wait: the run goes on in its answers until it has finished.
    return waitFor(run.start());
}

int window(const CommandLine& command, const ProgramParts& parts, int argc, char* argv[])
{
    InstanceLock lock;
    const InstanceLock::Result locked = lock.acquire(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
    if (locked == InstanceLock::Result::HeldElsewhere) {
        // A plain second start ends silently; a log goes to the window that runs.
        if (command.logPath.isEmpty())
            return 0;
        QCoreApplication app(argc, argv);
        const QString error = forwardLog(logForwardingSocket(lock.filePath()), command.logPath);
        if (error.isEmpty())
            return 0;
        QTextStream(stderr) << QFileInfo(app.applicationFilePath()).fileName() << ": cannot open " << command.logPath
                            << " in the Quorlet that runs: " << error << Qt::endl;
        return 1;
    }

    QApplication app(argc, argv);
    // The captions carry the program's name themselves; a display name would be added to each of
    // them again by the window system integration ("Quorlet - ... — Quorlet").

    // For the benchmarks that time the window's stalls from outside; nothing unless asked for.
    const std::unique_ptr<StallProbe> stallProbe = StallProbe::fromEnvironment();

    // Logs handed over by later starts wait here until the window can take them.
    LogForwardServer forwarding;
    if (locked == InstanceLock::Result::Acquired) {
        if (const QString error = forwarding.listen(logForwardingSocket(lock.filePath())); !error.isEmpty())
            QTextStream(stderr) << "Logs from later starts cannot be taken: " << error << Qt::endl;
    }

    // The end of the desktop session, `kill` or Ctrl+C close the program the way Exit does, so
    // that the settings are written and the envelope is let go in the office. Caught from here
    // on, acted on once the window runs.
    ExitSignals exitSignals;
    MainWindow frmMain(parts.windowSessions());
    QObject::connect(&exitSignals, &ExitSignals::received, &frmMain, &MainWindow::requestExit);
    exitSignals.start();

    const auto openLog = [&frmMain](const QString& path) { frmMain.openLog(path); };
    // The office starts on its own thread; the window runs once it has answered.
    const auto startedUp = [&](bool ok) {
        if (!ok) {
            QCoreApplication::exit(1);
            return;
        }
        frmMain.show();
        if (!command.logPath.isEmpty()) {
            const QString path = QFileInfo(command.logPath).absoluteFilePath();
            QTimer::singleShot(0, &frmMain, [openLog, path] { openLog(path); });
        }
        forwarding.setHandler(openLog);
    };
    if (frmMain.startUpDone()) {
        if (!frmMain.isOk())
            return 1;
        startedUp(true);
    } else {
        QObject::connect(&frmMain, &MainWindow::startedUp, &frmMain, startedUp);
    }
    return QApplication::exec();
}

} // namespace

int runProgram(int argc, char* argv[], const ProgramParts& parts)
{
    const CommandLine command = parseCommandLine(argumentList(argc, argv));
    switch (command.action) {
    case CommandLine::Action::Batch:
        return batch(command, parts, argc, argv);
    case CommandLine::Action::Window:
        return window(command, parts, argc, argv);
    default:
        return answer(command, argc, argv);
    }
}

} // namespace quorlet
