#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QTimer>

#include <memory>

namespace quorlet {

// Measures how long the thread that makes it goes without turning its event loop: a timer ticks
// every few milliseconds, and each gap between two ticks longer than `reportMs` is written to a
// file at once, so a program that is killed or hangs for good still leaves what it saw. For the
// benchmarks that drive the built program from outside; the file's lines, time stamps in
// milliseconds since the epoch so that another process can place them:
//   start <ms> <tick interval> <report threshold>
//   gap <from ms> <to ms> <length in ms, one decimal>
//   beat <ms> <longest gap since the last beat> <longest gap so far>   (every quarter second)
//   level <ms> <event loop depth>   (when it changes)
//   end <ms> <longest gap>   (when the probe goes, at the program's normal end)
// A wait inside a nested event loop turns the loop, so it is no gap; its depth shows it instead.
class StallProbe : public QObject
{
    Q_OBJECT
public:
    StallProbe() = default;
    ~StallProbe() override;

    // Nothing unless QUORLET_STALL_PROBE names a file that can be written (else a warning).
    static std::unique_ptr<StallProbe> fromEnvironment();

    // Starts ticking; false when the file cannot be written.
    bool start(const QString& path, int tickMs = 4, int reportMs = 16);
    QString errorString() const { return m_file.errorString(); }

private:
    void tick();
    void write(const QByteArray& line);

    QFile m_file;
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    qint64 m_lastTickEpochMs = 0;
    qint64 m_lastBeatEpochMs = 0;
    qint64 m_reportNs = 0;
    qint64 m_longestSinceBeatNs = 0;
    qint64 m_longestNs = 0;
    int m_loopLevel = -1;
};

} // namespace quorlet
