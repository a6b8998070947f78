#pragma once

// Waits, in a test, for a future of the asynchronous API to finish (the event loop turns meanwhile)
// and gives its result; a future still running after `timeoutMs` fails the test.

#include <QFuture>
#include <QtTest>

namespace quorlet::test {

template <class T> T awaited(QFuture<T> future, int timeoutMs = 60000)
{
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, timeoutMs)) {
        QTest::qFail("the future did not finish in time", __FILE__, __LINE__);
        return T{};
    }
    if (future.isCanceled() || future.resultCount() == 0) {
        QTest::qFail("the future finished without a result", __FILE__, __LINE__);
        return T{};
    }
    return future.result();
}

inline void awaited(QFuture<void> future, int timeoutMs = 60000)
{
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, timeoutMs))
        QTest::qFail("the future did not finish in time", __FILE__, __LINE__);
}

} // namespace quorlet::test
