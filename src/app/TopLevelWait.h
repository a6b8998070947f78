#pragma once

#include <QFuture>

namespace quorlet {

// The command line's one wait: a run without a window has nothing else to do while a request is
// out, so it turns the event loop until the future has finished. Nothing else in the program waits.
void waitUntilFinished(const QFuture<void>& future);

template <class T> T waitFor(QFuture<T> future)
{
    waitUntilFinished(QFuture<void>(future));
    return future.result();
}

} // namespace quorlet
