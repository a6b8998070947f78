#pragma once

#include <QObject>

class QSocketNotifier;

namespace quorlet {

// Turns SIGTERM, SIGINT and SIGHUP (the desktop session ending, `kill`, Ctrl+C, a closed terminal)
// into the signal `received` on the thread that made the object, through a self-pipe, so that the
// program can close the way Exit does instead of dying mid-way. One instance per process.
class ExitSignals : public QObject
{
    Q_OBJECT
public:
    explicit ExitSignals(QObject* parent = nullptr);
    // Puts the default handling back.
    ~ExitSignals() override;
    ExitSignals(const ExitSignals&) = delete;
    ExitSignals& operator=(const ExitSignals&) = delete;

    // False when the pipe or a handler could not be set up; the signals then end the process as
    // before.
    bool installed() const { return m_installed; }
    // Caught signals are held until this is called, so that one arriving while the program is
    // still starting is acted on once there is a window to close.
    void start();

signals:
    void received(int signal);

private:
    void readPipe();

    QSocketNotifier* m_notifier = nullptr;
    bool m_installed = false;
};

} // namespace quorlet
