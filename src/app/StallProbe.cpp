/*
 * Times how late a repeating timer fires on the probe's own thread, since a late tick means that
 * the event loop was not turning. fromEnvironment() hands out a probe only once start() has opened
 * the file; from then on tick() does the measuring and the destructor adds the closing line. The
 * lengths are kept in nanoseconds and go through ms() on output.
 */
#include "app/StallProbe.h"

#include <QDateTime>
#include <QThread>
#include <QtGlobal>

#include <algorithm>

namespace quorlet {

namespace {

constexpr qint64 kBeatMs = 250;

QByteArray ms(qint64 ns)
{
    // 1500000 ns becomes "1.5".
    return QByteArray::number(double(ns) / 1e6, 'f', 1);
}

} // namespace

std::unique_ptr<StallProbe> StallProbe::fromEnvironment()
{
    const QString path = qEnvironmentVariable("QUORLET_STALL_PROBE");
    if (path.isEmpty())
        return nullptr;
    auto probe = std::make_unique<StallProbe>();
    if (!probe->start(path)) {
        qWarning("QUORLET_STALL_PROBE: %s cannot be written: %s", qPrintable(path), qPrintable(probe->errorString()));
        return nullptr;
    }
    return probe;
}

StallProbe::~StallProbe()
{
    // After a failed start() the file is not open, and there is nothing to close off.
    if (m_file.isOpen())
        write("end " + QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + ' ' + ms(m_longestNs));
}

bool StallProbe::start(const QString& path, int tickMs, int reportMs)
{
    m_file.setFileName(path);
    // Unbuffered: every line is in the file as soon as it is written.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return false;
    m_reportNs = qint64(reportMs) * 1000000;
    // Counting from now, the first gap covers the time up to the first tick.
    m_lastTickEpochMs = m_lastBeatEpochMs = QDateTime::currentMSecsSinceEpoch();
    write("start " + QByteArray::number(m_lastTickEpochMs) + ' ' + QByteArray::number(tickMs) + ' ' +
          QByteArray::number(reportMs));
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(tickMs);
    connect(&m_timer, &QTimer::timeout, this, &StallProbe::tick);
    m_sinceTick.start();
    m_timer.start();
    return true;
}

void StallProbe::tick()
{
    // The gap's length from the monotonic clock; the wall clock only places it.
    const qint64 gapNs = m_sinceTick.nsecsElapsed();
    m_sinceTick.start();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    m_longestSinceBeatNs = std::max(m_longestSinceBeatNs, gapNs);
    m_longestNs = std::max(m_longestNs, gapNs);
    // With the default of 16 ms, a gap of exactly 16000000 ns gets no line but still counts in
    // both maxima.
    if (gapNs > m_reportNs)
        write("gap " + QByteArray::number(m_lastTickEpochMs) + ' ' + QByteArray::number(now) + ' ' + ms(gapNs));
    if (now - m_lastBeatEpochMs >= kBeatMs) {
        write("beat " + QByteArray::number(now) + ' ' + ms(m_longestSinceBeatNs) + ' ' + ms(m_longestNs));
        m_lastBeatEpochMs = now;
        m_longestSinceBeatNs = 0;
    }
    // m_loopLevel starts at -1, which no running loop has, so the first tick writes a level line.
    if (const int level = thread()->loopLevel(); level != m_loopLevel) {
        write("level " + QByteArray::number(now) + ' ' + QByteArray::number(level));
        m_loopLevel = level;
    }
    m_lastTickEpochMs = now;
}

void StallProbe::write(const QByteArray& line)
{
    m_file.write(line + '\n');
}

} // namespace quorlet
