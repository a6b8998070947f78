/*
 * Blocks the caller on a future by running a nested event loop.
 */
#include "app/TopLevelWait.h"

#include <QEventLoop>
#include <QFutureWatcher>

namespace quorlet {

void waitUntilFinished(const QFuture<void>& future)
{
    if (future.isFinished())
        return;
    QEventLoop loop;
    QFutureWatcher<void> watcher;
    // Connected before setFuture(), so that the signal is not missed.
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!future.isFinished())
        loop.exec();
}

} // namespace quorlet
