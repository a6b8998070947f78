#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <algorithm>

namespace quorlet::test {

inline double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

// One curl run with `arguments` (the request, without output options); curl's own time_total in
// ms, or -1 when it failed or the answer was not 200. `wallMs` gets the wall time of the process.
inline double runCurl(const QString& curlPath, const QStringList& arguments, double* wallMs)
{
    QProcess curl;
    QEventLoop loop;
    QObject::connect(&curl, &QProcess::finished, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    curl.start(curlPath, QStringList{"--silent", "--show-error", "--http1.1", "-o", "/dev/null", "-w",
                                     "%{http_code} %{time_total}"} +
                             arguments);
    loop.exec();
    *wallMs = timer.nsecsElapsed() / 1e6;
    const QList<QByteArray> out = curl.readAllStandardOutput().split(' ');
    if (curl.exitCode() != 0 || out.value(0) != "200") {
        qWarning("curl failed: %s", curl.readAllStandardError().constData());
        return -1;
    }
    return out.value(1).toDouble() * 1000;
}

} // namespace quorlet::test
